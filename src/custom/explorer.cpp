/*
 * Builds the two kinds of tree for the explorer window and the tree itself. CComputer items read
 * drives and folders from the machine, and CBackup items show the folders and files of a restore
 * model's scan. CExplorer keeps the tree as a flat vector of nodes addressed by index. A node not
 * yet read has a single placeholder child with no item, and removed nodes stay in the vector,
 * flagged, so indexes held elsewhere stay valid. Expand and Select read at once, while ExpandSoon
 * and SelectSoon start a thread whose result is taken later by takeExpand or takeRead (polling) or
 * by finishExpand or finishRead (waiting).
 */
#include "custom/explorer.h"

#include <algorithm>
#include <set>

#include "custom/restore_pick_model.h"
#include "platform/file_head.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

// The last component; a folder given with its "\" keeps its whole path.
std::string nameOf(const std::string& path) {
    std::string name = namePart(path);
    return name.empty() ? path : name;
}

// Every refusal made here carries the same code, with the class name as its source.
ItemRefusal refusal(std::string source, std::string description = {}) {
    return ItemRefusal{999, std::move(source), std::move(description)};
}

}  // namespace

// --- CComputer

CComputer::CComputer(ProgramState& st, std::string path, NodeImage image, std::string label)
    : st_(st), path_(std::move(path)), image_(image), label_(std::move(label)) {}

std::string CComputer::Name() const { return nameOf(path_); }

std::string CComputer::Text() const {
    // A drive is shown as the user knows it from the machine: its label, then the letter.
    if (!label_.empty()) return label_ + " (" + path_ + ")";
    return Name();
}

// Renaming is refused for every computer node.
std::optional<ItemRefusal> CComputer::Text(const std::string&) { return refusal("CComputer"); }

std::optional<ItemRefusal> CComputer::Delete() {
    return refusal("CComputer", Res(st_.ui, sid::CannotDeleteObject));
}

std::string CComputer::folder() const { return addBackslash(path_); }

// Each logical drive whose type's bit is set in DisplayType becomes a root named by its upper-case
// letter and a colon. Removable A and B count as floppy drives.
void CComputer::Init(ProgramState& st, CExplorer& explorer, int DisplayType) {
    for (const std::string& root : platform::logicalDrives(st.machine)) {
        const char letter = static_cast<char>(toUpper(root.substr(0, 1))[0]);
        NodeImage image = NodeImage::HardDrive;
        int bit = 0;
        switch (platform::driveType(st.machine, root)) {
        case platform::DriveType::Removable:
            if (letter == 'A' || letter == 'B') {
                image = NodeImage::FloppyDrive;
                bit = ShowFloppyDrives;
            } else {
                image = NodeImage::RemovableDrive;
                bit = ShowRemovableDrives;
            }
            break;
        case platform::DriveType::Fixed: image = NodeImage::HardDrive; bit = ShowFixedDrives; break;
        case platform::DriveType::Remote: image = NodeImage::NetworkDrive; bit = ShowNetworkDrives; break;
        case platform::DriveType::CdRom: image = NodeImage::CdRomDrive; bit = ShowCdRomDrives; break;
        case platform::DriveType::RamDisk: image = NodeImage::RamDrive; bit = ShowRamDisks; break;
        case platform::DriveType::Unknown:
        case platform::DriveType::NoRootDir: break;
        }
        // Unknown and no-root-dir drives keep bit 0, so they are never added, whatever DisplayType
        // holds.
        if (!(DisplayType & bit)) continue;
        // A label that cannot be read gives an empty one, and Text then shows the name alone.
        const std::string label = platform::volumeLabel(st.machine, root).value_or("");
        explorer.RootAdd(std::make_unique<CComputer>(st, std::string(1, letter) + ":", image, label));
    }
}

// With justOneIsOK, only the existence of a subfolder matters. On a network drive, with network
// folders hidden, one child is returned without reading the drive, so the node still shows as
// expandable. d.substr(0, 3) is the root ("N:\"), so this holds for any folder on such a drive.
std::vector<std::unique_ptr<IExplorerItem>> CComputer::Subdirs(bool justOneIsOK) {
    std::vector<std::unique_ptr<IExplorerItem>> out;
    const std::string d = folder();
    if (justOneIsOK && !st_.opt.showNetDirs &&
        platform::driveType(st_.machine, d.substr(0, 3)) == platform::DriveType::Remote) {
        out.push_back(std::make_unique<CComputer>(st_, d + "dummy\\"));
        return out;
    }
    std::vector<platform::FolderName> found;
    platform::listFolderNames(st_.machine, d, found);  // errors leave what was found
    for (const platform::FolderName& e : found) {
        // Folders whose names start with '.' are never shown, "." and ".." among them.
        if (!e.folder || e.name.starts_with('.')) continue;
        out.push_back(std::make_unique<CComputer>(st_, d + e.name));
        if (justOneIsOK) break;
    }
    return out;
}

namespace {

// Runs on a reader thread and touches only the machine and plain strings. An error is kept as text
// beside whatever was found before it. Dot-named folders are dropped, but dot-named files are
// kept.
FolderRead readFolder(const platform::Machine& machine, const std::string& dosFolder, bool withFolders,
                      bool withFiles) {
    FolderRead out;
    std::vector<platform::FolderName> found;
    if (const auto error = platform::listFolderNames(machine, dosFolder, found)) out.error = error->description;
    for (platform::FolderName& e : found) {
        if (e.folder) {
            if (withFolders && !e.name.starts_with('.')) out.folders.push_back(std::move(e.name));
        } else if (withFiles) {
            out.files.push_back(std::move(e.name));
        }
    }
    return out;
}

}  // namespace

// The job captures the machine by pointer and the folder by value, not this item, and lists files
// always, with folders only when asked.
std::function<FolderRead()> CComputer::reader(bool withFolders) const {
    return [machine = &st_.machine, d = folder(), withFolders] { return readFolder(*machine, d, withFolders, true); };
}

// Folders only: the reading behind ExpandSoon.
std::function<FolderRead()> CComputer::childrenReader() const {
    return [machine = &st_.machine, d = folder()] { return readFolder(*machine, d, true, false); };
}

// Builds child items on the calling thread from a reading made by childrenReader. A read error is
// not reported here.
std::vector<std::unique_ptr<IExplorerItem>> CComputer::childrenOf(const FolderRead& read) {
    // As Subdirs: a folder that could not be read shows what was found.
    std::vector<std::unique_ptr<IExplorerItem>> out;
    const std::string d = folder();
    out.reserve(read.folders.size());
    for (const std::string& n : read.folders) out.push_back(std::make_unique<CComputer>(st_, d + n));
    return out;
}

// On a read error, Ok ("try again") returns false so the caller reads again, while Cancel goes on
// and lists what was found. True once the list is filled.
bool CComputer::showRead(CExplorer& explorer, const FolderRead& read) {
    const std::string d = folder();
    if (read.error) {
        const std::string text =
            *read.error + "\n" + Res(st_.ui, sid::ReadingFolder) + d + "\n\n" + Res(st_.ui, sid::TryAgain);
        if (st_.ui.message(text, Res(st_.ui, sid::DriveErrorTitle), Buttons::OkCancel, Icon::Exclamation) ==
            Answer::Ok)
            return false;
    }
    explorer.AddItemStart(path_);
    for (const std::string& n : read.folders) explorer.AddItem(EntryKind::Folder, n, d + n);
    for (const std::string& n : read.files) explorer.AddItem(EntryKind::File, n, d + n);
    explorer.AddItemEnd();
    return true;
}

// Reads again for as long as the user answers Ok to an error. Each pass clears the outputs first,
// so after Cancel they hold the last partial reading. The list of each kind wanted must be given:
// Want::Folders needs folders, and Want::Files needs files.
void CComputer::enumerate(Want want, std::vector<std::string>* folders, std::vector<std::string>* files) {
    const std::string d = folder();
    for (;;) {
        std::vector<platform::FolderName> found;
        const auto error = platform::listFolderNames(st_.machine, d, found);
        if (folders) folders->clear();
        if (files) files->clear();
        for (platform::FolderName& e : found) {
            if (e.folder) {
                if (want != Want::Files && !e.name.starts_with('.')) folders->push_back(std::move(e.name));
            } else if (want != Want::Folders) {
                files->push_back(std::move(e.name));
            }
        }
        if (!error) return;
        const std::string text = error->description + "\n" + Res(st_.ui, sid::ReadingFolder) + d + "\n\n" +
                                 Res(st_.ui, sid::TryAgain);
        if (st_.ui.message(text, Res(st_.ui, sid::DriveErrorTitle), Buttons::OkCancel, Icon::Exclamation) !=
            Answer::Ok)
            return;
    }
}

std::vector<std::string> CComputer::Folders() {
    std::vector<std::string> out;
    enumerate(Want::Folders, &out, nullptr);
    return out;
}

std::vector<std::string> CComputer::Files() {
    std::vector<std::string> out;
    enumerate(Want::Files, nullptr, &out);
    return out;
}

// The reader is built once and called afresh on each retry. The loop ends when showRead accepts a
// reading, after success or Cancel.
void CComputer::ShowItems(CExplorer& explorer) {
    // One reading serves both parts of the list.
    const auto read = reader(explorer.showFolders());
    while (!showRead(explorer, read())) {
    }
}

// --- CBackup

CBackup::CBackup(const RestorePickModel& model, const ProgramState& st, std::string path, bool archiveExists)
    : model_(model), st_(st), path_(std::move(path)), exists_(archiveExists) {}

std::string CBackup::Name() const { return nameOf(path_); }
std::string CBackup::folder() const { return addBackslash(path_); }

std::optional<ItemRefusal> CBackup::Text(const std::string&) { return refusal("CBackup"); }

std::optional<ItemRefusal> CBackup::Delete() {
    return refusal("CBackup", Res(st_.ui, sid::CannotDeleteObject));
}

// A drive root ("C:", two characters) shows whether its archive exists, and any longer path is a
// folder.
NodeImage CBackup::image() const {
    if (path_.size() > 2) return NodeImage::Folder;
    return exists_ ? NodeImage::Archive : NodeImage::ArchiveMissing;
}

// One root per drive of the model, cut to its letter and colon ("C:\" gives "C:").
void CBackup::Init(const RestorePickModel& model, const ProgramState& st, CExplorer& explorer) {
    for (const RestorePickModel::DriveRoot& d : model.drives)
        explorer.RootAdd(std::make_unique<CBackup>(model, st, d.root.substr(0, 2), d.archiveExists));
}

std::vector<std::string> CBackup::Folders() const {
    // The scan found every folder of the backup, sorted: the direct subfolders of D
    // are the ones with D as prefix and no further "\".
    const std::string d = toUpper(folder());
    std::vector<std::string> out;
    const auto& all = model_.scanned.folders;
    // lower_bound needs scanned.folders ordered by upper-case text, as the comparator upper-cases
    // only the listed side.
    auto it = std::lower_bound(all.begin(), all.end(), d,
                               [](const std::string& a, const std::string& b) { return toUpper(a) < b; });
    std::set<std::string> seen;
    for (; it != all.end(); ++it) {
        const std::string u = toUpper(*it);
        // The first folder without the prefix ends the run of D's descendants.
        if (u.compare(0, d.size(), d) != 0) break;
        const std::string rest = it->substr(d.size());
        const std::string name = rest.substr(0, rest.find('\\'));
        // With d "C:\DATA\", the entries "C:\DATA\A\", "C:\DATA\A\X\" and "C:\DATA\B\" give A, A
        // (a repeat, skipped) and B. "C:\DATA\" itself gives an empty name.
        if (name.empty() || !seen.insert(toUpper(name)).second) continue;
        out.push_back(name);
    }
    return out;
}

std::vector<std::unique_ptr<IExplorerItem>> CBackup::Subdirs(bool justOneIsOK) const {
    std::vector<std::unique_ptr<IExplorerItem>> out;
    // Only a drive root whose archive is missing has no subfolders. Children carry the root's
    // archive flag down.
    if (!exists_ && path_.size() <= 2) return out;
    const std::string d = folder();
    for (const std::string& n : Folders()) {
        out.push_back(std::make_unique<CBackup>(model_, st_, d + n, exists_));
        if (justOneIsOK) break;
    }
    return out;
}

std::vector<std::string> CBackup::Files() const {
    if (!exists_) return {};
    // Shown by name, as a folder of the computer is, whatever order the archive has.
    std::vector<std::string> names = model_.files(folder());
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(names.size());
    // The original index breaks ties, so names equal but for case keep the model's order.
    for (std::size_t i = 0; i < names.size(); ++i) keys.emplace_back(toUpper(names[i]), i);
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const auto& k : keys) out.push_back(std::move(names[k.second]));
    return out;
}

void CBackup::ShowItems(CExplorer& explorer) {
    const std::string d = folder();
    explorer.AddItemStart(path_);
    if (exists_) {
        if (explorer.showFolders())
            for (const std::string& n : Folders()) explorer.AddItem(EntryKind::Folder, n);
        for (const std::string& n : Files()) explorer.AddItem(EntryKind::File, n, d + n);
    }
    explorer.AddItemEnd();
}

// An "MZ" file shorter than 64 bytes is a DOS program. Otherwise the 32-bit little-endian value at
// offset 60 gives the new header's offset: bytes 80 00 00 00 give 128. Offsets below 64 or above
// 16 MiB are taken as DOS.
ProgramKind programKind(const ProgramState& st, const std::string& dosPath) {
    const std::string head = platform::readFileBytes(st.machine, dosPath, 0, 64);
    if (head.size() < 2 || head[0] != 'M' || head[1] != 'Z') return ProgramKind::NotProgram;
    if (head.size() < 64) return ProgramKind::Dos;
    // e_lfanew: where the new-format header starts.
    std::size_t at = 0;
    for (int i = 3; i >= 0; --i) at = (at << 8) | static_cast<unsigned char>(head[60 + static_cast<std::size_t>(i)]);
    if (at < 64 || at > (1u << 24)) return ProgramKind::Dos;
    const std::string sig = platform::readFileBytes(st.machine, dosPath, at, 2);
    // The two bytes at that offset decide: "PE" or "NE" means Windows, and anything else,
    // including a short read, means DOS.
    return sig == "PE" || sig == "NE" ? ProgramKind::Windows : ProgramKind::Dos;
}

// --- CExplorer

CExplorer::~CExplorer() {
    // Destruction waits for every reading still running, whether or not its result is wanted.
    for (Reader& r : readers_) r.thread.join();
}

// Drops both pending readings before clearing the nodes they refer to. listed_ -1 means no node is
// listed.
void CExplorer::Init() {
    dropRead();
    dropExpand();
    nodes_.clear();
    roots_.clear();
    entries_.clear();
    listed_ = -1;
}

int CExplorer::RootAdd(std::unique_ptr<IExplorerItem> item) {
    const std::string text = item->Text();
    const NodeImage image = item->image();
    // A root is never read before it is opened.
    return AddNode(text, std::move(item), true, -1, image);
}

// The node's index is the vector size before the push, and its placeholder, when it gets one, is n
// + 1. Adding a real child to a parent that still has only its placeholder flags that placeholder
// removed first.
int CExplorer::AddNode(const std::string& text, std::unique_ptr<IExplorerItem> item, bool hasChildren, int parent,
                       NodeImage image) {
    if (parent >= 0) {
        Node& p = nodes_[static_cast<std::size_t>(parent)];
        if (p.children.size() == 1 && !nodes_[static_cast<std::size_t>(p.children[0])].item) {
            nodes_[static_cast<std::size_t>(p.children[0])].removed = true;
            p.children.clear();
        }
    }
    const int n = static_cast<int>(nodes_.size());
    Node node;
    node.text = text;
    node.item = std::move(item);
    node.parent = parent;
    node.image = image;
    nodes_.push_back(std::move(node));
    if (parent >= 0) nodes_[static_cast<std::size_t>(parent)].children.push_back(n);
    else roots_.push_back(n);
    if (hasChildren) {
        Node ph;
        ph.text = kPlaceholder;
        ph.parent = n;
        ph.image = NodeImage::Placeholder;
        nodes_.push_back(std::move(ph));
        nodes_[static_cast<std::size_t>(n)].children.push_back(n + 1);
    }
    return n;
}

// True only while the node's single child has no item, that is, its placeholder. A node that was
// read and has no children is not unread.
bool CExplorer::unread(int node) const {
    if (node < 0 || node >= nodeCount()) return false;
    const Node& p = nodes_[static_cast<std::size_t>(node)];
    return p.children.size() == 1 && !nodes_[static_cast<std::size_t>(p.children[0])].item;
}

bool CExplorer::Expand(int node) {
    if (!unread(node)) return false;
    // A background expansion of the same node is dropped, so its result is not added a second
    // time.
    if (node == expanding_) dropExpand();
    IExplorerItem* item = nodes_[static_cast<std::size_t>(node)].item.get();
    // A node without an item is read as having no children: its placeholder goes and nothing
    // replaces it.
    addChildren(node, item ? item->GetChildren() : std::vector<std::unique_ptr<IExplorerItem>>{});
    return true;
}

bool CExplorer::ExpandSoon(int node) {
    if (!unread(node) || node == expanding_) return false;
    IExplorerItem* item = nodes_[static_cast<std::size_t>(node)].item.get();
    auto job = item ? item->childrenReader() : std::function<FolderRead()>{};
    if (!job) return Expand(node);
    // Only one background expansion is tracked: a new one replaces the one before, whose thread is
    // still joined later in launch or the destructor.
    expandPending_ = launch(std::move(job));
    expanding_ = node;
    return true;
}

// Polls the reading: -1 while it runs. The result is dropped when the node was read or refreshed
// in the meantime. Otherwise the children are built here on the calling thread.
int CExplorer::takeExpand() {
    if (!expandPending_ || !finished(expandPending_)) return -1;
    const std::shared_ptr<Pending> done = std::move(expandPending_);
    const int node = expanding_;
    expanding_ = -1;
    if (!unread(node)) return -1;
    addChildren(node, nodes_[static_cast<std::size_t>(node)].item->childrenOf(done->read));
    return node;
}

// Blocks until the thread marks its reading done, then takes it as takeExpand does.
int CExplorer::finishExpand() {
    if (!expandPending_) return -1;
    {
        std::unique_lock hold(expandPending_->lock);
        expandPending_->doneSignal.wait(hold, [this] { return expandPending_->done; });
    }
    return takeExpand();
}

// Needs the node unread: children[0] is its placeholder. A child whose children cost reading is
// given a placeholder without asking HasChildren, so expanding stays one read per level.
void CExplorer::addChildren(int node, std::vector<std::unique_ptr<IExplorerItem>> children) {
    Node& p = nodes_[static_cast<std::size_t>(node)];
    nodes_[static_cast<std::size_t>(p.children[0])].removed = true;
    p.children.clear();
    for (auto& child : children) {
        const bool has = child->childrenCostReading() ? true : child->HasChildren();
        const std::string text = child->Text();
        const NodeImage image = child->image();
        AddNode(text, std::move(child), has, node, image);
    }
}

// False for the node already listed or an index out of range. A placeholder node gets an empty
// list and true.
bool CExplorer::Select(int node) {
    if (node == listed_ || node < 0 || node >= nodeCount()) return false;
    dropRead();
    listed_ = node;
    entries_.clear();
    IExplorerItem* item = nodes_[static_cast<std::size_t>(node)].item.get();
    if (!item) return true;
    item->ShowItems(*this);
    item->ShowItemsDone();
    return true;
}

// The node counts as listed and its list is emptied at once. takeRead or finishRead fills it when
// the thread ends. An item without a reader is listed at once.
bool CExplorer::SelectSoon(int node) {
    if (node == listed_ || node < 0 || node >= nodeCount()) return false;
    IExplorerItem* item = nodes_[static_cast<std::size_t>(node)].item.get();
    if (!item || !item->reader(showFolders_)) return Select(node);
    listed_ = node;
    entries_.clear();
    startRead(node);
    return true;
}

bool CExplorer::finished(const std::shared_ptr<Pending>& p) {
    const std::lock_guard hold(p->lock);
    return p->done;
}

void CExplorer::startRead(int node) {
    pending_ = launch(nodes_[static_cast<std::size_t>(node)].item->reader(showFolders_));
}

// The Pending is shared, so the thread can store its result even after the explorer has dropped
// it. The result and done are set under the lock, and waiters are woken.
std::shared_ptr<CExplorer::Pending> CExplorer::launch(std::function<FolderRead()> job) {
    auto pending = std::make_shared<Pending>();
    // Readings that have ended are joined now, so that the threads do not pile up.
    std::erase_if(readers_, [](Reader& r) {
        {
            const std::lock_guard hold(r.pending->lock);
            if (!r.pending->done) return false;
        }
        r.thread.join();
        return true;
    });
    readers_.push_back({pending, std::thread([pending, job = std::move(job)] {
        FolderRead read = job();
        const std::lock_guard hold(pending->lock);
        pending->read = std::move(read);
        pending->done = true;
        pending->doneSignal.notify_all();
    })});
    return pending;
}

// False while nothing has finished. When showRead asks to try again, a new reading of the listed
// node starts and false is returned.
bool CExplorer::takeRead() {
    if (!pending_ || !finished(pending_)) return false;
    const std::shared_ptr<Pending> done = std::move(pending_);
    IExplorerItem* item = nodes_[static_cast<std::size_t>(listed_)].item.get();
    if (!item->showRead(*this, done->read)) {
        startRead(listed_);
        return false;
    }
    item->ShowItemsDone();
    return true;
}

// Loops because each retry in takeRead starts a new pending reading. False only when no reading is
// pending.
bool CExplorer::finishRead() {
    for (;;) {
        if (!pending_) return false;
        {
            std::unique_lock hold(pending_->lock);
            pending_->doneSignal.wait(hold, [this] { return pending_->done; });
        }
        if (takeRead()) return true;
    }
}

// Every descendant is flagged removed and loses its item, walking with a stack instead of
// recursion. The node keeps its own item and gets a fresh placeholder, so the next expansion reads
// it again.
void CExplorer::Refresh(int node) {
    if (node < 0 || node >= nodeCount()) return;
    dropRead();
    dropExpand();
    std::vector<int> stack = nodes_[static_cast<std::size_t>(node)].children;
    while (!stack.empty()) {
        const int c = stack.back();
        stack.pop_back();
        Node& n = nodes_[static_cast<std::size_t>(c)];
        n.removed = true;
        n.item.reset();
        stack.insert(stack.end(), n.children.begin(), n.children.end());
        n.children.clear();
    }
    Node ph;
    ph.text = kPlaceholder;
    ph.parent = node;
    ph.image = NodeImage::Placeholder;
    nodes_.push_back(std::move(ph));
    nodes_[static_cast<std::size_t>(node)].children = {nodeCount() - 1};
    listed_ = -1;
    entries_.clear();
}

void CExplorer::AddItemStart(const std::string& path) {
    entries_.clear();
    // The ".." row appears only when folders are shown and the path is longer than a root: "C:" or
    // "C:\" gets none, and "C:\DATA" gets one.
    if (showFolders_ && path.size() > 3) entries_.push_back({EntryKind::MoveUp, "..", kMoveUp, {}});
}

void CExplorer::AddItem(EntryKind kind, const std::string& text, const std::string& fullPath) {
    // The full path is kept only when icons are shown.
    entries_.push_back({kind, text, kind == EntryKind::Folder ? "folder" : "file", showIcons_ ? fullPath : std::string()});
}

// A linear search over live nodes, ignoring case and a trailing backslash: "c:\data\" finds the
// node of "C:\DATA". The first match wins, and -1 means none.
int CExplorer::GetNodeFromPath(const std::string& path) const {
    const std::string want = stripBackslash(path);
    for (int i = 0; i < nodeCount(); ++i) {
        const Node& n = nodes_[static_cast<std::size_t>(i)];
        if (!n.removed && n.item && iequals(stripBackslash(n.item->Path()), want)) return i;
    }
    return -1;
}

// Empty for an index out of range or a node without an item, such as a placeholder.
std::string CExplorer::folderOf(int node) const {
    if (node < 0 || node >= nodeCount()) return {};
    const Node& n = nodes_[static_cast<std::size_t>(node)];
    return n.item ? addBackslash(n.item->Path()) : std::string();
}

}  // namespace tess
