/*
 * Exercises the file layer that maps DOS paths on a Machine onto host folders. It covers generated
 * 8.3 short names, attributes kept in permission bits and a user extended attribute, drive
 * queries, wildcard search, folder listing, copying, moving, deleting, the errno-to-Windows error
 * mapping and atomic writes. Each test builds a TempMachine whose drives live in a temporary host
 * tree (A:, C: with WINDOWS, and Z:). It writes host files directly, then calls the functions with
 * DOS paths in mixed case. It checks both the returned values or SysError codes and the host files
 * themselves.
 */
#include "platform/files.h"
#include "platform/folder_listing.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::TempMachine;

// Stats a host path and records a test failure if that fails, still returning a zeroed struct so
// the caller has values to compare.
struct stat statOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

// Probes whether the host file system under dir accepts user extended attributes by setting
// user.DOSATTRIB on a throwaway file; tests that need them skip or narrow their checks when this
// returns false.
bool xattrsSupported(const fs::path& dir) {
    const fs::path probe = dir / ".xattr-probe";
    test::writeHostFile(probe, "");
    const bool ok = ::setxattr(probe.c_str(), "user.DOSATTRIB", "0x0", 3, 0) == 0;
    fs::remove(probe);
    return ok;
}

// Sorted host names in a folder, so tests can assert that no temporary or extra files were left
// behind.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

TEST(ShortNames, GeneratedLikeWindows) {
    TempMachine tm;
    const fs::path d = tm.drive('C') / "D";
    for (const char* n : {"Program Files", "Program Data", "PROGRA~1", "readme.txt", "a b.c",
                          "LongFileName.html", "x.tar.gz", ".profile", "My+Doc;1.t[x]t",
                          "\xC3\x9C" "ber Alles.doc", "NAME.", "ten.chars.x"})
        test::writeHostFile(d / n, "");
    struct Case {
        const char* name;
        const char* shortName;
    };
    // Names that already fit 8.3 are only upper-cased, and PROGRA~1 holds ~1 itself, so the two
    // long Program names get ~2 and ~3 in sorted order. Spaces, a leading dot and all but the last
    // dot are dropped. Other invalid characters become underscores, as in MY_DOC~1.T_X. The base
    // is cut to six characters before ~N and the extension to three. A trailing dot also forces a
    // numbered name. A name not on disk gives an empty string.
    const Case cases[] = {
        {"readme.txt", "README.TXT"},
        {"PROGRA~1", "PROGRA~1"},
        {"Program Data", "PROGRA~2"},  // ~1 is taken by an existing 8.3 name
        {"Program Files", "PROGRA~3"},
        {"a b.c", "AB~1.C"},
        {"LongFileName.html", "LONGFI~1.HTM"},
        {"x.tar.gz", "XTAR~1.GZ"},
        {".profile", "PROFIL~1"},
        {"My+Doc;1.t[x]t", "MY_DOC~1.T_X"},
        {"\xC3\x9C" "ber Alles.doc", "_BERAL~1.DOC"},
        {"NAME.", "NAME~1"},
        {"ten.chars.x", "TENCHA~1.X"},
        {"missing.txt", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shortNameOf(d, c.name), c.shortName) << c.name;
    // A folder that does not exist yields an empty short name as well.
    EXPECT_EQ(shortNameOf(tm.drive('C') / "nowhere", "x"), "");
}

TEST(ShortNames, NumberingPastNineShortensTheBase) {
    TempMachine tm;
    const fs::path d = tm.drive('C') / "MANY";
    for (int i = 1; i <= 10; ++i) test::writeHostFile(d / ("verylongname" + std::to_string(i) + ".txt"), "");
    // Sorted: 1, 10, 2, ..., 9; numbers are handed out in that order.
    EXPECT_EQ(shortNameOf(d, "verylongname1.txt"), "VERYLO~1.TXT");
    // verylongname10 sorts second, so it receives ~2 although its own digits are 10.
    EXPECT_EQ(shortNameOf(d, "verylongname10.txt"), "VERYLO~2.TXT");
    EXPECT_EQ(shortNameOf(d, "verylongname8.txt"), "VERYLO~9.TXT");
    // The tenth number needs two digits, so the base is cut to five characters to keep the name at
    // eight.
    EXPECT_EQ(shortNameOf(d, "verylongname9.txt"), "VERYL~10.TXT");
    EXPECT_EQ(shortNameOf(d, "VERYLONGNAME9.TXT"), "VERYL~10.TXT");  // found without regard to case
    // The names resolve back.
    EXPECT_EQ(tm.machine().toHost("C:\\MANY\\VERYL~10.TXT"), d / "verylongname9.txt");
}

TEST(ShortNames, ShortPathOfEveryComponent) {
    TempMachine tm;
    tm.write("c/Program Files/Long Name.txt", "x");
    const Machine& m = tm.machine();
    // Every component is shortened and upper-cased, drive letter included, and the given path's
    // case does not matter for the lookup.
    EXPECT_EQ(shortPath(m, "c:\\program files\\long name.txt"), "C:\\PROGRA~1\\LONGNA~1.TXT");
    EXPECT_EQ(shortPath(m, "C:\\Program Files\\"), "C:\\PROGRA~1\\");
    // Components that already fit 8.3 come back only upper-cased.
    EXPECT_EQ(shortPath(m, "c:\\windows\\temp"), "C:\\WINDOWS\\TEMP");
    EXPECT_EQ(shortPath(m, "c:\\"), "C:\\");
    // Any component that does not exist, or an unknown drive, gives an empty string.
    EXPECT_EQ(shortPath(m, "C:\\Program Files\\none.txt"), "");
    EXPECT_EQ(shortPath(m, "Q:\\x"), "");
}

TEST(Attributes, FromPermissionsAndTheExtendedAttribute) {
    TempMachine tm;
    const Machine& m = tm.machine();
    tm.write("c/f.txt", "x");
    const fs::path f = tm.drive('C') / "f.txt";
    // A writable plain file reads as AttrNormal and a folder as AttrDirectory alone; a missing
    // path gives no value.
    EXPECT_EQ(getAttributes(m, "C:\\F.TXT"), std::optional<std::uint32_t>(AttrNormal));
    EXPECT_EQ(getAttributes(m, "C:\\WINDOWS"), std::optional<std::uint32_t>(AttrDirectory));
    EXPECT_EQ(getAttributes(m, "C:\\none"), std::nullopt);
    EXPECT_TRUE(fileExists(m, "c:\\f.txt"));
    EXPECT_FALSE(fileExists(m, "c:\\windows"));
    EXPECT_TRUE(folderExists(m, "c:\\windows\\"));
    EXPECT_FALSE(folderExists(m, "c:\\f.txt"));
    EXPECT_EQ(fileLength(m, "c:\\f.txt"), std::optional<std::int64_t>(1));
    EXPECT_EQ(fileLength(m, "c:\\windows"), std::nullopt);

    ::chmod(f.c_str(), 0444);
    // With every write bit cleared, the file reads as read-only.
    EXPECT_EQ(getAttributes(m, "C:\\F.TXT"), std::optional<std::uint32_t>(AttrReadOnly));
    EXPECT_EQ(setAttributes(m, "C:\\F.TXT", 0), std::nullopt);
    // Setting 0 restores the owner's write bit.
    EXPECT_EQ(statOf(f).st_mode & 0200, 0200u);
    EXPECT_EQ(getAttributes(m, "C:\\F.TXT"), std::optional<std::uint32_t>(AttrNormal));
    EXPECT_EQ(setAttributes(m, "C:\\F.TXT", AttrReadOnly | AttrNormal), std::nullopt);
    // Read-only together with AttrNormal still removes all write bits.
    EXPECT_EQ(statOf(f).st_mode & 0222, 0u);
    // A missing file gives 2, and a missing folder or unknown drive gives 3.
    EXPECT_EQ(setAttributes(m, "C:\\none", 0)->code, 2);
    EXPECT_EQ(setAttributes(m, "C:\\nodir\\none", 0)->code, 3);
    EXPECT_EQ(setAttributes(m, "Q:\\none", 0)->code, 3);

    if (!xattrsSupported(tm.drive('C'))) GTEST_SKIP() << "no user extended attributes here";
    // With extended attributes, hidden and system are kept as well, while read-only still shows in
    // the cleared write bits checked next.
    EXPECT_EQ(setAttributes(m, "C:\\F.TXT", AttrReadOnly | AttrHidden | AttrSystem), std::nullopt);
    EXPECT_EQ(getAttributes(m, "C:\\F.TXT"),
              std::optional<std::uint32_t>(AttrReadOnly | AttrHidden | AttrSystem));
    EXPECT_EQ(statOf(f).st_mode & 0222, 0u);
    char buf[16] = {};
    // The attribute holds short hex text, three bytes here, with no terminator.
    ASSERT_EQ(::getxattr(f.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1), 3);
    EXPECT_STREQ(buf, "0x6");
    // Setting only Archive replaces the earlier set, so hidden, system and read-only are cleared.
    EXPECT_EQ(setAttributes(m, "C:\\F.TXT", AttrArchive), std::nullopt);
    EXPECT_EQ(getAttributes(m, "C:\\F.TXT"), std::optional<std::uint32_t>(AttrArchive));
    // The form other tools write is understood.
    ASSERT_EQ(::setxattr(f.c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
    EXPECT_EQ(getAttributes(m, "C:\\F.TXT"), std::optional<std::uint32_t>(AttrHidden | AttrArchive));
    // Folders take the extended attribute too and keep AttrDirectory beside it.
    EXPECT_EQ(setAttributes(m, "C:\\WINDOWS", AttrHidden), std::nullopt);
    EXPECT_EQ(getAttributes(m, "C:\\WINDOWS"), std::optional<std::uint32_t>(AttrDirectory | AttrHidden));
}

TEST(Drives, ListTypesLabelsAndFreeSpace) {
    TempMachine tm;
    Machine& m = tm.machine();
    EXPECT_EQ(logicalDrives(m), (std::vector<std::string>{"A:\\", "C:\\", "Z:\\"}));
    struct Case {
        const char* root;
        DriveType type;
    };
    // A bare letter with a colon counts as the root, a path below a root is not one, and an empty
    // string gives Fixed.
    const Case cases[] = {{"A:\\", DriveType::Removable}, {"c:\\", DriveType::Fixed},
                          {"C:", DriveType::Fixed},       {"Q:\\", DriveType::NoRootDir},
                          {"C:\\WINDOWS", DriveType::NoRootDir}, {"", DriveType::Fixed}};
    for (const auto& c : cases) EXPECT_EQ(driveType(m, c.root), c.type) << c.root;
    // C: is labelled WIN98 on the test machine, and A: has an empty label.
    EXPECT_EQ(volumeLabel(m, "C:\\"), std::optional<std::string>("WIN98"));
    EXPECT_EQ(volumeLabel(m, "A:\\"), std::optional<std::string>(""));
    EXPECT_EQ(volumeLabel(m, "Q:\\"), std::nullopt);
    EXPECT_TRUE(setVolumeLabel(m, "A:\\", "RESCUE"));
    EXPECT_FALSE(setVolumeLabel(m, "Q:\\", "RESCUE"));
    // The new label is still there after reload rebuilds the Machine.
    tm.reload();
    EXPECT_EQ(volumeLabel(tm.machine(), "a:\\"), std::optional<std::string>("RESCUE"));
    fs::remove_all(tm.drive('A'));  // no diskette in the drive
    EXPECT_EQ(volumeLabel(tm.machine(), "A:\\"), std::nullopt);

    // Paths naming no drive of the machine, and a UNC path, all report 2147483647, the largest
    // signed 32-bit value.
    for (const char* p : {"Q:\\DATA", "XYZ", "", "\\\\srv\\share"})
        EXPECT_EQ(freeSpace(tm.machine(), p), 2147483647) << p;
    EXPECT_GT(freeSpace(tm.machine(), "C:\\WINDOWS\\TEMP"), 0);
}

TEST(FindFiles, PatternsMatchLongAndShortNames) {
    TempMachine tm;
    for (const char* n : {"readme", "Readme.TXT", "b.txt", "Long File Name.txt", "x.doc"})
        tm.write(std::string("c/DATA/") + n, "12345");
    fs::create_directories(tm.drive('C') / "DATA" / "Sub");
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    // Results come sorted without regard to case, and a pattern matches the long or the short
    // name, so LONGFI~1.TXT and *~1* find the long file. *.* and * also match names without a dot.
    // A folder path ending in a backslash matches nothing, and missing folders or drives give an
    // empty list.
    const Case cases[] = {
        {"C:\\DATA\\*.*", {"b.txt", "Long File Name.txt", "readme", "Readme.TXT", "Sub", "x.doc"}},
        {"c:\\data\\*", {"b.txt", "Long File Name.txt", "readme", "Readme.TXT", "Sub", "x.doc"}},
        {"C:\\DATA\\*.txt", {"b.txt", "Long File Name.txt", "Readme.TXT"}},
        {"C:\\DATA\\?.TXT", {"b.txt"}},
        {"C:\\DATA\\readme.*", {"readme", "Readme.TXT"}},
        {"C:\\DATA\\LONGFI~1.TXT", {"Long File Name.txt"}},
        {"C:\\DATA\\*~1*", {"Long File Name.txt"}},
        {"C:\\DATA\\x.doc", {"x.doc"}},
        {"C:\\DATA\\*.zip", {}},
        {"C:\\NONE\\*.*", {}},
        {"C:\\DATA\\", {}},
        {"Q:\\*.*", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& e : findFiles(tm.machine(), c.pattern)) got.push_back(e.name);
        EXPECT_EQ(got, c.names) << c.pattern;
    }
    auto all = findFiles(tm.machine(), "C:\\DATA\\*.*");
    ASSERT_EQ(all.size(), 6u);
    // In sorted order all[1] is Long File Name.txt and all[4] is Sub; entries carry short name,
    // byte size, attributes and mtime in whole seconds, and a folder's size is 0.
    EXPECT_EQ(all[1].shortName, "LONGFI~1.TXT");
    EXPECT_EQ(all[1].size, 5);
    EXPECT_EQ(all[1].attributes, AttrNormal);
    EXPECT_EQ(all[4].attributes, AttrDirectory);
    EXPECT_EQ(all[4].size, 0);
    EXPECT_EQ(all[1].mtime, statOf(tm.drive('C') / "DATA" / "Long File Name.txt").st_mtim.tv_sec);
}

// The browsing listing agrees with findFiles on names, order and kinds, follows
// links to their targets, and says why a folder cannot be read.
TEST(FolderNames, KindsAndOrderAsFindFilesHasThem) {
    TempMachine tm;
    for (const char* n : {"readme", "Readme.TXT", "b.txt", "Long File Name.txt"}) tm.write(std::string("c/DATA/") + n, "1");
    const fs::path data = tm.drive('C') / "DATA";
    fs::create_directories(data / "Sub");
    fs::create_directory_symlink(data / "Sub", data / "LinkToSub");
    fs::create_symlink(data / "b.txt", data / "LinkToB");
    fs::create_symlink(data / "gone", data / "Dangling");
    std::vector<FolderName> got;
    // A null result means success with the vector filled; an error comes back as a value.
    ASSERT_FALSE(listFolderNames(tm.machine(), "c:\\data", got));
    std::vector<std::pair<std::string, bool>> kinds;
    for (const FolderName& e : got) kinds.emplace_back(e.name, e.folder);
    // Links are listed as what they point to, and the dangling link is left out.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"b.txt", false}, {"LinkToB", false}, {"LinkToSub", true}, {"Long File Name.txt", false},
        {"readme", false}, {"Readme.TXT", false}, {"Sub", true}};
    EXPECT_EQ(kinds, expected);
    std::vector<std::pair<std::string, bool>> found;
    for (const FindEntry& e : findFiles(tm.machine(), "C:\\DATA\\*.*"))
        found.emplace_back(e.name, (e.attributes & AttrDirectory) != 0);
    // findFiles gives the same names, order and folder flags.
    EXPECT_EQ(found, expected);

    // A drive root with and without its "\"; failures with the Windows numbers.
    ASSERT_FALSE(listFolderNames(tm.machine(), "C:", got));
    EXPECT_NE(std::find_if(got.begin(), got.end(), [](const FolderName& e) { return e.name == "DATA" && e.folder; }),
              got.end());
    struct Failure {
        const char* folder;
        int code;
    };
    // A missing folder, a file and an unknown drive all give code 3, and the vector is emptied
    // even though an earlier call filled it.
    for (const Failure& f : {Failure{"C:\\NONE", 3}, Failure{"C:\\DATA\\b.txt", 3}, Failure{"Q:\\", 3}}) {
        const auto error = listFolderNames(tm.machine(), f.folder, got);
        ASSERT_TRUE(error) << f.folder;
        EXPECT_EQ(error->code, f.code) << f.folder;
        EXPECT_TRUE(got.empty()) << f.folder;
    }
}

class CopyTest : public ::testing::Test {
protected:
    TempMachine tm;
    const Machine& m = tm.machine();
    // Maps a path relative to drive C onto the host.
    fs::path c(const std::string& rel) const { return tm.drive('C') / rel; }
};

TEST_F(CopyTest, KeepsTimesPermissionsAndAttributes) {
    tm.write("c/src.dat", std::string(600000, 's'));
    const fs::path src = c("src.dat");
    ::chmod(src.c_str(), 0640);
    // Access time then modification time, with nanoseconds, so the copy must carry both exactly.
    const struct timespec times[2] = {{1000000000, 5}, {900000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
    const bool xattrs = xattrsSupported(tm.drive('C'));
    if (xattrs) {
        ASSERT_EQ(::setxattr(src.c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
    }
    tm.write("c/dst/old.dat", "old");

    // With failIfExists false, the existing old.dat, named here in other case, is overwritten
    // under its own host name.
    EXPECT_EQ(copyFile(m, "C:\\SRC.DAT", "c:\\dst\\OLD.DAT", false), std::nullopt);
    const fs::path dst = c("dst/old.dat");
    const struct stat ds = statOf(dst);  // before reading it changes the access time
    EXPECT_EQ(ds.st_mode & 0777, 0640u);
    EXPECT_EQ(ds.st_mtim.tv_sec, 900000000);
    EXPECT_EQ(ds.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(ds.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(tm.read("c/dst/old.dat"), std::string(600000, 's'));
    if (xattrs) {
        EXPECT_EQ(getAttributes(m, "C:\\DST\\OLD.DAT"),
                  std::optional<std::uint32_t>(AttrHidden | AttrArchive));
    }
    // No temporary file is left beside the copy.
    EXPECT_EQ(namesIn(c("dst")), std::vector<std::string>{"old.dat"});
    // With failIfExists true a new name succeeds and adds the file.
    EXPECT_EQ(copyFile(m, "C:\\SRC.DAT", "C:\\dst\\new.dat", true), std::nullopt);
    EXPECT_EQ(namesIn(c("dst")), (std::vector<std::string>{"new.dat", "old.dat"}));
}

TEST_F(CopyTest, FailuresLeaveTheDestinationIntact) {
    tm.write("c/src.dat", "new contents");
    tm.write("c/dst/old.dat", "old");
    tm.write("c/dst/ro.dat", "read-only");
    ::chmod(c("dst/ro.dat").c_str(), 0444);
    struct Case {
        const char* what;
        const char* src;
        const char* dst;
        bool failIfExists;
        int code;
    };
    // Every failure leaves old.dat and ro.dat unchanged and creates nothing in dst. The same file
    // named in two cases gives 32. Reading /proc/self/mem through Z: fails partway and gives 31,
    // the code EIO maps to below.
    const Case cases[] = {
        {"destination exists", "C:\\SRC.DAT", "C:\\DST\\OLD.DAT", true, 80},
        {"source missing", "C:\\NONE.DAT", "C:\\DST\\OLD.DAT", false, 2},
        {"source folder missing", "C:\\NODIR\\X.DAT", "C:\\DST\\OLD.DAT", false, 3},
        {"same file", "C:\\DST\\OLD.DAT", "c:\\dst\\old.dat", false, 32},
        {"read-only destination", "C:\\SRC.DAT", "C:\\DST\\RO.DAT", false, 5},
        {"destination is a folder", "C:\\SRC.DAT", "C:\\DST", false, 5},
        {"source is a folder", "C:\\DST", "C:\\DST\\OLD.DAT", false, 5},
        {"destination folder missing", "C:\\SRC.DAT", "C:\\NODIR\\X.DAT", false, 3},
        {"unknown drive", "C:\\SRC.DAT", "Q:\\X.DAT", false, 3},
        // A source that fails while it is read.
        {"read error", "Z:\\proc\\self\\mem", "C:\\DST\\OLD.DAT", false, 31},
    };
    for (const auto& cs : cases) {
        auto e = copyFile(m, cs.src, cs.dst, cs.failIfExists);
        ASSERT_TRUE(e.has_value()) << cs.what;
        EXPECT_EQ(e->code, cs.code) << cs.what << ": " << e->description;
        EXPECT_FALSE(e->description.empty());
        EXPECT_EQ(tm.read("c/dst/old.dat"), "old") << cs.what;
        EXPECT_EQ(tm.read("c/dst/ro.dat"), "read-only") << cs.what;
        EXPECT_EQ(namesIn(c("dst")), (std::vector<std::string>{"old.dat", "ro.dat"})) << cs.what;
    }
    if (::geteuid() != 0) {  // permissions bind everyone but root
        ::chmod(c("dst").c_str(), 0555);
        auto e = copyFile(m, "C:\\SRC.DAT", "C:\\DST\\OLD.DAT", false);
        ::chmod(c("dst").c_str(), 0755);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->code, 5);
        EXPECT_EQ(tm.read("c/dst/old.dat"), "old");
    }
}

TEST_F(CopyTest, DeleteCreateRemoveMove) {
    tm.write("c/d/f.txt", "f");
    tm.write("c/d/ro.txt", "r");
    ::chmod(c("d/ro.txt").c_str(), 0444);
    Machine& mm = tm.machine();
    struct Case {
        const char* what;
        std::optional<SysError> result;
        int code;  // 0: success
    };
    // Each call runs while the array is built, in order, so later cases see earlier effects: g.txt
    // exists for the move onto it and is gone for the second delete. A parent that is missing, or
    // a path climbing above the root, gives 3.
    const Case cases[] = {
        {"create", createDirectory(mm, "C:\\D\\New"), 0},
        {"create again", createDirectory(mm, "C:\\D\\NEW"), 183},
        {"create two levels", createDirectory(mm, "C:\\D\\A\\B"), 3},
        {"move", moveFile(mm, "C:\\D\\F.TXT", "C:\\D\\NEW\\g.txt"), 0},
        {"move onto existing", moveFile(mm, "C:\\D\\RO.TXT", "C:\\D\\NEW\\G.TXT"), 183},
        {"move missing", moveFile(mm, "C:\\D\\F.TXT", "C:\\D\\h.txt"), 2},
        {"remove non-empty", removeDirectory(mm, "C:\\D\\NEW"), 145},
        {"remove a file", removeDirectory(mm, "C:\\D\\RO.TXT"), 267},
        {"remove a drive root", removeDirectory(mm, "A:\\"), 5},
        {"delete read-only", deleteFile(mm, "C:\\D\\RO.TXT"), 5},
        {"delete folder", deleteFile(mm, "C:\\D\\NEW"), 5},
        {"delete", deleteFile(mm, "C:\\D\\NEW\\G.TXT"), 0},
        {"delete missing", deleteFile(mm, "C:\\D\\NEW\\G.TXT"), 2},
        {"delete in missing folder", deleteFile(mm, "C:\\NODIR\\G.TXT"), 3},
        {"remove", removeDirectory(mm, "C:\\D\\NEW"), 0},
        {"climbing", deleteFile(mm, "C:\\..\\x"), 3},
    };
    for (const auto& cs : cases) {
        EXPECT_EQ(cs.result ? cs.result->code : 0, cs.code) << cs.what;
    }
    // Only the read-only file is left in the folder.
    EXPECT_EQ(namesIn(c("d")), std::vector<std::string>{"ro.txt"});
}

// A drive on another file system: the move copies, checks and only then deletes.
TEST_F(CopyTest, MoveAcrossFileSystems) {
    std::string tmpl = "/dev/shm/tsmvXXXXXX";
    struct stat shm {}, here {};
    // Skips unless /dev/shm is a different device from the test tree and a temporary folder can be
    // made there.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(tm.root().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
        !::mkdtemp(tmpl.data()))
        GTEST_SKIP() << "no second file system at hand";
    const fs::path other = tmpl;
    // A second Machine maps C: to the test drive and S: to that folder as a RAM disk.
    Machine two(tm.program(), {{'C', tm.drive('C'), DriveType::Fixed, ""}, {'S', other, DriveType::RamDisk, ""}},
              "C:\\WINDOWS", false);
    std::string big(300000, 'x');
    // Varying the bytes every 97 positions means a copy that repeated or lost a block would not
    // compare equal.
    for (std::size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
    tm.write("c/Backup01.lzh", big);
    // Success leaves no source behind and every byte at the destination.
    EXPECT_FALSE(moveFile(two, "C:\\BACKUP01.LZH", "S:\\Backup01.lzh"));
    EXPECT_FALSE(fs::exists(tm.drive('C') / "Backup01.lzh"));
    EXPECT_EQ(test::readHostFile(other / "Backup01.lzh"), big);

    // Never over an existing file; the source stays.
    tm.write("c/Backup01.lzh", "again");
    auto e = moveFile(two, "C:\\BACKUP01.LZH", "S:\\Backup01.lzh");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 183);
    EXPECT_EQ(tm.read("c/Backup01.lzh"), "again");
    // The folder lies outside the TempMachine, so it is removed here.
    fs::remove_all(other);
}

TEST(SysErrors, WindowsNumbers) {
    struct Case {
        int err;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {ENOENT, 2, "The system cannot find the file specified."},
        {ENOTDIR, 3, "The system cannot find the path specified."},
        {EACCES, 5, "Access is denied."},
        {EPERM, 5, "Access is denied."},
        {ENOSPC, 112, "There is not enough space on the disk."},
        {EEXIST, 80, "The file exists."},
        {EROFS, 19, "The media is write protected."},
    };
    for (const auto& c : cases) {
        SysError e = sysErrorFromErrno(c.err);
        EXPECT_EQ(e.code, c.code) << c.err;
        EXPECT_EQ(e.description, c.text) << c.err;
    }
    // An errno without its own entry gets 31 and keeps strerror's text.
    EXPECT_EQ(sysErrorFromErrno(EIO).code, 31);
    EXPECT_EQ(sysErrorFromErrno(EIO).description, std::string(std::strerror(EIO)));
}

TEST(AtomicWrite, ReplacesWithoutLeftoversAndKeepsBits) {
    TempMachine tm;
    const fs::path f = tm.drive('C') / "f.bin";
    EXPECT_EQ(writeFileAtomic(f, "one"), std::nullopt);
    ::chmod(f.c_str(), 0604);
    // Embedded NUL bytes are written as given.
    EXPECT_EQ(writeFileAtomic(f, std::string("t\0o", 3)), std::nullopt);
    EXPECT_EQ(tm.read("c/f.bin"), std::string("t\0o", 3));
    // Replacing a file keeps its existing mode.
    EXPECT_EQ(statOf(f).st_mode & 0777, 0604u);
    // With the third argument true, the result is 0600 regardless of the earlier mode.
    EXPECT_EQ(writeFileAtomic(f, "three", true), std::nullopt);
    EXPECT_EQ(statOf(f).st_mode & 0777, 0600u);
    // A link is followed: the linked file changes, the link stays.
    fs::create_symlink("f.bin", tm.drive('C') / "link");
    EXPECT_EQ(writeFileAtomic(tm.drive('C') / "link", "four"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(tm.drive('C') / "link"));
    EXPECT_EQ(tm.read("c/f.bin"), "four");
    // No temporary file is left in the folder.
    EXPECT_EQ(namesIn(tm.drive('C')), (std::vector<std::string>{"WINDOWS", "f.bin", "link"}));
    // A missing folder gives 3, and a folder as the target gives 5.
    EXPECT_EQ(writeFileAtomic(tm.drive('C') / "nodir" / "x", "x")->code, 3);
    EXPECT_EQ(writeFileAtomic(tm.drive('C') / "WINDOWS", "x")->code, 5);
}

}  // namespace
}  // namespace tess::platform
