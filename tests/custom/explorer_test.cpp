// The explorer items: which drives the computer shows, lazy filling with
// placeholders, what a folder lists, the retry question, and a backup's archives.

#include "custom/explorer.h"
#include "custom/program_icon.h"
#include "support/pe_file.h"


#include "custom/restore_pick_model.h"
#include "fixture.h"
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

namespace tess::test {
namespace {

using platform::DriveType;

// A machine with one drive of every kind, in memory.
struct AllDrives {
    TempMachine tm;
    // Declared before st, whose initializer uses it, so it is built first; ui, also passed to st,
    // comes before st for the same reason.
    platform::Machine machine;
    ScriptedUi ui;
    ProgramState st;

    // Each drive letter maps to a host folder named by its lowercase letter (letter + 32 turns 'C'
    // into 'c'), so C: lives at root/all/c. C: alone carries the label WIN98, which its root shows
    // as "WIN98 (C:)".
    static std::vector<platform::Drive> drives(const fs::path& root) {
        std::vector<platform::Drive> out;
        const std::vector<std::pair<char, DriveType>> kinds = {
            {'A', DriveType::Removable}, {'B', DriveType::Removable}, {'C', DriveType::Fixed},
            {'D', DriveType::CdRom},     {'E', DriveType::Remote},    {'F', DriveType::RamDisk},
            {'G', DriveType::Removable}};
        for (const auto& [letter, type] : kinds) {
            const fs::path p = root / std::string(1, static_cast<char>(letter + 32));
            fs::create_directories(p);
            out.push_back({letter, p, type, letter == 'C' ? "WIN98" : ""});
        }
        return out;
    }
    AllDrives()
        : machine(tm.program(), drives(tm.root() / "all"), "C:\\WINDOWS", false), st(machine, ui) {}
};

// Texts of the top-level nodes, in the order roots() keeps them.
std::vector<std::string> rootTexts(const CExplorer& ex) {
    std::vector<std::string> out;
    for (int r : ex.roots()) out.push_back(ex.node(r).text);
    return out;
}

// Texts of one node's children as stored; a node not yet read shows only the placeholder.
std::vector<std::string> childTexts(const CExplorer& ex, int node) {
    std::vector<std::string> out;
    for (int c : ex.node(node).children) out.push_back(ex.node(c).text);
    return out;
}

// Texts of the rows in the list pane, top to bottom.
std::vector<std::string> entryTexts(const CExplorer& ex) {
    std::vector<std::string> out;
    for (const auto& e : ex.entries()) out.push_back(e.text);
    return out;
}

// kEditDisplayType shows the fixed, CD-ROM, network and removable drives but not A: or B:, which
// come only with ShowFloppyDrives, even though G: is removable like them. The RAM disk F: comes
// only with ShowRamDisks, and 0 shows nothing.
TEST(ExplorerComputer, DisplayTypeChoosesTheDrivesByKind) {
    AllDrives m;
    struct Case {
        int display;
        std::vector<std::string> roots;
    };
    const std::vector<Case> cases = {
        {kEditDisplayType, {"WIN98 (C:)", "D:", "E:", "G:"}},
        {ShowFloppyDrives, {"A:", "B:"}},
        {ShowRamDisks | ShowFixedDrives, {"WIN98 (C:)", "F:"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        CExplorer ex(true, false);
        CComputer::Init(m.st, ex, c.display);
        EXPECT_EQ(rootTexts(ex), c.roots) << c.display;
    }
    // The images follow the first case's order C:, D:, E:, G:, one per drive kind.
    CExplorer ex(true, false);
    CComputer::Init(m.st, ex, kEditDisplayType);
    EXPECT_EQ(ex.node(ex.roots()[0]).image, NodeImage::HardDrive);
    EXPECT_EQ(ex.node(ex.roots()[1]).image, NodeImage::CdRomDrive);
    EXPECT_EQ(ex.node(ex.roots()[2]).image, NodeImage::NetworkDrive);
    EXPECT_EQ(ex.node(ex.roots()[3]).image, NodeImage::RemovableDrive);
}

TEST(ExplorerComputer, NodesAreReadWhenOpenedAndOnlyOnce) {
    AllDrives m;
    const fs::path c = m.tm.root() / "all" / "c";
    fs::create_directories(c / "WINDOWS" / "SYSTEM");
    fs::create_directories(c / "EMPTY");
    CExplorer ex(true, false);
    CComputer::Init(m.st, ex, ShowFixedDrives);
    const int root = ex.roots()[0];
    // Nothing is read before opening: the only child is the placeholder.
    EXPECT_TRUE(ex.unread(root));
    EXPECT_EQ(childTexts(ex, root), std::vector<std::string>{CExplorer::kPlaceholder});
    // Made after Init but before Expand, so finding it shows the folder is read at opening, not at
    // Init.
    fs::create_directories(c / "LATER");
    EXPECT_TRUE(ex.Expand(root));
    // The expected order is by name, not the order in which the folders were made.
    EXPECT_EQ(childTexts(ex, root), (std::vector<std::string>{"EMPTY", "LATER", "WINDOWS"}));
    // Made after the first Expand; it stays unseen until Refresh.
    fs::create_directories(c / "MISSED");
    EXPECT_FALSE(ex.Expand(root));  // filled once
    EXPECT_EQ(childTexts(ex, root).size(), 3u);
    // Children are offered for opening without being read; opening an empty one
    // takes the offer back.
    const int empty = ex.node(root).children[0];
    EXPECT_TRUE(ex.unread(empty));
    // Expand reports true although the folder holds nothing: the placeholder goes and no child
    // takes its place.
    EXPECT_TRUE(ex.Expand(empty));
    EXPECT_TRUE(ex.node(empty).children.empty());
    // Refresh reads again.
    ex.Refresh(root);
    // Refresh made the root unread again, so Expand fills it anew and MISSED joins: EMPTY, LATER,
    // MISSED, WINDOWS, which puts WINDOWS at index 3.
    EXPECT_TRUE(ex.Expand(root));
    EXPECT_EQ(childTexts(ex, root).size(), 4u);
    // A lowercase path with a trailing backslash finds the same node, so the lookup ignores case
    // and the final separator.
    EXPECT_EQ(ex.GetNodeFromPath("c:\\windows\\"), ex.node(root).children[3]);
}

// With showNetDirs off, HasChildren answers yes for E: without looking; with it on, the answer
// comes from a reading of the drive.
TEST(ExplorerComputer, NetworkDriveAnswersWithoutReadingUntilShowNetDirs) {
    AllDrives m;
    CComputer net(m.st, "E:", NodeImage::NetworkDrive);
    fs::remove_all(m.tm.root() / "all" / "e");  // reading it now would find nothing
    m.st.opt.showNetDirs = false;
    EXPECT_TRUE(net.HasChildren());
    m.st.opt.showNetDirs = true;
    EXPECT_FALSE(net.HasChildren());
}

TEST(ExplorerComputer, ListShowsHiddenAndDotFilesButNoDotFolders) {
    AllDrives m;
    const fs::path d = m.tm.root() / "all" / "c" / "DATA";
    // .git is the dot folder left out of both panes, while the dot file .profile is listed.
    fs::create_directories(d / ".git");
    fs::create_directories(d / "Sub");
    writeHostFile(d / ".profile", "x");
    writeHostFile(d / "B.TXT", "x");
    writeHostFile(d / "HIDDEN.SYS", "x");
    // Hidden and system attributes on a file and on a folder keep neither out of the list.
    platform::setAttributes(m.machine, "C:\\DATA\\HIDDEN.SYS", platform::AttrHidden | platform::AttrSystem);
    fs::create_directories(d / "SYSDIR");
    platform::setAttributes(m.machine, "C:\\DATA\\SYSDIR", platform::AttrHidden | platform::AttrSystem);

    struct Case {
        bool showFolders;
        std::vector<std::string> entries;
    };
    // With folders shown, the list starts with "..", then the folders, then the files; without
    // them only the files remain.
    for (const Case& c : std::vector<Case>{{true, {"..", "Sub", "SYSDIR", ".profile", "B.TXT", "HIDDEN.SYS"}},
                                           {false, {".profile", "B.TXT", "HIDDEN.SYS"}}}) {
        CExplorer ex(c.showFolders, true);
        CComputer::Init(m.st, ex, ShowFixedDrives);
        ex.Expand(ex.roots()[0]);
        const int data = ex.GetNodeFromPath("C:\\DATA");
        ASSERT_GE(data, 0);
        // Select returns true when it fills the list anew and false for the node already listed.
        EXPECT_TRUE(ex.Select(data));
        EXPECT_EQ(entryTexts(ex), c.entries);
        EXPECT_FALSE(ex.Select(data));  // the listed node is not listed again
        EXPECT_TRUE(ex.Expand(data));
        // The tree takes the hidden SYSDIR as well, but not .git.
        EXPECT_EQ(childTexts(ex, data), (std::vector<std::string>{"Sub", "SYSDIR"}));
        EXPECT_EQ(ex.entries().back().path, "C:\\DATA\\HIDDEN.SYS");  // for the detailed icon
    }
    // A drive root has no up-one-level row.
    CExplorer ex(true, false);
    CComputer::Init(m.st, ex, ShowFixedDrives);
    ex.Select(ex.roots()[0]);
    EXPECT_EQ(entryTexts(ex), std::vector<std::string>{"DATA"});
    // Folder rows carry the icon key "folder".
    EXPECT_EQ(ex.entries()[0].iconKey, "folder");
}

TEST(ExplorerComputer, UnreadableFolderAsksToTryAgain) {
    AllDrives m;
    // A file where the folder is expected cannot be listed, whoever runs the test.
    const fs::path c = m.tm.root() / "all" / "c";
    writeHostFile(c / "LOCKED", "not a folder");
    CComputer item(m.st, "C:\\LOCKED");
    // OK is queued for the first question and Cancel for the second.
    m.ui.answer(Answer::Ok, "Reading: C:\\LOCKED\\");
    m.ui.answer(Answer::Cancel, "Try again?");
    EXPECT_TRUE(item.Files().empty());  // OK read again, Cancel gave up
    // One question per failed reading: the first reading, then the retry after OK.
    ASSERT_EQ(m.ui.messages.size(), 2u);
    const Message& q = m.ui.messages[0];
    EXPECT_EQ(q.title, "Drive Error");
    EXPECT_EQ(q.buttons, Buttons::OkCancel);
    EXPECT_EQ(q.icon, Icon::Exclamation);
    // The question is the system's text for ENOTDIR, then "Reading: " with the folder path and a
    // trailing backslash, a blank line, and "Try again?".
    EXPECT_EQ(q.text, platform::sysErrorFromErrno(ENOTDIR).description + "\nReading: C:\\LOCKED\\\n\nTry again?");
    // Subfolders are asked for quietly: nothing found, no question.
    EXPECT_TRUE(item.GetChildren().empty());
    EXPECT_EQ(m.ui.messages.size(), 2u);
    fs::remove(c / "LOCKED");
    // Once LOCKED is a real folder, the same item lists it and asks nothing more.
    writeHostFile(c / "LOCKED" / "A.TXT", "x");
    EXPECT_EQ(item.Files(), std::vector<std::string>{"A.TXT"});
    EXPECT_EQ(m.ui.messages.size(), 2u);
    // Refusals of rename and delete.
    EXPECT_EQ(item.Text("X")->number, 999);
    EXPECT_EQ(item.Delete()->description, "Unable to delete this object");
    EXPECT_EQ(item.Delete()->source, "CComputer");
}

// An item whose reading waits until the test lets it go, and tells on which
// thread it ran.
class GatedItem : public IExplorerItem {
public:
    GatedItem(std::string path, std::vector<std::string> files) : path_(std::move(path)), files_(std::move(files)) {}
    // Fulfilled by open(); opened_ shares its future with every reader the item hands out.
    std::promise<void> gate;
    // Copied from readOn_ only in showRead, so it keeps the empty thread id when the rows are
    // never taken in.
    std::thread::id readOn;

    std::string Text() const override { return path_; }
    std::optional<ItemRefusal> Text(const std::string&) override { return std::nullopt; }
    bool HasChildren() override { return false; }
    std::vector<std::unique_ptr<IExplorerItem>> GetChildren() override { return {}; }
    // Runs the reader at once on the calling thread, so this call blocks until the gate is opened.
    void ShowItems(CExplorer& explorer) override { showRead(explorer, reader(false)()); }
    std::optional<ItemRefusal> Delete() override { return std::nullopt; }
    const std::string& Path() const override { return path_; }
    // The returned reader ignores its argument, blocks until open() is called, notes the thread it
    // runs on, and returns the files alone.
    std::function<FolderRead()> reader(bool) const override {
        return [this, opened = opened_] {
            opened.wait();
            readOn_ = std::this_thread::get_id();
            return FolderRead{{}, files_, std::nullopt};
        };
    }
    // Takes a finished reading into the list: starts the rows for path_ and adds one file row per
    // name; only here is readOn set.
    bool showRead(CExplorer& explorer, const FolderRead& read) override {
        readOn = readOn_;
        explorer.AddItemStart(path_);
        for (const std::string& f : read.files) explorer.AddItem(EntryKind::File, f);
        return true;
    }
    void open() { gate.set_value(); }

private:
    std::string path_;
    std::vector<std::string> files_;
    // Initialized from gate, which is declared earlier and so already built; the shared future
    // lets each reader copy wait on the same opening.
    std::shared_future<void> opened_ = gate.get_future().share();
    // Mutable because the const reader writes it from the reading thread.
    mutable std::thread::id readOn_;
};

TEST(ExplorerComputer, AFolderIsReadOnAThreadOfItsOwnAndItsRowsTakenInLater) {
    CExplorer ex(false, false);
    auto slow = std::make_unique<GatedItem>("A:", std::vector<std::string>{"SLOW.TXT"});
    auto fast = std::make_unique<GatedItem>("B:", std::vector<std::string>{"FAST.TXT"});
    GatedItem& a = *slow;
    GatedItem& b = *fast;
    const int nodeA = ex.RootAdd(std::move(slow));
    const int nodeB = ex.RootAdd(std::move(fast));

    EXPECT_TRUE(ex.SelectSoon(nodeA));  // returns while the reading waits at its gate
    EXPECT_TRUE(ex.reading());
    // takeRead finds nothing finished and the list stays empty, though listedNode already names A.
    EXPECT_FALSE(ex.takeRead());
    EXPECT_TRUE(ex.entries().empty());
    EXPECT_EQ(ex.listedNode(), nodeA);
    EXPECT_FALSE(ex.SelectSoon(nodeA));  // already under way

    // Another folder chosen meanwhile: the first reading is dropped when it ends.
    EXPECT_TRUE(ex.SelectSoon(nodeB));
    // Only B's gate opens; A's reading still waits.
    b.open();
    // finishRead waits for the newest reading, takes its rows and returns true.
    EXPECT_TRUE(ex.finishRead());
    EXPECT_EQ(entryTexts(ex), std::vector<std::string>{"FAST.TXT"});
    EXPECT_NE(b.readOn, std::this_thread::get_id());
    EXPECT_FALSE(ex.reading());
    a.open();
    // A's reading now ends, but it belongs to a choice already replaced, so finishRead returns
    // false and A's showRead is never called.
    EXPECT_FALSE(ex.finishRead());
    EXPECT_EQ(entryTexts(ex), std::vector<std::string>{"FAST.TXT"});
    EXPECT_EQ(a.readOn, std::thread::id());  // its rows were never taken in
}

// A folder whose subfolders are read behind a gate, telling on which thread; its
// children have none of their own.
class GatedFolders : public IExplorerItem {
public:
    GatedFolders(std::string path, std::vector<std::string> folders)
        : path_(std::move(path)), folders_(std::move(folders)) {}
    std::promise<void> gate;
    std::thread::id readOn;

    // Falls back to the whole path when namePart gives nothing.
    std::string Text() const override { return namePart(path_).empty() ? path_ : namePart(path_); }
    std::optional<ItemRefusal> Text(const std::string&) override { return std::nullopt; }
    // Answers from the folder names given, without reading.
    bool HasChildren() override { return !folders_.empty(); }
    std::vector<std::unique_ptr<IExplorerItem>> GetChildren() override {
        // Reads at once on the calling thread, so it blocks until the gate opens.
        return folders_.empty() ? std::vector<std::unique_ptr<IExplorerItem>>{} : childrenOf(childrenReader()());
    }
    void ShowItems(CExplorer&) override {}
    std::optional<ItemRefusal> Delete() override { return std::nullopt; }
    const std::string& Path() const override { return path_; }
    bool childrenCostReading() const override { return false; }
    // An item without folders hands out an empty function; the last steps of the test below show
    // such a node filled at once, with no background reading.
    std::function<FolderRead()> childrenReader() const override {
        if (folders_.empty()) return {};
        return [this, opened = opened_] {
            opened.wait();
            readOn_ = std::this_thread::get_id();
            return FolderRead{folders_, {}, std::nullopt};
        };
    }
    std::vector<std::unique_ptr<IExplorerItem>> childrenOf(const FolderRead& read) override {
        // readOn_ is atomic because the reading thread writes it while this thread reads it.
        readOn = readOn_.load();
        std::vector<std::unique_ptr<IExplorerItem>> out;
        for (const std::string& f : read.folders)
            out.push_back(std::make_unique<GatedFolders>(path_ + "\\" + f, std::vector<std::string>{}));
        return out;
    }
    void open() { gate.set_value(); }

private:
    std::string path_;
    std::vector<std::string> folders_;
    std::shared_future<void> opened_ = gate.get_future().share();
    mutable std::atomic<std::thread::id> readOn_{};
};

TEST(ExplorerComputer, ANodeIsOpenedOnAThreadOfItsOwnAndTheNewestOpeningWins) {
    CExplorer ex(true, false);
    auto slow = std::make_unique<GatedFolders>("A:", std::vector<std::string>{"OLD"});
    auto fast = std::make_unique<GatedFolders>("B:", std::vector<std::string>{"ONE", "TWO"});
    GatedFolders& a = *slow;
    GatedFolders& b = *fast;
    const int nodeA = ex.RootAdd(std::move(slow));
    const int nodeB = ex.RootAdd(std::move(fast));

    EXPECT_TRUE(ex.ExpandSoon(nodeA));  // returns while the reading waits at its gate
    // expanding() names the node whose opening is under way.
    EXPECT_EQ(ex.expanding(), nodeA);
    // takeExpand gives -1 while nothing has finished.
    EXPECT_EQ(ex.takeExpand(), -1);
    EXPECT_TRUE(ex.unread(nodeA)) << "the placeholder stays until the children arrive";
    EXPECT_FALSE(ex.ExpandSoon(nodeA)) << "already under way";

    // Another node opened meanwhile: the first opening is dropped.
    EXPECT_TRUE(ex.ExpandSoon(nodeB));
    EXPECT_EQ(ex.expanding(), nodeB);
    // Only B's gate opens, while A's reading still waits.
    b.open();
    // finishExpand waits for the newest opening and returns the node it filled.
    EXPECT_EQ(ex.finishExpand(), nodeB);
    EXPECT_EQ(childTexts(ex, nodeB), (std::vector<std::string>{"ONE", "TWO"}));
    // A set thread id shows childrenOf took in B's results, and it differs from the test's own
    // thread.
    EXPECT_NE(b.readOn, std::thread::id());
    EXPECT_NE(b.readOn, std::this_thread::get_id());
    EXPECT_EQ(ex.expanding(), -1);
    EXPECT_FALSE(ex.ExpandSoon(nodeB)) << "filled once";
    // A's reading now ends; finishExpand drops it and returns -1, leaving A unread with its
    // placeholder.
    a.open();
    EXPECT_EQ(ex.finishExpand(), -1);
    EXPECT_TRUE(ex.unread(nodeA));
    EXPECT_EQ(a.readOn, std::thread::id()) << "its children were never taken in";

    // Opened again, it is read again; Expand takes over an opening under way.
    EXPECT_TRUE(ex.ExpandSoon(nodeA));
    EXPECT_TRUE(ex.Expand(nodeA));
    EXPECT_EQ(ex.expanding(), -1);
    EXPECT_EQ(childTexts(ex, nodeA), std::vector<std::string>{"OLD"});
    EXPECT_EQ(ex.takeExpand(), -1);

    // Refreshing drops an opening under way; a node without a reading fills at once.
    ex.Refresh(nodeB);
    EXPECT_TRUE(ex.ExpandSoon(nodeB));
    ex.Refresh(nodeB);
    EXPECT_EQ(ex.expanding(), -1);
    EXPECT_EQ(ex.finishExpand(), -1);
    EXPECT_TRUE(ex.unread(nodeB));
    // A node with no folders gives an empty reader, so ExpandSoon fills it on the spot: nothing is
    // under way and the placeholder is gone.
    const int empty = ex.RootAdd(std::make_unique<GatedFolders>("C:", std::vector<std::string>{}));
    EXPECT_TRUE(ex.ExpandSoon(empty));
    EXPECT_EQ(ex.expanding(), -1);
    EXPECT_FALSE(ex.unread(empty));
}

TEST(ExplorerComputer, SubfoldersReadInTheBackgroundAreThoseExpandFinds) {
    AllDrives m;
    const fs::path c = m.tm.root() / "all" / "c";
    // The dot folder .HIDDEN and the file ROOT.TXT must not appear among the drive's children.
    for (const char* f : {"DATA/B.TXT", "DATA/SUB/C.TXT", "WINDOWS/WIN.INI", ".HIDDEN/X"}) writeHostFile(c / f, "x");
    writeHostFile(c / "ROOT.TXT", "x");
    CExplorer now(true, false), soon(true, false);
    for (CExplorer* ex : {&now, &soon}) CComputer::Init(m.st, *ex, ShowFixedDrives);
    ASSERT_TRUE(now.Expand(now.roots()[0]));
    ASSERT_TRUE(soon.ExpandSoon(soon.roots()[0]));
    EXPECT_EQ(soon.finishExpand(), soon.roots()[0]);
    std::vector<std::string> found = childTexts(soon, soon.roots()[0]);
    EXPECT_EQ(found, childTexts(now, now.roots()[0]));
    // The comparison above checks that the order matches Expand's; after sorting, the check below
    // is only about which names appear.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"DATA", "WINDOWS"}));
    // Each child can be opened in turn, and a folder without subfolders gets none.
    const int data = soon.GetNodeFromPath("C:\\DATA");
    ASSERT_GE(data, 0);
    EXPECT_TRUE(soon.unread(data));
    // Each level opened in the background reaches the next; SUB holds only a file and so gets no
    // children.
    ASSERT_TRUE(soon.ExpandSoon(data));
    EXPECT_EQ(soon.finishExpand(), data);
    EXPECT_EQ(childTexts(soon, data), std::vector<std::string>{"SUB"});
    const int sub = soon.GetNodeFromPath("C:\\DATA\\SUB");
    ASSERT_TRUE(soon.ExpandSoon(sub));
    EXPECT_EQ(soon.finishExpand(), sub);
    EXPECT_TRUE(childTexts(soon, sub).empty());
}

TEST(ExplorerComputer, AFolderReadInTheBackgroundListsAsSelectDoes) {
    AllDrives m;
    const fs::path c = m.tm.root() / "all" / "c";
    for (const char* f : {"DATA/B.TXT", "DATA/A.TXT", "DATA/SUB/C.TXT"}) writeHostFile(c / f, "x");
    writeHostFile(c / "LOCKED", "not a folder");
    CExplorer now(true, true), soon(true, true);
    for (CExplorer* ex : {&now, &soon}) {
        CComputer::Init(m.st, *ex, ShowFixedDrives);
        ex->Expand(ex->roots()[0]);
    }
    ASSERT_TRUE(now.Select(now.GetNodeFromPath("C:\\DATA")));
    ASSERT_TRUE(soon.SelectSoon(soon.GetNodeFromPath("C:\\DATA")));
    ASSERT_TRUE(soon.finishRead());
    EXPECT_EQ(entryTexts(soon), entryTexts(now));
    // ".." comes first, then the folder, then the files, with A.TXT before B.TXT even though B.TXT
    // was written first.
    EXPECT_EQ(entryTexts(soon), (std::vector<std::string>{"..", "SUB", "A.TXT", "B.TXT"}));
    // The last row keeps its full path, as with Select.
    EXPECT_EQ(soon.entries().back().path, "C:\\DATA\\B.TXT");

    // A failed reading asks on this thread; OK reads again, Cancel keeps what was read.
    m.ui.answer(Answer::Ok, "Reading: C:\\LOCKED\\");
    m.ui.answer(Answer::Cancel, "Try again?");
    // The node RootAdd returns is passed straight to SelectSoon.
    ASSERT_TRUE(soon.SelectSoon(soon.RootAdd(std::make_unique<CComputer>(m.st, "C:\\LOCKED"))));
    EXPECT_TRUE(soon.finishRead());
    EXPECT_EQ(m.ui.messages.size(), 2u);
    // With Cancel nothing was read, so only the ".." row remains.
    EXPECT_EQ(entryTexts(soon), std::vector<std::string>{".."});
}

TEST(ExplorerComputer, ProgramsAreToldApartByTheirHeaders) {
    AllDrives m;
    const fs::path c = m.tm.root() / "all" / "c";
    // The buffer is 0x90 zero bytes. After the "MZ" at the start, byte 60 holds the offset of the
    // new header, here 0x80, where "PE" is written.
    std::string pe(0x90, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[60] = static_cast<char>(0x80);
    pe[0x80] = 'P';
    pe[0x81] = 'E';
    std::string mz = pe;
    mz[0x80] = 'X';  // points nowhere known: a DOS program with a stub header
    struct Case {
        const char* name;
        std::string bytes;
        ProgramKind kind;
    };
    // The two bytes "MZ" are enough for a DOS program, though too short to hold the offset at byte
    // 60.
    for (const Case& k : std::vector<Case>{{"WIN.EXE", pe, ProgramKind::Windows},
                                          {"DOS.EXE", mz, ProgramKind::Dos},
                                          {"SHORT.COM", "MZ", ProgramKind::Dos},
                                          {"TEXT.EXE", "hello", ProgramKind::NotProgram},
                                          {"EMPTY.EXE", "", ProgramKind::NotProgram}}) {
        writeHostFile(c / k.name, k.bytes);
        EXPECT_EQ(programKind(m.st, std::string("C:\\") + k.name), k.kind) << k.name;
    }
    // A file that is missing counts as no program.
    EXPECT_EQ(programKind(m.st, "C:\\MISSING.EXE"), ProgramKind::NotProgram);
}

// A Windows program's own icon is its first icon group as an .ico file; a damaged
// or cut header gives none, without reading past what the file holds.
TEST(ExplorerComputer, WindowsProgramsGiveTheirOwnIcon) {
    AllDrives m;
    const fs::path c = m.tm.root() / "all" / "c";
    // peProgram builds a program with one icon per pair, here a 16 and a 32 pixel icon whose image
    // bytes are the given strings.
    const std::string program = peProgram({{16, "sixteen"}, {32, "thirty-two"}});
    writeHostFile(c / "TWO.EXE", program);
    const std::string ico = programIconFile(m.st, "C:\\TWO.EXE");
    // Reads four bytes at an offset as little-endian: the byte at at+3 ends up most significant.
    auto at32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(ico[at + static_cast<std::size_t>(i)]);
        return v;
    };
    // A 6-byte header, one 16-byte entry per icon, then the 7 and 10 image bytes: 55 in all.
    ASSERT_EQ(ico.size(), 6u + 2 * 16 + 7 + 10);
    // Little-endian header words: reserved 0, type 1 for icons, count 2.
    EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\2\0", 6));
    // The images start after the 38 bytes of header and entries; the second follows the first's 7
    // bytes, at 45.
    const std::uint32_t sizes[] = {16, 32}, lengths[] = {7, 10}, places[] = {38, 45};
    for (std::size_t k = 0; k < 2; ++k) {
        // Each entry starts with the icon's width and holds the image length at byte 8 and its
        // place in the file at byte 12.
        EXPECT_EQ(static_cast<unsigned char>(ico[6 + 16 * k]), sizes[k]);
        EXPECT_EQ(at32(6 + 16 * k + 8), lengths[k]);
        EXPECT_EQ(at32(6 + 16 * k + 12), places[k]);
    }
    EXPECT_EQ(ico.substr(38), "sixteenthirty-two");

    std::string huge = program;
    huge[0x58 + 96 + 23] = '\x7F';  // a resource directory larger than any program's
    // There must be no icon from a program without icons, from the enlarged directory, from 64
    // bytes of 'M', from a bare "MZ", or from any cut of the program every 13 bytes, the empty cut
    // included.
    std::vector<std::string> noIcon = {peProgram({}), huge, std::string(64, 'M'), "MZ"};
    for (std::size_t cut = 0; cut < program.size(); cut += 13) noIcon.push_back(program.substr(0, cut));
    for (const std::string& bytes : noIcon) {
        writeHostFile(c / "BAD.EXE", bytes);
        EXPECT_EQ(programIconFile(m.st, "C:\\BAD.EXE"), "") << bytes.size();
    }
    EXPECT_EQ(programIconFile(m.st, "C:\\MISSING.EXE"), "");
}

class ExplorerBackup : public CustomTest {};

TEST_F(ExplorerBackup, ShowsTheArchivesFoldersAndFiles) {
    put('C', "DATA/A.TXT", "a");
    put('C', "DATA/SUB/B.TXT", "b");
    put('C', "DATA/SUB/DEEP/C.TXT", "c");
    put('C', "ROOT.INI", "r");
    ASSERT_EQ(backup(3, {{"C:\\DATA\\", true, false}, {"C:\\ROOT.INI", false, false}}).status,
              CustomPartStatus::Done);
    // The record lists drives C and D; no archive was made for D, whose root shows as missing.
    record(1, 3, "C,D");
    RestorePickModel model(st, 1, false);
    // scan reads the archives before Init builds the roots from the model.
    model.scan();
    CExplorer ex(true, false);
    CBackup::Init(model, st, ex);
    ASSERT_EQ(rootTexts(ex), (std::vector<std::string>{"C:", "D:"}));
    EXPECT_EQ(ex.node(ex.roots()[0]).image, NodeImage::Archive);
    EXPECT_EQ(ex.node(ex.roots()[1]).image, NodeImage::ArchiveMissing);

    const int c = ex.roots()[0];
    ex.Select(c);
    // An archive root lists its top folder and file, with no ".." row.
    EXPECT_EQ(entryTexts(ex), (std::vector<std::string>{"DATA", "ROOT.INI"}));
    ex.Expand(c);
    ASSERT_EQ(childTexts(ex, c), std::vector<std::string>{"DATA"});
    const int data = ex.node(c).children[0];
    ex.Expand(data);
    ASSERT_EQ(childTexts(ex, data), std::vector<std::string>{"SUB"});
    const int sub = ex.node(data).children[0];
    // Backup folders answer from the scan: a folder without subfolders has no button.
    ex.Expand(sub);
    const int deep = ex.node(sub).children[0];
    EXPECT_TRUE(ex.node(deep).children.empty());
    ex.Select(sub);
    // Inside the archive a folder lists ".." first, then its subfolder, then its file, as on a
    // drive.
    EXPECT_EQ(entryTexts(ex), (std::vector<std::string>{"..", "DEEP", "B.TXT"}));

    const int d = ex.roots()[1];
    ex.Select(d);
    // The missing archive lists no rows, and opening it succeeds with no children.
    EXPECT_TRUE(ex.entries().empty());
    EXPECT_TRUE(ex.Expand(d));
    EXPECT_TRUE(ex.node(d).children.empty());
}

}  // namespace
}  // namespace tess::test
