// The backup list's pop-up menu and the list-item comparison.

#include "operations/popup_menu.h"

#include <gtest/gtest.h>

#include "operations/main_fixture.h"
#include "settings/state.h"

namespace tess {
namespace {

class MainPopupTest : public test::MainTest {
protected:
    MainPopupTest() {
        const char* names[9] = {"", "System.dat", "User.dat", "Msdos.sys", "Protocol.ini",
                                "System.ini", "Win.ini", "Autoexec.bat", "Config.sys"};
        for (int n = 1; n <= kSystemFiles; ++n) st->sysFiles[n] = {n == 3 || n >= 7 ? "C:\\" : "C:\\WINDOWS\\", names[n], ""};
    }
};

TEST_F(MainPopupTest, CurrentFormatRecord) {
    add({1, "sys only", 1, true, ""});
    add({2, "both", 2, true, "C"});
    load();
    // Changed after loading, so the popup reads the flag from the catalogue in memory and greys
    // out Msdos.sys.
    st->cat.records[1].FileUse[3] = false;  // made without Msdos.sys
    MainWindow w(*st);
    w.FillList();
    ASSERT_EQ(w.rows()[1].name, "sys only");
    w.selectRow(1);
    RestorePopup m = buildRestorePopup(w);
    EXPECT_TRUE(m.forItem);
    EXPECT_EQ(m.restoreBak.caption, "Backup01.lzh");
    EXPECT_TRUE(m.restore.visible && m.rename.visible && m.del.visible && m.lock.visible && m.prop.visible);
    EXPECT_FALSE(m.whatsThis.visible);
    EXPECT_FALSE(m.files[3].enabled);
    EXPECT_EQ(m.files[3].caption, "Msdos.sys");
    EXPECT_EQ(m.files[3].hint, " - not available - ");
    EXPECT_TRUE(m.files[6].enabled);
    EXPECT_EQ(m.files[6].hint, "C:\\WINDOWS\\Win.ini");
    // A current-format record offers the new-style custom entry and hides the older per-file
    // submenu. The entry is greyed here because this backup has no drives.
    EXPECT_FALSE(m.custMain.visible);
    EXPECT_TRUE(m.custNew.visible);
    EXPECT_FALSE(m.custNew.enabled) << "no custom part";
    for (int k = 1; k <= 10; ++k) EXPECT_FALSE(m.cust[k].visible);
    EXPECT_EQ(m.lock.caption, "&Lock");
    ASSERT_EQ(m.hints.size(), 1u + 8 + 1 + 7 + 6 + 1);
    EXPECT_EQ(m.hints.front(), "Restore file(s) from currently selected backup");
    EXPECT_EQ(m.hints.back(), "Display the Backup Properties");

    w.selectRow(0);
    st->opt.useAlt = true;
    m = buildRestorePopup(w);
    EXPECT_TRUE(m.custNew.enabled);
    EXPECT_EQ(m.files[6].hint, "C:\\ALT\\Win.ini");
}

// An older record lists its further files itself. CustName[k] is shown, and FileUse[8 + k] decides
// whether it can be restored, so NOTES.TXT (FileUse[9] off) is greyed and MAIL.DBX (FileUse[10]
// on) is enabled.
TEST_F(MainPopupTest, OlderFormatRecordShowsItsFurtherFiles) {
    add({1, "old", 1, true, "", true});
    BackupRecord& r = st->cat.records[1];
    r.NewCust = false;
    r.CustNum = 2;
    r.CustName[1] = "C:\\DATA\\NOTES.TXT";
    r.CustName[2] = "C:\\DATA\\MAIL.DBX";
    r.FileUse[9] = false;
    r.FileUse[10] = true;
    Bak_Record_Save(*st, 1, r);
    load();
    MainWindow w(*st);
    w.FillList();
    RestorePopup m = buildRestorePopup(w);
    EXPECT_FALSE(m.custNew.visible);
    EXPECT_TRUE(m.custMain.visible);
    EXPECT_TRUE(m.custMain.enabled);
    EXPECT_EQ(m.cust[1].caption, "NOTES.TXT");
    EXPECT_FALSE(m.cust[1].enabled);
    EXPECT_EQ(m.cust[2].caption, "MAIL.DBX");
    EXPECT_TRUE(m.cust[2].enabled);
    EXPECT_EQ(m.cust[2].hint, "C:\\DATA\\MAIL.DBX");
    for (int k = 3; k <= 10; ++k) EXPECT_FALSE(m.cust[k].visible) << k;
    // The record was added locked, so the item offers to unlock.
    EXPECT_EQ(m.lock.caption, "&Unlock");
    EXPECT_EQ(m.lock.hint, "Unlock the currently selected backup");
    // Two more hints than a current-format record, one for each further file.
    EXPECT_EQ(m.hints.size(), 1u + 8 + 1 + 2 + 7 + 6 + 1);

    // No further file included: the submenu is disabled.
    r.FileUse[10] = false;
    EXPECT_FALSE(buildRestorePopup(w).custMain.enabled);
}

TEST_F(MainPopupTest, WithoutASelectionOnlyWhatsThisAndSort) {
    MainWindow w(*st);
    w.FillList();
    // Index 7 is the type column descending, and it is the only item left checked.
    w.mnuViewSortBy_Click(7);
    RestorePopup m = buildRestorePopup(w);
    EXPECT_FALSE(m.forItem);
    EXPECT_FALSE(m.restore.visible || m.rename.visible || m.del.visible || m.lock.visible || m.prop.visible);
    EXPECT_TRUE(m.whatsThis.visible);
    EXPECT_TRUE(m.sort.visible);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m.sortBy[i].checked, i == 7) << i;
    EXPECT_EQ(m.sortBy[7].caption, "By T&ype (Desc)");
    EXPECT_FALSE(popupRestore(w, kRestoreSystemFiles)) << "nothing to restore";
}

TEST(MainListCompare, ByKindAndDirection) {
    const auto unnamed = static_cast<CompareAs>(7);  // compares as text
    // Dates compare by time, not text, so 05-May comes before 04-Jun. Numbers compare by value, so
    // 10 is above 9 and 2.5 equals 2.50. BinaryText is case-sensitive and Text is not.
    struct Case {
        CompareAs kind;
        const char *a, *b;
        int sign;
    } cases[] = {
        {CompareAs::Date, "05-May-1999 14:03:00", "04-Jun-1999 01:00:00", -1},
        {CompareAs::Date, "05-May-1999", "05-May-1999", 0},
        {CompareAs::Number, "10", "9", 1},
        {CompareAs::Number, "2.5", "2.50", 0},
        {CompareAs::BinaryText, "Apple", "apple", -1},
        {CompareAs::Text, "Apple", "apple", 0},
        {CompareAs::Text, "banana", "Apple", 1},
        {unnamed, "b", "A", 1},
    };
    // Only the sign of the comparison is checked, and passing false as the last argument must flip
    // it.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(compareListItems(c.kind, c.a, c.b, true)), c.sign);
        EXPECT_EQ(sign(compareListItems(c.kind, c.a, c.b, false)), -c.sign);
    }
}

}  // namespace
}  // namespace tess
