/*
 * Tests Machine. It covers loading machine.ini from a program folder, writing a default file when
 * none exists, and reporting bad entries line by line. It also covers mapping between DOS and host
 * paths in both directions. DOS lookups ignore case, accept short names, prefer an exact case
 * match and refuse to climb above a drive's root; host paths map back through a drive whose folder
 * holds them. Other tests cover the current directory, rewriting a volume label in place, the
 * host-only flag and how the machine folder is chosen.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::TempMachine;

TEST(MachineIni, MissingFileGetsTheDefault) {
    TempMachine tm;
    const fs::path prog = tm.root() / "other";
    fs::create_directories(prog);
    std::vector<std::string> problems;
    Machine m = Machine::load(prog, problems);
    EXPECT_TRUE(problems.empty());
    const std::string ini = test::readHostFile(prog / "machine.ini");
    EXPECT_NE(ini.find("[Drives]\r\n"), std::string::npos);
    // Neither drive is one the machine has.
    EXPECT_NE(ini.find("\r\nY = ., fixed, host\r\n"), std::string::npos);
    EXPECT_NE(ini.find("\r\nZ = /, fixed, host\r\n"), std::string::npos);
    EXPECT_NE(ini.find("\r\nPlatform = nt\r\n"), std::string::npos);
    // Counting every LF, and the LFs that follow a CR, checks that the file uses CRLF line ends
    // throughout.
    std::size_t lf = 0, crlf = 0;
    for (std::size_t i = 0; i < ini.size(); ++i)
        if (ini[i] == '\n') {
            ++lf;
            if (i > 0 && ini[i - 1] == '\r') ++crlf;
        }
    EXPECT_EQ(lf, crlf);
    ASSERT_EQ(m.drives().size(), 2u);
    EXPECT_EQ(m.drives()[0].letter, 'Y');
    EXPECT_EQ(m.drives()[0].host, prog);
    EXPECT_EQ(m.drives()[1].letter, 'Z');
    EXPECT_EQ(m.drives()[1].host, fs::path("/"));
    EXPECT_TRUE(m.isNT());
    EXPECT_EQ(m.windowsDirectory(), "C:\\WINDOWS");
    // The current directory starts at the root of Y:.
    EXPECT_EQ(m.currentDirectory(), "Y:\\");
    // The program folder is a drive of its own, so that its DOS path stays short
    // however deep the host folder lies; Z: reaches it too.
    EXPECT_EQ(m.programFolderDos(), "Y:\\");
    EXPECT_EQ(m.toHost("Y:\\machine.ini"), prog / "machine.ini");
    EXPECT_TRUE(m.isHostOnly('Y') && m.isHostOnly('z'));
    // No machine drive to hold a folder of its own: the host program folder serves.
    EXPECT_EQ(m.machineFolderDos(), "Y:\\");
    // Loading again reads what was written.
    problems.clear();
    // A second load of the file the first one wrote reports nothing and gives the same two drives.
    Machine again = Machine::load(prog, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(again.drives().size(), 2u);
}

TEST(MachineIni, EntriesAreParsed) {
    TempMachine tm;
    // Section and key names come in lower or mixed case to show that any case matches; text after
    // ';' is a comment.
    test::writeHostFile(tm.program() / "machine.ini",
                        "[drives]\n"
                        "d = data, CDROM, My Disc  ; a comment\n"
                        "e = \"/srv/a,b\", remote, NET\n"
                        "r = /mnt/ram,ramdisk\n"
                        "c = /srv/c\n"
                        "[Windows]\n"
                        "Directory = D:\\WIN98\\\n"
                        "Platform = 9X   ; or nt\n"
                        "Restart =            ; optional host command\n"
                        "[Environment]\n"
                        "TMP = D:\\TEMP\n"
                        "TESS_MASKED =\n");
    ::setenv("TESS_MASKED", "host value", 1);
    ::setenv("TESS_HOST_DIR", "/usr/lib", 1);
    // The reload comes after setenv so that the loaded machine sees the host values.
    tm.reload();
    const Machine& m = tm.machine();
    ASSERT_EQ(m.drives().size(), 4u);
    const Drive* d = m.drive('d');
    ASSERT_NE(d, nullptr);
    // A relative host folder such as "data" is taken under the program folder.
    EXPECT_EQ(d->host, tm.program() / "data");
    EXPECT_EQ(d->type, DriveType::CdRom);
    EXPECT_EQ(d->label, "My Disc");
    // The quotes keep the comma in the host folder from splitting the value.
    EXPECT_EQ(m.drive('E')->host, fs::path("/srv/a,b"));
    EXPECT_EQ(m.drive('E')->label, "NET");
    EXPECT_EQ(m.drive('R')->type, DriveType::RamDisk);
    EXPECT_EQ(m.drive('C')->type, DriveType::Fixed);
    // This file maps no Z:, so none exists, unlike in the default file.
    EXPECT_EQ(m.drive('Z'), nullptr);
    // The trailing backslash on the Windows directory is dropped.
    EXPECT_EQ(m.windowsDirectory(), "D:\\WIN98");
    EXPECT_FALSE(m.isNT());
    // An empty Restart value, followed only by a comment, gives an empty command.
    EXPECT_EQ(m.restartCommand(), "");
    EXPECT_EQ(m.currentDirectory(), "C:\\");
    EXPECT_EQ(m.getEnv("tmp"), std::optional<std::string>("D:\\TEMP"));
    // An empty value in [Environment] hides the host variable of that name.
    EXPECT_EQ(m.getEnv("TESS_MASKED"), std::nullopt);
    EXPECT_EQ(m.getEnv("TESS_HOST_DIR"), std::nullopt);  // no drive holds /usr/lib
    ::unsetenv("TESS_MASKED");
    ::unsetenv("TESS_HOST_DIR");
}

TEST(MachineIni, EachMalformedEntryIsReportedAndSkipped) {
    TempMachine tm;
    const fs::path ini = tm.program() / "machine.ini";
    test::writeHostFile(ini,
                        "[Drives]\r\n"                      // 1
                        "C = /srv/c, fixed\r\n"             // 2
                        "CD = /srv/x\r\n"                   // 3
                        "1 = /srv/x\r\n"                    // 4
                        "D = /srv/d, floppy\r\n"            // 5
                        "E = , removable\r\n"               // 6
                        "c = /srv/other\r\n"                // 7
                        "just text\r\n"                     // 8
                        "[Windows\r\n"                      // 9
                        "Platform = xp\r\n"                 // 10
                        "[Windows]\r\n"                     // 11
                        "Platform = xp\r\n"                 // 12
                        "Directroy = C:\\WIN\r\n");         // 13
    std::vector<std::string> problems;
    Machine m = Machine::load(tm.program(), problems);
    const std::string at = ini.string() + ", line ";
    EXPECT_EQ(problems, (std::vector<std::string>{
                            at + "3: \"CD\" is not a drive letter",
                            at + "4: \"1\" is not a drive letter",
                            at + "5: unknown drive type \"floppy\" (fixed, removable, cdrom, "
                                 "remote or ramdisk)",
                            at + "6: no host folder for drive E:",
                            at + "7: drive C: is mapped twice",
                            at + "8: not a \"name = value\" line",
                            at + "9: missing \"]\" after the section name",
                            at + "12: Platform must be 9x or nt, not \"xp\"",
                            at + "13: unknown name \"Directroy\" in [Windows]",
                        }));
    ASSERT_EQ(m.drives().size(), 1u);
    EXPECT_EQ(m.drives()[0].host, fs::path("/srv/c"));
    // Both Platform lines are refused, so the platform stays nt.
    EXPECT_TRUE(m.isNT());  // the default stays
}

TEST(MachineIni, AHostFolderWithANulByteIsRefused) {
    // Found by fuzzing: "/\0\0p" was taken and the drive then served the host root.
    TempMachine tm;
    const fs::path ini = tm.program() / "machine.ini";
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL bytes in the string; a plain literal would end at the
    // first one.
    test::writeHostFile(ini, "[Drives]\r\nR = /\0\0p, ramdisk\r\nZ = /, fixed\r\n"s);
    std::vector<std::string> problems;
    Machine m = Machine::load(tm.program(), problems);
    EXPECT_EQ(problems, std::vector<std::string>{ini.string() + ", line 2: the host folder of drive R: holds a NUL byte"});
    ASSERT_EQ(m.drives().size(), 1u);
    EXPECT_EQ(m.drives()[0].letter, 'Z');
    // R: was dropped, so its root maps to nothing.
    EXPECT_FALSE(m.toHost("R:\\").has_value());
}

// Each test gets a fresh machine whose C: holds two long names that both shorten to PROGRA, and
// two names in Both that differ only in case.
class MachinePaths : public ::testing::Test {
protected:
    void SetUp() override {
        tm.write("c/WINDOWS/System.ini", "x");
        tm.write("c/Program Files/Long Name.txt", "x");
        tm.write("c/Program Data/x", "x");
        tm.write("c/Both/readme.TXT", "1");
        tm.write("c/Both/README.txt", "2");
    }
    TempMachine tm;
    // c gives the host path of a path relative to C:'s host folder.
    fs::path c(const std::string& rel) const { return tm.drive('C') / rel; }
};

TEST_F(MachinePaths, DosToHost) {
    Machine& m = tm.machine();
    struct Case {
        const char* dos;
        std::optional<fs::path> host;
    };
    // Cases cover case folding, "." and ".." with forward slashes, and new names kept as written.
    // Drive-only and relative paths resolve from C:\, PROGRA~1 here is Program Data, and an exact
    // case match beats another case variant. Climbing above the root, an unknown or invalid
    // letter, a UNC path and the empty string all give nullopt.
    const Case cases[] = {
        {"c:\\windows\\system.ini", c("WINDOWS/System.ini")},
        {"C:/WINDOWS/./TEMP/../System.INI", c("WINDOWS/System.ini")},
        {"C:\\WINDOWS\\NewDir\\New.TXT", c("WINDOWS/NewDir/New.TXT")},
        {"C:\\windows\\temp\\", c("WINDOWS/TEMP")},
        {"C:\\", tm.drive('C')},
        {"c:", tm.drive('C')},
        {"\\Windows", c("WINDOWS")},
        {"windows\\temp", c("WINDOWS/TEMP")},
        {"a:\\", tm.drive('A')},
        {"C:\\PROGRA~2\\longna~1.txt", c("Program Files/Long Name.txt")},
        {"C:\\progra~1\\X", c("Program Data/x")},
        {"C:\\Both\\ReadMe.Txt", c("Both/README.txt")},
        {"C:\\Both\\readme.TXT", c("Both/readme.TXT")},
        {"C:\\..\\etc", std::nullopt},
        {"C:\\WINDOWS\\..\\..", std::nullopt},
        {"Q:\\x", std::nullopt},
        {"1:\\x", std::nullopt},
        {"\\\\server\\share", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& cs : cases) EXPECT_EQ(m.toHost(cs.dos), cs.host) << cs.dos;

    // The new current directory is stored in upper case and keeps its trailing backslash.
    ASSERT_TRUE(m.setCurrentDirectory("c:\\windows\\"));
    EXPECT_EQ(m.currentDirectory(), "C:\\WINDOWS\\");
    EXPECT_EQ(m.toHost("..\\Both"), c("Both"));
    EXPECT_EQ(m.toHost("temp"), c("WINDOWS/TEMP"));
    EXPECT_EQ(m.toHost("A:x"), tm.drive('A') / "x");  // other drive: its root
    // A file and a missing folder are both refused, and the current directory stays as it was.
    EXPECT_FALSE(m.setCurrentDirectory("C:\\WINDOWS\\System.ini"));
    EXPECT_FALSE(m.setCurrentDirectory("C:\\NOWHERE"));
    EXPECT_EQ(m.currentDirectory(), "C:\\WINDOWS\\");
}

TEST_F(MachinePaths, TheCurrentFolderKeepsTheDriveItWasNamedOn) {
    // Caught by the machine.ini fuzz target: Z: (the host root) holds C:'s folder, and
    // "Z:\...\c\WINDOWS" became "Z:\WINDOWS\", C:'s path under Z:'s letter.
    Machine& m = tm.machine();
    // The Z: path is built from C:'s WINDOWS host path, with its slashes turned to backslashes.
    std::string viaZ = "Z:" + c("WINDOWS").string();
    std::replace(viaZ.begin(), viaZ.end(), '/', '\\');
    ASSERT_TRUE(m.setCurrentDirectory(viaZ));
    // The current directory keeps Z: and gets a trailing backslash.
    EXPECT_EQ(m.currentDirectory(), viaZ + "\\");
    // A relative name under that current directory finds the same host file as
    // C:\WINDOWS\System.ini.
    EXPECT_EQ(m.toHost("System.ini"), c("WINDOWS/System.ini"));
    // ".." also stays on Z:, so Both is reached through the same host folders.
    ASSERT_TRUE(m.setCurrentDirectory("..\\Both"));
    EXPECT_EQ(m.toHost("readme.TXT"), c("Both/readme.TXT"));
}

TEST_F(MachinePaths, HostToDos) {
    const Machine& m = tm.machine();
    EXPECT_EQ(m.toDos(c("WINDOWS/System.ini")), std::optional<std::string>("C:\\WINDOWS\\System.ini"));
    EXPECT_EQ(m.toDos(tm.drive('C')), std::optional<std::string>("C:\\"));
    // The ".." and the trailing slash are normalised away before the folder is matched.
    EXPECT_EQ(m.toDos(tm.drive('C') / "WINDOWS" / ".." / "Both/"),
              std::optional<std::string>("C:\\Both"));
    // /etc lies in no other drive here, so it is named through Z:, the host root.
    EXPECT_EQ(m.toDos("/etc/passwd"), std::optional<std::string>("Z:\\etc\\passwd"));
    EXPECT_EQ(m.toDos("/"), std::optional<std::string>("Z:\\"));

    // This machine is built directly with only C:, so it has no Y: or Z:.
    Machine noZ(tm.program(), {Drive{'C', tm.drive('C'), DriveType::Fixed, ""}}, "C:\\WINDOWS", false);
    EXPECT_EQ(noZ.toDos("/etc/passwd"), std::nullopt);
    // Without a program-folder drive, programFolderDos is empty.
    EXPECT_EQ(noZ.programFolderDos(), "");
    // If C: were /t/c, this path would be /t/cx/y: the name has the same prefix but is not inside
    // the folder.
    EXPECT_EQ(noZ.toDos(tm.drive('C').string() + "x/y"), std::nullopt);  // a sibling, not inside
}

TEST(MachineLabel, RewritesOnlyTheDriveLine) {
    TempMachine tm;
    const fs::path ini = tm.program() / "machine.ini";
    const std::string before = test::readHostFile(ini);
    // The lower-case letter names drive A:.
    ASSERT_TRUE(tm.machine().setVolumeLabel('a', "RESCUE"));
    EXPECT_EQ(tm.machine().drive('A')->label, "RESCUE");
    const std::string after = test::readHostFile(ini);
    std::string expected = before;
    // Only A:'s line changes, with the label added as a third field; the rest of the file stays
    // byte for byte the same.
    const std::string oldLine = "A = " + tm.drive('A').string() + ", removable\r\n";
    expected.replace(expected.find(oldLine), oldLine.size(),
                     "A = " + tm.drive('A').string() + ", removable, RESCUE\r\n");
    EXPECT_EQ(after, expected);
    // The label survives a reload, so it was written to the file.
    tm.reload();
    EXPECT_EQ(tm.machine().drive('A')->label, "RESCUE");

    // Refused cases: an unmapped letter, a 12-character label, and a label with a comma that would
    // split the drive value.
    EXPECT_FALSE(tm.machine().setVolumeLabel('Q', "X"));
    EXPECT_FALSE(tm.machine().setVolumeLabel('A', "TWELVE CHARS"));
    EXPECT_FALSE(tm.machine().setVolumeLabel('A', "A,B"));
    // An empty label is accepted and reads back as empty after the reload.
    ASSERT_TRUE(tm.machine().setVolumeLabel('C', ""));
    tm.reload();
    EXPECT_EQ(tm.machine().drive('C')->label, "");
}

TEST(MachineIni, HostFlagAndLabelInEitherOrder) {
    TempMachine tm;
    test::writeHostFile(tm.program() / "machine.ini",
                        "[Drives]\r\n"
                        "C = " + tm.drive('C').string() + ", fixed, WIN98\r\n"
                        "D = " + tm.drive('C').string() + ", cdrom, host, DISC\r\n"
                        "Y = ., fixed, HOST\r\n"
                        "Z = /, fixed, host  ; the host root\r\n"
                        "[Windows]\r\nPlatform = 9x\r\n");
    tm.reload();
    const Machine& m = tm.machine();
    struct Case {
        char letter;
        bool hostOnly;
        const char* label;
    } cases[] = {{'C', false, "WIN98"}, {'D', true, "DISC"}, {'Y', true, ""}, {'Z', true, ""}};
    for (const auto& c : cases) {
        ASSERT_NE(m.drive(c.letter), nullptr) << c.letter;
        EXPECT_EQ(m.drive(c.letter)->hostOnly, c.hostOnly) << c.letter;
        EXPECT_EQ(m.drive(c.letter)->label, c.label) << c.letter;
    }
    // onHostOnlyDrive takes a DOS path with a letter in any case; a path on an unmapped drive or
    // with no drive letter gives false.
    EXPECT_TRUE(m.onHostOnlyDrive("y:\\Backups\\"));
    EXPECT_FALSE(m.onHostOnlyDrive("C:\\TESSARON\\"));
    EXPECT_FALSE(m.onHostOnlyDrive("Q:\\"));
    EXPECT_FALSE(m.onHostOnlyDrive("\\relative"));

    // A new label keeps the flag.
    ASSERT_TRUE(tm.machine().setVolumeLabel('Z', "ROOT"));
    tm.reload();
    // Rewriting Z:'s label keeps its host flag alongside the new label.
    EXPECT_TRUE(tm.machine().drive('Z')->hostOnly);
    EXPECT_EQ(tm.machine().drive('Z')->label, "ROOT");
}

TEST(MachineIni, TheMachineFolder) {
    TempMachine tm;
    const fs::path progOnC = tm.drive('C') / "Program Files" / "Tessaron";
    fs::create_directories(progOnC);
    // Every row uses the same drive lines, with C: and the host root on Z:.
    const std::string drives = "[Drives]\r\nC = " + tm.drive('C').string() + ", fixed\r\nZ = /, fixed, host\r\n";
    struct Case {
        const char* what;
        fs::path prog;
        std::string windows;
        std::string expected;
        bool problem = false;
    } cases[] = {
        {"program folder on C:", progOnC, "[Windows]\r\nDirectory = C:\\WINDOWS\r\n", "C:\\Program Files\\Tessaron\\"},
        {"elsewhere", tm.program(), "[Windows]\r\nDirectory = C:\\WINDOWS\r\n", "C:\\TESSARON\\"},
        {"named", tm.program(), "[Windows]\r\nProgramFolder = c:\\Tools\\TESS\\\r\n", "C:\\Tools\\TESS\\"},
        {"named on C: although the folder is there", progOnC, "[Windows]\r\nProgramFolder = C:\\TS\r\n", "C:\\TS\\"},
        {"Windows drive unmapped", tm.program(), "[Windows]\r\nDirectory = D:\\WINDOWS\r\n",
         tm.machine().toDos(tm.program()).value_or("?") + "\\"},
        {"no DOS path", tm.program(), "[Windows]\r\nProgramFolder = TESSARON\r\n", "C:\\TESSARON\\", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row overwrites machine.ini in its own program folder before that folder is loaded.
        test::writeHostFile(c.prog / "machine.ini", drives + c.windows);
        std::vector<std::string> problems;
        Machine m = Machine::load(c.prog, problems);
        EXPECT_EQ(m.machineFolderDos(), c.expected);
        EXPECT_EQ(problems.size(), c.problem ? 1u : 0u);
        if (c.problem && !problems.empty()) {
            // The single problem must name the ProgramFolder key.
            EXPECT_NE(problems[0].find("ProgramFolder"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tess::platform
