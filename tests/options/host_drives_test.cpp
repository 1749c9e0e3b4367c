// Folders the machine cannot reach: drives marked "host" in machine.ini, the
// warnings of the rescue diskette and the first backup, the move of settings that
// name the host program folder into the machine's, and backups with our DOS
// programs in the tool folders.

#include <gtest/gtest.h>

#include "operations/backup_fixture.h"
#include "operations/startup.h"
#include "options/format_dialog.h"
#include "options/host_drives.h"
#include "dialogs/machine_paths.h"
#include "options/rescue_disk.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess::test {
namespace {

// The program folder is drive Y:, which only the host has.
class HostDrives : public SystemMachineTest {
protected:
    void SetUp() override {
        writeHostFile(tm.program() / "machine.ini",
                      readHostFile(tm.program() / "machine.ini") + "[Drives]\r\nY = ., fixed, host\r\n");
        tm.reload();
        SystemMachineTest::SetUp();
    }
    std::vector<const Message*> titled(int titleId) {
        std::vector<const Message*> out;
        for (const Message& m : ui.messages)
            if (m.title == Res(ui, titleId)) out.push_back(&m);
        return out;
    }
};

TEST_F(HostDrives, TheMachineFolderIsOnTheWindowsDrive) {
    EXPECT_EQ(st->env.machineFolder, "C:\\TESSARON\\");
    EXPECT_EQ(st->env.programFolder, "Y:\\");
}

TEST_F(HostDrives, TheWarningNamesEachFolderOnAHostDriveOnce) {
    EXPECT_EQ(hostOnlyWarning(*st, {"C:\\BAK\\", "C:\\LHA\\"}), "");
    const std::string w = hostOnlyWarning(*st, {"Y:\\", "C:\\LHA\\", "y:\\"});
    EXPECT_EQ(w, Res(ui, sid::HostDrivePath, {{"|1", "Y:\\"}, {"|2", "Y"}}) + "\n\n" +
                     Res(ui, sid::HostDriveChoose, {{"|1", "C:\\TESSARON\\"}}));
    st->env.isNT = true;  // no rescue diskette to reach anything
    EXPECT_EQ(hostOnlyWarning(*st, {"Y:\\"}), "");
}

TEST_F(HostDrives, ARescueDisketteThatCannotReachItsFoldersIsNotCalledComplete) {
    for (const char* f : {"IO.SYS", "COMMAND.COM", "DRVSPACE.BIN"}) tm.write(fs::path("c") / f, "boot");
    tm.write("c/WINDOWS/COMMAND/SYS.COM", "tool");
    tm.write("c/WINDOWS/COMMAND/ATTRIB.EXE", "tool");
    tm.write("prog/Lha/lha.exe", "tool");
    struct Case {
        int path;
        const char* folder;
        bool complete;
    } cases[] = {{PathBak, "Y:\\", false}, {PathLha, "Y:\\Lha\\", false}, {PathZip, "C:\\PKWARE\\", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        start();
        ui.messages.clear();
        st->opt.paths[static_cast<std::size_t>(c.path)] = c.folder;
        ui.answer(Answer::Ok, Res(ui, sid::CreateRescueStep0));
        ui.onFormatDialog = [](FormatDialogModel& m) {
            m.start();
            return m.result();
        };
        Click_cmdRescue(*st, ui);
        ASSERT_FALSE(ui.messages.empty());
        const Message& last = ui.messages.back();
        if (c.complete) {
            EXPECT_EQ(last.title, Res(ui, sid::RescueCreatedTitle));
            EXPECT_TRUE(st->opt.rescue);
        } else {
            EXPECT_EQ(last.title, Res(ui, sid::RescueNotCompleteTitle));
            EXPECT_EQ(last.text.rfind(Res(ui, sid::RescueNotComplete), 0), 0u);
            EXPECT_NE(last.text.find(c.folder), std::string::npos) << last.text;
            EXPECT_FALSE(st->opt.rescue);
            EXPECT_FALSE(st->ini.read("General", "Rescue", false));
        }
        st->opt.rescue = false;
        st->ini.write("General", "Rescue", false);
        ui.verifyDone();
    }
}

TEST_F(HostDrives, OnlyTheFirstSystemBackupWarnsOfAHostDrive) {
    tm.write("prog/Lha/lha.exe", "tool");
    st->opt.paths[PathBak] = "Y:\\";
    st->opt.paths[PathLha] = "Y:\\Lha\\";
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    const auto warned = titled(sid::HostDriveTitle);
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0]->text.find("Y:\\ lies on drive Y:"), std::string::npos) << warned[0]->text;
    EXPECT_NE(warned[0]->text.find("Y:\\Lha\\ lies on drive Y:"), std::string::npos) << warned[0]->text;
    EXPECT_TRUE(fs::exists(tm.program() / "Backup00.lzh"));  // warned, not refused

    ui.messages.clear();
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    EXPECT_TRUE(titled(sid::HostDriveTitle).empty());
}

TEST_F(HostDrives, SettingsOnTheHostProgramFolderMoveOnceToTheMachineFolder) {
    tm.write("prog/Lha/lha.exe", "tool");
    for (int i : {PathBak, PathZip, PathAlt, PathCust}) st->opt.paths[static_cast<std::size_t>(i)] = "Y:\\";
    st->opt.paths[PathLha] = "Y:\\Lha\\";
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    ASSERT_TRUE(fs::exists(tm.program() / "Restore.bat"));
    ui.messages.clear();

    MovePathsToMachine(*st, false);
    const fs::path machine = tm.drive('C') / "TESSARON";
    EXPECT_EQ(st->opt.paths[PathBak], "C:\\TESSARON\\");
    EXPECT_EQ(st->opt.paths[PathCust], "C:\\TESSARON\\");
    EXPECT_EQ(st->opt.paths[PathZip], "C:\\TESSARON\\");
    EXPECT_EQ(st->opt.paths[PathLha], "C:\\TESSARON\\Lha\\");
    EXPECT_EQ(st->ini.read("General", "PathBak", std::string()), "C:\\TESSARON\\");
    // The backup went along, and the restore files name the new folder.
    EXPECT_TRUE(fs::exists(machine / "Backup00.lzh"));
    EXPECT_FALSE(fs::exists(tm.program() / "Backup00.lzh"));
    EXPECT_TRUE(fs::exists(machine / "SetName.bat"));
    EXPECT_NE(readHostFile(machine / "Restore.bat").find("C:\\TESSARON"), std::string::npos);
    EXPECT_FALSE(fs::exists(tm.program() / "Restore.bat"));
    EXPECT_TRUE(fs::is_directory(machine / "Lha"));
    const auto noted = titled(sid::PathsMovedTitle);
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_NE(noted[0]->text.find("Y:\\Lha\\  ->  C:\\TESSARON\\Lha\\"), std::string::npos) << noted[0]->text;
    EXPECT_NE(readHostFile(tm.program() / "Tessaron.log")
                  .find(Res(ui, sid::PathsMovedToMachine, {{"|1", "C:\\TESSARON\\"}})),
              std::string::npos);

    // Once: a folder the user then chooses on Y: stays (the Options dialog warns of it).
    st->opt.paths[PathBak] = "Y:\\";
    ui.messages.clear();
    MovePathsToMachine(*st, false);
    EXPECT_EQ(st->opt.paths[PathBak], "Y:\\");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(HostDrives, BackupsThatCannotMoveKeepTheirFolder) {
    tm.write("prog/Lha/lha.exe", "tool");
    st->opt.paths[PathBak] = st->opt.paths[PathCust] = "Y:\\";
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    tm.write("c/TESSARON/Backup00.lzh", "in the way");
    ui.messages.clear();

    MovePathsToMachine(*st, true);  // headless: the note goes to the log
    EXPECT_EQ(st->opt.paths[PathBak], "Y:\\");
    EXPECT_TRUE(fs::exists(tm.program() / "Backup00.lzh"));
    EXPECT_EQ(readHostFile(tm.drive('C') / "TESSARON" / "Backup00.lzh"), "in the way");
    EXPECT_TRUE(titled(sid::PathsMovedTitle).empty());
    EXPECT_NE(readHostFile(tm.program() / "Tessaron.log").find(Res(ui, sid::PathsNotMoved)), std::string::npos);
}

TEST_F(HostDrives, NothingMovesOnWindowsNT) {
    st->opt.paths[PathBak] = "Y:\\";
    st->env.isNT = true;
    MovePathsToMachine(*st, false);
    EXPECT_EQ(st->opt.paths[PathBak], "Y:\\");
    EXPECT_TRUE(ui.messages.empty());
}

// Our DOS PKUNZIP.EXE and LHA.EXE in the tool folders: the host serves the names
// with its stand-in, PKZIP too where only PKUNZIP.EXE lies.
TEST_F(SystemMachineTest, BackupsWorkWithOurDosProgramsInTheToolFolders) {
    fs::remove(tm.drive('C') / "PKWARE" / "PKZIP.EXE");
    tm.write("c/PKWARE/PKUNZIP.EXE", "MZ 16-bit PKUNZIP");
    tm.write("c/LHA/LHA.EXE", "MZ 16-bit LHA");
    for (const CompressionType comp : {CompressionType::Pkzip, CompressionType::Lha}) {
        const bool zip = comp == CompressionType::Pkzip;
        SCOPED_TRACE(zip ? "PKZIP" : "LHA");
        start(comp);
        ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
        const std::string archive = readHostFile(bakFolder() / newest().Name);
        // A real archive: a ZIP local header, or an LZH header's method.
        if (zip) {
            EXPECT_EQ(archive.substr(0, 4), std::string("PK\x03\x04", 4));
        } else {
            EXPECT_EQ(archive.substr(2, 3), "-lh");
        }
    }
    // Without PKUNZIP.EXE either, nothing stands for PKZIP.
    fs::remove(tm.drive('C') / "PKWARE" / "PKUNZIP.EXE");
    start(CompressionType::Pkzip);
    ui.messages.clear();
    EXPECT_FALSE(StartBackup(*st, BackupKind::SystemFiles));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0].text, "Can't find C:\\PKWARE\\pkzip.exe\nSet path in Options!");
}

// The start-up step: our programs, or the host's stand-in where they are missing.
TEST_F(HostDrives, StartUpPlacesToolsInTheMachineFolder) {
    const fs::path tools = tm.root() / "libexec";
    // The tool folder as built: the stand-in and its links by tool name.
    writeHostFile(tools / "tessaron-dos", "host stand-in");
    fs::create_directories(tools / "Lha");
    fs::create_symlink("tessaron-dos", tools / "pkzip.exe");
    fs::create_symlink("tessaron-dos", tools / "pkunzip.exe");
    fs::create_symlink("../tessaron-dos", tools / "Lha" / "lha.exe");
    writeHostFile(tools / "dos16" / "PKUNZIP.EXE", "MZ pkunzip");
    placeMachinePrograms(*st, tools);
    const fs::path machine = tm.drive('C') / "TESSARON";
    EXPECT_EQ(readHostFile(machine / "PKUNZIP.EXE"), "MZ pkunzip");
    EXPECT_FALSE(fs::exists(machine / "pkunzip.exe") && fs::is_symlink(machine / "pkunzip.exe"));
    // No 16-bit LHA in this build, and no PKZIP in the set: the stand-in serves them.
    EXPECT_TRUE(fs::is_symlink(machine / "pkzip.exe"));
    EXPECT_TRUE(fs::is_symlink(machine / "Lha" / "lha.exe"));
    EXPECT_EQ(readHostFile(machine / "Lha" / "lha.exe"), "host stand-in");

    st->env.isNT = true;
    fs::remove_all(machine);
    placeMachinePrograms(*st, tools);
    EXPECT_FALSE(fs::exists(machine));
}

}  // namespace
}  // namespace tess::test
