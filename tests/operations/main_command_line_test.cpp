// The program's command line.

#include "operations/command_line_args.h"

#include <gtest/gtest.h>

#include "operations/main_fixture.h"
#include "settings/state.h"

namespace tess {
namespace {

// MainTest provides st, ui, value(), iniPath() and restart().
class MainCommandLineTest : public test::MainTest {};

TEST_F(MainCommandLineTest, SwitchesGroupsNamesAndSeconds) {
    // Short aliases keep each table row on one line.
    constexpr BackupKind None = BackupKind::None, All = BackupKind::All, Sys = BackupKind::SystemFiles,
                         Cust = BackupKind::CustomFiles, Sched = BackupKind::Scheduled;
    struct Case {
        const char* line;
        bool backup;
        BackupKind kind;
        const char* groups;
        const char* name;
        bool countdown;
        int seconds;
        bool restore;
    } cases[] = {
        {"/s", true, Sys, "", "", false, 0, false},
        {"-c", true, Cust, "", "", false, 0, false},
        {"/a", true, All, "", "", false, 0, false},
        {"/b", true, Sched, "", "", false, 0, false},
        {"/backup", true, Sched, "", "", false, 0, false},
        {"/S", true, Sys, "", "", false, 0, false},
        {"/a1,3", true, All, "1,3", "", false, 0, false},
        {"/c2", true, Cust, "2", "", false, 0, false},
        {"/c0", true, Cust, "", "", false, 0, false},
        {"/c100", true, Cust, "", "", false, 0, false},
        {"/c,5,x,99,7a", true, Cust, "5,99", "", false, 0, false},
        {"/s /d30", true, Sys, "", "", true, 30, false},
        {"/s /d5000", true, Sys, "", "", true, 999, false},
        {"/s /d0", true, Sys, "", "", true, 0, false},
        {"/b /d", true, Sched, "", "", false, 0, false},
        {"/b /d45", true, Sched, "", "", true, 45, false},
        {"  /s   My Backup  ", true, Sys, "", "My Backup", false, 0, false},
        {"/a Week end /d 12", true, All, "", "Week end", true, 12, false},
        {"/s\tTabbed", true, Sys, "", "Tabbed", false, 0, false},
        {"/r Monday's files", false, None, "", "Monday's files", false, 0, true},
    };
    // The rows show the parsing rules. Group numbers outside 1 to 99 or not wholly numeric are
    // dropped ("/c,5,x,99,7a" gives 5,99). /d clamps to 999 (5000 gives 999), and a bare /d starts
    // no countdown. The name is the remaining text with outer blanks trimmed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLineRequest r = parseCommandLine(c.line);
        EXPECT_FALSE(r.bad);
        EXPECT_EQ(r.backup, c.backup);
        EXPECT_EQ(r.kind, c.kind);
        std::string groups;
        // The parsed groups are joined with commas to compare against the table string.
        for (int g : r.groups) groups += (groups.empty() ? "" : ",") + std::to_string(g);
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.countdown, c.countdown);
        EXPECT_EQ(r.seconds, c.seconds);
        EXPECT_EQ(r.restore, c.restore);
    }
}

TEST_F(MainCommandLineTest, BadLinesAreReportedAndChangeNothing) {
    // Each line lacks a known switch. Each must give exactly one error and leave the window state
    // as it was.
    for (const char* line : {"s", "backup now", "/x", "/", "/1", "-q3 name"}) {
        SCOPED_TRACE(line);
        ui.messages.clear();
        st->main.bakDesc = "Backup00";
        CommandLineRequest r = readCommandLine(*st, line);
        EXPECT_TRUE(r.bad);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, std::string("Bad command line:\n") + line);
        EXPECT_EQ(ui.messages[0].title, "Tessaron Error");
        EXPECT_EQ(ui.messages[0].icon, Icon::Exclamation);
        EXPECT_FALSE(st->unattended);
        EXPECT_FALSE(st->main.commandLineBackup);
        EXPECT_EQ(st->main.bakDesc, "Backup00");
        // The bad line is still recorded under Info/CmdLine.
        EXPECT_EQ(value("Info", "CmdLine"), line);
    }
}

TEST_F(MainCommandLineTest, StartUpParseFillsTheWindowState) {
    st->opt.schedBak = BackupKind::CustomFiles;
    // /b gives the Scheduled kind, with scheduledKind copied from opt.schedBak.
    readCommandLine(*st, "/b2 Nightly run /d30");
    EXPECT_TRUE(st->unattended);
    EXPECT_TRUE(st->main.commandLineBackup);
    EXPECT_EQ(st->main.commandLineKind, BackupKind::Scheduled);
    EXPECT_EQ(st->main.scheduledKind, BackupKind::CustomFiles);
    EXPECT_EQ(st->main.commandLineGroups, std::vector<int>{2});
    EXPECT_TRUE(st->main.countdown);
    EXPECT_EQ(st->main.countdownSeconds, 30);
    EXPECT_EQ(st->main.bakDesc, "Nightly run");
    EXPECT_EQ(value("Info", "CmdLine"), "/b2 Nightly run /d30");

    // An empty line resets everything and stores nothing.
    std::filesystem::remove(iniPath());
    // With the ini removed and the fixture restarted, the stored value below comes only from this
    // empty line.
    restart();
    st->main.countdown = true;
    readCommandLine(*st, "");
    EXPECT_FALSE(st->main.countdown);
    EXPECT_FALSE(st->unattended);
    EXPECT_EQ(value("Info", "CmdLine"), "<none>");

    struct Viewer {
        const char* line;
        bool interpreter;
    } viewers[] = {{"/v", true}, {"/vo", false}};
    // /v and /vo both show the compressor window normally; only /v goes through the interpreter,
    // and neither starts a backup.
    for (const auto& v : viewers) {
        readCommandLine(*st, v.line);
        EXPECT_EQ(st->main.compressorWindow, WindowStyle::Normal);
        EXPECT_EQ(st->main.viaInterpreter, v.interpreter);
        EXPECT_FALSE(st->main.commandLineBackup);
        EXPECT_FALSE(st->unattended);
    }
}

TEST_F(MainCommandLineTest, RestoreNeedsADescription) {
    // /r without a description is refused with a message and does not set unattended mode.
    CommandLineRequest r = readCommandLine(*st, "/r");
    EXPECT_FALSE(r.restore);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "You must provide a backup description\nto restore from the command line!");
    EXPECT_FALSE(st->unattended);

    r = readCommandLine(*st, "/r Backup05");
    EXPECT_TRUE(r.restore);
    EXPECT_EQ(r.name, "Backup05");
    EXPECT_TRUE(st->unattended);
    EXPECT_FALSE(st->main.commandLineBackup);
}

TEST(MainCommandLineJoin, ArgumentsAreJoinedWithBlanks) {
    const char* argv[] = {"tessaron", "/s", "My Backup", "/d30"};
    // The arguments after the program name are joined with single blanks, so argc 1 gives an empty
    // line.
    EXPECT_EQ(joinArguments(4, argv), "/s My Backup /d30");
    EXPECT_EQ(joinArguments(1, argv), "");
}

}  // namespace
}  // namespace tess
