// The rescue diskette in drive A: (a host folder here): creation, update, the
// wrong and the write-protected diskette, cancel at each file, and the exact files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "operations/backup_fixture.h"
#include "options/format_dialog.h"
#include "options/rescue_disk.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess::test {
namespace {

const char* const kAutoexec = R"(@echo off
cls
echo.
echo  *********************************************
echo  *                                           *
echo  *                                           *
echo  *           Tessaron Rescue Disk           *
echo  *                                           *
echo  *                                           *
echo  *********************************************
echo.
echo.
echo  Copy system files if you can not boot to your
echo  hard drive, or if it does not boot correctly.
echo.
path=A:\
prompt Copy System Files (y/n)? 
)";

const char* const kYBat = "@echo off\nprompt $p$g\nsys c:\nn.bat\n";

constexpr std::uint32_t kRHS = platform::AttrReadOnly | platform::AttrHidden | platform::AttrSystem;

class RescueDisk : public SystemMachineTest {
protected:
    void SetUp() override {
        SystemMachineTest::SetUp();
        for (const char* f : {"IO.SYS", "COMMAND.COM", "DRVSPACE.BIN"}) tm.write(fs::path("c") / f, std::string("boot ") + f);
        tm.write("c/WINDOWS/COMMAND/SYS.COM", "tool SYS.COM");
        tm.write("c/WINDOWS/COMMAND/ATTRIB.EXE", "tool ATTRIB.EXE");
    }
    void TearDown() override {
        fs::permissions(tm.drive('A'), fs::perms::owner_all, fs::perm_options::add);
        SystemMachineTest::TearDown();
    }

    // The user accepts every default: OK to the steps, Start and Close in the format dialog.
    void acceptFormat() {
        ui.answer(Answer::Ok, Res(ui, sid::CreateRescueStep0));
        ui.onFormatDialog = [](FormatDialogModel& m) {
            EXPECT_EQ(m.kind, FormatKind::SystemFilesOnly);
            m.start();
            return m.result();
        };
    }
    // A file of the diskette found as DOS finds it, in any case.
    std::string onA(const std::string& name) { return readDos("A:\\" + name); }
    bool onDisk(const std::string& name) { return platform::fileExists(tm.machine(), "A:\\" + name); }
    std::uint32_t attrsOnA(const std::string& name) {
        return platform::getAttributes(tm.machine(), "A:\\" + name).value_or(0xFFFF) &
               (kRHS | platform::AttrDirectory);
    }
    std::string lastText() const { return ui.messages.empty() ? std::string() : ui.messages.back().text; }
    bool rescueSetting() { return st->ini.read("General", "Rescue", false); }
};

TEST_F(RescueDisk, CreationOnAnEmptyDiskette) {
    acceptFormat();
    Click_cmdRescue(*st, ui);

    EXPECT_EQ(crlfLines(kAutoexec), onA("AUTOEXEC.BAT"));
    EXPECT_EQ(crlfLines(kYBat), onA("Y.BAT"));
    EXPECT_EQ(crlfLines("@echo off\nprompt $p$g\nC:\ncd C:\\BACKUP~1\nrestore rescue\n"), onA("N.BAT"));
    EXPECT_EQ(crlfLines("[General]\nApplication=Tessaron\nVersion=5.01\nBakPath=C:\\Backup Files\\\n"),
              onA("RESCUE.INI"));
    EXPECT_EQ("tool SYS.COM", onA("SYS.COM"));
    EXPECT_EQ("tool ATTRIB.EXE", onA("ATTRIB.EXE"));
    EXPECT_EQ(readHostFile(tm.drive('C') / "MSDOS.SYS"), onA("MSDOS.SYS"));
    for (const char* f : {"IO.SYS", "MSDOS.SYS", "DRVSPACE.BIN"}) EXPECT_EQ(kRHS, attrsOnA(f)) << f;
    for (const char* f : {"COMMAND.COM", "AUTOEXEC.BAT", "Y.BAT", "N.BAT", "RESCUE.INI"}) EXPECT_EQ(0u, attrsOnA(f)) << f;

    ASSERT_EQ(2u, ui.messages.size());
    EXPECT_EQ("To create a Tessaron Rescue Disk follow these steps:\n  1. Press the OK button to continue\n"
              "  2. Press the Start button to copy the system files\n"
              "  3. Press the Close button when finished to copy startup files",
              ui.messages[0].text);
    EXPECT_EQ("Create Rescue Disk", ui.messages[0].title);
    EXPECT_EQ(Icon::Information, ui.messages[0].icon);
    EXPECT_EQ("Label Diskette:  Tessaron Rescue Disk", ui.messages[1].text);
    EXPECT_EQ("Rescue Disk Created", ui.messages[1].title);
    EXPECT_EQ((std::vector<std::string>{"Creating Rescue Disk"}), ui.captions);
    EXPECT_EQ((std::vector<std::string>{"Copying Support Files...", "Creating Startup Files..."}), ui.fileLines);
    EXPECT_EQ((std::vector<std::string>{"formatDialog", "statusOpen", "statusPlain", "statusClose"}), ui.events);
    EXPECT_TRUE(st->opt.rescue);
    EXPECT_TRUE(rescueSetting());
}

// The diskette's files do not depend on where the registry lives, only on the
// backup folder; a folder at a drive root keeps its backslash after "cd ".
TEST_F(RescueDisk, StartupFilesForBackupFoldersAndBootFolders) {
    struct Case {
        const char* bootDir;
        const char* bakPath;
        const char* nBat;
    } cases[] = {
        {"C:\\WINDOWS", "C:\\Backup Files\\", "@echo off\nprompt $p$g\nC:\ncd C:\\BACKUP~1\nrestore rescue\n"},
        {"C:\\WINBOOT", "C:\\Backup Files\\", "@echo off\nprompt $p$g\nC:\ncd C:\\BACKUP~1\nrestore rescue\n"},
        {"C:\\WINBOOT", "C:\\", "@echo off\nprompt $p$g\nC:\ncd C:\\\nrestore rescue\n"},
    };
    fs::create_directories(tm.drive('C') / "WINBOOT");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bootDir) + " " + c.bakPath);
        tm.machine().setEnvOverlay("winbootdir", c.bootDir);
        start();
        st->opt.paths[PathBak] = c.bakPath;
        ASSERT_EQ(0, WriteStartupFiles(*st, ui, false));
        EXPECT_EQ(crlfLines(kAutoexec), onA("AUTOEXEC.BAT"));
        EXPECT_EQ(crlfLines(kYBat), onA("Y.BAT"));
        EXPECT_EQ(crlfLines(c.nBat), onA("N.BAT"));
        EXPECT_EQ(crlfLines(std::string("[General]\nApplication=Tessaron\nVersion=5.01\nBakPath=") + c.bakPath + "\n"),
                  onA("RESCUE.INI"));
    }
}

TEST_F(RescueDisk, ReadOnlyFilesOnTheDisketteAreReplaced) {
    tm.write("a/N.BAT", "old");
    tm.write("a/RESCUE.INI", "[General]\r\nApplication=Tessaron\r\nOwner=Grandma\r\n");
    for (const char* f : {"A:\\N.BAT", "A:\\RESCUE.INI"})
        ASSERT_FALSE(platform::setAttributes(tm.machine(), f, kRHS));
    ASSERT_EQ(0, WriteStartupFiles(*st, ui, true));
    EXPECT_EQ(crlfLines("@echo off\nprompt $p$g\nC:\ncd C:\\BACKUP~1\nrestore rescue\n"), onA("N.BAT"));
    // Keys of others stay, as the profile functions keep them.
    EXPECT_EQ(crlfLines("[General]\nApplication=Tessaron\nOwner=Grandma\nVersion=5.01\nBakPath=C:\\Backup Files\\\n"),
              onA("RESCUE.INI"));
    EXPECT_FALSE(onDisk("AUTOEXEC.BAT"));
}

TEST_F(RescueDisk, MissingBootFilesAreWarnedAboutAndNamedAtTheEnd) {
    fs::remove(tm.drive('C') / "DRVSPACE.BIN");
    fs::remove(tm.drive('C') / "IO.SYS");
    acceptFormat();
    Click_cmdRescue(*st, ui);
    ASSERT_EQ(3u, ui.messages.size());
    EXPECT_EQ("The following system files are\nmissing from the Rescue Disk:\nIo.sys\nDrvspace.bin\n\n"
              "Rescue Disk may not function properly!",
              ui.messages[1].text);
    EXPECT_EQ("Rescue Disk Warning", ui.messages[1].title);
    EXPECT_EQ(Icon::Exclamation, ui.messages[1].icon);
    EXPECT_EQ("Label Diskette:  Tessaron Rescue Disk\n\nThese boot files are missing from the diskette, so it may "
              "not start the computer:\nIo.sys\nDrvspace.bin",
              ui.messages[2].text);
    EXPECT_TRUE(st->opt.rescue);
}

TEST_F(RescueDisk, StepsCancelledOrFormatNotCompletedCreateNothing) {
    ui.answer(Answer::Cancel);
    Click_cmdRescue(*st, ui);
    EXPECT_TRUE(ui.events.empty());

    // Closed without Start: SHFormatDrive's cancel value.
    ui.answer(Answer::Ok);
    ui.onFormatDialog = [](FormatDialogModel& m) { return m.result(); };
    Click_cmdRescue(*st, ui);
    EXPECT_EQ("Rescue Disk not created!", lastText());
    EXPECT_EQ("Rescue Disk Warning", ui.messages.back().title);
    EXPECT_FALSE(onDisk("N.BAT"));
    EXPECT_FALSE(st->opt.rescue);
}

// Write-protected (a folder without write permission): the format fails, so the
// format dialog does not give 6.
TEST_F(RescueDisk, CreationOnAWriteProtectedDisketteIsNotCreated) {
    fs::permissions(tm.drive('A'), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    acceptFormat();
    std::string report;
    ui.onFormatDialog = [&](FormatDialogModel& m) {
        EXPECT_FALSE(m.start());
        report = m.report();
        return m.result();
    };
    Click_cmdRescue(*st, ui);
    EXPECT_EQ("The format failed:\nThe media is write protected.", report);
    EXPECT_EQ("Rescue Disk not created!\nThe format failed:\nThe media is write protected.", lastText());
    EXPECT_FALSE(st->opt.rescue);
}

TEST_F(RescueDisk, CancelAtEachSupportFile) {
    struct Case {
        const char* missing;  // tool removed from C:\WINDOWS\COMMAND
        const char* asked;
    } cases[] = {
        {"SYS.COM", "Can not find file:  C:\\WINDOWS\\command\\Sys.com\nRescue Disk may not function properly!"},
        {"ATTRIB.EXE", "Can not find file:  C:\\WINDOWS\\command\\Attrib.exe\nRescue Disk may not function properly!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        fs::remove(tm.drive('C') / "WINDOWS" / "COMMAND" / c.missing);
        ui.messages.clear();
        acceptFormat();
        ui.answer(Answer::Cancel, "Can not find file:  C:\\WINDOWS\\command\\");
        Click_cmdRescue(*st, ui);
        ASSERT_GE(ui.messages.size(), 3u);
        const Message& ask = ui.messages[ui.messages.size() - 2];
        EXPECT_EQ(c.asked, ask.text);
        EXPECT_EQ("Create Rescue Error", ask.title);
        EXPECT_EQ("Rescue Disk not finished!", lastText());
        EXPECT_EQ("Rescue Disk Cancelled", ui.messages.back().title);
        EXPECT_EQ("statusClose", ui.events.back());
        EXPECT_FALSE(onDisk("N.BAT"));
        EXPECT_FALSE(st->opt.rescue);
        tm.write(fs::path("c/WINDOWS/COMMAND") / c.missing, "tool");
    }
}

TEST_F(RescueDisk, MissingSupportFileConfirmedGoesOn) {
    fs::remove(tm.drive('C') / "WINDOWS" / "COMMAND" / "ATTRIB.EXE");
    acceptFormat();
    ui.answer(Answer::Ok, "Attrib.exe");
    Click_cmdRescue(*st, ui);
    EXPECT_EQ("Label Diskette:  Tessaron Rescue Disk", lastText());
    EXPECT_TRUE(st->opt.rescue);
}

TEST_F(RescueDisk, DeclinedCopyRetryStopsTheCreation) {
    // A folder where the tool should go: the copy fails every time.
    fs::create_directories(tm.drive('A') / "SYS.COM");
    acceptFormat();
    ui.answer(Answer::No, "Sys.com");
    Click_cmdRescue(*st, ui);
    EXPECT_EQ("Rescue Disk not finished!", lastText());
    EXPECT_FALSE(st->opt.rescue);
}

TEST_F(RescueDisk, FailedStartupFileIsOfferedAgainThenGivenUp) {
    // Y.BAT cannot be replaced while a folder holds its name.
    fs::create_directories(tm.drive('A') / "Y.BAT");
    acceptFormat();
    int asked = 0;
    ui.onMessage = [&](const Message& m) {
        if (m.title == "Rescue Disk Error") ++asked;
    };
    ui.answer(Answer::Yes, "Error creating startup files!\n");
    ui.answer(Answer::No, "Try again?");
    Click_cmdRescue(*st, ui);
    EXPECT_EQ(2, asked);
    EXPECT_EQ(Buttons::YesNo, ui.messages.back().buttons);
    EXPECT_EQ("statusClose", ui.events.back());
    EXPECT_TRUE(onDisk("AUTOEXEC.BAT"));
    EXPECT_FALSE(onDisk("N.BAT"));
    EXPECT_FALSE(st->opt.rescue);
}

TEST_F(RescueDisk, UpdateWritesOnlyNBatAndRescueIni) {
    acceptFormat();
    Click_cmdRescue(*st, ui);
    tm.write("a/AUTOEXEC.BAT", "mine");
    fs::create_directories(tm.drive('C') / "NEWBAK");
    st->opt.paths[PathBak] = "C:\\NEWBAK\\";

    ui.messages.clear();
    ui.answer(Answer::Ok, "Insert Tessaron Rescue Disk into Drive A:");
    UpdateRescueDisk(*st, ui);
    EXPECT_EQ(crlfLines("@echo off\nprompt $p$g\nC:\ncd C:\\NEWBAK\nrestore rescue\n"), onA("N.BAT"));
    EXPECT_NE(std::string::npos, onA("RESCUE.INI").find("BakPath=C:\\NEWBAK\\\r\n"));
    EXPECT_EQ("mine", onA("AUTOEXEC.BAT"));
    EXPECT_FALSE(onDisk("~TEST.TMP"));
    ASSERT_EQ(2u, ui.messages.size());
    EXPECT_EQ("Update Rescue Disk", ui.messages[0].title);
    EXPECT_EQ(Icon::Question, ui.messages[0].icon);
    EXPECT_EQ("Tessaron Rescue Disk has been updated", ui.messages[1].text);
    EXPECT_EQ("Rescue Disk Update", ui.messages[1].title);
}

TEST_F(RescueDisk, UpdateLoopsOverAWrongDisketteUntilTheRightOneIsIn) {
    ui.answer(Answer::Ok);                                                       // insert
    ui.answer(Answer::Ok, "This is not a Tessaron Rescue Disk!\nInsert Tessaron");  // wrong, OK
    ui.answer(Answer::Ok, "This is not a Tessaron Rescue Disk!");                // still wrong, OK
    int wrongAsked = 0;
    ui.onMessage = [&](const Message& m) {
        if (m.title == "Rescue Disk Error" && ++wrongAsked == 2)
            tm.write("a/RESCUE.INI", "[General]\r\nApplication=Tessaron\r\n");  // the user swaps diskettes
    };
    UpdateRescueDisk(*st, ui);
    EXPECT_EQ(2, wrongAsked);
    EXPECT_EQ("Tessaron Rescue Disk has been updated", lastText());

    // A foreign Rescue.ini is a wrong diskette as well; Cancel, then No.
    tm.write("a/RESCUE.INI", "[General]\r\nApplication=Other\r\n");
    ui.onMessage = nullptr;
    ui.messages.clear();
    ui.answer(Answer::Ok);
    ui.answer(Answer::Cancel, "This is not a Tessaron Rescue Disk!");
    ui.answer(Answer::No, "Create a new Tessaron Rescue Disk now?");
    UpdateRescueDisk(*st, ui);
    EXPECT_EQ("Create Rescue Disk", ui.messages.back().title);
    EXPECT_EQ(crlfLines("[General]\nApplication=Other\n"), onA("RESCUE.INI"));

    // Cancel, then Yes: the creation starts (and is cancelled at its steps).
    ui.answer(Answer::Ok);
    ui.answer(Answer::Cancel);
    ui.answer(Answer::Yes);
    ui.answer(Answer::Cancel, "To create a Tessaron Rescue Disk");
    UpdateRescueDisk(*st, ui);
    EXPECT_EQ("Create Rescue Disk", ui.messages.back().title);
}

TEST_F(RescueDisk, UpdateOnAWriteProtectedDisketteRetriesThenStops) {
    tm.write("a/RESCUE.INI", "[General]\r\nApplication=Tessaron\r\n");
    fs::permissions(tm.drive('A'), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ui.answer(Answer::Ok);
    ui.answer(Answer::Ok, "The media is write protected.");
    ui.answer(Answer::Cancel, "The media is write protected.");
    UpdateRescueDisk(*st, ui);
    EXPECT_EQ("Rescue Disk Error", ui.messages.back().title);
    EXPECT_EQ(Buttons::OkCancel, ui.messages.back().buttons);
    EXPECT_EQ(crlfLines("[General]\nApplication=Tessaron\n"), onA("RESCUE.INI"));
}

TEST_F(RescueDisk, UpdateWithAMissingBackupFolderIsRefused) {
    tm.write("a/RESCUE.INI", "[General]\r\nApplication=Tessaron\r\n");
    tm.write("a/N.BAT", "old");
    st->opt.paths[PathBak] = "C:\\GONE\\";
    UpdateRescueDisk(*st, ui);
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_EQ("The system backup folder C:\\GONE\\ does not exist, so the rescue diskette could not find the "
              "backups. Choose an existing folder in the options; the diskette was not changed.",
              ui.messages[0].text);
    EXPECT_EQ(Icon::Exclamation, ui.messages[0].icon);
    EXPECT_EQ("old", onA("N.BAT"));
}

TEST_F(RescueDisk, NothingOnWindowsNT) {
    st->env.isNT = true;
    Click_cmdRescue(*st, ui);
    UpdateRescueDisk(*st, ui);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.events.empty());
}

TEST_F(RescueDisk, FailedRestoreBatchIsReported) {
    st->opt.paths[PathBak] = "C:\\GONE\\";
    EXPECT_FALSE(WriteRestoreBatchReported(*st));
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_EQ("Restore.bat could not be written in C:\\GONE\\, so the rescue diskette cannot restore the system "
              "files from there.",
              ui.messages[0].text);
    st->opt.paths[PathBak] = kBakDos;
    EXPECT_TRUE(WriteRestoreBatchReported(*st));
    EXPECT_EQ(1u, ui.messages.size());
}

}  // namespace
}  // namespace tess::test
