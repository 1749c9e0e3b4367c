/*
 * Edits the custom groups on a working copy taken from the options, so nothing reaches
 * st.opt.groups until OK copies it back, refreshes the group menu and saves. Only the selected
 * group is shown as rows. selectGroup stores the rows into that group's copy, then loads the next
 * group's entries back into rows through AddFile, which also drops entries without a drive or that
 * repeat another. Rows are kept sorted and are addressed by a 1-based index, where 0 means no row;
 * every add or rename returns the row's new index.
 */
#include "custom/group_edit_model.h"

#include <algorithm>

#include "platform/files.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

// Orders rows ignoring case, falling back to plain byte order so that texts differing only in case
// still have a fixed order: "abc" sorts before "ABD", and "A" before "a".
bool rowLess(const GroupEditModel::Row& a, const GroupEditModel::Row& b) {
    const std::string x = toUpper(a.text), y = toUpper(b.text);
    return x != y ? x < y : a.text < b.text;
}

// AddFile refuses any text whose second character is not a colon, as in "C:\...".
bool drivePath(const std::string& s) { return s.size() >= 2 && s[1] == ':'; }

}  // namespace

// Copies every group entry by entry into work_, so edits stay off st.opt.groups until OK; group 1
// is shown first when there is one.
GroupEditModel::GroupEditModel(ProgramState& st) : st_(st) {
    for (const clsCustom& g : st.opt.groups) {
        clsCustom& c = work_.Add();
        c.Name(g.Name());
        c.Default(g.Default());
        for (const CustomEntry& e : g.entries()) c.Add(e.file, e.subdir, e.autoRestore);
    }
    if (work_.Count() > 0) selectGroup(1);
}

std::vector<std::string> GroupEditModel::groupCaptions() const {
    std::vector<std::string> out;
    int n = 0;
    // Groups are numbered from 01 in list order, so deleting a group renumbers the ones after it.
    for (const clsCustom& g : work_) out.push_back(Res(st_.ui, sid::EditorGroupPrefix) + twoDigits(++n) + " - " + g.Name());
    return out;
}

void GroupEditModel::store() {
    // Writes the shown rows over the current group's entries; when Item finds no group for
    // current_, the rows are dropped.
    clsCustom* g = work_.Item(current_);
    if (!g) return;
    g->Clear();
    for (const Row& r : rows_) g->Add(r.text, r.subdirs, r.restore);
}

void GroupEditModel::load() {
    rows_.clear();
    const clsCustom* g = work_.Item(current_);
    if (!g) return;
    for (const CustomEntry& e : g->entries()) {
        // Entries go through AddFile so they get the same backslash, kind and order as added rows;
        // one it refuses (no drive, or a duplicate) is left out, and the group loses it at the
        // next store.
        const int at = AddFile(e.file);
        if (at == 0) continue;
        Row& r = rows_[static_cast<std::size_t>(at - 1)];
        r.subdirs = e.subdir;
        r.restore = e.autoRestore;
    }
}

void GroupEditModel::selectGroup(int n) {
    // Out-of-range numbers are ignored; the shown rows are stored before current_ changes, or they
    // would be lost.
    if (n < 1 || n > work_.Count()) return;
    store();
    current_ = n;
    load();
}

bool GroupEditModel::addGroup() {
    if (work_.Count() >= colCustom::kMaxGroups) {
        st_.ui.message(Res(st_.ui, sid::TooManyGroups, {{"|1", std::to_string(colCustom::kMaxGroups)}}),
                       Res(st_.ui, sid::CustomGroupWarningTitle), Buttons::Ok, Icon::Information);
        return false;
    }
    const auto name = st_.ui.prompt(PromptMode::GroupName, "", true);
    if (!name) return false;
    work_.Add().Name(*name);
    // The new group is last, so its number is the count; selecting it stores the previous group's
    // rows first.
    selectGroup(static_cast<int>(work_.Count()));
    return true;
}

bool GroupEditModel::renameGroup() {
    clsCustom* g = work_.Item(current_);
    if (!g) return false;
    const auto name = st_.ui.prompt(PromptMode::GroupName, g->Name(), false);
    if (!name) return false;
    g->Name(*name);
    return true;
}

bool GroupEditModel::deleteGroup() {
    // At least one group always remains, so a group exists to select after the removal.
    if (work_.Count() <= 1) {
        st_.ui.message(Res(st_.ui, sid::NeedOneGroup), Res(st_.ui, sid::CustomGroupWarningTitle), Buttons::Ok,
                       Icon::Information);
        return false;
    }
    if (!work_.Item(current_)) return false;
    work_.Remove(current_);
    // The group after the deleted one takes its number, and deleting the last selects the new
    // last: deleting 3 of 3 selects 2. Without the reset below, store would write the deleted
    // group's rows over the group now at that number.
    const int next = std::min<int>(current_, static_cast<int>(work_.Count()));
    current_ = 0;  // the deleted group's rows are not stored anywhere
    selectGroup(next);
    return true;
}

RowKind GroupEditModel::kindOf(const std::string& text) const {
    // A trailing backslash means Folder before anything is looked up, so a folder row keeps its
    // kind even if the folder is gone; a wildcard text is never looked up on disk.
    if (!text.empty() && text.back() == '\\') return RowKind::Folder;
    if (hasWildcard(text)) return RowKind::Pattern;
    return platform::fileExists(st_.machine, text) ? RowKind::File : RowKind::MissingFile;
}

// Returns the 1-based index of the row whose text matches ignoring case, so "C:\A.TXT" and
// "c:\a.txt" count as one row; 0 when none does.
int GroupEditModel::indexOf(const std::string& text) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (iequals(rows_[i].text, text)) return static_cast<int>(i) + 1;
    return 0;
}

int GroupEditModel::insert(Row row) {
    // upper_bound puts the new row after any that compare equal, which keeps rows_ sorted.
    auto at = std::upper_bound(rows_.begin(), rows_.end(), row, rowLess);
    at = rows_.insert(at, std::move(row));
    return static_cast<int>(at - rows_.begin()) + 1;
}

int GroupEditModel::AddFile(const std::string& path, bool subdir, bool asFolder) {
    // Returns 0 and adds nothing for a text without a drive, or for one already listed.
    if (!drivePath(path)) return 0;
    std::string text = path;
    // An existing folder gets its trailing backslash and so becomes a Folder row; wildcard texts
    // are not checked on disk, and asFolder forces the backslash for picks known to be folders.
    if (asFolder || (!hasWildcard(text) && platform::folderExists(st_.machine, text))) text = addBackslash(text);
    if (indexOf(text) != 0) return 0;
    Row row{text, false, false, kindOf(text)};
    // Only folder rows may have the subfolder flag.
    row.subdirs = subdir && row.kind == RowKind::Folder;
    return insert(std::move(row));
}

int GroupEditModel::addFromFolder(const std::string& folder, const std::vector<Pick>& picks, bool withSubdirs) {
    const std::string d = addBackslash(folder);
    int last = 0;
    for (const Pick& p : picks) {
        // Blank names and the parent entry are skipped; the result is the index of the last row
        // added, or 0 when none was.
        if (p.name.empty() || p.name == "..") continue;
        const int at = AddFile(d + p.name, p.folder && withSubdirs, p.folder);
        if (at) last = at;
    }
    return last;
}

int GroupEditModel::dropHostPaths(const std::vector<std::string>& hostPaths) {
    int last = 0;
    for (const std::string& host : hostPaths) {
        // A host path the machine cannot map to a DOS path is reported and skipped, and the
        // remaining paths are still added.
        const auto dos = st_.machine.toDos(host);
        if (!dos) {
            st_.ui.message(Res(st_.ui, sid::DropNotOnMachine, {{"|1", host}}), Res(st_.ui, sid::TessaronError),
                           Buttons::Ok, Icon::Exclamation);
            continue;
        }
        if (const int at = AddFile(*dos)) last = at;
    }
    return last;
}

int GroupEditModel::addWildcard(int focused) {
    // The prompt starts from the focused row's text when focused is a valid row, else empty.
    const std::string initial =
        focused >= 1 && focused <= static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(focused - 1)].text : "";
    const auto text = st_.ui.prompt(PromptMode::Wildcard, initial, false);
    if (!text) return 0;
    return AddFile(*text);
}

void GroupEditModel::removeRows(std::vector<int> indexes) {
    // Sorting from highest to lowest and dropping repeats keeps each erase from shifting the rows
    // still to go: {2, 5, 2} becomes {5, 2}, and erasing row 5 first leaves row 2 in place.
    std::sort(indexes.rbegin(), indexes.rend());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (int i : indexes)
        if (i >= 1 && i <= static_cast<int>(rows_.size())) rows_.erase(rows_.begin() + (i - 1));
}

namespace {

// All selected rows get one new value: the inverse of the focused row's flag when that row is
// selected, else of the first valid selected row. With rows 1 and 3 selected, 3 focused and its
// flag on, both end off whatever row 1 had. Rows that applies rejects keep their flag.
template <class Flag, class Applies>
void toggle(std::vector<GroupEditModel::Row>& rows, const std::vector<int>& selected, int focused, Flag flag,
            Applies applies) {
    auto valid = [&](int i) { return i >= 1 && i <= static_cast<int>(rows.size()); };
    int from = 0;
    if (valid(focused) && std::find(selected.begin(), selected.end(), focused) != selected.end()) from = focused;
    else
        for (int i : selected)
            if (valid(i)) {
                from = i;
                break;
            }
    if (!from) return;
    const bool value = !(rows[static_cast<std::size_t>(from - 1)].*flag);
    for (int i : selected)
        if (valid(i) && applies(rows[static_cast<std::size_t>(i - 1)])) rows[static_cast<std::size_t>(i - 1)].*flag = value;
}

}  // namespace

void GroupEditModel::toggleSubdirs(const std::vector<int>& selected, int focused) {
    // Only folder rows take the flag, though a non-folder row may still be the one whose flag
    // decides the new value.
    toggle(rows_, selected, focused, &Row::subdirs, [](const Row& r) { return r.kind == RowKind::Folder; });
}

void GroupEditModel::toggleRestore(const std::vector<int>& selected, int focused) {
    toggle(rows_, selected, focused, &Row::restore, [](const Row&) { return true; });
}

int GroupEditModel::renameRow(int index, const std::string& newText) {
    if (index < 1 || index > static_cast<int>(rows_.size())) return 0;
    // As with AddFile, the new text needs a drive, and here at least three characters, as in
    // "C:\".
    if (newText.size() < 3 || newText[1] != ':') return 0;
    // A folder is named with its "\", as AddFile names it.
    const std::string text =
        !hasWildcard(newText) && platform::folderExists(st_.machine, newText) ? addBackslash(newText) : newText;
    // Two rows of one text would put the file twice into the archive.
    const int other = indexOf(text);
    if (other != 0 && other != index) return 0;
    // The row is taken out and reinserted so the order holds; its flags go with it, and the result
    // is its new index.
    Row row = rows_[static_cast<std::size_t>(index - 1)];
    rows_.erase(rows_.begin() + (index - 1));
    row.text = text;
    row.kind = kindOf(text);
    if (row.kind != RowKind::Folder) row.subdirs = false;
    return insert(std::move(row));
}

void GroupEditModel::OK() {
    // The shown rows are stored first, or the current group's edits would be missing from what is
    // copied back.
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
    // Any IniError resets both bars to the defaults (2535 for the top), not only the value that
    // failed.
    EditorBars b;
    try {
        b.left = st.ini.read("Custom", "SplitterLeft", std::int32_t{defaultLeft});
        b.top = st.ini.read("Custom", "Splitter2Top", std::int32_t{2535});
    } catch (const IniError&) {
        b = EditorBars{defaultLeft, 2535};
    }
    return b;
}

void saveEditorBars(ProgramState& st, const EditorBars& bars) {
    // Bars are written only when settings are saved on exit.
    if (!st.opt.saveOnExit) return;
    st.ini.write("Custom", "SplitterLeft", bars.left);
    st.ini.write("Custom", "Splitter2Top", bars.top);
}

EditorBars clampEditorBars(EditorBars b, int width, int height) {
    // Each bar keeps at least its minimum pane on both sides; when the space is less than both
    // minimums together, std::max wins and the bar sits at the first minimum.
    b.left = std::max(kMinPaneWidth, std::min(b.left, width - kMinPaneWidth));
    b.top = std::max(kMinPaneAbove, std::min(b.top, height - kMinPaneBelow));
    return b;
}

}  // namespace tess
