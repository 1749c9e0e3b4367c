/*
 * Tests the helpers of util/text.h: splitting backslash paths into folder, name, base and
 * extension; adding and stripping a trailing backslash; trimming, splitting and tokenizing;
 * case-blind search; two-digit padding; the valOf and toBool conversions; and UTF-8 validation.
 */
#include <gtest/gtest.h>

#include "util/text.h"

namespace tess {
namespace {

TEST(PathHelpers, SplitAndJoin) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* base;
        const char* ext;
    };
    // Only a dot in the last component starts an extension, so A.B stays a folder. The last dot
    // splits archive.tar.gz. A trailing dot gives an empty extension and leaves the base without
    // it, and a root alone has an empty name.
    const Case cases[] = {
        {"C:\\A.B\\FILE", "C:\\A.B\\", "FILE", "FILE", ""},
        {"C:\\WINDOWS\\WIN.INI", "C:\\WINDOWS\\", "WIN.INI", "WIN", "INI"},
        {"C:\\X\\archive.tar.gz", "C:\\X\\", "archive.tar.gz", "archive.tar", "gz"},
        {"NAME.", "", "NAME.", "NAME", ""},
        {"C:\\", "C:\\", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderPart(c.path), c.folder);
        EXPECT_EQ(namePart(c.path), c.name);
        EXPECT_EQ(nameWithoutExtension(c.path), c.base);
        EXPECT_EQ(extension(c.path), c.ext);
        // Folder plus base rebuilds the path without its extension, also for NAME., where the dot
        // goes.
        EXPECT_EQ(pathWithoutExtension(c.path), std::string(c.folder) + c.base);
    }
}

TEST(PathHelpers, Backslashes) {
    // A drive root keeps its backslash; other trailing backslashes are removed.
    EXPECT_EQ(stripBackslash("C:\\"), "C:\\");
    EXPECT_EQ(stripBackslash("C:\\DATA\\"), "C:\\DATA");
    EXPECT_EQ(stripBackslash("C:\\DATA"), "C:\\DATA");
    EXPECT_EQ(addBackslash("C:\\DATA"), "C:\\DATA\\");
    EXPECT_EQ(addBackslash("C:\\DATA\\"), "C:\\DATA\\");
    // An empty path becomes a lone backslash.
    EXPECT_EQ(addBackslash(""), "\\");
}

TEST(TextHelpers, TrimSplitTokenize) {
    EXPECT_EQ(trimAll(" \t x y \t "), "x y");
    EXPECT_TRUE(split("", ",").empty());
    // Empty fields between or after separators are kept; only empty input gives no fields.
    EXPECT_EQ(split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split("a,", ","), (std::vector<std::string>{"a", ""}));
    // Runs of spaces and tabs separate tokens, and empty pieces are dropped.
    EXPECT_EQ(tokenize("  /s \t 3  name "), (std::vector<std::string>{"/s", "3", "name"}));
    // The result is the byte offset of the case-blind match.
    EXPECT_EQ(ifind("xxCOMMAND.COM /c", "command.com"), 2u);
    EXPECT_EQ(twoDigits(5), "05");
    EXPECT_EQ(twoDigits(42), "42");
}

TEST(TextHelpers, VbConversions) {
    struct ValCase {
        const char* text;
        double value;
    };
    // valOf skips leading and embedded spaces (1 2 is 12) and stops at the first character that is
    // not part of a number. It reads &H hex and exponents, and gives 0 when no number starts the
    // text.
    const ValCase vals[] = {{"5.01", 5.01}, {"  12abc", 12}, {"abc", 0}, {"", 0}, {"-3", -3},
                            {"1 2", 12},    {"&H10", 16},   {"1e2", 100}, {"-", 0}};
    for (const auto& c : vals) EXPECT_DOUBLE_EQ(valOf(c.text), c.value) << c.text;

    EXPECT_EQ(toBool("True"), true);
    EXPECT_EQ(toBool("false"), false);
    EXPECT_EQ(toBool("-1"), true);
    EXPECT_EQ(toBool("0"), false);
    // Empty text and words other than True and False give nullopt rather than false.
    EXPECT_EQ(toBool(""), std::nullopt);
    EXPECT_EQ(toBool("yes"), std::nullopt);
}

// Which names go into a ZIP archive with the UTF-8 flag.
TEST(TextHelpers, WellFormedUtf8) {
    struct Case {
        const char* bytes;
        bool utf8;
    };
    // Valid text needs complete sequences in their shortest form, no surrogates and nothing above
    // U+10FFFF; plain ASCII qualifies.
    const Case cases[] = {
        {"REPORT.TXT", true},
        {"caf\xc3\xa9.txt", true},
        {"\xe2\x82\xac", true},          // U+20AC
        {"\xf0\x9f\x98\x80", true},      // U+1F600
        {"caf\xe9.txt", false},           // Latin-1
        {"\xc3", false},                  // cut short
        {"\xc3\x28", false},              // no continuation byte
        {"\x80", false},                  // stray continuation byte
        {"\xc0\xaf", false},              // overlong "/"
        {"\xed\xa0\x80", false},          // surrogate
        {"\xf4\x90\x80\x80", false},      // above U+10FFFF
    };
    // On failure, the bytes are printed escaped.
    for (const Case& c : cases) EXPECT_EQ(isUtf8(c.bytes), c.utf8) << testing::PrintToString(std::string(c.bytes));
}

}  // namespace
}  // namespace tess
