/*
 * Keeps the main window's model on the shared ProgramState. listRows walks the catalogue order
 * into the rows of the current tab. MainWindow holds those rows with the selection, the Lock
 * item's caption and hint, the sort-menu checks and the toolbar state. Sort and tab changes write
 * into st.opt and refill through FillList, which also resets the selection. The constructor hooks
 * FillList into st.listChanged and the destructor removes the hook. View settings and column
 * widths are read from and written to the ini file's View section.
 */
#include "operations/main_window.h"

#include <algorithm>
#include <iterator>

#include "operations/catalogue_commands.h"
#include "options/rescue_disk.h"
#include "settings/state.h"
#include "util/ini.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

// Default width of the Type column; the other two columns share the rest of the list's width.
constexpr int kTypeWidthDefault = 940;  // twips
constexpr int kListAllowance = 330;     // border and vertical scroll bar, twips

struct Parts {
    bool sys, cust;
};

Parts partsOf(const BackupRecord& r) { return {r.hasSystemPart(), r.hasCustomPart()}; }

// Case-insensitive three-way compare. The sorts using it are stable, so equal texts keep the order
// of the catalogue walk.
int compareText(const std::string& a, const std::string& b) {
    std::string la = toLower(a), lb = toLower(b);
    return la < lb ? -1 : la > lb ? 1 : 0;
}

}  // namespace

const char* iconKey(ListIcon icon) {
    switch (icon) {
    case ListIcon::Lock: return "lock";
    case ListIcon::LockS: return "locks";
    case ListIcon::LockC: return "lockc";
    case ListIcon::Blank: break;
    }
    return "blank";
}

std::vector<ListRow> listRows(ProgramState& st) {
    std::vector<ListRow> rows;
    const auto& order = st.cat.order;
    const int count = static_cast<int>(order.size());
    // Date sort needs no comparison: descending follows the catalogue order front to back, and
    // ascending walks it from its end.
    const bool backward = st.opt.view.mainLVSort == SortDate && st.opt.view.sortAsc;
    const ListFilter filter = st.main.listFilter;
    int sysCount = 0, custCount = 0;
    for (int k = 0; k < count; ++k) {
        // pos is 1-based; with three entries the forward walk gives 1,2,3 and the backward one
        // 3,2,1, and order[pos-1] names the slot.
        int pos = backward ? count - k : k + 1;
        int slot = order[static_cast<std::size_t>(pos - 1)];
        const BackupRecord& r = st.cat.records[static_cast<std::size_t>(slot)];
        Parts p = partsOf(r);
        // The counts are taken before the tab filter skips a row, so they cover every backup; they
        // are stored in st.cat after the loop.
        if (p.sys) ++sysCount;
        if (p.cust) ++custCount;
        ListRow row;
        row.position = pos;
        row.slot = slot;
        row.name = r.Desc;
        row.date = r.Date.format();
        bool locked = false;
        // On the System and Custom tabs the type column stays empty and only that part's lock
        // counts. On the All tab a two-part backup shows Lock when both parts are locked, or the
        // icon of the one locked part.
        if (filter == ListFilter::System) {
            if (!p.sys) continue;
            locked = r.Lock;
            row.icon = locked ? ListIcon::Lock : ListIcon::Blank;
        } else if (filter == ListFilter::Custom) {
            if (!p.cust) continue;
            locked = r.LockCust;
            row.icon = locked ? ListIcon::Lock : ListIcon::Blank;
        } else if (p.sys && p.cust) {
            row.type = Res(st.ui, sid::TypeSystem) + "/" + Res(st.ui, sid::TypeCustom);
            row.icon = r.Lock && r.LockCust ? ListIcon::Lock
                       : r.Lock             ? ListIcon::LockS
                       : r.LockCust         ? ListIcon::LockC
                                            : ListIcon::Blank;
        } else {
            row.type = Res(st.ui, p.sys ? sid::TypeSystem : sid::TypeCustom);
            locked = p.sys ? r.Lock : r.LockCust;
            row.icon = locked ? ListIcon::Lock : ListIcon::Blank;
        }
        rows.push_back(std::move(row));
    }
    st.cat.systemCount = sysCount;
    st.cat.customCount = custCount;

    const int col = st.opt.view.mainLVSort;
    // A name or type sort reorders the walked rows stably, so ties keep their date order.
    if (col == SortName || col == SortType) {
        const bool asc = st.opt.view.sortAsc;
        std::stable_sort(rows.begin(), rows.end(), [&](const ListRow& a, const ListRow& b) {
            int c = col == SortName ? compareText(a.name, b.name) : compareText(a.type, b.type);
            return asc ? c < 0 : c > 0;
        });
    }
    return rows;
}

MainWindow::MainWindow(ProgramState& s) : st(s) {
    st.main.listFilter = st.opt.mainList;
    // An out-of-range stored column falls back to date, so SetSortCheck and headerImage always see
    // a column 1..3.
    if (st.opt.view.mainLVSort < SortName || st.opt.view.mainLVSort > SortType) st.opt.view.mainLVSort = SortDate;
    hints_.assign(hint::kCount, std::string());
    // Hints 0..30 come from consecutive string ids starting at HintAction; the rest up to
    // hint::kCount stay empty.
    for (int i = 0; i <= 30; ++i) hints_[static_cast<std::size_t>(i)] = Res(st.ui, sid::HintAction + i);
    lockCaption_ = Res(st.ui, sid::MenuActionLock);
    lockHint_ = Res(st.ui, sid::HintLock);
    SetSortCheck();
    st.listChanged = [this](ProgramState&) { FillList(); };
}

MainWindow::~MainWindow() {
    st.listChanged = nullptr;
}

void MainWindow::FillList() {
    rows_ = listRows(st);
    // Every refill drops the selection and selects the first row; with no rows the selected slot
    // becomes 0 and the Lock item reads Lock.
    selected_ = -1;
    if (!rows_.empty()) {
        selectRow(0);
    } else {
        st.main.selectedSlot = 0;
        LockMenu(0);
    }
}

const ListRow* MainWindow::selected() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(selected_)];
}

void MainWindow::selectRow(int row) {
    // A row out of range clears the selection and leaves the Lock item as it was.
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        selected_ = -1;
        st.main.selectedSlot = 0;
        return;
    }
    selected_ = row;
    st.main.selectedSlot = rows_[static_cast<std::size_t>(row)].slot;
    LockMenu(st.main.selectedSlot);
}

int MainWindow::rowOfSlot(int slot) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].slot == slot) return static_cast<int>(i);
    return -1;
}

HeaderImage MainWindow::headerImage(int column) const {
    if (column != sortColumn()) return HeaderImage::None;
    return sortAscending() ? HeaderImage::ArrowUp : HeaderImage::ArrowDown;
}

std::array<std::string, 4> MainWindow::columnCaptions() const {
    return {"", Res(st.ui, sid::ColumnName), Res(st.ui, sid::ColumnDate), Res(st.ui, sid::ColumnType)};
}

std::array<std::string, 4> MainWindow::tabCaptions() const {
    return {"", Res(st.ui, sid::TabAll), Res(st.ui, sid::TabSystem), Res(st.ui, sid::TabCustom)};
}

bool MainWindow::isLocked(int slot) const {
    // Slots outside 1..kMaxSlots count as unlocked. On the All tab a two-part backup counts as
    // locked only when both parts are.
    if (slot < 1 || slot > kMaxSlots) return false;
    const BackupRecord& r = st.cat.records[static_cast<std::size_t>(slot)];
    switch (st.main.listFilter) {
    case ListFilter::System: return r.Lock;
    case ListFilter::Custom: return r.LockCust;
    case ListFilter::All: break;
    }
    Parts p = partsOf(r);
    if (p.sys && p.cust) return r.Lock && r.LockCust;
    return p.sys ? r.Lock : r.LockCust;
}

void MainWindow::LockMenu(int slot) {
    bool locked = slot >= 1 && isLocked(slot);
    lockCaption_ = Res(st.ui, locked ? sid::MenuActionUnlock : sid::MenuActionLock);
    lockHint_ = Res(st.ui, locked ? sid::HintUnlock : sid::HintLock);
    // The hint also replaces the Lock entry of hints_, so the menu hint matches the caption.
    hints_[hint::Lock] = lockHint_;
}

void MainWindow::refreshRowIcon(int slot) {
    int row = rowOfSlot(slot);
    if (row < 0) return;
    // The icon comes from isLocked, so it is Lock or Blank.
    rows_[static_cast<std::size_t>(row)].icon = isLocked(slot) ? ListIcon::Lock : ListIcon::Blank;
}

void MainWindow::setRowText(int row, const std::string& text) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    rows_[static_cast<std::size_t>(row)].name = text;
    // Only a name sort depends on the text. After re-sorting, the selection moves to the renamed
    // row's new place, found by its slot.
    if (sortColumn() != SortName) return;
    int slot = rows_[static_cast<std::size_t>(row)].slot;
    sortRows();
    selected_ = rowOfSlot(slot);
}

void MainWindow::sortRows() {
    const int col = sortColumn();
    if (col != SortName && col != SortType) return;
    const bool asc = sortAscending();
    std::stable_sort(rows_.begin(), rows_.end(), [&](const ListRow& a, const ListRow& b) {
        int c = col == SortName ? compareText(a.name, b.name) : compareText(a.type, b.type);
        return asc ? c < 0 : c > 0;
    });
}

bool MainWindow::busy() const { return st.main.busy; }

std::string MainWindow::caption() const { return st.main.caption; }

int MainWindow::sortColumn() const { return st.opt.view.mainLVSort; }
bool MainWindow::sortAscending() const { return st.opt.view.sortAsc; }
ListFilter MainWindow::listFilter() const { return st.main.listFilter; }

void MainWindow::mnuViewSortBy_Click(int index) {
    // The separators' places sort by nothing.
    static const struct {
        int col;
        bool asc;
    } kSorts[kSortMenuPlaces] = {{SortName, true}, {SortName, false}, {0, false},     {SortDate, true},
                                 {SortDate, false}, {0, false},      {SortType, true}, {SortType, false}};
    if (index < 0 || index >= kSortMenuPlaces || kSorts[index].col == 0) return;
    st.opt.view.mainLVSort = kSorts[index].col;
    st.opt.view.sortAsc = kSorts[index].asc;
    SetSortCheck();
    FillList();
}

void MainWindow::columnClick(int column) {
    if (column < 1 || column > 3) return;
    // Clicking the current column flips the direction. A new column starts ascending only for
    // Name, so Date and Type start descending.
    if (st.opt.view.mainLVSort == column) {
        st.opt.view.sortAsc = !st.opt.view.sortAsc;
    } else {
        st.opt.view.mainLVSort = column;
        st.opt.view.sortAsc = column == SortName;
    }
    SetSortCheck();
    FillList();
}

void MainWindow::SetSortCheck() {
    sortChecks_.fill(false);
    // Column c's ascending check sits at (c-1)*3 with its descending one next to it; for example,
    // Type descending gives 2*3+1 = 7.
    int base = (sortColumn() - 1) * 3;
    if (base < 0 || base > 6) return;
    sortChecks_[static_cast<std::size_t>(base + (sortAscending() ? 0 : 1))] = true;
}

bool MainWindow::tabClick(int number) {
    // ListFilter numbers the tabs All 1 to Custom 3. Clicks while loading or on the tab already
    // shown change nothing; a new tab is also stored as the option.
    if (loading || number < static_cast<int>(ListFilter::All) || number > static_cast<int>(ListFilter::Custom))
        return false;
    const auto filter = static_cast<ListFilter>(number);
    if (filter == st.main.listFilter) return false;
    st.main.listFilter = filter;
    st.opt.mainList = filter;
    FillList();
    return true;
}

void MainWindow::toggleToolbar() { st.opt.view.viewToolbar = !st.opt.view.viewToolbar; }
void MainWindow::toggleToolbarText() { st.opt.view.toolbarText = !st.opt.view.toolbarText; }
void MainWindow::toggleFlatButtons() { st.opt.flatButtons = !st.opt.flatButtons; }
void MainWindow::toggleStatusBar() { st.opt.view.viewStatusBar = !st.opt.view.viewStatusBar; }

void MainWindow::toggleSaveOnExit() {
    st.opt.saveOnExit = !st.opt.saveOnExit;
    // Written at once because saveViewSettings does nothing while the flag is off, so switching it
    // off would otherwise never be stored.
    st.ini.write("View", "SaveOnExit", st.opt.saveOnExit);
}

bool MainWindow::toolbarTextMenuEnabled() const { return st.opt.view.viewToolbar; }

std::vector<ToolbarButton> MainWindow::toolbarButtons() const {
    static const char* kKeys[8] = {"options", "backup", "select", "restore", "delete", "rescue", "help", "exit"};
    std::vector<ToolbarButton> out;
    for (int i = 0; i < 8; ++i) {
        ToolbarButton b;
        b.key = kKeys[i];
        std::string text = Res(st.ui, sid::ToolbarOptions + i);
        // The text becomes either the button's caption or its tool tip, depending on the
        // toolbar-text option.
        if (st.opt.view.toolbarText)
            b.caption = text;
        else
            b.toolTip = text;
        // Restore and Delete need at least one row and Rescue is hidden on Windows NT. While an
        // operation runs, every button is disabled.
        if (b.key == "restore" || b.key == "delete") b.enabled = !rows_.empty();
        if (b.key == "rescue") b.visible = !st.env.isNT;
        if (busy()) b.enabled = false;
        out.push_back(std::move(b));
    }
    return out;
}

void MainWindow::loadColumnWidths(int listWidth) {
    // Name and Date share what is left after the Type column and the allowance; a 5000-twip list
    // gives (5000-940-330)/2 = 1865 each.
    int half = (listWidth - kTypeWidthDefault - kListAllowance) / 2;
    const char* keys[4] = {"", "DescWidth", "DateWidth", "TypeWidth"};
    for (int c = 1; c <= 3; ++c) {
        int def = c == SortType ? kTypeWidthDefault : half;
        int v = def;
        // An unreadable value keeps the default. The value read is remembered so that only changed
        // widths are written back, and the width shown is at least 10.
        try {
            v = st.ini.read("View", keys[c], std::int32_t{def});
        } catch (const IniError&) {
        }
        storedWidths_[c] = v;
        columnWidths[static_cast<std::size_t>(c)] = std::max(v, 10);
    }
}

void MainWindow::saveViewSettings() {
    if (!st.opt.saveOnExit) return;
    // All the writes below are made while this batch object lives.
    platform::ProfileFiles::Batch batch(st.profiles);
    const char* keys[4] = {"", "DescWidth", "DateWidth", "TypeWidth"};
    for (int c = 1; c <= 3; ++c) {
        int w = columnWidths[static_cast<std::size_t>(c)];
        // Only positive widths that differ from the value last read or written are written.
        if (w > 0 && w != storedWidths_[c]) {
            st.ini.write("View", keys[c], w);
            storedWidths_[c] = w;
        }
    }
    const auto& v = st.opt.view;
    st.ini.write("View", "MainLVSort", static_cast<int>(v.mainLVSort));
    st.ini.write("View", "SortAsc", v.sortAsc);
    st.ini.write("View", "ViewToolbar", v.viewToolbar);
    st.ini.write("View", "ToolbarText", v.toolbarText);
    st.ini.write("View", "FlatButtons", st.opt.flatButtons);
    st.ini.write("View", "ViewStatusBar", v.viewStatusBar);
    st.ini.write("View", "MainList", static_cast<std::int32_t>(st.main.listFilter));
}

std::vector<std::string> MainWindow::SetCustMenu() const {
    std::vector<std::string> entries = {Res(st.ui, sid::SelectAllFiles), Res(st.ui, sid::SelectUserSelected),
                                        Res(st.ui, sid::SelectSystemFiles), Res(st.ui, sid::SelectCustomAllGroups),
                                        std::string()};
    // Groups are numbered from 1 with two digits and follow the four fixed entries and the empty
    // separator entry.
    int n = 0;
    for (const clsCustom& g : st.opt.groups) {
        ++n;
        entries.push_back(Res(st.ui, sid::CustomGroupN, {{"|1", twoDigits(n)}}) + " - " + g.Name());
    }
    return entries;
}

namespace {

// The entries that head both the drop-down menu (above its separator) and the
// Backup submenu.
constexpr BackupKind kMenuKinds[kDropDownSeparator - 1] = {BackupKind::All, BackupKind::UserSelected, BackupKind::SystemFiles,
                                      BackupKind::CustomFiles};
constexpr int kFirstGroupEntry = kDropDownSeparator + 1;

}  // namespace

BackupKind MainWindow::dropDownKind(int index) {
    // Entries 1..4 map to kMenuKinds. Entry 6 is group 1, entry 7 group 2 and so on, while that
    // many groups exist. The separator, entry 0 and anything past the last group give None. A
    // group entry stores its number in st.main.groupChoice.
    if (index >= 1 && index < kDropDownSeparator) return kMenuKinds[index - 1];
    const int group = index - kFirstGroupEntry + 1;
    if (index >= kFirstGroupEntry && group <= st.opt.groups.Count()) {
        st.main.groupChoice = static_cast<std::int16_t>(group);
        return BackupKind::CustomFiles;
    }
    return BackupKind::None;
}

BackupKind MainWindow::backupKind() const {
    switch (st.main.listFilter) {
    case ListFilter::System: return BackupKind::SystemFiles;
    case ListFilter::Custom: return BackupKind::CustomFiles;
    case ListFilter::All: break;
    }
    return BackupKind::All;
}

BackupKind MainWindow::submenuKind(int index) {
    // Submenu indexes are 0-based, unlike the drop-down's, so entry 0 is All.
    return index >= 0 && index < static_cast<int>(std::size(kMenuKinds)) ? kMenuKinds[index] : BackupKind::None;
}

void MainWindow::firstActivation(const std::function<void()>& closeSplash) {
    // Clearing loading makes this run once and from then on lets tabClick act.
    if (!loading) return;
    loading = false;
    Bak_Info_Check(st);
    if (closeSplash) closeSplash();
    // A registry install entry triggers a one-time warning; the General flag keeps it from showing
    // again, and an unreadable flag counts as not yet warned.
    std::string zipMagic =
        st.registry.readString("HKEY_LOCAL_MACHINE\\Software\\Mijenix\\ZipMagic\\CurrentVersion", "InstallDir")
            .value_or("");
    bool warned = false;
    try {
        warned = st.ini.read("General", "ZipMagicWarning", false);
    } catch (const IniError&) {
    }
    if (!zipMagic.empty() && !warned) {
        st.ui.message(Res(st.ui, sid::ZipMagicWarning1) + "\n" + Res(st.ui, sid::ZipMagicWarning2) + "\n\n" +
                          Res(st.ui, sid::ZipMagicWarning3),
                      Res(st.ui, sid::ZipMagicWarningTitle), Buttons::Ok, Icon::Exclamation);
        st.ini.write("General", "ZipMagicWarning", true);
    }
    // A settings file from before the eighth system file: the rescue diskette made
    // then should be brought up to date. A command-line run asks nobody.
    if (st.opt.offerRescueUpdate && st.opt.rescue && !st.env.isNT && !st.main.commandLineBackup &&
        st.ui.message(Res(st.ui, sid::RescueShouldBeUpdated) + "\n\n" + Res(st.ui, sid::UpdateRescueNow),
                      Res(st.ui, sid::UpdateRescueTitle), Buttons::YesNo, Icon::Question) == Answer::Yes)
        UpdateRescueDisk(st, st.ui);
    // The offer is cleared whether it was accepted, declined or not made.
    st.opt.offerRescueUpdate = false;
}

RowPicture MainWindow::rowPicture(const ListRow& row) const {
    switch (row.icon) {
    case ListIcon::Lock: return RowPicture::Locked;
    case ListIcon::LockS: return RowPicture::LockedSystem;
    case ListIcon::LockC: return RowPicture::LockedCustom;
    case ListIcon::Blank: break;
    }
    // Unlocked rows show the parts the backup holds; a slot outside 1..kMaxSlots falls back to
    // System.
    if (row.slot < 1 || row.slot > kMaxSlots) return RowPicture::System;
    const BackupRecord& rec = st.cat.records[static_cast<std::size_t>(row.slot)];
    if (rec.hasSystemPart() && rec.hasCustomPart()) return RowPicture::Both;
    return rec.hasSystemPart() ? RowPicture::System : RowPicture::Custom;
}

bool MainWindow::statusWantedOnRestore(bool minimized, bool countingDown) {
    // True only on the first restore of a window that is not minimised while an unattended
    // operation runs and no countdown is going; operationEnded clears the flag for the next
    // operation.
    if (minimized || !st.main.busy || !st.unattended || countingDown || statusShownOnRestore_) return false;
    statusShownOnRestore_ = true;
    return true;
}

}  // namespace tess
