// The selection dialog's automatic names and default selection.

#include <gtest/gtest.h>

#include "operations/backup_fixture.h"
#include "operations/select_dialog.h"

namespace tess::test {
namespace {

class BackupDialogs : public SystemMachineTest {
protected:
    void SetUp() override {
        SystemMachineTest::SetUp();
        // Clearing first keeps the groups loaded at start-up out of the dialog, so rows 1 to 3 are
        // these three groups, in this order, after the system row 0.
        st->opt.groups.clear();
        for (const char* name : {"Mail", "Custom Files", "Games"}) st->opt.groups.Add().Name(name);
    }
};

TEST_F(BackupDialogs, AutomaticNameFollowsTheSelection) {
    struct Case {
        std::vector<std::size_t> rows;
        const char* name;
    };
    // Each case selects rows in a fresh model. Row 2 alone gives "Custom Group 02" even though its
    // group is named Custom Files. Rows 0, 1 and 3 together give the short joined label "Sys, Cust
    // Groups: 01, 03".
    const Case cases[] = {
        {{0}, "Backup00"},
        {{0, 2}, "Sys, Cust: Custom Group 02"},
        {{1}, "Mail"},
        {{2}, "Custom Group 02"},
        {{0, 1, 3}, "Sys, Cust Groups: 01, 03"},
        {{1, 3}, "Custom Groups: 01, 03"},
    };
    for (const Case& c : cases) {
        SelectDialogModel m(*st);
        for (std::size_t r : c.rows) m.select(r, true);
        EXPECT_EQ(m.name(), c.name);
    }
    SelectDialogModel m(*st);
    EXPECT_EQ(m.rows().at(1).text, "Custom Group 01 - Mail");
    m.setName("Mine");
    m.select(1, true);
    EXPECT_EQ(m.name(), "Mine") << "a typed name survives";
}

TEST_F(BackupDialogs, DefaultsAreStoredAndBackupTakesTheChoice) {
    {
        SelectDialogModel m(*st);
        m.select(0, true);
        m.select(3, true);
        // setDefault writes the selection to the settings file, and closing without a backup
        // leaves mbCancel set.
        m.setDefault();
        m.close();
    }
    EXPECT_TRUE(st->mbCancel);
    EXPECT_EQ(st->ini.readText("General", "UserDefaultSys", "-"), "True");
    SelectDialogModel again(*st);
    EXPECT_TRUE(again.rows()[0].selected);
    EXPECT_FALSE(again.rows()[1].selected);
    EXPECT_TRUE(again.rows()[3].selected);

    // A user-selected backup of the system files alone, through the dialog.
    ui.onSelectDialog = [](SelectDialogModel& m) {
        m.select(3, false);
        return true;
    };
    ASSERT_TRUE(StartBackup(*st, BackupKind::UserSelected));
    EXPECT_TRUE(st->main.includeSystem);
    EXPECT_EQ(newest().Desc, "Backup00");
    EXPECT_FALSE(st->opt.groups.Item(3)->Use());

    // A false answer refuses the backup, so the catalogue keeps only the record made above.
    ui.onSelectDialog = [](SelectDialogModel&) { return false; };
    EXPECT_FALSE(StartBackup(*st, BackupKind::UserSelected));
    EXPECT_EQ(st->cat.order.size(), 1u);
}

}  // namespace
}  // namespace tess::test
