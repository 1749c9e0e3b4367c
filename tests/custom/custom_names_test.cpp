// Names through a custom backup and restore: case variants, non-UTF-8 bytes and
// UTF-8 come back byte for byte; names a FAT drive cannot hold are refused with
// their reason, when stored and when extracted.

#include <algorithm>
#include <map>
#include <set>

#include "custom/fixture.h"

namespace tess::test {
namespace {

using Names = std::vector<std::string>;

const std::string kRefused = "\n    File name refused: it is no valid name on a DOS drive.";

// Files below a host folder, relative path -> contents.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[e.path().lexically_relative(root).string()] = readHostFile(e.path());
    return out;
}

// Name -> general-purpose bit 11 (UTF-8) of each central directory record.
std::map<std::string, bool> utf8Flags(const fs::path& zipPath) {
    const std::string b = readHostFile(zipPath);
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
    };
    std::map<std::string, bool> out;
    for (std::size_t at = b.find("PK\x01\x02"); at != std::string::npos && at + 46 <= b.size();
         at = b.find("PK\x01\x02", at + 4))
        out[b.substr(at + 46, u16(at + 28))] = (u16(at + 8) & 0x0800) != 0;
    return out;
}

const std::map<std::string, std::string> kKept = {
    {"REPORT.TXT", "upper"},
    {"report.txt", "lower"},
    {"Report.Txt", "mixed"},
    {"caf\xe9.txt", "latin-1"},
    {"caf\xc3\xa9.txt", "utf-8"},
    {"Dir/a.txt", "dir a"},
    {"DIR/a.txt", "DIR a"},
};
// Host names Windows could never reach under their own name.
const std::vector<std::string> kHostOnly = {"back\\slash.txt", "CON", "trailing.", "a<b.txt", "bad|dir/x.txt"};

class CustomNamesTest : public CustomTest {
protected:
    void makeFiles() {
        for (const auto& [n, data] : kKept) put('C', "NAMES/" + n, data);
        for (const auto& n : kHostOnly) put('C', "NAMES/" + n, "host only");
    }
};

TEST_F(CustomNamesTest, EveryStoredNameComesBackAsItself) {
    makeFiles();
    ASSERT_EQ(backup(1, {{"C:\\NAMES", true, false}}).drives, "C");
    record(1, 1, "C");

    Names stored = names(archive(1, 'C'));
    std::sort(stored.begin(), stored.end());
    Names expected;
    for (const auto& [n, data] : kKept) expected.push_back("NAMES/" + n);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
    // Each refused name is reported once with its reason (a folder for all below it).
    for (const std::string n : {"back\\slash.txt", "CON", "trailing.", "a<b.txt", "bad|dir"})
        EXPECT_NE(st.skippedFiles.find("C:\\NAMES\\" + n + kRefused), std::string::npos) << n << "\n" << st.skippedFiles;
    EXPECT_EQ(st.skippedFiles.find("x.txt"), std::string::npos) << st.skippedFiles;

    // Valid UTF-8 carries the UTF-8 flag; other bytes are stored as they are.
    const auto flags = utf8Flags(archive(1, 'C'));
    EXPECT_EQ(flags.at("NAMES/caf\xc3\xa9.txt"), true);
    EXPECT_EQ(flags.at("NAMES/caf\xe9.txt"), false);
    EXPECT_EQ(flags.at("NAMES/REPORT.TXT"), false);

    // Into an empty place, and over the place it came from with one variant missing:
    // no variant takes another's name or data.
    std::map<std::string, std::string> want;
    for (const auto& [n, data] : kKept) want[n] = data;
    fs::remove_all(onDrive('C', "NAMES"));
    ASSERT_TRUE(restore(1, {"C:\\*"}));
    EXPECT_EQ(tree(onDrive('C', "NAMES")), want);
    EXPECT_TRUE(st.skippedFiles.empty()) << st.skippedFiles;

    fs::remove(onDrive('C', "NAMES/REPORT.TXT"));
    fs::remove(onDrive('C', "NAMES/DIR/a.txt"));
    put('C', "NAMES/report.txt", "changed");
    st.opt.overwrite = 2;
    ASSERT_TRUE(restore(1, {"C:\\*"}));
    EXPECT_EQ(tree(onDrive('C', "NAMES")), want);

    // One variant chosen is that one alone.
    for (const auto& [n, data] : kKept) put('C', "NAMES/" + n, "changed");
    ASSERT_TRUE(restore(1, {"C:\\NAMES\\Report.Txt"}));
    EXPECT_EQ(get('C', "NAMES/Report.Txt"), "mixed");
    EXPECT_EQ(get('C', "NAMES/REPORT.TXT"), "changed");
    EXPECT_EQ(get('C', "NAMES/report.txt"), "changed");

    // Flattened below the alternate path, the variants are still three files.
    st.opt.useAlt = true;
    st.opt.useStoredDir = false;
    ASSERT_TRUE(restore(1, {"C:\\NAMES\\*.TXT"}));
    for (const char* n : {"REPORT.TXT", "report.txt", "Report.Txt", "caf\xe9.txt"})
        EXPECT_EQ(get('C', std::string("ALT/") + n), kKept.at(n)) << n;
}

// A name another program stored that no FAT drive holds is refused with that reason,
// and nothing is written for it.
TEST_F(CustomNamesTest, ForeignNamesAFatDriveCannotHoldAreRefused) {
    makeZip(archive(2, 'C'), {{"OK/GOOD.TXT", "g"},
                              {"OK/CON", "c"},
                              {"OK/nul.txt", "n"},
                              {"OK/a<b>.txt", "a"},
                              {"OK/dot.", "d"},
                              {"OK/blank ", "b"},
                              {"OK/ctl\x01.txt", "x"},
                              {"COM1/IN.TXT", "i"}});
    st.opt.useAlt = true;
    st.opt.useStoredDir = true;
    ASSERT_TRUE(restore(2, {"C:\\*"}));
    EXPECT_EQ(tree(onDrive('C', "ALT")), (std::map<std::string, std::string>{{"OK/GOOD.TXT", "g"}}));
    for (const char* n : {"OK\\CON", "OK\\nul.txt", "OK\\a<b>.txt", "OK\\dot.", "OK\\blank ", "OK\\ctl\x01.txt",
                          "COM1\\IN.TXT"})
        EXPECT_NE(st.skippedFiles.find(n + kRefused), std::string::npos) << n << "\n" << st.skippedFiles;
    EXPECT_EQ(st.skippedFiles.find("corrupted"), std::string::npos) << st.skippedFiles;
}

// 7-Zip reads a UTF-8 name as the characters written.
TEST_F(CustomNamesTest, SevenZipListsTheSameName) {
    if (!haveTool("7z")) GTEST_SKIP() << "7z is not installed";
    put('C', "N/caf\xc3\xa9.txt", "utf-8");
    ASSERT_EQ(backup(3, {{"C:\\N", false, false}}).drives, "C");
    const std::string zip = archive(3, 'C').string();
    const std::string out = (tm.root() / "listing").string();
    ASSERT_EQ(runQuiet("(LC_ALL=C.UTF-8 7z l -slt '" + zip + "' > '" + out + "')"), 0);
    const std::string listed = readHostFile(out);
    EXPECT_NE(listed.find("Path = N/caf\xc3\xa9.txt\n"), std::string::npos) << listed;
}

}  // namespace
}  // namespace tess::test
