#pragma once
// The explorer of the group editor's "Available Folders/Files" pane as plain data:
// CExplorer keeps the folder tree (nodes backed by IExplorerItem objects, filled
// only when a node is opened) and the file list of the selected node; CComputer
// serves the machine's drives and folders, CBackup a backup's custom archives.
// The window mirrors the nodes and list entries and forwards expand and select.
// A folder of the machine may be listed on a thread of its own (SelectSoon), and a
// node's subfolders read so (ExpandSoon), so that a folder of many files leaves the
// window free; what was read is taken in on the window's thread when it is done.

#include <cstdint>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

namespace tess {

struct ProgramState;
class RestorePickModel;
class CExplorer;

// Bits of CComputer's DisplayType.
enum DisplayBits : int {
    ShowFloppyDrives = 2,
    ShowFixedDrives = 4,
    ShowRemovableDrives = 8,
    ShowCdRomDrives = 16,
    ShowNetworkDrives = 32,
    ShowRamDisks = 64,
};
// Fixed, removable other than A: and B:, CD-ROM and network drives.
constexpr int kEditDisplayType = ShowFixedDrives | ShowRemovableDrives | ShowCdRomDrives | ShowNetworkDrives;

// Images of tree nodes.
enum class NodeImage { Folder, HardDrive, FloppyDrive, RemovableDrive, CdRomDrive, NetworkDrive, RamDrive,
                       Archive, ArchiveMissing, Placeholder };

// Kinds of file-list entries.
enum class EntryKind { MoveUp, Folder, File };

// A refused rename or delete of an item (error 999).
struct ItemRefusal {
    int number = 999;
    std::string source;
    std::string description;
};

// A folder's names as read; on any thread.
struct FolderRead {
    std::vector<std::string> folders;  // without "." and ".."
    std::vector<std::string> files;
    std::optional<std::string> error;  // the reading failed (what was read is kept)
};

class IExplorerItem {
public:
    virtual ~IExplorerItem() = default;
    virtual std::string Text() const = 0;
    virtual std::optional<ItemRefusal> Text(const std::string& newName) = 0;
    virtual bool HasChildren() = 0;
    virtual std::vector<std::unique_ptr<IExplorerItem>> GetChildren() = 0;
    virtual void ShowItemsDone() {}
    virtual void ShowItems(CExplorer& explorer) = 0;
    virtual std::optional<ItemRefusal> Delete() = 0;

    // The item's DOS path ("C:" for a drive, "C:\WINDOWS" for a folder).
    virtual const std::string& Path() const = 0;
    virtual NodeImage image() const { return NodeImage::Folder; }
    // True when HasChildren must read the disk to answer: such children are given
    // an expand button unread and lose it when opening finds nothing.
    virtual bool childrenCostReading() const { return true; }
    // A reading of the item's list that holds all it needs, so that it can run on
    // another thread; none for an item listed from memory.
    virtual std::function<FolderRead()> reader(bool withFolders) const {
        (void)withFolders;
        return {};
    }
    // Takes a finished reading into the explorer's list, on the window's thread.
    // False when the reading failed and the user asked to read again.
    virtual bool showRead(CExplorer& explorer, const FolderRead& read) {
        (void)explorer;
        (void)read;
        return true;
    }
    // A reading of the item's subfolders that can run on another thread; none for an
    // item whose children come from memory.
    virtual std::function<FolderRead()> childrenReader() const { return {}; }
    // The children a finished childrenReader names, on the window's thread.
    virtual std::vector<std::unique_ptr<IExplorerItem>> childrenOf(const FolderRead& read) {
        (void)read;
        return GetChildren();
    }
};

// The file system of the machine.
class CComputer : public IExplorerItem {
public:
    CComputer(ProgramState& st, std::string path, NodeImage image = NodeImage::Folder, std::string label = {});

    std::string Text() const override;
    std::optional<ItemRefusal> Text(const std::string& newName) override;
    bool HasChildren() override { return !Subdirs(true).empty(); }
    std::vector<std::unique_ptr<IExplorerItem>> GetChildren() override { return Subdirs(false); }
    void ShowItems(CExplorer& explorer) override;
    std::optional<ItemRefusal> Delete() override;
    const std::string& Path() const override { return path_; }
    NodeImage image() const override { return image_; }
    std::function<FolderRead()> reader(bool withFolders) const override;
    bool showRead(CExplorer& explorer, const FolderRead& read) override;
    std::function<FolderRead()> childrenReader() const override;
    std::vector<std::unique_ptr<IExplorerItem>> childrenOf(const FolderRead& read) override;

    std::string Name() const;
    std::vector<std::string> Folders();
    std::vector<std::string> Files();
    std::vector<std::unique_ptr<IExplorerItem>> Subdirs(bool justOneIsOK);

    // The shown drives of the machine as root nodes of the explorer.
    static void Init(ProgramState& st, CExplorer& explorer, int DisplayType);

private:
    enum class Want { Folders, Files, Both };
    // One reading of the folder, asking again on a read error.
    void enumerate(Want want, std::vector<std::string>* folders, std::vector<std::string>* files);
    std::string folder() const;  // Path with "\"
    ProgramState& st_;
    std::string path_;
    NodeImage image_;
    std::string label_;
};

// The contents of one drive's archive of a backup, as the restore-mode model
// scanned and lists it.
class CBackup : public IExplorerItem {
public:
    CBackup(const RestorePickModel& model, const ProgramState& st, std::string path, bool archiveExists);

    std::string Text() const override { return Name(); }
    std::optional<ItemRefusal> Text(const std::string& newName) override;
    bool HasChildren() override { return !Subdirs(true).empty(); }
    std::vector<std::unique_ptr<IExplorerItem>> GetChildren() override { return Subdirs(false); }
    void ShowItems(CExplorer& explorer) override;
    std::optional<ItemRefusal> Delete() override;
    const std::string& Path() const override { return path_; }
    NodeImage image() const override;
    bool childrenCostReading() const override { return false; }

    std::string Name() const;
    std::vector<std::string> Folders() const;
    std::vector<std::string> Files() const;
    std::vector<std::unique_ptr<IExplorerItem>> Subdirs(bool justOneIsOK) const;

    // One root per drive of the model, shown as archive or missing archive.
    static void Init(const RestorePickModel& model, const ProgramState& st, CExplorer& explorer);

private:
    std::string folder() const;
    const RestorePickModel& model_;
    const ProgramState& st_;
    std::string path_;
    bool exists_;
};

// What a file's header says it is: a DOS program has the "MZ" header alone, a
// Windows program also the new-format header ("NE" or "PE") it points to.
enum class ProgramKind { NotProgram, Dos, Windows };
ProgramKind programKind(const ProgramState& st, const std::string& dosPath);

// The tree and the list. Node 0 .. n-1 by order of creation; -1 is no node.
class CExplorer {
public:
    static constexpr const char* kPlaceholder = "dummy99999999";
    static constexpr const char* kMoveUp = "moveup";

    struct Node {
        std::string text;
        std::unique_ptr<IExplorerItem> item;  // none for the placeholder
        int parent = -1;
        std::vector<int> children;
        NodeImage image = NodeImage::Folder;
        bool removed = false;
    };
    struct Entry {
        EntryKind kind = EntryKind::File;
        std::string text;     // the name as shown
        std::string iconKey;  // "folder", "file", "moveup" or a detailed icon's key
        std::string path;     // the full DOS path (detailed icons), empty otherwise
    };

    CExplorer(bool showFolders, bool showIcons) : showFolders_(showFolders), showIcons_(showIcons) {}
    // Waits for the readings still under way: they read through the program's machine.
    ~CExplorer();
    CExplorer(const CExplorer&) = delete;
    CExplorer& operator=(const CExplorer&) = delete;

    void Init();  // clears tree and list
    int RootSet(std::unique_ptr<IExplorerItem> item) { return RootAdd(std::move(item)); }
    int RootAdd(std::unique_ptr<IExplorerItem> item);
    int AddNode(const std::string& text, std::unique_ptr<IExplorerItem> item, bool hasChildren, int parent,
                NodeImage image);

    // Opening a node fills it once. True when it was filled now.
    bool Expand(int node);
    // As Expand, but an item that reads the disk for its subfolders is read on a
    // thread of its own and the node stays unread until takeExpand fills it. A newer
    // opening wins: the one under way is dropped and its node stays unread. True
    // when the node was filled now or its reading started; expanding() tells which.
    bool ExpandSoon(int node);
    // The node whose subfolders are being read for ExpandSoon; -1 when none.
    int expanding() const { return expanding_; }
    // On the window's thread: fills the node being opened once its reading is done.
    // The node filled, or -1 (under way, or nothing to take).
    int takeExpand();
    // Waits for the opening under way, then takes it as takeExpand does.
    int finishExpand();
    // Whether the node's children are still unread (its only child is the placeholder).
    bool unread(int node) const;
    // Lists the node's item; false when it already was the listed node.
    bool Select(int node);
    // As Select, but an item that reads the disk is read on a thread of its own and
    // the list stays empty until takeRead takes the reading in. False when the node
    // already was the listed one.
    bool SelectSoon(int node);
    // A reading started by SelectSoon is under way or waits to be taken.
    bool reading() const { return pending_ != nullptr; }
    // On the window's thread: takes in the reading when it is done. True when the
    // list is new; false while it is under way, or when it failed and is read again.
    bool takeRead();
    // Waits for the reading under way, then takes it as takeRead does.
    bool finishRead();
    // Forgets the node's children and the listing, so that the next opening reads again.
    void Refresh(int node);

    // List operations used by the items.
    void AddItemStart(const std::string& path);
    void ClearItems() { entries_.clear(); }
    void AddItem(EntryKind kind, const std::string& text, const std::string& fullPath = {});
    void AddItemEnd() {}

    int GetNodeFromPath(const std::string& path) const;
    // The folder of a node with "\" ("C:\WINDOWS\"); empty for none.
    std::string folderOf(int node) const;

    const Node& node(int n) const { return nodes_.at(static_cast<std::size_t>(n)); }
    int nodeCount() const { return static_cast<int>(nodes_.size()); }
    const std::vector<int>& roots() const { return roots_; }
    const std::vector<Entry>& entries() const { return entries_; }
    int listedNode() const { return listed_; }
    bool showFolders() const { return showFolders_; }
    bool showIcons() const { return showIcons_; }

private:
    struct Pending {
        std::mutex lock;
        std::condition_variable doneSignal;
        bool done = false;
        FolderRead read;
    };
    std::shared_ptr<Pending> launch(std::function<FolderRead()> job);
    static bool finished(const std::shared_ptr<Pending>& p);
    void startRead(int node);
    void dropRead() { pending_.reset(); }
    void dropExpand() {
        expandPending_.reset();
        expanding_ = -1;
    }
    void addChildren(int node, std::vector<std::unique_ptr<IExplorerItem>> children);
    std::vector<Node> nodes_;
    std::vector<int> roots_;
    std::vector<Entry> entries_;
    int listed_ = -1;
    bool showFolders_;
    bool showIcons_;
    std::shared_ptr<Pending> pending_;  // the reading of listed_ under way
    std::shared_ptr<Pending> expandPending_;  // the subfolders of expanding_ being read
    int expanding_ = -1;
    struct Reader {
        std::shared_ptr<Pending> pending;
        std::thread thread;
    };
    std::vector<Reader> readers_;  // joined at the end; a dropped reading still finishes
};

}  // namespace tess
