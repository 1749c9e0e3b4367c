// The crontab counterpart of the System Agent: the program's own lines, their
// quoting, and running crontab (a stand-in on PATH, and once the real one in a
// throw-away spool).

#include "platform/crontab.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/crontab_stand_in.h"
#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::readHostFile;
using test::writeHostFile;

// Runs a command line as cron hands it to the shell; its standard output.
std::string runAsCron(const std::string& command, const fs::path& out) {
    std::string cmd = "/bin/sh -c '";
    for (char c : command) {
        // Each single quote becomes '\'' (close, escaped quote, reopen), so "it's" turns into
        // 'it'\''s' inside the sh -c argument.
        if (c == '\'') cmd += "'\\''";
        else cmd += c;
    }
    // Standard error is redirected too, so a shell failure shows in the returned text.
    cmd += "' > '" + out.string() + "' 2>&1";
    // std::system returns 0 only when the shell exits with status 0.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << command;
    return readHostFile(out);
}

TEST(CronLine, StartsTheProgramOnItsFolderWhateverTheFolderIsCalled) {
    test::TempMachine tm;
    // The "program" reports the folder it was given and its arguments.
    const fs::path exe = tm.root() / "bin dir" / "it's tessaron";
    // The script prints the TESSARON_HOME it received and its arguments, joined by "|".
    writeHostFile(exe, "#!/bin/sh\nprintf '%s|%s' \"$TESSARON_HOME\" \"$*\"\n");
    fs::permissions(exe, fs::perms::owner_all);
    // Folders with quotes, percent signs, shell expansions, command separators and backslashes,
    // each of which must reach the program unchanged.
    const char* folders[] = {"/srv/plain", "/srv/it's mine", "/srv/50% off", "/srv/$HOME `id` \"q\" ; rm -rf x",
                             "/srv/back\\slash", "/srv/100%%"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        auto command = cronCommand(folder, exe, "/b");
        ASSERT_TRUE(command);
        const std::string line = cronLine({"BDF", 7, 5}, *command);
        // Days "BDF" become weekdays 1,3,5, with the minute written before the hour.
        EXPECT_EQ(line.rfind("5 7 * * 1,3,5 ", 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // No "%" is left bare for cron to cut the line at.
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '%') {
                // cron cuts a command at a bare "%", so every percent must be escaped.
                EXPECT_EQ(line[i - 1], '\\') << line;
            }
        }
        auto back = cronLineCommand(line);
        ASSERT_TRUE(back);
        EXPECT_EQ(runAsCron(*back, tm.root() / "out.txt"), std::string(folder) + "|/b");
        EXPECT_TRUE(findCronTask(line + "\n", folder));
    }
}

TEST(CronLine, RefusesFoldersNoLineCanCarry) {
    // A line break cannot be carried in one crontab line, in either path.
    EXPECT_FALSE(cronCommand("/srv/two\nlines", "/opt/tessaron", "/b"));
    EXPECT_FALSE(cronCommand("/srv/x", "/opt/a\rb", "/b"));
    // A backslash directly before a percent in the folder is refused as well.
    EXPECT_FALSE(cronCommand("/srv/a\\%b", "/opt/tessaron", "/b"));
}

TEST(CronTable, FindsTheProgramsOwnLineAndReadsItsSchedule) {
    const fs::path folder = "/home/me/tess";
    const std::string own = *cronCommand(folder, "/opt/tessaron", "/b") + " " + kCronTag;
    const std::string other = *cronCommand("/home/me/other", "/opt/tessaron", "/b") + " " + kCronTag;
    const std::string foreign = "MAILTO=me\n# my jobs\n0 3 * * * /usr/bin/backup --all\n15 9 * * 1 " + other + "\n";
    // A tagged line for another program folder does not count as this folder's task.
    EXPECT_FALSE(findCronTask(foreign, folder)) << "another program folder's line is not ours";
    EXPECT_FALSE(findCronTask("0 8 * * * " + *cronCommand(folder, "/opt/tessaron", "/b") + "\n", folder))
        << "an untagged line is the user's";

    struct Case {
        const char *minute, *hour, *days;
        const char* wantDays;
        int wantHour, wantMinute;
    } cases[] = {
        {"30", "21", "*", "ABCDEFG", 21, 30},  {"0", "6", "1-5", "BCDEF", 6, 0},
        {"5", "7", "0,6", "AG", 7, 5},         {"5", "7", "7", "A", 7, 5},
        {"5", "7", "Mon,wed", "BD", 7, 5},     {"5", "7", "*/2", "ACEG", 7, 5},
        {"5", "7", "5-7", "AFG", 7, 5},        {"*/5", "7", "2", "C", 8, 0},
        {"5", "7", "someday", "XY", 7, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.minute) + " " + c.hour + " " + c.days);
        std::string table = foreign + c.minute + " " + c.hour + " * * " + c.days + " " + own + "\n";
        auto task = findCronTask(table, folder, {"XY", 8, 0});
        ASSERT_TRUE(task);
        EXPECT_EQ(task->days, c.wantDays);
        EXPECT_EQ(task->hour, c.wantHour);
        EXPECT_EQ(task->minute, c.wantMinute);
    }
}

TEST(CronTable, ReplacingTheTaskKeepsEveryOtherLineAsItWas) {
    const fs::path folder = "/home/me/tess";
    const std::string own = cronLine({"B", 8, 0}, *cronCommand(folder, "/opt/tessaron", "/b"));
    const std::string other = cronLine({"C", 9, 0}, *cronCommand("/home/me/other", "/opt/tessaron", "/b"));
    // The other lines hold odd spacing, a tab, a blank line and percent signs, and they must come
    // back byte for byte.
    const std::string head = "SHELL=/bin/sh\n#  keep   this\n\n*/10 * * * *\t/usr/bin/poll  %daily\\%\n";
    const std::string newLine = cronLine({"ABCDEFG", 20, 45}, *cronCommand(folder, "/usr/bin/tessaron", "/b"));

    EXPECT_EQ(replaceCronTask(head + own + "\n" + other + "\n", folder, newLine), head + newLine + "\n" + other + "\n")
        << "replaced in its place";
    // With nullopt every copy of the task is removed, and the last remaining line gets its line
    // end.
    EXPECT_EQ(replaceCronTask(head + own + "\n" + own + "\n" + other, folder, std::nullopt), head + other + "\n")
        << "every copy removed; the last line gets the line end cron needs";
    // A table without a final newline gets one before the new line is appended.
    EXPECT_EQ(replaceCronTask(head + "0 1 * * * last", folder, newLine), head + "0 1 * * * last\n" + newLine + "\n");
    EXPECT_EQ(replaceCronTask("", folder, newLine), newLine + "\n");
    EXPECT_EQ(replaceCronTask(head, folder, std::nullopt), head);
}

// A table only starts anything while a daemon (or systemd-cron) reads it.
TEST(CronDaemon, FoundAmongTheProcessesOrAsTheSystemdGenerator) {
    test::TempMachine tm;
    const fs::path proc = tm.root() / "proc", generator = tm.root() / "systemd-crontab-generator";
    writeHostFile(proc / "1" / "comm", "systemd\n");
    writeHostFile(proc / "77" / "comm", "bash\n");
    // Only numeric folders under proc are processes, so "self" is ignored.
    writeHostFile(proc / "self" / "comm", "cron\n");  // not a process number
    EXPECT_FALSE(cronRunsTables(proc, {generator}));
    writeHostFile(generator, "");
    // If the systemd generator exists, that is enough.
    EXPECT_TRUE(cronRunsTables(proc, {generator}));
    for (const char* daemon : {"cron", "crond", "fcron", "bcron-sched"}) {
        writeHostFile(proc / "120" / "comm", std::string(daemon) + "\n");
        EXPECT_TRUE(cronRunsTables(proc, {})) << daemon;
    }
    // The crontab program is not a daemon.
    writeHostFile(proc / "120" / "comm", "crontab\n");
    EXPECT_FALSE(cronRunsTables(proc, {}));
    // Nothing to list, or other users' processes hidden (no init): no warning rather
    // than a wrong one.
    EXPECT_TRUE(cronRunsTables(tm.root() / "no-proc", {}));
    fs::remove_all(proc / "1");
    // Without pid 1 the processes count as hidden, so no missing daemon is reported.
    EXPECT_TRUE(cronRunsTables(proc, {}));
}

class CrontabProgram : public ::testing::Test {
protected:
    test::TempMachine tm;
    test::CrontabStandIn crontab{tm.root() / "bin"};
};

TEST_F(CrontabProgram, ReadsAndWritesThroughTheCrontabOnPath) {
    ASSERT_EQ(findCrontabProgram(), crontab.program());

    auto none = readCrontab(crontab.program());
    EXPECT_TRUE(none.ok) << "\"no crontab for\" is an empty table";
    EXPECT_EQ(none.table, "");

    const std::string table = "MAILTO=me\n0 3 * * * /usr/bin/backup\n";
    auto written = writeCrontab(crontab.program(), table);
    EXPECT_TRUE(written.ok) << written.errorText;
    EXPECT_EQ(crontab.table(), table);
    auto read = readCrontab(crontab.program());
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.table, table);
    EXPECT_EQ(crontab.calls(), "-l\n-\n-l\n");

    crontab.uninstall();
    EXPECT_EQ(findCrontabProgram(), fs::path());
}

TEST_F(CrontabProgram, FailuresAreErrorsNotEmptyTables) {
    crontab.setTable("0 3 * * * /usr/bin/backup\n");
    crontab.setMode(test::CrontabStandIn::Mode::ReadFails);
    auto read = readCrontab(crontab.program());
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.table, "");
    EXPECT_EQ(read.exitStatus, 1);
    EXPECT_EQ(read.errorText, "crontab: cannot open your crontab: Permission denied");

    crontab.setMode(test::CrontabStandIn::Mode::WriteFails);
    auto written = writeCrontab(crontab.program(), "x\n");
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.errorText, "crontab: write error: No space left on device");
    // A failed write leaves the stored table unchanged.
    EXPECT_EQ(crontab.table(), "0 3 * * * /usr/bin/backup\n");

    auto missing = readCrontab(tm.root() / "no-such-crontab");
    EXPECT_FALSE(missing.ok);
    // A program that cannot be started reports through startError rather than through an exit
    // status.
    EXPECT_FALSE(missing.startError.empty());
}

// The real crontab program, in a mount namespace of its own whose cron spool is a
// temporary folder: the machine's crontabs are never touched.
TEST(RealCrontab, KeepsTheTableItWasGivenInAThrowAwaySpool) {
    const fs::path spool = "/var/spool/cron/crontabs";
    const fs::path real = "/usr/bin/crontab";
    if (!fs::exists(real) || !fs::is_directory(spool)) GTEST_SKIP() << "the crontab program of cron is not installed";
    if (::geteuid() != 0) GTEST_SKIP() << "a private cron spool needs a mount namespace, which needs root";
    test::TempMachine tm;
    const fs::path temp = tm.root() / "spool";
    fs::create_directories(temp);
    // The throw-away spool gets the same permissions as the real one.
    fs::permissions(temp, fs::status(spool).permissions());
    const std::string table = "MAILTO=me\n0 3 * * * /usr/bin/backup %daily\\%\n" +
                              cronLine({"BC", 8, 0}, *cronCommand("/srv/50% off", "/opt/tessaron", "/b")) + "\n";
    // The child reports through a pipe as a single string, which the parent checks.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipeFds[0]);
        // A private mount namespace, with mounts made private, keeps the bind mount over the spool
        // out of the host's view.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(temp.c_str(), spool.c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        std::string report;
        auto empty = readCrontab(real);
        report += empty.ok && empty.table.empty() ? "empty " : "not-empty:" + empty.errorText + " ";
        auto written = writeCrontab(real, table);
        report += written.ok ? "written " : "not-written:" + written.errorText + " ";
        auto back = readCrontab(real);
        report += back.ok && back.table == table ? "same" : "different:" + back.table + back.errorText;
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buf[4096];
    // The read ends at end of file, which needs the parent's own write end closed beforehand.
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(report, "empty written same");
    // Running as root, crontab stores the table under the name "root" in the bound spool.
    EXPECT_NE(readHostFile(temp / "root").find(table), std::string::npos) << "the table went to the throw-away spool";
}

}  // namespace
}  // namespace tess::platform
