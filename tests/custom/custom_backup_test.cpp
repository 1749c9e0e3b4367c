// Writing a backup's custom archives: drives, passes, names, cancel, links.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "custom/fixture.h"
#include "platform/files.h"

namespace tess::test {
namespace {

using Names = std::vector<std::string>;

// Returns a sorted copy, so an archive's listing can be compared with an expected list whatever
// order the archive stores its entries in.
Names sorted(Names v) {
    std::sort(v.begin(), v.end());
    return v;
}

class CustomBackupTest : public CustomTest {};

// Each entry is a path and two flags; by the expectations below, the first flag takes subfolders
// too and the second takes only the folder's own files, so FLAT/DEEP/E.TXT stays out while
// DATA/SUB/C.TXT goes in.
TEST_F(CustomBackupTest, OneArchivePerDriveWithThePlainAndTheSubfolderPass) {
    put('C', "A.INI", "a");
    put('C', "DATA/B.TXT", "b");
    put('C', "DATA/SUB/C.TXT", "c");
    put('C', "FLAT/D.TXT", "d");
    put('C', "FLAT/DEEP/E.TXT", "e");
    put('D', "X.TXT", "x");
    // Sorted as entriesForChoice gives them: one drive after the other.
    const auto r = backup(3, {{"C:\\A.INI", false, false},
                              {"C:\\DATA", true, false},
                              {"C:\\FLAT\\", false, true},
                              {"D:\\X.TXT", false, false}});
    EXPECT_EQ(r.status, CustomPartStatus::Done);
    // Drives that got an archive are listed in drive order, comma-separated.
    EXPECT_EQ(r.drives, "C,D");
    // A folder without subfolders gives only its own files.
    EXPECT_EQ(sorted(names(archive(3, 'C'))), (Names{"A.INI", "DATA/B.TXT", "DATA/SUB/C.TXT", "FLAT/D.TXT"}));
    EXPECT_EQ(names(archive(3, 'D')), Names{"X.TXT"});
    // No Cust03C.tmp may be left on C once the backup has finished.
    EXPECT_FALSE(fs::exists(onDrive('C', "BACKUP/Cust03C.tmp")));
    EXPECT_TRUE(st.skippedFiles.empty()) << st.skippedFiles;

    // The status window as the passes drive it.
    auto saw = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    // The file lines, the drive captions and the main caption each record the progress messages
    // that the passes send to the status window.
    EXPECT_TRUE(saw(ui.fileLines, "Preparing to process files..."));
    EXPECT_TRUE(saw(ui.fileLines, "Copying zip file..."));
    EXPECT_TRUE(saw(ui.fileLines, "C:\\DATA\\SUB\\C.TXT"));
    EXPECT_TRUE(saw(ui.captions, "Drive C Status - 100%"));
    EXPECT_TRUE(saw(ui.captions, "Drive D Status - 100%"));
    EXPECT_TRUE(saw(ui.mainCaptions, "Backup - 100%"));
}

TEST_F(CustomBackupTest, TheStatusLineGetsTheWholePathToFitItself) {
    // The status window drops whole folders to fit its own width; a path cut here
    // before it would lose parts of folder names and the blank before "...".
    const std::string folders = "PROGRAM FILES/COMMON FILES/MICROSOFT SHARED/STATIONERY/BACKGROUNDS";
    put('C', folders + "/A VERY LONG FILE NAME.HTM", "x");
    const auto r = backup(1, {{"C:\\PROGRAM FILES", true, false}});
    EXPECT_EQ(r.status, CustomPartStatus::Done);
    const std::string full =
        "C:\\PROGRAM FILES\\COMMON FILES\\MICROSOFT SHARED\\STATIONERY\\BACKGROUNDS\\A VERY LONG FILE NAME.HTM";
    EXPECT_NE(std::find(ui.fileLines.begin(), ui.fileLines.end(), full), ui.fileLines.end());
    // Only lines starting with "C:" are file paths; each must arrive whole, so none holds the
    // "..." the window adds when it shortens a path.
    for (const std::string& line : ui.fileLines)
        if (line.rfind("C:", 0) == 0) {
            EXPECT_EQ(line.find("..."), std::string::npos) << line;
        }
}

TEST_F(CustomBackupTest, DrivesWithoutArchiveAreLeftOut) {
    struct Case {
        std::vector<CustomEntry> entries;
        CustomPartStatus status;
        std::string drives;
        std::string skipped;
    };
    put('C', "A.INI", "a");
    constexpr CustomPartStatus Done = CustomPartStatus::Done, Nothing = CustomPartStatus::NothingArchived;
    // Case one: D's file is missing, yet C is archived, so the status is Done with drives "C".
    // Case two: nothing is found on either drive, so NothingArchived with no drives. Case three:
    // an empty list.
    const std::vector<Case> cases = {
        {{{"C:\\A.INI", false, false}, {"D:\\NOPE.TXT", false, false}}, Done, "C", "D:\\NOPE.TXT\n    File not found."},
        {{{"C:\\NOPE\\*.*", true, false}, {"D:\\NOPE.TXT", false, false}}, Nothing, "",
         "C:\\NOPE\\*.*\n    File not found."},
        {{}, Nothing, "", ""},
    };
    // Each case gets its own backup number from 10 up, so no case sees another case's archive.
    int number = 10;
    for (const Case& c : cases) {
        const auto r = backup(number, c.entries);
        EXPECT_EQ(r.status, c.status) << number;
        EXPECT_EQ(r.drives, c.drives) << number;
        // Only the start of skippedFiles is compared: the path, then the reason indented on the
        // next line. An empty expectation compares an empty prefix.
        EXPECT_EQ(st.skippedFiles.substr(0, c.skipped.size()), c.skipped) << number;
        EXPECT_FALSE(fs::exists(archive(number, 'D')));
        ++number;
    }
}

// An archive of the final name belongs to another backup: the new one is never
// renamed over it, and the drive is left out of the new backup.
TEST_F(CustomBackupTest, AnArchiveAlreadyThereIsNeverReplaced) {
    put('C', "A.INI", "a");
    put('D', "X.TXT", "x");
    // An archive with the final name for backup 5 on C is already there.
    put('C', "BACKUP/Cust05C.zip", "another backup's");
    const auto r = backup(5, {{"C:\\A.INI", false, false}, {"D:\\X.TXT", false, false}});
    EXPECT_EQ(r.status, CustomPartStatus::Done);
    // C is dropped and D alone is archived, yet the backup as a whole still counts as Done.
    EXPECT_EQ(r.drives, "D");
    EXPECT_EQ(get('C', "BACKUP/Cust05C.zip"), "another backup's");
    EXPECT_FALSE(has('C', "BACKUP/Cust05C.tmp"));
    EXPECT_EQ(names(archive(5, 'D')), std::vector<std::string>{"X.TXT"});
    EXPECT_NE(st.skippedFiles.find("C:\\BACKUP\\Cust05C.zip"), std::string::npos) << st.skippedFiles;
}

TEST_F(CustomBackupTest, SwitchOffMeansNoCustomPart) {
    put('C', "A.INI", "a");
    // With the custom group switched off for backups, the call reports Done but names no drive and
    // writes no archive.
    st.opt.useGroup[FileSide::Backup][CustomFiles] = false;
    const auto r = backup(4, {{"C:\\A.INI", false, false}});
    EXPECT_EQ(r.status, CustomPartStatus::Done);
    EXPECT_EQ(r.drives, "");
    EXPECT_FALSE(fs::exists(archive(4, 'C')));
}

TEST_F(CustomBackupTest, ABackupOfOneGroupIsNamedAfterIt) {
    struct Case {
        std::string groupName;
        std::string nameBox;
        std::string expected;
    };
    // An untouched name box still holds defaultName, so the backup takes the chosen group's name;
    // "Custom Files" becomes "Custom Group 02" after groupChoice 2; a name the user typed is kept.
    const std::vector<Case> cases = {
        {"Mail", "Backup05", "Mail"},
        {"Custom Files", "Backup05", "Custom Group 02"},
        {"Mail", "My own name", "My own name"},
    };
    put('C', "A.INI", "a");
    for (const Case& c : cases) {
        // The two groups are rebuilt for each case, and groupChoice 2 selects the second of them.
        st.opt.groups.clear();
        st.opt.groups.Add().Name("First");
        st.opt.groups.Add().Name(c.groupName);
        st.main.groupChoice = 2;
        st.main.defaultName = "Backup05";
        st.main.bakDesc = c.nameBox;
        backup(5, {{"C:\\A.INI", false, false}});
        EXPECT_EQ(st.main.bakDesc, c.expected);
    }
}

TEST_F(CustomBackupTest, CancelKeepsTheEarlierArchiveAndLeavesNoPartialOne) {
    // Forty files of 5000 bytes each make sure the backup passes through several turns of the
    // event loop.
    for (int i = 0; i < 40; ++i) put('C', "DATA/F" + std::to_string(i) + ".TXT", std::string(5000, 'x'));
    put('D', "X.TXT", "x");
    // D's earlier archive must survive every cancelled round.
    writeHostFile(archive(6, 'D'), "earlier archive");
    // The window is served once per step and every 50 ms while an archive is written
    // aside: these few files take 8 turns of the event loop, the last one included.
    for (int at : {1, 5, 8}) {
        // Rewritten each round, so every round starts from the same earlier archive on C.
        writeHostFile(archive(6, 'C'), "earlier archive");
        // A fresh UI and state for each round, so the cancel count starts at zero; only the
        // options are copied over from st.
        ScriptedUi fresh;
        ProgramState s2{tm.machine(), fresh};
        s2.opt = st.opt;
        fresh.cancelAtEvent(at);
        const auto r = CustomBackup(s2, 6, {{"C:\\DATA", true, false}, {"D:\\X.TXT", false, false}});
        EXPECT_EQ(r.status, CustomPartStatus::Cancelled) << at;
        EXPECT_EQ(readHostFile(archive(6, 'C')), "earlier archive") << at;
        EXPECT_EQ(readHostFile(archive(6, 'D')), "earlier archive") << at;
        // Only finished .zip archives may remain in C:\BACKUP, so a cancel leaves no partial file
        // behind.
        for (const auto& e : fs::directory_iterator(onDrive('C', "BACKUP")))
            EXPECT_TRUE(e.path().extension() == ".zip") << e.path();
    }
}

TEST_F(CustomBackupTest, LinksAreFollowedOnlyInsideTheSavedFolderAndNeverRoundALoop) {
    put('C', "DATA/IN.TXT", "in");
    put('C', "DATA/REAL/R.TXT", "r");
    put('C', "OUTSIDE/SECRET.TXT", "secret");
    // LOOP points back to DATA and makes a cycle; ALIAS is a second way into REAL; OUT and S.TXT
    // both lead outside DATA.
    fs::create_directory_symlink(onDrive('C', "DATA"), onDrive('C', "DATA/LOOP"));
    fs::create_directory_symlink(onDrive('C', "DATA/REAL"), onDrive('C', "DATA/ALIAS"));
    fs::create_directory_symlink(onDrive('C', "OUTSIDE"), onDrive('C', "DATA/OUT"));
    fs::create_symlink(onDrive('C', "OUTSIDE/SECRET.TXT"), onDrive('C', "DATA/S.TXT"));
    const auto r = backup(7, {{"C:\\DATA", true, false}});
    EXPECT_EQ(r.status, CustomPartStatus::Done);
    const Names got = sorted(names(archive(7, 'C')));
    // No file from OUTSIDE may reach the archive, whether by the folder link or the file link.
    for (const std::string& n : got) EXPECT_EQ(n.find("SECRET"), std::string::npos) << n;
    EXPECT_TRUE(std::count(got.begin(), got.end(), "DATA/IN.TXT") == 1);
    // The real folder and its alias are one folder: its file is stored once.
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& n) { return n.ends_with("R.TXT"); }), 1);
    // Said with the cause: the link leaves the folder saved.
    for (const char* f : {"C:\\DATA\\S.TXT", "C:\\DATA\\OUT"})
        EXPECT_NE(st.skippedFiles.find(std::string(f) +
                                       "\n    Unable to open file.\n    A symbolic link on its way leads out of the "
                                       "folder worked on, and is not followed."),
                  std::string::npos)
            << st.skippedFiles;
}

TEST_F(CustomBackupTest, InfoZipAndSevenZipAcceptTheArchives) {
    put('C', "DATA/T.TXT", std::string(100000, 't'));
    put('C', "DATA/SUB/B.BIN", std::string("\x01\x02\x03\xff", 4) + std::string(3000, '\0'));
    // The files are put before this check, but the archives are only written when unzip is there
    // to test them.
    if (!haveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    // Levels 0, 1, 6 and 9 use backup numbers 20, 21, 26 and 29, so each level writes its own
    // archive.
    for (int level : {0, 1, 6, 9}) {
        st.opt.compression = static_cast<std::int16_t>(level);
        ASSERT_EQ(backup(20 + level, {{"C:\\DATA", true, false}}).status, CustomPartStatus::Done);
        EXPECT_EQ(runQuiet("unzip -t '" + archive(20 + level, 'C').string() + "'"), 0) << level;
    }
    if (!haveTool("7z")) GTEST_SKIP() << "7z is not installed";
    // A password containing a blank also tests the quoting; 7z must accept the right password,
    // refuse a wrong one and list AES-256 as the method.
    st.opt.password = "Pass word";
    ASSERT_EQ(backup(30, {{"C:\\DATA", true, false}}).status, CustomPartStatus::Done);
    const std::string a = archive(30, 'C').string();
    EXPECT_EQ(runQuiet("7z t -p'Pass word' '" + a + "'"), 0);
    EXPECT_NE(runQuiet("7z t -pwrong '" + a + "'"), 0);
    EXPECT_EQ(runQuiet("7z l -slt '" + a + "' | grep -q 'AES-256'"), 0);
}

TEST_F(CustomBackupTest, AttributesAndTimesComeBack) {
    put('C', "KEEP/RO.TXT", "read only");
    put('C', "KEEP/PLAIN.TXT", "plain");
    const std::string ro = "C:\\KEEP\\RO.TXT";
    // A false result is taken as success here; RO.TXT becomes read-only and hidden.
    ASSERT_FALSE(platform::setAttributes(st.machine, ro, platform::AttrReadOnly | platform::AttrHidden));
    const std::time_t when = 981173106;  // 2001-02-03, an even second
    // Both the access time and the modification time of both files are set to `when`; zip stores
    // times in two-second steps, so an even second comes back exactly.
    for (const char* f : {"KEEP/RO.TXT", "KEEP/PLAIN.TXT"}) {
        struct timespec t[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, onDrive('C', f).c_str(), t, 0), 0);
    }
    ASSERT_EQ(backup(8, {{"C:\\KEEP", true, false}}).status, CustomPartStatus::Done);
    // The restore goes to the alternate place and keeps the stored folders, so the files reappear
    // under C:\ALT\KEEP.
    st.opt.useAlt = true;
    st.opt.useStoredDir = true;
    ASSERT_TRUE(restore(8, {"C:\\*"}));
    const auto attrs = platform::getAttributes(st.machine, "C:\\ALT\\KEEP\\RO.TXT");
    ASSERT_TRUE(attrs);
    EXPECT_TRUE(*attrs & platform::AttrReadOnly);
    // Hidden is only expected back if the original file kept it after setAttributes, since the
    // host may not store that flag.
    const bool xattrs = (*platform::getAttributes(st.machine, ro) & platform::AttrHidden) != 0;
    if (xattrs) {
        EXPECT_TRUE(*attrs & platform::AttrHidden);
    }
    // The plain file must not pick up the read-only flag from its neighbour.
    EXPECT_FALSE(*platform::getAttributes(st.machine, "C:\\ALT\\KEEP\\PLAIN.TXT") & platform::AttrReadOnly);
    struct stat sb {};
    ASSERT_EQ(::stat(onDrive('C', "ALT/KEEP/PLAIN.TXT").c_str(), &sb), 0);
    // Only whole seconds are compared.
    EXPECT_EQ(sb.st_mtim.tv_sec, when);
}

}  // namespace
}  // namespace tess::test
