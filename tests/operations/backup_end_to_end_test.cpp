// A system backup and its restore on a throw-away machine, with each compressor.

#include <gtest/gtest.h>

#include "operations/backup_fixture.h"
#include "settings/catalogue.h"

namespace tess::test {
namespace {

// Pairs a compressor with the archive name its first backup gets.
struct Compressor {
    CompressionType compType;
    const char* archive;
};

class BackupEndToEnd : public SystemMachineTest, public ::testing::WithParamInterface<Compressor> {};

TEST_P(BackupEndToEnd, BackupThenRestoreGivesBackEveryFile) {
    // Starts again with the compressor under test, since SetUp started with LHA.
    start(GetParam().compType);
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    ui.verifyDone();

    // The record and the files beside the archive.
    ASSERT_EQ(st->cat.order.size(), 1u);
    const BackupRecord rec = newest();
    EXPECT_EQ(rec.Name, GetParam().archive);
    EXPECT_EQ(rec.Desc, "Backup00");
    EXPECT_TRUE(rec.SysFiles);
    EXPECT_TRUE(rec.NewCust);
    EXPECT_TRUE(rec.CustDrives.empty());
    // Each system slot 1 to 8 is recorded as used, with its size in bytes.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_TRUE(rec.FileUse[i]) << i;
        EXPECT_EQ(rec.FileSize[i], static_cast<std::int32_t>(sampleContent(i).size())) << i;
    }
    EXPECT_TRUE(exists(bakFolder() / GetParam().archive));
    // SetName.bat holds the description with DOS line ends.
    EXPECT_EQ(readHostFile(bakFolder() / "SetName.bat"), "set tsname=Backup00\r\n");
    EXPECT_TRUE(exists(bakFolder() / "Restore.bat"));
    // The counter moves to 1, and the next description is made from it.
    EXPECT_EQ(st->opt.nextBak, 1);
    EXPECT_EQ(st->main.bakDesc, "Backup01");
    EXPECT_EQ(tempEntries(), 0u) << "staged copies and the listing are removed";
    EXPECT_FALSE(st->main.busy);
    EXPECT_EQ(ui.mainCaptions.back(), "Tessaron");
    ASSERT_FALSE(ui.progress.empty());
    EXPECT_EQ(ui.progress.back(), 100);

    // A started program reads the same record back.
    start(GetParam().compType);
    ASSERT_EQ(st->cat.order.size(), 1u);
    EXPECT_EQ(newest().Name, GetParam().archive);
    EXPECT_EQ(st->opt.nextBak, 1);

    // Damage the files: Win.ini changed and made read-only, Msdos.sys deleted,
    // System.dat changed.
    tm.write(kSysFiles[6].host, "broken");
    // A false result is what the fixture also expects from a successful call.
    ASSERT_FALSE(platform::setAttributes(tm.machine(), kSysFiles[6].dos, platform::AttrReadOnly));
    // Msdos.sys is hidden, read-only and system from SetUp, so write permission is added before it
    // can be removed.
    fs::permissions(tm.root() / kSysFiles[3].host, fs::perms::owner_write, fs::perm_options::add);
    fs::remove(tm.root() / kSysFiles[3].host);
    tm.write(kSysFiles[1].host, "broken registry");

    st->main.selectedSlot = st->cat.order.at(0);
    // The answers follow the prompts in order: the restore question listing System.dat, the
    // registry overwrite warning, and the restart question.
    ui.answer(Answer::Yes, "Restore the following file(s) from:  'Backup00'\nto:  default location(s)?\n\nSystem.dat");
    ui.answer(Answer::Yes, "Restoring will overwrite existing registry files.");
    ui.answer(Answer::Yes, "Do you wish to restart now?");
    ASSERT_TRUE(Click_cmdRestore(*st));
    ui.verifyDone();

    for (int i = 3; i <= 8; ++i) EXPECT_EQ(readDos(kSysFiles[i].dos), sampleContent(i)) << kSysFiles[i].dos;
    EXPECT_EQ(attrOf(kSysFiles[3].dos), attrs[3]) << "a deleted file comes back with its archived attributes";
    // This holds only while the read-only bit set above is still there.
    EXPECT_EQ(attrOf(kSysFiles[6].dos), attrOf(kSysFiles[6].dos) | platform::AttrReadOnly)
        << "an existing file keeps its own attributes";
    for (int i : {4, 5, 7, 8}) EXPECT_EQ(attrOf(kSysFiles[i].dos), attrs[i]) << kSysFiles[i].dos;

    // The registry files wait beside the originals for the next start.
    EXPECT_EQ(readDos(kSysFiles[1].dos), "broken registry");
    // The registry files are not overwritten; copies with a ~ extension wait beside them, and
    // Wininit.ini maps each original to its copy.
    EXPECT_EQ(readDos("C:\\WINDOWS\\SYSTEM.DA~"), sampleContent(1));
    EXPECT_EQ(readDos("C:\\WINDOWS\\USER.DA~"), sampleContent(2));
    const std::string wininit = "C:\\WINDOWS\\Wininit.ini";
    EXPECT_EQ(st->profiles.getString(wininit, "rename", "C:\\WINDOWS\\System.dat", "-", 255), "C:\\WINDOWS\\System.da~");
    EXPECT_EQ(st->profiles.getString(wininit, "rename", "C:\\WINDOWS\\User.dat", "-", 255), "C:\\WINDOWS\\User.da~");

    // No restart command on this machine: the user is told when the changes apply.
    EXPECT_EQ(ui.messages.back().text, "The changes take effect when the machine is started next.");
    // The restore asks the program to close after the restart question.
    EXPECT_TRUE(st->work.closeRequested);
    EXPECT_EQ(tempEntries(), 0u);
}

// The name generator gives each case a readable name, Lha or Zip.
INSTANTIATE_TEST_SUITE_P(Compressors, BackupEndToEnd,
                         ::testing::Values(Compressor{CompressionType::Lha, "Backup00.lzh"},
                                           Compressor{CompressionType::Pkzip, "Backup00.zip"}),
                         [](const auto& info) { return info.param.compType == CompressionType::Lha ? "Lha" : "Zip"; });

}  // namespace
}  // namespace tess::test
