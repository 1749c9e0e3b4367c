/*
 * Checks how backup records are kept in the settings file and in the in-memory catalogue. Records
 * are saved and read back, including damaged and older-layout records. A record whose name is not
 * a backup file name is refused. The order list is kept newest first, room is made within the
 * system and custom maximums, the lowest free slot is taken, and records are compacted into the
 * lowest slots. The fixture writes records with Bak_Record_Save and then rebuilds the catalogue
 * with Bak_Info_Load, as start-up does, so each test sees what a restarted program would see.
 */
#include "settings/catalogue.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture.h"
#include "operations/catalogue_commands.h"
#include "util/ini.h"
#include "util/text.h"

namespace tess::test {
namespace {

class Catalogue : public SettingsTest {
protected:
    void SetUp() override { setMax(5, 5); }

    // totalSlots is the sum of both maximums. With the default 5 and 5 there are 10 slots, which
    // is why a full set of system backups still leaves slot 6 free.
    void setMax(int sys, int cust) {
        st->opt.maxBak = static_cast<std::int16_t>(sys);
        st->opt.maxBakCust = static_cast<std::int16_t>(cust);
        st->opt.totalSlots = static_cast<std::int16_t>(sys + cust);
    }

    struct Slot {
        int slot;
        // Every record is dated at noon on this day, so the day alone orders the slots by age.
        int day;  // of May 1999
        bool sys;
        const char* drives;
        bool lock = false;
        bool lockCust = false;
    };

    // Writes the records and reads the catalogue the way the start-up does.
    void make(const std::vector<Slot>& slots) {
        for (const Slot& s : slots) {
            BackupRecord r;
            r.Used = true;
            r.Name = "Backup" + twoDigits(s.slot);
            r.Date = DateTime::fromFields(1999, 5, s.day, 12, 0, 0);
            r.NewCust = true;
            r.SysFiles = s.sys;
            r.CustDrives = s.drives;
            r.Lock = s.lock;
            r.LockCust = s.lockCust;
            Bak_Record_Save(*st, s.slot, r);
        }
        Bak_Info_Load(*st);
    }
};

TEST_F(Catalogue, OrderListIsNewestFirstAndCorrectsUsedBak) {
    writeIni(crlf({"[General]", "UsedBak=0", "[Backup04]", "Used=True", "Date=01-May-1999 10:00:00",
                   "[Backup02]", "Used=True", "Date=03-May-1999 10:00:00", "[Backup07]", "Used=True",
                   "Date=03-May-1999 10:00:00", "[Backup09]", "Used=False", "Date=09-May-1999 10:00:00"}));
    // Only records marked Used=True are listed, so Backup09 is left out. Slots 2 and 7 share one
    // time stamp and come out lower slot first. UsedBak in the file said 0; it is corrected to 3
    // in memory and written back.
    Bak_Info_Load(*st);
    EXPECT_EQ(st->cat.order, (std::vector<int>{2, 7, 4}));
    EXPECT_EQ(st->opt.usedBak, 3);
    EXPECT_EQ(value("General", "UsedBak"), "3");
}

// Names are joined to the backup folders: only the documented form is taken.
TEST_F(Catalogue, RecordNameMustBeABackupFileName) {
    struct Row {
        const char* name;
        bool taken;
    } rows[] = {
        {"Backup05.lzh", true},  {"BACKUP05.ZIP", true},      {"Backup05", true},
        {"..\\..\\outside\\victim.txt", false}, {"C:\\victim.txt", false}, {"Backup05.lzh\\..\\x", false},
        {"Backup5.lzh", false},  {"Backup05.exe", false},     {"victim.txt", false},
        {"Backup05.lzh.", false}, {"/etc/passwd", false},
    };
    // Each accepted row has Backup, two digits and an optional .lzh or .zip in any case. Rows with
    // folder parts, a drive, one digit, another extension or a trailing dot are refused.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        writeIni(crlf({"[General]", "UsedBak=1", "[Backup02]", "Used=True", "Date=01-May-1999 10:00:00"}) +
                 "Name=" + r.name + "\r\n");
        ui.messages.clear();
        Bak_Info_Load(*st);
        EXPECT_EQ(isBackupFileName(ui, r.name), r.taken);
        EXPECT_EQ(st->cat.order, r.taken ? std::vector<int>{2} : std::vector<int>{});
        if (r.taken) {
            EXPECT_TRUE(ui.messages.empty());
        } else {
            // A refused name produces exactly one message, drops the record from the order list
            // and leaves its section untouched in the file.
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, std::string("Backup record [Backup02] names \"") + r.name +
                                               "\", which is not a backup file name. The record is left out and "
                                               "no file it names is touched.");
            EXPECT_EQ(value("Backup02", "Used"), "True") << "the record stays in the file for the user to see";
        }
    }
}

TEST_F(Catalogue, DamagedValuesInARecordTakeTheirDefaults) {
    // Values that cannot be read do not drop the record. The unreadable date, the size too large
    // for 32 bits, a CustNum of 30000 (which reads back as 10) and the bad Lock each end up as the
    // values checked below.
    writeIni(crlf({"[Backup01]", "Used=True", "Name=Backup00.zip", "Date=someday", "FileSize1=99999999999",
                   "CustNum=30000", "Lock=perhaps"}));
    Bak_Info_Load(*st);
    const BackupRecord& r = st->cat.records[1];
    ASSERT_TRUE(r.Used);
    EXPECT_EQ(r.Name, "Backup00.zip");
    EXPECT_EQ(r.FileSize[1], 0);
    EXPECT_EQ(r.CustNum, 10);
    EXPECT_FALSE(r.Lock);
    EXPECT_EQ(st->cat.order, std::vector<int>{1});

    BackupRecord strict;
    // A strict load refuses the same damaged record with IniError instead of falling back.
    EXPECT_THROW(Bak_Record_Load(*st, 1, strict, true), IniError);
}

TEST_F(Catalogue, RecordsSaveAndLoad) {
    BackupRecord r;
    r.Used = true;
    r.Name = "Backup07.lzh";
    r.Desc = "Before the driver update";
    r.Date = DateTime::fromFields(2001, 12, 24, 18, 30, 5);
    r.CustNum = 1;
    r.LockCust = true;
    r.NewCust = true;
    r.CustDrives = "C,D";
    // Odd entries are marked used and even ones unused, with sizes 1000 to 9000, so a shift of one
    // entry in the layout would show up.
    for (int n = 1; n <= 9; ++n) {
        r.FileUse[n] = n % 2 == 1;
        r.FileSize[n] = n * 1000;
    }
    r.CustName[1] = "C:\\CONFIG.OLD";
    r.ZipName[1] = "CONFIG.OLD";
    Bak_Record_Save(*st, 7, r);
    EXPECT_EQ(value("Backup07", "Date"), "24-Dec-2001 18:30:05");
    // The file name is written from the fixture's system file list, where entry 8 is
    // C:\WINDOWS\SYS8.DAT.
    EXPECT_EQ(value("Backup07", "FileName8"), "C:\\WINDOWS\\SYS8.DAT");
    EXPECT_EQ(value("Backup07", "CustDrives"), "C,D");

    BackupRecord back;
    Bak_Record_Load(*st, 7, back);
    EXPECT_TRUE(back.Used);
    EXPECT_EQ(back.Name, r.Name);
    EXPECT_EQ(back.Desc, r.Desc);
    EXPECT_EQ(back.Date, r.Date);
    EXPECT_EQ(back.CustNum, 1);
    EXPECT_FALSE(back.Lock);
    EXPECT_TRUE(back.LockCust);
    EXPECT_EQ(back.FileUse, r.FileUse);
    EXPECT_EQ(back.FileSize, r.FileSize);
    EXPECT_EQ(back.CustName[1], "C:\\CONFIG.OLD");
    EXPECT_EQ(back.ZipName[1], "CONFIG.OLD");
    EXPECT_TRUE(back.hasSystemPart() && back.hasCustomPart());

    // A free slot is written as "Used" alone.
    BackupRecord unused;
    // A default record is unused, and saving it drops every other key from the section.
    Bak_Record_Save(*st, 3, unused);
    EXPECT_EQ(st->profiles.keys(st->env.settingsFile, "Backup03"), std::vector<std::string>{"Used"});
}

TEST_F(Catalogue, OlderFormatRecords) {
    writeIni(crlf({"[Backup01]", "Used=True", "CustNum=2", "FileUse1=True", "FileUse3=True", "FileSize3=33",
                   "FileUse7=True", "FileUse9=True", "FileUse11=True", "FileSize12=5", "CustName3=C:\\X",
                   "NewCust=True", "SysFiles=False", "CustDrives=C"}));
    // Entries beyond CustNum are cleared whatever the record held before.
    BackupRecord r;
    r.FileUse.fill(true);
    r.FileSize.fill(1);
    r.CustName[3] = "stale";
    // CustNum=2 bounds what is read: entries 11 to 18 come back cleared even though the record was
    // filled before. CustName3 is ignored although the file holds it.
    Bak_Record_Load(*st, 1, r);
    for (int e = 11; e <= 18; ++e) {
        EXPECT_FALSE(r.FileUse[e]) << e;
        EXPECT_EQ(r.FileSize[e], 0) << e;
    }
    EXPECT_EQ(r.CustName[3], "");
    EXPECT_TRUE(r.FileUse[9]);
    EXPECT_TRUE(r.FileUse[3]);  // current layout: key 3 is entry 3

    BackupRecord old;
    // In the older layout the keys sit one entry lower. FileUse3 lands in entry 4 and FileSize3=33
    // in FileSize[4], which gives the expected pattern of used entries 1, 4 and 8.
    Bak_Record_LoadOld(*st, 1, old);
    const bool expected[9] = {false, true, false, false, true, false, false, false, true};
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(old.FileUse[n], expected[n]) << n;
    EXPECT_EQ(old.FileSize[4], 33);
    EXPECT_EQ(old.FileSize[3], 0);
    // Layout values that did not exist then.
    EXPECT_FALSE(old.NewCust);
    EXPECT_TRUE(old.SysFiles);
    EXPECT_EQ(old.CustDrives, "");
    EXPECT_TRUE(old.hasSystemPart());
}

TEST_F(Catalogue, NextIndexMakesRoomAndTakesTheLowestFreeSlot) {
    struct Row {
        const char* name;
        int maxBak, maxBakCust;
        std::vector<Slot> slots;
        bool sys, cust;
        int expectedSlot;
        std::vector<int> freed;          // slots no longer used afterwards
        std::vector<int> customCleared;  // slots whose custom part was removed
    };
    const std::vector<Slot> fiveSystem = {{1, 1, true, ""}, {2, 2, true, ""}, {3, 3, true, ""},
                                          {4, 4, true, ""}, {5, 5, true, ""}};
    std::vector<Slot> fiveLocked = fiveSystem;
    for (Slot& s : fiveLocked) s.lock = true;
    // Oldest first in time is slot 3 here.
    const std::vector<Slot> shuffled = {{1, 4, true, ""}, {2, 2, true, ""}, {3, 1, true, ""},
                                        {4, 3, true, ""}, {5, 5, true, ""}};
    const Row rows[] = {
        {"oldest system backup goes", 5, 5, fiveSystem, true, false, 1, {1}, {}},
        {"by date, not by slot", 5, 5, shuffled, true, false, 3, {3}, {}},
        {"all locked: nothing deleted", 5, 5, fiveLocked, true, false, 6, {}, {}},
        {"below the maximum", 6, 5, fiveSystem, true, false, 6, {}, {}},
        {"custom backups are not counted for system", 5, 5,
         {{1, 1, false, "C"}, {2, 2, false, "C"}, {3, 3, false, "C"}, {4, 4, false, "C"}, {5, 5, false, "C"}},
         true, false, 6, {}, {}},
        {"custom part of the oldest unlocked goes", 5, 2,
         {{1, 1, true, "C", false, true}, {2, 2, true, "C,D"}, {3, 3, true, ""}}, false, true, 4, {}, {2}},
        {"custom-only backup is freed", 5, 2, {{1, 1, false, "C"}, {2, 2, false, "D"}}, false, true, 1, {1}, {}},
        {"both kinds at once", 2, 1, {{1, 1, true, ""}, {2, 2, true, "C"}}, true, true, 1, {1}, {2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove(iniPath());
        restart();
        setMax(r.maxBak, r.maxBakCust);
        make(r.slots);
        const int usedBefore = st->opt.usedBak;

        makeRoom(*st, r.sys, r.cust);
        int slot = Get_Next_Index(*st);
        EXPECT_EQ(slot, r.expectedSlot);
        ASSERT_FALSE(st->cat.order.empty());
        EXPECT_EQ(st->cat.order.front(), slot);
        // usedBak drops once for each freed slot and rises once for the slot taken. Example: 5 - 1
        // + 1 = 5.
        EXPECT_EQ(st->opt.usedBak, usedBefore - static_cast<int>(r.freed.size()) + 1);
        EXPECT_EQ(value("General", "UsedBak"), std::to_string(st->opt.usedBak));
        EXPECT_EQ(st->cat.order.size(), static_cast<std::size_t>(st->opt.usedBak));
        for (int f : r.freed) {
            // A freed slot that is also the lowest free one is reused at once, so it reads as used
            // again.
            if (f == slot) continue;  // taken again at once
            EXPECT_FALSE(st->cat.records[f].Used) << f;
            EXPECT_EQ(value(bakSection(f), "Used"), "False") << f;
        }
        for (int c : r.customCleared) {
            EXPECT_TRUE(st->cat.records[c].Used) << c;
            EXPECT_EQ(value(bakSection(c), "CustDrives"), "") << c;
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Catalogue, SlotToFreeNamesAPartAndDeletesNothing) {
    make({{1, 1, true, "C"}, {2, 2, true, ""}, {3, 3, true, "C"}, {4, 4, true, ""}, {5, 5, true, ""}});
    setMax(5, 2);
    // With slots 1 to 5 all holding system parts at a maximum of 5, the oldest system part is in
    // slot 1. The two custom parts in slots 1 and 3 are at their maximum of 2, and slot 1 has the
    // older one. Only the slot is named and nothing is freed, so the next index is 6.
    EXPECT_EQ(slotToFree(*st, true), 1);
    EXPECT_EQ(slotToFree(*st, false), 1);
    EXPECT_TRUE(st->cat.records[1].Used);
    EXPECT_EQ(st->cat.records[1].CustDrives, "C");
    EXPECT_EQ(Get_Next_Index(*st), 6);
}

TEST_F(Catalogue, NoFreeSlotIsAnError) {
    setMax(1, 1);
    make({{1, 1, true, "", true}, {2, 2, true, "C", true, true}});
    const std::vector<int> order = st->cat.order;
    // Both slots that exist are full and locked, so making room frees nothing. Get_Next_Index
    // returns 0 and shows one critical message, while the order list and usedBak stay as they
    // were.
    makeRoom(*st, true, true);
    EXPECT_EQ(Get_Next_Index(*st), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Error finding empty backup!");
    EXPECT_EQ(ui.messages[0].title, "Backup Error");
    EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
    EXPECT_EQ(st->cat.order, order);
    EXPECT_EQ(st->opt.usedBak, 2);
}

TEST_F(Catalogue, CompactMovesRecordsDown) {
    make({{2, 2, true, ""}, {5, 5, true, "C"}, {9, 1, false, "D"}});
    // Slot 9 is dated 1 May, so it sorts last although it has the highest number.
    ASSERT_EQ(st->cat.order, (std::vector<int>{5, 2, 9}));
    long before = st->profiles.writesPerformed();
    // The whole compaction reaches the file in a single write.
    Bak_Compact(*st);
    EXPECT_EQ(st->profiles.writesPerformed() - before, 1);

    // Records move into slots 1 to 3 in order-list order. Slot 2 already sits in its place, and
    // slots 5 and 9 are marked unused.
    EXPECT_EQ(st->cat.order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(st->cat.records[1].Name, "Backup05");  // archives keep their names
    EXPECT_EQ(st->cat.records[3].Name, "Backup09");
    EXPECT_EQ(st->cat.records[3].CustDrives, "D");
    for (int s : {5, 9}) {
        EXPECT_FALSE(st->cat.records[s].Used);
        EXPECT_EQ(value(bakSection(s), "Used"), "False");
    }

    // The file says the same after a restart.
    restart();
    setMax(5, 5);
    st->opt.usedBak = 3;
    Bak_Info_Load(*st);
    EXPECT_EQ(st->cat.order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(st->cat.records[1].Name, "Backup05");
    EXPECT_EQ(st->cat.records[1].CustDrives, "C");
    EXPECT_FALSE(st->cat.records[3].SysFiles);
}

}  // namespace
}  // namespace tess::test
