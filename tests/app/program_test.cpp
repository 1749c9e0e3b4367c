// Runs of the real executable on throw-away machines.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/instance_lock.h"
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

}  // namespace
}  // namespace tess
