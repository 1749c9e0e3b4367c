// The group editor in edit mode: working copy, group limits, entries and their
// marks, renaming, and OK against Cancel.

#include "custom/custom_groups_model.h"

#include <chrono>
#include <functional>

#include "fixture.h"
#include "settings/settings_store.h"

namespace tess::test {
namespace {

// Two groups are built straight into the options. The default "Custom Files" group holds a folder
// with its subfolder mark and a file with its restore mark, as the first test reads them back.
// "Mail" is left empty so tests can add rows to it from nothing.
class GroupEditTest : public CustomTest {
protected:
    GroupEditTest() {
        // The settings file is pointed into the program folder so that settings() can read back
        // what OK writes, and can show that Cancel writes nothing.
        st.env.settingsFile = st.env.programFolder + "Tessaron.ini";
        st.ini.setSettingsFile(st.env.settingsFile);
        // Clearing first makes "Custom Files" group 1 and "Mail" group 2, which is the numbering
        // the captions and selectGroup calls rely on.
        st.opt.groups.clear();
        clsCustom& g = st.opt.groups.Add();
        g.Name("Custom Files");
        g.Default(true);
        g.Add("C:\\DATA\\", true, false);
        g.Add("C:\\AUTOEXEC.BAT", false, true);
        st.opt.groups.Add().Name("Mail");
        put('C', "DATA/A.TXT", "a");
        put('C', "DATA/SUB/B.TXT", "b");
        put('C', "AUTOEXEC.BAT", "@echo off");
    }
    // The Cancel test expects this to be empty while nothing has been saved.
    std::string settings() { return readHostFile(tm.program() / "Tessaron.ini"); }
    static std::vector<std::string> texts(const CustomGroupsModel& m) {
        std::vector<std::string> out;
        for (const auto& r : m.rows()) out.push_back(r.text);
        return out;
    }
};

TEST_F(GroupEditTest, OpensOnTheFirstGroupWithItsMarksAndCaptions) {
    CustomGroupsModel m(st);
    EXPECT_EQ(m.currentGroup(), 1);
    EXPECT_EQ(m.groupCaptions(), (std::vector<std::string>{"Group 01 - Custom Files", "Group 02 - Mail"}));
    ASSERT_EQ(m.rows().size(), 2u);
    EXPECT_EQ(m.rows()[0].text, "C:\\AUTOEXEC.BAT");
    EXPECT_EQ(m.rows()[0].kind, RowKind::File);
    EXPECT_TRUE(m.rows()[0].restore);
    EXPECT_EQ(m.rows()[1].kind, RowKind::Folder);
    EXPECT_TRUE(m.rows()[1].subdirs);
}

// The cases run in order against one list, so each duplicate case is refused because of an earlier
// case that was added.
TEST_F(GroupEditTest, AddFileRefusesNonDrivePathsAndDuplicatesAndSortsByText) {
    CustomGroupsModel m(st);
    m.selectGroup(2);
    struct Case {
        std::string path;
        bool added;
        RowKind kind;
    };
    const std::vector<Case> cases = {
        {"C:\\DATA", true, RowKind::Folder},         // an existing folder gets its "\"
        {"C:\\DATA\\", false, RowKind::Folder},      // the same folder again
        {"c:\\data", false, RowKind::Folder},        // case does not make it new
        {"DATA\\A.TXT", false, RowKind::File},       // no drive
        {"C:\\DATA\\*.TXT", true, RowKind::Pattern},
        {"C:\\GONE.TXT", true, RowKind::MissingFile},
        {"C:\\AUTOEXEC.BAT", true, RowKind::File},
    };
    for (const Case& c : cases) {
        // The result is the 1-based position of the new row after sorting, or 0 when the path is
        // refused.
        const int at = m.AddFile(c.path);
        EXPECT_EQ(at != 0, c.added) << c.path;
        if (at) {
            EXPECT_EQ(m.rows()[static_cast<std::size_t>(at - 1)].kind, c.kind) << c.path;
        }
    }
    // "C:\DATA\" sorts before "C:\DATA\*.TXT" because it is a prefix of it.
    EXPECT_EQ(texts(m), (std::vector<std::string>{"C:\\AUTOEXEC.BAT", "C:\\DATA\\", "C:\\DATA\\*.TXT", "C:\\GONE.TXT"}));
}

TEST_F(GroupEditTest, AddFromFolderSkipsTheUpRowAndFlagsFoldersWhenAsked) {
    CustomGroupsModel m(st);
    m.selectGroup(2);
    // Each pick is a name with a folder flag. The ".." row is skipped, the folder gets a trailing
    // backslash, and the last argument gives only folders the subfolder mark.
    m.addFromFolder("C:\\DATA", {{"..", true}, {"SUB", true}, {"A.TXT", false}}, true);
    ASSERT_EQ(texts(m), (std::vector<std::string>{"C:\\DATA\\A.TXT", "C:\\DATA\\SUB\\"}));
    EXPECT_FALSE(m.rows()[0].subdirs);
    EXPECT_TRUE(m.rows()[1].subdirs);
}

// Each step checks three things: the operation's result, the rows in order afterwards, and that
// indexOf finds every row in lower and upper case at its 1-based position while the absent texts
// give 0.
TEST_F(GroupEditTest, EveryRowIsFoundInAnyCaseThroughAddRemoveRenameAndGroupChanges) {
    CustomGroupsModel m(st);
    m.selectGroup(2);
    using Pick = CustomGroupsModel::Pick;
    struct Step {
        const char* what;
        std::function<int()> op;
        int result;
        std::vector<std::string> rows;
        std::vector<std::string> absent;  // found in no case
    };
    // Sorting ignores case. For example, renaming row 2 of "c:\A.txt, C:\b.txt, C:\c.txt" to
    // "C:\Z.TXT" moves it to position 3, after "C:\c.txt". A batch returns the position of the
    // last row it added, here 3 for c.txt. Removing rows {4,3,4} from four rows tolerates the
    // repeat and returns 2, because position 3 no longer exists.
    const std::vector<Step> steps = {
        {"add", [&] { return m.AddFile("C:\\b.txt"); }, 1, {"C:\\b.txt"}, {"C:\\A.TXT"}},
        {"same text in capitals", [&] { return m.AddFile("C:\\B.TXT"); }, 0, {"C:\\b.txt"}, {}},
        // Twins within one batch and a twin of a listed row: the first alone is taken.
        {"batch",
         [&] { return m.addFromFolder("C:\\", {Pick{"A.TXT"}, Pick{"a.txt"}, Pick{"B.txt"}, Pick{"c.txt"}}, false); },
         3, {"C:\\A.TXT", "C:\\b.txt", "C:\\c.txt"}, {}},
        // Removing names the row the keyboard goes on with: the one now in the place of the first removed.
        {"remove", [&] { return m.removeRows({1}); }, 1, {"C:\\b.txt", "C:\\c.txt"}, {"C:\\A.TXT"}},
        {"removed text back", [&] { return m.AddFile("c:\\A.txt"); }, 1, {"c:\\A.txt", "C:\\b.txt", "C:\\c.txt"}, {}},
        {"rename", [&] { return m.renameRow(2, "C:\\Z.TXT"); }, 3, {"c:\\A.txt", "C:\\c.txt", "C:\\Z.TXT"},
         {"C:\\B.TXT"}},
        {"rename onto another row", [&] { return m.renameRow(1, "c:\\z.txt"); }, 0,
         {"c:\\A.txt", "C:\\c.txt", "C:\\Z.TXT"}, {}},
        {"old name free again", [&] { return m.AddFile("C:\\b.TXT"); }, 2,
         {"c:\\A.txt", "C:\\b.TXT", "C:\\c.txt", "C:\\Z.TXT"}, {}},
        {"other group", [&] { m.selectGroup(1); return 0; }, 0, {"C:\\AUTOEXEC.BAT", "C:\\DATA\\"},
         {"C:\\Z.TXT", "C:\\B.TXT"}},
        {"back", [&] { m.selectGroup(2); return 0; }, 0, {"c:\\A.txt", "C:\\b.TXT", "C:\\c.txt", "C:\\Z.TXT"},
         {"C:\\AUTOEXEC.BAT"}},
        {"remove the end: the new last row", [&] { return m.removeRows({4, 3, 4}); }, 2, {"c:\\A.txt", "C:\\b.TXT"},
         {"C:\\Z.TXT"}},
        {"remove nothing", [&] { return m.removeRows({0, 7}); }, 0, {"c:\\A.txt", "C:\\b.TXT"}, {}},
        {"remove every row", [&] { return m.removeRows({2, 1}); }, 0, {}, {"C:\\A.TXT"}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.op(), s.result) << s.what;
        ASSERT_EQ(texts(m), s.rows) << s.what;
        for (std::size_t i = 0; i < s.rows.size(); ++i) {
            // Looking up by a changed case of the stored text proves the index is case-blind, not
            // merely exact.
            EXPECT_EQ(m.indexOf(toLower(s.rows[i])), static_cast<int>(i) + 1) << s.what << ": " << s.rows[i];
            EXPECT_EQ(m.indexOf(toUpper(s.rows[i])), static_cast<int>(i) + 1) << s.what << ": " << s.rows[i];
        }
        for (const std::string& a : s.absent) EXPECT_EQ(m.indexOf(a), 0) << s.what << ": " << a;
    }
}

// Adding a batch either keeps every new pick or, on Cancel, none of them. The status window opens,
// shows and closes whichever way the batch ends.
TEST_F(GroupEditTest, AddingManyShowsProgressAndCancelLeavesTheListAsItWas) {
    CustomGroupsModel m(st);
    m.selectGroup(2);
    m.AddFile("C:\\DATA\\F7.TXT");
    // A zero delay makes the status window appear at once, so a 40-pick batch is enough to see its
    // events.
    m.progressAfter = std::chrono::milliseconds(0);  // shown from the first row on
    std::vector<CustomGroupsModel::Pick> picks;
    for (int i = 0; i < 40; ++i) picks.push_back({"F" + std::to_string(i) + ".TXT", false});

    st.mbCancel = true;  // an earlier operation's flag is kept, not taken for this Cancel
    // The Cancel comes from the fake UI during the batch, not from mbCancel. The batch then
    // returns 0 and the earlier F7 row is all that remains.
    ui.cancelAtEvent(1);
    EXPECT_EQ(m.addFromFolder("C:\\DATA", picks, false), 0);
    EXPECT_EQ(texts(m), std::vector<std::string>{"C:\\DATA\\F7.TXT"});
    EXPECT_EQ(ui.events, (std::vector<std::string>{"statusFull", "statusOpen", "statusClose"}));
    EXPECT_EQ(ui.captions, std::vector<std::string>{"Adding Files to the List"});
    EXPECT_TRUE(st.mbCancel);

    st.mbCancel = false;
    // The second run ends without a Cancel, so every pick not yet listed is added.
    ui.cancelAtEvent(0);
    const int last = m.addFromFolder("C:\\DATA", picks, false);
    EXPECT_NE(last, 0);
    EXPECT_EQ(last, m.indexOf("C:\\DATA\\F39.TXT"));
    // Of the 40 picks only 39 are new, because F7 was already listed; 39 plus F7 makes 40 rows.
    EXPECT_EQ(m.rows().size(), 40u);  // F7 was listed
    // The first path shown in the status window is the first pick, in pick order.
    EXPECT_EQ(ui.fileLines.front(), "C:\\DATA\\F0.TXT");
    EXPECT_FALSE(st.mbCancel);
    EXPECT_EQ(ui.events.back(), "statusClose");
}

TEST_F(GroupEditTest, DroppedHostFilesTakeTheirDosPathAndUnmappedOnesAreRefused) {
    // Drive Z: maps the host root; a machine without it reaches only its drives.
    CustomGroupsModel m(st);
    m.selectGroup(2);
    // Host paths are turned back into DOS paths through the machine's drive mapping. A folder gets
    // its trailing backslash just as AddFile gives it.
    m.dropHostPaths({onDrive('C', "DATA").string(), onDrive('C', "DATA/A.TXT").string()});
    EXPECT_EQ(texts(m), (std::vector<std::string>{"C:\\DATA\\", "C:\\DATA\\A.TXT"}));
    EXPECT_TRUE(ui.messages.empty());

    // This machine maps only drive C:, so a host path outside that drive's folder has no DOS path.
    platform::Machine noZ(tm.program(), {{'C', tm.drive('C'), platform::DriveType::Fixed, ""}}, "C:\\WINDOWS", false);
    ProgramState other(noZ, ui);
    other.opt.groups.Add();
    CustomGroupsModel n(other);
    // The refusal is reported through the same ui object, because the second state shares it.
    EXPECT_EQ(n.dropHostPaths({"/etc/hostname"}), 0);
    EXPECT_TRUE(n.rows().empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "/etc/hostname lies on no drive of the machine and cannot be added.");
    EXPECT_EQ(ui.messages[0].title, "Tessaron Error");
}

// A toggle takes its new state from the focused row when that row is selected, and otherwise from
// the first selected row. Every selected row then gets that state.
TEST_F(GroupEditTest, TogglesFollowTheFocusedSelectedRowAndSubdirsOnlyTouchesFolders) {
    CustomGroupsModel m(st);
    m.selectGroup(2);
    m.AddFile("C:\\A\\", false, true);        // 1 folder
    m.AddFile("C:\\B.TXT");                   // 2 file
    m.AddFile("C:\\C\\", true, true);         // 3 folder, flagged
    m.toggleSubdirs({1, 2, 3}, 3);            // focused row 3 is on: all off
    EXPECT_FALSE(m.rows()[0].subdirs);
    EXPECT_FALSE(m.rows()[2].subdirs);
    // The focus value 0 means no row is focused.
    m.toggleSubdirs({1, 2, 3}, 0);            // no focus: from the first selected, which is off
    EXPECT_TRUE(m.rows()[0].subdirs);
    EXPECT_FALSE(m.rows()[1].subdirs);        // a file never gets the subfolder mark
    EXPECT_TRUE(m.rows()[2].subdirs);
    // Row 1 keeps its mark because only selected rows change.
    m.toggleRestore({2, 3}, 1);               // focused row 1 is not selected: from row 2
    EXPECT_FALSE(m.rows()[0].restore);
    EXPECT_TRUE(m.rows()[1].restore);
    EXPECT_TRUE(m.rows()[2].restore);
    // Repeated and unsorted numbers in the removal list still remove each row once.
    m.removeRows({3, 1, 3});
    EXPECT_EQ(texts(m), (std::vector<std::string>{"C:\\B.TXT"}));
}

TEST_F(GroupEditTest, RenameRefusesShortNonDriveAndDuplicateTexts) {
    CustomGroupsModel m(st);
    ASSERT_EQ(texts(m), (std::vector<std::string>{"C:\\AUTOEXEC.BAT", "C:\\DATA\\"}));
    // Two characters form no path, so the rename is refused and the rows stay as they were.
    EXPECT_EQ(m.renameRow(1, "C:"), 0);
    EXPECT_EQ(m.renameRow(1, "X\\AUTOEXEC.BAT"), 0);
    EXPECT_EQ(m.renameRow(1, "c:\\data\\"), 0);  // already listed
    EXPECT_EQ(texts(m), (std::vector<std::string>{"C:\\AUTOEXEC.BAT", "C:\\DATA\\"}));
    // A new text is re-sorted and its kind found anew; its own text (other case) is fine.
    EXPECT_EQ(m.renameRow(2, "C:\\ZZ.TXT"), 2);
    // After a rename the kind is worked out again from the new text. The subfolder mark is cleared
    // because a missing file cannot carry it.
    EXPECT_EQ(m.rows()[1].kind, RowKind::MissingFile);
    EXPECT_FALSE(m.rows()[1].subdirs);
    // Renaming a row to its own text in another case counts as no duplicate, and the row keeps its
    // restore mark.
    EXPECT_EQ(m.renameRow(1, "c:\\autoexec.bat"), 1);
    EXPECT_TRUE(m.rows()[0].restore);
}

// At each group limit the model refuses, explains why in a message, and leaves the group list
// unchanged.
TEST_F(GroupEditTest, GroupLimitsSayWhyAndChangeNothing) {
    CustomGroupsModel one(st);
    one.deleteGroup();
    EXPECT_EQ(one.groups().Count(), 1);
    // With a single group left, deleting is refused with an information message instead of
    // removing it.
    EXPECT_FALSE(one.deleteGroup());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Must have at least 1 Custom Group.");
    EXPECT_EQ(ui.messages[0].title, "Custom Group Warning");
    EXPECT_EQ(ui.messages[0].icon, Icon::Information);

    while (st.opt.groups.Count() < 99) st.opt.groups.Add().Name("G");
    CustomGroupsModel full(st);
    // The limit is checked before any name prompt is shown, so no prompt answer is needed here.
    EXPECT_FALSE(full.addGroup());  // no prompt is expected
    EXPECT_EQ(full.groups().Count(), 99);
    EXPECT_EQ(ui.messages.back().text, "Can not have more than 99 Custom Groups.");
}

TEST_F(GroupEditTest, AddRenameAndDeleteGroupsKeepTheEditsOfTheGroupLeft) {
    CustomGroupsModel m(st);
    m.AddFile("C:\\NEW.TXT");
    // The answers are consumed in order: "Work" names the new group, nullopt cancels the first
    // rename, and "Job" completes the second rename.
    ui.promptAnswers = {std::string("Work"), std::nullopt, std::string("Job")};
    EXPECT_TRUE(m.addGroup());
    EXPECT_EQ(m.currentGroup(), 3);
    EXPECT_TRUE(m.rows().empty());
    EXPECT_FALSE(m.renameGroup());  // cancelled
    EXPECT_TRUE(m.renameGroup());
    EXPECT_EQ(m.groupCaptions().back(), "Group 03 - Job");
    EXPECT_EQ(ui.prompts, (std::vector<PromptMode>{PromptMode::GroupName, PromptMode::GroupName, PromptMode::GroupName}));
    // Deleting the last group selects the new last one.
    EXPECT_TRUE(m.deleteGroup());
    // The working copy still holds the rows added to group 1 before switching away, so they
    // survive the change of group.
    EXPECT_EQ(m.currentGroup(), 2);
    m.selectGroup(1);
    EXPECT_EQ(m.rows().size(), 3u);  // the entry added before switching is kept
    // Deleting the first selects the one now at its place.
    EXPECT_TRUE(m.deleteGroup());
    EXPECT_EQ(m.currentGroup(), 1);
    EXPECT_EQ(m.groupCaptions(), (std::vector<std::string>{"Group 01 - Mail"}));
}

// The model edits a working copy. Only OK copies it into the options and writes the settings.
TEST_F(GroupEditTest, CancelLeavesTheGroupsAndOkWritesThemOnce) {
    {
        // This model is destroyed at the end of its scope without OK, which is the Cancel path.
        CustomGroupsModel cancelled(st);
        cancelled.AddFile("C:\\NEW.TXT");
        cancelled.selectGroup(2);
        EXPECT_TRUE(cancelled.deleteGroup());
    }
    // Group 1 still has its original two rows, so neither the added row nor the deleted group
    // reached the options.
    EXPECT_EQ(st.opt.groups.Count(), 2);
    EXPECT_EQ(st.opt.groups.Item(1)->Count(), 2);
    EXPECT_EQ(settings(), "");

    CustomGroupsModel m(st);
    m.AddFile("C:\\NEW.TXT");
    m.toggleRestore({3}, 3);
    int menus = 0;
    // The menu callback runs after the groups have been stored, which the count inside the
    // callback checks.
    m.refreshGroupMenu = [&] {
        ++menus;
        EXPECT_EQ(st.opt.groups.Item(1)->Count(), 3);  // the menu is built from the new groups
    };
    m.OK();
    EXPECT_EQ(menus, 1);
    ASSERT_EQ(st.opt.groups.Count(), 2);
    const clsCustom& g = *st.opt.groups.Item(1);
    EXPECT_EQ(g.Name(), "Custom Files");
    EXPECT_TRUE(g.Default());
    ASSERT_EQ(g.Count(), 3);
    EXPECT_EQ(g.File(2), "C:\\DATA\\");
    EXPECT_TRUE(g.Subdir(2));
    EXPECT_EQ(g.File(3), "C:\\NEW.TXT");
    EXPECT_TRUE(g.Auto(3));
    const std::string ini = settings();
    // The stored line for the third entry carries a bar after the path.
    EXPECT_NE(ini.find("File3=C:\\NEW.TXT|"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Groups=2"), std::string::npos);
}

// Bar positions are read back from settings only when they were saved with saveOnExit on. Without
// a saved value, the left bar takes the width passed in and the top bar is 2535.
TEST_F(GroupEditTest, BarsAreKeptOnlyWithSaveOnExitAndClampedToTheMinimumPanes) {
    EXPECT_EQ(loadEditorBars(st, 3000).left, 3000);
    EXPECT_EQ(loadEditorBars(st, 3000).top, 2535);
    st.opt.saveOnExit = false;
    // With saveOnExit off the save is ignored, so the next load still gives the default.
    saveEditorBars(st, {4000, 3000});
    EXPECT_EQ(loadEditorBars(st, 3000).left, 3000);
    st.opt.saveOnExit = true;
    saveEditorBars(st, {4000, 3000});
    const EditorBars b = loadEditorBars(st, 3000);
    EXPECT_EQ(b.left, 4000);
    EXPECT_EQ(b.top, 3000);

    struct Case {
        EditorBars in;
        int w, h;
        int left, top;
    };
    // In a 9000 by 9000 area the left bar is clamped to 2500..6500 and the top bar to 1630..6400.
    // So {100,100} becomes {2500,1630}, {8000,8000} becomes {6500,6400}, and {4000,3000} passes
    // through unchanged.
    for (const Case& c : std::vector<Case>{{{100, 100}, 9000, 9000, 2500, 1630},
                                           {{8000, 8000}, 9000, 9000, 6500, 6400},
                                           {{4000, 3000}, 9000, 9000, 4000, 3000}}) {
        const EditorBars got = clampEditorBars(c.in, c.w, c.h);
        EXPECT_EQ(got.left, c.left);
        EXPECT_EQ(got.top, c.top);
    }
}

}  // namespace
}  // namespace tess::test
