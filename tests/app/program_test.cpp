// Runs of the real executable on throw-away machines.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/instance_lock.h"
#include "platform/registry.h"
#include "support/temp_machine.h"

namespace tess {
namespace {

struct RunResult {
    int status = -1;
    std::string err;
};

RunResult runProgram(const std::filesystem::path& home, const std::string& args = {}) {
    auto errFile = home / "stderr.txt";
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY TESSARON_HOME='" + home.string() + "' '" +
                      std::string(TESSARON_EXE) + "' " + args + " 2>'" + errFile.string() + "' </dev/null";
    int rc = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.err = test::readHostFile(errFile);
    std::filesystem::remove(errFile);
    return r;
}

TEST(Program, StartsUpToTheCatalogueWithoutADisplay) {
    test::TempMachine tm;
    tm.write("c/WINDOWS/WIN.INI", "[windows]\r\n");
    auto r = runProgram(tm.program());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
    std::string ini = tm.read("prog/Tessaron.ini");
    EXPECT_NE(ini.find("Version=5.01\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Info]"), std::string::npos);
    EXPECT_NE(ini.find("WinDir=C:\\WINDOWS\\\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("TempDir=C:\\WINDOWS\\TEMP\\\r\n"), std::string::npos) << ini;
}

TEST(Program, WritesADefaultMachineWhenNoneExists) {
    test::TempMachine tm;
    std::filesystem::remove(tm.program() / "machine.ini");
    auto r = runProgram(tm.program());
    EXPECT_EQ(r.status, 0) << r.err;
    std::string mini = tm.read("prog/machine.ini");
    EXPECT_NE(mini.find("Z = /"), std::string::npos) << mini;
    EXPECT_NE(mini.find("nt"), std::string::npos) << mini;
    EXPECT_FALSE(tm.read("prog/Tessaron.ini").empty());
}

void editMachineIni(test::TempMachine& tm, const std::string& from, const std::string& to) {
    std::string ini = tm.read("prog/machine.ini");
    auto at = ini.find(from);
    ASSERT_NE(at, std::string::npos) << ini;
    ini.replace(at, from.size(), to);
    tm.write("prog/machine.ini", ini);
}

TEST(Program, NamesTheLineOfAMalformedMachineEntry) {
    test::TempMachine tm;
    editMachineIni(tm, "Z = /, fixed\r\n", "Z = /, fixed\r\nQQ = /nowhere, fixed\r\n");
    auto r = runProgram(tm.program());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("machine.ini, line 5"), std::string::npos) << r.err;
}

TEST(Program, RefusesASecondInstance) {
    test::TempMachine tm;
    platform::InstanceLock first(tm.program());
    ASSERT_TRUE(first.held());
    auto r = runProgram(tm.program());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Tessaron Already Running"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("You can not run 2 copies at the same time."), std::string::npos) << r.err;
    EXPECT_TRUE(tm.read("prog/Tessaron.ini").empty()) << "nothing may run after the refusal";
}

TEST(Program, TemporaryFolderSkipsTheWindowsFolderAndTheRoot) {
    test::TempMachine tm;
    editMachineIni(tm, "TMP = C:\\WINDOWS\\TEMP\r\nTEMP =\r\n", "TMP = C:\\WINDOWS\r\nTEMP = c:\\\r\n");
    auto r = runProgram(tm.program());
    EXPECT_EQ(r.status, 0) << r.err;
    std::string ini = tm.read("prog/Tessaron.ini");
    EXPECT_NE(ini.find("TempDir=Z:\\"), std::string::npos) << ini;
}

TEST(Program, EndsWhenNoTemporaryFolderIsValid) {
    // The program folder is the root of C: and C:\WINDOWS does not exist, so no
    // candidate is valid and "temp" cannot be created.
    test::TempMachine tm;
    tm.write("prog/machine.ini", "[Drives]\r\nC = " + tm.program().string() +
                                     ", fixed\r\n[Windows]\r\nDirectory = C:\\WINDOWS\r\nPlatform = 9x\r\n"
                                     "[Environment]\r\nTMP =\r\nTEMP =\r\n");
    auto r = runProgram(tm.program());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Tessaron Fatal Error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Could not find or create a valid temp directory!"), std::string::npos) << r.err;
    EXPECT_EQ(tm.read("prog/Tessaron.ini"), "") << "the settings are never read";
}

// A Windows 98 machine with its system files, LHA in C:\LHA\ and the backups in
// C:\BAK\: folders whose short names cannot change while other tests come and go
// beside the program folder in /tmp.
class ProgramRun : public ::testing::Test {
protected:
    test::TempMachine tm;
    const char* files[8][2] = {
        {"c/WINDOWS/SYSTEM.DAT", "system registry"}, {"c/WINDOWS/USER.DAT", "user registry"},
        {"c/MSDOS.SYS", "[Options]\r\n"},            {"c/WINDOWS/PROTOCOL.INI", "[ndis]\r\n"},
        {"c/WINDOWS/SYSTEM.INI", "[boot]\r\n"},      {"c/WINDOWS/WIN.INI", "[windows]\r\nload=\r\n"},
        {"c/AUTOEXEC.BAT", "@echo off\r\n"},         {"c/CONFIG.SYS", "files=40\r\n"},
    };
    ProgramRun() {
        for (auto& f : files) tm.write(f[0], f[1]);
        tm.write("c/DATA/NOTES.TXT", "notes");
        std::filesystem::create_directories(tm.drive('C') / "BAK");
        tm.write("c/LHA/LHA.EXE", "stand-in");
        tm.write("prog/Tessaron.ini",
                 "[General]\r\nPathBak=C:\\BAK\\\r\nPathLha=C:\\LHA\\\r\n[Custom]\r\nGroups=1\r\n[Custom01]\r\nName=Data\r\nNumFiles=1\r\nFile1=C:\\DATA\\NOTES.TXT\r\n");
    }
    RunResult run(const std::string& args) { return runProgram(tm.program(), args); }
    std::string ini(const std::string& section, const std::string& key) {
        std::string text = tm.read("prog/Tessaron.ini");
        auto at = text.find("[" + section + "]\r\n");
        if (at == std::string::npos) return "<none>";
        auto end = text.find("\r\n[", at);
        std::string body = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        auto k = body.find("\r\n" + key + "=");
        if (k == std::string::npos) return "<none>";
        k += key.size() + 3;
        return body.substr(k, body.find("\r\n", k) - k);
    }
    bool inBackups(const std::string& name) const { return std::filesystem::exists(tm.drive('C') / "BAK" / name); }
};

TEST_F(ProgramRun, SystemSwitchMakesASystemBackup) {
    auto r = run("/s");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(inBackups("Backup00.lzh")) << r.err;
    EXPECT_EQ(ini("Backup01", "Used"), "True");
    EXPECT_EQ(ini("Backup01", "SysFiles"), "True");
    EXPECT_EQ(ini("Backup01", "CustDrives"), "");
    EXPECT_EQ(ini("Info", "CmdLine"), "/s");
}

TEST_F(ProgramRun, AllSwitchWithANameMakesAFullBackupUnderThatName) {
    auto r = run("/a Before the update");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ini("Backup01", "Desc"), "Before the update");
    EXPECT_EQ(ini("Backup01", "SysFiles"), "True");
    EXPECT_EQ(ini("Backup01", "CustDrives"), "C");
    EXPECT_TRUE(inBackups("Backup00.lzh"));
    EXPECT_TRUE(inBackups("Cust00C.zip"));
}

TEST_F(ProgramRun, CountdownRunMakesNoBackupWhenNoneIsDue) {
    ASSERT_EQ(run("/s").status, 0);
    platform::RegistryFile reg(tm.program() / "Tessaron.reg");
    ASSERT_TRUE(reg.writeString("HKEY_LOCAL_MACHINE\\Software\\Corvane\\Tessaron\\CurrentVersion", "StartOpt", "B"));
    auto r = run("/s /d0");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("No backup is due."), std::string::npos) << r.err;
    EXPECT_EQ(ini("Backup02", "Used"), "<none>");
    EXPECT_FALSE(inBackups("Backup01.lzh"));
    EXPECT_EQ(ini("Info", "StartOpt"), "B");
}

TEST_F(ProgramRun, RestoreSwitchRestoresTheFilesOfANamedBackup) {
    ASSERT_EQ(run("/s Good state").status, 0);
    auto other = run("/s Other");
    ASSERT_EQ(other.status, 0) << other.err;
    tm.write("c/WINDOWS/WIN.INI", "broken");
    tm.write("c/CONFIG.SYS", "broken");
    auto r = run("/r Good state");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tm.read("c/WINDOWS/WIN.INI"), "[windows]\r\nload=\r\n") << r.err;
    EXPECT_EQ(tm.read("c/CONFIG.SYS"), "files=40\r\n");

    r = run("/r No such backup");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("No backup has the description 'No such backup'."), std::string::npos) << r.err;
    r = run("/r");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("You must provide a backup description\nto restore from the command line!"),
              std::string::npos)
        << r.err;
}

TEST_F(ProgramRun, BadCommandLinesEndWithoutABackup) {
    for (const char* args : {"s", "/x", "'/q3 name'"}) {
        auto r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("Bad command line:\n"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ini("Backup01", "Used"), "<none>");
}

TEST_F(ProgramRun, ASecondInstanceMakesNoBackup) {
    platform::InstanceLock first(tm.program());
    ASSERT_TRUE(first.held());
    auto r = run("/s");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Tessaron Already Running"), std::string::npos) << r.err;
    EXPECT_FALSE(inBackups("Backup00.lzh"));
}

}  // namespace
}  // namespace tess

namespace tess {
namespace {

// --help and --version answer on standard output before anything else runs: not
// even a missing program folder stops them, and nothing is written.
TEST(Program, AnswersHelpAndVersionOnStandardOutput) {
    test::TempMachine tm;
    const std::filesystem::path nowhere = tm.root() / "no such folder";
    struct Case {
        const char* args;
        std::string starts;
        std::string holds;
    } cases[] = {
        {"--version", "tessaron 5.01\n", ""},
        {"--help", "Usage: tessaron ", "--version"},
        {"/s Weekly --help", "Usage: tessaron ", "/r DESCRIPTION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto out = tm.root() / "stdout.txt";
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY TESSARON_HOME='" + nowhere.string() + "' '" +
                                std::string(TESSARON_EXE) + "' " + c.args + " >'" + out.string() +
                                "' 2>&1 </dev/null";
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 0);
        const std::string text = test::readHostFile(out);
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
        EXPECT_NE(text.find(c.holds), std::string::npos) << text;
        EXPECT_EQ(text.back(), '\n');
        EXPECT_FALSE(std::filesystem::exists(nowhere));
    }
}

}  // namespace
}  // namespace tess
