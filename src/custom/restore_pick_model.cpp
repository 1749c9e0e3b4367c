/*
 * Backs the restore-mode group editor. The constructor reads a catalogue slot's backup record and
 * options. open() scans the backup once and pre-fills rows from auto-restore entries, and the add,
 * rename, remove and toggle operations keep rows_ sorted and unique through EntryRows. A folder's
 * files come from what the scan kept, unless its drive's scan was stopped, in which case they come
 * from the archive. At OK, restoreSpecs turns rows into file patterns, expanding a row without
 * subfolders into the files directly in it, and Set_CustFileInfoRest2 stores those patterns and
 * the options in the main state.
 */
#include "custom/restore_pick_model.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "custom/custom_part.h"
#include "platform/files.h"
#include "settings/environment.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

std::string relativeOf(const std::string& dosFolder) {
    // "C:\DATA" or "C:\DATA\" -> "DATA\"; "C:\" -> ""
    std::string rel = dosFolder.size() > 3 ? dosFolder.substr(3) : std::string();
    if (!rel.empty() && rel.back() != '\\') rel += '\\';
    return rel;
}

}  // namespace

RestorePickModel::RestorePickModel(ProgramState& st, int slot, bool allowOptions)
    : optionsAllowed(allowOptions), st_(st), slot_(slot) {
    // A slot out of range leaves the model empty: BakNum stays -1, with no title and no drives.
    if (slot < 1 || slot > kMaxSlots) return;
    const BackupRecord& rec = st.cat.records[static_cast<std::size_t>(slot)];
    BakNum = backupNumberOf(rec);
    title = Res(st.ui, sid::SelectCustomFilesFrom, {{"|1", rec.Desc}});
    // CustDrives is comma-separated; only the first character of each trimmed item is used,
    // upper-cased, as the drive letter.
    for (const std::string& d : split(rec.CustDrives, ",")) {
        const std::string letter = trimAll(d);
        if (letter.empty()) continue;
        const std::string root = toUpper(letter.substr(0, 1)) + ":\\";
        // Records whether this backup's archive for the drive is present.
        drives.push_back({root, platform::fileExists(st.machine, customArchivePath(st, BakNum, root[0]))});
    }
    if (optionsAllowed) {
        const OptionsRecord& o = st.opt;
        // The stored alternate path is used only when that folder exists; otherwise the machine
        // folder from the environment is used.
        altPath = platform::folderExists(st.machine, o.paths[PathAlt]) ? o.paths[PathAlt] : machineFolderOf(st.env);
        useAlt = o.useAlt;
        useStoredDir = o.useStoredDir;
        overwrite = o.overwrite;
    }
}

void RestorePickModel::open() {
    // Later calls do nothing, so the scan and the default rows never happen twice.
    if (opened_) return;
    opened_ = true;
    scan();
    DefaultRestore();
}

void RestorePickModel::scan() {
    scanning_ = true;
    scanAbort_ = false;
    std::vector<std::string> roots;
    for (const DriveRoot& d : drives) roots.push_back(d.root);
    // Kept across callbacks so that the label is rebuilt only when the drive changes.
    char labelled = 0;
    scanned = scanBackup(st_, BakNum, roots, &scanAbort_, [this, &labelled](char drive, int percent) {
        if (drive != labelled) {  // one text per drive, not per entry
            labelled = drive;
            scanLabel = Res(st_.ui, sid::ScanningDrive, {{"|1", std::string(1, drive)}});
        }
        scanPercent = percent;
        if (onScanProgress) onScanProgress(*this);
    });
    // Rebuilt after every scan, upper-cased and sorted, for the binary search and prefix lookup in
    // namesFolder.
    folderKeys_.clear();
    folderKeys_.reserve(scanned.folders.size());
    for (const std::string& f : scanned.folders) folderKeys_.push_back(toUpper(f));
    std::sort(folderKeys_.begin(), folderKeys_.end());
    scanning_ = false;
}

bool RestorePickModel::requestStopScan() {
    const std::string text = Res(st_.ui, sid::StopScanning1) + "\n" + Res(st_.ui, sid::StopScanning2) + "\n" +
                             Res(st_.ui, sid::StopScanning3) + "\n\n" + Res(st_.ui, sid::StopScanningAsk);
    // Only a Yes answer sets the flag; scanBackup sees it through the pointer it was given.
    if (st_.ui.message(text, Res(st_.ui, sid::StopScanningTitle), Buttons::YesNo, Icon::Critical, true) != Answer::Yes)
        return false;
    scanAbort_ = true;
    return true;
}

std::vector<std::string> RestorePickModel::subFolders(const std::string& folder, bool stopAtFirst) const {
    // Only text with a drive letter and a colon qualifies; anything else gives an empty list.
    if (folder.size() < 2 || folder[1] != ':') return {};
    return listFolderLevel(st_, customArchivePath(st_, BakNum, folder[0]), relativeOf(folder), true, stopAtFirst);
}

std::vector<std::string> RestorePickModel::files(const std::string& folder) const {
    if (folder.size() < 2 || folder[1] != ':') return {};
    // The drive letter is compared in capitals with the drives the scan indexed.
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(folder[0])));
    if (scanned.indexedDrives.find(drive) == std::string::npos)  // the scan was stopped before this drive's end
        return listFolderLevel(st_, customArchivePath(st_, BakNum, folder[0]), relativeOf(folder), false, false);
    // The scan kept every file by folder: no second reading of a large archive.
    std::vector<std::string> out;
    // Drops names that differ only in case, keeping the first spelling met.
    std::set<std::string> seen;
    const std::string rel = relativeOf(folder);
    // rootFiles holds full paths for every drive: only those on this drive are taken, with their
    // "X:\" cut off.
    if (rel.empty()) {
        for (const std::string& f : scanned.rootFiles)
            if (f.size() > 3 && std::toupper(static_cast<unsigned char>(f[0])) == drive &&
                seen.insert(toUpper(f)).second)
                out.push_back(f.substr(3));
        return out;
    }
    // The key is "X:\REL\" in capitals, with the trailing backslash that relativeOf adds.
    const auto it = scanned.filesByFolder.find(toUpper(std::string(1, drive) + ":\\" + rel));
    if (it == scanned.filesByFolder.end()) return out;
    for (const std::string& f : it->second)
        if (seen.insert(toUpper(f)).second) out.push_back(f);
    return out;
}

bool RestorePickModel::namesFolder(const std::string& path) const {
    if (platform::folderExists(st_.machine, path)) return true;
    // A folder of the scan, or one that holds such a folder.
    const std::string p = toUpper(path);
    if (std::binary_search(folderKeys_.begin(), folderKeys_.end(), p)) return true;
    // Any scanned folder whose key starts with the path plus a backslash makes the path a folder
    // holding it; lower_bound finds the first such key in the sorted list, so C:\DATA is taken as
    // a folder when C:\DATA\OLD was scanned.
    const std::string below = p + "\\";
    const auto it = std::lower_bound(folderKeys_.begin(), folderKeys_.end(), below);
    return it != folderKeys_.end() && it->compare(0, below.size(), below) == 0;
}

std::optional<RestorePickModel::Row> RestorePickModel::prepare(const std::string& path, bool subdir,
                                                               const EntryRows<Row>::Batch& batch, bool listed) const {
    // Rows must be drive paths.
    if (path.size() < 2 || path[1] != ':') return std::nullopt;
    std::string text = path;
    // A trailing backslash marks a folder. Otherwise only a path that did not come from a pane
    // listing and has no wildcard is looked up with namesFolder, since listed paths already carry
    // their backslash.
    const bool folder =
        (!text.empty() && text.back() == '\\') || (!listed && !hasWildcard(text) && namesFolder(text));
    if (folder) text = addBackslash(text);
    if (batch.listed(text)) return std::nullopt;
    // The subfolders flag is kept only for a folder, so a file row added here never has it set.
    return Row{text, folder && subdir};
}

int RestorePickModel::AddFile(const std::string& path, bool subdir) {
    // A batch that adds nothing, used only so that prepare can check the text against the list.
    const EntryRows<Row>::Batch none(rows_);
    auto row = prepare(path, subdir, none);
    return row ? rows_.insert(std::move(*row)) : 0;
}

int RestorePickModel::addPaths(const std::vector<std::string>& paths) {
    LongWork work(st_, Res(st_.ui, sid::AddingToListCaption), progressAfter);
    EntryRows<Row>::Batch batch(rows_);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Cancelled: the list stays as it was.
        if (!work.step(i, paths.size(), [&] { return paths[i]; })) return 0;
        if (auto row = prepare(paths[i], false, batch, true)) batch.add(std::move(*row));
    }
    // Nothing is inserted until the whole loop has run, so a cancel inside it returns before any
    // change.
    return rows_.insertMany(std::move(batch));
}

int RestorePickModel::removeRows(std::vector<int> indexes) { return rows_.remove(std::move(indexes)); }

int RestorePickModel::addPicks(const std::string& folder, const std::vector<Pick>& picks) {
    const std::string d = addBackslash(folder);
    std::vector<std::string> paths;
    paths.reserve(picks.size());
    // A picked folder gets its trailing backslash, so prepare takes it as a folder without looking
    // it up.
    for (const Pick& p : picks) paths.push_back(d + p.name + (p.folder ? "\\" : ""));
    return addPaths(paths);
}

int RestorePickModel::addPaneItems(const std::vector<PaneItem>& items) {
    std::vector<std::string> paths;
    paths.reserve(items.size());
    for (const PaneItem& i : items) paths.push_back(i.folder ? addBackslash(i.path) : i.path);
    return addPaths(paths);
}

int RestorePickModel::addWildcard(int focused) {
    // The focused row's text pre-fills the prompt; an invalid index gives an empty field, and a
    // cancelled prompt adds nothing.
    const std::string initial = rows_.validIndex(focused) ? rows_.at(focused).text : "";
    const auto text = st_.ui.prompt(PromptMode::Wildcard, initial, false);
    return text ? AddFile(*text) : 0;
}

RowKind RestorePickModel::kindOf(const Row& r) const {
    if (isFolderRow(r)) return RowKind::Folder;
    return hasWildcard(r.text) ? RowKind::Pattern : RowKind::File;
}

EntryList::Shown RestorePickModel::shownRow(int index) const {
    if (!rows_.validIndex(index)) return {};
    const Row& r = rows_.at(index);
    return {r.text, r.subdirs, false, kindOf(r)};
}

FolderBrowseModel RestorePickModel::altPathBrowser() const {
    FolderBrowseModel b;
    b.title = Res(st_.ui, sid::BrowseForFolder);
    b.statusCaption = Res(st_.ui, sid::BrowseSelectedPath);
    b.startFolder = altPath;
    Ui* ui = &st_.ui;
    // A folder not on the machine is shown by its name followed by the not-on-machine text, and OK
    // is disabled for it.
    b.status = [ui](const std::optional<std::string>& folder, const std::string& shown) -> FolderBrowseModel::Status {
        if (!folder) return {shown + Res(*ui, sid::BrowseNotOnMachine), false};
        return {*folder, true};
    };
    return b;
}

bool RestorePickModel::browseAltPath() {
    const FolderBrowseModel b = altPathBrowser();
    const std::optional<std::string> folder = st_.ui.browseFolder(b);
    // The browser refuses a folder on no drive; a Ui that does not is not obeyed.
    if (!folder || folder->empty() || !b.status(folder, *folder).okEnabled) return false;
    // Stored with a trailing backslash.
    altPath = addBackslash(*folder);
    return true;
}

bool RestorePickModel::isFolderRow(const Row& r) const {
    if (!r.text.empty() && r.text.back() == '\\') return true;
    return namePart(r.text) == "*";  // a pattern of everything in a folder counts as the folder
}

void RestorePickModel::toggleSubdirs(const std::vector<int>& indexes) {
    if (indexes.empty()) return;
    const int first = indexes.front();
    if (!rows_.validIndex(first)) return;
    // Every folder row gets the opposite of the first index's value, so a mixed selection ends up
    // all alike; file and pattern rows and invalid indexes are left untouched.
    const bool value = !rows_.at(first).subdirs;
    for (int i : indexes) {
        if (!rows_.validIndex(i)) continue;
        Row& r = rows_.at(i);
        if (isFolderRow(r)) r.subdirs = value;
    }
}

int RestorePickModel::renameRow(int index, const std::string& newText) {
    if (!rows_.validIndex(index)) return 0;
    // At least three characters with a colon second, as in "C:\X".
    if (newText.size() < 3 || newText[1] != ':') return 0;
    // A folder is named with its "\", as AddFile names it.
    const std::string text = !hasWildcard(newText) && namesFolder(newText) ? addBackslash(newText) : newText;
    // Two rows of one text would restore the file twice.
    return rows_.rename(index, text, [this](Row& row) {
        // A row that is no longer a folder after the rename loses its subfolders flag.
        if (!isFolderRow(row)) row.subdirs = false;
    });
}

void RestorePickModel::DefaultRestore() {
    EntryRows<Row>::Batch batch(rows_);
    for (const clsCustom& g : st_.opt.groups)
        for (const CustomEntry& e : g.entries())
            if (e.autoRestore) {
                auto row = prepare(e.file, e.subdir, batch);
                if (!row) continue;
                // Unlike AddFile, an entry's subdir flag is kept even when prepare did not take
                // the path as a folder.
                if (e.subdir) row->subdirs = true;
                batch.add(std::move(*row));
            }
    // All default rows go in as one batch; a path repeated across groups is refused by prepare
    // through batch.listed.
    rows_.insertMany(std::move(batch));
}

std::vector<std::string> RestorePickModel::restoreSpecs() const {
    std::vector<std::string> out;
    for (const Row& r : rows_.rows()) {
        std::string text = r.text;
        // Texts shorter than three characters are dropped.
        if (text.size() < 3) continue;
        // A folder row becomes a pattern for everything in it: "C:\DATA\" gives "C:\DATA\*".
        if (text.back() == '\\') text += "*";
        if (!hasWildcard(text) || r.subdirs) {
            out.push_back(text);
            continue;
        }
        // Without subfolders a folder or pattern stands for the files directly in it.
        const std::string folder = folderPart(text);
        const std::string pattern = namePart(text);
        // For example, "C:\DATA\*.TXT" without subfolders gives one spec per matching name that
        // files() returns for C:\DATA, so only files directly in that folder are listed.
        for (const std::string& name : files(folder))
            if (zipSpecMatches(pattern, name)) out.push_back(folder + name);
    }
    return out;
}

CustomRestoreOverride RestorePickModel::overrides() const {
    CustomRestoreOverride o;
    o.active = optionsAllowed;
    o.useStoredDir = useStoredDir;
    // Narrowed to the override's 16-bit field.
    o.overwrite = static_cast<std::int16_t>(overwrite);
    o.useAlt = useAlt;
    // Always handed on with a trailing backslash.
    o.pathAlt = addBackslash(altPath);
    return o;
}

void Set_CustFileInfoRest2(ProgramState& st, const RestorePickModel& model) {
    // restoreSpecs may read the archives of drives whose scan was stopped, through files().
    st.main.custRestoreList = model.restoreSpecs();
    st.main.custOverride = model.overrides();
}

}  // namespace tess
