#include "platform/dos_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::readHostFile;
using test::TempMachine;
using test::writeHostFile;

// Backdates a file's modification time by the given hours from now, so a test can make either the
// source or the machine copy the older one.
void setAge(const fs::path& p, std::chrono::hours age) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - age);
}

class DosPrograms : public ::testing::Test {
protected:
    TempMachine tm;
    // Host folder the programs are copied from; SetUp fills it, and one test deletes it to stand
    // for a build without them.
    fs::path source = tm.root() / "libexec" / "dos16";
    // Host folder behind C:\TESSARON, where the tests inspect what was placed.
    fs::path machineFolder = tm.drive('C') / "TESSARON";

    void SetUp() override {
        writeHostFile(source / "PKUNZIP.EXE", "MZ pkunzip 16-bit");
        writeHostFile(source / "LHA.EXE", "MZ lha 16-bit");
    }
    // Every test goes through this one call, with the DOS folder given with its trailing
    // backslash.
    std::vector<DosProgramProblem> place() { return placeDosPrograms(tm.machine(), "C:\\TESSARON\\", source); }
};

TEST_F(DosPrograms, AreCopiedWhereTheDefaultToolFoldersPoint) {
    EXPECT_TRUE(place().empty());
    EXPECT_EQ(readHostFile(machineFolder / "PKUNZIP.EXE"), "MZ pkunzip 16-bit");
    EXPECT_EQ(readHostFile(machineFolder / "LHA" / "LHA.EXE"), "MZ lha 16-bit");
    // The machine finds them where the options point, in any case.
    EXPECT_TRUE(fileExists(tm.machine(), "C:\\TESSARON\\Lha\\lha.exe"));
}

TEST_F(DosPrograms, OnlyAMissingOrOlderDifferentCopyIsReplaced) {
    // An existing LHA folder of another case is used, not doubled.
    writeHostFile(machineFolder / "Lha" / "lha.exe", "older build");
    writeHostFile(machineFolder / "PKUNZIP.EXE", "a newer program put there by hand");
    // The machine's LHA differs and is two days old, so it is replaced; the source PKUNZIP is the
    // older one, so the copy put there by hand stays.
    setAge(machineFolder / "Lha" / "lha.exe", std::chrono::hours(48));
    setAge(source / "PKUNZIP.EXE", std::chrono::hours(48));
    EXPECT_TRUE(place().empty());
    EXPECT_EQ(readHostFile(machineFolder / "Lha" / "lha.exe"), "MZ lha 16-bit");
    // The existing Lha folder was reused, so no second upper-case LHA folder appeared beside it.
    EXPECT_FALSE(fs::exists(machineFolder / "LHA"));
    EXPECT_EQ(readHostFile(machineFolder / "PKUNZIP.EXE"), "a newer program put there by hand");

    // The same program, older on the machine: left alone (no rewrite at every start).
    setAge(machineFolder / "Lha" / "lha.exe", std::chrono::hours(96));
    // Contents now match and only the machine copy is older; the time is read before and compared
    // after to show nothing was rewritten.
    const auto before = fs::last_write_time(machineFolder / "Lha" / "lha.exe");
    EXPECT_TRUE(place().empty());
    EXPECT_EQ(fs::last_write_time(machineFolder / "Lha" / "lha.exe"), before);
}

TEST_F(DosPrograms, ABuildWithoutThemChangesNothing) {
    fs::remove_all(source);
    EXPECT_TRUE(place().empty());
    // Without the source folder nothing is made, not even C:\TESSARON itself.
    EXPECT_FALSE(fs::exists(machineFolder));
}

TEST_F(DosPrograms, ALinkIsReplacedAndItsTargetKept) {
    // The host program folder may be the machine's: its stand-in links are there.
    writeHostFile(tm.root() / "bin" / "tessaron-dos", "host stand-in");
    fs::create_directories(machineFolder);
    // The machine's pkunzip.exe is a link to a host file; afterward the link is gone, a regular
    // file holds the program, and the link's target keeps its own text.
    fs::create_symlink(tm.root() / "bin" / "tessaron-dos", machineFolder / "pkunzip.exe");
    EXPECT_TRUE(place().empty());
    EXPECT_EQ(readHostFile(tm.root() / "bin" / "tessaron-dos"), "host stand-in");
    // Resolved through the machine, which finds the file whatever case its host name has.
    const auto placed = tm.machine().toHost("C:\\TESSARON\\PKUNZIP.EXE");
    ASSERT_TRUE(placed);
    EXPECT_EQ(readHostFile(*placed), "MZ pkunzip 16-bit");
    EXPECT_FALSE(fs::is_symlink(*placed));
}

TEST_F(DosPrograms, AFolderThatCannotBeMadeIsReported) {
    // A plain file where C:\TESSARON should be blocks both folders, so one problem is reported for
    // each, the outer folder first.
    writeHostFile(machineFolder, "a file where the folder should be");
    const auto problems = place();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].dosPath, "C:\\TESSARON\\");
    EXPECT_EQ(problems[1].dosPath, "C:\\TESSARON\\LHA\\");
}

}  // namespace
}  // namespace tess::platform
