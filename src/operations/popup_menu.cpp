/*
 * Builds the backup list's pop-up menu as a plain data model, maps its restore entries to
 * restore-choice numbers, starts a restore through the shared restore command, and compares list
 * cells for sorting. buildRestorePopup fills the sort submenu first, then the fixed entries, then
 * the per-record file entries only when a row is selected, and last gathers every hint in menu
 * order. popupRestore writes the choice into the main state before Click_cmdRestore runs, so
 * callers pick the choice through these functions and not by setting state themselves.
 */
#include "operations/popup_menu.h"

#include <algorithm>

#include "operations/backup.h"
#include "operations/busy_scope.h"
#include "operations/main_window.h"
#include "settings/state.h"
#include "util/date_time.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

RestorePopup buildRestorePopup(MainWindow& w) {
    ProgramState& st = w.st;
    Ui& ui = st.ui;
    RestorePopup m;

    // Index 1 is zero here because its caption is set on its own just below; indices 2 and 5 stay
    // zero as separators, so they get only the checked flag.
    const int sortIds[8] = {sid::MenuSortNameAsc, 0, 0, sid::MenuSortDateAsc, sid::MenuSortDateDesc, 0,
                            sid::MenuSortTypeAsc, sid::MenuSortTypeDesc};
    for (int i = 0; i < 8; ++i) {
        auto& it = m.sortBy[static_cast<std::size_t>(i)];
        if (i == 1) it.caption = Res(ui, sid::MenuSortNameDesc);
        else if (sortIds[i]) it.caption = Res(ui, sortIds[i]);
        // The checked flag is copied for all eight positions, separators included.
        it.checked = w.sortChecks()[static_cast<std::size_t>(i)];
    }
    const int sortHints[8] = {sid::HintSortNameAsc, sid::HintSortNameDesc, 0, sid::HintSortDateAsc,
                              sid::HintSortDateDesc, 0, sid::HintSortTypeAsc, sid::HintSortTypeDesc};
    for (int i = 0; i < 8; ++i)
        if (sortHints[i]) m.sortBy[static_cast<std::size_t>(i)].hint = Res(ui, sortHints[i]);

    // Brace order follows PopupItem: caption, visible, enabled, checked, hint; "What's This?"
    // starts hidden and is shown only when no row is selected.
    m.restore = {Res(ui, sid::PopRestore), true, true, false, Res(ui, sid::PopHintRestore)};
    m.rename = {Res(ui, sid::PopRename), true, true, false, Res(ui, sid::PopHintRename)};
    m.del = {Res(ui, sid::PopDelete), true, true, false, Res(ui, sid::HintDelete)};
    m.whatsThis = {Res(ui, sid::WhatsThis), false, true, false, Res(ui, sid::PopHintWhatsThis)};
    m.sort = {Res(ui, sid::MenuViewSort), true, true, false, Res(ui, sid::PopHintSort)};
    m.prop = {Res(ui, sid::PopProperties), true, true, false, Res(ui, sid::PopHintProperties)};
    m.custNew = {Res(ui, sid::PopCustomNew), true, true, false, Res(ui, sid::PopHintCustomFiles)};
    m.custMain = {Res(ui, sid::PopCustomMenu), true, true, false, Res(ui, sid::PopHintCustomFiles)};
    m.custAll = {Res(ui, sid::PopCustomAll), true, true, false, Res(ui, sid::PopHintAllCustomFiles)};
    m.restoreAll = {Res(ui, sid::PopRestoreAll), true, true, false, Res(ui, sid::PopHintRestoreAll)};

    const ListRow* row = w.selected();
    if (!row) {
        m.forItem = false;
        // With no selection the lock entry is also built hidden (its second field is false),
        // leaving "What's This?" and the sort submenu.
        m.restore.visible = m.rename.visible = m.del.visible = m.prop.visible = false;
        m.lock = {Res(ui, sid::PopLock), false, true, false, Res(ui, sid::HintLock)};
        m.whatsThis.visible = true;
    } else {
        m.forItem = true;
        // row->slot indexes the catalogue records directly, so it must be a valid record slot.
        const BackupRecord& r = st.cat.records[static_cast<std::size_t>(row->slot)];
        m.restoreBak.caption = r.Name;
        const bool alt = st.opt.useAlt;
        const std::string notAvailable = Res(ui, sid::PopHintNotAvailable);
        // File entries are 1-based with index 0 unused; captions come from consecutive string ids,
        // so file i uses PopFileSystemDat + i - 1.
        for (int i = 1; i <= kSystemFiles; ++i) {
            auto& it = m.files[static_cast<std::size_t>(i)];
            const auto& f = st.sysFiles[static_cast<std::size_t>(i)];
            it.caption = Res(ui, sid::PopFileSystemDat + i - 1);
            it.enabled = r.FileUse[static_cast<std::size_t>(i)];
            // The hint shows where the file would go (alternate folder or the file's own folder,
            // plus its name); files the backup lacks get the "not available" text.
            it.hint = it.enabled ? (alt ? st.opt.paths[PathAlt] : f.folder) + f.name : notAvailable;
        }
        // New-format records list no further files here; older ones show CustNum clamped to
        // 0..kMaxFurtherFiles, so a negative count shows none and an oversized one shows the
        // maximum.
        const int n = r.NewCust ? 0 : std::clamp<int>(r.CustNum, 0, kMaxFurtherFiles);
        bool anyFurther = false;
        for (int k = 1; k <= kMaxFurtherFiles; ++k) {
            auto& it = m.cust[static_cast<std::size_t>(k)];
            if (k > n) {
                it.visible = false;
                continue;
            }
            const std::string& full = r.CustName[static_cast<std::size_t>(k)];
            it.caption = namePart(full);
            // Further file k's use flag sits after the system files in FileUse, at kSystemFiles +
            // k.
            it.enabled = r.FileUse[static_cast<std::size_t>(kSystemFiles + k)];
            anyFurther = anyFurther || it.enabled;
            it.hint = alt ? st.opt.paths[PathAlt] + namePart(full) : full;
        }
        // The older "Custom" submenu is enabled only when it lists at least one file the backup
        // actually holds.
        m.custMain.enabled = n > 0 && anyFurther;
        // New-format records show "Custom..." instead, enabled when the record has a custom part.
        if (r.NewCust) {
            m.custMain.visible = false;
            m.custNew.visible = true;
            m.custNew.enabled = r.hasCustomPart();
        } else {
            m.custNew.visible = false;
            m.custMain.visible = true;
        }
        w.LockMenu(row->slot);
        m.lock = {w.lockCaption(), true, true, false, w.lockHint()};
        m.whatsThis.visible = false;
    }

    // Hints follow menu order: restore, the system files, the custom submenu, the visible further
    // files (only with a selected row), the fixed entries, the sort entries without separators,
    // then properties.
    m.hints.push_back(m.restore.hint);
    for (int i = 1; i <= kSystemFiles; ++i) m.hints.push_back(m.files[static_cast<std::size_t>(i)].hint);
    m.hints.push_back(m.custMain.hint);
    for (int k = 1; k <= kMaxFurtherFiles; ++k)
        if (m.cust[static_cast<std::size_t>(k)].visible && m.forItem)
            m.hints.push_back(m.cust[static_cast<std::size_t>(k)].hint);
    for (const PopupItem* it : {&m.custAll, &m.restoreAll, &m.rename, &m.del, &m.lock, &m.whatsThis, &m.sort})
        m.hints.push_back(it->hint);
    for (int i : {0, 1, 3, 4, 6, 7}) m.hints.push_back(m.sortBy[static_cast<std::size_t>(i)].hint);
    m.hints.push_back(m.prop.hint);
    return m;
}

// Further files are numbered after the system files; with the eight the header names, further file
// 3 becomes choice 11.
int popupRestoreChoice(bool furtherFile, int n) { return furtherFile ? kSystemFiles + n : n; }
int popupRestoreAllChoice() { return kRestoreSystemFiles; }
int popupRestoreCustAllChoice() { return kRestoreFurtherFiles; }

// Without a selected row nothing is restored; clearing restoreSomeFiles leaves the choice alone to
// decide what is restored.
bool popupRestore(MainWindow& w, BusyScope& busy, int choice) {
    if (!w.selected()) return false;
    w.st.main.restoreChoice = choice;
    w.st.main.restoreSomeFiles = false;
    return Click_cmdRestore(busy);
}

// Used when no command scope exists; if the scope is refused the restore does not start and false
// is returned.
bool popupRestore(MainWindow& w, int choice) {
    BusyScope busy(w.st);
    return !busy.refused() && popupRestore(w, busy, choice);
}

int compareListItems(CompareAs kind, const std::string& a, const std::string& b, bool ascending) {
    int c = 0;
    switch (kind) {
    case CompareAs::Date: {
        // Both sides are parsed with the same day-first setting; a value that does not parse
        // counts as zero seconds, so it sorts before every valid later date.
        auto da = DateTime::parse(a, shortDateDayFirst());
        auto db = DateTime::parse(b, shortDateDayFirst());
        std::int64_t x = da ? da->seconds : 0, y = db ? db->seconds : 0;
        c = x < y ? -1 : x > y ? 1 : 0;
        break;
    }
    case CompareAs::Number: {
        double x = valOf(a), y = valOf(b);
        c = x < y ? -1 : x > y ? 1 : 0;
        break;
    }
    // Byte order, so uppercase letters sort before lowercase ones ("B" before "a").
    case CompareAs::BinaryText: c = a < b ? -1 : a > b ? 1 : 0; break;
    // Text and any unnamed value compare after lowercasing both sides.
    default: {
        std::string x = toLower(a), y = toLower(b);
        c = x < y ? -1 : x > y ? 1 : 0;
    }
    }
    // Descending just flips the sign: a result of -1 becomes 1.
    return ascending ? c : -c;
}

}  // namespace tess
