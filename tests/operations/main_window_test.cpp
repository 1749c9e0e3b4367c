// The main-window model: rows of each tab in each sort order, icons, header
// arrows, the Lock item, enabled commands, view flags and the drop-down menu.

#include <gtest/gtest.h>

#include <map>

#include "operations/catalogue_commands.h"
#include "operations/main_fixture.h"
#include "settings/state.h"

namespace tess {
namespace {

namespace fs = std::filesystem;

// Four backups over days 1 to 4. Delta is system only. Charlie is custom only on C and D, with its
// custom part locked. alpha has both parts, both locked. bravo has both parts, with only the
// system part locked.
class MainWindowTest : public test::MainTest {
protected:
    // Newest first: bravo (4), alpha (2), Charlie (3), Delta (1).
    void catalogue() {
        add({1, "Delta", 1, true, ""});
        add({2, "alpha", 3, true, "C", true, true});
        add({3, "Charlie", 2, false, "C,D", false, true});
        add({4, "bravo", 4, true, "C", true, false});
        load();
    }
};

// The View > Sort index picks column index / 3 + 1 and sorts ascending when index % 3 is 0, so 4
// is the date column descending (newest first). Tab 2 drops Charlie, which has no system part, and
// tab 3 drops Delta, which has no custom part. On those tabs the type cells are empty, so a type
// sort leaves the rows newest first.
TEST_F(MainWindowTest, RowsOfEveryTabInEverySortOrder) {
    catalogue();
    struct Case {
        int tab, sortMenu;  // sortMenu: index of the View > Sort item
        const char* rows;
    } cases[] = {
        {1, 4, "bravo,alpha,Charlie,Delta"}, {1, 3, "Delta,Charlie,alpha,bravo"},
        {1, 0, "alpha,bravo,Charlie,Delta"}, {1, 1, "Delta,Charlie,bravo,alpha"},
        {1, 6, "Charlie,Delta,bravo,alpha"}, {1, 7, "bravo,alpha,Delta,Charlie"},
        {2, 4, "bravo,alpha,Delta"},         {2, 3, "Delta,alpha,bravo"},
        {2, 0, "alpha,bravo,Delta"},         {2, 1, "Delta,bravo,alpha"},
        {2, 6, "bravo,alpha,Delta"},         {2, 7, "bravo,alpha,Delta"},
        {3, 4, "bravo,alpha,Charlie"},       {3, 3, "Charlie,alpha,bravo"},
        {3, 0, "alpha,bravo,Charlie"},       {3, 1, "Charlie,bravo,alpha"},
        {3, 6, "bravo,alpha,Charlie"},       {3, 7, "bravo,alpha,Charlie"},
    };
    MainWindow w(*st);
    w.loading = false;
    for (const auto& c : cases) {
        SCOPED_TRACE("tab " + std::to_string(c.tab) + " sort " + std::to_string(c.sortMenu));
        w.tabClick(c.tab);
        w.mnuViewSortBy_Click(c.sortMenu);
        EXPECT_EQ(names(w), c.rows);
        // For example, index 4 gives column 2 descending, so only header 2 shows a down arrow.
        const int col = c.sortMenu / 3 + 1;
        const bool asc = c.sortMenu % 3 == 0;
        for (int h = 1; h <= 3; ++h)
            EXPECT_EQ(w.headerImage(h), h != col ? HeaderImage::None : asc ? HeaderImage::ArrowUp : HeaderImage::ArrowDown);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(w.sortChecks()[i], i == c.sortMenu) << i;
        // Each reorder selects the first row and records its slot.
        ASSERT_NE(w.selected(), nullptr);
        EXPECT_EQ(w.selectedRow(), 0);
        EXPECT_EQ(st->main.selectedSlot, w.rows()[0].slot);
    }
}

// On the first tab the type shows which parts a backup holds, and &Unlock appears only when every
// part it holds is locked. bravo, with just its system part locked, still offers &Lock and gets
// the "locks" icon. The other tabs leave the type empty and judge only their own part, so bravo
// reads locked on tab 2 and unlocked on tab 3.
TEST_F(MainWindowTest, TypesIconsAndLockCaptionsByTab) {
    catalogue();
    struct Case {
        int tab;
        const char* name;
        const char* type;
        const char* icon;
        const char* lockCaption;
        RowPicture picture;
    } cases[] = {
        {1, "bravo", "S/C", "locks", "&Lock", RowPicture::LockedSystem},
        {1, "alpha", "S/C", "lock", "&Unlock", RowPicture::Locked},
        {1, "Charlie", "C", "lock", "&Unlock", RowPicture::Locked},
        {1, "Delta", "S", "blank", "&Lock", RowPicture::System},
        {2, "bravo", "", "lock", "&Unlock", RowPicture::Locked},
        {2, "Delta", "", "blank", "&Lock", RowPicture::System},
        {3, "bravo", "", "blank", "&Lock", RowPicture::Both},
        {3, "Charlie", "", "lock", "&Unlock", RowPicture::Locked},
    };
    MainWindow w(*st);
    w.loading = false;
    w.FillList();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + " " + c.name);
        w.tabClick(c.tab);
        int row = -1;
        for (std::size_t i = 0; i < w.rows().size(); ++i)
            if (w.rows()[i].name == c.name) row = static_cast<int>(i);
        ASSERT_GE(row, 0);
        const ListRow& r = w.rows()[static_cast<std::size_t>(row)];
        EXPECT_EQ(r.type, c.type);
        EXPECT_STREQ(iconKey(r.icon), c.icon);
        EXPECT_EQ(w.rowPicture(r), c.picture);
        EXPECT_EQ(r.date, st->cat.records[r.slot].Date.format());
        w.selectRow(row);
        EXPECT_EQ(w.lockCaption(), c.lockCaption);
        EXPECT_EQ(w.lockHint(), std::string(c.lockCaption) == "&Lock" ? "Lock the currently selected backup"
                                                                      : "Unlock the currently selected backup");
        // The seventh hint belongs to the Lock item and follows its caption.
        EXPECT_EQ(w.hints()[6], w.lockHint());
    }
}

// Without locks, the picture shows the parts held: custom, system or both.
TEST_F(MainWindowTest, AnUnlockedBackupShowsThePartsItHolds) {
    add({1, "custom only", 1, false, "D"});
    add({2, "both", 2, true, "C"});
    add({3, "system only", 3, true, ""});
    load();
    MainWindow w(*st);
    w.loading = false;
    w.FillList();
    std::map<std::string, RowPicture> pictures;
    for (const ListRow& r : w.rows()) pictures[r.name] = w.rowPicture(r);
    EXPECT_EQ(pictures, (std::map<std::string, RowPicture>{
                            {"custom only", RowPicture::Custom}, {"both", RowPicture::Both},
                            {"system only", RowPicture::System}}));
}

// With the first argument as still minimised and the second as counting down, the status is wanted
// only in unattended mode while busy, and only when the window is neither minimised nor counting
// down. It is then wanted once, until operationEnded starts a new run.
TEST_F(MainWindowTest, ARestoredScheduledRunShowsItsStatusOnceWhileTheBackupRuns) {
    load();
    MainWindow w(*st);
    st->unattended = false;
    st->main.busy = true;
    EXPECT_FALSE(w.statusWantedOnRestore(false, false));  // the user started it: the status shows anyway
    st->unattended = true;
    st->main.busy = false;
    EXPECT_FALSE(w.statusWantedOnRestore(false, false));  // nothing runs yet
    st->main.busy = true;
    EXPECT_FALSE(w.statusWantedOnRestore(false, true));   // counting down
    EXPECT_FALSE(w.statusWantedOnRestore(true, false));   // still minimised
    EXPECT_TRUE(w.statusWantedOnRestore(false, false));
    EXPECT_FALSE(w.statusWantedOnRestore(false, false));  // once only
    w.operationEnded();
    EXPECT_TRUE(w.statusWantedOnRestore(false, false));  // the next run
}

TEST_F(MainWindowTest, ColumnClicksTabsAndEmptyCatalogue) {
    MainWindow w(*st);
    w.FillList();
    EXPECT_TRUE(w.rows().empty());
    EXPECT_FALSE(w.restoreEnabled());
    EXPECT_FALSE(w.deleteEnabled());
    EXPECT_FALSE(w.lockEnabled());
    for (const auto& b : w.toolbarButtons()) {
        if (b.key == "restore" || b.key == "delete") {
            EXPECT_FALSE(b.enabled) << b.key;
        }
    }
    // A fresh window is still loading, so tab clicks are ignored.
    EXPECT_FALSE(w.tabClick(2)) << "tabs are ignored while loading";

    catalogue();
    w.loading = false;
    w.FillList();
    EXPECT_TRUE(w.restoreEnabled() && w.deleteEnabled() && w.lockEnabled());
    // Clicking the tab already shown does not refill; tab 3 filters the list to custom backups.
    EXPECT_FALSE(w.tabClick(1)) << "the selected tab does not refill";
    EXPECT_TRUE(w.tabClick(3));
    EXPECT_EQ(st->main.listFilter, ListFilter::Custom);

    w.mnuViewSortBy_Click(0);  // name ascending
    struct Step {
        int column, sortColumn;
        bool asc;
    } steps[] = {{2, 2, false}, {2, 2, true}, {1, 1, true}, {1, 1, false}, {3, 3, false}, {3, 3, true}};
    for (const auto& s : steps) {
        w.columnClick(s.column);
        EXPECT_EQ(w.sortColumn(), s.sortColumn);
        EXPECT_EQ(w.sortAscending(), s.asc);
    }

    // While busy, every toolbar button is disabled.
    st->main.busy = true;
    EXPECT_FALSE(w.restoreEnabled());
    for (const auto& b : w.toolbarButtons()) EXPECT_FALSE(b.enabled) << b.key;
}

// The hook is set once the list is filled. makeRoom frees a slot without refilling, and calling
// the hook refills the rows.
TEST_F(MainWindowTest, ListChangedHookRefillsAfterRoomIsMade) {
    catalogue();
    MainWindow w(*st);
    w.FillList();
    ASSERT_TRUE(st->listChanged);
    // Setting the limit to the current number of system backups makes the system store full, so
    // room must be made.
    st->opt.maxBak = static_cast<std::int16_t>(st->cat.systemCount);
    ASSERT_EQ(slotToFree(*st, true), 1) << "Delta is the oldest unlocked system backup";
    makeRoom(*st, true, false);  // Delta's system part, its only part
    EXPECT_FALSE(st->cat.records[1].Used);
    // Freeing Delta deletes its archive as well as clearing the record.
    EXPECT_FALSE(fs::exists(tm.drive('C') / "BAK" / "Backup01.lzh"));
    EXPECT_EQ(w.rows().size(), 4u) << "not refilled yet";
    st->listChanged(*st);
    EXPECT_EQ(names(w), "bravo,alpha,Charlie");
}

TEST_F(MainWindowTest, ViewFlagsToolbarAndSavingAtExit) {
    catalogue();
    MainWindow w(*st);
    w.FillList();
    // Eight buttons. Turning text off moves each caption into its tooltip, and hiding the toolbar
    // greys the text item.
    auto buttons = w.toolbarButtons();
    ASSERT_EQ(buttons.size(), 8u);
    EXPECT_EQ(buttons[0].caption, "Options");
    EXPECT_EQ(buttons[0].toolTip, "");
    w.toggleToolbarText();
    buttons = w.toolbarButtons();
    EXPECT_EQ(buttons[3].caption, "");
    EXPECT_EQ(buttons[3].toolTip, "Restore");
    w.toggleToolbar();
    EXPECT_FALSE(w.toolbarTextMenuEnabled());

    // Turning SaveOnExit off is written at once, and saveViewSettings then writes nothing.
    w.toggleSaveOnExit();  // off, written at once
    EXPECT_EQ(value("View", "SaveOnExit"), "False");
    w.mnuViewSortBy_Click(6);
    w.saveViewSettings();
    EXPECT_EQ(value("View", "MainLVSort"), "<none>") << "nothing saved with SaveOnExit off";

    w.toggleSaveOnExit();
    w.toggleStatusBar();
    w.toggleFlatButtons();
    w.loading = false;
    w.tabClick(2);
    // Given 6000, the type column gets 940 and the description half of what is left after 940 and
    // 330: (6000 - 940 - 330) / 2 = 2365.
    w.loadColumnWidths(6000);
    EXPECT_EQ(w.columnWidths[3], 940);
    EXPECT_EQ(w.columnWidths[1], (6000 - 940 - 330) / 2);
    w.columnWidths[1] = 2000;
    w.saveViewSettings();
    // Sort index 6 is column 3 ascending, saved as 3 and True.
    EXPECT_EQ(value("View", "MainLVSort"), "3");
    EXPECT_EQ(value("View", "SortAsc"), "True");
    EXPECT_EQ(value("View", "ViewToolbar"), "False");
    EXPECT_EQ(value("View", "ToolbarText"), "False");
    EXPECT_EQ(value("View", "ViewStatusBar"), "False");
    EXPECT_EQ(value("View", "FlatButtons"), "False");
    EXPECT_EQ(value("View", "MainList"), "2");
    EXPECT_EQ(value("View", "DescWidth"), "2000");
    // Only widths changed since loading are written: the description width was set and the type
    // width was kept.
    EXPECT_EQ(value("View", "TypeWidth"), "<none>") << "unchanged widths are not written";
}

// Entries 5 and 6 list the groups after a blank separator at 4. dropDownKind indices run one
// higher than the entry list, so index 6 is entry 5, group 1, and sets groupChoice 1. Index 0, the
// separator (5) and an index past the list (8) all give None.
TEST_F(MainWindowTest, DropDownEntriesAndKinds) {
    st->opt.groups.Add().Name("Custom Files");
    st->opt.groups.Add().Name("Mail");
    MainWindow w(*st);
    auto e = w.SetCustMenu();
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0], "All Files");
    EXPECT_EQ(e[3], "Custom Files (All Groups)");
    EXPECT_EQ(e[4], "");
    EXPECT_EQ(e[5], "Custom Group 01 - Custom Files");
    EXPECT_EQ(e[6], "Custom Group 02 - Mail");
    const BackupKind kinds[] = {BackupKind::None,        BackupKind::All,         BackupKind::UserSelected,
                                BackupKind::SystemFiles, BackupKind::CustomFiles, BackupKind::None,
                                BackupKind::CustomFiles, BackupKind::CustomFiles, BackupKind::None};
    for (int i = 0; i <= 8; ++i) {
        st->main.groupChoice = 0;
        EXPECT_EQ(w.dropDownKind(i), kinds[i]) << i;
        EXPECT_EQ(st->main.groupChoice, i == 6 ? 1 : i == 7 ? 2 : 0) << i;
    }
    const BackupKind submenu[] = {BackupKind::All, BackupKind::UserSelected, BackupKind::SystemFiles,
                                  BackupKind::CustomFiles};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(MainWindow::submenuKind(i), submenu[i]);
}

// The first activation of a window reports backups whose archive file is gone, closes the splash,
// then shows the install warning and records it in settings so it appears only once. A second call
// on the same window shows nothing.
TEST_F(MainWindowTest, FirstActivationReportsMissingArchivesAndWarnsOfZipMagicOnce) {
    catalogue();
    ui.onMessage = [this](const Message& m) { ui.events.push_back(m.title); };
    fs::remove(tm.drive('C') / "BAK" / "Backup02.lzh");
    // This registry value makes the install warning apply.
    st->registry.writeString("HKEY_LOCAL_MACHINE\\Software\\Mijenix\\ZipMagic\\CurrentVersion", "InstallDir",
                             "C:\\ZM");
    {
        MainWindow w(*st);
        w.FillList();
        const auto closeSplash = [this] { ui.events.push_back("closeSplash"); };
        w.firstActivation(closeSplash);
        w.firstActivation(closeSplash);
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_EQ(ui.messages[0].title, "Missing Backups");
        EXPECT_EQ(ui.messages[0].text, "The following system backups are missing:\nalpha - C:\\BAK\\Backup02.lzh");
        EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
        EXPECT_EQ(ui.messages[1].title, "ZipMagic Warning");
        EXPECT_EQ(ui.messages[1].icon, Icon::Exclamation);
        EXPECT_EQ(value("General", "ZipMagicWarning"), "True");
        const std::vector<std::string> order = {"Missing Backups", "closeSplash", "ZipMagic Warning"};
        EXPECT_EQ(ui.events, order) << "the splash goes between the report and the warning, once";
    }
    // A new window reports the missing archive again but not the already recorded warning; in
    // unattended mode neither appears.
    MainWindow again(*st);
    again.firstActivation();
    EXPECT_EQ(ui.messages.size(), 3u) << "only the missing backup again";

    st->unattended = true;
    MainWindow quiet(*st);
    quiet.firstActivation();
    EXPECT_EQ(ui.messages.size(), 3u) << "no report in unattended mode";
}

}  // namespace
}  // namespace tess
