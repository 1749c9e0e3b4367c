/*
 * Tests checkDescription, writeMachineIni and expandHome. A MachineDescription names the host
 * folder or image for C:, an optional folder or image for A:, the DOS Windows folder and an
 * optional machine folder. checkDescription gives one DescriptionProblem, and writeMachineIni
 * turns a valid description into machine.ini in the program folder. Machine::load reads that file
 * back and adds the program folder as Y: and the host root as Z:, both marked host-only. Rewriting
 * an existing machine.ini keeps the user's comments, extra keys and sections.
 */
#include "platform/machine_description.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::TempMachine;

TEST(MachineDescription, ChecksTheFoldersAsTheMachineWillUseThem) {
    TempMachine tm;
    // C: gets a Windows folder holding a TEMP folder, and floppy.img is a plain file that serves
    // as a disk image.
    tm.write("win/windows/TEMP/x", "");
    tm.write("floppy.img", "");
    fs::create_directories(tm.root() / "a");
    const fs::path win = tm.root() / "win";
    // Each row pairs a description with the single problem that checkDescription should return for
    // it.
    struct Case {
        MachineDescription d;
        DescriptionProblem expected;
    } cases[] = {
        {{win, {}, "C:\\WINDOWS"}, DescriptionProblem::None},  // any case, as DOS finds it
        {{win, tm.root() / "a", "c:\\windows\\"}, DescriptionProblem::None},
        {{tm.root() / "none", {}, "C:\\WINDOWS"}, DescriptionProblem::NoSystemFolder},
        {{"win", {}, "C:\\WINDOWS"}, DescriptionProblem::NoSystemFolder},  // relative
        {{tm.root() / "floppy.img", {}, "C:\\WINDOWS"}, DescriptionProblem::BadDiskImage},  // a file: a disk image
        {{win, {}, "C:\\WIN98"}, DescriptionProblem::NoWindowsFolder},
        {{win, {}, "D:\\WINDOWS"}, DescriptionProblem::NoWindowsFolder},
        {{win, {}, "C:\\"}, DescriptionProblem::NoWindowsFolder},
        // A: may be a floppy image: an existing file, or a new one with an image's name.
        {{win, tm.root() / "floppy.img", "C:\\WINDOWS"}, DescriptionProblem::None},
        {{win, tm.root() / "new.ima", "C:\\WINDOWS"}, DescriptionProblem::None},
        {{win, tm.root() / "none" / "new.img", "C:\\WINDOWS"}, DescriptionProblem::NoFloppyFolder},
        {{win, tm.root() / "b", "C:\\WINDOWS"}, DescriptionProblem::NoFloppyFolder},
        {{win, {}, "C:\\WINDOWS", "C:\\TESSARON"}, DescriptionProblem::None},
        {{win, {}, "C:\\WINDOWS", "c:\\Tools\\Tess\\"}, DescriptionProblem::None},
        {{win, {}, "C:\\WINDOWS", "D:\\TESSARON"}, DescriptionProblem::BadMachineFolder},
        {{win, {}, "C:\\WINDOWS", "C:\\"}, DescriptionProblem::BadMachineFolder},
        {{win, {}, "C:\\WINDOWS", "C:\\A*B"}, DescriptionProblem::BadMachineFolder},
        {{win, {}, "C:\\WINDOWS", "TESSARON"}, DescriptionProblem::BadMachineFolder},
        {{tm.root() / "w\"in", {}, "C:\\WINDOWS"}, DescriptionProblem::UnusableName},
        {{win, tm.root() / "a\nZ = /etc", "C:\\WINDOWS"}, DescriptionProblem::UnusableName},
    };
    // The three drive fields in the message show which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(checkDescription(c.d), c.expected) << c.d.systemDrive << " " << c.d.floppyDrive << " " << c.d.windowsDir;
}

TEST(MachineDescription, WrittenMachineLoadsBackWithTheProgramFolderAsADrive) {
    TempMachine tm;
    // Commas and a ';' in host folders must not cut the drive value short.
    const fs::path c = tm.root() / "Win 98, main; disk";
    fs::create_directories(c / "Windows" / "Temp");
    fs::create_directories(tm.root() / "a");
    const fs::path prog = tm.root() / "a rather long home folder" / ".local" / "share" / "tessaron";
    fs::create_directories(prog);

    // The loop runs once with A: as a host folder and once with no floppy at all.
    for (bool floppy : {true, false}) {
        SCOPED_TRACE(floppy);
        // The Windows folder is given with a trailing backslash, and windowsDirectory later
        // returns it without one.
        MachineDescription d{c, floppy ? tm.root() / "a" : fs::path(), "C:\\WINDOWS\\"};
        ASSERT_EQ(checkDescription(d), DescriptionProblem::None);
        // A false result means the write succeeded, as every ASSERT_FALSE on writes here expects.
        ASSERT_FALSE(writeMachineIni(prog, d));
        std::vector<std::string> problems;
        Machine m = Machine::load(prog, problems);
        // The streamed front() is evaluated only when the check fails, that is, when problems is
        // not empty.
        EXPECT_TRUE(problems.empty()) << problems.front();
        std::string letters;
        for (const auto& drv : m.drives()) letters += drv.letter;
        // The letters come back as A and C, then the added Y and Z; without the floppy they are C,
        // Y and Z.
        EXPECT_EQ(letters, floppy ? "ACYZ" : "CYZ");
        EXPECT_TRUE(m.drive('Y')->hostOnly && m.drive('Z')->hostOnly);
        EXPECT_FALSE(m.drive('C')->hostOnly);
        EXPECT_EQ(m.drive('C')->host, c);
        if (floppy) {
            EXPECT_EQ(m.drive('A')->type, DriveType::Removable);
        }
        EXPECT_FALSE(m.isNT());
        EXPECT_EQ(m.windowsDirectory(), "C:\\WINDOWS");
        // The program folder is reachable through its own drive's root, however long its host path
        // is.
        EXPECT_EQ(m.programFolderDos(), "Y:\\");
        EXPECT_EQ(m.getEnv("winbootdir"), "C:\\WINDOWS");
        // TMP points to the TEMP folder found inside the Windows folder on C:.
        EXPECT_EQ(m.getEnv("TMP"), "C:\\WINDOWS\\TEMP");
        // DOS names resolve regardless of case: WINDOWS\TEMP finds the host's Windows/Temp.
        EXPECT_EQ(m.toHost("C:\\WINDOWS\\TEMP"), c / "Windows" / "Temp");
    }
    // Without a TEMP folder of its own the machine keeps the host's.
    fs::remove(c / "Windows" / "Temp");
    // Once the TEMP folder is gone, the generated text has no TMP line.
    EXPECT_EQ(machineIniText({c, {}, "C:\\WINDOWS"}).find("TMP ="), std::string::npos);
}

// Tests an image file on A: and a machine folder, which keeps its trailing backslash.
TEST(MachineDescription, ImageFloppyAndMachineFolderAreWritten) {
    TempMachine tm;
    fs::create_directories(tm.root() / "win" / "WINDOWS");
    const fs::path prog = tm.root() / "newprog";
    fs::create_directories(prog);
    MachineDescription d{tm.root() / "win", tm.root() / "rescue.img", "C:\\WINDOWS", "C:\\TESS\\"};
    ASSERT_EQ(checkDescription(d), DescriptionProblem::None);
    ASSERT_FALSE(writeMachineIni(prog, d));
    std::vector<std::string> problems;
    Machine m = Machine::load(prog, problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    // A floppy given as a file is loaded as an image drive, not as a folder drive.
    EXPECT_TRUE(m.isImage('A'));
    EXPECT_EQ(m.drive('A')->host, tm.root() / "rescue.img");
    EXPECT_EQ(m.machineFolderDos(), "C:\\TESS\\");
}

TEST(MachineDescription, RewritingKeepsTheUsersCommentsAndOtherSections) {
    TempMachine tm;
    fs::create_directories(tm.root() / "win" / "WINDOWS");
    const fs::path prog = tm.root() / "newprog";
    fs::create_directories(prog);
    // The default file first, then the user's own lines in it.
    std::vector<std::string> problems;
    // Loading a folder that has no machine.ini writes the default file, which is then edited
    // below.
    Machine::load(prog, problems);
    std::string ini = test::readHostFile(prog / "machine.ini");
    ini = "; my machine: the old PC in the attic\r\n" + ini;
    // 11 is the length of "[Windows]\r\n", so the user's comment goes right after that header.
    ini.replace(ini.find("[Windows]\r\n"), 11, "[Windows]\r\n; restart by hand\r\n");
    // These lines add an extra key, a comment and a whole section that the default file lacks.
    ini += "TEMP = C:\\WINDOWS\\TEMP\r\n; keep this\r\n[Boot]\r\nA = boot.bin\r\n";
    test::writeHostFile(prog / "machine.ini", ini);

    MachineDescription d{tm.root() / "win", tm.root() / "rescue.img", "C:\\WINDOWS", "C:\\TESSARON"};
    ASSERT_FALSE(writeMachineIni(prog, d));
    const std::string out = test::readHostFile(prog / "machine.ini");
    // count finds every occurrence, overlapping ones included, by moving one character past each
    // match.
    auto count = [&](const std::string& s) {
        std::size_t n = 0;
        for (std::size_t at = out.find(s); at != std::string::npos; at = out.find(s, at + 1)) ++n;
        return n;
    };
    for (const char* kept : {"; my machine: the old PC in the attic\r\n", "; restart by hand\r\n",
                             "TEMP = C:\\WINDOWS\\TEMP\r\n", "; keep this\r\n", "[Boot]\r\nA = boot.bin\r\n"})
        EXPECT_EQ(count(kept), 1u) << kept;
    // The default's comments are not doubled, nor its commented-out key kept beside the key.
    EXPECT_EQ(count("; 9x, or nt (no system files, no rescue diskette)"), 1u);
    EXPECT_EQ(count("; ProgramFolder = C:\\TESSARON"), 0u);
    EXPECT_EQ(count("ProgramFolder = C:\\TESSARON\r\n"), 1u);
    // Together with the next check, this keeps the user's comment inside [Windows], ahead of
    // [Environment].
    EXPECT_LT(out.find("; restart by hand"), out.find("[Environment]"));
    EXPECT_GT(out.find("; restart by hand"), out.find("[Windows]"));
    // And the file still describes the machine.
    problems.clear();
    // Reloading must find no problems and must see both the Windows key and the user's own TEMP
    // key.
    Machine m = Machine::load(prog, problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_FALSE(m.isNT());
    EXPECT_EQ(m.getEnv("TEMP"), "C:\\WINDOWS\\TEMP");
}

// Only a leading "~", alone or followed by "/", is replaced by HOME; "~" elsewhere or "~name" is
// left as it is.
TEST(MachineDescription, HomeFolderIsExpanded) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // A lone "~" gives HOME with an empty final component, so the result ends with a separator.
    EXPECT_EQ(expandHome("~"), fs::path(home) / "");
    EXPECT_EQ(expandHome("~/vm/c"), fs::path(home) / "vm/c");
    EXPECT_EQ(expandHome("/srv/~x"), fs::path("/srv/~x"));
    EXPECT_EQ(expandHome("~other/c"), fs::path("~other/c"));
}

}  // namespace
}  // namespace tess::platform
