/*
 * Tests parseCommandLine and interpreterTailLength. A line that starts with a COMMAND.COM path and
 * /c is split into words, and its last output redirection is taken out. Any other line is only
 * split into words. A redirection that names no file must be refused with a problem text.
 */
#include "services/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess {
namespace {

using Words = std::vector<std::string>;

// The table sets the interpreter rule. Only a file named COMMAND.COM, in any case, followed by /c
// counts. With /k, or with a name like MYCOMMAND.COM, the line is parsed in direct mode, where ">"
// and ">x" stay ordinary words. With two redirections, as in "a > x > y", the last one wins.
TEST(CommandLineTest, SplitsInterpreterAndDirectLines) {
    struct Case {
        std::string line;
        bool via;
        Words words;
        std::string redirect;
        bool append;
    };
    const Case cases[] = {
        {"C:\\WINDOWS\\COMMAND.COM /c C:\\PKZIP.EXE -v C:\\B.ZIP > C:\\TEMP\\ZipRes.tmp", true,
         {"C:\\PKZIP.EXE", "-v", "C:\\B.ZIP"}, "C:\\TEMP\\ZipRes.tmp", false},
        {"command.com /C lha.exe l x.lzh >out.txt", true, {"lha.exe", "l", "x.lzh"}, "out.txt", false},
        {"command.com /c a >> \"C:\\MY DIR\\o.txt\"", true, {"a"}, "C:\\MY DIR\\o.txt", true},
        {"command.com /c a>b c", true, {"a", "c"}, "b", false},
        {"command.com /c a > x > y", true, {"a"}, "y", false},
        {"command.com /c a \"x>y\" \"two words\"", true, {"a", "x>y", "two words"}, "", false},
        {"  C:\\COMMAND.COM \t /c   ", true, {}, "", false},
        // Direct mode: nothing is taken off.
        {"pkzip.exe -v \"C:\\MY DIR\\B.ZIP\" > out", false,
         {"pkzip.exe", "-v", "C:\\MY DIR\\B.ZIP", ">", "out"}, "", false},
        {"command.com /k dir > x", false, {"command.com", "/k", "dir", ">", "x"}, "", false},
        {"C:\\TOOLS\\MYCOMMAND.COM /c a >x", false, {"C:\\TOOLS\\MYCOMMAND.COM", "/c", "a", ">x"}, "", false},
        {"", false, {}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto cl = parseCommandLine(c.line);
        // ASSERT ends the whole test on a refused line, so the dereferences below never see an
        // empty result.
        ASSERT_TRUE(cl);
        EXPECT_EQ(cl->viaInterpreter, c.via);
        EXPECT_EQ(cl->words, c.words);
        EXPECT_EQ(cl->redirect, c.redirect);
        EXPECT_EQ(cl->append, c.append);
    }
}

TEST(CommandLineTest, RedirectionWithoutFileIsRefused) {
    for (const char* line : {"command.com /c a >", "command.com /c a > >> b", "command.com /c a >> \"\""}) {
        std::string problem;
        EXPECT_FALSE(parseCommandLine(line, &problem)) << line;
        EXPECT_FALSE(problem.empty()) << line;
    }
}

TEST(CommandLineTest, CountsCharactersAfterInterpreter) {
    // The count starts after "command.com" wherever it appears, and that word need not be first on
    // the line. For example, " /c abc" is 7 characters and " /c x > y" is 9. Without an
    // interpreter the result is empty.
    EXPECT_EQ(interpreterTailLength("x command.com /c abc"), 7u);
    EXPECT_EQ(interpreterTailLength("C:\\WINDOWS\\COMMAND.COM"), 0u);
    EXPECT_EQ(interpreterTailLength("C:\\Command.Com /c x > y"), 9u);
    EXPECT_FALSE(interpreterTailLength("C:\\PKZIP.EXE -v x"));
}

}  // namespace
}  // namespace tess
