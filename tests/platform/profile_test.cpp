/*
 * Tests ProfileFiles, which reads and writes INI-style profile files named by DOS paths on a
 * temporary machine whose drive C is a host folder. Each test puts host bytes in place through
 * TempMachine, then checks lookups, writes and deletions against the exact file bytes. The tests
 * cover the lookup rules, CRLF rewriting that keeps unrelated lines, creating files only in
 * existing folders, batches that defer disk writes to one commit per file, replacement that keeps
 * or sets permissions, and noticing outside changes. They also check that malformed or binary
 * input neither breaks reads nor loses bytes.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::TempMachine;

// Returns just the permission bits of a host file. A failed stat records a test failure instead of
// aborting, and then yields 0 from the zeroed struct.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

// Builds a string from a char array literal, keeping embedded NUL bytes. N counts the terminating
// NUL, so N - 1 drops only that; "ab\0c" has N 5 and gives 4 bytes, where a const char*
// constructor would stop after 2.
template <std::size_t N>
std::string bytes(const char (&s)[N]) {
    return std::string(s, N - 1);
}

// Sorted so comparisons don't depend on directory iteration order. The tests use it to show that
// no temporary file is left behind and which spelling of a name exists on disk.
std::vector<std::string> folderNames(const fs::path& dir) {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

class ProfileTest : public ::testing::Test {
protected:
    TempMachine tm;
    // Members initialize in declaration order, so tm must stay declared before p, which takes
    // tm.machine().
    ProfileFiles p{tm.machine()};
    const std::string file = "C:\\TEST.INI";
    fs::path host() const { return tm.drive('C') / "TEST.INI"; }
};

TEST_F(ProfileTest, LookupFollowsProfileRules) {
    tm.write("c/TEST.INI",
             "; leading comment\n"
             "stray=before any section\n"
             "[General]\r\n"
             "  PathBak =   C:\\BACKUP\\   \r\n"
             "Quoted = \"  spaced  \"\n"
             "Single='x'\n"
             "Mismatch=\"abc'\n"
             "Empty =\n"
             "NoEquals line\n"
             ";Commented=1\n"
             "Dup=first\n"
             "Dup=second\n"
             "Tabs=\tvalue\t\n"
             "Inner=a=b\n"
             "Long=" + std::string(300, 'L') + "\n"
             "[ Spaced Section ]\n"
             "Key=v\n"
             "[general]\n"
             "Later=hidden\n");
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    // Traced rules: names match without regard to case, and spaces and tabs around keys, section
    // names and values are trimmed. One matching pair of quotes is stripped, while a mismatched
    // pair is kept. The first duplicate wins, and only the first '=' splits. A size of 128 keeps
    // 127 characters. A second section with the same name is not searched. Lines before any
    // section belong to none.
    const Case cases[] = {
        {"general", "pathbak", "C:\\BACKUP\\"},
        {"GENERAL", "Quoted", "  spaced  "},
        {"General", "Single", "x"},
        {"General", "Mismatch", "\"abc'"},
        {"General", "Empty", ""},
        {"General", "Missing", "DEF"},
        {"General", "Commented", "DEF"},
        {"General", ";Commented", "DEF"},
        {"General", "NoEquals line", "DEF"},
        {"General", "Dup", "first"},
        {"General", "Tabs", "value"},
        {"General", "Inner", "a=b"},
        {"General", "Long", std::string(127, 'L')},
        {"spaced section", "KEY", "v"},
        {"General", "Later", "DEF"},
        {"", "stray", "DEF"},
        {"Nowhere", "Key", "DEF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.getString(file, c.section, c.key, "DEF", 128), c.expected)
            << c.section << "/" << c.key;
    // The default is cut to size minus one as well: 200 characters become 127.
    EXPECT_EQ(p.getString(file, "General", "Missing", std::string(200, 'd'), 128), std::string(127, 'd'));
    // Size 4 leaves room for 3 characters, so "C:\BACKUP\" becomes "C:\".
    EXPECT_EQ(p.getString(file, "General", "PathBak", "", 4), "C:\\");
    EXPECT_EQ(p.getString("C:\\MISSING.INI", "General", "PathBak", "none", 128), "none");
    EXPECT_EQ(p.getString("Q:\\X.INI", "General", "PathBak", "none", 128), "none");
    // Keys come in file order; comments and lines without '=' are left out, and the duplicate Dup
    // appears once.
    EXPECT_EQ(p.keys(file, "GENERAL"),
              (std::vector<std::string>{"PathBak", "Quoted", "Single", "Mismatch", "Empty", "Dup",
                                        "Tabs", "Inner", "Long"}));
    // A key with an empty value still counts as present.
    EXPECT_TRUE(p.hasKey(file, "general", "EMPTY"));
    EXPECT_FALSE(p.hasKey(file, "general", "Commented"));
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFileAndUseCrLf) {
    tm.write("c/TEST.INI",
             "; top\n"
             "[A]\n"
             "One=1\n"
             "; about two\r\n"
             "two = 2\n"
             "\n"
             "; trailing comment of A\n"
             "[B]\n"
             "junk line\n"
             "[Empty]");
    // The key is replaced on its own line and takes the caller's spelling, TWO. Three goes after
    // the section's last key, ahead of its trailing blank and comment lines.
    EXPECT_TRUE(p.writeString(file, "a", "TWO", "22"));
    EXPECT_TRUE(p.writeString(file, "A", "Three", "3"));
    // Section B has no key, so K goes right after its header, ahead of the junk line.
    EXPECT_TRUE(p.writeString(file, "b", "K", "v"));
    // A new section follows a blank separator line. The spaces in the value are written as given,
    // yet trimmed on reading.
    EXPECT_TRUE(p.writeString(file, "New", "X", " y "));
    EXPECT_EQ(tm.read("c/TEST.INI"),
              "; top\r\n"
              "[A]\r\n"
              "One=1\r\n"
              "; about two\r\n"
              "TWO=22\r\n"
              "Three=3\r\n"
              "\r\n"
              "; trailing comment of A\r\n"
              "[B]\r\n"
              "K=v\r\n"
              "junk line\r\n"
              "[Empty]\r\n"
              "\r\n"
              "[New]\r\n"
              "X= y \r\n");
    EXPECT_EQ(p.getString(file, "new", "x", "", 128), "y");
    // Outside a batch, each successful writeString counts one write.
    EXPECT_EQ(p.writesPerformed(), 4);

    // A value stays on its line.
    EXPECT_TRUE(p.writeString(file, "B", "K", "line\r\nbreak"));
    // CR and LF each become a space, so the value keeps to one line.
    EXPECT_EQ(p.getString(file, "B", "K", "", 128), "line  break");
    EXPECT_TRUE(p.deleteKey(file, "B", "k"));
    // Deleting an absent key still reports success.
    EXPECT_TRUE(p.deleteKey(file, "B", "never there"));
    EXPECT_FALSE(p.hasKey(file, "B", "K"));
    // The junk line has no '=', so B is left with no keys.
    EXPECT_EQ(p.keys(file, "B"), std::vector<std::string>{});

    // A file ending in an empty line gets no second one before a new section.
    tm.write("c/END.INI", "[A]\nK=1\n\n");
    EXPECT_TRUE(p.writeString("C:\\END.INI", "New", "X", "1"));
    EXPECT_EQ(tm.read("c/END.INI"), "[A]\r\nK=1\r\n\r\n[New]\r\nX=1\r\n");
}

TEST_F(ProfileTest, CreatesAFileOnlyInAnExistingFolder) {
    // A new file is created with the name exactly as given, in lower case.
    EXPECT_TRUE(p.writeString("c:\\new.ini", "S", "K", "v"));
    EXPECT_EQ(tm.read("c/new.ini"), "[S]\r\nK=v\r\n");
    // A missing folder fails the write and is not created.
    EXPECT_FALSE(p.writeString("C:\\NOFOLDER\\X.INI", "S", "K", "v"));
    EXPECT_FALSE(fs::exists(tm.drive('C') / "NOFOLDER"));
    EXPECT_FALSE(p.writeString("Q:\\X.INI", "S", "K", "v"));
    // The existing name is found without regard to case.
    EXPECT_EQ(p.getString("C:\\NEW.INI", "s", "k", "", 128), "v");
    EXPECT_TRUE(p.writeString("C:\\NEW.INI", "S", "K2", "w"));
    // The second write reused new.ini rather than creating NEW.INI beside it.
    EXPECT_EQ(folderNames(tm.drive('C')), (std::vector<std::string>{"WINDOWS", "new.ini"}));
}

TEST_F(ProfileTest, BatchWritesEachFileOnce) {
    tm.write("c/TEST.INI", "[S]\r\nK0=old\r\n");
    tm.write("c/OTHER.INI", "");
    const long before = p.writesPerformed();
    {
        // Batches nest. Writes stay in memory and are visible to getString, but neither the file
        // nor the counter changes until the outer batch commits. The commit writes each changed
        // file once, so 51 writes to two files count 2.
        ProfileFiles::Batch outer(p);
        for (int i = 0; i < 50; ++i) {
            ProfileFiles::Batch inner(p);
            ASSERT_TRUE(p.writeString(file, "S", "K" + std::to_string(i), std::to_string(i)));
        }
        EXPECT_TRUE(p.writeString("C:\\OTHER.INI", "S", "K", "x"));
        EXPECT_EQ(p.getString(file, "S", "K0", "", 128), "0");
        EXPECT_EQ(p.getString(file, "S", "K49", "", 128), "49");
        EXPECT_EQ(tm.read("c/TEST.INI"), "[S]\r\nK0=old\r\n");  // nothing written yet
        EXPECT_EQ(p.writesPerformed(), before);
        EXPECT_TRUE(outer.commit());
        EXPECT_EQ(p.writesPerformed(), before + 2);
    }
    // Destroying a batch after its commit writes nothing further.
    EXPECT_EQ(p.writesPerformed(), before + 2);
    // A fresh instance has no cached state, so it proves the values reached the disk.
    ProfileFiles fresh(tm.machine());
    EXPECT_EQ(fresh.getString(file, "S", "K49", "", 128), "49");
    EXPECT_EQ(fresh.getString("C:\\OTHER.INI", "S", "K", "", 128), "x");

    ProfileFiles::Batch failing(p);
    EXPECT_FALSE(p.writeString("C:\\NOFOLDER\\X.INI", "S", "K", "v"));
    // A failed write marks its batch as not ok.
    EXPECT_FALSE(failing.ok());
}

TEST_F(ProfileTest, ReplacementIsAtomicAndKeepsOrSetsPermissions) {
    tm.write("c/TEST.INI", "[S]\r\nK=1\r\n");
    ::chmod(host().c_str(), 0640);
    ASSERT_TRUE(p.writeString(file, "S", "K", "2"));
    EXPECT_EQ(modeOf(host()), 0640u);
    // The replacement kept mode 0640 and left no temporary file in the folder.
    EXPECT_EQ(folderNames(tm.drive('C')), (std::vector<std::string>{"TEST.INI", "WINDOWS"}));

    p.setOwnerOnly(file, true);
    EXPECT_EQ(modeOf(host()), 0600u);  // at once
    ASSERT_TRUE(p.writeString(file, "S", "Password", "secret"));
    EXPECT_EQ(modeOf(host()), 0600u);
    // Owner-only can be set for a file that doesn't exist yet; the file is then created with mode
    // 0600.
    p.setOwnerOnly("c:\\fresh.ini", true);
    ASSERT_TRUE(p.writeString("c:\\fresh.ini", "S", "K", "v"));
    EXPECT_EQ(modeOf(tm.drive('C') / "fresh.ini"), 0600u);

    // umask can only be read by setting it, so the old mask is restored at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    p.setOwnerOnly(file, false);
    ASSERT_TRUE(p.writeString(file, "S", "Password", ""));
    // Once owner-only is cleared, the rewritten file gets the default 0666 less the umask, not its
    // old 0600.
    EXPECT_EQ(modeOf(host()), 0666u & ~mask);
}

TEST_F(ProfileTest, ExternalChangesAreSeen) {
    tm.write("c/TEST.INI", "[S]\r\nK=1\r\n");
    EXPECT_EQ(p.getString(file, "S", "K", "", 128), "1");
    // K=22 changes the size, so the change is noticed.
    tm.write("c/TEST.INI", "[S]\r\nK=22\r\n");
    EXPECT_EQ(p.getString(file, "S", "K", "", 128), "22");
    // Same size, new inode (a replaced file).
    fs::remove(host());
    tm.write("c/TEST.INI", "[S]\r\nK=33\r\n");
    EXPECT_EQ(p.getString(file, "S", "K", "", 128), "33");
    fs::remove(host());
    EXPECT_EQ(p.getString(file, "S", "K", "gone", 128), "gone");
    tm.write("c/test.ini", "[S]\r\nK=lower\r\n");  // now exists in another case
    EXPECT_EQ(p.getString(file, "S", "K", "", 128), "lower");
    p.forget(file);
    EXPECT_EQ(p.getString(file, "S", "K", "", 128), "lower");
}

TEST_F(ProfileTest, MangledInputNeverBreaksReadsOrWrites) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* section;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"NUL bytes", bytes("[S]\nK=ab\0cd\n\0\0\0\n"), "S", "K", "ab"},
        {"giant line", "[S]\nK=" + std::string(1 << 20, 'x') + "\nN=1\n", "S", "N", "1"},
        {"missing ]", "[S]\nA=1\n[Broken\nK=2\n", "S", "K", "2"},
        {"binary", bytes("\x89PNG\r\n\x1a\n\xff\xfe[\x01=\x02]\r\r\n="), "S", "K", "DEF"},
        {"only brackets", "[]\n=\n[\n]\n", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tm.write("c/TEST.INI", c.bytes);
        // Drops cached state so each case is parsed from its new bytes.
        p.forget(file);
        // Traces: the value stops at a NUL byte, giving "ab". "[Broken" starts no section, so K=2
        // stays under S. In the brackets-only case, the empty section and key find an empty value
        // instead of the default. The substr matches the 127-character cut.
        EXPECT_EQ(p.getString(file, c.section, c.key, "DEF", 128), c.expected.substr(0, 127));
        ASSERT_TRUE(p.writeString(file, "Added", "Key", "v"));
        ProfileFiles fresh(tm.machine());
        EXPECT_EQ(fresh.getString(file, "Added", "Key", "", 128), "v");
        EXPECT_EQ(fresh.getString(file, c.section, c.key, "DEF", 128), c.expected.substr(0, 127));
        std::string after = tm.read("c/TEST.INI");
        // The added key only grows the file, so a smaller file would mean lost bytes.
        EXPECT_GE(after.size(), c.bytes.size());  // nothing lost
    }
}

TEST_F(ProfileTest, UnreadableTargetsAreRefusedNotOverwritten) {
    fs::create_directories(tm.drive('C') / "DIR.INI");
    // A folder in the file's place reads as missing, and the write is refused without touching it.
    EXPECT_EQ(p.getString("C:\\DIR.INI", "S", "K", "d", 128), "d");
    EXPECT_FALSE(p.writeString("C:\\DIR.INI", "S", "K", "v"));
    EXPECT_TRUE(fs::is_directory(tm.drive('C') / "DIR.INI"));
}

}  // namespace
}  // namespace tess::platform
