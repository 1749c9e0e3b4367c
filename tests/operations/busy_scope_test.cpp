// One operation at a time: the busy state lasts from a command's start to its
// end, a second command is refused meanwhile, and closing asks to cancel.

#include <gtest/gtest.h>

#include "operations/backup_fixture.h"
#include "operations/busy_scope.h"
#include "operations/command_line_args.h"
#include "operations/main_commands.h"
#include "operations/main_window.h"
#include "operations/unattended.h"
#include "dialogs/options_dialog.h"
#include "support/crontab_stand_in.h"

namespace tess::test {
namespace {

// Fixture that puts a main window and a command dispatcher on top of the machine fixture's
// ProgramState. It logs every change of the busy flag through busyChanged, so a test can check
// that a scope was entered and left exactly once.
class BusyScopeTest : public SystemMachineTest {
protected:
    // The base SetUp runs first because it creates st, which the window and the hooks use. loading
    // is cleared before FillList so the list shows the catalogue. openOptions goes to OpenOptions
    // so the Options command reaches ui.onOptionsDialog.
    void SetUp() override {
        SystemMachineTest::SetUp();
        window = std::make_unique<MainWindow>(*st);
        window->loading = false;
        window->FillList();
        commands = std::make_unique<MainCommands>(*window);
        commands->openOptions = [this] { OpenOptions(*st); };
        st->busyChanged = [this](ProgramState& s) { busyChanges.push_back(s.main.busy); };
    }
    // commands is reset before window because MainCommands was built on *window and must not
    // outlive it.
    void TearDown() override {
        commands.reset();
        window.reset();
        SystemMachineTest::TearDown();
    }

    // Tries every kind of command; true when all were refused.
    bool everyCommandRefused() {
        // Each pair is a command and the argument passed to run. BackupFiles 2 and PopupRestore 19
        // are the arguments the other tests use for those commands.
        const std::pair<MainCommand, int> tries[] = {
            {MainCommand::Backup, 0},  {MainCommand::BackupFiles, 2}, {MainCommand::SelectEntry, 3},
            {MainCommand::Restore, 0}, {MainCommand::Delete, 0},      {MainCommand::Lock, 0},
            {MainCommand::SortBy, 0},  {MainCommand::Tab, 2},         {MainCommand::ViewToolbar, 0},
            {MainCommand::Options, 0}, {MainCommand::About, 0},       {MainCommand::PopupRestore, 19},
        };
        bool all = true;
        // run is called first in the expression, so every command is tried even after one has been
        // accepted. With all written first, the first accepted command would short-circuit the
        // rest and leave them untried.
        for (auto [c, arg] : tries) all = !commands->run(c, arg) && all;
        // Renaming a row goes through its own entry point, so it is tried separately and must also
        // be refused.
        return all && !commands->renameRow(0, "other");
    }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainCommands> commands;
    std::vector<bool> busyChanges;
};

TEST_F(BusyScopeTest, BackupHoldsTheBusyStateToItsEndAndRefusesEverythingMeanwhile) {
    int probes = 0;
    bool allRefused = true, alwaysBusy = true;
    ui.onEvents = [&] {
        // probes++ returns the old value, so only the first four event pumps (0 to 3) probe. Every
        // probe retries all twelve commands.
        if (probes++ > 3) return;  // a few probes are enough
        alwaysBusy = alwaysBusy && st->main.busy;
        allRefused = everyCommandRefused() && allRefused;
    };
    std::vector<MainCommand> windowCommands;
    // About is handed to the window rather than run by the dispatcher. An empty list therefore
    // shows it was refused while the backup ran.
    commands->windowCommand = [&](MainCommand c, int) { windowCommands.push_back(c); };
    ASSERT_TRUE(commands->run(MainCommand::BackupFiles, 2));
    ui.onEvents = nullptr;

    ASSERT_GT(probes, 0);
    EXPECT_TRUE(alwaysBusy);
    EXPECT_TRUE(allRefused);
    EXPECT_TRUE(windowCommands.empty()) << "About was refused too";
    // Each refusal beeps, so at least one beep proves a refusal reached the user.
    EXPECT_GT(ui.beeps, 0);
    ASSERT_EQ(st->cat.order.size(), 1u) << "exactly one backup, despite the attempts";
    EXPECT_FALSE(st->main.busy);
    // A single true then false means the refused attempts during the backup never toggled the
    // flag.
    EXPECT_EQ((std::vector<bool>{true, false}), busyChanges);
    EXPECT_EQ(ui.mainCaptions.back(), "Tessaron");
    EXPECT_FALSE(ui.statusOpen_);
    EXPECT_EQ(window->rows().size(), 1u) << "the list shows the new backup";

    // Idle again: commands run.
    EXPECT_TRUE(commands->run(MainCommand::SortBy, 0));
    EXPECT_EQ(window->sortColumn(), SortName);
}

// The answers are queued by the leading text of each question and used in order. The No declines
// the restart so the run returns normally.
TEST_F(BusyScopeTest, RestartQuestionAfterTheRestoreIsStillPartOfTheOperation) {
    ASSERT_TRUE(commands->run(MainCommand::BackupFiles, 2));
    ASSERT_EQ(window->rows().size(), 1u);
    ui.answer(Answer::Yes, "Restore the following file(s)");
    ui.answer(Answer::Yes, "Restoring will overwrite existing registry files.");
    ui.answer(Answer::No, "Do you wish to restart now?");
    bool busyAtRestart = false, refusedAtRestart = false;
    ui.onMessage = [&](const Message& m) {
        // Only the restart question is probed, because it is shown after the restore itself is
        // done.
        if (m.text.find("restart now") == std::string::npos) return;
        busyAtRestart = st->main.busy;
        refusedAtRestart = everyCommandRefused();
    };
    ASSERT_TRUE(commands->run(MainCommand::Restore));
    ui.verifyDone();
    EXPECT_TRUE(busyAtRestart);
    EXPECT_TRUE(refusedAtRestart);
    EXPECT_FALSE(st->main.busy);
}

TEST_F(BusyScopeTest, ClosingDuringAnOperationAsksToCancel) {
    // Idle, a close request is granted at once and shows no message.
    EXPECT_TRUE(commands->closeRequested()) << "idle: the window may close, nothing asked";
    EXPECT_TRUE(ui.messages.empty());

    // No leaves the backup running; Yes cancels it, and no record is written.
    ui.answer(Answer::No, "Are you sure you want to cancel?");
    // The queued answers are used in order: the first cancel question gets No, the second gets
    // Yes.
    ui.answer(Answer::Yes, "Are you sure you want to cancel?");
    int events = 0;
    std::vector<bool> mayClose;
    ui.onEvents = [&] {
        // The first two event pumps each record two values: whether closing was granted and
        // mbCancel. The expected false,false then false,true reads as follows. After No, nothing
        // changes. After Yes, mbCancel is set, but closing is still refused while the backup
        // unwinds.
        if (++events > 2) return;
        mayClose.push_back(commands->closeRequested());
        mayClose.push_back(st->mbCancel);
    };
    // run reports true because the command was accepted, even though its work was cancelled.
    EXPECT_TRUE(commands->run(MainCommand::BackupFiles, 2));
    ui.onEvents = nullptr;
    ui.verifyDone();
    EXPECT_EQ((std::vector<bool>{false, false, false, true}), mayClose);
    const Message& q = ui.messages.at(0);
    EXPECT_EQ(q.title, "Cancel Processing");
    EXPECT_EQ(q.buttons, Buttons::YesNo);
    EXPECT_EQ(q.icon, Icon::Question);
    // The cancelled backup leaves no record in the catalogue.
    EXPECT_TRUE(st->cat.order.empty());
    EXPECT_FALSE(st->main.busy);
    EXPECT_TRUE(commands->closeRequested());
}

TEST_F(BusyScopeTest, EveryWayOutEndsTheBusyState) {
    // Refused before the operation's own Disable_Stuff: the selection dialog is
    // cancelled.
    ui.onSelectDialog = [&](SelectDialogModel&) {
        EXPECT_TRUE(st->main.busy);
        return false;
    };
    // BackupFiles with 1 opens the selection dialog. The dialog sees the busy state already set
    // and cancels it by returning false.
    commands->run(MainCommand::BackupFiles, 1);
    EXPECT_FALSE(st->main.busy);
    EXPECT_EQ((std::vector<bool>{true, false}), busyChanges);

    // A nested scope is refused and leaves the outer one alone.
    {
        // outer takes the busy state. inner is refused and must leave it alone. endOperation ends
        // only the operation, and the flag stays set until outer is destroyed at the closing
        // brace.
        BusyScope outer(*st);
        ASSERT_FALSE(outer.refused());
        BusyScope inner(*st);
        EXPECT_TRUE(inner.refused());
        outer.endOperation();
        EXPECT_TRUE(st->main.busy) << "the end of an operation does not end the command";
    }
    EXPECT_FALSE(st->main.busy);

    // The countdown of an unattended run: Exit only cancels it.
    commands->countingDown = true;
    EXPECT_FALSE(commands->closeRequested());
    EXPECT_TRUE(commands->runCancelled);
    EXPECT_FALSE(commands->countingDown);
    EXPECT_TRUE(commands->closeRequested());
}

TEST_F(BusyScopeTest, PlaceholdersAndWindowCommands) {
    std::vector<MainCommand> handed;
    commands->windowCommand = [&](MainCommand c, int) {
        handed.push_back(c);
        // Only Exit may reach the window without the busy state; every other window command runs
        // inside the scope.
        EXPECT_TRUE(c == MainCommand::Exit || st->main.busy) << "the window's own commands run busy too";
    };
    for (MainCommand c : {MainCommand::HelpOverview, MainCommand::HelpTopics, MainCommand::WebPage,
                          MainCommand::About, MainCommand::WhatsThis, MainCommand::Rename, MainCommand::Exit})
        EXPECT_TRUE(commands->run(c));
    // All seven commands were handed on.
    EXPECT_EQ(handed.size(), 7u);

    {
        // The options dialog reads the schedule as it opens: stand-ins only.
        CrontabStandIn cron(tm.root() / "cron");
        TemporaryHome home(tm.root());
        bool opened = false;
        ui.onOptionsDialog = [&](OptionsDialogModel&) {
            opened = true;
            EXPECT_TRUE(st->main.busy);
            return false;
        };
        ASSERT_TRUE(commands->run(MainCommand::Options));
        EXPECT_TRUE(opened);
    }
    // Cancel at the first rescue-disk question ends the command after that one message.
    ui.answer(Answer::Cancel, "To create a Tessaron Rescue Disk");  // its first step
    ASSERT_TRUE(commands->run(MainCommand::Rescue));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Create Rescue Disk");

    const std::string about = commands->aboutText();
    EXPECT_NE(about.find("Version 5.01"), std::string::npos) << about;
    EXPECT_NE(about.find(tm.program().string()), std::string::npos) << about;
    EXPECT_NE(about.find("License"), std::string::npos) << about;

    // Exit is never refused: closing decides what happens during an operation.
    BusyScope busy(*st);
    handed.clear();
    EXPECT_TRUE(commands->run(MainCommand::Exit));
    EXPECT_EQ(handed, std::vector<MainCommand>{MainCommand::Exit});
}

// Runs without a user hold the busy state as a command does: a command arriving
// meanwhile is refused, and the run ends it on its way out.
TEST_F(BusyScopeTest, RunsWithoutAUserHoldTheBusyState) {
    // A first backup is made through the dispatcher, and its Desc names the backup the restore
    // case restores.
    ASSERT_TRUE(commands->run(MainCommand::BackupFiles, 2));
    const std::string first = newest().Desc;
    busyChanges.clear();
    struct Case {
        const char* what;
        std::function<RunOutcome()> run;
        std::size_t backupsAfter;
    };
    const Case cases[] = {
        {"backup", [&] {
             // readCommandLine with "/s" prepares the run that runCommandLineBackup then makes.
             readCommandLine(*st, "/s");
             return runCommandLineBackup(*st, {});
         }, 2},
        {"restore", [&] { return runCommandLineRestore(*st, first); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        busyChanges.clear();
        int probes = 0;
        bool alwaysBusy = true, refused = true;
        ui.onEvents = [&] {
            // The first three event pumps probe. If StartBackup is accepted, the restore click is
            // skipped, and the case fails anyway.
            if (probes++ > 2) return;
            alwaysBusy = alwaysBusy && st->main.busy;
            refused = !StartBackup(*st, BackupKind::SystemFiles) && !Click_cmdRestore(*st) && refused;
        };
        EXPECT_EQ(c.run(), RunOutcome::Made);
        ui.onEvents = nullptr;
        EXPECT_GT(probes, 0);
        EXPECT_TRUE(alwaysBusy);
        EXPECT_TRUE(refused);
        // The backup case adds the second record. The restore case keeps the count at two, so
        // nothing the probes tried slipped in.
        EXPECT_EQ(st->cat.order.size(), c.backupsAfter) << "nothing started under the run";
        EXPECT_EQ((std::vector<bool>{true, false}), busyChanges);
        EXPECT_FALSE(st->main.busy);
    }
}

// The work of a command runs under the command's scope; the same work asked for as
// a command of its own meanwhile is refused.
TEST_F(BusyScopeTest, ACommandsWorkRunsUnderItsScope) {
    ASSERT_TRUE(commands->run(MainCommand::BackupFiles, 2));
    window->FillList();
    window->selectRow(0);
    // Win.ini (entry 6) is damaged, and restoreChoice 6 makes the restore aim at that file.
    tm.write(kSysFiles[6].host, "broken");
    st->main.restoreChoice = 6;
    {
        BusyScope command(*st);
        ASSERT_FALSE(command.refused());
        const int beeps = ui.beeps;
        // The overload on the state opens a scope of its own. With command held it is refused,
        // beeps once and leaves the file damaged.
        EXPECT_FALSE(Click_cmdRestore(*st));
        EXPECT_EQ(ui.beeps, beeps + 1);
        EXPECT_EQ(readDos(kSysFiles[6].dos), "broken");

        ui.answer(Answer::Yes, "Restore  'Win.ini'  from");
        ui.answer(Answer::No, "You must restart the computer");
        // The overload on the held scope runs the restore under it. It ends the operation (status
        // closed) but not the command (still busy).
        EXPECT_TRUE(Click_cmdRestore(command));
        ui.verifyDone();
        EXPECT_EQ(readDos(kSysFiles[6].dos), sampleContent(6));
        EXPECT_FALSE(ui.statusOpen_) << "the operation is over";
        EXPECT_TRUE(st->main.busy) << "the command is not";
    }
    EXPECT_FALSE(st->main.busy);
}

// A cancelled backup takes nothing with it but its own archive and staged copies;
// the backup made before it stays whole.
TEST_F(BusyScopeTest, ACancelledBackupKeepsTheEarlierOne) {
    ASSERT_TRUE(commands->run(MainCommand::BackupFiles, 2));
    const fs::path earlier = bakFolder() / newest().Name;
    ASSERT_TRUE(exists(earlier));
    const std::string earlierBytes = readHostFile(earlier);
    // The staged entries are counted before the second backup, so any copies the cancelled backup
    // leaves behind would show up as a difference.
    const std::size_t staged = tempEntries();

    ui.answer(Answer::Yes, "Are you sure you want to cancel?");
    int events = 0;
    ui.onEvents = [&] {
        // On the second event pump a close request asks the cancel question, and the queued Yes
        // cancels the backup.
        if (++events == 2) commands->closeRequested();
    };
    EXPECT_TRUE(commands->run(MainCommand::BackupFiles, 2));
    ui.onEvents = nullptr;
    ui.verifyDone();
    ASSERT_EQ(st->cat.order.size(), 1u);
    EXPECT_EQ(readHostFile(earlier), earlierBytes);
    std::size_t archives = 0;
    // Only the earlier archive may remain in the backup folder.
    for (const auto& e : fs::directory_iterator(bakFolder())) archives += e.path().extension() == ".lzh";
    EXPECT_EQ(archives, 1u);
    EXPECT_EQ(tempEntries(), staged);
    EXPECT_FALSE(ui.statusOpen_);
    EXPECT_FALSE(st->main.busy);
    EXPECT_EQ(ui.mainCaptions.back(), "Tessaron");
}

// The record of a new backup is on disk before the backup is over, and the window
// is served while it is written.
TEST_F(BusyScopeTest, TheRecordIsSavedBeforeTheBackupEnds) {
    st->main.bakDesc = "Before the update";
    bool servedWhileSaving = false;
    ui.onEvents = [&] {
        // This becomes true when events are served while a new record exists and the status window
        // is still open, that is, while the record is being saved.
        servedWhileSaving = servedWhileSaving || (!st->cat.order.empty() && ui.statusOpen_);
    };
    std::string onDiskAtEnd;
    st->busyChanged = [&](ProgramState& s) {
        // The settings file is read from disk at the moment the busy flag drops. That proves the
        // record and NextBak were written before the command ended.
        if (!s.main.busy) onDiskAtEnd = readDos(s.env.settingsFile);
    };
    ASSERT_TRUE(commands->run(MainCommand::BackupFiles, 2));
    ui.onEvents = nullptr;
    EXPECT_TRUE(servedWhileSaving);
    // bakSection turns the new record's slot into its section name, and the Desc is then searched
    // only after that section header.
    const std::string section = "[" + bakSection(st->cat.order.at(0)) + "]";
    const std::size_t at = onDiskAtEnd.find(section);
    ASSERT_NE(at, std::string::npos) << onDiskAtEnd;
    EXPECT_NE(onDiskAtEnd.find("Desc=Before the update", at), std::string::npos);
    EXPECT_NE(onDiskAtEnd.find("NextBak=" + std::to_string(st->opt.nextBak)), std::string::npos);
}

}  // namespace
}  // namespace tess::test
