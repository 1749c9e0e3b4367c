// Restoring custom files: destinations, overwrite answers, passwords, damaged and
// hostile archives, scanning and the group editor's restore list.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sstream>

#include "custom/fixture.h"
#include "custom/restore_pick_model.h"
#include "operations/backup.h"
#include "operations/custom_restore.h"
#include "util/console_ui.h"

namespace tess::test {
namespace {

// Fixture for every test here. makeBackup puts four files on drives C and D and backs them up as
// backup 1. scratch deletes those files so that each restore must recreate them.
class CustomRestoreTest : public CustomTest {
protected:
    // Backup 1 of C:\A.INI, C:\DATA (with subfolders) and D:\X.TXT.
    void makeBackup(const std::string& password = {}) {
        put('C', "A.INI", "a");
        // Two files named B.TXT in different folders. The flattened case of the first test depends
        // on this.
        put('C', "DATA/B.TXT", "b");
        put('C', "DATA/SUB/B.TXT", "sub b");
        put('D', "X.TXT", "x");
        // The password is set only for the backup call and cleared right after it. Each test then
        // chooses the restore password itself.
        st.opt.password = password;
        // The backup must name the drives it wrote as "C,D". The same drive string is then given
        // to record for backup 1.
        ASSERT_EQ(backup(1, {{"C:\\A.INI", false, true}, {"C:\\DATA", true, true}, {"D:\\X.TXT", false, false}}).drives,
                  "C,D");
        st.opt.password.clear();
        record(1, 1, "C,D");
    }
    void scratch() {
        // Only the files are removed, not DATA or DATA/SUB. A restore into the stored folders
        // therefore finds those folders already present.
        for (const char* f : {"A.INI", "DATA/B.TXT", "DATA/SUB/B.TXT"}) fs::remove(onDrive('C', f));
        fs::remove(onDrive('D', "X.TXT"));
    }
};

TEST_F(CustomRestoreTest, FilesGoToTheirPlacesOrBelowTheAlternatePath) {
    makeBackup();
    struct Case {
        bool useAlt, storedDir;
        std::vector<std::pair<char, std::string>> expected;  // drive, path: contents read back
    };
    // First case: every file returns to its own place. Second case: the alternate folder C:\ALT
    // keeps the stored folders, and D:\X.TXT also lands under C:\ALT, without its drive. Third
    // case: every file lands directly in C:\ALT.
    const std::vector<Case> cases = {
        {false, true, {{'C', "A.INI"}, {'C', "DATA/B.TXT"}, {'C', "DATA/SUB/B.TXT"}, {'D', "X.TXT"}}},
        {true, true, {{'C', "ALT/A.INI"}, {'C', "ALT/DATA/B.TXT"}, {'C', "ALT/DATA/SUB/B.TXT"}, {'C', "ALT/X.TXT"}}},
        {true, false, {{'C', "ALT/A.INI"}, {'C', "ALT/B.TXT"}, {'C', "ALT/X.TXT"}}},
    };
    for (const Case& c : cases) {
        scratch();
        // ALT is emptied and recreated on every pass. Without this, files left by an earlier case
        // could satisfy has() for a later one.
        fs::remove_all(onDrive('C', "ALT"));
        fs::create_directories(onDrive('C', "ALT"));
        st.opt.useAlt = c.useAlt;
        st.opt.useStoredDir = c.storedDir;
        // Mode 2 replaces existing files without asking, as the overwrite test shows. This lets
        // the second flattened B.TXT replace the first without a question.
        st.opt.overwrite = 2;
        ASSERT_TRUE(restore(1, {"C:\\*", "D:\\*"}));
        for (const auto& [d, p] : c.expected) EXPECT_TRUE(has(d, p)) << c.useAlt << c.storedDir << " " << p;
        EXPECT_TRUE(st.skippedFiles.empty()) << st.skippedFiles;
    }
    // Flattened, the two B.TXT land on one name: the later one replaced the earlier.
    EXPECT_EQ(get('C', "ALT/B.TXT"), "sub b");
    // This holds only because the last case (flattened) ran after remove_all had cleared the
    // ALT/DATA written by the second case.
    EXPECT_FALSE(has('C', "ALT/DATA"));
    EXPECT_TRUE(ui.skipped.empty());
}

TEST_F(CustomRestoreTest, ChosenFilesOnly) {
    makeBackup();
    scratch();
    // C:\NOPE.TXT is not in the backup. The restore still returns true and only records the name
    // as skipped.
    ASSERT_TRUE(restore(1, {"C:\\DATA\\SUB\\B.TXT", "C:\\NOPE.TXT"}));
    EXPECT_TRUE(has('C', "DATA/SUB/B.TXT"));
    EXPECT_FALSE(has('C', "DATA/B.TXT"));
    EXPECT_FALSE(has('C', "A.INI"));
    // A skipped entry is the path, a newline, four spaces, then the reason. ui.skipped receives
    // the whole list once, as one string.
    EXPECT_EQ(st.skippedFiles, "C:\\NOPE.TXT\n    File not found.");
    EXPECT_EQ(ui.skipped, std::vector<std::string>{st.skippedFiles});
}

// Mode 1 keeps existing files and mode 2 replaces them; both ask nothing. Mode 0 asks per file and
// takes Yes, No, YesToAll, NoToAll or Cancel.
TEST_F(CustomRestoreTest, OverwriteModesAndAnswers) {
    makeBackup();
    struct Case {
        int mode;
        std::vector<Reply> replies;
        std::vector<Answer> cancelAnswers;
        std::string a, b;  // contents of C:\A.INI and C:\DATA\B.TXT afterwards
        int asked;
        bool completes;
    };
    // Example, the Cancel, Yes, Yes case: Cancel on A.INI asks for confirmation, and the No answer
    // resumes. The same file is then asked again (Yes), then B.TXT (Yes), so there are 3 questions
    // and both files are replaced. In the last case the confirmation is Yes: the restore stops,
    // returns false, and both files stay "old".
    const std::vector<Case> cases = {
        {1, {}, {}, "old", "old", 0, true},
        {2, {}, {}, "a", "b", 0, true},
        {0, {Reply::Yes, Reply::No}, {}, "a", "old", 2, true},
        {0, {Reply::YesToAll}, {}, "a", "b", 1, true},
        {0, {Reply::NoToAll}, {}, "old", "old", 1, true},
        {0, {Reply::Cancel, Reply::Yes, Reply::Yes}, {Answer::No}, "a", "b", 3, true},
        {0, {Reply::Cancel}, {Answer::Yes}, "old", "old", 1, false},
    };
    for (const Case& c : cases) {
        // Both files are reset to "old" before each case. Their contents then show whether this
        // case replaced them.
        put('C', "A.INI", "old");
        put('C', "DATA/B.TXT", "old");
        st.opt.overwrite = static_cast<std::int16_t>(c.mode);
        // The recorded replies and skipped lists are cleared so that the counts and checks below
        // apply to this case alone.
        ui.replies.clear();
        ui.skipped.clear();
        for (Reply r : c.replies) ui.answerReply(r);
        for (Answer a : c.cancelAnswers) ui.answer(a, "Are you sure you want to stop restoring files?");
        EXPECT_EQ(restore(1, {"C:\\A.INI", "C:\\DATA\\B.TXT"}), c.completes) << c.mode;
        EXPECT_EQ(get('C', "A.INI"), c.a) << c.mode << " " << c.replies.size();
        EXPECT_EQ(get('C', "DATA/B.TXT"), c.b) << c.mode << " " << c.replies.size();
        EXPECT_EQ(static_cast<int>(ui.replies.size()), c.asked);
        if (!ui.replies.empty()) {
            EXPECT_EQ(ui.replies[0].first, "Overwrite File");
            EXPECT_EQ(ui.replies[0].second,
                      "The following file already exists:\n\nC:\\A.INI\n\nDo you want to replace this file?");
        }
        // A file kept by a No or NoToAll answer, or by mode 1, is listed as skipped with "File
        // already exists." This is checked only when the restore ran to its end.
        if (c.b == "old" && c.completes) {
            EXPECT_NE(st.skippedFiles.find("C:\\DATA\\B.TXT\n    File already exists."), std::string::npos);
        }
        // A stopped restore shows no skipped list at all.
        if (!c.completes) {
            EXPECT_TRUE(ui.skipped.empty());
        }
        ui.verifyDone();
    }
}

TEST_F(CustomRestoreTest, ThePasswordIsAskedAtMostOncePerRestore) {
    makeBackup("right");
    struct Case {
        std::string saved;
        std::vector<std::optional<std::string>> typed;
        bool restored;
    };
    // A saved right password prompts nothing. An empty or wrong saved password prompts exactly
    // once, although C:\* holds three encrypted files. A wrong typed password, or a cancelled
    // prompt (nullopt), leaves every file unrestored, yet the restore still returns true.
    const std::vector<Case> cases = {
        {"right", {}, true},
        {"", {"right"}, true},
        {"wrong", {"right"}, true},
        {"", {"wrong"}, false},
        {"", {std::nullopt}, false},
    };
    st.opt.overwrite = 2;
    for (const Case& c : cases) {
        scratch();
        st.opt.password = c.saved;
        ui.prompts.clear();
        for (const auto& t : c.typed) ui.promptAnswers.push_back(t);
        ASSERT_TRUE(restore(1, {"C:\\*"}));
        // One prompt per typed answer: the number of prompts equals the number of queued answers,
        // never one per file.
        EXPECT_EQ(ui.prompts.size(), c.typed.size()) << c.saved;
        EXPECT_EQ(has('C', "DATA/SUB/B.TXT"), c.restored) << c.saved;
        EXPECT_EQ(has('C', "A.INI"), c.restored) << c.saved;
        if (!c.restored) {
            EXPECT_NE(st.skippedFiles.find("C:\\A.INI\n    Invalid or no password for encrypted file."),
                      std::string::npos);
        }
        ui.verifyDone();
    }
}

TEST_F(CustomRestoreTest, HeadlessRestoreSkipsEncryptedFilesWithoutAPassword) {
    makeBackup("right");
    scratch();
    std::ostringstream out;
    ConsoleUi console(out);
    // A state driven by the console interface, writing into the string stream. Options and
    // catalogue are copied from the fixture; the password is empty because makeBackup cleared it.
    ProgramState headless{tm.machine(), console};
    headless.opt = st.opt;
    headless.cat = st.cat;
    headless.main.custRestoreList = {"C:\\*"};
    // With no password available, the encrypted files are skipped and reported, and the restore
    // still returns true.
    EXPECT_TRUE(restoreCustomList(headless, 1));
    EXPECT_FALSE(has('C', "A.INI"));
    EXPECT_NE(headless.skippedFiles.find("C:\\A.INI\n    Invalid or no password for encrypted file."), std::string::npos);
}

TEST_F(CustomRestoreTest, TheReportCountsFilesWrittenAndFilesNotRestored) {
    makeBackup("right");
    std::ostringstream out;
    ConsoleUi console(out);
    ProgramState headless{tm.machine(), console};
    headless.cat = st.cat;
    struct Case {
        const char* what;
        std::string password;
        std::int16_t overwrite;
        bool scratched;
        long written, failed;
    };
    // C:\* covers three encrypted files: A.INI, DATA/B.TXT and DATA/SUB/B.TXT. The right password
    // writes all 3. Overwrite mode 1 with the files still present writes none and fails none, so a
    // kept file counts in neither counter. A missing or wrong password fails all 3.
    const Case cases[] = {
        {"right password", "right", 2, true, 3, 0},
        {"kept by the overwrite choice", "right", 1, false, 0, 0},
        {"no password: every file skipped", "", 2, true, 0, 3},
        {"wrong password", "wrong", 2, true, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.scratched) scratch();
        // Options are copied afresh on each pass, so the previous case's password and overwrite
        // mode do not carry over.
        headless.opt = st.opt;
        headless.opt.password = c.password;
        headless.opt.overwrite = c.overwrite;
        headless.report.clear();
        headless.skippedFiles.clear();
        headless.main.custRestoreList = {"C:\\*"};
        EXPECT_TRUE(restoreCustomList(headless, 1));
        EXPECT_EQ(headless.report.customRestored, c.written);
        EXPECT_EQ(headless.report.customFailed, c.failed);
    }
    // A damaged archive is one failure, though nothing in it was announced.
    writeHostFile(archive(1, 'C'), "not a zip archive");
    headless.report.clear();
    headless.opt.password = "right";
    // The restore still returns true. The damage shows only as the single failure in the counter.
    EXPECT_TRUE(restoreCustomList(headless, 1));
    EXPECT_EQ(headless.report.customRestored, 0);
    EXPECT_EQ(headless.report.customFailed, 1);
}

TEST_F(CustomRestoreTest, TraditionalEncryptionIsRead) {
    if (!haveTool("zip")) GTEST_SKIP() << "zip is not installed";
    put('C', "SRC/T.TXT", "traditional");
    // The command runs inside SRC, so the archive entry is stored as plain T.TXT at the root of
    // backup 2 and restores to C:\T.TXT.
    ASSERT_EQ(runQuiet("cd '" + onDrive('C', "SRC").string() + "' && zip -P secret '" + archive(2, 'C').string() +
                       "' T.TXT"),
              0);
    st.opt.password = "secret";
    ASSERT_TRUE(restore(2, {"C:\\T.TXT"}));
    EXPECT_EQ(get('C', "T.TXT"), "traditional");
}

TEST_F(CustomRestoreTest, DamagedArchivesGiveTheirReasons) {
    st.opt.compression = 0;  // stored: the test can find and spoil the data
    put('C', "GOOD.TXT", "good data");
    put('C', "BAD.TXT", "PAYLOAD-PAYLOAD-PAYLOAD");
    ASSERT_EQ(backup(3, {{"C:\\BAD.TXT", false, false}, {"C:\\GOOD.TXT", false, false}}).status,
              CustomPartStatus::Done);
    std::string bytes = readHostFile(archive(3, 'C'));
    // The archive holds BAD.TXT's bytes unchanged, so the text can be found in it directly.
    const std::size_t at = bytes.find("PAYLOAD-PAYLOAD");
    ASSERT_NE(at, std::string::npos);
    // at + 3 is the "L" of "PAYLOAD". Turning it into "X" keeps the entry's size but no longer
    // matches its stored CRC.
    bytes[at + 3] = 'X';
    writeHostFile(archive(3, 'C'), bytes);
    fs::remove(onDrive('C', "GOOD.TXT"));
    fs::remove(onDrive('C', "BAD.TXT"));
    // Only the spoiled entry fails. GOOD.TXT is still restored, and the skipped list holds just
    // BAD.TXT.
    ASSERT_TRUE(restore(3, {"C:\\*"}));
    EXPECT_EQ(get('C', "GOOD.TXT"), "good data");
    EXPECT_FALSE(has('C', "BAD.TXT"));  // nothing half-written is left behind
    EXPECT_EQ(st.skippedFiles, "C:\\BAD.TXT\n    File has a bad CRC.");

    // With half the archive cut off, it cannot be read as a whole. The skipped entry therefore
    // names the archive C:\BACKUP\Cust03C.zip rather than a file inside it.
    writeHostFile(archive(3, 'C'), bytes.substr(0, bytes.size() / 2));
    ASSERT_TRUE(restore(3, {"C:\\*"}));
    // The comparison is exact, so the entry from the previous restore is gone. Each restore starts
    // a new skipped list.
    EXPECT_EQ(st.skippedFiles, "C:\\BACKUP\\Cust03C.zip\n    File is corrupted.");
    // Backup 4 was never made, so its archive Cust04C.zip is reported as not found.
    ASSERT_TRUE(restore(4, {"C:\\*"}));
    EXPECT_EQ(st.skippedFiles, "C:\\BACKUP\\Cust04C.zip\n    File not found.");
}

TEST_F(CustomRestoreTest, NothingIsWrittenOutsideTheTargetFolder) {
    // The first four names try to leave the target folder by "..", a root, a drive prefix, or ".."
    // after a folder. The next two run into the symbolic links made below. Only FINE/GOOD.TXT is
    // harmless.
    makeZip(archive(5, 'C'), {{"../ESCAPE.TXT", "e"},
                              {"/ABS.TXT", "a"},
                              {"C:/DRIVE.TXT", "d"},
                              {"OK/../../UP.TXT", "u"},
                              {"LINK/THROUGH.TXT", "t"},
                              {"OUTLINK.TXT", "o"},
                              {"FINE/GOOD.TXT", "g"}});
    fs::create_directories(tm.root() / "outside");
    // LINK is a folder link and OUTLINK.TXT a file link, both inside C:\ALT but pointing outside
    // the test root's drive folders.
    fs::create_directory_symlink(tm.root() / "outside", onDrive('C', "ALT/LINK"));
    writeHostFile(tm.root() / "outside.txt", "kept");
    fs::create_symlink(tm.root() / "outside.txt", onDrive('C', "ALT/OUTLINK.TXT"));
    st.opt.useAlt = true;
    st.opt.useStoredDir = true;
    ASSERT_TRUE(restore(5, {"C:\\*"}));
    EXPECT_EQ(get('C', "ALT/FINE/GOOD.TXT"), "g");
    EXPECT_TRUE(fs::is_empty(tm.root() / "outside"));
    // Each refused name is checked both at the test root and at the root of drive C.
    for (const char* f : {"ESCAPE.TXT", "ABS.TXT", "DRIVE.TXT", "UP.TXT"}) {
        EXPECT_FALSE(fs::exists(tm.root() / f)) << f;
        EXPECT_FALSE(fs::exists(onDrive('C', f))) << f;
    }
    // The refused names are reported as stored, but with backslashes in place of the archive's
    // slashes.
    for (const char* f : {"..\\ESCAPE.TXT", "\\ABS.TXT", "C:\\DRIVE.TXT", "OK\\..\\..\\UP.TXT"})
        EXPECT_NE(st.skippedFiles.find(std::string(f) + "\n    File name refused: it is no valid name on a DOS drive."),
                  std::string::npos)
            << f;
    // A link out of the folder, in the way of a folder or of the file itself, is named
    // as the cause.
    const std::string linkCause =
        "\n    Unable to open file.\n    A symbolic link on its way leads out of the folder worked on, and is not "
        "followed.";
    for (const char* f : {"C:\\ALT\\LINK\\THROUGH.TXT", "C:\\ALT\\OUTLINK.TXT"})
        EXPECT_NE(st.skippedFiles.find(f + linkCause), std::string::npos) << f << "\n" << st.skippedFiles;
    // The file behind OUTLINK.TXT keeps its contents, so nothing was written through the link.
    EXPECT_EQ(readHostFile(tm.root() / "outside.txt"), "kept");
}

// A file that does not fit on the disk is said to be that, not a file that cannot
// be opened. The process may write files of 100 KB only (EFBIG, as a full disk).
TEST_F(CustomRestoreTest, FullDiskIsSaidAsSuch) {
    // BIG.BIN (400000 bytes) is four times the 100000-byte limit set below. SMALL.TXT fits easily.
    makeZip(archive(6, 'C'), {{"BIG.BIN", std::string(400000, 'b')}, {"SMALL.TXT", "s"}});
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Ignoring SIGXFSZ makes a write past the size limit fail with EFBIG instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered, and the hard limit is kept, so the old value can be
    // restored.
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and the limit and handler are restored before any ASSERT. An early return
    // could otherwise leave the process limited for later tests.
    const bool restored = restore(6, {"C:\\*"});
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(restored);
    EXPECT_EQ(get('C', "SMALL.TXT"), "s");
    // The partly written BIG.BIN is removed, not left truncated.
    EXPECT_FALSE(has('C', "BIG.BIN"));
    EXPECT_EQ(st.skippedFiles, "C:\\BIG.BIN\n    There is not enough space on the disk.");
}

TEST_F(CustomRestoreTest, ScanListsFoldersAndRootFilesAndWarnsOfMissingArchives) {
    makeBackup();
    // Drive A is listed for backup 1, but it has no archive. Hence drives[2].archiveExists is
    // false, and the scan warns about Cust01A.zip.
    record(1, 1, "C,D,A");
    RestorePickModel m(st, 1, true);
    EXPECT_EQ(m.title, "Select Custom Files from:  Test backup");
    ASSERT_EQ(m.drives.size(), 3u);
    EXPECT_FALSE(m.drives[2].archiveExists);
    m.scan();
    EXPECT_EQ(m.scanned.folders, (std::vector<std::string>{"C:\\DATA", "C:\\DATA\\SUB"}));
    // Only files directly at a drive root appear here; the B.TXT files are found through their
    // folders.
    EXPECT_EQ(m.scanned.rootFiles, (std::vector<std::string>{"C:\\A.INI", "D:\\X.TXT"}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Missing Files");
    EXPECT_EQ(ui.messages[0].text, "The following custom backup files are missing\nfrom path: C:\\BACKUP\\\nCust01A.zip");

    // Stopping a scan keeps what was listed.
    ui.answer(Answer::Yes, "Are you sure you want to cancel the scan?");
    // The callback asks to stop at the first progress above 0 percent. The queued Yes confirms it,
    // and the cancelled check keeps it from asking twice.
    m.onScanProgress = [](RestorePickModel& g) {
        if (g.scanPercent > 0 && !g.scanned.cancelled) g.requestStopScan();
    };
    record(1, 1, "C,D");
    RestorePickModel m2(st, 1, false);
    m2.onScanProgress = m.onScanProgress;
    m2.scan();
    EXPECT_TRUE(m2.scanned.cancelled);
    // The scan stopped after listing A.INI, so the DATA folders were never reached.
    EXPECT_EQ(m2.scanned.rootFiles, std::vector<std::string>{"C:\\A.INI"});
    EXPECT_EQ(m2.scanned.folders, std::vector<std::string>{});
}

TEST_F(CustomRestoreTest, OneFolderLevel) {
    makeBackup();
    struct Case {
        std::string folder;
        bool folders, first;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"C:\\", true, false, {"DATA"}},       {"C:\\", false, false, {"A.INI"}},
        {"C:\\DATA", true, false, {"SUB"}},    {"C:\\DATA\\", false, false, {"B.TXT"}},
        {"C:\\DATA\\SUB", true, false, {}},    {"D:\\", false, true, {"X.TXT"}},
    };
    RestorePickModel m(st, 1, false);
    for (const Case& c : cases)
        EXPECT_EQ(c.folders ? m.subFolders(c.folder, c.first) : m.files(c.folder), c.expected) << c.folder;
}

TEST_F(CustomRestoreTest, FolderFilesComeFromTheScanAsFromTheArchive) {
    // "data/c.txt" differs from DATA only in case, and "EMPTY/" is a folder entry with no files.
    // C:\NONE is in no entry at all.
    makeZip(archive(5, 'C'), {{"ROOT.TXT", "r"}, {"DATA/B.TXT", "b"}, {"data/c.txt", "c"}, {"DATA/SUB/D.TXT", "d"},
                              {"EMPTY/", ""}, {"DATA/E.TXT", "e"}});
    record(5, 5, "C");
    RestorePickModel m(st, 5, false);
    const std::vector<std::string> folders = {"C:\\", "C:\\DATA", "c:\\data\\", "C:\\DATA\\SUB", "C:\\EMPTY", "C:\\NONE"};
    std::vector<std::vector<std::string>> fromArchive;
    for (const std::string& f : folders) fromArchive.push_back(m.files(f));
    EXPECT_EQ(fromArchive[0], std::vector<std::string>{"ROOT.TXT"});
    // c.txt is listed with the DATA files, so folder names are matched without regard to case.
    EXPECT_EQ(fromArchive[1], (std::vector<std::string>{"B.TXT", "c.txt", "E.TXT"}));
    m.scan();
    EXPECT_EQ(m.scanned.indexedDrives, "C");
    // After a full scan, drive C is indexed, and every folder gives the same files it gave when
    // read from the archive.
    for (std::size_t i = 0; i < folders.size(); ++i) EXPECT_EQ(m.files(folders[i]), fromArchive[i]) << folders[i];
    // A scan stopped early leaves the drive to its archive.
    RestorePickModel stopped(st, 5, false);
    // stopScan ends the scan with no confirmation queued, unlike requestStopScan in the scan test
    // above.
    stopped.onScanProgress = [](RestorePickModel& g) { g.stopScan(); };
    stopped.scan();
    EXPECT_TRUE(stopped.scanned.cancelled);
    EXPECT_EQ(stopped.scanned.indexedDrives, "");
    EXPECT_EQ(stopped.files("C:\\DATA"), fromArchive[1]);
}

TEST_F(CustomRestoreTest, RenamedRowsFollowTheRulesOfAdd) {
    makeBackup();
    RestorePickModel m(st, 1, false);
    m.scan();
    m.AddFile("C:\\A.INI");
    m.AddFile("C:\\DATA", true);
    auto texts = [&] {
        std::vector<std::string> out;
        // A row with the subfolder mark is shown with " X" appended.
        for (const auto& r : m.rows()) out.push_back(r.text + (r.subdirs ? " X" : ""));
        return out;
    };
    struct Case {
        int row;
        std::string text;
        int result;
        std::vector<std::string> rows;
    };
    // The result is the row's 1-based position after sorting, or 0 when the new text is refused.
    // "C:" and the relative "X\A.INI" are refused. A name already listed is refused in any case,
    // with or without its "\". For example, C:\Z.INI sorts after C:\DATA\SUB\, so it comes back as
    // row 2.
    const std::vector<Case> cases = {
        {1, "C:", 0, {"C:\\A.INI", "C:\\DATA\\ X"}},
        {1, "X\\A.INI", 0, {"C:\\A.INI", "C:\\DATA\\ X"}},
        {1, "c:\\data\\", 0, {"C:\\A.INI", "C:\\DATA\\ X"}},   // already listed
        {1, "c:\\data", 0, {"C:\\A.INI", "C:\\DATA\\ X"}},     // the same folder
        {2, "C:\\DATA\\SUB", 2, {"C:\\A.INI", "C:\\DATA\\SUB\\ X"}},
        {1, "C:\\Z.INI", 2, {"C:\\DATA\\SUB\\ X", "C:\\Z.INI"}},
        {1, "C:\\DATA\\B.TXT", 1, {"C:\\DATA\\B.TXT", "C:\\Z.INI"}},  // a file keeps no subfolder mark
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.renameRow(c.row, c.text), c.result) << c.text;
        EXPECT_EQ(texts(), c.rows) << c.text;
    }
}

TEST_F(CustomRestoreTest, RowsAddedAtOnceKnowTheScannedFoldersAndTheirTwinsInAnyCase) {
    makeBackup();
    // With DATA gone from the disk, only the scan can tell that C:\data and C:\DATA\SUB are
    // folders.
    fs::remove_all(onDrive('C', "DATA"));  // its folders are known from the scan alone
    RestorePickModel m(st, 1, false);
    m.scan();
    // C:\data and C:\DATA\SUB are scanned folders, so they gain a "\" and keep the case typed.
    // C:\DAT and C:\DATA\SU match no folder and stay plain rows.
    for (const char* p : {"C:\\A.INI", "C:\\data", "C:\\DATA\\SUB", "C:\\DAT", "C:\\DATA\\SU"}) m.AddFile(p);
    // Rows as the pane lists them: a folder with its "\".
    const int last = m.addPaths({"c:\\DATA\\", "C:\\B.TXT", "C:\\E\\", "c:\\a.ini", "C:\\b.txt"});
    std::vector<std::string> texts;
    for (const auto& r : m.rows()) texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"C:\\A.INI", "C:\\B.TXT", "C:\\DAT", "C:\\data\\", "C:\\DATA\\SU",
                                               "C:\\DATA\\SUB\\", "C:\\E\\"}));
    EXPECT_EQ(last, 7);  // the last one taken: "C:\E\"

    // A zero delay shows progress at once, so the cancel queued for the next UI event hits this
    // call. It then adds nothing, returns 0, and closes the status display last.
    m.progressAfter = std::chrono::milliseconds(0);
    ui.cancelAtEvent(ui.eventCount + 1);
    EXPECT_EQ(m.addPaths({"C:\\X.TXT", "C:\\Y.TXT"}), 0);
    EXPECT_EQ(m.rows().size(), 7u);
    EXPECT_EQ(ui.events.back(), "statusClose");
}

TEST_F(CustomRestoreTest, GroupEditorBuildsTheRestoreList) {
    makeBackup();
    // The group's entries decide the editor's rows. The third argument false keeps D:\X.TXT out of
    // them, per the comment below.
    clsCustom& g = st.opt.groups.Add();
    g.Add("C:\\A.INI", false, true);
    g.Add("C:\\DATA", false, true);       // the folder alone
    g.Add("D:\\X.TXT", false, false);     // not offered
    RestorePickModel m(st, 1, true);
    m.open();
    ASSERT_EQ(m.rows().size(), 2u);
    EXPECT_EQ(m.rows()[1].text, "C:\\DATA\\");
    EXPECT_EQ(m.AddFile("C:\\DATA"), 0);  // already listed
    EXPECT_EQ(m.AddFile("relative.txt"), 0);
    EXPECT_EQ(m.restoreSpecs(), (std::vector<std::string>{"C:\\A.INI", "C:\\DATA\\B.TXT"}));
    m.toggleSubdirs({2});
    // With subfolders on for row 2, the folder becomes a single wildcard spec instead.
    EXPECT_EQ(m.restoreSpecs(), (std::vector<std::string>{"C:\\A.INI", "C:\\DATA\\*"}));

    // OK hands over the list and the options chosen in the editor for this restore only.
    m.useAlt = true;
    m.useStoredDir = false;
    m.overwrite = 2;
    scratch();
    // The editor's list and its useAlt, useStoredDir and overwrite choices are handed over for
    // this restore only. Afterwards st.opt.useAlt is still false and the override is inactive
    // again.
    Set_CustFileInfoRest2(st, m);
    st.skippedFiles.clear();
    ASSERT_TRUE(restoreCustomList(st, 1));
    EXPECT_TRUE(has('C', "ALT/B.TXT"));
    EXPECT_FALSE(has('C', "DATA/B.TXT"));
    EXPECT_FALSE(st.opt.useAlt);
    EXPECT_FALSE(st.main.custOverride.active);
}

TEST_F(CustomRestoreTest, EntryPointsAndDeletion) {
    makeBackup();
    scratch();
    st.opt.custRestAll = false;
    // With custRestAll off, the editor opens, and its false return cancels: mbCustCancel is set
    // and the list stays empty.
    ui.onGroupEditorDialog = [](RestorePickModel&) { return false; };
    CustomRestore1(st);
    EXPECT_TRUE(st.mbCustCancel);
    EXPECT_TRUE(st.main.custRestoreList.empty());
    // The editor gets its model unscanned (a window scans it in view); OK without a
    // window still restores the entries flagged for restore.
    st.opt.groups.clear();
    st.opt.groups.Add().Add("C:\\A.INI", false, true);
    // The dialog returns true only when the model has not been opened. The A.INI entry, flagged
    // for restore, still makes up the list.
    ui.onGroupEditorDialog = [](RestorePickModel& m) { return !m.opened(); };
    CustomRestore1(st);
    EXPECT_FALSE(st.mbCustCancel);
    EXPECT_EQ(st.main.custRestoreList, std::vector<std::string>{"C:\\A.INI"});

    // Restoring everything builds one wildcard spec per drive of backup 1 and shows the status
    // caption.
    CustomRestore(st, true);
    EXPECT_EQ(st.main.custRestoreList, (std::vector<std::string>{"C:\\*", "D:\\*"}));
    EXPECT_TRUE(has('C', "DATA/SUB/B.TXT"));
    EXPECT_TRUE(has('D', "X.TXT"));
    EXPECT_NE(std::find(ui.captions.begin(), ui.captions.end(), "Custom Restore Status"), ui.captions.end());

    // The archive of backup 10 must survive deleting backup 1, whose archives are Cust01C.zip and
    // Cust01D.zip.
    writeHostFile(onDrive('C', "BACKUP/Cust10C.zip"), "other backup");
    deleteCustomArchives(st, 1);
    EXPECT_FALSE(fs::exists(archive(1, 'C')));
    EXPECT_FALSE(fs::exists(archive(1, 'D')));
    EXPECT_TRUE(fs::exists(onDrive('C', "BACKUP/Cust10C.zip")));
}

}  // namespace
}  // namespace tess::test

namespace tess::test {
namespace {

TEST_F(CustomRestoreTest, ARestoreStartsWithAnEmptySkippedList) {
    makeBackup();
    scratch();
    // A stale entry like this one must not reach the list shown after the restore.
    st.skippedFiles = "C:\\OLD.TXT\n    File not found.";  // left by an earlier operation
    // The main window state chooses slot 1 among the custom backups and a full restore, with no
    // questions about existing files.
    st.main.selectedSlot = 1;
    st.main.listFilter = ListFilter::Custom;
    st.main.restoreChoice = 0;
    st.opt.custRestAll = true;
    st.opt.overwrite = 2;
    // The queued Yes answers the confirmation that Click_cmdRestore asks before it restores.
    ui.answer(Answer::Yes);
    ASSERT_TRUE(Click_cmdRestore(st));
    EXPECT_TRUE(has('C', "DATA/SUB/B.TXT"));
    // Nothing was skipped in this restore, so an empty list shows that the stale entry was cleared
    // first.
    EXPECT_TRUE(ui.skipped.empty()) << ui.skipped.front();
}

}  // namespace
}  // namespace tess::test

namespace tess::test {
namespace {

TEST_F(CustomRestoreTest, TheRestoreListAsTheEditorShowsAndChangesIt) {
    makeBackup();
    RestorePickModel m(st, 1, true);
    m.scan();
    // The model is used through its EntryList interface. Restore lists carry no restore marks and
    // take no host files.
    EntryList& list = m;
    EXPECT_FALSE(list.hasRestoreMarks());
    EXPECT_FALSE(list.takesHostFiles());
    // The returned number matches the position of the last row taken. Sorted, C:\DATA\SUB\* lands
    // at row 4, and later B.TXT, the last pick, lands at row 4.
    EXPECT_EQ(list.addPaneItems({{"C:\\DATA", true}, {"C:\\A.INI", false}, {"C:\\DATA\\*.TXT", false},
                                 {"C:\\DATA\\SUB\\*", false}}),
              4);
    EXPECT_EQ(list.addPicks("C:\\DATA", {{"SUB", true}, {"B.TXT", false}}), 4);
    struct Shown {
        std::string text;
        RowKind kind;
    };
    // A path ending in "\*" counts as a folder row. Other wildcards, such as "*.TXT", count as
    // patterns.
    const std::vector<Shown> want = {{"C:\\A.INI", RowKind::File},           {"C:\\DATA\\", RowKind::Folder},
                                     {"C:\\DATA\\*.TXT", RowKind::Pattern},  {"C:\\DATA\\B.TXT", RowKind::File},
                                     {"C:\\DATA\\SUB\\", RowKind::Folder},   {"C:\\DATA\\SUB\\*", RowKind::Folder}};
    ASSERT_EQ(list.rowCount(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const EntryList::Shown s = list.shownRow(static_cast<int>(i) + 1);
        EXPECT_EQ(s.text, want[i].text);
        EXPECT_EQ(s.kind, want[i].kind) << s.text;
        EXPECT_FALSE(s.restore);
    }

    // The new Subdirs value comes from the focused row when it is selected, so
    // the row the user is on turns over even when rows above it differ.
    list.toggleSubdirs({2, 5}, 2);  // both off: on
    EXPECT_TRUE(list.shownRow(2).subdirs);
    EXPECT_TRUE(list.shownRow(5).subdirs);
    // Focus 0 is no selected row, so row 5 takes the opposite of its own value and turns off.
    list.toggleSubdirs({5}, 0);
    EXPECT_FALSE(list.shownRow(5).subdirs);
    list.toggleSubdirs({2, 5}, 5);  // focused row 5 is off: both on
    EXPECT_TRUE(list.shownRow(2).subdirs);
    EXPECT_TRUE(list.shownRow(5).subdirs);
    list.toggleSubdirs({2, 5}, 2);  // focused row 2 is on: both off
    EXPECT_FALSE(list.shownRow(2).subdirs);
    EXPECT_FALSE(list.shownRow(5).subdirs);
    list.toggleSubdirs({1, 4}, 1);  // files keep no Subdirs mark
    EXPECT_FALSE(list.shownRow(1).subdirs);

    ui.promptAnswers.push_back("C:\\DATA\\*.INI");
    // The typed C:\DATA\*.INI sorts before C:\DATA\*.TXT and so becomes row 3.
    EXPECT_EQ(list.addWildcard(4), 3);
    EXPECT_EQ(ui.promptInitials.back(), "C:\\DATA\\B.TXT");  // the focused row's text
    EXPECT_EQ(list.shownRow(3).kind, RowKind::Pattern);
}

TEST_F(CustomRestoreTest, TheOverwriteButtonsAndTheAlternateFolderOfTheRestoreOptions) {
    makeBackup();
    RestorePickModel m(st, 1, true);
    // Each button round-trips, and the overrides carry the overwrite value that overwriteValueOf
    // gives for it.
    for (OverwriteButton b : {OverwriteButton::Always, OverwriteButton::Never, OverwriteButton::Ask}) {
        m.setOverwriteButton(b);
        EXPECT_EQ(m.overwriteButton(), b);
        EXPECT_EQ(m.overrides().overwrite, overwriteValueOf(b));
    }

    const FolderBrowseModel b = m.altPathBrowser();
    EXPECT_EQ(b.startFolder, m.altPath);
    // A selection with no DOS path leaves OK disabled; a DOS folder such as C:\ALT enables it.
    EXPECT_FALSE(b.status(std::nullopt, "/elsewhere").okEnabled);
    EXPECT_TRUE(b.status(std::string("C:\\ALT"), "C:\\ALT").okEnabled);

    const std::string before = m.altPath;
    ui.browseAnswers = {std::nullopt, std::string("D:\\NEW")};
    // The first queued answer cancels the dialog, so altPath keeps its old value.
    EXPECT_FALSE(m.browseAltPath());  // cancelled
    EXPECT_EQ(m.altPath, before);
    EXPECT_TRUE(m.browseAltPath());
    // The chosen folder is stored with a trailing backslash.
    EXPECT_EQ(m.altPath, "D:\\NEW\\");
    // Both attempts showed the browse dialog, including the one that was cancelled.
    EXPECT_EQ(ui.browseTitles.size(), 2u);
}

}  // namespace
}  // namespace tess::test
