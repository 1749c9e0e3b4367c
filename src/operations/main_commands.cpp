/*
 * Dispatches each main-window command. Exit goes straight back to the window. Every other command
 * first takes a BusyScope on the shared ProgramState and gives up when that scope is refused.
 * Inside the scope it calls the backup, restore, catalogue and view operations or the window's
 * callbacks, then reports a command that ran through `done` so the window can refresh. Renaming a
 * row uses the same refusal rule. A close request either cancels an unattended countdown or is
 * left to closeWhileBusy.
 */
#include "operations/main_commands.h"

#include "custom/custom_part.h"
#include "operations/backup.h"
#include "operations/busy_scope.h"
#include "operations/catalogue_commands.h"
#include "operations/custom_restore.h"
#include "operations/main_window.h"
#include "operations/popup_menu.h"
#include "options/rescue_disk.h"
#include "platform/install_layout.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess {

namespace {

// The commands the dispatcher leaves to the window; only these reach windowCommand from the
// default branch.
bool windowOnly(MainCommand c) {
    switch (c) {
    case MainCommand::Rename:
    case MainCommand::HelpOverview:
    case MainCommand::HelpTopics:
    case MainCommand::WebPage:
    case MainCommand::About:
    case MainCommand::WhatsThis:
    case MainCommand::Exit: return true;
    default: return false;
    }
}

}  // namespace

MainCommands::MainCommands(MainWindow& w) : window(w) {}

bool MainCommands::run(MainCommand c, int arg) {
    ProgramState& st = window.st;
    // Exit is handled before any BusyScope is taken, so it is never refused; whether the window
    // really closes is decided by closeRequested.
    if (c == MainCommand::Exit) {
        if (windowCommand) windowCommand(c, arg);
        return true;
    }
    // The scope lives until run returns, so the `done` callback below also runs inside it.
    BusyScope busy(st);
    if (busy.refused()) return false;
    bool ran = true;
    switch (c) {
    case MainCommand::Options:
        // A callback the window did not set makes the command count as not run, so `done` is not
        // called.
        ran = static_cast<bool>(openOptions);
        if (ran) openOptions();
        break;
    case MainCommand::DescribeMachine:
        ran = static_cast<bool>(describeMachine);
        // Only a saved description sets startAgain and asks for the close, because every drive,
        // folder and option in use was read from the old description.
        if (ran && describeMachine()) {
            startAgain = true;
            st.work.closeRequested = true;
        }
        break;
    case MainCommand::Rescue:
        // The command is not offered on Windows NT.
        ran = !st.env.isNT;
        if (ran) Click_cmdRescue(st, st.ui);
        break;
    case MainCommand::Backup: StartBackup(busy, window.backupKind()); break;
    case MainCommand::NameBoxEnter:
        // A stray Enter must not start a backup unasked.
        if (st.ui.message(Res(st.ui, sid::BackupToAsk, {{"|1", st.main.bakDesc}}), Res(st.ui, sid::BackupBaseName),
                          Buttons::YesNo, Icon::Question) == Answer::Yes)
            StartBackup(busy, window.backupKind());
        break;
    case MainCommand::BackupFiles: {
        const BackupKind kind = MainWindow::submenuKind(arg);
        // The comma expression starts the backup only for a known kind and then yields true; a
        // submenu index outside 0..3 gives None, so ran is false and nothing starts.
        ran = kind != BackupKind::None && (StartBackup(busy, kind), true);
        break;
    }
    case MainCommand::SelectEntry: {
        const BackupKind kind = window.dropDownKind(arg);
        // dropDownKind may also store the chosen custom group in st.main.groupChoice before the
        // backup starts.
        ran = kind != BackupKind::None && (StartBackup(busy, kind), true);
        break;
    }
    case MainCommand::Restore:
        // A choice left by the pop-up menu must not narrow the default restore.
        st.main.restoreChoice = kRestoreBySwitches;
        st.main.restoreSomeFiles = false;
        Click_cmdRestore(busy);
        break;
    case MainCommand::PopupRestore:
        // A choice outside 1..kRestoreFurtherFiles, or no selected row, runs nothing; the choice
        // is reset to kRestoreBySwitches either way, so a later plain Restore is not narrowed.
        ran = arg >= 1 && arg <= kRestoreFurtherFiles && window.selected();
        if (ran) popupRestore(window, busy, arg);
        st.main.restoreChoice = kRestoreBySwitches;
        break;
    case MainCommand::PopupRestoreCustom:
        ran = window.selected() != nullptr;
        if (ran) CustomRestore(busy, false);
        break;
    case MainCommand::Delete: Click_cmdDelete(window); break;
    case MainCommand::Lock: toggleLock(window); break;
    case MainCommand::Properties:
        ran = window.selected() != nullptr;
        if (ran) ShowProps(st, st.main.selectedSlot);
        break;
    case MainCommand::SortBy: window.mnuViewSortBy_Click(arg); break;
    case MainCommand::ColumnClick: window.columnClick(arg); break;
    // tabClick answers false while loading or for the tab already shown, so no refresh is reported
    // then.
    case MainCommand::Tab: ran = window.tabClick(arg); break;
    case MainCommand::ViewToolbar: window.toggleToolbar(); break;
    case MainCommand::ViewToolbarText: window.toggleToolbarText(); break;
    case MainCommand::ViewFlatButtons: window.toggleFlatButtons(); break;
    case MainCommand::ViewStatusBar: window.toggleStatusBar(); break;
    case MainCommand::ViewSaveOnExit: window.toggleSaveOnExit(); break;
    default:
        if (windowOnly(c) && windowCommand) windowCommand(c, arg);
        break;
    }
    if (ran && done) done(c, arg);
    return ran;
}

// Refused under the same busy rule as run; `done` is not called, and a false answer makes the
// window show the old name.
bool MainCommands::renameRow(int row, const std::string& text) {
    BusyScope busy(window.st);
    if (busy.refused()) return false;
    return renameBackup(window, row, text);
}

bool MainCommands::closeRequested() {
    // The first close request during a countdown only cancels it and keeps the window open; a
    // later request goes to closeWhileBusy.
    if (countingDown) {
        countingDown = false;
        runCancelled = true;
        return false;
    }
    return closeWhileBusy(window.st);
}

// Five parts separated by line breaks: product, version, maker, licence file path and the program
// folder on the host. Each "|1" placeholder is filled with its value.
std::string MainCommands::aboutText() const {
    ProgramState& st = window.st;
    return Res(st.ui, sid::ProductName) + "\n" + Res(st.ui, sid::VersionText, {{"|1", st.env.versionText}}) +
           "\n" + Res(st.ui, sid::MakerName) + "\n\n" + Res(st.ui, sid::AboutLicence, {{"|1", platform::licenceFile().string()}}) + "\n\n" +
           Res(st.ui, sid::AboutProgramFolder, {{"|1", st.machine.programFolderHost().string()}});
}

}  // namespace tess
