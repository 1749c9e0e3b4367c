/*
 * Runs a command-line backup, restore or rescue diskette with nobody at the machine. Each run
 * takes the busy guard and sets st.unattended while it works. It then calls the same backup,
 * restore or rescue operation the dialogs use and logs a note on most outcomes. The backup run
 * first tests whether a backup is due and counts down through the caller's hooks, then narrows the
 * custom groups to those named on the command line before StartBackup. The restore run finds a
 * record by its description and forces all custom files to be restored. exitStatus turns the
 * outcome into the exit code.
 */
#include "operations/unattended.h"

#include <algorithm>

#include "operations/backup.h"
#include "operations/busy_scope.h"
#include "options/rescue_disk.h"
#include "options/startup_options.h"
#include "settings/log.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

// A group number with no group, or a group still carrying the generic custom-files name, is
// captioned by the numbered template with its two-digit number; any other group by its own name.
std::string groupCaption(ProgramState& st, int number) {
    const clsCustom* g = st.opt.groups.Item(number);
    if (!g || g->Name() == Res(st.ui, sid::CustomFiles))
        return Res(st.ui, sid::CustomGroupN, {{"|1", twoDigits(number)}});
    return g->Name();
}

// Joins the numbers, each through twoDigits, with ", " between them and nothing before the first.
std::string numberList(const std::vector<int>& numbers) {
    std::string s;
    for (int n : numbers) s += (s.empty() ? "" : ", ") + twoDigits(n);
    return s;
}

}  // namespace

// NotDue counts as success like Made; Failed and any value outside the enum fall through to 1.
int exitStatus(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Made:
    case RunOutcome::NotDue: return 0;
    case RunOutcome::Cancelled: return 130;
    case RunOutcome::Failed: break;
    }
    return 1;
}

BackupKind selectCommandLineGroups(ProgramState& st, BackupKind kind) {
    // Every group is cleared first, so only groups named on the command line end up marked;
    // unknown numbers and repeats are skipped, which keeps chosen free of duplicates.
    for (clsCustom& g : st.opt.groups) g.Use(false);
    std::vector<int> chosen;
    for (int n : st.main.commandLineGroups) {
        clsCustom* g = st.opt.groups.Item(n);
        if (!g || g->Use()) continue;
        g->Use(true);
        chosen.push_back(n);
    }
    // With no valid group named, or with a kind other than All or CustomFiles, the kind comes back
    // unchanged, though the groups stay cleared.
    if (chosen.empty() || (kind != BackupKind::All && kind != BackupKind::CustomFiles)) return kind;
    std::sort(chosen.begin(), chosen.end());

    // All keeps the system files in the CommandLineGroups backup and CustomFiles leaves them out;
    // after this return the difference lives only in includeSystem.
    const bool withSystem = kind == BackupKind::All;
    st.main.includeSystem = withSystem;
    st.main.groupChoice = kGroupsMarkedUse;
    // Only a description still equal to the default name is replaced, so a name set elsewhere
    // survives.
    if (st.main.bakDesc == st.main.defaultName) {
        const std::size_t n = chosen.size();
        if (withSystem) {
            if (n == 2)
                st.main.bakDesc = Res(st.ui, sid::AutoNameSysCust) + groupCaption(st, chosen[0]);
            else if (n > 2)
                st.main.bakDesc = Res(st.ui, sid::AutoNameSysCustGroups) + numberList(chosen);
        } else {
            // Without system files, one group gives its caption alone and several give the prefix
            // followed by their numbers in ascending order.
            st.main.bakDesc = n == 1 ? groupCaption(st, chosen[0])
                                     : Res(st.ui, sid::AutoNameCustomGroups) + numberList(chosen);
        }
    }
    return BackupKind::CommandLineGroups;
}

RunOutcome runCommandLineBackup(ProgramState& st, const UnattendedHooks& hooks) {
    BusyScope busy(st);
    // When the busy guard refuses, the run ends as Failed before st.unattended is set and without
    // a log note.
    if (busy.refused()) return RunOutcome::Failed;
    MainState& m = st.main;
    BackupKind kind = m.commandLineKind;
    st.unattended = true;
    RunOutcome outcome = RunOutcome::Failed;
    // The do/while(false) lets each early outcome break out to the shared reset of st.unattended
    // and commandLineBackup below.
    do {
        if (m.countdown) {
            // The due test runs only with a countdown; without one the backup starts at once.
            if (!IsBackupDue(st, kind)) {
                outcome = RunOutcome::NotDue;
                logNote(st, Res(st.ui, sid::NoBackupDue));
                break;
            }
            bool cancelled = false;
            // Counts down from countdownSeconds to 1; for example 10 shows captions 10 through 1,
            // one per wait. Each hook is optional, so without a wait hook the loop ends at once.
            for (int left = m.countdownSeconds; left > 0; --left) {
                if (hooks.show) hooks.show(Res(st.ui, sid::CountdownCaption, {{"|1", std::to_string(left)}}));
                if (hooks.waitOneSecond) hooks.waitOneSecond();
                if (hooks.cancelled && hooks.cancelled()) {
                    cancelled = true;
                    break;
                }
            }
            // The check after the loop also covers a countdown of zero or less, where the loop
            // body never runs.
            if (cancelled || (hooks.cancelled && hooks.cancelled())) {
                outcome = RunOutcome::Cancelled;
                logNote(st, Res(st.ui, sid::CountdownCancelled));
                break;
            }
        }
        kind = selectCommandLineGroups(st, kind);
        // Read after selectCommandLineGroups, which may have replaced the description, so the log
        // names the backup as made.
        const std::string name = st.main.bakDesc;
        const bool made = StartBackup(busy, kind);
        // A backup made with its custom part failed still counts as Failed; a backup not made is
        // Cancelled only when mbCancel is set.
        if (made && !st.report.customPartFailed) {
            outcome = RunOutcome::Made;
            logNote(st, Res(st.ui, sid::BackupMade, {{"|1", name}}));
        } else if (!made && st.mbCancel) {
            outcome = RunOutcome::Cancelled;
            logNote(st, Res(st.ui, sid::CountdownCancelled));
        } else {
            outcome = RunOutcome::Failed;
            logNote(st, Res(st.ui, sid::BackupFailed));
        }
    } while (false);
    st.unattended = false;
    m.commandLineBackup = false;
    return outcome;
}

RunOutcome runCommandLineRestore(ProgramState& st, const std::string& description) {
    int slot = 0;
    // An exact match is searched first, in st.cat.order; slot 0 stands for no match.
    for (int s : st.cat.order) {
        if (st.cat.records[static_cast<std::size_t>(s)].Desc == description) {
            slot = s;
            break;
        }
    }
    if (slot == 0) {
        // A case-insensitive match is tried only when no exact one exists, so an exact spelling
        // wins over a differently cased one.
        for (int s : st.cat.order) {
            if (iequals(st.cat.records[static_cast<std::size_t>(s)].Desc, description)) {
                slot = s;
                break;
            }
        }
    }
    if (slot == 0) {
        // This message comes before the busy guard and before st.unattended is set.
        st.ui.message(Res(st.ui, sid::NoBackupNamed, {{"|1", description}}), Res(st.ui, sid::TessaronError),
                      Buttons::Ok, Icon::Exclamation);
        return RunOutcome::Failed;
    }
    BusyScope busy(st);
    if (busy.refused()) return RunOutcome::Failed;
    st.unattended = true;
    // Click_cmdRestore reads the slot and the restore choices from st.main, so they are set before
    // it runs.
    st.main.listFilter = ListFilter::All;
    st.main.selectedSlot = slot;
    st.main.restoreChoice = kRestoreBySwitches;
    st.main.restoreSomeFiles = false;
    // Nobody is there to choose custom files: all of them are restored.
    const bool savedAll = st.opt.custRestAll;
    // custRestAll is forced on only for this call and put back afterwards, leaving the stored
    // option as it was.
    st.opt.custRestAll = true;
    const bool done = Click_cmdRestore(busy);
    st.opt.custRestAll = savedAll;
    const RunReport& r = st.report;
    RunOutcome outcome = RunOutcome::Failed;
    // A refused restore is Cancelled only with mbCancel set, and it is then not logged. Any failed
    // file makes the run Failed even when others were restored, and restoring nothing is Failed
    // too.
    if (!done) {
        if (st.mbCancel) outcome = RunOutcome::Cancelled;
        else logNote(st, Res(st.ui, sid::RestoreFailed));
    } else if (r.systemFailed > 0 || r.customFailed > 0) {
        logNote(st, Res(st.ui, sid::RestoreIncomplete, {{"|1", std::to_string(r.systemFailed)},
                                                        {"|2", std::to_string(r.customFailed)}}));
    } else if (r.systemRestored == 0 && r.customRestored == 0) {
        logNote(st, Res(st.ui, sid::NothingRestored));
    } else {
        outcome = RunOutcome::Made;
        logNote(st, Res(st.ui, sid::RestoreDone, {{"|1", std::to_string(r.systemRestored)},
                                                  {"|2", std::to_string(r.customRestored)}}));
    }
    st.unattended = false;
    return outcome;
}

RunOutcome runCommandLineRescue(ProgramState& st) {
    BusyScope busy(st);
    if (busy.refused()) return RunOutcome::Failed;
    st.unattended = true;
    // Made exactly when MakeRescueDiskUnattended reports a complete diskette; the note is logged
    // either way.
    const bool complete = MakeRescueDiskUnattended(st);
    logNote(st, Res(st.ui, complete ? sid::RescueRunDone : sid::RescueRunFailed));
    st.unattended = false;
    return complete ? RunOutcome::Made : RunOutcome::Failed;
}

}  // namespace tess
