// Every command of the menus, toolbar and pop-up menu does its work when run
// through the dispatcher, which holds the busy state around it; Enter in the name
// box asks before it starts a backup.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "operations/backup_fixture.h"
#include "operations/main_commands.h"
#include "operations/main_window.h"
#include "operations/busy_scope.h"
#include "dialogs/options_dialog.h"
#include "platform/install_layout.h"
#include "support/crontab_stand_in.h"

namespace tess::test {
namespace {

// Gives the dispatcher a window over one custom group holding C:\DATA\NOTES.TXT, a file written
// first so custom backups and restores have content. The window is built and filled before the
// dispatcher that takes it, and TearDown releases them in reverse order.
class MainCommandsTest : public SystemMachineTest {
protected:
    void SetUp() override {
        SystemMachineTest::SetUp();
        tm.write("c/DATA/NOTES.TXT", "notes");
        // Clearing first leaves the added group as the only one, the one Item(1) reaches.
        st->opt.groups.clear();
        st->opt.groups.Add().Name("Data & Mail");
        st->opt.groups.Item(1)->Add("C:\\DATA\\NOTES.TXT", false, true);
        st->opt.overwrite = 2;  // restores replace without asking
        window = std::make_unique<MainWindow>(*st);
        // Cleared so that tab clicks, such as the Tab command in the name-box test, are not
        // ignored as they are while loading.
        window->loading = false;
        window->FillList();
        commands = std::make_unique<MainCommands>(*window);
        // Routes the Options command to the options dialog, whose shown count the options case
        // checks.
        commands->openOptions = [this] { OpenOptions(*st); };
    }
    void TearDown() override {
        commands.reset();
        window.reset();
        SystemMachineTest::TearDown();
    }
    std::size_t backups() const { return st->cat.order.size(); }
    // The order lists slots newest first, so its last entry is the oldest backup.
    const BackupRecord& oldest() const { return st->cat.records.at(static_cast<std::size_t>(st->cat.order.back())); }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainCommands> commands;
};

TEST_F(MainCommandsTest, EnterInTheNameBoxAsksFirst) {
    st->main.bakDesc = "Before the drivers";
    // No is given to the confirmation, so the command still reports that it ran but the catalogue
    // stays empty.
    ui.answer(Answer::No, "Backup to:  'Before the drivers'");
    EXPECT_TRUE(commands->run(MainCommand::NameBoxEnter));
    ui.verifyDone();
    EXPECT_EQ(backups(), 0u);
    const Message& q = ui.messages.back();
    EXPECT_EQ(q.text, "Backup to:  'Before the drivers'");
    EXPECT_EQ(q.title, "Backup");
    EXPECT_EQ(q.buttons, Buttons::YesNo);
    EXPECT_EQ(q.icon, Icon::Question);

    // Yes makes the backup of the current tab's kind: System.
    ASSERT_TRUE(commands->run(MainCommand::Tab, 2));
    // Tab 2 lists system backups, so Yes now makes a system-only backup even though a custom group
    // exists, as the empty CustDrives shows.
    ui.answer(Answer::Yes, "Backup to:  'Before the drivers'");
    EXPECT_TRUE(commands->run(MainCommand::NameBoxEnter));
    ui.verifyDone();
    ASSERT_EQ(backups(), 1u);
    EXPECT_EQ(newest().Desc, "Before the drivers");
    EXPECT_TRUE(newest().SysFiles);
    EXPECT_TRUE(newest().CustDrives.empty());
}

// Each command runs inside the dispatcher's busy scope; none may find the program
// "busy" and quietly do nothing.
TEST_F(MainCommandsTest, EveryCommandDoesItsWorkInsideTheDispatchersScope) {
    ASSERT_TRUE(commands->run(MainCommand::BackupFiles, 0));  // system and custom parts
    // The restore cases below act on this backup, so it must hold a custom part too.
    ASSERT_EQ(backups(), 1u);
    ASSERT_FALSE(newest().CustDrives.empty());
    window->selectRow(0);
    test::CrontabStandIn cron(tm.root() / "cron");
    test::TemporaryHome home(tm.root());
    int optionsShown = 0;
    ui.onOptionsDialog = [&](OptionsDialogModel&) {
        ++optionsShown;
        return false;
    };

    // prepare sets files and answers before the run; done checks the result afterwards.
    struct Case {
        const char* what;
        MainCommand command;
        int arg;
        std::function<void()> prepare;
        std::function<bool()> done;
    };
    // The cases share one catalogue and run in order. The custom and system backups raise the
    // count to 2 and 3, Delete brings it back to 2 by removing the first backup, and Lock then
    // acts on the oldest one left.
    const std::vector<Case> cases = {
        {"pop-up Custom... restores the chosen custom files", MainCommand::PopupRestoreCustom, 0,
         [&] {
             // With the file removed, only a restore can bring back its content.
             fs::remove(tm.drive('C') / "DATA" / "NOTES.TXT");
             st->opt.custRestAll = true;
         },
         [&] {
             return readDos("C:\\DATA\\NOTES.TXT") == "notes" &&
                    std::find(ui.captions.begin(), ui.captions.end(), "Custom Restore Status") != ui.captions.end();
         }},
        {"pop-up Win.ini restores that file", MainCommand::PopupRestore, 6,
         [&] {
             // The file is spoilt so the check can see it replaced; Yes goes to the restore
             // question and No to the restart prompt.
             tm.write(kSysFiles[6].host, "broken");
             ui.answer(Answer::Yes, "Restore  'Win.ini'  from");
             ui.answer(Answer::No, "You must restart the computer");
         },
         [&] { return readDos(kSysFiles[6].dos) == sampleContent(6); }},
        {"pop-up Properties shows them", MainCommand::Properties, 0, [] {},
         [&] { return !ui.messages.empty() && ui.messages.back().buttons == Buttons::Ok; }},
        {"pop-up sort by name", MainCommand::SortBy, 0, [] {}, [&] { return window->sortColumn() == SortName; }},
        {"options", MainCommand::Options, 0, [] {}, [&] { return optionsShown == 1; }},
        {"drop-down group entry makes a custom backup", MainCommand::SelectEntry, 6, [] {},
         [&] { return backups() == 2 && !newest().SysFiles && newest().CustDrives == "C"; }},
        {"Action > Backup > System Files", MainCommand::BackupFiles, 2, [] {},
         [&] { return backups() == 3 && newest().SysFiles; }},
        {"pop-up Delete deletes the backup", MainCommand::Delete, 0,
         [&] { ui.answer(Answer::Yes, ""); },
         [&] { return backups() == 2; }},
        {"pop-up Lock locks the backup", MainCommand::Lock, 0, [] {}, [&] { return oldest().Lock || oldest().LockCust; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refilled because the previous case may have changed the catalogue.
        window->FillList();
        window->selectRow(window->rowOfSlot(st->cat.order.back()));
        c.prepare();
        // Counted so that a failing check reports how many messages the run produced.
        const std::size_t messages = ui.messages.size();
        EXPECT_TRUE(commands->run(c.command, c.arg));
        ui.verifyDone();
        EXPECT_TRUE(c.done()) << "messages since: " << ui.messages.size() - messages;
        // The dispatcher releases its busy state after each command.
        EXPECT_FALSE(st->main.busy);
    }
}

// The page is the window's; what a saved page means is decided here.
TEST_F(MainCommandsTest, ASavedDescriptionOfTheMachineStartsTheProgramAgain) {
    // With no describeMachine callback set, the command reports that nothing was done.
    EXPECT_FALSE(commands->run(MainCommand::DescribeMachine));  // no page to show

    int shown = 0;
    bool saved = false;
    commands->describeMachine = [&] {
        ++shown;
        // The page is shown inside the dispatcher's busy scope.
        EXPECT_TRUE(st->main.busy);
        return saved;
    };
    // Not saved, so there is no restart and no close request.
    EXPECT_TRUE(commands->run(MainCommand::DescribeMachine));  // Later
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(commands->startAgain);
    EXPECT_FALSE(st->work.closeRequested);

    {
        // While another scope holds the program busy, the command returns false without showing
        // the page.
        BusyScope busy(*st);
        EXPECT_FALSE(commands->run(MainCommand::DescribeMachine));
        EXPECT_EQ(shown, 1);
    }

    // A saved page both asks for a restart and requests closing, and the busy state is released
    // afterwards.
    saved = true;
    EXPECT_TRUE(commands->run(MainCommand::DescribeMachine));
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(commands->startAgain);
    EXPECT_TRUE(st->work.closeRequested);
    EXPECT_FALSE(st->main.busy);
    ui.verifyDone();
}

// The About box names the licence file that is really there.
TEST_F(MainCommandsTest, AboutNamesTheLicenceFileThatIsThere) {
    // The About text must name the same path the install layout reports, and the file at that path
    // must hold the MIT licence text.
    const fs::path licence = platform::licenceFile();
    ASSERT_TRUE(fs::is_regular_file(licence)) << licence;
    EXPECT_NE(test::readHostFile(licence).find("Permission is hereby granted"), std::string::npos);
    const std::string about = commands->aboutText();
    EXPECT_NE(about.find("MIT License (see " + licence.string() + ")"), std::string::npos) << about;
}

}  // namespace
}  // namespace tess::test
