// Scheduled runs of the real executable, started as the host starts them: the
// command of the program's own crontab line as cron runs it, and the Exec line of
// its autostart entry as a session starts it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "options/schedule.h"
#include "options/startup_options.h"
#include "platform/crontab.h"
#include "settings/fixture.h"
#include "settings/settings_store.h"
#include "support/crontab_stand_in.h"

namespace tess {
namespace {

namespace fs = std::filesystem;

struct Ended {
    int status = -1;
    std::string err;
};

// Runs argv with exactly `env` (nothing inherited), in `cwd`.
Ended runWithEnvironment(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const fs::path& cwd, const fs::path& errFile) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = ::open("/dev/null", O_RDWR);
        if (fd < 0 || null < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::dup2(null, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::vector<char*> a, e;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        e.push_back(nullptr);
        ::execve(a[0], a.data(), e.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::readHostFile(errFile)};
}

// An Exec value split into words the way a session does: quoted words with
// backslash escapes, "%%" for "%"; the general "\\" escape of the value first.
std::vector<std::string> execWords(std::string value) {
    std::string v;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char n = value[++i];
            v += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else {
            v += value[i];
        }
    }
    std::vector<std::string> words;
    std::size_t i = 0;
    while (true) {
        while (i < v.size() && v[i] == ' ') ++i;
        if (i >= v.size()) break;
        std::string w;
        if (v[i] == '"') {
            for (++i; i < v.size() && v[i] != '"'; ++i) w += v[i] == '\\' ? v[++i] : v[i];
            ++i;
        } else {
            for (; i < v.size() && v[i] != ' '; ++i) w += v[i];
        }
        std::string plain;
        for (std::size_t k = 0; k < w.size(); ++k) {
            plain += w[k];
            if (w[k] == '%' && k + 1 < w.size() && w[k + 1] == '%') ++k;
        }
        words.push_back(plain);
    }
    return words;
}

// A Windows 98 machine with its system files and LHA; backups go to C:\BAK\.
class ScheduledRun : public test::SettingsTest {
protected:
    test::TemporaryHome home{tm.root()};
    test::CrontabStandIn crontab{tm.root() / "bin"};

    ScheduledRun() {
        const char* files[8][2] = {
            {"c/WINDOWS/SYSTEM.DAT", "system registry"}, {"c/WINDOWS/USER.DAT", "user registry"},
            {"c/MSDOS.SYS", "[Options]\r\n"},            {"c/WINDOWS/PROTOCOL.INI", "[ndis]\r\n"},
            {"c/WINDOWS/SYSTEM.INI", "[boot]\r\n"},      {"c/WINDOWS/WIN.INI", "[windows]\r\n"},
            {"c/AUTOEXEC.BAT", "@echo off\r\n"},         {"c/CONFIG.SYS", "files=40\r\n"},
        };
        for (auto& f : files) tm.write(f[0], f[1]);
        fs::create_directories(tm.drive('C') / "BAK");
        tm.write("c/LHA/LHA.EXE", "stand-in");
        writeIni("[General]\r\nPathBak=C:\\BAK\\\r\nPathLha=C:\\LHA\\\r\nSchedBak=2\r\n");
        st->env.windowsFolder = "C:\\WINDOWS\\";
        st->shortcuts.target = TESSARON_EXE;
        ComputeShortcutPaths(*st, false, false);
    }
    // What cron gives a job: nothing of the session, no display.
    std::vector<std::string> cronEnvironment() const {
        return {"PATH=/usr/bin:/bin", "HOME=" + home.home().string(), "SHELL=/bin/sh", "LOGNAME=tester"};
    }
    bool backupFile(const std::string& name) const { return fs::exists(tm.drive('C') / "BAK" / name); }
    std::string backupRecord(int slot) const {
        std::string ini = readIni();
        return ini.find("[Backup0" + std::to_string(slot) + "]\r\nUsed=True") != std::string::npos ? "used" : "none";
    }
};

TEST_F(ScheduledRun, CrontabLineAndAutostartEntryBackUpTheirOwnProgramFolder) {
    Reg_WriteString(*st, "Tessaron\\CurrentVersion", "StartOpt", "A");  // every start makes one
    Reg_WriteString(*st, "Tessaron\\CurrentVersion", "StartDelay", "0");
    ScheduleChecks checks = InitScheduleChecks(*st);
    ASSERT_TRUE(checks.systemAgentAvailable) << checks.systemAgentNote;
    checks.systemAgent = true;
    checks.startUp = true;
    ASSERT_TRUE(ApplySchedule(*st, ui, checks));

    // The crontab line's command, as cron runs it: /bin/sh -c in HOME, cron's variables.
    auto table = crontab.table();
    ASSERT_TRUE(table);
    auto line = platform::findCronLine(*table, tm.program());
    ASSERT_TRUE(line) << *table;
    auto command = platform::cronLineCommand(*line);
    ASSERT_TRUE(command);
    Ended cron = runWithEnvironment({"/bin/sh", "-c", *command}, cronEnvironment(), home.home(), tm.root() / "cron.txt");
    EXPECT_EQ(cron.status, 0) << cron.err;
    EXPECT_TRUE(backupFile("Backup00.lzh")) << cron.err;
    EXPECT_EQ(backupRecord(1), "used");

    // The autostart entry's Exec line, without a display as well.
    std::string entry = test::readHostFile(home.autostart() / ShortcutFileName(*st, kStartUpShortcutName));
    auto at = entry.find("\nExec=");
    ASSERT_NE(at, std::string::npos) << entry;
    std::string exec = entry.substr(at + 6, entry.find('\n', at + 6) - at - 6);
    std::vector<std::string> words = execWords(exec);
    ASSERT_GE(words.size(), 3u) << exec;
    EXPECT_EQ(words.back(), "/d0");
    Ended login = runWithEnvironment(words, cronEnvironment(), home.home(), tm.root() / "login.txt");
    EXPECT_EQ(login.status, 0) << login.err;
    EXPECT_TRUE(backupFile("Backup01.lzh")) << login.err;
    EXPECT_EQ(backupRecord(2), "used");

    // With a display the same line runs the backup in the window, which closes
    // itself when it is done. The offscreen platform counts as a display only when
    // the windows are asked for.
    std::vector<std::string> session = cronEnvironment();
    session.push_back("QT_QPA_PLATFORM=offscreen");
    session.push_back("TESSARON_FORCE_GUI=1");
    Ended windowed = runWithEnvironment(words, session, home.home(), tm.root() / "window.txt");
    EXPECT_EQ(windowed.status, 0) << windowed.err;
    EXPECT_TRUE(backupFile("Backup02.lzh")) << windowed.err;
    EXPECT_EQ(backupRecord(3), "used");
}

}  // namespace
}  // namespace tess
