// The restore's choices and refusals: missing archives, one file, the alternate
// path, the unpacker chosen by the archive, and older-format further files.

#include <gtest/gtest.h>

#include "operations/backup_fixture.h"
#include "operations/cust_files_dialog.h"
#include "operations/system_files.h"
#include "services/runner.h"
#include "settings/catalogue.h"

namespace tess::test {
namespace {

// The fixture makes one system-files backup and selects the first record in the catalogue order.
// It then overwrites system files 1 to 8 with "changed", so any file a test restores shows its
// sample content again.
class RestoreEdge : public SystemMachineTest {
protected:
    void SetUp() override {
        SystemMachineTest::SetUp();
        ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
        // record() reads the catalogue through this slot, so the slot has to be set before any
        // test or subclass calls it.
        st->main.selectedSlot = st->cat.order.at(0);
        // kSysFiles is indexed from 1 here, and indices 1 through 8 are the eight system files the
        // backup holds.
        for (int i = 1; i <= 8; ++i) tm.write(kSysFiles[i].host, "changed");
    }
    // The record is returned by reference, so edits change the in-memory catalogue directly;
    // RestoreOlderFormat then passes the edited record to Bak_Record_Save.
    BackupRecord& record() { return st->cat.records.at(static_cast<std::size_t>(st->main.selectedSlot)); }
};

TEST_F(RestoreEdge, MissingSystemArchiveIsReportedAndStops) {
    // The archive is removed after the backup is made, so the catalogue still names it and the
    // restore has to notice that it is gone.
    fs::remove(bakFolder() / "Backup00.lzh");
    for (const ListFilter filter : {ListFilter::System, ListFilter::All}) {
        SCOPED_TRACE(static_cast<int>(filter));
        st->main.listFilter = filter;
        // Messages are cleared on each pass so that the size check counts only the message from
        // this filter.
        ui.messages.clear();
        EXPECT_FALSE(Click_cmdRestore(*st));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "Missing system backup file:\nC:\\Backup Files\\Backup00.lzh");
        EXPECT_EQ(ui.messages[0].title, "Missing Backup(s)");
        // Win.ini is still "changed", so the refusal came before anything was unpacked.
        EXPECT_EQ(readDos(kSysFiles[6].dos), "changed");
    }
}

TEST_F(RestoreEdge, OneFileIgnoresTheSwitches) {
    // Every restore group is switched off, yet choosing a single file restores it anyway.
    for (int g = RegistryFiles; g <= CustomFiles; ++g) st->opt.useGroup[FileSide::Restore][g] = false;
    // A restoreChoice of 6 selects only kSysFiles[6], Win.ini, unlike kRestoreSystemFiles, which
    // selects the whole set.
    st->main.restoreChoice = 6;
    ui.answer(Answer::Yes, "Restore  'Win.ini'  from:  'Backup00'\nto:  default location(s)?");
    ui.answer(Answer::No, "Do you wish to restart now?");
    ASSERT_TRUE(Click_cmdRestore(*st));
    EXPECT_EQ(readDos(kSysFiles[6].dos), sampleContent(6));
    for (int i : {1, 2, 3, 5, 7, 8}) EXPECT_EQ(readDos(kSysFiles[i].dos), "changed") << i;
    // Answering No to the restart question leaves closeRequested unset.
    EXPECT_FALSE(st->work.closeRequested);
}

TEST_F(RestoreEdge, AlternatePathEqualToTheTemporaryFolderKeepsTheUnpackedFiles) {
    // The alternate path is the same folder the archive is unpacked into, so the unpacked files
    // are left where they are.
    st->opt.useAlt = true;
    st->opt.paths[PathAlt] = "C:\\WINDOWS\\TEMP\\";
    st->main.restoreChoice = kRestoreSystemFiles;
    ui.answer(Answer::Yes, "to:  C:\\WINDOWS\\TEMP\\\n\nSystem.dat\nUser.dat\nMsdos.sys");
    ASSERT_TRUE(Click_cmdRestore(*st));
    ui.verifyDone();  // neither the registry warning nor the restart question
    EXPECT_EQ(readDos("C:\\WINDOWS\\TEMP\\Win.ini"), sampleContent(6));
    EXPECT_EQ(readDos("C:\\WINDOWS\\TEMP\\System.dat"), sampleContent(1));
    EXPECT_EQ(readDos(kSysFiles[6].dos), "changed");
    // No Wininit.ini is written, so nothing is queued to replace the registry when the machine
    // next starts.
    EXPECT_FALSE(exists(tm.drive('C') / "WINDOWS" / "Wininit.ini"));
}

TEST_F(RestoreEdge, LzhArchiveIsUnpackedWithLhaWhateverTheSetting) {
    // The setting asks for PKZIP and PKUNZIP.EXE is removed. The restore of System.ini still
    // succeeds because Backup00.lzh is an LZH archive.
    st->opt.compType = CompressionType::Pkzip;
    fs::remove(tm.drive('C') / "PKWARE" / "PKUNZIP.EXE");
    st->main.restoreChoice = 5;
    ui.answer(Answer::Yes, "Restore  'System.ini'");
    ui.answer(Answer::No, "Do you wish to restart now?");
    ASSERT_TRUE(Click_cmdRestore(*st));
    EXPECT_EQ(readDos(kSysFiles[5].dos), sampleContent(5));
}

TEST_F(RestoreEdge, MissingUnpackerStops) {
    fs::remove(tm.drive('C') / "LHA" / "LHA.EXE");
    // This uses the fixture's default restore choice. Without LHA.EXE the restore stops before any
    // question is asked.
    EXPECT_FALSE(Click_cmdRestore(*st));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Can't find lha.exe\nSet path in Options!");
}

// A record in the older format whose archive also holds two further files.
class RestoreOlderFormat : public RestoreEdge {
protected:
    // This adds NOTE1.TXT and NOTE2.TXT into the existing archive with LHA, then overwrites both
    // on disk. The record is then rewritten in the older layout: NewCust is false, and CustNum is
    // 2.
    void SetUp() override {
        RestoreEdge::SetUp();
        tm.write("c/DATA/NOTE1.TXT", "first note");
        tm.write("c/DATA/NOTE2.TXT", "second note");
        ASSERT_TRUE(Change_Dir(*st, "C:\\DATA\\"));
        // The trailing space lets each note's name be appended as the last argument of the LHA "a"
        // command.
        const std::string add = "command.com /c C:\\LHA\\LHA.EXE a /a1 C:\\BACKUP~1\\BACKUP00.LZH ";
        ASSERT_TRUE(Run_DOS(*st, add + "NOTE1.TXT", WindowStyle::Hidden));
        ASSERT_TRUE(Run_DOS(*st, add + "NOTE2.TXT", WindowStyle::Hidden));
        tm.write("c/DATA/NOTE1.TXT", "changed");
        tm.write("c/DATA/NOTE2.TXT", "changed");
        BackupRecord& r = record();
        r.NewCust = false;
        r.CustNum = 2;
        for (int k = 1; k <= 2; ++k) {
            r.CustName[k] = "C:\\DATA\\NOTE" + std::to_string(k) + ".TXT";
            r.ZipName[k] = "NOTE" + std::to_string(k) + ".TXT";
            // The further files take the slots after the eight system files, so k=1 uses slot 9
            // and k=2 uses slot 10.
            r.FileUse[8 + k] = true;
            r.FileSize[8 + k] = 10;
        }
        Bak_Record_Save(*st, st->main.selectedSlot, r);
        st->opt.useGroup[FileSide::Restore][RegistryFiles] = false;  // leave the registry alone
    }
};

// The file list shows both further files with none selected. Selecting row 1, which is NOTE2
// because rows count from 0, raises the count to 1/2. So only NOTE2.TXT comes back, while the
// system files are still restored.
TEST_F(RestoreOlderFormat, FurtherFilesAreChosenInTheFileList) {
    ui.onCustFilesDialog = [](CustFilesDialogModel& m) {
        EXPECT_EQ(m.rows().size(), 2u);
        EXPECT_EQ(m.countLabel(), "0/2 File(s)");
        m.select(1, true);
        EXPECT_EQ(m.countLabel(), "1/2 File(s)");
        return true;
    };
    ui.answer(Answer::Yes, "User selected custom files...");
    ui.answer(Answer::No, "Do you wish to restart now?");
    ASSERT_TRUE(Click_cmdRestore(*st));
    EXPECT_EQ(readDos("C:\\DATA\\NOTE2.TXT"), "second note");
    EXPECT_EQ(readDos("C:\\DATA\\NOTE1.TXT"), "changed");
    EXPECT_EQ(readDos(kSysFiles[6].dos), sampleContent(6));
}

TEST_F(RestoreOlderFormat, CancelledFileListRestoresNothing) {
    // Returning false cancels the file list. The restore then fails, and neither the notes nor the
    // system files are touched.
    ui.onCustFilesDialog = [](CustFilesDialogModel&) { return false; };
    ui.answer(Answer::Yes, "User selected custom files...");
    EXPECT_FALSE(Click_cmdRestore(*st));
    EXPECT_EQ(readDos("C:\\DATA\\NOTE2.TXT"), "changed");
    EXPECT_EQ(readDos(kSysFiles[6].dos), "changed");
}

TEST_F(RestoreOlderFormat, AllFurtherFilesWithoutAskingWhenSoConfigured) {
    // With custRestAll set, no file list is shown and every further file is restored.
    st->opt.custRestAll = true;
    ui.answer(Answer::Yes, "All custom files");
    ui.answer(Answer::No, "Do you wish to restart now?");
    ASSERT_TRUE(Click_cmdRestore(*st));
    EXPECT_EQ(readDos("C:\\DATA\\NOTE1.TXT"), "first note");
    EXPECT_EQ(readDos("C:\\DATA\\NOTE2.TXT"), "second note");
}

}  // namespace
}  // namespace tess::test
