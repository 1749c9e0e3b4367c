// The unattended run: due test, countdown and its cancel, group selection and
// the naming of a backup of groups chosen on the command line.

#include "operations/unattended.h"

#include <gtest/gtest.h>

#include "operations/command_line_args.h"
#include "operations/main_fixture.h"
#include "settings/settings_store.h"
#include "settings/state.h"

namespace tess {
namespace {

// Three groups, plus a default description that lets each case tell a kept default name from a
// generated one.
class MainUnattendedTest : public test::MainTest {
protected:
    MainUnattendedTest() {
        for (const char* name : {"Custom Files", "Mail", "Photos"}) st->opt.groups.Add().Name(name);
        st->main.defaultName = st->main.bakDesc = "Backup07";
    }
};

TEST_F(MainUnattendedTest, GroupsNamedOnTheCommandLineChooseKindAndName) {
    constexpr BackupKind All = BackupKind::All, Sys = BackupKind::SystemFiles, Cust = BackupKind::CustomFiles,
                         Sched = BackupKind::Scheduled, Groups = BackupKind::CommandLineGroups;
    // Examples: /c3,1 marks groups 1 and 3 and names them in ascending order, and a repeated group
    // counts once. /c9 names no existing group, so it falls back to a plain custom backup with no
    // group marked. /c1 is named by number rather than by its group name. Text after the switches
    // becomes the description.
    struct Case {
        const char* line;
        BackupKind kind;
        const char* name;
        const char* used;  // Use flags of groups 1..3
    } cases[] = {
        {"/a", All, "Backup07", "---"},
        {"/s2", Sys, "Backup07", "-U-"},
        {"/c2", Groups, "Mail", "-U-"},
        {"/c1", Groups, "Custom Group 01", "U--"},
        {"/c3,1", Groups, "Custom Groups: 01, 03", "U-U"},
        {"/c2,2", Groups, "Mail", "-U-"},
        {"/c9", Cust, "Backup07", "---"},
        {"/a2", Groups, "Backup07", "-U-"},
        {"/a2,3", Groups, "Sys, Cust: Mail", "-UU"},
        {"/a1,2,3", Groups, "Sys, Cust Groups: 01, 02, 03", "UUU"},
        {"/c2 Own name", Groups, "Own name", "-U-"},
        {"/b1", Sched, "Backup07", "U--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from the default name with every group in use, so the Use flags seen
        // afterwards come from the command line alone.
        st->main.bakDesc = st->main.defaultName;
        for (auto& g : st->opt.groups) g.Use(true);
        readCommandLine(*st, c.line);
        const BackupKind kind = selectCommandLineGroups(*st, st->main.commandLineKind);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(st->main.bakDesc, c.name);
        std::string used;
        for (const auto& g : st->opt.groups) used += g.Use() ? 'U' : '-';
        EXPECT_EQ(used, c.used);
        // For a group backup the choice is the groups marked in use, and the system part is
        // included only when the switches began with /a.
        if (kind == BackupKind::CommandLineGroups) {
            EXPECT_EQ(st->main.groupChoice, kGroupsMarkedUse);
            EXPECT_EQ(st->main.includeSystem, st->main.commandLineKind == BackupKind::All);
        }
    }
}

TEST_F(MainUnattendedTest, NoBackupWhenNoneIsDueAndTheCountdownIsCancellable) {
    add({1, "today", 1, true, ""});
    load();
    // The only backup is dated now, so a system backup is not due.
    st->cat.records[1].Date = DateTime::now();
    Reg_WriteString(*st, "Tessaron\\CurrentVersion", "StartOpt", "B");

    std::vector<std::string> shown;
    int waits = 0;
    UnattendedHooks hooks;
    hooks.show = [&](const std::string& s) { shown.push_back(s); };
    hooks.waitOneSecond = [&] { ++waits; };
    // Cancellation is reported after the third wait, so a countdown shows three lines.
    hooks.cancelled = [&] { return waits >= 3; };

    readCommandLine(*st, "/s /d30");
    // Nothing is due, so no countdown starts, unattended mode ends and the exit status is 0.
    EXPECT_EQ(runCommandLineBackup(*st, hooks), RunOutcome::NotDue);
    EXPECT_TRUE(shown.empty()) << "no countdown when nothing is due";
    EXPECT_FALSE(st->unattended);
    EXPECT_EQ(exitStatus(RunOutcome::NotDue), 0);
    EXPECT_NE(value("Info", "NumDays").find("1 (0/"), std::string::npos) << value("Info", "NumDays");

    // A custom backup is due (none was made): the countdown runs until Ctrl+C.
    readCommandLine(*st, "/c /d5");
    // No custom backup exists, so one is due; the countdown from 5 shows 5, 4 and 3 before the
    // cancel.
    EXPECT_EQ(runCommandLineBackup(*st, hooks), RunOutcome::Cancelled);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "5 sec until backup, [Esc] to cancel");
    EXPECT_EQ(shown[2], "3 sec until backup, [Esc] to cancel");
    EXPECT_NE(exitStatus(RunOutcome::Cancelled), 0);
    EXPECT_NE(exitStatus(RunOutcome::Failed), 0);
    EXPECT_EQ(exitStatus(RunOutcome::Made), 0);
    EXPECT_EQ(st->cat.order.size(), 1u) << "no backup was made";
}

TEST_F(MainUnattendedTest, RestoreOfAnUnknownDescriptionIsRefused) {
    add({1, "Known", 1, true, ""});
    load();
    // An unknown description fails with one message and leaves unattended mode.
    EXPECT_EQ(runCommandLineRestore(*st, "Unknown"), RunOutcome::Failed);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "No backup has the description 'Unknown'.");
    EXPECT_FALSE(st->unattended);
}

}  // namespace
}  // namespace tess
