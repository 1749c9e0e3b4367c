/*
 * Checks the drag text of pane rows: encoding then decoding returns the same rows, including a bar
 * inside a path, and each row is written as kind letter, bar and path. Lines the decoder cannot
 * read are dropped, and focusFirst puts the focused index first only when it is selected.
 */
#include <gtest/gtest.h>

#include "custom/entry_list.h"

namespace tess {
namespace {

TEST(EntryListTest, PaneRowsSurviveTheDragFormat) {
    const std::vector<std::vector<PaneItem>> cases = {
        {},
        {{"C:\\DATA", true}},
        {{"C:\\DATA\\SUB", true}, {"C:\\DATA\\A.TXT", false}, {"C:\\DATA\\NAME|WITH BAR.TXT", false}},
    };
    for (const auto& items : cases) EXPECT_EQ(decodePaneItems(encodePaneItems(items)), items);
    EXPECT_EQ(encodePaneItems({{"C:\\D", true}, {"C:\\F.TXT", false}}), "D|C:\\D\nF|C:\\F.TXT");
}

// Only the F line with a path survives: X and lowercase d are unknown kinds, "F|" has no path, and
// "D" has no bar.
TEST(EntryListTest, ForeignLinesInADropAreSkipped) {
    EXPECT_EQ(decodePaneItems("X|C:\\A\n\nF|\nD\nF|C:\\B.TXT\nd|C:\\C\n"),
              (std::vector<PaneItem>{{"C:\\B.TXT", false}}));
}

TEST(EntryListTest, TheFocusedRowLeadsWhenSelected) {
    struct Case {
        std::vector<int> selected;
        int focused;
        std::vector<int> order;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3}, 3, {3, 1, 2}},
        {{1, 2, 3}, 2, {2, 1, 3}},
        {{1, 2, 3}, 1, {1, 2, 3}},
        {{1, 2, 3}, 5, {1, 2, 3}},  // the focus lies outside the selection
        {{1, 2, 3}, 0, {1, 2, 3}},
        {{}, 2, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(EntryList::focusFirst(c.selected, c.focused), c.order) << c.focused;
}

}  // namespace
}  // namespace tess
