/*
 * Checks Res, which looks up a numbered entry of the built-in string table and substitutes
 * placeholder pairs in it. It also checks resSubstitute's replacement order and parseStringTable
 * on id-tab-text lines with escapes. Further tests read src/resources/strings.txt and
 * src/util/string_ids.h from the source tree. They check that the table is sorted and unique and
 * equals the built-in one, and that named constants and entries match one to one. A missing entry
 * is reported once through the UI and gives empty text.
 */
#include "util/res.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/scripted_ui.h"
#include "util/string_ids.h"

namespace tess {
namespace {

// A file that cannot be opened fails the calling test and yields an empty string.
std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(TESSARON_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pins some id values at compile time, so renumbering them fails the build instead of silently
// changing the texts these tests expect.
static_assert(sid::VersionText == 605 && sid::TessaronError == 30 && sid::CustomFiles == 22 &&
              sid::ResourceErrorTitle == 1500 && sid::MissingResourceId == 1501 &&
              sid::DriveStatus == 409 && sid::CantFindToolFiles == 566);

TEST(ResTest, SubstitutesPlaceholdersOfEntries) {
    struct Case {
        int id;
        ResArgs args;
        std::string expected;
    };
    // Unused pairs are ignored, and placeholders without a pair stay literal, as "|1" does in
    // DosLinePaths.
    const Case cases[] = {
        {sid::VersionText, {{"|1", "5.01"}}, "Version 5.01"},
        {sid::TessaronError, {}, "Tessaron Error"},
        {sid::TessaronError, {{"|1", "x"}}, "Tessaron Error"},
        {sid::DriveStatus, {{"|1", "C"}, {"|2", "07"}}, "Drive C Status - 07%"},
        {sid::RegistryFlushError, {{"|1", "\n"}, {"|2", "5"}},
         "Error updating the registry files.\nError Number = 5"},
        {sid::CopyRetryAsk, {{"|1", "C:\\A\n"}, {"|2", "A:\\A\n\n"}},
         "Can not copy file:  C:\\A\nTo:  A:\\A\n\nTry to copy again?"},
        // Texts whose significant spaces an editor could strip.
        {sid::MissingResourceId, {}, "Missing Resource ID# "},
        {sid::DosLinePaths, {}, "Backup Path:  |1Compression Path:  "},
        {sid::SecondsRange, {{"|1", "999"}}, " sec (0-999)"},
        {sid::BatCopySystemFilesPrompt, {}, "Copy System Files (y/n)? "},
        {sid::CantFindToolFiles, {{"|1", "LHA"}}, "Cant find LHA file(s) in:"},
    };
    for (const Case& c : cases) {
        test::ScriptedUi ui;
        EXPECT_EQ(Res(ui, c.id, c.args), c.expected) << c.id;
        // A found entry must raise no message.
        EXPECT_TRUE(ui.messages.empty()) << c.id;
    }
}

TEST(ResTest, SubstitutionRules) {
    struct Case {
        std::string text;
        ResArgs args;
        std::string expected;
    };
    const Case cases[] = {
        {"|1 and |1, |2", {{"|1", "a"}, {"|2", "b"}}, "a and a, b"},
        // Pairs apply in order, so a later pair also replaces what an earlier one put in.
        {"<|1>", {{"|1", "|2"}, {"|2", "x"}}, "<x>"},
        {"<|2>", {{"|1", "y"}, {"|2", "|1"}}, "<|1>"},
        // Each search starts again from the start of the text.
        {"||11", {{"|1", ""}}, ""},
        // A replacement holding its own placeholder is inserted once per occurrence.
        {"a|1b|1", {{"|1", "[|1]"}}, "a[|1]b[|1]"},
        {"|1", {{"|1", "|1|1"}}, "|1|1"},
        {"abc", {{"", "x"}}, "abc"},
        {"", {{"|1", "x"}}, ""},
    };
    // The empty-key case shows that an empty placeholder matches nothing.
    for (const Case& c : cases) EXPECT_EQ(resSubstitute(c.text, c.args), c.expected) << c.text;
}

TEST(ResTest, MissingEntryShowsOneMessageAndGivesEmptyText) {
    // Makes sure 4999 has no entry, so the rest of the test takes the missing path.
    ASSERT_FALSE(resText(4999).has_value());
    test::ScriptedUi ui;
    // The given args are not applied; the message names the id instead.
    EXPECT_EQ(Res(ui, 4999, {{"|1", "x"}}), "");
    ASSERT_EQ(ui.messages.size(), 1u);
    // This is the MissingResourceId text, with its trailing space kept, followed by the id.
    EXPECT_EQ(ui.messages[0].text, "Missing Resource ID# 4999");
    EXPECT_EQ(ui.messages[0].title, "Resource Error");
    EXPECT_EQ(ui.messages[0].buttons, Buttons::Ok);
    EXPECT_EQ(ui.messages[0].icon, Icon::Information);
}

TEST(StringTableTest, ParsesEntriesAndSkipsMalformedLines) {
    struct Case {
        std::string input;
        StringTable expected;
        std::vector<int> malformed;
    };
    const Case cases[] = {
        {"5\tA\\nB\\tC\\\\D\n", {{5, "A\nB\tC\\D"}}, {}},
        {"7\tx  \n8\t\n", {{7, "x  "}, {8, ""}}, {}},
        {"# note\n\n9\ty", {{9, "y"}}, {}},
        {"1\ta \r\n2\tb\r\n", {{1, "a "}, {2, "b"}}, {}},
        {"1\ta\tb\n", {{1, "a\tb"}}, {}},
        {"1\tfirst\n1\tsecond\n", {{1, "first"}}, {}},
        {"x\ty\n\ty\n12 y\n-3\ty\n 4\ty\n3\tbad\\q\n4\tend\\\n99999999999\ty\n6\tok\n",
         {{6, "ok"}},
         {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        std::vector<int> malformed;
        EXPECT_EQ(parseStringTable(c.input, &malformed), c.expected) << c.input;
        EXPECT_EQ(malformed, c.malformed) << c.input;
    }
}

// The source table: well formed, sorted, no duplicates, and the table built into
// the program is this file.
TEST(StringTableTest, SourceTableIsWellFormed) {
    const std::string source = readSource("src/resources/strings.txt");
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(source.find('\r'), std::string::npos) << "line ends must be LF";
    EXPECT_EQ(source.back(), '\n');

    // An id has no leading zeros and at most nine digits, which keeps it within int for stoi.
    // Backslashes in the text may only start \n, \t or \\.
    const std::regex entry(R"(^(0|[1-9][0-9]{0,8})\t(?:[^\\\t]|\\[nt\\])*$)");
    std::istringstream lines(source);
    std::string line;
    int lineNo = 0, lastId = -1, entries = 0;
    std::vector<std::string> bad;
    std::set<int> ids;
    while (std::getline(lines, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        std::smatch m;
        if (!std::regex_match(line, m, entry)) {
            bad.push_back(std::to_string(lineNo) + ": " + line);
            continue;
        }
        const int id = std::stoi(m[1]);
        ++entries;
        if (!ids.insert(id).second) bad.push_back(std::to_string(lineNo) + ": duplicate " + m[1].str());
        // Ids must strictly increase from -1, so 0 is allowed and a duplicate is reported twice:
        // once as a duplicate and once as out of order.
        if (id <= lastId) bad.push_back(std::to_string(lineNo) + ": out of order " + m[1].str());
        lastId = id;
    }
    EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);

    std::vector<int> malformed;
    const StringTable parsed = parseStringTable(source, &malformed);
    EXPECT_TRUE(malformed.empty());
    EXPECT_EQ(static_cast<int>(parsed.size()), entries);
    // Equal counts plus equal texts per id tie the compiled table to this file.
    for (const auto& [id, text] : parsed) EXPECT_EQ(resText(id), text) << id;
}

// Every name in string_ids.h has its entry, and every entry has a name.
TEST(StringTableTest, EveryIdConstantHasAnEntry) {
    const std::string header = readSource("src/util/string_ids.h");
    // Only declarations written exactly in this form are counted.
    const std::regex constant(R"(constexpr int (\w+) = (\d+);)");
    std::set<std::string> names;
    std::set<int> values;
    int count = 0;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), constant);
         it != std::sregex_iterator(); ++it) {
        ++count;
        const std::string name = (*it)[1];
        const int value = std::stoi((*it)[2]);
        EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
        EXPECT_TRUE(values.insert(value).second) << "two names for " << value;
        EXPECT_TRUE(resText(value).has_value()) << name << " = " << value;
    }
    const StringTable parsed = parseStringTable(readSource("src/resources/strings.txt"));
    EXPECT_GT(count, 0);
    // Values are unique and each has an entry, so equal counts mean every entry also has a name.
    EXPECT_EQ(static_cast<std::size_t>(count), parsed.size());
}

}  // namespace
}  // namespace tess
