/*
 * Carries out the main window's catalogue commands on the backup records in ProgramState: deleting
 * parts of a backup, locking and unlocking, renaming, reporting missing system archives and
 * showing a backup's properties. Each change is made to the in-memory record and then written to
 * the settings through st.ini, inside a ProfileFiles::Batch on st.profiles. Records are indexed by
 * slot, while Delete_Backup takes a 1-based position in st.cat.order, so makeRoom and
 * Click_cmdDelete translate a slot or row into that position first. toggleLock asks mayChangeLock
 * before storing anything, and mayChangeLock may raise a per-kind maximum through raiseMaximum.
 * The current list tab (listFilter) decides whether a command concerns the system part, the custom
 * part or both.
 */
#include "operations/catalogue_commands.h"

#include <algorithm>

#include "custom/custom_part.h"
#include "operations/main_window.h"
#include "options/rescue_batch.h"
#include "platform/files.h"
#include "services/file_services.h"
#include "settings/log.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

// No range check here: the slot must already be a valid index into st.cat.records.
BackupRecord& recordOf(ProgramState& st, int slot) { return st.cat.records[static_cast<std::size_t>(slot)]; }

// The parts that a lock change would add a lock to: the system part, the custom part, or both.
struct Wanted {
    bool sys = false;
    bool cust = false;
};

// The parts a lock on the current tab concerns.
Wanted lockParts(const ProgramState& st, const BackupRecord& r) {
    switch (st.main.listFilter) {
    case ListFilter::System: return {true, false};
    case ListFilter::Custom: return {false, true};
    case ListFilter::All: break;
    }
    // On the All tab only parts that exist and are not yet locked count, because locking a part
    // that is already locked adds nothing; e.g. a record with both parts, Lock true and LockCust
    // false, gives {false, true}.
    return {r.hasSystemPart() && !r.Lock, r.hasCustomPart() && !r.LockCust};
}

// Raises maxBak and/or maxBakCust by one and stores them, recomputes totalSlots as their sum, and
// records the newly opened top slots as unused.
void raiseMaximum(ProgramState& st, bool sys, bool cust) {
    platform::ProfileFiles::Batch batch(st.profiles);
    if (sys) {
        ++st.opt.maxBak;
        st.ini.write("General", "MaxBak", int{st.opt.maxBak});
    }
    if (cust) {
        ++st.opt.maxBakCust;
        st.ini.write("General", "MaxBakCust", int{st.opt.maxBakCust});
    }
    st.opt.totalSlots = static_cast<std::int16_t>(st.opt.maxBak + st.opt.maxBakCust);
    int top = std::clamp<int>(st.opt.totalSlots, 1, kMaxSlots);
    // Only the slots the raise just added are visited: with both kinds raised and top 12, s runs
    // 11..12; with one raised, only 12. A slot that is already in use keeps its entry. top is
    // clamped, so past kMaxSlots the loop stays at kMaxSlots.
    for (int s = top - (sys ? 1 : 0) - (cust ? 1 : 0) + 1; s <= top; ++s) {
        if (recordOf(st, s).Used) continue;
        st.ini.write(bakSection(s), "Used", false);
    }
    // Sync2BakMax ties the two maxima together, so it is switched off and stored once raising one
    // kind has made them differ.
    if (st.opt.sync2BakMax && st.opt.maxBak != st.opt.maxBakCust) {
        st.opt.sync2BakMax = false;
        st.ini.write("Custom", "Sync2BakMax", false);
    }
}

}  // namespace

// The folder and the name are joined with no separator, so PathBak must end with its separator.
// The slot is not range-checked.
std::string systemArchivePath(const ProgramState& st, int slot) {
    return st.opt.paths[PathBak] + st.cat.records[static_cast<std::size_t>(slot)].Name;
}

// p is a 1-based position in st.cat.order; a position outside 1..order.size() does nothing.
// Requested parts lose their archives and flags. When neither part is left, the record leaves the
// order list and is marked unused; otherwise its remaining flags are rewritten. The part counts
// are refreshed afterwards, and the rescue batch is repointed if needed.
void Delete_Backup(ProgramState& st, int p, bool bDelSys, bool bDelCust) {
    auto& order = st.cat.order;
    if (p < 1 || p > static_cast<int>(order.size())) return;
    const int slot = order[static_cast<std::size_t>(p - 1)];
    BackupRecord& rec = recordOf(st, slot);
    // The first record in order that has a system part is taken as the newest. This is computed
    // before the deletion because afterwards this record no longer has a system part.
    const bool wasNewestSystem = [&] {
        for (int s : order)
            if (recordOf(st, s).hasSystemPart()) return s == slot;
        return false;
    }();

    platform::ProfileFiles::Batch batch(st.profiles);
    const std::string sec = bakSection(slot);
    // An archive goes with its record only: one that another record or a saved copy
    // of the settings still names stays, and a name that is not a backup file name
    // is never joined to the folder.
    auto keepShared = [&](bool systemPart, const std::string& what) {
        if (!archiveSharedByOtherBackup(st, slot, systemPart)) return false;
        noteToUser(st, Res(st.ui, sid::ArchiveSharedKept, {{"|1", what}}));
        return true;
    };
    // Checked once against the name before any change. When the name is not a backup file name no
    // archive is deleted, but the part flags below are still cleared.
    const bool plainName = isBackupFileName(st.ui, rec.Name);
    if (bDelSys) {
        if (rec.hasSystemPart() && plainName && !keepShared(true, systemArchivePath(st, slot)))
            File_Delete(st, systemArchivePath(st, slot));
        rec.SysFiles = false;
        rec.NewCust = true;  // what is left is a current-format custom part, if anything
        rec.Lock = false;
    }
    if (bDelCust) {
        // The pattern text, with "?" for the varying character, only feeds the note shown when the
        // custom archives are kept; the deletion itself goes through deleteCustomArchives.
        const int number = backupNumberInName(rec.Name);
        if (rec.hasCustomPart() && plainName &&
            !keepShared(false, st.opt.paths[PathCust] + "Cust" + twoDigits(number) + "?.zip"))
            deleteCustomArchives(st, slot);
        rec.CustDrives.clear();
        rec.LockCust = false;
    }

    // Neither part remains, so the record is freed. Its order entry is erased and UsedBak is set
    // to the new order length.
    if (!rec.hasSystemPart() && !rec.hasCustomPart()) {
        order.erase(order.begin() + (p - 1));
        rec.Used = false;
        st.ini.write(sec, "Used", false);
        st.opt.usedBak = static_cast<std::int16_t>(order.size());
        st.ini.write("General", "UsedBak", int{st.opt.usedBak});
    } else {
        st.ini.write(sec, "Lock", rec.Lock);
        st.ini.write(sec, "LockCust", rec.LockCust);
        st.ini.write(sec, "SysFiles", rec.SysFiles);
        st.ini.write(sec, "NewCust", rec.NewCust);
        st.ini.write(sec, "CustDrives", rec.CustDrives);
        if (bDelSys) {
            // CustNum is clamped to 0..kMaxFurtherFiles so the FileUse index stays in range; e.g.
            // CustNum 3 clears entries 1 through kSystemFiles + 3. CustNum is then reset and
            // written only if it was not already 0.
            const int further = std::clamp<int>(rec.CustNum, 0, kMaxFurtherFiles);
            for (int n = 1; n <= kSystemFiles + further; ++n) {
                rec.FileUse[static_cast<std::size_t>(n)] = false;
                st.ini.write(sec, "FileUse" + std::to_string(n), false);
            }
            if (rec.CustNum != 0) {
                rec.CustNum = 0;
                st.ini.write(sec, "CustNum", 0);
            }
        }
    }
    // Called after the order and flags have changed so that the part counts it produces reflect
    // the deletion.
    countBackupParts(st);
    // The rescue diskette's restore batch names the newest system backup; when that
    // one lost its system part, name the newest one left.
    if (bDelSys && wasNewestSystem) {
        // If no other record has a system part, the batch name is left as it is.
        for (int s : order) {
            const BackupRecord& next = recordOf(st, s);
            if (s != slot && next.hasSystemPart()) {
                Make_BAT_SetName(st, next.Name);
                break;
            }
        }
    }
}

// System is handled before custom. slotToFree returning 0 means there is nothing to free for that
// kind. The slot's position is looked up afresh on each pass because the first Delete_Backup may
// have erased an order entry and shifted positions. A slot that is not in the order list is
// skipped, and only that kind's part is deleted.
void makeRoom(ProgramState& st, bool includesSystem, bool includesCustom) {
    for (const bool systemPart : {true, false}) {
        if (!(systemPart ? includesSystem : includesCustom)) continue;
        const int slot = slotToFree(st, systemPart);
        if (slot == 0) continue;
        const auto& order = st.cat.order;
        const auto at = std::find(order.begin(), order.end(), slot);
        if (at != order.end()) Delete_Backup(st, static_cast<int>(at - order.begin()) + 1, systemPart, !systemPart);
    }
}

// The tab decides which parts are deleted and which lock matters. A second confirmation is asked
// when that lock is set. Afterwards the list is refilled and the same row index is reselected,
// clamped to the last row; e.g. deleting row 4 of 5 leaves 4 rows and selects row 3.
void Click_cmdDelete(MainWindow& w) {
    ProgramState& st = w.st;
    const ListRow* row = w.selected();
    if (!row) return;
    const BackupRecord& rec = recordOf(st, row->slot);
    int askId = sid::DeleteBackupAsk;
    // On the All tab a lock on either part counts.
    bool delSys = true, delCust = true, locked = rec.Lock || rec.LockCust;
    if (st.main.listFilter == ListFilter::System) {
        askId = sid::DeleteSystemBackupAsk;
        delCust = false;
        locked = rec.Lock;
    } else if (st.main.listFilter == ListFilter::Custom) {
        askId = sid::DeleteCustomBackupAsk;
        delSys = false;
        locked = rec.LockCust;
    }
    if (st.ui.message(Res(st.ui, askId) + row->name, Res(st.ui, sid::DeleteTitle), Buttons::YesNo, Icon::Question) !=
        Answer::Yes)
        return;
    if (locked && st.ui.message(Res(st.ui, sid::DeleteLockedAsk, {{"|1", row->name}, {"|2", "\n\n"}}),
                                Res(st.ui, sid::DeleteLockedTitle), Buttons::YesNo,
                                Icon::Exclamation) != Answer::Yes)
        return;
    const int at = w.selectedRow();
    Delete_Backup(st, row->position, delSys, delCust);
    w.FillList();
    if (!w.rows().empty()) w.selectRow(std::min(at, static_cast<int>(w.rows().size()) - 1));
}

// Unlocking is always allowed. Locking is allowed outright while each wanted kind's count is below
// its maximum. Otherwise the locked parts of used slots are counted, and the kind is full when the
// locks already reach maximum − 1. Past the ceiling the lock is refused; below it, the user is
// offered a raise, which is stored on Yes.
bool mayChangeLock(ProgramState& st, bool newState, int slot) {
    if (!newState) return true;
    const BackupRecord& rec = recordOf(st, slot);
    const Wanted want = lockParts(st, rec);
    // The counts are refreshed here so that the comparison below uses current numbers.
    countBackupParts(st);
    if ((!want.sys || st.cat.systemCount < st.opt.maxBak) && (!want.cust || st.cat.customCount < st.opt.maxBakCust))
        return true;

    int lockedSys = 0, lockedCust = 0;
    for (int s = 1; s <= std::clamp<int>(st.opt.totalSlots, 0, kMaxSlots); ++s) {
        const BackupRecord& r = recordOf(st, s);
        if (!r.Used) continue;
        if (r.Lock && r.hasSystemPart()) ++lockedSys;
        if (r.LockCust && r.hasCustomPart()) ++lockedCust;
    }
    // E.g. maxBak 5 with 4 locked system parts: 4 ≥ 4, so locking a fifth would leave no unlocked
    // system backup to replace.
    const bool sysFull = want.sys && lockedSys >= st.opt.maxBak - 1;
    const bool custFull = want.cust && lockedCust >= st.opt.maxBakCust - 1;
    if (!sysFull && !custFull) return true;

    const bool sysCeiling = sysFull && st.opt.maxBak >= kMaxBakCeiling;
    const bool custCeiling = custFull && st.opt.maxBakCust >= kMaxBakCustCeiling;
    // The limits shown are one below each ceiling, i.e. the most locks that still fit.
    const std::string sysLimit = std::to_string(kMaxBakCeiling - 1);
    const std::string custLimit = std::to_string(kMaxBakCustCeiling - 1);
    if (sysCeiling || custCeiling) {
        std::string text;
        if (sysCeiling && custCeiling)
            text = Res(st.ui, sid::LockLimitBoth, {{"|1", sysLimit}, {"|2", custLimit}}) + "\n" +
                   Res(st.ui, sid::UnlockBothToLock);
        else if (sysCeiling)
            text = Res(st.ui, sid::LockLimitSystem, {{"|1", sysLimit}}) + "\n" + Res(st.ui, sid::UnlockSystemToLock);
        else
            text = Res(st.ui, sid::LockLimitCustom, {{"|1", custLimit}}) + "\n" + Res(st.ui, sid::UnlockCustomToLock);
        st.ui.message(text, Res(st.ui, sid::LockErrorTitle), Buttons::Ok, Icon::Exclamation);
        return false;
    }

    std::string text;
    // The maxima after the offered raise, shown in the question.
    const std::string nextSys = std::to_string(st.opt.maxBak + 1);
    const std::string nextCust = std::to_string(st.opt.maxBakCust + 1);
    if (sysFull && custFull)
        text = Res(st.ui, sid::IncreaseMaxBoth) + "\n" +
               Res(st.ui, sid::IncreaseMaxBothAsk, {{"|1", nextSys}, {"|2", nextCust}});
    else if (sysFull)
        text = Res(st.ui, sid::IncreaseMaxSystem) + "\n" + Res(st.ui, sid::IncreaseMaxSystemAsk, {{"|1", nextSys}});
    else
        text = Res(st.ui, sid::IncreaseMaxCustom) + "\n" + Res(st.ui, sid::IncreaseMaxCustomAsk, {{"|1", nextCust}});
    if (st.ui.message(text, Res(st.ui, sid::LockWarningTitle), Buttons::YesNo, Icon::Question) != Answer::Yes)
        return false;
    // Only the kinds found full are raised.
    raiseMaximum(st, sysFull, custFull);
    return true;
}

// The tab decides the new state. On All with both parts present, both are locked unless both are
// already locked, in which case both are unlocked; e.g. Lock true with LockCust false gives
// newState true. Rows with no slot (slot < 1) are ignored.
void toggleLock(MainWindow& w) {
    ProgramState& st = w.st;
    const ListRow* row = w.selected();
    if (!row || row->slot < 1) return;
    const int slot = row->slot;
    BackupRecord& rec = recordOf(st, slot);
    const bool sys = rec.hasSystemPart(), cust = rec.hasCustomPart();
    bool newState;
    switch (st.main.listFilter) {
    case ListFilter::System: newState = !rec.Lock; break;
    case ListFilter::Custom: newState = !rec.LockCust; break;
    default:  // All
        if (sys && cust)
            newState = !(rec.Lock && rec.LockCust);
        else
            newState = !(sys ? rec.Lock : rec.LockCust);
    }
    // When the lock change is refused, nothing is stored.
    if (!mayChangeLock(st, newState, slot)) return;

    platform::ProfileFiles::Batch batch(st.profiles);
    const std::string sec = bakSection(slot);
    switch (st.main.listFilter) {
    case ListFilter::System:
        rec.Lock = newState;
        st.ini.write(sec, "Lock", rec.Lock);
        break;
    case ListFilter::Custom:
        rec.LockCust = newState;
        st.ini.write(sec, "LockCust", rec.LockCust);
        break;
    default:  // All
        // On All a lock is set only on parts that exist.
        rec.Lock = newState && sys;
        rec.LockCust = newState && cust;
        st.ini.write(sec, "Lock", rec.Lock);
        st.ini.write(sec, "LockCust", rec.LockCust);
    }
    w.LockMenu(slot);
    w.refreshRowIcon(slot);
}

// row is a 0-based index into the window's rows. A text that is blank after trimming is refused,
// but an accepted text is stored untrimmed.
bool renameBackup(MainWindow& w, int row, const std::string& text) {
    if (row < 0 || row >= static_cast<int>(w.rows().size())) return false;
    if (trimAll(text).empty()) return false;
    ProgramState& st = w.st;
    const int slot = w.rows()[static_cast<std::size_t>(row)].slot;
    recordOf(st, slot).Desc = text;
    st.ini.write(bakSection(slot), "Desc", text);
    w.setRowText(row, text);
    return true;
}

// Walks the order list and adds a line "Desc - path" for each used record whose system archive is
// absent on st.machine. When no line is collected, nothing is shown.
void Bak_Info_Check(ProgramState& st) {
    std::string lines;
    for (int slot : st.cat.order) {
        const BackupRecord& r = recordOf(st, slot);
        if (!r.Used || !r.hasSystemPart()) continue;
        std::string path = systemArchivePath(st, slot);
        if (!platform::fileExists(st.machine, path)) lines += "\n" + r.Desc + " - " + path;
    }
    if (lines.empty()) return;
    const std::string text = Res(st.ui, sid::SystemBackupsMissing) + lines;
    const std::string title = Res(st.ui, sid::MissingBackupsListTitle);
    // When noteIfUnattended returns true, the message box is skipped.
    if (noteIfUnattended(st, text, title)) return;
    st.ui.message(text, title, Buttons::Ok, Icon::Critical);
}

// A slot outside 1..kMaxSlots, or an unused record, shows nothing. Each listed path that does not
// exist gets the missing marker appended.
void ShowProps(ProgramState& st, int slot) {
    if (slot < 1 || slot > kMaxSlots || !recordOf(st, slot).Used) return;
    const BackupRecord& r = recordOf(st, slot);
    const std::string missing = Res(st.ui, sid::PropMissing);
    std::string text = Res(st.ui, sid::PropSystemFile) + "\n";
    if (r.hasSystemPart()) {
        std::string path = systemArchivePath(st, slot);
        text += path + (platform::fileExists(st.machine, path) ? "" : missing);
    } else {
        text += Res(st.ui, sid::PropNotApplicable);
    }
    text += "\n\n" + Res(st.ui, sid::PropCustomFiles);
    if (r.hasCustomPart()) {
        const int number = backupNumberOf(r);
        // CustDrives is a comma-separated list: each entry is trimmed, empty entries are skipped,
        // and the first character is taken as the drive letter; e.g. "C, D" lists the archives for
        // C and D.
        for (const std::string& d : split(r.CustDrives, ",")) {
            std::string letter = trimAll(d);
            if (letter.empty()) continue;
            std::string path = customArchivePath(st, number, letter[0]);
            text += "\n" + path + (platform::fileExists(st.machine, path) ? "" : missing);
        }
    } else {
        text += "\n" + Res(st.ui, sid::PropNotApplicable);
    }
    st.ui.message(text, Res(st.ui, sid::PropertiesTitle) + r.Desc, Buttons::Ok, Icon::Information);
}

}  // namespace tess
