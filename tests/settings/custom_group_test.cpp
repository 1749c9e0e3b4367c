/*
 * Checks custom backup groups. Each stored entry carries two trailing marks: > for subfolders and
 * | for automatic restore. Groups and their entries are addressed from position 1, and a backup's
 * entry list is chosen by group.
 */
#include "settings/custom_group.h"

#include <gtest/gtest.h>

namespace tess {
namespace {

TEST(CustomGroupEntry, MarksAreDecodedAutomaticFirst) {
    struct Row {
        const char* stored;
        const char* file;
        bool subdir, autoRestore;
    } rows[] = {
        {"C:\\DATA>|", "C:\\DATA", true, true},
        {"C:\\DATA|>", "C:\\DATA|", true, false},  // edited by hand: the "|" stays
        {"C:\\DATA>", "C:\\DATA", true, false},
        {"C:\\DATA|", "C:\\DATA", false, true},
        {"C:\\A>B.TXT", "C:\\A>B.TXT", false, false},
        {"C:\\DATA>>", "C:\\DATA>", true, false},
        {">|", "", true, true},
        {"|", "", false, true},
        {"", "", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        // Only marks at the very end count, and | is read first. In C:\DATA|> the final > is taken
        // and the | before it stays in the file name. Only one mark of each kind is taken, so
        // C:\DATA>> keeps a >.
        CustomEntry e = decodeEntry(r.stored);
        EXPECT_EQ(e.file, r.file);
        EXPECT_EQ(e.subdir, r.subdir);
        EXPECT_EQ(e.autoRestore, r.autoRestore);
    }
    for (bool s : {false, true})
        for (bool a : {false, true}) {
            CustomEntry e{"C:\\X\\*.TXT", s, a};
            CustomEntry back = decodeEntry(encodeEntry(e));
            EXPECT_EQ(back.file, e.file);
            EXPECT_EQ(back.subdir, s);
            EXPECT_EQ(back.autoRestore, a);
        }
    // Encoding writes > before |, the order that decoding takes off again.
    EXPECT_EQ(encodeEntry({"C:\\X", true, true}), "C:\\X>|");
}

TEST(CustomGroupList, ItemsByPosition) {
    colCustom groups;
    // Positions start at 1; 0, negative and past-the-end positions give nullptr.
    EXPECT_EQ(groups.Item(1), nullptr);
    groups.Add().Name("one");
    groups.Add().Name("two");
    groups.Add().Name("three");
    EXPECT_EQ(groups.Item(0), nullptr);
    EXPECT_EQ(groups.Item(4), nullptr);
    EXPECT_EQ(groups.Item(-1), nullptr);
    // Removing position 2 drops "two", while position 7 does not exist and changes nothing.
    groups.Remove(2);
    groups.Remove(7);
    ASSERT_EQ(groups.Count(), 2);
    EXPECT_EQ(groups.Item(2)->Name(), "three");

    clsCustom g;
    g.Add("C:\\A", true, false);
    g.Add("C:\\B", false, true);
    g.File(2, "C:\\C");
    g.Subdir(2, true);
    EXPECT_EQ(g.Count(), 2);
    EXPECT_EQ(g.File(2), "C:\\C");
    EXPECT_TRUE(g.Subdir(2) && g.Auto(2));
    g.Clear();
    EXPECT_EQ(g.Count(), 0);
}

TEST(CustomGroupList, EntriesForABackup) {
    colCustom groups;
    clsCustom& a = groups.Add();
    a.Add("d:\\mail", false, true);
    a.Add("C:\\Docs", true, false);
    clsCustom& b = groups.Add();
    b.Add("c:\\docs", false, false);
    b.Add("C:\\AUTOEXEC.BAT", false, false);
    groups.Item(2)->Use(true);
    clsCustom& c = groups.Add();
    c.Add("C:\\Docs", false, true);

    // Choice 0 takes every group, -1 only the groups marked for use, and a positive number that
    // one group. Group 4 does not exist and gives nothing.
    auto files = [&](std::int16_t choice) {
        std::vector<std::string> out;
        for (const CustomEntry& e : entriesForChoice(groups, choice)) out.push_back(e.file);
        return out;
    };
    // Sorted without regard to case; the same path from two groups comes twice.
    EXPECT_EQ(files(0), (std::vector<std::string>{"C:\\AUTOEXEC.BAT", "C:\\Docs", "c:\\docs", "C:\\Docs",
                                                  "d:\\mail"}));
    // Equal paths keep their group order: group 1's C:\Docs, then group 2's c:\docs, then group
    // 3's.
    EXPECT_EQ(files(-1), (std::vector<std::string>{"C:\\AUTOEXEC.BAT", "c:\\docs"}));
    EXPECT_EQ(files(3), std::vector<std::string>{"C:\\Docs"});
    EXPECT_TRUE(files(4).empty());

    auto all = entriesForChoice(groups, 0);
    // Entry 1 is group 1's C:\Docs, which has subfolders but no automatic restore. Entry 4 is
    // d:\mail, which has automatic restore.
    EXPECT_TRUE(all[1].subdir && !all[1].autoRestore);
    EXPECT_TRUE(all[4].autoRestore);
}

}  // namespace
}  // namespace tess
