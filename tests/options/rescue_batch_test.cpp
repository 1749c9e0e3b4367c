// Restore.bat and SetName.bat in the system backup folder, byte for byte.

#include <gtest/gtest.h>

#include <functional>

#include "operations/backup_fixture.h"
#include "options/rescue_batch.h"

namespace tess::test {
namespace {

using RescueBatch = SystemMachineTest;

// Backup folder with a long name holding a space; PKUNZIP present, LHA missing.
const char* const kGolden = R"(@echo off
cls
echo.
echo  *********************************************
echo  *                                           *
echo  *         Tessaron Restore Program         *
echo  *                                           *
echo  *********************************************
echo.
echo.
if "%1"=="?" goto showhelp
if "%1"=="-?" goto showhelp
if "%1"=="rescue" goto setname
if "%1"=="" goto setname

set tsname=%1
goto checkfile

:setname
call setname.bat

:checkfile
set tsfile=%tsname%.lzh
if exist C:\BACKUP~1\%tsfile% goto fileok
set tsfile=%tsname%.zip
if exist C:\BACKUP~1\%tsfile% goto fileok
echo Can not find backup file C:\BACKUP~1\%tsname% .lzh or .zip
goto showhelp

:fileok
echo.
echo Restore from backup file C:\BACKUP~1\%tsfile%
echo.
echo.
echo Press Ctrl+C to cancel or
pause
echo.
echo This will overwite your current configuration files!
echo Last chance to stop.  Press Ctrl+C to cancel now or
pause
if %tsfile%==%tsname%.zip goto usezip

C:
cd C:\WINDOWS
attrib -s -h -r User.dat
lha.exe e /a1 /c1 /m1 C:\BACKUP~1\%tsfile% User.dat
attrib -s -h -r System.ini
lha.exe e /a1 /c1 /m1 C:\BACKUP~1\%tsfile% System.ini
attrib -s -h -r Win.ini
lha.exe e /a1 /c1 /m1 C:\BACKUP~1\%tsfile% Win.ini
C:
cd C:\WINDOWS
attrib -s -h -r System.dat
lha.exe e /a1 /c1 /m1 C:\BACKUP~1\%tsfile% System.dat
attrib -s -h -r Protocol.ini
lha.exe e /a1 /c1 /m1 C:\BACKUP~1\%tsfile% Protocol.ini
c:
cd\
attrib -s -h -r Msdos.sys
lha.exe e /a1 /c1 /m1 C:\BACKUP~1\%tsfile% Msdos.sys
attrib -s -h -r Autoexec.bat
lha.exe e /a1 /c1 /m1 C:\BACKUP~1\%tsfile% Autoexec.bat
attrib -s -h -r Config.sys
lha.exe e /a1 /c1 /m1 C:\BACKUP~1\%tsfile% Config.sys
goto done

:usezip
C:
cd C:\WINDOWS
attrib -s -h -r User.dat
C:\PKWARE\PKUNZIP.EXE -o -Jhrs C:\BACKUP~1\%tsfile% User.dat
attrib -s -h -r System.ini
C:\PKWARE\PKUNZIP.EXE -o -Jhrs C:\BACKUP~1\%tsfile% System.ini
attrib -s -h -r Win.ini
C:\PKWARE\PKUNZIP.EXE -o -Jhrs C:\BACKUP~1\%tsfile% Win.ini
C:
cd C:\WINDOWS
attrib -s -h -r System.dat
C:\PKWARE\PKUNZIP.EXE -o -Jhrs C:\BACKUP~1\%tsfile% System.dat
attrib -s -h -r Protocol.ini
C:\PKWARE\PKUNZIP.EXE -o -Jhrs C:\BACKUP~1\%tsfile% Protocol.ini
c:
cd\
attrib -s -h -r Msdos.sys
C:\PKWARE\PKUNZIP.EXE -o -Jhrs C:\BACKUP~1\%tsfile% Msdos.sys
attrib -s -h -r Autoexec.bat
C:\PKWARE\PKUNZIP.EXE -o -Jhrs C:\BACKUP~1\%tsfile% Autoexec.bat
attrib -s -h -r Config.sys
C:\PKWARE\PKUNZIP.EXE -o -Jhrs C:\BACKUP~1\%tsfile% Config.sys

:done
cls
echo.
echo.
echo.
if not "%1"=="rescue" goto norescue
echo Remove your Tessaron Rescue disk from your floppy drive.
echo.
:norescue
echo Restart your computer for the changes to take effect.
echo.
echo.
goto end

:showhelp
echo.
echo Usage:  Restore [backup name]
echo.
echo Example:    Restore Backup05
echo   If [backup name] is blank then the most recent backup will be used.
echo   Do not include the backup extension with the backup name.
echo.

:end
set tsname=
set tsfile=
)";

TEST_F(RescueBatch, RestoreBatchUsesShortPathsAndBareNamesOfMissingTools) {
    fs::remove(tm.drive('C') / "LHA" / "LHA.EXE");
    ASSERT_TRUE(WriteRestoreBatch(*st));
    EXPECT_EQ(readHostFile(bakFolder() / "Restore.bat"), crlfLines(kGolden));
}

TEST_F(RescueBatch, BackupFolderAtADriveRootKeepsItsBackslash) {
    st->opt.paths[1] = "C:\\";
    ASSERT_TRUE(WriteRestoreBatch(*st));
    const std::string text = readHostFile(tm.drive('C') / "Restore.bat");
    for (const char* line : {"\r\nif exist C:\\%tsfile% goto fileok\r\n",
                             "\r\necho Can not find backup file C:\\%tsname% .lzh or .zip\r\n",
                             "\r\nC:\\LHA\\LHA.EXE e /a1 /c1 /m1 C:\\%tsfile% Win.ini\r\n",
                             "\r\nC:\\PKWARE\\PKUNZIP.EXE -o -Jhrs C:\\%tsfile% Config.sys\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(RescueBatch, SetNameNamesTheBackupWithoutFolderOrExtension) {
    struct Case {
        const char* folder;
        fs::path host;
        const char* file;
    };
    const Case cases[] = {{kBakDos, bakFolder() / "SetName.bat", "Backup05.zip"},
                          {"C:\\", tm.drive('C') / "SetName.bat", "C:\\Backup Files\\Backup99.lzh"}};
    for (const Case& c : cases) {
        st->opt.paths[1] = c.folder;
        ASSERT_TRUE(Make_BAT_SetName(*st, c.file));
        EXPECT_EQ(readHostFile(c.host), "set tsname=" + std::string(c.file).substr(std::string(c.file).size() - 12, 8) + "\r\n");
    }
    st->opt.paths[1] = "C:\\NOWHERE\\";
    EXPECT_FALSE(Make_BAT_SetName(*st, "Backup01.zip")) << "a folder that does not exist is reported";
}

TEST_F(RescueBatch, BothBatchFilesAreWrittenWhileTheWindowIsServed) {
    struct Case {
        const char* file;
        std::function<bool()> write;
    };
    const Case cases[] = {{"SetName.bat", [&] { return Make_BAT_SetName(*st, "Backup07.zip"); }},
                          {"Restore.bat", [&] { return WriteRestoreBatch(*st); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        int served = 0;
        ui.onEvents = [&] { ++served; };
        ASSERT_TRUE(c.write());
        EXPECT_GE(served, 1) << "the write and its syncs are waited for in the event loop";
        EXPECT_TRUE(fs::exists(bakFolder() / c.file));
    }
    ui.onEvents = nullptr;
    EXPECT_EQ(readHostFile(bakFolder() / "SetName.bat"), "set tsname=Backup07\r\n");
}

TEST_F(RescueBatch, OurBatchFilesAreKnownByTheirTextAndNoOtherIs) {
    // Ours for any folder: written for another folder and other tools, still ours.
    ASSERT_TRUE(WriteRestoreBatch(*st));
    const std::string ours = readHostFile(bakFolder() / "Restore.bat");
    fs::remove(tm.drive('C') / "LHA" / "LHA.EXE");
    st->opt.paths[1] = "C:\\";
    ASSERT_TRUE(WriteRestoreBatch(*st));
    const std::string oursElsewhere = readHostFile(tm.drive('C') / "Restore.bat");
    ASSERT_NE(ours, oursElsewhere);
    const struct {
        const char* what;
        std::string text;
        bool restore, setName;
    } cases[] = {
        {"our Restore.bat", ours, true, false},
        {"ours for another folder", oursElsewhere, true, false},
        {"a line of the user's added at the end", ours + "echo mine\r\n", false, false},
        {"its first line changed", "rem mine" + ours.substr(ours.find("\r\n")), false, false},
        {"LF line ends", kGolden, false, false},
        {"the user's batch", "@echo off\r\nrestore.exe %1\r\n", false, false},
        {"empty", "", false, false},
        {"our SetName.bat", "set tsname=Backup07\r\n", false, true},
        {"a name that is no backup's", "set tsname=Mine\r\n", false, false},
        {"a name with its extension", "set tsname=Backup07.lzh\r\n", false, false},
        {"without its line end", "set tsname=Backup07", false, false},
        {"a second line", "set tsname=Backup07\r\ncall mine\r\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isOurRestoreBatch(ui, c.text), c.restore);
        EXPECT_EQ(isOurSetNameBatch(ui, c.text), c.setName);
    }
}

}  // namespace
}  // namespace tess::test
