// A new backup never takes a number still in use and never replaces an archive;
// the lock check looks only at the parts a backup writes; a catalogue record can
// name nothing outside the backup folders; a converted settings file refreshes
// the restore batch files.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "operations/backup_fixture.h"
#include "operations/startup.h"
#include "options/rescue_batch.h"
#include "settings/catalogue.h"
#include "settings/fixture.h"
#include "util/text.h"

namespace tess::test {
namespace {

class BackupNumbering : public SystemMachineTest {
protected:
    fs::path ini() const { return tm.program() / "Tessaron.ini"; }

    // Removes every backup and settings file, then starts afresh.
    void clean() {
        for (auto& e : fs::directory_iterator(bakFolder())) fs::remove_all(e.path());
        for (auto& e : fs::directory_iterator(tm.program()))
            if (e.path().filename().string().rfind("Tessaron.", 0) == 0 && e.path().extension() != ".reg")
                fs::remove_all(e.path());
        start();
        ui.messages.clear();
    }

    // The first backup, "Good state"; Win.ini then changes so that a later archive
    // put in its place would differ.
    std::string goodState() {
        st->main.bakDesc = "Good state";
        EXPECT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
        EXPECT_EQ(newest().Name, "Backup00.lzh");
        tm.write(kSysFiles[6].host, "[changed]\r\n");
        return readHostFile(bakFolder() / "Backup00.lzh");
    }

    // No two used records name one archive.
    void expectDistinctNames() {
        std::set<std::string> seen;
        for (int slot : st->cat.order) {
            const std::string name = st->cat.records.at(static_cast<std::size_t>(slot)).Name;
            EXPECT_TRUE(seen.insert(name).second) << name << " is named twice";
        }
    }
};

std::string widened(const std::string& s) {
    std::string w = "\xFF\xFE";
    for (char c : s) w += std::string{c, '\0'};
    return w;
}

TEST_F(BackupNumbering, DamagedSettingsNeverCostABackup) {
    struct Row {
        const char* what;
        std::function<std::string(std::string)> damage;
        bool copyReadable;  // the saved copy's records can still be made out
    };
    const Row rows[] = {
        {"a Boolean written maybe",
         [](std::string t) { return t.replace(t.find("UseAlt=False"), 12, "UseAlt=maybe"); }, true},
        {"CR-only line ends",
         [](std::string t) {
             for (std::size_t at = t.find("\r\n"); at != std::string::npos; at = t.find("\r\n", at)) t.erase(at + 1, 1);
             return t;
         },
         true},
        {"UTF-16", [](std::string t) { return widened(t); }, true},
        {"random bytes",
         [](std::string t) {
             unsigned x = 7;
             for (char& c : t) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
             return t;
         },
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        clean();
        const std::string good = goodState();
        writeHostFile(ini(), r.damage(readHostFile(ini())));

        start();
        // The reset file gets back the records of the copy it kept, as far as they can
        // be made out.
        ASSERT_EQ(st->cat.order.size(), r.copyReadable ? 1u : 0u);
        if (r.copyReadable) {
            EXPECT_EQ(newest().Name, "Backup00.lzh");
        }
        ASSERT_TRUE(fs::exists(tm.program() / "Tessaron.000"));
        const auto saved = savedCopyRecords(*st);
        if (r.copyReadable) {
            ASSERT_EQ(saved.size(), 1u);
            EXPECT_EQ(saved[0].Name, "Backup00.lzh");
            EXPECT_EQ(saved[0].Desc, "Good state");
        }
        ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
        EXPECT_EQ(newest().Name, "Backup01.lzh");
        EXPECT_EQ(readHostFile(bakFolder() / "Backup00.lzh"), good) << "the good state is untouched";
        EXPECT_EQ(st->opt.nextBak, 2);
    }

    // A folder in place of the file ends the program before anything is written.
    clean();
    const std::string good = goodState();
    fs::remove(ini());
    fs::create_directory(ini());
    st = std::make_unique<ProgramState>(tm.machine(), ui);
    st->dosToolPath = TESSARON_DOS_TOOL;
    ui.messages.clear();
    EXPECT_FALSE(startUp(*st));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[0].text.find("Tessaron.ini is a folder, not a settings file."), std::string::npos);
    EXPECT_EQ(ui.messages[1].text, "Error Reading INI file.\nContact Corvane for help.");
    EXPECT_EQ(readHostFile(bakFolder() / "Backup00.lzh"), good);
    fs::remove_all(ini());
}

TEST_F(BackupNumbering, NumberTakenAnywhereIsSkipped) {
    struct Row {
        const char* what;
        std::function<void()> take;  // makes number 00 taken
        const char* marker;                          // file that must stay as it is ("" for none)
    };
    const Row rows[] = {
        {"NextBak edited to a number a record names",
         [this] {
             goodState();
             st->ini.write("General", "NextBak", 0);
         },
         "Backup00.lzh"},
        {"a saved copy's record",
         [this] {
             writeHostFile(tm.program() / "Tessaron.004",
                           crlf({"[Backup09]", "Used=True", "Name=Backup00.lzh", "Date=01-May-1999 10:00:00"}));
         },
         ""},
        {"a system archive of the other compressor",
         [this] { writeHostFile(bakFolder() / "Backup00.zip", "other"); }, "Backup00.zip"},
        {"a custom archive", [this] { writeHostFile(bakFolder() / "Cust00D.zip", "zip"); },
         "Cust00D.zip"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        clean();
        r.take();
        const std::string before = *r.marker ? readHostFile(bakFolder() / r.marker) : "";
        start();
        EXPECT_EQ(st->main.archiveName, "Backup01.lzh");
        ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
        EXPECT_EQ(newest().Name, "Backup01.lzh");
        if (*r.marker) {
            EXPECT_EQ(readHostFile(bakFolder() / r.marker), before);
        }
        expectDistinctNames();
    }

    // A name typed for the backup is kept when the number moves on.
    clean();
    st->main.bakDesc = "Typed";
    writeHostFile(bakFolder() / "Backup00.lzh", "appeared");
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    EXPECT_EQ(newest().Name, "Backup01.lzh");
    EXPECT_EQ(newest().Desc, "Typed");
    EXPECT_EQ(readHostFile(bakFolder() / "Backup00.lzh"), "appeared");
}

// An archive that no backup names (finished by a tool of a killed run, or put there
// by hand) is kept as it is, passed by when numbering, and told of once.
TEST_F(BackupNumbering, ArchiveNoBackupNamesIsKeptAndToldOfOnce) {
    st->ini.write("General", "PathBak", kBakDos);
    st->ini.write("General", "PathCust", kBakDos);
    goodState();
    writeHostFile(bakFolder() / "Backup01.lzh", "left by a killed run");
    writeHostFile(bakFolder() / "Cust02C.zip", "left by a killed run");
    const std::string lead = "These backup files belong to no backup in the list. They were kept as they are, and "
                             "new backups take other numbers:";
    auto notes = [&] {
        std::vector<std::string> out;
        for (const auto& m : ui.messages)
            if (m.text.rfind(lead, 0) == 0) out.push_back(m.text.substr(lead.size()));
        ui.messages.clear();
        return out;
    };
    const std::string both = std::string("\n") + kBakDos + "Backup01.lzh\n" + kBakDos + "Cust02C.zip";
    start();
    EXPECT_EQ(notes(), std::vector<std::string>{both});
    EXPECT_NE(readHostFile(tm.program() / "Tessaron.log").find(lead), std::string::npos);
    start();
    EXPECT_EQ(notes(), std::vector<std::string>{}) << "told once";

    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    EXPECT_EQ(newest().Name, "Backup03.lzh");
    for (const char* f : {"Backup01.lzh", "Cust02C.zip"}) EXPECT_EQ(readHostFile(bakFolder() / f), "left by a killed run");

    // One that goes is forgotten: another of its name later is told of again.
    fs::remove(bakFolder() / "Backup01.lzh");
    start();
    EXPECT_EQ(notes(), std::vector<std::string>{});
    writeHostFile(bakFolder() / "Backup01.lzh", "left again");
    start();
    EXPECT_EQ(notes(), std::vector<std::string>{std::string("\n") + kBakDos + "Backup01.lzh"});
}

TEST_F(BackupNumbering, EveryNumberTakenRefusesTheBackup) {
    for (int n = 0; n <= 99; ++n) writeHostFile(bakFolder() / ("Backup" + twoDigits(n) + ".zip"), "taken");
    const auto order = st->cat.order;
    EXPECT_FALSE(StartBackup(*st, BackupKind::SystemFiles));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Backup Error");
    EXPECT_EQ(ui.messages[0].text,
              "Every backup number from 00 to 99 is in use by a backup, a saved copy of Tessaron.ini or an "
              "archive in the backup folders.\nDelete a backup, or a saved copy of Tessaron.ini that is no longer "
              "needed, to free a number.");
    EXPECT_EQ(st->cat.order, order);
    EXPECT_EQ(readHostFile(bakFolder() / "Backup00.zip"), "taken");
}

// The lock limits count only the parts the backup will write.
TEST_F(BackupNumbering, LockCheckLooksOnlyAtThePartsWritten) {
    struct Row {
        const char* what;
        BackupKind kind;
        bool customLocked;  // the custom maximum is reached and every custom part locked
        bool systemLocked;  // the same for the system parts
        const char* refusal;  // "" when the backup is made
    };
    const Row rows[] = {
        {"/s with every custom backup locked", BackupKind::SystemFiles, true, false, ""},
        {"/b with SchedBak 2 and every custom backup locked", BackupKind::Scheduled, true, false, ""},
        {"/c with every system backup locked", BackupKind::CustomFiles, false, true, ""},
        {"/a with every custom backup locked", BackupKind::All, true, false,
         "You must Unlock a custom backup before you can create a new one!"},
        {"/c with every custom backup locked", BackupKind::CustomFiles, true, false,
         "You must Unlock a custom backup before you can create a new one!"},
        {"/s with every system backup locked", BackupKind::SystemFiles, false, true,
         "You must Unlock a system backup before you can create a new one!"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        clean();
        st->opt.groups.Item(1)->Add("C:\\Config.sys", false, false);
        st->opt.maxBak = 1;
        st->opt.maxBakCust = 1;
        st->main.scheduledKind = BackupKind::SystemFiles;
        auto add = [&](int slot, const char* name, bool sys, const char* drives, bool lock, bool lockCust) {
            BackupRecord b;
            b.Used = true;
            b.NewCust = true;
            b.Name = name;
            b.SysFiles = sys;
            b.CustDrives = drives;
            b.Lock = lock;
            b.LockCust = lockCust;
            b.Date = DateTime::fromFields(1999, 5, slot, 12, 0);
            Bak_Record_Save(*st, slot, b);
        };
        if (r.customLocked) add(1, "Backup40", false, "C", false, true);
        if (r.systemLocked) add(2, "Backup41.lzh", true, "", true, false);
        Bak_Info_Load(*st);
        const auto order = st->cat.order;
        const bool made = StartBackup(*st, r.kind);
        EXPECT_EQ(made, !*r.refusal);
        if (*r.refusal) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, r.refusal);
            EXPECT_EQ(st->cat.order, order);
        } else {
            EXPECT_EQ(st->cat.order.size(), order.size() + 1);
            for (int slot : order) EXPECT_TRUE(st->cat.records.at(static_cast<std::size_t>(slot)).Used);
        }
    }
}

// A record whose name is no backup file name is left out at start and can cost no
// file: the backup that reaches the maximum deletes nothing outside its folders.
TEST_F(BackupNumbering, HostileRecordNameTouchesNothing) {
    tm.write("c/victim.txt", "victim");
    tm.write("c/Backup Files/inside.txt", "inside");
    for (const char* name : {"..\\victim.txt", "C:\\victim.txt", "Backup00.lzh\\..\\..\\victim.txt", "inside.txt"}) {
        SCOPED_TRACE(name);
        writeHostFile(ini(), crlf({"[General]", "Version=5.01", "MaxBak=1", "MaxBakCust=1", "PathBak=C:\\Backup Files\\",
                                   "UsedBak=1", "[Backup01]", "Used=True", "NewCust=True", "SysFiles=True",
                                   "Date=01-May-1999 10:00:00"}) +
                                 "Name=" + name + "\r\n");
        for (auto& e : fs::directory_iterator(bakFolder()))
            if (e.path().extension() == ".lzh") fs::remove(e.path());
        ui.messages.clear();
        start();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, std::string("Backup record [Backup01] names \"") + name +
                                           "\", which is not a backup file name. The record is left out and no "
                                           "file it names is touched.");
        EXPECT_TRUE(st->cat.order.empty());
        ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
        EXPECT_EQ(tm.read("c/victim.txt"), "victim");
        EXPECT_EQ(tm.read("c/Backup Files/inside.txt"), "inside");
    }
}

// After an older settings file was converted, an existing Restore.bat is written
// again and SetName.bat names the newest backup with a system part.
TEST_F(BackupNumbering, ConversionRefreshesTheRestoreFiles) {
    struct Row {
        const char* version;
        bool restoreBat;  // Restore.bat was there before
        bool refreshed;
    };
    const Row rows[] = {{"3.3", true, true}, {"3.3", false, false}, {"5.01", true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.version) + (r.restoreBat ? " with Restore.bat" : " without"));
        clean();
        writeHostFile(ini(), crlf({"[General]", (std::string("Version=") + r.version).c_str(), "MaxBak=3",
                                   "MaxBakCust=3", "PathBak=C:\\Backup Files\\", "UsedBak=3", "[Backup01]",
                                   "Used=True", "Name=Backup03.lzh", "Date=02-May-1999 10:00:00", "[Backup02]",
                                   "Used=True", "Name=Backup07.lzh", "Date=05-May-1999 10:00:00", "[Backup03]",
                                   "Used=True", "Name=Backup01.lzh", "Date=01-May-1999 10:00:00"}));
        if (r.restoreBat) writeHostFile(bakFolder() / "Restore.bat", "old");
        writeHostFile(bakFolder() / "SetName.bat", "old");
        st = std::make_unique<ProgramState>(tm.machine(), ui);
        st->dosToolPath = TESSARON_DOS_TOOL;
        ASSERT_TRUE(startUp(*st));
        EXPECT_FALSE(st->opt.rewriteRescueBatch) << "the request is served once";
        if (r.refreshed) {
            std::string expected;
            for (const std::string& l : restoreBatchLines(*st)) expected += l + "\r\n";
            EXPECT_EQ(readHostFile(bakFolder() / "Restore.bat"), expected);
            EXPECT_EQ(readHostFile(bakFolder() / "SetName.bat"), "set tsname=Backup07\r\n");
        } else {
            EXPECT_EQ(readHostFile(bakFolder() / "Restore.bat"), r.restoreBat ? "old" : "");
            EXPECT_EQ(readHostFile(bakFolder() / "SetName.bat"), "old");
        }
    }
}

}  // namespace
}  // namespace tess::test
