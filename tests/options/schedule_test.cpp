// The "Schedule" page: what the options dialog finds when it opens and what its
// OK changes — the StartUp and Desktop shortcuts (XDG entries in a temporary home)
// and the task line in a stand-in crontab.

#include "options/schedule.h"

#include <gtest/gtest.h>

#include "dialogs/sage_dialog.h"
#include "dialogs/startup_dialog.h"
#include "options/startup_options.h"
#include "platform/crontab.h"
#include "platform/shortcuts.h"
#include "settings/fixture.h"
#include "settings/settings_store.h"
#include "support/crontab_stand_in.h"

namespace tess {
namespace {

namespace fs = std::filesystem;

// Registry key tail under which the StartUp values (StartDelay, StartOpt) are read and written;
// the tests seed and check it directly to see what the dialog loaded and what OK saved.
constexpr const char* kTail = "Tessaron\\CurrentVersion";
// The user's own crontab lines: a MAILTO setting, a comment and a job with percent signs and a
// backslash, so any rewrite that reorders, drops or re-quotes text outside the program's tagged
// line shows up as a whole-table mismatch.
const std::string kForeign = "MAILTO=me\n# nightly\n0 3 * * * /usr/bin/backup --all %today\\%\n";

// Each test gets a settings state `st`, a temporary tree `tm`, a scripted `ui`, an XDG home and a
// crontab program, all rooted in `tm.root()`, so nothing touches the real user's files or table.
class ScheduleTest : public test::SettingsTest {
protected:
    test::TemporaryHome home{tm.root()};
    // The crontab program lives under root/bin, where the code under test finds it on the PATH;
    // `uninstall()` removes it, which gives the "not found on the PATH" note.
    test::CrontabStandIn crontab{tm.root() / "bin"};

    // The Windows folder and the shortcut target must be set before ComputeShortcutPaths, which
    // derives `startUpShortcut` and `desktopShortcut` from them.
    ScheduleTest() {
        st->env.windowsFolder = "C:\\WINDOWS\\";
        st->shortcuts.target = "/opt/t/tessaron";
        ComputeShortcutPaths(*st, false, false);
    }
    // Host path of this program folder's StartUp entry, built the same way the code names it, so
    // tests can create, read or check the file directly.
    fs::path startUpFile() const { return home.autostart() / ShortcutFileName(*st, kStartUpShortcutName); }
    fs::path desktopFile() const { return home.desktop() / ShortcutFileName(*st, kDesktopShortcutName); }
    // The command the task line runs, built from the program folder, the target and "/b"; the
    // tests assume cronCommand yields a value for these inputs.
    std::string command() const { return *platform::cronCommand(tm.program(), "/opt/t/tessaron", "/b"); }
    // The exact line ApplySchedule writes for a given day string, hour and minute, so expectations
    // compare whole tables rather than searching them.
    std::string ownLine(const std::string& days, int hour, int minute) const {
        return platform::cronLine({days, hour, minute}, command());
    }
    // Reads back the StartUp entry; empty when the file is missing or cannot be parsed as an
    // entry.
    std::optional<platform::LinkInfo> startUpLink() const { return platform::getLinkInfo(startUpFile()); }
    // The entry starts the target on `tm.program()`, which makes it this folder's own entry, the
    // kind InitScheduleChecks counts. An ASSERT inside this void helper only leaves the helper, so
    // the test goes on after a failed creation.
    void makeStartUpLink(const std::string& args) const {
        platform::LinkInfo link{"/opt/t/tessaron", "tessaron", args, tm.program().string()};
        ASSERT_TRUE(platform::createLink(startUpFile(), link));
    }
};

// The tagged line "30 21 * * 1,5" is read back as minute 30, hour 21 and days "BF": letter A is
// crontab day 0 (Sunday), so 1 gives B (Monday) and 5 gives F (Friday).
TEST_F(ScheduleTest, OpeningFindsTheTaskAndTheShortcuts) {
    crontab.setTable(kForeign + "30 21 * * 1,5 " + command() + " " + platform::kCronTag + "\n");
    // The entry carries /d45 while the registry says 30, to show which delay opening keeps.
    makeStartUpLink("/b /d45");
    Reg_WriteString(*st, kTail, "StartDelay", "30");
    // Besides returning the box states, opening loads `st->sage` and `st->startOpts`, which the
    // checks below read.
    ScheduleChecks checks = InitScheduleChecks(*st);
    EXPECT_TRUE(checks.systemAgentAvailable);
    EXPECT_TRUE(checks.systemAgent);
    EXPECT_TRUE(checks.startUp);
    // No desktop entry was made, so only the StartUp box is ticked.
    EXPECT_FALSE(checks.desktop);
    EXPECT_EQ(st->sage.days, "BF");
    EXPECT_EQ(st->sage.hour, 21);
    EXPECT_EQ(st->sage.minute, 30);
    EXPECT_EQ(st->startOpts.StartDelay, 45) << "the shortcut's delay wins";
    // `calls()` records each crontab invocation's arguments; a single "-l" (list) means opening
    // read the table and wrote nothing.
    EXPECT_EQ(crontab.calls(), "-l\n") << "opening only reads";

    // Without the tagged line the stale day string "C" must be replaced: opening resets the
    // schedule to every day at 8:00.
    crontab.setTable(kForeign);
    st->sage.days = "C";
    checks = InitScheduleChecks(*st);
    EXPECT_FALSE(checks.systemAgent);
    EXPECT_EQ(st->sage.days, "ABCDEFG") << "no task: the defaults";
    EXPECT_EQ(st->sage.hour, 8);
    EXPECT_EQ(st->sage.minute, 0);
}

// A table exists but listing it fails; the box must be unavailable and the note must carry
// crontab's own error text.
TEST_F(ScheduleTest, SystemAgentIsUnavailableWithoutAReadableCrontab) {
    crontab.setTable(kForeign);
    crontab.setMode(test::CrontabStandIn::Mode::ReadFails);
    ScheduleChecks checks = InitScheduleChecks(*st);
    EXPECT_FALSE(checks.systemAgentAvailable);
    EXPECT_NE(checks.systemAgentNote.find("Permission denied"), std::string::npos) << checks.systemAgentNote;
    // OK with the box as it was: the crontab is not touched.
    EXPECT_TRUE(ApplySchedule(*st, ui, checks));
    // Still one "-l": with the box unticked as opened, Apply does not even read the table again.
    EXPECT_EQ(crontab.calls(), "-l\n");
    EXPECT_EQ(crontab.table(), kForeign);

    // With the program gone the note changes to the fixed "not installed" text instead of an error
    // message.
    crontab.uninstall();
    checks = InitScheduleChecks(*st);
    EXPECT_FALSE(checks.systemAgentAvailable);
    EXPECT_EQ(checks.systemAgentNote,
              "The System Agent is the crontab program, which is not installed here (it was not found on the PATH).");
}

// Add, change and remove in turn, each checked against the full table so the user's lines are seen
// to stay in place.
TEST_F(ScheduleTest, TaskIsAddedChangedAndRemovedBesideTheUsersLines) {
    crontab.setTable(kForeign);
    ScheduleChecks checks = InitScheduleChecks(*st);
    // Ticking the box with nothing changed in the dialog appends the default line (every day,
    // 8:00) after the user's lines, ending in a newline.
    checks.systemAgent = true;
    ASSERT_TRUE(ApplySchedule(*st, ui, checks));
    EXPECT_EQ(crontab.table(), kForeign + ownLine("ABCDEFG", 8, 0) + "\n");

    checks = InitScheduleChecks(*st);
    ASSERT_TRUE(checks.systemAgent);
    // Unticking days 0 and 6 drops A and G, leaving "BCDEF"; "6:15 PM" becomes hour 18, minute 15.
    // The model's result is returned to the dialog as accept or cancel.
    ui.onSageDialog = [](SageDialogModel& m) {
        m.setDay(0, false);
        m.setDay(6, false);
        m.setStartTime("6:15 PM");
        return m.accept();
    };
    // The dialog's edits live only in `st->sage` until ApplySchedule writes them; the old tagged
    // line is replaced, not duplicated.
    OpenSageDialog(*st, ui);
    ASSERT_TRUE(ApplySchedule(*st, ui, checks));
    EXPECT_EQ(crontab.table(), kForeign + ownLine("BCDEF", 18, 15) + "\n");

    checks = InitScheduleChecks(*st);
    checks.systemAgent = false;
    // Unticking removes only the tagged line, so the table returns to exactly the user's text.
    ASSERT_TRUE(ApplySchedule(*st, ui, checks));
    EXPECT_EQ(crontab.table(), kForeign);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ScheduleTest, AnUnchangedTaskIsLeftAsTheUserWroteIt) {
    // A hand-written schedule using a step and ranges that the dialog's own fields would write
    // differently; it must survive an OK that changed nothing.
    const std::string handWritten = "*/30 8-17 * * 1-5 " + command() + " " + platform::kCronTag + "\n";
    crontab.setTable(kForeign + handWritten);
    ScheduleChecks checks = InitScheduleChecks(*st);
    ASSERT_TRUE(checks.systemAgent);
    ASSERT_TRUE(ApplySchedule(*st, ui, checks));
    EXPECT_EQ(crontab.table(), kForeign + handWritten);
    // The second "-l" is Apply reading the table again; since the task is unchanged, no write call
    // follows.
    EXPECT_EQ(crontab.calls(), "-l\n-l\n") << "nothing written";
}

TEST_F(ScheduleTest, CrontabFailuresAreReportedAndLoseNothing) {
    crontab.setTable(kForeign);
    ScheduleChecks checks = InitScheduleChecks(*st);
    // The checks were taken while the table was readable; the failure modes are switched on only
    // for the two Apply calls.
    checks.systemAgent = true;

    crontab.setMode(test::CrontabStandIn::Mode::ReadFails);
    EXPECT_FALSE(ApplySchedule(*st, ui, checks));
    crontab.setMode(test::CrontabStandIn::Mode::WriteFails);
    EXPECT_FALSE(ApplySchedule(*st, ui, checks));
    // Neither failure may lose or alter the user's lines.
    EXPECT_EQ(crontab.table(), kForeign);

    // One message per failed Apply, in call order; each text ends with crontab's own error line
    // after a newline.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].title, "Scheduling Error");
    EXPECT_EQ(ui.messages[0].text,
              "The crontab could not be read, so the scheduled backup is left as it is:\n"
              "crontab: cannot open your crontab: Permission denied");
    EXPECT_EQ(ui.messages[1].text,
              "The scheduled backup could not be saved in the crontab:\ncrontab: write error: No space left on device");
    EXPECT_EQ(ui.messages[1].icon, Icon::Exclamation);
}

// Ticking both boxes creates both entries; the StartUp entry gets "/b" plus the registry's default
// delay of 30, while the desktop entry has no arguments.
TEST_F(ScheduleTest, ShortcutsFollowTheBoxes) {
    ScheduleChecks checks = InitScheduleChecks(*st);
    ASSERT_FALSE(checks.startUp);
    checks.startUp = checks.desktop = true;
    ASSERT_TRUE(ApplySchedule(*st, ui, checks));
    auto link = startUpLink();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, "/opt/t/tessaron");
    EXPECT_EQ(link->arguments, "/b /d30");
    EXPECT_EQ(link->programFolder, tm.program().string()) << "started on the folder it was made from";
    auto desk = platform::getLinkInfo(desktopFile());
    ASSERT_TRUE(desk);
    EXPECT_EQ(desk->arguments, "");
    EXPECT_EQ(desk->programFolder, tm.program().string());

    // Reopening must see both entries as this folder's own before unticking deletes both files.
    checks = InitScheduleChecks(*st);
    ASSERT_TRUE(checks.startUp && checks.desktop);
    checks.startUp = checks.desktop = false;
    ASSERT_TRUE(ApplySchedule(*st, ui, checks));
    EXPECT_FALSE(fs::exists(startUpFile()));
    EXPECT_FALSE(fs::exists(desktopFile()));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ScheduleTest, StartUpShortcutIsRewrittenWhenItsOptionsOrItsMarkSayItMustBe) {
    // In each case `existing` is the entry's arguments at opening and `after` is what Apply leaves
    // there. A plain "/b" or the out-of-range /d5000 (clamped to 999) marks the entry to be
    // rewritten even with no dialog edit, while the registry keeps 30 unless the dialog changed
    // the delay.
    struct Case {
        const char* what;
        const char* existing;  // arguments of the shortcut at opening
        int newDelay;          // -1: the StartUp dialog is not used
        const char* after;
        const char* registryDelay;
    } cases[] = {
        {"nothing changed", "/b /d45", -1, "/b /d45", "30"},
        {"a new delay", "/b /d45", 90, "/b /d90", "90"},
        {"\"/b\" alone has no due test", "/b", -1, "/b /d30", "30"},
        {"a delay out of range", "/b /d5000", -1, "/b /d999", "30"},
    };
    // Every pass rewrites the registry value and the entry, because the pass before may have
    // changed both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reg_WriteString(*st, kTail, "StartDelay", "30");
        makeStartUpLink(c.existing);
        ScheduleChecks checks = InitScheduleChecks(*st);
        ASSERT_TRUE(checks.startUp);
        // The lambda captures `c` by reference, which holds because it runs inside
        // OpenStartUpOptionsDialog in this same pass.
        if (c.newDelay >= 0) {
            ui.onStartUpDialog = [&](StartUpDialogModel& m) {
                m.setDelayText(std::to_string(c.newDelay));
                return m.apply();
            };
            OpenStartUpOptionsDialog(*st, ui);
        }
        ASSERT_TRUE(ApplySchedule(*st, ui, checks));
        ASSERT_TRUE(startUpLink());
        EXPECT_EQ(startUpLink()->arguments, c.after);
        EXPECT_EQ(Reg_ReadString(*st, kTail, "StartDelay"), c.registryDelay);
        // Apply clears the changed flag, so the next opening starts clean.
        EXPECT_FALSE(st->startOpts.changed);
    }
}

TEST_F(ScheduleTest, StartUpOptionsAreSavedOnOkAndForgottenOnCancel) {
    // "D" is the every-few-days choice; the edit switches to daily, saved as "B".
    Reg_WriteString(*st, kTail, "StartOpt", "D");
    auto edit = [&] {
        ui.onStartUpDialog = [](StartUpDialogModel& m) {
            m.setChoice(StartChoice::Daily);
            return m.apply();
        };
        OpenStartUpOptionsDialog(*st, ui);
        ui.onSageDialog = [](SageDialogModel& m) {
            m.setStartTime("5:00 AM");
            return m.accept();
        };
        OpenSageDialog(*st, ui);
    };
    // Opening first loads the state that DiscardScheduleChanges must return to.
    InitScheduleChecks(*st);
    edit();
    DiscardScheduleChanges(*st);
    EXPECT_EQ(st->startOpts.StartOpt, "D");
    EXPECT_FALSE(st->startOpts.changed);
    // Hour 8 is the default from opening, so the 5:00 AM edit was dropped along with the StartUp
    // choice.
    EXPECT_EQ(st->sage.hour, 8);
    EXPECT_FALSE(st->sage.changed);
    EXPECT_EQ(Reg_ReadString(*st, kTail, "StartOpt"), "D");

    ScheduleChecks checks = InitScheduleChecks(*st);
    edit();
    ASSERT_TRUE(ApplySchedule(*st, ui, checks));
    EXPECT_EQ(Reg_ReadString(*st, kTail, "StartOpt"), "B");
    // No table was ever installed and the task box was never ticked, so OK must not create one.
    EXPECT_EQ(crontab.table(), std::nullopt) << "the task box stayed clear";
    EXPECT_FALSE(fs::exists(startUpFile())) << "the StartUp box stayed clear";
}

TEST_F(ScheduleTest, ShortcutFailuresAreReported) {
    // Files where the two folders should be: nothing can be made inside them.
    test::writeHostFile(home.autostart(), "not a folder");
    // Making the desktop entry's path a non-empty folder makes its deletion fail.
    fs::create_directories(desktopFile() / "busy");
    ScheduleChecks checks = InitScheduleChecks(*st);
    ASSERT_FALSE(checks.startUp);
    checks.startUp = true;
    EXPECT_FALSE(ApplySchedule(*st, ui, checks));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "File Error");
    // rfind with position 0 is a starts-with test, because the error text after the newline comes
    // from the system.
    EXPECT_EQ(ui.messages[0].text.rfind("The shortcut " + st->shortcuts.startUpShortcut + " could not be created:\n", 0),
              0u)
        << ui.messages[0].text;

    ui.messages.clear();
    // A desktop entry counted as there at opening: unchecking deletes it, which
    // fails for the folder of that name.
    st->scheduleOpening.desktop = true;
    // The StartUp entry was never made, so with both boxes clear only the desktop deletion is
    // tried, giving exactly one message.
    checks.startUp = false;
    checks.desktop = false;
    EXPECT_FALSE(ApplySchedule(*st, ui, checks));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("The shortcut " + st->shortcuts.desktopShortcut + " could not be deleted:\n", 0),
              0u)
        << ui.messages[0].text;
}

// Program folders that share one autostart and desktop folder each see and change
// only their own entries; the entries carry the documented names and the icon.
TEST_F(ScheduleTest, ShortcutsOfAnotherProgramFolderAreLeftAlone) {
    // A second program folder's entries: one under its own id-based name and one under the plain
    // shared name.
    const fs::path other = tm.root() / "other";
    const platform::LinkInfo theirs{"/opt/t/tessaron", "Tessaron Backup", "/b /d30", other.string()};
    const fs::path theirFile = home.autostart() / ("Tessaron Backup " + platform::folderId(other) + ".desktop");
    const fs::path shared = home.autostart() / "Tessaron Backup.desktop";
    ASSERT_NE(theirFile, startUpFile());
    ASSERT_TRUE(platform::createLink(theirFile, theirs));
    ASSERT_TRUE(platform::createLink(shared, theirs));
    const std::string theirText = test::readHostFile(theirFile), sharedText = test::readHostFile(shared);
    // The shared-name entry starts the other folder, so recomputing the paths must not rename it
    // into this folder's name.
    ComputeShortcutPaths(*st, false, false);
    EXPECT_TRUE(fs::exists(shared)) << "another folder's entry is not taken over";

    ScheduleChecks checks = InitScheduleChecks(*st);
    EXPECT_FALSE(checks.startUp) << "their entries are not shown as ours";
    checks.startUp = true;
    checks.desktop = true;
    ASSERT_TRUE(ApplySchedule(*st, ui, checks));
    ASSERT_TRUE(startUpLink());
    // Checks that the new entry records this folder as the one it starts.
    EXPECT_TRUE(platform::sameProgramFolder(startUpLink()->programFolder, tm.program()));
    const std::string startText = test::readHostFile(startUpFile()), deskText = test::readHostFile(desktopFile());
    // The leading newline ties the match to a whole Name= or Icon= line: "Tessaron Backup" for the
    // StartUp entry, "Tessaron" for the desktop one.
    EXPECT_NE(startText.find("\nName=Tessaron Backup\n"), std::string::npos) << startText;
    EXPECT_NE(startText.find("\nIcon=tessaron\n"), std::string::npos) << startText;
    EXPECT_NE(deskText.find("\nName=Tessaron\n"), std::string::npos) << deskText;
    EXPECT_NE(deskText.find("\nIcon=tessaron\n"), std::string::npos) << deskText;

    checks = InitScheduleChecks(*st);
    ASSERT_TRUE(checks.startUp);
    checks.startUp = false;
    checks.desktop = false;
    ASSERT_TRUE(ApplySchedule(*st, ui, checks));
    EXPECT_FALSE(fs::exists(startUpFile()));
    EXPECT_FALSE(fs::exists(desktopFile()));
    // Compared byte for byte, so even a rewrite with the same content would fail here.
    EXPECT_EQ(test::readHostFile(theirFile), theirText) << "unticking here leaves theirs";
    EXPECT_EQ(test::readHostFile(shared), sharedText);

    // An entry under this folder's name that starts another folder is neither shown
    // nor written over nor deleted.
    ASSERT_TRUE(platform::createLink(startUpFile(), theirs));
    checks = InitScheduleChecks(*st);
    EXPECT_FALSE(checks.startUp);
    checks.startUp = true;
    // Ticking the box must not overwrite it; Apply fails and names the folder the entry really
    // starts.
    EXPECT_FALSE(ApplySchedule(*st, ui, checks));
    EXPECT_NE(ui.messages.back().text.find("starts Tessaron on another program folder (" + other.string() + ")"),
              std::string::npos)
        << ui.messages.back().text;
    ASSERT_TRUE(startUpLink());
    EXPECT_EQ(startUpLink()->programFolder, other.string());
    // Even when the entry is marked as present at opening, unticking leaves it in place, and Apply
    // still succeeds.
    st->scheduleOpening.startUp = true;
    checks.startUp = false;
    EXPECT_TRUE(ApplySchedule(*st, ui, checks));
    EXPECT_TRUE(fs::exists(startUpFile()));
}

// An entry this folder wrote under the name all folders once shared becomes its own.
TEST_F(ScheduleTest, OwnEntryUnderTheSharedNameIsAdopted) {
    // The shared-name entry starts this folder, unlike the one in the test above.
    const fs::path shared = home.autostart() / "Tessaron Backup.desktop";
    ASSERT_TRUE(platform::createLink(shared, {"/opt/t/tessaron", "tessaron", "/b /d45", tm.program().string()}));
    // Recomputing the paths moves that entry to this folder's id-based name, keeping its
    // arguments.
    ComputeShortcutPaths(*st, false, false);
    EXPECT_FALSE(fs::exists(shared));
    ASSERT_TRUE(startUpLink());
    EXPECT_EQ(startUpLink()->arguments, "/b /d45");
    EXPECT_TRUE(InitScheduleChecks(*st).startUp);
}

}  // namespace
}  // namespace tess
