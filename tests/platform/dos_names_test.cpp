// Names a FAT drive can hold, the one rule the program's custom archives and the DOS
// tools apply when they store and when they extract a name; and names that differ
// only in case staying apart on the host.

#include <gtest/gtest.h>

#include "dos/dos_args.h"
#include "platform/dos_names.h"
#include "platform/files.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
namespace pf = tess::platform;
using tess::test::TempMachine;

TEST(DosNames, OneRuleForTheProgramAndTheTools) {
    struct Case {
        const char* name;
        bool fat;
    };
    const Case cases[] = {
        {"REPORT.TXT", true},
        {"report.txt", true},
        {"caf\xe9.txt", true},          // Latin-1 bytes, kept as they are
        {"caf\xc3\xa9.txt", true},      // UTF-8
        {"Long Name With Spaces.html", true},
        {" leading blank", true},
        {"a+b;c=d[1].txt", true},       // fine in a long name
        {"CONSOLE.TXT", true},
        {"COM10", true},
        {"NULL", true},
        {"back\\slash.txt", false},
        {"CON", false},
        {"con.txt", false},
        {"Aux.Dat", false},
        {"PRN", false},
        {"nul.", false},
        {"COM1", false},
        {"lpt9.log", false},
        {"trailing.", false},
        {"trailing ", false},
        {"...", false},
        {"..", false},
        {"a<b.txt", false},
        {"a>b.txt", false},
        {"a|b.txt", false},
        {"a\"b.txt", false},
        {"a?b.txt", false},
        {"a*b.txt", false},
        {"a:b.txt", false},
        {"C:", false},
        {"tab\there", false},
        {"bell\x07", false},
        {"del\x7f", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.name)));
        EXPECT_EQ(pf::isFatName(c.name), c.fat);
        // A name with a separator is a path to both; its last part decides.
        const std::string_view s = c.name;
        if (s.find('\\') != std::string_view::npos) continue;
        EXPECT_EQ(pf::entryPath(c.name).has_value(), c.fat);
        EXPECT_EQ(tess::dos::extractionName(c.name).has_value(), c.fat);
        if (s.empty()) continue;
        EXPECT_EQ(pf::entryPath(std::string("FOLDER/") + c.name).has_value(), c.fat);
        EXPECT_EQ(pf::entryPath(std::string(c.name) + "/FILE.TXT").has_value(), c.fat);
        if (c.fat) {
            EXPECT_EQ(*pf::entryPath(std::string("FOLDER/") + c.name), std::string("FOLDER\\") + c.name);
            EXPECT_EQ(*tess::dos::extractionName(std::string("FOLDER\\") + c.name), c.name);
        }
    }
}

TEST(DosNames, EntryPaths) {
    struct Case {
        const char* stored;
        const char* path;  // nullptr: refused
    };
    const Case cases[] = {
        {"A/B/C.TXT", "A\\B\\C.TXT"},
        {"A\\B\\C.TXT", "A\\B\\C.TXT"},
        {"./A//B.TXT", "A\\B.TXT"},
        {"../X.TXT", nullptr},
        {"A/../../X.TXT", nullptr},
        {"/ABS.TXT", nullptr},
        {"\\ABS.TXT", nullptr},
        {"C:/DRIVE.TXT", nullptr},
        {"C:DRIVE.TXT", nullptr},
        {"OK/CON/X.TXT", nullptr},
        {"OK/x./Y.TXT", nullptr},
        {"./", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto p = pf::entryPath(c.stored);
        if (c.path) {
            ASSERT_TRUE(p.has_value());
            EXPECT_EQ(*p, c.path);
        } else {
            EXPECT_FALSE(p.has_value()) << *p;
        }
    }
}

// Three case variants in one folder are three files to every lookup: each its own
// name exactly, each its own short name, and a new entry is never folded onto one.
TEST(DosNames, CaseVariantsStayApart) {
    TempMachine tm;
    const fs::path d = tm.drive('C') / "D";
    for (const char* n : {"report.txt", "REPORT.TXT", "Report.Txt"}) tess::test::writeHostFile(d / n, n);
    const pf::Machine& m = tm.machine();
    struct Case {
        const char* name;
        const char* shortName;
    };
    // Sorted without regard to case, then bytewise: REPORT.TXT, Report.Txt, report.txt.
    const Case cases[] = {{"REPORT.TXT", "REPORT.TXT"}, {"Report.Txt", "REPORT~1.TXT"}, {"report.txt", "REPORT~2.TXT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.toHost(std::string("C:\\D\\") + c.name), d / c.name);
        EXPECT_EQ(pf::shortNameOf(d, c.name), c.shortName);
        EXPECT_EQ(pf::shortPath(m, std::string("C:\\D\\") + c.name), std::string("C:\\D\\") + c.shortName);
        EXPECT_EQ(m.toHost(std::string("C:\\D\\") + c.shortName), d / c.name);
    }
    const auto found = pf::findFiles(m, "C:\\D\\*.*");
    ASSERT_EQ(found.size(), 3u);
    for (const auto& f : found) EXPECT_EQ(pf::shortNameOf(d, f.name), f.shortName);

    using Match = pf::Machine::EntryMatch;
    struct Target {
        const char* relative;
        Match match;
        const char* host;  // below C:\D
    };
    const Target targets[] = {
        {"report.txt", Match::Exact, "report.txt"},
        {"rePort.txt", Match::Exact, "rePort.txt"},              // a new file, not a variant
        {"rePort.txt", Match::ExactOrShortName, "rePort.txt"},
        {"REPORT~2.TXT", Match::Exact, "REPORT~2.TXT"},
        {"REPORT~2.TXT", Match::ExactOrShortName, "report.txt"},  // a DOS tool's name for it
        {"report~2.txt", Match::ExactOrShortName, "report~2.txt"},
        {"NEW\\Report.Txt", Match::ExactOrShortName, "NEW/Report.Txt"},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.relative);
        EXPECT_EQ(m.entryHost("c:\\d", t.relative, t.match), d / t.host);
    }
    EXPECT_FALSE(m.entryHost("C:\\D\\", "..\\X.TXT", Match::Exact));
    EXPECT_FALSE(m.entryHost("Q:\\", "X.TXT", Match::Exact));
}

}  // namespace
