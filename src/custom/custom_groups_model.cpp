/*
 * Keeps the group editor's edits in a working copy of the program's custom groups and moves one
 * group at a time between that copy and the entry rows. Selecting a group stores the rows into the
 * group shown before loading the chosen one, so the rows always belong to current_. Every way of
 * adding rows goes through prepare, which refuses non-drive paths and duplicates and gives each
 * row its kind. Only OK copies the working groups back and saves. The editor's bar positions are
 * read, written and clamped here too.
 */
#include "custom/custom_groups_model.h"

#include <algorithm>

#include "custom/custom_archives.h"
#include "platform/files.h"
#include "platform/lookup_cache.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

// A path counts only with a letter and ":" first, as "C:..."; shorter text is refused.
bool drivePath(const std::string& s) { return s.size() >= 2 && s[1] == ':'; }

}  // namespace

// current_ is still 0 here, so selectGroup(1) stores nothing before loading group 1.
CustomGroupsModel::CustomGroupsModel(ProgramState& st) : st_(st) {
    for (const clsCustom& g : st.opt.groups) {
        clsCustom& c = work_.Add();
        c.Name(g.Name());
        c.Default(g.Default());
        for (const CustomEntry& e : g.entries()) c.Add(e.file, e.subdir, e.autoRestore);
    }
    if (work_.Count() > 0) selectGroup(1);
}

std::vector<std::string> CustomGroupsModel::groupCaptions() const {
    std::vector<std::string> out;
    int n = 0;
    for (const clsCustom& g : work_) out.push_back(Res(st_.ui, sid::EditorGroupPrefix) + twoDigits(++n) + " - " + g.Name());
    return out;
}

// Rewrites the group's entries in row order; with no current group there is nothing to store.
void CustomGroupsModel::store() {
    clsCustom* g = work_.Item(current_);
    if (!g) return;
    g->Clear();
    for (const Row& r : rows_.rows()) g->Add(r.text, r.subdirs, r.restore);
}

// Each entry is looked up again through prepare, so its kind reflects the disk now; an entry that
// is no drive path or repeats one already batched is dropped, and the next store writes the group
// without it.
void CustomGroupsModel::load() {
    rows_.clear();
    const clsCustom* g = work_.Item(current_);
    if (!g) return;
    EntryRows<Row>::Batch batch(rows_);
    for (const CustomEntry& e : g->entries()) {
        auto row = prepare(e.file, false, false, batch);
        if (!row) continue;
        row->subdirs = e.subdir;
        row->restore = e.autoRestore;
        batch.add(std::move(*row));
    }
    rows_.insertMany(std::move(batch));
}

// An out-of-range number keeps the current group and its rows. Storing must come before current_
// changes, or the edits would land in the newly chosen group.
void CustomGroupsModel::selectGroup(int n) {
    if (n < 1 || n > work_.Count()) return;
    store();
    current_ = n;
    load();
}

// A cancelled name prompt adds nothing; the new, empty group becomes current after the old group's
// rows are stored.
bool CustomGroupsModel::addGroup() {
    if (work_.Count() >= colCustom::kMaxGroups) {
        st_.ui.message(Res(st_.ui, sid::TooManyGroups, {{"|1", std::to_string(colCustom::kMaxGroups)}}),
                       Res(st_.ui, sid::CustomGroupWarningTitle), Buttons::Ok, Icon::Information);
        return false;
    }
    const auto name = st_.ui.prompt(PromptMode::GroupName, "", true);
    if (!name) return false;
    work_.Add().Name(*name);
    selectGroup(static_cast<int>(work_.Count()));
    return true;
}

bool CustomGroupsModel::renameGroup() {
    clsCustom* g = work_.Item(current_);
    if (!g) return false;
    const auto name = st_.ui.prompt(PromptMode::GroupName, g->Name(), false);
    if (!name) return false;
    g->Name(*name);
    return true;
}

// The group at the same number is shown next, or the new last one: deleting group 3 of 3 shows
// group 2, deleting group 1 of 3 shows what was group 2.
bool CustomGroupsModel::deleteGroup() {
    if (work_.Count() <= 1) {
        st_.ui.message(Res(st_.ui, sid::NeedOneGroup), Res(st_.ui, sid::CustomGroupWarningTitle), Buttons::Ok,
                       Icon::Information);
        return false;
    }
    if (!work_.Item(current_)) return false;
    work_.Remove(current_);
    const int next = std::min<int>(current_, static_cast<int>(work_.Count()));
    current_ = 0;  // the deleted group's rows are not stored anywhere
    selectGroup(next);
    return true;
}

// Same order of tests as prepare: a trailing "\" means a folder before any wildcard test, and only
// a plain path is looked up.
RowKind CustomGroupsModel::kindOf(const std::string& text) const {
    if (!text.empty() && text.back() == '\\') return RowKind::Folder;
    if (hasWildcard(text)) return RowKind::Pattern;
    return platform::fileExists(st_.machine, text) ? RowKind::File : RowKind::MissingFile;
}

int CustomGroupsModel::indexOf(const std::string& text) const { return rows_.find(text); }

std::optional<CustomGroupsModel::Row> CustomGroupsModel::prepare(const std::string& path, bool subdir, bool asFolder,
                                                           const EntryRows<Row>::Batch& batch, bool listed) const {
    if (!drivePath(path)) return std::nullopt;
    // What stands at the path is looked up once, and not at all for a row the pane
    // has just listed with its kind.
    std::optional<std::uint32_t> attrs;
    // Example: "C:\DATA" naming an existing folder gets the directory attribute, so its text
    // becomes "C:\DATA\" and its kind Folder.
    if (!listed && !asFolder && !hasWildcard(path)) attrs = platform::getAttributes(st_.machine, path);
    const bool folder = asFolder || (attrs && (*attrs & platform::AttrDirectory));
    const std::string text = folder ? addBackslash(path) : path;
    // The duplicate check runs on the final text, so a folder given with or without its "\" is one
    // row.
    if (batch.listed(text)) return std::nullopt;
    // A row the pane listed was not looked up and stays File; only a failed lookup gives
    // MissingFile.
    RowKind kind = RowKind::File;
    if (!text.empty() && text.back() == '\\') kind = RowKind::Folder;
    else if (hasWildcard(text)) kind = RowKind::Pattern;
    else if (!listed && !attrs) kind = RowKind::MissingFile;
    Row row{text, false, false, kind};
    row.subdirs = subdir && row.kind == RowKind::Folder;
    return row;
}

int CustomGroupsModel::AddFile(const std::string& path, bool subdir, bool asFolder) {
    const EntryRows<Row>::Batch none(rows_);
    auto row = prepare(path, subdir, asFolder, none);
    return row ? rows_.insert(std::move(*row)) : 0;
}

// All rows wait in one batch and are inserted together at the end, so a cancel returns 0 before
// any row reaches the list, and a path repeated among the items is refused by the batch.
int CustomGroupsModel::addMany(const std::vector<Candidate>& items) {
    const platform::LookupCacheScope lookups;
    LongWork work(st_, Res(st_.ui, sid::AddingToListCaption), progressAfter);
    EntryRows<Row>::Batch batch(rows_);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Candidate& c = items[i];
        // Cancelled: the list stays as it was.
        if (!work.step(i, items.size(), [&] { return c.path; })) return 0;
        if (auto row = prepare(c.path, c.subdir, c.asFolder, batch, c.listed)) batch.add(std::move(*row));
    }
    return rows_.insertMany(std::move(batch));
}

// Empty names and ".." are skipped; a folder pick gets the subfolder mark only with withSubdirs.
int CustomGroupsModel::addFromFolder(const std::string& folder, const std::vector<Pick>& picks, bool withSubdirs) {
    const std::string d = addBackslash(folder);
    std::vector<Candidate> items;
    items.reserve(picks.size());
    for (const Pick& p : picks) {
        if (p.name.empty() || p.name == "..") continue;
        items.push_back({d + p.name, p.folder && withSubdirs, p.folder, true});
    }
    return addMany(items);
}

int CustomGroupsModel::dropHostPaths(const std::vector<std::string>& hostPaths) {
    std::vector<Candidate> items;
    for (const std::string& host : hostPaths) {
        const auto dos = st_.machine.toDos(host);
        if (!dos) {
            st_.ui.message(Res(st_.ui, sid::DropNotOnMachine, {{"|1", host}}), Res(st_.ui, sid::TessaronError),
                           Buttons::Ok, Icon::Exclamation);
            continue;
        }
        items.push_back({*dos, false, false, false});
    }
    return addMany(items);
}

int CustomGroupsModel::addPaneItems(const std::vector<PaneItem>& paneItems) {
    std::vector<Candidate> items;
    items.reserve(paneItems.size());
    for (const PaneItem& p : paneItems) items.push_back({p.path, false, p.folder, true});
    return addMany(items);
}

EntryList::Shown CustomGroupsModel::shownRow(int index) const {
    if (!rows_.validIndex(index)) return {};
    const Row& r = rows_.at(index);
    return {r.text, r.subdirs, r.restore, r.kind};
}

int CustomGroupsModel::addWildcard(int focused) {
    const std::string initial = rows_.validIndex(focused) ? rows_.at(focused).text : "";
    const auto text = st_.ui.prompt(PromptMode::Wildcard, initial, false);
    if (!text) return 0;
    return AddFile(*text);
}

int CustomGroupsModel::removeRows(std::vector<int> indexes) { return rows_.remove(std::move(indexes)); }

namespace {

// The new value is the opposite of one reference row: the focused row when selected, else the
// first valid selected row. Every selected row that applies accepts then gets that value, so a
// mixed selection becomes uniform. Indexes are 1-based; from stays 0 when no index is valid, and
// nothing changes.
template <class Flag, class Applies>
void toggle(EntryRows<CustomGroupsModel::Row>& rows, const std::vector<int>& selected, int focused, Flag flag,
            Applies applies) {
    int from = 0;
    if (rows.validIndex(focused) && std::find(selected.begin(), selected.end(), focused) != selected.end()) from = focused;
    else
        for (int i : selected)
            if (rows.validIndex(i)) {
                from = i;
                break;
            }
    if (!from) return;
    const bool value = !(rows.at(from).*flag);
    for (int i : selected)
        if (rows.validIndex(i) && applies(rows.at(i))) rows.at(i).*flag = value;
}

}  // namespace

void CustomGroupsModel::toggleSubdirs(const std::vector<int>& selected, int focused) {
    // The reference row is not filtered: a file row's false mark turns the selected folders on.
    toggle(rows_, selected, focused, &Row::subdirs, [](const Row& r) { return r.kind == RowKind::Folder; });
}

void CustomGroupsModel::toggleRestore(const std::vector<int>& selected, int focused) {
    toggle(rows_, selected, focused, &Row::restore, [](const Row&) { return true; });
}

// After the rename the kind is worked out again, and a row that is no longer a folder loses its
// subfolder mark.
int CustomGroupsModel::renameRow(int index, const std::string& newText) {
    if (!rows_.validIndex(index)) return 0;
    if (newText.size() < 3 || newText[1] != ':') return 0;
    // A folder is named with its "\", as AddFile names it.
    const std::string text =
        !hasWildcard(newText) && platform::folderExists(st_.machine, newText) ? addBackslash(newText) : newText;
    // Two rows of one text would put the file twice into the archive.
    return rows_.rename(index, text, [this](Row& row) {
        row.kind = kindOf(row.text);
        if (row.kind != RowKind::Folder) row.subdirs = false;
    });
}

// The rows are stored first so the current group's edits are in work_; the program-wide groups are
// rebuilt as a copy, so work_ stays the editor's own.
void CustomGroupsModel::OK() {
    store();
    st_.opt.groups.clear();
    for (const clsCustom& g : work_) {
        clsCustom& c = st_.opt.groups.Add();
        c.Name(g.Name());
        c.Default(g.Default());
        for (const CustomEntry& e : g.entries()) c.Add(e.file, e.subdir, e.autoRestore);
    }
    if (refreshGroupMenu) refreshGroupMenu();
    Options_Save(st_);
}

// --- Bars

EditorBars loadEditorBars(ProgramState& st, int defaultLeft) {
    EditorBars b;
    // A read error on either value resets both, to defaultLeft and 2535.
    try {
        b.left = st.ini.read("Custom", "SplitterLeft", std::int32_t{defaultLeft});
        b.top = st.ini.read("Custom", "Splitter2Top", std::int32_t{2535});
    } catch (const IniError&) {
        b = EditorBars{defaultLeft, 2535};
    }
    return b;
}

void saveEditorBars(ProgramState& st, const EditorBars& bars) {
    if (!st.opt.saveOnExit) return;
    st.ini.write("Custom", "SplitterLeft", bars.left);
    st.ini.write("Custom", "Splitter2Top", bars.top);
}

EditorBars clampEditorBars(EditorBars b, int width, int height) {
    // The upper bound is applied first, so an area too small for both panes gives the minimum:
    // width 6000 and left 5000 give 3500, width 4000 gives 2500.
    b.left = std::max(kMinPaneWidth, std::min(b.left, width - kMinPaneWidth));
    b.top = std::max(kMinPaneAbove, std::min(b.top, height - kMinPaneBelow));
    return b;
}

}  // namespace tess
