// Delete, lock, rename and properties on the backup list.

#include "operations/catalogue_commands.h"

#include <gtest/gtest.h>

#include "operations/main_fixture.h"
#include "settings/state.h"

namespace tess {
namespace {

namespace fs = std::filesystem;

// Fixture for the list commands: helpers check files under drive C, pick a row by name and switch
// the tab.
class CatalogueCommandsTest : public test::MainTest {
protected:
    bool exists(const std::string& rel) const { return fs::exists(tm.drive('C') / rel); }
    // The row showing `name`, selected; -1 when not shown.
    int pick(MainWindow& w, const std::string& name) {
        // The first row with a matching name is selected and its index returned.
        for (std::size_t i = 0; i < w.rows().size(); ++i)
            if (w.rows()[i].name == name) {
                w.selectRow(static_cast<int>(i));
                return static_cast<int>(i);
            }
        return -1;
    }
    // Tab `number` as the tab strip numbers it (ListFilter's numbers).
    void tab(MainWindow& w, int number) {
        // The tab number is cast straight to ListFilter. loading is cleared so FillList rebuilds
        // the rows for that filter.
        w.loading = false;
        st->main.listFilter = static_cast<ListFilter>(number);
        w.FillList();
    }
};

TEST_F(CatalogueCommandsTest, DeleteOnEachTab) {
    struct Case {
        int tab;
        const char* ask;
        bool sysGone, custGone, slotFreed;
        // Case fields: on tab 1 both parts go and the slot is freed; on tab 2 only the system
        // archive goes; on tab 3 only the custom archives go. allRows lists name:type as a
        // restarted program shows it, for example "both:C" when only the custom part is left.
        const char* allRows;  // rows of the All tab afterwards, "name:type"
    } cases[] = {
        {1, "Delete Backup:  both", true, true, true, "old:S"},
        {2, "Delete System Backup:  both", true, false, false, "both:C,old:S"},
        {3, "Delete Custom Backup:  both", false, true, false, "both:S,old:S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ask);
        // Each case starts from a fresh settings file, so the records of one case do not carry
        // over into the next.
        fs::remove(iniPath());
        restart();
        setUpOptions(*st);
        add({1, "old", 1, true, ""});
        add({2, "both", 2, true, "C,D"});
        load();
        {
            MainWindow w(*st);
            tab(w, c.tab);
            ASSERT_GE(pick(w, "both"), 0);
            ui.answer(Answer::Yes, c.ask);
            // The window lives only in this block, so it is gone before the program restarts.
            Click_cmdDelete(w);
        }
        EXPECT_EQ(exists("BAK/Backup02.lzh"), !c.sysGone);
        EXPECT_EQ(exists("CUST/Cust02C.zip"), !c.custGone);
        EXPECT_EQ(exists("CUST/Cust02D.zip"), !c.custGone);
        EXPECT_TRUE(exists("BAK/Backup01.lzh"));
        // The slot is freed only when both parts went. UsedBak then drops from 2 to 1.
        EXPECT_EQ(value("Backup02", "Used"), c.slotFreed ? "False" : "True");
        EXPECT_EQ(value("General", "UsedBak"), c.slotFreed ? "1" : "2");
        // A record that keeps its slot but loses its system part has SysFiles and FileUse1 written
        // as False.
        if (c.sysGone && !c.slotFreed) {
            EXPECT_EQ(value("Backup02", "SysFiles"), "False");
            EXPECT_EQ(value("Backup02", "FileUse1"), "False");
        }
        if (c.custGone && !c.slotFreed) {
            EXPECT_EQ(value("Backup02", "CustDrives"), "");
        }
        // What a restarted program shows.
        restart();
        setUpOptions(*st);
        load();
        MainWindow again(*st);
        again.FillList();
        std::string rows;
        for (const auto& r : again.rows()) rows += (rows.empty() ? "" : ",") + r.name + ":" + r.type;
        EXPECT_EQ(rows, c.allRows);
    }
}

// An archive goes with its own record only: one that another record, or a saved
// copy's record of another backup, still names stays where it is.
TEST_F(CatalogueCommandsTest, DeleteKeepsAnArchiveAnotherRecordNames) {
    struct Row {
        const char* what;
        // copy is the text of Tessaron.000. second makes a twin record in slot 5 that names the
        // same archives.
        const char* copy;  // Tessaron.000, "" for none
        bool second;       // a second live record names the same archives
        bool kept;
    } rows[] = {
        {"another live record", "", true, true},
        {"a saved copy's record of another backup",
         "[Backup07]\r\nUsed=True\r\nName=Backup03.lzh\r\nDesc=Good state\r\nDate=01-Jan-1999 10:00:00\r\n"
         "CustDrives=C\r\n", false, true},
        {"a saved copy of this very backup",
         "[Backup03]\r\nUsed=True\r\nName=Backup03.lzh\r\nDesc=mine\r\nDate=03-May-1999 12:00:00\r\n"
         "CustDrives=C\r\n", false, false},
        {"nothing else", "", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove(iniPath());
        fs::remove(tm.program() / "Tessaron.000");
        restart();
        setUpOptions(*st);
        add({3, "mine", 3, true, "C"});
        if (*r.copy) test::writeHostFile(tm.program() / "Tessaron.000", r.copy);
        if (r.second) {
            // The twin differs from slot 3 only in Desc and Date, so it names the same Name and
            // CustDrives.
            BackupRecord twin = st->cat.records[3];
            twin.Desc = "twin";
            twin.Date = DateTime::fromFields(1999, 5, 9, 12, 0);
            Bak_Record_Save(*st, 5, twin);
        }
        load();
        ui.messages.clear();
        // Delete_Backup takes a 1-based position in cat.order, so slot 3's index is looked up and
        // 1 is added.
        Delete_Backup(*st, static_cast<int>(std::find(st->cat.order.begin(), st->cat.order.end(), 3) -
                                            st->cat.order.begin()) + 1,
                      true, true);
        EXPECT_FALSE(st->cat.records[3].Used);
        EXPECT_EQ(exists("BAK/Backup03.lzh"), r.kept);
        EXPECT_EQ(exists("CUST/Cust03C.zip"), r.kept);
        if (r.kept) {
            // A kept backup gives two notes: one for the system archive and one for the custom
            // archives, given as the pattern Cust03?.zip.
            ASSERT_EQ(ui.messages.size(), 2u);
            EXPECT_EQ(ui.messages[0].text, "C:\\BAK\\Backup03.lzh was kept: another backup record names it too.");
            EXPECT_EQ(ui.messages[1].text, "C:\\CUST\\Cust03?.zip was kept: another backup record names it too.");
        } else {
            EXPECT_TRUE(ui.messages.empty());
        }
    }
}

// A record with a name that is not a backup file name never reaches a delete.
TEST_F(CatalogueCommandsTest, DeleteJoinsNoForeignNameToTheFolder) {
    tm.write("c/victim.txt", "victim");
    tm.write("c/BAK/inside.txt", "inside");
    for (const char* name : {"..\\victim.txt", "C:\\victim.txt", "inside.txt"}) {
        SCOPED_TRACE(name);
        add({1, "hostile", 1, true, "C"});
        load();
        // The name is set after load, past the check done at load, to see that the delete itself
        // refuses to join it to the folder.
        st->cat.records[1].Name = name;  // as if it had come through
        st->cat.records[1].Used = true;
        st->cat.order = {1};
        Delete_Backup(*st, 1, true, true);
        EXPECT_EQ(tm.read("c/victim.txt"), "victim");
        EXPECT_EQ(tm.read("c/BAK/inside.txt"), "inside");
        // The record is freed even though no file was touched.
        EXPECT_FALSE(st->cat.records[1].Used);
    }
}

TEST_F(CatalogueCommandsTest, DeleteAsksAgainForALockedPartAndKeepsTheSelectionPlace) {
    add({1, "one", 1, true, ""});
    // The sixth field marks "two" as locked.
    add({2, "two", 2, true, "", true});
    add({3, "three", 3, true, ""});
    load();
    MainWindow w(*st);
    tab(w, 2);
    ASSERT_EQ(pick(w, "two"), 1);
    // The first Yes answers the delete question. The No answers the locked-backup question, so the
    // archive stays.
    ui.answer(Answer::Yes, "two");
    ui.answer(Answer::No, "'two'  is Locked!\n\nAre you sure you want to delete it?");
    Click_cmdDelete(w);
    EXPECT_TRUE(exists("BAK/Backup02.lzh"));
    EXPECT_EQ(ui.messages.back().title, "Delete Locked Backup");

    // Answers queued without text match whatever is asked next.
    ui.answer(Answer::Yes);
    ui.answer(Answer::Yes);
    Click_cmdDelete(w);
    EXPECT_FALSE(exists("BAK/Backup02.lzh"));
    EXPECT_EQ(names(w), "three,one");
    // After "two" is gone from position 1, the selection stays at position 1, which now holds
    // "one".
    EXPECT_EQ(w.selectedRow(), 1) << "the item now at the remembered place";

    ASSERT_EQ(pick(w, "one"), 1);
    ui.answer(Answer::Yes);
    Click_cmdDelete(w);
    // Deleting the last row leaves the selection on the new last row, 0.
    EXPECT_EQ(w.selectedRow(), 0) << "the last item when the list became shorter";

    // No at the first question deletes nothing.
    ui.answer(Answer::No);
    Click_cmdDelete(w);
    EXPECT_EQ(names(w), "three");
}

// Deleting the newest system part on tab 2 rewrites SetName.bat to name the next newest, Backup01.
TEST_F(CatalogueCommandsTest, DeletingTheNewestSystemPartRenamesTheRestoreBatchTarget) {
    add({1, "old", 1, true, ""});
    add({2, "new", 2, true, "C"});
    load();
    MainWindow w(*st);
    tab(w, 2);
    pick(w, "new");
    ui.answer(Answer::Yes);
    Click_cmdDelete(w);
    std::string bat = tm.read("c/BAK/SetName.bat");
    EXPECT_NE(bat.find("Backup01"), std::string::npos) << bat;
}

// Worked case 3: MaxBak is 5 with five system backups, four of them locked. Locking b1 would lock
// all five, so the program asks to raise the maximum to 6, and Yes saves 6. In cases 1 and 2,
// locking b1 makes four locked, so nothing is asked. At 20/50 with 19 or 49 already locked, the
// lock is refused with a Lock Error.
TEST_F(CatalogueCommandsTest, LockLimitsAtFiveAndAtTheCeilings) {
    struct Case {
        int maxBak, maxCust, sysBackups, custBackups, lockedSys, lockedCust, tab;
        const char* question;  // expected question, or nullptr
        Answer answer;
        const char* error;     // expected Lock Error text, or nullptr
        bool locked;
        int maxBakAfter, maxCustAfter;
    } cases[] = {
        {5, 5, 4, 0, 3, 0, 2, nullptr, Answer::Yes, nullptr, true, 5, 5},
        {5, 5, 5, 0, 3, 0, 2, nullptr, Answer::Yes, nullptr, true, 5, 5},
        {5, 5, 5, 0, 4, 0, 2, "Increase the 'Max Saved System Backups' to 6 now?", Answer::Yes, nullptr, true, 6, 5},
        {5, 5, 5, 0, 4, 0, 2, "Increase the 'Max Saved System Backups' to 6 now?", Answer::No, nullptr, false, 5, 5},
        {5, 5, 0, 5, 0, 4, 3, "Increase the 'Max Saved Custom Backups' to 6 now?", Answer::Yes, nullptr, true, 5, 6},
        {5, 5, 5, 5, 4, 4, 1, "to 6/6 now?", Answer::Yes, nullptr, true, 6, 6},
        {20, 5, 20, 0, 19, 0, 2, nullptr, Answer::Yes,
         "You may not lock more than 19 system backups.\nYou must Unlock a system backup before you can lock this one!",
         false, 20, 5},
        {5, 50, 0, 50, 0, 49, 3, nullptr, Answer::Yes,
         "You may not lock more than 49 custom backups.\nYou must Unlock a custom backup before you can lock this one!",
         false, 5, 50},
        {20, 50, 20, 50, 19, 49, 1, nullptr, Answer::Yes,
         "You may not lock more than 19 system or 49 custom backups.\n"
         "You must Unlock a system and custom backup before you can lock this one!",
         false, 20, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxBak) + "/" + std::to_string(c.maxCust) + " tab " + std::to_string(c.tab) +
                     " locked " + std::to_string(c.lockedSys) + "/" + std::to_string(c.lockedCust));
        fs::remove(iniPath());
        restart();
        setUpOptions(*st);
        st->opt.maxBak = static_cast<std::int16_t>(c.maxBak);
        st->opt.maxBakCust = static_cast<std::int16_t>(c.maxCust);
        st->opt.totalSlots = static_cast<std::int16_t>(c.maxBak + c.maxCust);
        st->opt.sync2BakMax = true;
        // Backups 1..n; the first ones carry both parts. The newest (slot 1) is unlocked.
        const int n = std::max(c.sysBackups, c.custBackups);
        {
            platform::ProfileFiles::Batch batch(st->profiles);
            for (int s = 1; s <= n; ++s) {
                bool sys = s <= c.sysBackups, cust = s <= c.custBackups;
                // Slots 2 to locked+1 get the lock, so slot 1 (b1) always starts unlocked. The
                // first sysBackups slots carry a system part, and the first custBackups slots
                // carry drive C.
                add({s, "b" + std::to_string(s), 28 - s % 28, sys, cust ? "C" : "", sys && s > 1 && s <= c.lockedSys + 1,
                     cust && s > 1 && s <= c.lockedCust + 1});
                // Each slot's date is moved by a different number of minutes, so no two dates are
                // equal.
                st->cat.records[s].Date.seconds += s * 60;
            }
        }
        load();
        MainWindow w(*st);
        tab(w, c.tab);
        ASSERT_GE(pick(w, "b1"), 0);
        if (c.question) ui.answer(c.answer, c.question);
        toggleLock(w);
        ui.verifyDone();
        const auto& r = st->cat.records[1];
        // On the All tab, b1 counts as locked when each part is either locked or absent.
        bool nowLocked = c.tab == 2 ? r.Lock : c.tab == 3 ? r.LockCust : (r.Lock || !r.hasSystemPart()) &&
                                                                            (r.LockCust || !r.hasCustomPart());
        EXPECT_EQ(nowLocked, c.locked);
        EXPECT_EQ(st->opt.maxBak, c.maxBakAfter);
        EXPECT_EQ(st->opt.maxBakCust, c.maxCustAfter);
        EXPECT_EQ(st->opt.totalSlots, c.maxBakAfter + c.maxCustAfter);
        if (c.error) {
            ASSERT_FALSE(ui.messages.empty());
            EXPECT_EQ(ui.messages.back().title, "Lock Error");
            EXPECT_EQ(ui.messages.back().text, c.error);
        }
        if (c.maxBakAfter != c.maxBak) {
            EXPECT_EQ(value("General", "MaxBak"), std::to_string(c.maxBakAfter));
        }
        if (c.maxCustAfter != c.maxCust) {
            EXPECT_EQ(value("General", "MaxBakCust"), std::to_string(c.maxCustAfter));
        }
        // Sync2BakMax is written False only when the two maxima grew by different amounts. Case 3
        // grows 1 against 0, so it is False. Case 6 grows 1 and 1, so it is never written.
        EXPECT_EQ(value("Custom", "Sync2BakMax"),
                  c.maxBakAfter - c.maxBak != c.maxCustAfter - c.maxCust ? "False" : "<none>");
        EXPECT_EQ(value("Backup01", c.tab == 3 ? "LockCust" : "Lock"), c.locked ? "True" : "False");
        if (c.locked) {
            EXPECT_EQ(w.lockCaption(), "&Unlock");
            EXPECT_EQ(w.selected()->icon, ListIcon::Lock);
        }
    }
}

TEST_F(CatalogueCommandsTest, UnlockAlwaysPassesAndTheAllTabLocksBothParts) {
    add({1, "both", 1, true, "C", true, false});
    load();
    MainWindow w(*st);
    tab(w, 1);
    pick(w, "both");
    // The caption reads &Lock while only one of the two parts is locked. Toggling on the All tab
    // locks both parts, and toggling again unlocks both.
    EXPECT_EQ(w.lockCaption(), "&Lock") << "only one of two parts is locked";
    toggleLock(w);
    EXPECT_TRUE(st->cat.records[1].Lock && st->cat.records[1].LockCust);
    EXPECT_EQ(w.lockCaption(), "&Unlock");
    toggleLock(w);
    EXPECT_FALSE(st->cat.records[1].Lock || st->cat.records[1].LockCust);
    EXPECT_EQ(value("Backup01", "LockCust"), "False");
    EXPECT_EQ(w.selected()->icon, ListIcon::Blank);
}

TEST_F(CatalogueCommandsTest, RenameWhileSortedByDateAndByName) {
    add({1, "apple", 1, true, ""});
    add({2, "melon", 2, true, ""});
    add({3, "zebra", 3, true, ""});
    load();
    MainWindow w(*st);
    tab(w, 1);
    ASSERT_EQ(pick(w, "zebra"), 0);
    // In date order the renamed item keeps its row, and the new Desc is saved at once.
    EXPECT_TRUE(renameBackup(w, 0, "aardvark"));
    EXPECT_EQ(names(w), "aardvark,melon,apple") << "date order keeps the item in place";
    EXPECT_EQ(value("Backup03", "Desc"), "aardvark");

    // Sorting by column 0 orders the rows by name. The rename then moves peach to the end, and it
    // stays selected.
    w.mnuViewSortBy_Click(0);
    EXPECT_EQ(names(w), "aardvark,apple,melon");
    pick(w, "aardvark");
    EXPECT_TRUE(renameBackup(w, 0, "peach"));
    EXPECT_EQ(names(w), "apple,melon,peach");
    ASSERT_NE(w.selected(), nullptr);
    EXPECT_EQ(w.selected()->name, "peach") << "the renamed item stays selected";
    EXPECT_EQ(st->cat.records[3].Desc, "peach");

    // A name of only spaces is refused, and the Desc on disk is left as it was.
    EXPECT_FALSE(renameBackup(w, 0, "   "));
    EXPECT_EQ(value("Backup01", "Desc"), "apple");
}

TEST_F(CatalogueCommandsTest, PropertiesNameEveryArchiveAndWhatIsMissing) {
    add({1, "both", 1, true, "C,D"});
    add({2, "cust", 2, false, "C"});
    load();
    // With Cust01D.zip removed, Properties lists it with "- MISSING!". A backup with no system
    // part shows N/A.
    fs::remove(tm.drive('C') / "CUST" / "Cust01D.zip");
    ShowProps(*st, 1);
    ShowProps(*st, 2);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].title, "Properties for Backup:  both");
    EXPECT_EQ(ui.messages[0].text,
              "System Backup File:  \nC:\\BAK\\Backup01.lzh\n\nCustom Backup File(s):  \nC:\\CUST\\Cust01C.zip\n"
              "C:\\CUST\\Cust01D.zip - MISSING!");
    EXPECT_EQ(ui.messages[1].text, "System Backup File:  \nN/A\n\nCustom Backup File(s):  \nC:\\CUST\\Cust02C.zip");
}

}  // namespace
}  // namespace tess
