#include "platform/machine_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::TempMachine;

TEST(MachineDescription, ChecksTheFoldersAsTheMachineWillUseThem) {
    TempMachine tm;
    tm.write("win/windows/TEMP/x", "");
    tm.write("floppy.img", "");
    fs::create_directories(tm.root() / "a");
    const fs::path win = tm.root() / "win";
    struct Case {
        MachineDescription d;
        DescriptionProblem expected;
    } cases[] = {
        {{win, {}, "C:\\WINDOWS"}, DescriptionProblem::None},  // any case, as DOS finds it
        {{win, tm.root() / "a", "c:\\windows\\"}, DescriptionProblem::None},
        {{tm.root() / "none", {}, "C:\\WINDOWS"}, DescriptionProblem::NoSystemFolder},
        {{"win", {}, "C:\\WINDOWS"}, DescriptionProblem::NoSystemFolder},  // relative
        {{tm.root() / "floppy.img", {}, "C:\\WINDOWS"}, DescriptionProblem::NoSystemFolder},
        {{win, {}, "C:\\WIN98"}, DescriptionProblem::NoWindowsFolder},
        {{win, {}, "D:\\WINDOWS"}, DescriptionProblem::NoWindowsFolder},
        {{win, {}, "C:\\"}, DescriptionProblem::NoWindowsFolder},
        {{win, tm.root() / "floppy.img", "C:\\WINDOWS"}, DescriptionProblem::NoFloppyFolder},
        {{win, tm.root() / "b", "C:\\WINDOWS"}, DescriptionProblem::NoFloppyFolder},
        {{tm.root() / "w\"in", {}, "C:\\WINDOWS"}, DescriptionProblem::UnusableName},
        {{win, tm.root() / "a\nZ = /etc", "C:\\WINDOWS"}, DescriptionProblem::UnusableName},
    };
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

    for (bool floppy : {true, false}) {
        SCOPED_TRACE(floppy);
        MachineDescription d{c, floppy ? tm.root() / "a" : fs::path(), "C:\\WINDOWS\\"};
        ASSERT_EQ(checkDescription(d), DescriptionProblem::None);
        ASSERT_FALSE(writeMachineIni(prog, d));
        std::vector<std::string> problems;
        Machine m = Machine::load(prog, problems);
        EXPECT_TRUE(problems.empty()) << problems.front();
        std::string letters;
        for (const auto& drv : m.drives()) letters += drv.letter;
        EXPECT_EQ(letters, floppy ? "ACYZ" : "CYZ");
        EXPECT_EQ(m.drive('C')->host, c);
        if (floppy) {
            EXPECT_EQ(m.drive('A')->type, DriveType::Removable);
        }
        EXPECT_FALSE(m.isNT());
        EXPECT_EQ(m.windowsDirectory(), "C:\\WINDOWS");
        EXPECT_EQ(m.programFolderDos(), "Y:\\");
        EXPECT_EQ(m.getEnv("winbootdir"), "C:\\WINDOWS");
        EXPECT_EQ(m.getEnv("TMP"), "C:\\WINDOWS\\TEMP");
        EXPECT_EQ(m.toHost("C:\\WINDOWS\\TEMP"), c / "Windows" / "Temp");
    }
    // Without a TEMP folder of its own the machine keeps the host's.
    fs::remove(c / "Windows" / "Temp");
    EXPECT_EQ(machineIniText({c, {}, "C:\\WINDOWS"}).find("TMP ="), std::string::npos);
}

}  // namespace
}  // namespace tess::platform
