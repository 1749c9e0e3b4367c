// A settings file that has to be reset still lists every backup afterwards: the
// records come back from the copy the reset keeps, and an archive no record names
// is recognised by what it holds, so that it can be restored.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "operations/backup_fixture.h"
#include "operations/unattended.h"
#include "settings/catalogue.h"
#include "settings/settings_store.h"
#include "util/text.h"

namespace tess::test {
namespace {

class CatalogueRecovery : public SystemMachineTest {
protected:
    std::string ini() { return tm.read("prog/Tessaron.ini"); }
    const BackupRecord* recordNamed(const std::string& name) {
        for (int slot : st->cat.order)
            if (iequals(st->cat.records.at(static_cast<std::size_t>(slot)).Name, name))
                return &st->cat.records.at(static_cast<std::size_t>(slot));
        return nullptr;
    }
};

TEST_F(CatalogueRecovery, ResetKeepsEveryBackupListedAndRestorable) {
    for (const CompressionType compType : {CompressionType::Lha, CompressionType::Pkzip}) {
        const std::string ext = compType == CompressionType::Pkzip ? ".zip" : ".lzh";
        SCOPED_TRACE(ext);
        start(compType);
        st->main.bakDesc = "first";
        ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
        st->main.bakDesc = "second";
        ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
        // Locked, so that the recovered record is seen to be the saved one.
        BackupRecord& second = st->cat.records.at(static_cast<std::size_t>(st->cat.order.at(0)));
        second.Lock = true;
        Bak_Record_Save(*st, st->cat.order.at(0), second);
        Options_Save(*st);
        const std::string firstName = "Backup00" + ext, secondName = "Backup01" + ext;
        ASSERT_TRUE(fs::exists(bakFolder() / firstName));
        // An archive no record names, holding only some of the system files.
        ASSERT_TRUE(fs::copy_file(bakFolder() / firstName, bakFolder() / ("Backup07" + ext)));

        // A value that cannot be read resets the file.
        std::string text = ini();
        const std::size_t at = text.find("UseAlt=False");
        ASSERT_NE(at, std::string::npos);
        tm.write("prog/Tessaron.ini", text.replace(at, 12, "UseAlt=maybe"));
        ui.messages.clear();
        start(compType);
        const auto shown = ui.texts();
        ASSERT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& t) {
            return t.find("All settings will be reset!") != std::string::npos;
        }));
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& t) {
            return t.rfind("Backups listed again from ", 0) == 0 &&
                   t.find("Tessaron.000 and the archives in the backup folders: 3.") != std::string::npos;
        })) << testing::PrintToString(shown);

        ASSERT_EQ(st->cat.order.size(), 3u);
        EXPECT_EQ(st->opt.usedBak, 3);
        const BackupRecord* a = recordNamed(firstName);
        const BackupRecord* b = recordNamed(secondName);
        const BackupRecord* c = recordNamed("Backup07" + ext);
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(a->Desc, "first");
        EXPECT_EQ(b->Desc, "second");
        EXPECT_TRUE(b->Lock);
        EXPECT_FALSE(a->Lock);
        EXPECT_EQ(c->Desc, "Backup07");
        for (int i = 1; i <= 8; ++i) {
            EXPECT_TRUE(c->FileUse[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(c->FileSize[static_cast<std::size_t>(i)], static_cast<std::int32_t>(sampleContent(i).size())) << i;
        }
        // The recovered records are in the new file, not only in memory.
        EXPECT_NE(ini().find("Name=Backup07" + ext), std::string::npos);
        EXPECT_NE(ini().find("Desc=second"), std::string::npos);

        // The recognised archive restores like any other backup.
        for (int i = 3; i <= 8; ++i) tm.write(kSysFiles[i].host, "changed");
        ASSERT_EQ(runCommandLineRestore(*st, "Backup07"), RunOutcome::Made);
        EXPECT_EQ(readDos(kSysFiles[6].dos), sampleContent(6));
        EXPECT_EQ(readDos(kSysFiles[8].dos), sampleContent(8));

        for (auto& e : fs::directory_iterator(bakFolder())) fs::remove_all(e.path());
        // The settings file and its copies go; the next round starts afresh.
        for (auto& e : fs::directory_iterator(tm.program())) {
            const std::string ext = e.path().extension().string();
            if (e.path().stem() == "Tessaron" && (ext == ".ini" || (ext.size() == 4 && std::isdigit(ext[1]))))
                fs::remove(e.path());
        }
    }
}

// A copy the profile reader cannot take (the whole file was unreadable) still gives
// its records, as far as its lines can be made out.
TEST_F(CatalogueRecovery, RecordsOfAnUnreadableFileAreSalvaged) {
    st->main.bakDesc = "kept";
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    Options_Save(*st);
    std::string text = ini();
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at + 1, 1);
    tm.write("prog/Tessaron.ini", text);  // CR alone ends the lines
    start();
    EXPECT_NE(ini().find("PathBak=C:\\Backup Files\\\r\n"), std::string::npos) << "the folder of the backups is kept";
    ASSERT_EQ(st->cat.order.size(), 1u);
    const BackupRecord& r = newest();
    EXPECT_EQ(r.Name, "Backup00.lzh");
    EXPECT_EQ(r.Desc, "kept");
    for (int i = 1; i <= 8; ++i) EXPECT_TRUE(r.FileUse[static_cast<std::size_t>(i)]) << i;
}

}  // namespace
}  // namespace tess::test
