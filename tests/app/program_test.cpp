// Runs of the real executable on throw-away machines.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/machine_description.h"
#include "platform/registry.h"
#include "support/disk_images.h"
#include "support/temp_machine.h"

namespace tess {
namespace {

struct RunResult {
    int status = -1;
    std::string err;
};

// env: the display variables the run gets (none by default).
RunResult runProgram(const std::filesystem::path& home, const std::string& args = {}, const std::string& env = {}) {
    // The error file sits beside the home folder rather than inside it, named after that folder: a
    // home of /tmp/m/prog gives /tmp/m/prog.stderr.txt. This keeps it out of the program folder's
    // own files.
    auto errFile = home.parent_path() / (home.filename().string() + ".stderr.txt");
    // env -u clears every display variable, so a run starts without a display unless the caller's
    // env text (spliced in before TESSARON_HOME) sets one. timeout ends a hung run after 120
    // seconds with its own status 124. Standard input from /dev/null means any prompt reads end of
    // input instead of waiting.
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TESSARON_FORCE_GUI " + env +
                      " TESSARON_HOME='" + home.string() + "' timeout 120 '" + std::string(TESSARON_EXE) + "' " + args +
                      " 2>'" + errFile.string() + "' </dev/null";
    // std::system returns a wait status, not the exit code; WIFEXITED and WEXITSTATUS unpack it.
    int rc = std::system(cmd.c_str());
    RunResult r;
    // A run ended by a signal reports -1, which no test expects, so it always fails the status
    // check.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    // The captured text is read and the file deleted before returning, so each run's messages are
    // read on their own.
    r.err = test::readHostFile(errFile);
    std::filesystem::remove(errFile);
    return r;
}

// With no display and no arguments the program still starts and exits 0. It says on standard error
// that there is no display, and writes the settings file with the version and the Info section of
// Windows and temporary folders in DOS form.
TEST(Program, StartsUpToTheCatalogueWithoutADisplay) {
    test::TempMachine tm;
    // Gives drive C: a Windows folder with a WIN.INI before the start.
    tm.write("c/WINDOWS/WIN.INI", "[windows]\r\n");
    auto r = runProgram(tm.program());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
    std::string ini = tm.read("prog/Tessaron.ini");
    EXPECT_NE(ini.find("Version=5.01\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Info]"), std::string::npos);
    // Folder values are matched with their trailing backslash and CRLF line end, so a value
    // written without either fails here.
    EXPECT_NE(ini.find("WinDir=C:\\WINDOWS\\\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("TempDir=C:\\WINDOWS\\TEMP\\\r\n"), std::string::npos) << ini;
}

// Without a machine.ini the program writes a default one and carries on. The test only checks that
// the text contains "Z = /" and "nt", and that settings were written.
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

// Replaces only the first occurrence of from, so from must be unique in the default machine.ini.
// The fatal ASSERT_NE ends only this helper, not the calling test, which then runs on an unedited
// file.
void editMachineIni(test::TempMachine& tm, const std::string& from, const std::string& to) {
    std::string ini = tm.read("prog/machine.ini");
    auto at = ini.find(from);
    ASSERT_NE(at, std::string::npos) << ini;
    ini.replace(at, from.size(), to);
    tm.write("prog/machine.ini", ini);
}

// A two-letter drive name is inserted after the Z line. The run still exits 0 but names the file
// and line of the bad entry. The expected number 5 follows from the lines that come before Z in
// the default machine.ini.
TEST(Program, NamesTheLineOfAMalformedMachineEntry) {
    test::TempMachine tm;
    editMachineIni(tm, "Z = /, fixed\r\n", "Z = /, fixed\r\nQQ = /nowhere, fixed\r\n");
    auto r = runProgram(tm.program());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("machine.ini, line 5"), std::string::npos) << r.err;
}

// This process holds the instance lock on the program folder, so the run must see a second copy,
// exit nonzero with both parts of the refusal, and write no settings.
TEST(Program, RefusesASecondInstance) {
    test::TempMachine tm;
    platform::InstanceLock first(tm.program());
    ASSERT_TRUE(first.held());
    auto r = runProgram(tm.program());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Tessaron Already Running"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("You can not run 2 copies at the same time."), std::string::npos) << r.err;
    // An empty read is taken to mean the refused run never reached the point of writing settings.
    EXPECT_TRUE(tm.read("prog/Tessaron.ini").empty()) << "nothing may run after the refusal";
}

// TMP names the Windows folder itself and TEMP a drive root. Both candidates are rejected, so the
// chosen folder falls back to drive Z:, checked here only by its "Z:\" prefix.
TEST(Program, TemporaryFolderSkipsTheWindowsFolderAndTheRoot) {
    test::TempMachine tm;
    // The from text must match the default machine.ini byte for byte, including the empty TEMP
    // line and CRLF ends, or editMachineIni fails.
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
    // The whole machine.ini is replaced: C: maps the program folder itself, there is no Z: drive,
    // and both TMP and TEMP are empty.
    tm.write("prog/machine.ini", "[Drives]\r\nC = " + tm.program().string() +
                                     ", fixed\r\n[Windows]\r\nDirectory = C:\\WINDOWS\r\nPlatform = 9x\r\n"
                                     "[Environment]\r\nTMP =\r\nTEMP =\r\n");
    auto r = runProgram(tm.program());
    // Only a nonzero status is required, with the fatal error text, and no settings file is
    // written.
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Tessaron Fatal Error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Could not find or create a valid temp directory!"), std::string::npos) << r.err;
    EXPECT_EQ(tm.read("prog/Tessaron.ini"), "") << "the settings are never read";
}

TEST(Program, NamesTheDriveOfAMissingOrWrongFolderAndRefusesAnUnusableMachine) {
    struct Case {
        const char* what;
        std::string from, to;  // machine.ini edit; "{X}" is the test's root
        int status;
        std::string said;
    };
    // Each case edits the default machine.ini and expects an exact message. A missing folder or an
    // unmapped Windows drive refuses with status 1; a drive mapped to a file is only reported, and
    // the run exits 0.
    const Case cases[] = {
        {"missing drive C: folder", "/c, fixed", "/gone, fixed", 1,
         "Drive C: of machine.ini is the host folder {X}/gone, which does not exist."},
        {"a drive that is a file", "Z = /, fixed\r\n", "Z = /, fixed\r\nD = {X}/afile, fixed\r\n", 0,
         "Drive D: of machine.ini is {X}/afile, which is not a folder."},
        {"Windows on an unmapped drive", "Directory = C:\\WINDOWS", "Directory = Q:\\WINDOWS", 1,
         "The Windows folder Q:\\WINDOWS is on drive Q:, which machine.ini does not map."},
    };
    // Each case gets its own fresh TempMachine, so no edit carries over to the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempMachine tm;
        // A plain file at the machine's root, used by the drive-that-is-a-file case; it is written
        // in every case because each case has a new root.
        tm.write("afile", "not a folder");
        // fill swaps every "{X}" for this case's root path, so the edit text and the expected
        // message name the same folder.
        auto fill = [&](std::string t) {
            for (std::size_t at; (at = t.find("{X}")) != std::string::npos;) t.replace(at, 3, tm.root().string());
            return t;
        };
        editMachineIni(tm, fill(c.from), fill(c.to));
        auto r = runProgram(tm.program());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(fill(c.said)), std::string::npos) << r.err;
        // Only refused runs must stop before the settings are read; the reporting case goes on and
        // may write them.
        if (c.status != 0) {
            EXPECT_EQ(tm.read("prog/Tessaron.ini"), "") << "refused before anything is read";
        }
    }
}

// Runs a shell command; true when it succeeded.
bool shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// A small tmpfs mounted over a folder for one test, keeping what the folder held.
// Needs the right to mount (root); mounted() says whether it could be done.
class SmallDisk {
public:
    // Copies the folder aside with cp -a and mounts a tmpfs of the given size over it. It then
    // copies the saved contents into the mount, remounts read-only if asked, and deletes the copy.
    // If the first copy fails, nothing is mounted and mounted() is false. A failed mount leaves
    // the folder as it was.
    SmallDisk(const std::filesystem::path& folder, const char* size, bool readOnly = false) : folder_(folder) {
        const auto saved = folder.string() + ".saved";
        std::filesystem::create_directories(folder);
        if (!shell("cp -a '" + folder.string() + "' '" + saved + "'")) return;
        mounted_ = shell(std::string("mount -t tmpfs -o size=") + size + " tmpfs '" + folder.string() + "'");
        // Copying "saved/." puts the contents, hidden files included, into the folder instead of
        // nesting a saved folder inside it.
        if (mounted_) shell("cp -a '" + saved + "/.' '" + folder.string() + "/'");
        // A read-only disk reports mounted only when the read-only remount also succeeds.
        if (mounted_ && readOnly) mounted_ = shell("mount -o remount,ro '" + folder.string() + "'");
        std::filesystem::remove_all(saved);
    }
    ~SmallDisk() {
        // A lazy unmount detaches the tmpfs even if a file in it is still open. Everything written
        // to the small disk is lost and the folder's original contents show again.
        if (mounted_) shell("umount -l '" + folder_.string() + "'");
    }
    bool mounted() const { return mounted_; }
    // Writes a filler file until the disk is full.
    void fill() const {
        // Writes 4096-byte blocks and flushes each one, so a full disk shows up as a failed write
        // or flush and ends the loop. The filler file stays, so the disk stays full for the rest
        // of the test; a 64k disk takes at most 16 such blocks.
        std::ofstream out(folder_ / "FILLER.BIN", std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

// The program folder is a 1 MB read-only tmpfs. The run must fail with status 1 and say the folder
// cannot be written, and must not report another running copy.
TEST(Program, ReadOnlyProgramFolderIsNotASecondInstance) {
    test::TempMachine tm;
    SmallDisk disk(tm.program(), "1m", true);
    if (!disk.mounted()) GTEST_SKIP() << "a read-only folder needs the right to mount";
    // "/s" gives the run a backup to attempt, so the run does more than start up and can meet the
    // write failure.
    auto r = runProgram(tm.program(), "/s");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("The program folder " + tm.program().string() + " cannot be written:"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Already Running"), std::string::npos) << r.err;
}

// A Windows 98 machine with its system files, LHA in C:\LHA\ and the backups in
// C:\BAK\: folders whose short names cannot change while other tests come and go
// beside the program folder in /tmp.
class ProgramRun : public ::testing::Test {
protected:
    // Each test gets a fresh fixture and so a fresh machine; nothing made by one test is seen by
    // another.
    test::TempMachine tm;
    // Eight system files, as path and content pairs under the machine's root. The restore test's
    // count of "8 system file(s)" matches this table.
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
    // Runs the program on this fixture's folder; env is passed through to runProgram.
    RunResult run(const std::string& args, const std::string& env = {}) { return runProgram(tm.program(), args, env); }
    std::string ini(const std::string& section, const std::string& key) {
        std::string text = tm.read("prog/Tessaron.ini");
        auto at = text.find("[" + section + "]\r\n");
        if (at == std::string::npos) return "<none>";
        auto end = text.find("\r\n[", at);
        std::string body = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The key is searched with a leading CRLF, so "Used" does not match "NotUsed"; the first
        // key still matches because the header itself ends in CRLF.
        auto k = body.find("\r\n" + key + "=");
        if (k == std::string::npos) return "<none>";
        // Skips the CRLF, the key and the equals sign, 2 + key length + 1 characters. In
        // "\r\nUsed=True", k moves 7 places from the CR to the T. A value on the last line without
        // CRLF runs to the end of the body.
        k += key.size() + 3;
        return body.substr(k, body.find("\r\n", k) - k);
    }
    // Settings text with keys put at the start of its section General.
    static std::string withGeneral(std::string text, const std::string& keys) {
        // 11 is the length of "[General]" plus CRLF, so the keys land first in the section. The
        // text must hold a General section, or the npos from find makes insert throw.
        return text.insert(text.find("[General]\r\n") + 11, keys);
    }
    // Checks only that the file exists in C:\BAK, not its contents.
    bool inBackups(const std::string& name) const { return std::filesystem::exists(tm.drive('C') / "BAK" / name); }
};

// A system-only backup. The first archive is Backup00.lzh while its record is section Backup01;
// the record marks the system part and no custom drives. The Info section keeps the command line
// as given.
TEST_F(ProgramRun, SystemSwitchMakesASystemBackup) {
    auto r = run("/s");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(inBackups("Backup00.lzh")) << r.err;
    EXPECT_EQ(ini("Backup01", "Used"), "True");
    EXPECT_EQ(ini("Backup01", "SysFiles"), "True");
    EXPECT_EQ(ini("Backup01", "CustDrives"), "");
    EXPECT_EQ(ini("Info", "CmdLine"), "/s");
}

// "/a" with a description makes both parts under that description. The custom archive's name
// carries the number and the drive letter: Cust00C.zip for drive C.
TEST_F(ProgramRun, AllSwitchWithANameMakesAFullBackupUnderThatName) {
    auto r = run("/a Before the update");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ini("Backup01", "Desc"), "Before the update");
    EXPECT_EQ(ini("Backup01", "SysFiles"), "True");
    EXPECT_EQ(ini("Backup01", "CustDrives"), "C");
    EXPECT_TRUE(inBackups("Backup00.lzh"));
    EXPECT_TRUE(inBackups("Cust00C.zip"));
}

// After a first backup, the program's registry file gets StartOpt "B" under its CurrentVersion
// key. A countdown run with /d0 must then find nothing due: no second record and no Backup01.lzh.
// The settings' Info section ends up with the same StartOpt value.
TEST_F(ProgramRun, CountdownRunMakesNoBackupWhenNoneIsDue) {
    ASSERT_EQ(run("/s").status, 0);
    platform::RegistryFile reg(tm.program() / "Tessaron.reg");
    // The write goes to Tessaron.reg in the program folder, which the run reads; the fatal check
    // stops the test if the value could not be stored.
    ASSERT_TRUE(reg.writeString("HKEY_LOCAL_MACHINE\\Software\\Corvane\\Tessaron\\CurrentVersion", "StartOpt", "B"));
    auto r = run("/s /d0");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("No backup is due."), std::string::npos) << r.err;
    EXPECT_EQ(ini("Backup02", "Used"), "<none>");
    EXPECT_FALSE(inBackups("Backup01.lzh"));
    EXPECT_EQ(ini("Info", "StartOpt"), "B");
}

// Two system backups with different descriptions are made, two system files are damaged, and the
// restore picks the earlier one by its description. Both files must come back with the fixture's
// contents.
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

    // An unknown description and a missing description both end nonzero with their own messages;
    // the second message holds a newline.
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
    // "s" lacks its slash and "/x" is unknown. The inner single quotes make the shell pass "/q3
    // name" as one argument. Each must end with status 2.
    for (const char* args : {"s", "/x", "'/q3 name'"}) {
        auto r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("Bad command line:\n"), std::string::npos) << r.err;
    }
    // Since no run had a valid command line, no backup record may exist.
    EXPECT_EQ(ini("Backup01", "Used"), "<none>");
}

// A platform that draws nowhere, set for a whole server, is no display: the run
// follows the rules without one instead of waiting on windows nobody sees.
TEST_F(ProgramRun, InvisiblePlatformsRunAsWithoutADisplay) {
    // Each platform name, set together with DISPLAY, must behave exactly like having no display. A
    // bad command line still gives 2, and an idle start gives 0 with the no-display notice.
    for (const char* platform : {"offscreen", "minimal"}) {
        SCOPED_TRACE(platform);
        const std::string env = std::string("DISPLAY=:0 QT_QPA_PLATFORM=") + platform;
        auto bad = run("s", env);
        EXPECT_EQ(bad.status, 2) << bad.err;
        EXPECT_NE(bad.err.find("Bad command line:\n"), std::string::npos) << bad.err;
        auto idle = run("", env);
        EXPECT_EQ(idle.status, 0) << idle.err;
        EXPECT_NE(idle.err.find("display"), std::string::npos) << idle.err;
    }
    // A backup asks nobody and says how it went.
    auto made = run("/s Offscreen", "QT_QPA_PLATFORM=offscreen");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(ini("Backup01", "Desc"), "Offscreen");
}

TEST_F(ProgramRun, DamagedSettingsNeverCostTheGoodState) {
    ASSERT_EQ(run("/s Good state").status, 0);
    // The first archive's bytes are kept, to prove later that the reset did not overwrite it.
    const std::string good = tm.read("c/BAK/Backup00.lzh");
    // A non-boolean UseAlt makes the settings unreadable, which triggers the reset path.
    tm.write("prog/Tessaron.ini", withGeneral(tm.read("prog/Tessaron.ini"), "UseAlt=maybe\r\n"));
    tm.write("c/WINDOWS/WIN.INI", "[windows]\r\nchanged=1\r\n");

    auto r = run("/s");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("All settings will be reset!"), std::string::npos) << r.err;
    // The copy Tessaron.000 keeps the old settings text, including the first record's description.
    EXPECT_EQ(tm.read("c/BAK/Backup00.lzh"), good);
    EXPECT_NE(tm.read("prog/Tessaron.000").find("Desc=Good state"), std::string::npos);
    // PathBak was read before the damaged value and stays; the reset catalogue gets
    // the copy's record back, and the new backup takes the next number.
    EXPECT_NE(r.err.find("Backups listed again from "), std::string::npos) << r.err;
    EXPECT_EQ(ini("Backup01", "Name"), "Backup00.lzh");
    EXPECT_EQ(ini("Backup01", "Desc"), "Good state");
    EXPECT_TRUE(inBackups("Backup01.lzh")) << r.err;
    EXPECT_EQ(ini("Backup02", "Name"), "Backup01.lzh");
    EXPECT_EQ(ini("General", "NextBak"), "2");
}

TEST_F(ProgramRun, WideSettingsFileIsReportedAndItsNamesStayTaken) {
    ASSERT_EQ(run("/s Good state").status, 0);
    const std::string good = tm.read("c/BAK/Backup00.lzh");
    // A UTF-16 little-endian byte order mark, then each byte of the settings followed by a zero
    // byte. For this ASCII text that is the UTF-16 form of the same settings.
    std::string wide = "\xFF\xFE";
    for (char c : tm.read("prog/Tessaron.ini")) wide += std::string{c, '\0'};
    tm.write("prog/Tessaron.ini", wide);

    auto r = run("/s");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Tessaron.ini is not ANSI text"), std::string::npos) << r.err;
    EXPECT_EQ(tm.read("c/BAK/Backup00.lzh"), good);
    // The copy must hold the wide file byte for byte.
    EXPECT_EQ(tm.read("prog/Tessaron.000"), wide);
    // Every setting was reset, but the backup folder the copy names is taken back
    // with its record: Backup00 stays listed, and the new backup goes beside it.
    EXPECT_FALSE(std::filesystem::exists(tm.program() / "Backup01.lzh"));
    EXPECT_TRUE(inBackups("Backup01.lzh")) << r.err;
    EXPECT_EQ(ini("Backup01", "Name"), "Backup00.lzh");
    EXPECT_EQ(ini("Backup01", "Desc"), "Good state");
    EXPECT_EQ(ini("Backup02", "Name"), "Backup01.lzh");
}

// One backup of each kind is allowed, and the single existing record is locked. A run fails only
// when it would write a part whose locked record is at its maximum. A custom-only locked record
// blocks "/c" but not "/s" or "/b", and a locked system record does not block "/c".
TEST_F(ProgramRun, LockCheckLooksOnlyAtThePartsWritten) {
    struct Row {
        const char* args;
        const char* record;  // the one backup, locked, at its maximum
        int status;
    } rows[] = {
        {"/s", "Name=Backup40\r\nSysFiles=False\r\nCustDrives=C\r\nLockCust=True\r\n", 0},
        {"/b", "Name=Backup40\r\nSysFiles=False\r\nCustDrives=C\r\nLockCust=True\r\n", 0},
        {"/c", "Name=Backup41.lzh\r\nSysFiles=True\r\nLock=True\r\n", 0},
        {"/c", "Name=Backup40\r\nSysFiles=False\r\nCustDrives=C\r\nLockCust=True\r\n", 1},
    };
    // Each row writes settings fresh from this base, so a record added by an earlier row does not
    // affect the next.
    const std::string base = tm.read("prog/Tessaron.ini");
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.args) + " " + row.record);
        // The General keys go first in their section; the single record is appended after the
        // fixture's custom group.
        tm.write("prog/Tessaron.ini",
                 withGeneral(base, "Version=5.01\r\nMaxBak=1\r\nMaxBakCust=1\r\nSchedBak=2\r\n") +
                     "[Backup01]\r\nUsed=True\r\nNewCust=True\r\nDate=01-May-1999 10:00:00\r\n" + row.record);
        auto r = run(row.args);
        // Only success versus failure is compared, not the exact nonzero status.
        EXPECT_EQ(r.status == 0, row.status == 0) << r.err;
        EXPECT_EQ(r.err.find("You must Unlock a custom backup") != std::string::npos, row.status != 0) << r.err;
        // A second record exists exactly when the run was allowed to make a backup.
        EXPECT_EQ(ini("Backup02", "Used"), row.status == 0 ? "True" : "<none>");
    }
}

// The record's Name points out of the backup folder, and MaxBak is not a number. Both are
// reported, the outside file keeps its contents, MaxBak falls back to 5, and the system backup is
// still made.
TEST_F(ProgramRun, HostileRecordNameAndUnreadableMaximumAreSaid) {
    tm.write("c/victim.txt", "victim");
    tm.write("prog/Tessaron.ini", withGeneral(tm.read("prog/Tessaron.ini"), "Version=5.01\r\nMaxBak=ten\r\nUsedBak=1\r\n") +
                                      "[Backup01]\r\nUsed=True\r\nNewCust=True\r\nSysFiles=True\r\n"
                                      "Date=01-May-1999 10:00:00\r\nName=..\\victim.txt\r\n");
    auto r = run("/s");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tm.read("c/victim.txt"), "victim");
    EXPECT_NE(r.err.find("names \"..\\victim.txt\", which is not a backup file name"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"MaxBak=ten\" in section [General] is not a whole number from 1 to 20; 5 is used."),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(inBackups("Backup00.lzh"));
}

// A command-line backup that meets a running copy ends with status 3 and makes no archive.
TEST_F(ProgramRun, ASecondInstanceMakesNoBackup) {
    platform::InstanceLock first(tm.program());
    ASSERT_TRUE(first.held());
    auto r = run("/s");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Tessaron Already Running"), std::string::npos) << r.err;
    EXPECT_FALSE(inBackups("Backup00.lzh"));
}

// What an unattended restore or backup did not do shows in its exit status.
TEST_F(ProgramRun, RestoreExitStatusSaysWhetherEverythingWasRestored) {
    // Backup01 is a full backup described "Full" and Backup02 a custom-only one described "Mine";
    // the cases restore them by these descriptions.
    ASSERT_EQ(run("/a Full").status, 0);
    ASSERT_EQ(run("/c Mine").status, 0);
    struct Case {
        const char* what;
        const char* args;
        std::function<void()> before;
        int status;
        std::string said;
    };
    // The cases share one machine and run in order. The third renames the system archive away, the
    // fourth renames it back and deletes the custom archive, and the fifth writes a non-zip file
    // under that name. Reordering them breaks their setup.
    const Case cases[] = {
        // Nobody can mark custom files: all of them are restored ("CustRestAll" is off).
        {"all custom files", "/r Full", [] {}, 0, "Restored: 8 system file(s) and 1 custom file(s)."},
        {"custom-only backup", "/r Mine", [] {}, 0, "Restored: 0 system file(s) and 1 custom file(s)."},
        // A part whose archive is gone is not restored, whatever the other part did.
        {"system archive missing", "/r Full",
         [&] { std::filesystem::rename(tm.drive('C') / "BAK" / "Backup00.lzh", tm.drive('C') / "BAK" / "B00.SAV"); },
         1, "Not restored: 8 system file(s) and 0 custom file(s)."},
        {"custom archive missing", "/r Full",
         [&] {
             std::filesystem::rename(tm.drive('C') / "BAK" / "B00.SAV", tm.drive('C') / "BAK" / "Backup00.lzh");
             std::filesystem::remove(tm.drive('C') / "BAK" / "Cust00C.zip");
         },
         1, "Not restored: 0 system file(s) and 1 custom file(s)."},
        {"corrupt custom archive", "/r Full", [&] { tm.write("c/BAK/Cust00C.zip", "not a zip archive"); }, 1,
         "Not restored: 0 system file(s) and 1 custom file(s)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The data file is changed before each case, so a full restore shows as its original
        // "notes" contents again.
        tm.write("c/DATA/NOTES.TXT", "changed");
        c.before();
        auto r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // The same summary must also reach the log, not only standard error.
        EXPECT_NE(tm.read("prog/Tessaron.log").find(c.said), std::string::npos);
        if (c.status == 0) {
            EXPECT_EQ(tm.read("c/DATA/NOTES.TXT"), "notes");
        }
    }
}

// A Windows folder that machine.ini names but that does not exist is a wrong
// description of the machine, not a backup with files left out.
TEST_F(ProgramRun, MissingWindowsFolderRefusesASystemBackupAndNamesIt) {
    // Directory now names C:\NOWIN, which does not exist on drive C:.
    std::string machine = tm.read("prog/machine.ini");
    const std::string windows = "Directory = C:\\WINDOWS";
    machine.replace(machine.find(windows), windows.size(), "Directory = C:\\NOWIN");
    tm.write("prog/machine.ini", machine);
    const std::string said = "The folder C:\\NOWIN\\, which holds system files, does not exist, so no backup was made.";
    struct Row {
        const char* args;
        int status;
        const char* archive;  // made, or not
    } rows[] = {{"/s", 1, "Backup00.lzh"}, {"/a", 1, "Cust00C.zip"}, {"/c", 0, "Cust00C.zip"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        auto r = run(row.args);
        EXPECT_EQ(r.status, row.status) << r.err;
        // The refusal text must appear exactly on the refused rows.
        EXPECT_EQ(r.err.find(said) != std::string::npos, row.status != 0) << r.err;
        EXPECT_EQ(inBackups(row.archive), row.status == 0);
        EXPECT_EQ(ini("Backup01", "Used"), row.status == 0 ? "True" : "<none>");
    }
}

// Runs that make no backup leave their reason where a scheduled run's outcome is
// looked for, not only on a standard error nobody reads.
TEST_F(ProgramRun, RunsThatMakeNoBackupSayWhyInTheLog) {
    // The first backup means a later countdown run with start option "B" finds nothing due.
    ASSERT_EQ(run("/s").status, 0);
    platform::RegistryFile reg(tm.program() / "Tessaron.reg");
    ASSERT_TRUE(reg.writeString("HKEY_LOCAL_MACHINE\\Software\\Corvane\\Tessaron\\CurrentVersion", "StartOpt", "B"));
    const std::string settings = tm.read("prog/Tessaron.ini");
    struct Row {
        const char* what;
        std::string args;
        std::function<void()> before;
        std::vector<std::string> logged;
    };
    // Holds the lock taken by the "another instance" row until the next row's setup releases it,
    // so that row order matters.
    std::unique_ptr<platform::InstanceLock> other;
    const Row rows[] = {
        {"not due", "/s /d0", [] {}, {"No backup is due."}},
        {"bad command line", "/x", [] {}, {"Tessaron Error: Bad command line:\n    /x"}},
        {"restore without a name", "/r", [] {}, {"Tessaron Error: You must provide a backup description"}},
        {"another instance", "/s",
         [&] {
             other = std::make_unique<platform::InstanceLock>(tm.program());
             // A failed ASSERT inside the lambda ends only the lambda; the row still runs.
             ASSERT_TRUE(other->held());
         },
         {"Tessaron Already Running: A second copy of"}},
        {"settings reset", "/b /d0",
         [&] {
             other.reset();
             // The damaged settings are built from the text saved after the first backup, not from
             // whatever the earlier rows left.
             tm.write("prog/Tessaron.ini", withGeneral(settings, "UseAlt=maybe\r\n"));
         },
         {"Error Reading INI File: The settings file ", "could not be read: Type mismatch reading \"UseAlt\"",
          "Error Reading INI File: Tessaron.ini file has been backed up to:", "All settings will be reset!"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The log is deleted before each row, so each row's checks see only that run's lines.
        std::filesystem::remove(tm.program() / "Tessaron.log");
        row.before();
        // The exit status is not checked here; only the logged reasons are.
        auto r = run(row.args);
        const std::string log = tm.read("prog/Tessaron.log");
        for (const std::string& text : row.logged) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

// A 64k tmpfs at C:\FULL is filled and used as the custom backup folder. A full backup keeps its
// system part but records no custom drive. A custom-only backup reports the write failure with its
// folder, and neither of the two other messages.
TEST_F(ProgramRun, BackupOntoAFullDiskSaysSoAndFails) {
    SmallDisk disk(tm.drive('C') / "FULL", "64k");
    if (!disk.mounted()) GTEST_SKIP() << "a full disk needs the right to mount a tmpfs";
    disk.fill();
    std::string settings = tm.read("prog/Tessaron.ini");
    // The key goes in front of "[Custom]", so it becomes the last line of the General section; 8
    // is the length of "[Custom]".
    settings.replace(settings.find("[Custom]"), 8, "PathCust=C:\\FULL\\\r\n[Custom]");
    tm.write("prog/Tessaron.ini", settings);

    auto r = run("/a Full");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("There is not enough space on the disk."), std::string::npos) << r.err;
    EXPECT_EQ(ini("Backup01", "SysFiles"), "True") << "the system part is kept";
    EXPECT_EQ(ini("Backup01", "CustDrives"), "");

    r = run("/c Only custom");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("The custom backup file could not be written:\nC:\\FULL\\\n\nThere is not enough space"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Nothing to do!"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Unable to open file."), std::string::npos) << r.err;
}

// The registry copy of a restore onto a full drive fails: the restore says so, and
// Windows is not left to install the registry of an earlier restore.
TEST_F(ProgramRun, RestoreOntoAFullDriveLeavesNoRenameEntry) {
    // Moving TMP to C:\STAGE keeps the temporary folder off the small disk that is filled later.
    editMachineIni(tm, "TMP = C:\\WINDOWS\\TEMP", "TMP = C:\\STAGE");
    std::filesystem::create_directories(tm.drive('C') / "STAGE");
    // A 256k tmpfs over the Windows folder; SmallDisk copies the fixture's files into it.
    SmallDisk disk(tm.drive('C') / "WINDOWS", "256k");
    if (!disk.mounted()) GTEST_SKIP() << "a full drive needs the right to mount a tmpfs";
    ASSERT_EQ(run("/s First").status, 0);
    // The second backup holds a 64 KiB System.dat, distinct from the first backup's text.
    tm.write("c/WINDOWS/SYSTEM.DAT", std::string(64 * 1024, 'R'));
    ASSERT_EQ(run("/s Second").status, 0);

    // Restoring the first backup queues the registry through a Wininit.ini rename entry. The copy
    // System.da~ holds the first backup's registry.
    auto r = run("/r First");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(tm.read("c/WINDOWS/Wininit.ini").find("System.dat=C:\\WINDOWS\\System.da~"), std::string::npos);
    ASSERT_EQ(tm.read("c/WINDOWS/System.da~"), "system registry");

    // With the Windows drive full, copying the 64 KiB registry fails. The restore must report it,
    // count both registry files as not restored, and leave no rename entry for either file.
    disk.fill();
    r = run("/r Second");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Can not copy file:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("There is not enough space on the disk."), std::string::npos) << r.err;
    // User.dat is not queued without its System.dat.
    EXPECT_NE(r.err.find("Not restored: 2 system file(s)"), std::string::npos) << r.err;
    EXPECT_EQ(tm.read("c/WINDOWS/Wininit.ini").find("System.dat="), std::string::npos)
        << tm.read("c/WINDOWS/Wininit.ini");
    EXPECT_EQ(tm.read("c/WINDOWS/Wininit.ini").find("User.dat="), std::string::npos)
        << tm.read("c/WINDOWS/Wininit.ini");
    // System.da~ must no longer hold the first restore's registry, so a later Windows start has no
    // earlier copy to install.
    EXPECT_NE(tm.read("c/WINDOWS/System.da~"), "system registry") << "the first backup's registry is not left behind";
    EXPECT_NE(tm.read("prog/Tessaron.log").find("Can not copy file:"), std::string::npos);
}

}  // namespace
}  // namespace tess

namespace tess {
namespace {

// --help and --version answer on standard output before anything else runs: not
// even a missing program folder stops them, and nothing is written.
TEST(Program, AnswersHelpAndVersionOnStandardOutput) {
    // The program folder path is never created, so the test shows that help and version need none
    // and make none.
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
        {"--help", "Usage: tessaron ", "--rescue        create or update the rescue diskette"},
        {"--help", "Usage: tessaron ", "--setup         describe the machine again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto out = tm.root() / "stdout.txt";
        // runProgram is bypassed here, so standard output and standard error both go to one file
        // that is checked for the answer.
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY TESSARON_HOME='" + nowhere.string() + "' '" +
                                std::string(TESSARON_EXE) + "' " + c.args + " >'" + out.string() +
                                "' 2>&1 </dev/null";
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 0);
        const std::string text = test::readHostFile(out);
        // rfind at position 0 is a starts-with test: the answer must begin with the expected text.
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
        EXPECT_NE(text.find(c.holds), std::string::npos) << text;
        EXPECT_EQ(text.back(), '\n');
        // Neither option may create the program folder.
        EXPECT_FALSE(std::filesystem::exists(nowhere));
    }
}

// An installed program keeps its folder deep in the home folder, off the machine:
// the default paths (backups and LHA) are in the program folder on the machine's
// drive C:, made at start, and the compressor's command line fits DOS's 126
// characters.
TEST_F(ProgramRun, DeepProgramFolderWithDefaultPathsMakesABackup) {
    // A long host path, nested several folders deep, for the program folder.
    const std::filesystem::path prog =
        tm.root() / "home" / "a.rather.long.user.name" / ".local" / "share" / "tessaron";
    std::filesystem::create_directories(prog);
    std::filesystem::create_directories(tm.drive('C') / "WINDOWS" / "TEMP");
    // The machine maps C:, A: and the Windows folder; the test requires the helper's result to be
    // false before running.
    ASSERT_FALSE(tess::platform::writeMachineIni(prog, {tm.drive('C'), tm.drive('A'), "C:\\WINDOWS"}));
    auto r = runProgram(prog, "/s Deep");
    ASSERT_EQ(r.status, 0) << r.err;
    // The default backup folder is C:\TESSARON on the machine, and the settings record it with the
    // LHA folder below it.
    EXPECT_TRUE(std::filesystem::exists(tm.drive('C') / "TESSARON" / "Backup00.lzh")) << r.err;
    EXPECT_NE(test::readHostFile(prog / "Tessaron.ini").find("PathBak=C:\\TESSARON\\\r\n"), std::string::npos);
    EXPECT_NE(test::readHostFile(prog / "Tessaron.ini").find("PathLha=C:\\TESSARON\\Lha\\\r\n"),
              std::string::npos);
}

// Settings of a program folder that was the machine's default for everything (Y:,
// which the machine does not have) move at start to the program folder on the
// machine, which gets the tools; the note goes to standard error and the log.
TEST(Program, StartMovesHostFolderSettingsToTheMachine) {
    test::TempMachine tm;
    tm.write("c/WINDOWS/WIN.INI", "[windows]\r\n");
    // Appends a second [Drives] section that maps Y: to the program folder itself, marked as a
    // host drive.
    tm.write("prog/machine.ini", tm.read("prog/machine.ini") + "[Drives]\r\nY = ., fixed, host\r\n");
    tm.write("prog/Tessaron.ini", "[General]\r\nPathBak=Y:\\\r\nPathZip=Y:\\\r\nPathLha=Y:\\Lha\\\r\nPathCust=Y:\\\r\n");
    // After the start moves the folders, the backup lands in C:\TESSARON with Restore.bat beside
    // it, and nothing is put in the program folder.
    auto r = runProgram(tm.program(), "/s Moved");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Folders Moved to the Machine"), std::string::npos) << r.err;
    EXPECT_NE(tm.read("prog/Tessaron.log").find("Folders Moved to the Machine"), std::string::npos);
    const std::string ini = tm.read("prog/Tessaron.ini");
    EXPECT_NE(ini.find("PathBak=C:\\TESSARON\\\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PathLha=C:\\TESSARON\\Lha\\\r\n"), std::string::npos) << ini;
    EXPECT_TRUE(std::filesystem::exists(tm.drive('C') / "TESSARON" / "Backup00.lzh")) << r.err;
    EXPECT_TRUE(std::filesystem::exists(tm.drive('C') / "TESSARON" / "Restore.bat"));
    EXPECT_FALSE(std::filesystem::exists(tm.program() / "Backup00.lzh"));
}

// "--setup" without a display exits 1, says it needs one, and writes no settings.
TEST(Program, SetupNeedsADisplay) {
    test::TempMachine tm;
    auto r = runProgram(tm.program(), "--setup");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("needs a display"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(tm.program() / "Tessaron.ini"));
}

}  // namespace
}  // namespace tess

namespace tess {
namespace {

// "tessaron --rescue": the rescue diskette with no window and nobody there, on a
// folder drive A: and on a floppy image; only a complete diskette ends with 0.
class RescueRun : public ProgramRun {
public:
    using ProgramRun::tm;
    // Adds the DOS boot files and two tools under C:. Each holds "dos file " and its path, so a
    // copy on the diskette can be traced to its source.
    RescueRun() {
        for (const char* f : {"c/IO.SYS", "c/COMMAND.COM", "c/DRVSPACE.BIN", "c/WINDOWS/COMMAND/SYS.COM",
                              "c/WINDOWS/COMMAND/ATTRIB.EXE"})
            tm.write(f, std::string("dos file ") + f);
    }
    std::filesystem::path image() const { return tm.root() / "rescue.img"; }
    // Switches A: from the fixture's folder to an image file; the from text must match the default
    // machine.ini line exactly.
    void useImage() {
        editMachineIni(tm, "A = " + tm.drive('A').string() + ", removable",
                       "A = " + image().string() + ", removable-image");
    }
    // A file of the diskette, read through mtools on an image.
    std::string onDisk(bool onImage, const std::string& name) {
        // On a folder A:, names are compared in upper case, so "Io.sys" matches "IO.SYS". A file
        // not found gives an empty string.
        if (!onImage) {
            // Named as the program wrote it ("Io.sys"): found as DOS finds it.
            auto upper = [](std::string t) {
                for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                return t;
            };
            for (const auto& e : std::filesystem::directory_iterator(tm.drive('A')))
                if (upper(e.path().filename().string()) == name) return test::readHostFile(e.path());
            return {};
        }
        // On an image, the file is read with mtype from mtools; only its output is returned, not
        // its status.
        return test::shell(std::string(test::kMtoolsEnv) + "mtype -i '" + image().string() + "' ::/" + name).first;
    }
    std::string log() const { return tm.read("prog/Tessaron.log"); }
};

// The folder pass runs first and the image pass second, on the same machine. A fatal assertion
// ends both passes.
TEST_F(RescueRun, MakesACompleteDisketteOnAFolderOrAnImageAndThenOnlyUpdatesIt) {
    for (const bool onImage : {false, true}) {
        SCOPED_TRACE(onImage ? "floppy image" : "folder");
        if (onImage) useImage();
        // Even with a display the run opens no window.
        auto r = run("--rescue", "DISPLAY=:99");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("The rescue diskette in drive A: is complete."), std::string::npos) << r.err;
        EXPECT_NE(log().find("The rescue diskette in drive A: is complete."), std::string::npos) << log();
        EXPECT_EQ(ini("General", "Rescue"), "True");
        for (const char* name : {"IO.SYS", "MSDOS.SYS", "COMMAND.COM", "DRVSPACE.BIN", "SYS.COM", "ATTRIB.EXE"})
            EXPECT_EQ(onDisk(onImage, name).empty(), false) << name;
        EXPECT_EQ(onDisk(onImage, "SYS.COM"), "dos file c/WINDOWS/COMMAND/SYS.COM");
        // The batch files are compared in CRLF form, with N.BAT changing to the backup folder and
        // running restore.
        EXPECT_EQ(onDisk(onImage, "Y.BAT"), test::crlfLines("@echo off\nprompt $p$g\nsys c:\nn.bat\n"));
        EXPECT_EQ(onDisk(onImage, "N.BAT"), test::crlfLines("@echo off\nprompt $p$g\nC:\ncd C:\\BAK\nrestore rescue\n"));
        EXPECT_NE(onDisk(onImage, "RESCUE.INI").find("BakPath=C:\\BAK\\\r\n"), std::string::npos);
        if (onImage) {
            // fsck.fat -n checks the image's file system without changing it; status 0 means no
            // errors were found.
            const auto [fsck, status] = test::shell("fsck.fat -n '" + image().string() + "'");
            EXPECT_EQ(status, 0) << fsck;
        }

        // A complete diskette of ours is only brought up to date: the start-up file
        // the user may have changed stays, N.bat follows the moved backup folder.
        const std::string autoexec = onDisk(onImage, "AUTOEXEC.BAT");
        std::filesystem::create_directories(tm.drive('C') / "NEWBAK");
        std::string settings = tm.read("prog/Tessaron.ini");
        // 15 is the length of the old line "PathBak=C:\BAK\" (8 characters plus 7), replaced by
        // the path to the new folder.
        settings.replace(settings.find("PathBak=C:\\BAK\\"), 15, "PathBak=C:\\NEWBAK\\");
        tm.write("prog/Tessaron.ini", settings);
        // The second run finds its own complete diskette and only updates it: N.BAT follows the
        // new folder, and AUTOEXEC.BAT keeps its first contents.
        r = run("--rescue");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("Tessaron Rescue Disk has been updated"), std::string::npos) << r.err;
        EXPECT_EQ(onDisk(onImage, "N.BAT"),
                  test::crlfLines("@echo off\nprompt $p$g\nC:\ncd C:\\NEWBAK\nrestore rescue\n"));
        EXPECT_EQ(onDisk(onImage, "AUTOEXEC.BAT"), autoexec);
        // 18 is the length of "PathBak=C:\NEWBAK\" (8 plus 10). The old path is put back so the
        // image pass starts from the same settings.
        settings.replace(settings.find("PathBak=C:\\NEWBAK\\"), 18, "PathBak=C:\\BAK\\");
        tm.write("prog/Tessaron.ini", settings);
    }
}

struct RescueFailure {
    const char* what;
    void (*prepare)(RescueRun&);
    const char* said;
    const char* rescueSetting;  // "Rescue" of the settings afterwards
};

// A diskette made without a file still counts as made, as OK on the missing file
// makes it in the window; only the exit status says it is incomplete.
const RescueFailure kRescueFailures[] = {
    {"a DOS tool missing on C:",
     [](RescueRun& t) { std::filesystem::remove(t.tm.drive('C') / "WINDOWS" / "COMMAND" / "ATTRIB.EXE"); },
     "These files of the rescue diskette are not on it:\n    A:\\Attrib.exe", "True"},
    {"an image holding something else",
     [](RescueRun& t) {
         // A: becomes an image file that is not the program's diskette. The test reads it before
         // and after the run and requires it to be unchanged.
         t.useImage();
         std::string ext2(1474560, '\0');
         ext2[1080] = '\x53';
         ext2[1081] = '\xEF';
         test::writeHostFile(t.image(), ext2);
     },
     "Rescue Disk not created!", "<none>"},
    {"a missing backup folder", [](RescueRun& t) { std::filesystem::remove(t.tm.drive('C') / "BAK"); },
     "C:\\BAK\\", "<none>"},
};

// Combines the rescue fixture with one RescueFailure per test instance.
class RescueRunFails : public RescueRun, public ::testing::WithParamInterface<RescueFailure> {};

TEST_P(RescueRunFails, EndsWithFailureAndSaysWhy) {
    const RescueFailure& c = GetParam();
    // prepare runs before the image is read, so before holds whatever prepare wrote. In cases
    // without an image both reads are of the same absent file.
    c.prepare(*this);
    const std::string before = test::readHostFile(image());
    auto r = run("--rescue");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(log().find(c.said), std::string::npos) << log();
    EXPECT_NE(log().find("The rescue diskette in drive A: is not complete."), std::string::npos) << log();
    EXPECT_NE(r.err.find("The rescue diskette in drive A: is not complete."), std::string::npos) << r.err;
    // A missing tool still leaves Rescue as True; a refused image or a missing backup folder
    // leaves it unset.
    EXPECT_EQ(ini("General", "Rescue"), c.rescueSetting);
    EXPECT_EQ(test::readHostFile(image()), before) << "an image not ours is left as it was";
}

// Tests are named by their index in kRescueFailures, from 0 to 2.
INSTANTIATE_TEST_SUITE_P(Cases, RescueRunFails, ::testing::ValuesIn(kRescueFailures),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace tess

namespace tess {
namespace {

// The real program on a machine whose C: is a partition of a disk image: the
// start accepts the image drive, a command-line backup reads the system files out
// of it, and the rescue diskette gets its boot files from it.
TEST(Program, BacksUpFromAnImageDriveAndMakesTheRescueDisketteFromIt) {
    test::TempMachine tm;
    const std::filesystem::path disk = tm.root() / "win98.img";
    // An MBR disk of 65536 sectors with one partition starting at sector 63.
    test::makeMbrDisk(disk, 65536, {{0x06, 63, 60000, false, "WIN98"}});
    // The partition's byte offset is 63 × 512 = 32256, so mtools works inside the partition
    // instead of on the whole disk.
    const std::string spec = test::mtoolsImage(disk, 63 * 512);
    // Runs one mtools command, fails the test on a nonzero status, and returns its output.
    auto mtools = [&](const std::string& command) {
        const auto [out, status] = test::shell(std::string(test::kMtoolsEnv) + command);
        EXPECT_EQ(status, 0) << command << "\n" << out;
        return out;
    };
    mtools("mmd " + spec + " ::/WINDOWS ::/WINDOWS/COMMAND");
    for (const char* f : {"IO.SYS", "MSDOS.SYS", "COMMAND.COM", "DRVSPACE.BIN", "AUTOEXEC.BAT", "CONFIG.SYS",
                          "WINDOWS/WIN.INI", "WINDOWS/SYSTEM.INI", "WINDOWS/PROTOCOL.INI", "WINDOWS/SYSTEM.DAT",
                          "WINDOWS/USER.DAT", "WINDOWS/COMMAND/SYS.COM", "WINDOWS/COMMAND/ATTRIB.EXE"}) {
        // Each file goes through put.tmp holding "image file " and its path, so reads from the
        // floppy can be traced to the partition.
        tm.write("put.tmp", std::string("image file ") + f);
        mtools("mcopy " + spec + " '" + (tm.root() / "put.tmp").string() + "' '::/" + f + "'");
    }
    tm.write("d/LHA/LHA.EXE", "stand-in");
    std::filesystem::create_directories(tm.root() / "d" / "BAK");
    std::filesystem::create_directories(tm.root() / "d" / "TEMP");
    // C: is the disk image, found relative to the program folder, D: a host folder, and A: a
    // floppy image. Backups, LHA and the temporary folder are all on D:.
    tm.write("prog/machine.ini", "[Drives]\r\nC = ../win98.img, fixed-image\r\nD = " + (tm.root() / "d").string() +
                                     ", fixed\r\nA = ../rescue.img, removable-image\r\nZ = /, fixed, host\r\n"
                                     "[Windows]\r\nDirectory = C:\\WINDOWS\r\nPlatform = 9x\r\n"
                                     "ProgramFolder = D:\\TESSARON\r\n[Environment]\r\nTMP = D:\\TEMP\r\nTEMP =\r\n"
                                     "winbootdir = C:\\WINDOWS\r\n");
    tm.write("prog/Tessaron.ini", "[General]\r\nPathBak=D:\\BAK\\\r\nPathLha=D:\\LHA\\\r\n");

    auto r = runProgram(tm.program(), "/s");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(tm.root() / "d" / "BAK" / "Backup00.lzh")) << r.err;

    r = runProgram(tm.program(), "--rescue");
    ASSERT_EQ(r.status, 0) << r.err;
    // Offset 0: the floppy image is one file system with no partition table.
    const std::string floppy = test::mtoolsImage(tm.root() / "rescue.img", 0);
    EXPECT_EQ(mtools("mtype " + floppy + " ::/SYS.COM"), "image file WINDOWS/COMMAND/SYS.COM");
    EXPECT_EQ(mtools("mtype " + floppy + " ::/IO.SYS"), "image file IO.SYS");
    // N.BAT changes to drive D: and the backup folder there, following the settings rather than
    // the image drive C:.
    EXPECT_EQ(mtools("mtype " + floppy + " ::/N.BAT"),
              test::crlfLines("@echo off\nprompt $p$g\nD:\ncd D:\\BAK\nrestore rescue\n"));
}

}  // namespace
}  // namespace tess
