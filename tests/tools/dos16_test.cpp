// Our 16-bit DOS PKUNZIP.EXE and LHA.EXE, run in DOSBox on archives that the tool stand-ins
// and Info-ZIP wrote: what they extract, the error levels they leave and what they say when
// an archive, an entry or a check fails.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

#include "support/dosbox.h"
#include "support/temp_machine.h"

namespace tess::test {
namespace {

// The output is the same for a given seed. Each byte is the low 8 bits of one mt19937 output,
// giving data that does not compress.
std::string randomBytes(unsigned seed, std::size_t n) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// Builds CR LF ini text with the given number of sections; for example, 2 gives [Section0] and
// [Section1], each with an empty load= and a run= line. The text is highly repetitive.
std::string iniText(int sections) {
    std::string s;
    for (int i = 0; i < sections; ++i)
        s += "[Section" + std::to_string(i) + "]\r\nload=\r\nrun=C:\\WINDOWS\\PROG" + std::to_string(i % 37) + ".EXE\r\n";
    return s;
}

// Little-endian reads at a byte offset; le32 joins two le16 halves, low half first.
std::uint16_t le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}
std::uint32_t le32(const std::string& s, std::size_t at) { return le16(s, at) | std::uint32_t{le16(s, at + 2)} << 16; }
// Appends v little-endian, low byte first.
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

// One entry of a level-1 LZH archive as our stand-in writes it.
struct LzhEntry {
    // method is the five-character id such as -lh5-; data holds only the packed bytes, without any
    // header.
    std::string method, name, data;
    std::uint32_t original = 0;
    // time and date are DOS-packed, and crc is the 16-bit CRC as stored in the header.
    std::uint16_t time = 0, date = 0, crc = 0;
    std::uint8_t attr = 0;
};

// Walks level-1 headers up to the terminating zero byte. Byte 0 is the base header size minus 2,
// followed by the method at 2, packed size at 7, original size at 11, time at 15, date at 17,
// attribute at 19, level at 20 and name length at 21. The name and then the CRC come after that.
std::vector<LzhEntry> readLevel1(const std::string& a) {
    std::vector<LzhEntry> out;
    std::size_t pos = 0;
    while (pos < a.size() && a[pos] != 0) {
        // total covers the base header, including the next-header size field in its last two
        // bytes.
        const std::size_t total = static_cast<unsigned char>(a[pos]) + 2u;
        EXPECT_EQ(a[pos + 20], 1) << "the stand-in writes level-1 headers";
        LzhEntry e;
        e.method = a.substr(pos + 2, 5);
        std::uint32_t packed = le32(a, pos + 7);
        e.original = le32(a, pos + 11);
        e.time = le16(a, pos + 15);
        e.date = le16(a, pos + 17);
        e.attr = static_cast<std::uint8_t>(a[pos + 19]);
        const std::size_t nameLen = static_cast<unsigned char>(a[pos + 21]);
        e.name = a.substr(pos + 22, nameLen);
        e.crc = le16(a, pos + 22 + nameLen);
        std::size_t at = pos + total;
        // Level-1 extended headers sit between the base header and the data and are counted in the
        // packed size, so each one is skipped and subtracted. The last two bytes of each give the
        // size of the next one, and 0 ends the chain.
        for (std::uint16_t ext = le16(a, pos + total - 2); ext != 0; ext = le16(a, at - 2)) {
            at += ext;
            packed -= ext;
        }
        e.data = a.substr(at, packed);
        out.push_back(e);
        pos = at + packed;
    }
    return out;
}

// The same entries with level-0 or level-2 headers.
std::string writeLevel(const std::vector<LzhEntry>& entries, int level) {
    // Rebuilds each header from the entry's fields and appends the unchanged packed data. The
    // archive ends in one zero byte, as readLevel1 expects.
    std::string a;
    for (const auto& e : entries) {
        std::string h;
        if (level == 0) {
            // The size and checksum bytes are written as zero and overwritten once the header is
            // complete.
            h += '\0';
            h += '\0';
            h += e.method;
            put32(h, static_cast<std::uint32_t>(e.data.size()));
            put32(h, e.original);
            put16(h, e.time);
            put16(h, e.date);
            h += static_cast<char>(e.attr);
            // This is the level byte; a level-0 header carries no extended headers.
            h += '\0';
            h += static_cast<char>(e.name.size());
            h += e.name;
            put16(h, e.crc);
            // The level-0 size excludes the two leading bytes, and the checksum is the byte sum of
            // everything after them, mod 256.
            h[0] = static_cast<char>(h.size() - 2);
            unsigned sum = 0;
            for (std::size_t i = 2; i < h.size(); ++i) sum += static_cast<unsigned char>(h[i]);
            h[1] = static_cast<char>(sum & 0xFF);
        } else {
            // Level 2 stores a Unix time, so the DOS date is unpacked: 10945 gives year 21+80
            // (2001), month 6 (tm_mon 5) and day 1.
            std::tm t{};
            t.tm_year = (e.date >> 9) + 80;
            t.tm_mon = ((e.date >> 5) & 15) - 1;
            t.tm_mday = e.date & 31;
            t.tm_hour = e.time >> 11;
            t.tm_min = (e.time >> 5) & 63;
            t.tm_sec = (e.time & 31) * 2;
            put16(h, 0);
            h += e.method;
            put32(h, static_cast<std::uint32_t>(e.data.size()));
            put32(h, e.original);
            // timegm reads the fields as UTC, whatever the host's time zone.
            put32(h, static_cast<std::uint32_t>(timegm(&t)));
            // Byte 19 is reserved, filled with 0x20, then comes level 2.
            h += '\x20';
            h += '\x02';
            put16(h, e.crc);
            // 'M' is the MS-DOS OS id. The two bytes after it give the size of the first extended
            // header, the name header.
            h += 'M';
            put16(h, static_cast<std::uint16_t>(3 + e.name.size()));  // the name header
            h += '\x01';
            h += e.name;
            put16(h, 5);  // the attribute header
            h += '\x40';
            put16(h, e.attr);
            put16(h, 0);
            // Level 2 keeps the whole header length, extended headers included, as 16 bits, low
            // byte first.
            h[0] = static_cast<char>(h.size() & 0xFF);
            h[1] = static_cast<char>(h.size() >> 8);
        }
        a += h + e.data;
    }
    return a + '\0';
}

std::string upperName(std::string s) {
    // Goes through unsigned char so std::toupper gets a valid value for bytes above 127.
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}
std::set<std::string> upperNames(const std::set<std::string>& names) {
    std::set<std::string> out;
    for (const auto& n : names) out.insert(upperName(n));
    return out;
}

class Dos16Tools : public ::testing::Test {
protected:
    TempMachine tm;

    // Runs after tm's constructor has built the machine. Without DOSBox the test is skipped before
    // anything is copied.
    void SetUp() override {
        const std::string why = dosboxMissing();
        if (!why.empty()) GTEST_SKIP() << why;
        fs::create_directories(c("BIN"));
        for (const char* p : {"PKUNZIP.EXE", "LHA.EXE"}) fs::copy_file(dos16Program(p), c("BIN") / p);
    }

    fs::path c(const std::string& rel) const { return tm.drive('C') / rel; }

    // The stand-in under the name `tool`, started in C:\<folder> as the program's runner
    // starts it.
    void standIn(const std::string& tool, const std::vector<std::string>& args, const std::string& folder = {}) {
        // The tool is reached through a symlink with the given name, made once per machine root
        // and reused by later calls.
        const fs::path link = tm.root() / tool;
        if (!fs::exists(link)) fs::create_symlink(TESSARON_DOS_TOOL, link);
        // The shell starts in the host folder of C:\<folder>. The environment gives the tool the
        // program folder and its DOS current directory. Each argument is single-quoted.
        std::string cmd = "cd '" + (tm.drive('C') / folder).string() + "' && TESSARON_HOME='" + tm.program().string() +
                          "' TESSARON_CWD='C:\\" + folder + "' '" + link.string() + "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        // A nonzero exit is a fatal failure, but it returns only from this helper; the calling
        // test goes on.
        ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
    }
    void inC(const std::string& cmd) {
        // Runs a host command in the drive C folder with its output discarded, so relative paths
        // such as SRC/WIN.INI resolve there.
        ASSERT_EQ(std::system(("cd '" + tm.drive('C').string() + "' && (" + cmd + ") >/dev/null 2>&1").c_str()), 0)
            << cmd;
    }
    // One file per run, as a backup adds them.
    void standInArchive(const std::string& tool, const std::string& archive, const std::vector<std::string>& files) {
        // Each file goes through its own run of the tool, so the archive grows entry by entry.
        for (const auto& f : files) {
            if (tool == "pkzip.exe") standIn(tool, {"-en", "-a", "-whs", "-P-", "C:\\" + archive, "C:\\SRC\\" + f});
            else standIn(tool, {"a", "/a1", "C:\\" + archive, "C:\\SRC\\" + f});
        }
    }

    DosBoxRun dos(const std::vector<std::string>& lines) {
        // Every run switches to drive C first; C is mapped to the host folder of drive C.
        std::vector<std::string> all{"c:"};
        all.insert(all.end(), lines.begin(), lines.end());
        DosBoxRun r = runDosBox({{'C', tm.drive('C')}}, all);
        // A bad status is only an expectation, so the per-case checks still run and show what was
        // written.
        EXPECT_EQ(r.status, 0) << "DOSBox failed or ran out of time\n" << r.log;
        std::cout << "[ DOSBOX   ] " << r.seconds << " s\n";
        return r;
    }

    std::string readC(const std::string& rel) const { return readHostFile(findNoCase(tm.drive('C'), rel)); }
    std::set<std::string> namesIn(const std::string& rel) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(findNoCase(tm.drive('C'), rel)))
            names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(Dos16Tools, ExtractWhatTheStandInsAndInfoZipWrote) {
    tm.write("c/SRC/SYSTEM.DAT", mixedBytes(7, 3'000'000));
    tm.write("c/SRC/USER.DAT", randomBytes(3, 150'000));  // incompressible: stored blocks
    tm.write("c/SRC/WIN.INI", iniText(40));
    tm.write("c/SRC/EMPTY.TXT", "");
    const std::vector<std::string> all{"SYSTEM.DAT", "USER.DAT", "WIN.INI", "EMPTY.TXT"};
    const std::vector<std::string> small{"WIN.INI", "USER.DAT", "EMPTY.TXT"};
    // Z1 is built by the tool, Z2 by Info-ZIP at level 9 with paths dropped, and Z3 through a pipe
    // with storing only.
    standInArchive("pkzip.exe", "Z1.ZIP", all);
    inC("zip -q -9 -j Z2.ZIP SRC/SYSTEM.DAT SRC/USER.DAT SRC/WIN.INI SRC/EMPTY.TXT");
    // Written to a pipe, Info-ZIP cannot seek back: sizes and CRC follow the data.
    inC("zip -q -0 -j - SRC/WIN.INI SRC/USER.DAT | cat > Z3.ZIP");
    const std::string z3 = readHostFile(c("Z3.ZIP"));
    ASSERT_GT(z3.size(), 30u);
    // Bit 3 of the general-purpose flags in the first local header (offset 6) marks a data
    // descriptor after the data.
    ASSERT_TRUE(z3[6] & 8) << "the fixture should carry data descriptors";
    standInArchive("lha.exe", "L1.LZH", all);
    standInArchive("lha.exe", "LS.LZH", small);
    // LS holds only the small files and is parsed so that its entries can be rewritten with other
    // header levels.
    const auto entries = readLevel1(readHostFile(c("LS.LZH")));
    ASSERT_EQ(entries.size(), 3u);
    // The first entry, WIN.INI, is compressed; the second, the random USER.DAT, is stored.
    ASSERT_EQ(entries[0].method, "-lh5-");
    ASSERT_EQ(entries[1].method, "-lh0-") << "random bytes are stored";
    // L0 and L2 carry the same packed data and CRCs as LS and differ only in the header level.
    tm.write("c/L0.LZH", writeLevel(entries, 0));
    tm.write("c/L2.LZH", writeLevel(entries, 2));
    // lhasa checks the rewritten archives: they are what their levels say.
    inC("lhasa t L0.LZH && lhasa t L2.LZH");
    // A file that is there already is replaced.
    tm.write("c/O1/WIN.INI", "old");
    // O1 and O4 extract the full set, so the stale WIN.INI in each must end up overwritten.
    tm.write("c/O4/WIN.INI", "old");

    // Each case runs in its own folder under C. O2 and O6 name the archive without an extension
    // and list entries in mixed case. O3 applies a wildcard to the archive with data descriptors.
    // O5 names its destination folder.
    struct Case {
        const char* folder;
        const char* command;
        std::vector<std::string> expect;
    } cases[] = {
        {"O1", "C:\\BIN\\PKUNZIP.EXE -o -Jhrs C:\\Z1.ZIP", all},
        {"O2", "C:\\BIN\\PKUNZIP.EXE -o -Jhrs C:\\Z2 system.dat User.Dat WIN.INI EMPTY.TXT", all},
        {"O3", "C:\\BIN\\PKUNZIP.EXE -o C:\\Z3.ZIP *.INI USER.DAT", {"WIN.INI", "USER.DAT"}},
        {"O4", "C:\\BIN\\LHA.EXE e /a1 /c1 /m1 C:\\L1.LZH", all},
        {"O5", "C:\\BIN\\LHA.EXE e -a1 -c1 -m1 C:\\L0.LZH C:\\O5\\", small},
        {"O6", "C:\\BIN\\LHA.EXE e C:\\L2 win.ini USER.DAT EMPTY.TXT", small},
    };
    std::vector<std::string> lines;
    for (const auto& k : cases) {
        fs::create_directories(c(k.folder));
        // All cases share one DOSBox run. withErrorLevel is given C:\<folder>.OUT and .EL, which
        // are read back below as the command's output and error level.
        lines.push_back(std::string("cd \\") + k.folder);
        for (auto& l : withErrorLevel(k.command, "C:\\" + std::string(k.folder) + ".OUT",
                                      "C:\\" + std::string(k.folder) + ".EL"))
            lines.push_back(l);
    }
    dos(lines);
    // Each extracted file must match its source in size and bytes, and the folder must hold
    // exactly the expected names.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        const std::string out = readC(std::string(k.folder) + ".OUT");
        EXPECT_EQ(errorLevelIn(readC(std::string(k.folder) + ".EL")), 0) << out;
        std::set<std::string> want;
        for (const auto& f : k.expect) {
            want.insert(f);
            const std::string got = readC(std::string(k.folder) + "/" + f);
            const std::string src = readC("SRC/" + f);
            EXPECT_EQ(got.size(), src.size()) << f;
            // Comparing with == inside EXPECT_TRUE keeps megabytes of data out of the failure
            // message.
            EXPECT_TRUE(got == src) << f << " differs\n" << out;
        }
        EXPECT_EQ(namesIn(k.folder), want) << "nothing else, no temporary file\n" << out;
    }

    // The host stand-ins read the same archives the same way.
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string("stand-in: ") + k.command);
        // The host runs use H plus the case's digit, so O5 becomes H5 and the two results stay
        // apart.
        const std::string folder = std::string("H") + (k.folder + 1);
        fs::create_directories(c(folder));
        std::vector<std::string> args;
        std::stringstream words(k.command);
        std::string tool;
        words >> tool;
        for (std::string w; words >> w;) args.push_back(w == std::string("C:\\") + k.folder + "\\" ? "C:\\" + folder + "\\" : w);
        // The first word of the command decides which tool name the link gets.
        standIn(tool.find("LHA") != std::string::npos ? "lha.exe" : "pkunzip.exe", args, folder);
        std::set<std::string> want;
        for (const auto& f : k.expect) {
            // Expected names and found names are both upper-cased, so the check ignores case.
            want.insert(upperName(f));
            EXPECT_TRUE(readC(folder + "/" + f) == readC("SRC/" + f)) << f;
        }
        EXPECT_EQ(upperNames(namesIn(folder)), want);
    }
}

// A CRC that does not match, or damaged data, leaves the file that was there unchanged.
TEST_F(Dos16Tools, AFailedCheckKeepsTheOldFile) {
    tm.write("c/SRC/SYSTEM.INI", iniText(900));
    // Each archive holds only SYSTEM.INI, so the first ZIP local header and the first LZH header
    // both describe it.
    standInArchive("pkzip.exe", "OK.ZIP", {"SYSTEM.INI"});
    standInArchive("lha.exe", "OK.LZH", {"SYSTEM.INI"});
    const std::string zip = readHostFile(c("OK.ZIP"));
    const std::string lzh = readHostFile(c("OK.LZH"));
    // 0x04034b50 is the ZIP local file header signature. The central directory entry is found by
    // its PK\1\2 signature, searched from the end.
    ASSERT_EQ(le32(zip, 0), 0x04034b50u);
    const std::size_t cd = zip.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(cd, std::string::npos);
    // The data starts after the 30-byte local header, the name (length at 26) and the extra field
    // (length at 28).
    const std::size_t zipData = 30 + le16(zip, 26) + le16(zip, 28);
    const std::size_t lzhData = static_cast<unsigned char>(lzh[0]) + 2u + 5u;  // base header, one extended header
    ASSERT_EQ(le16(lzh, static_cast<unsigned char>(lzh[0])), 0u) << "one extended header expected";

    struct Case {
        const char* name;
        const char* tool;
        std::string archive;
        const char* says;
    } cases[] = {
        {"BADCRC.ZIP", "C:\\BIN\\PKUNZIP.EXE -o -Jhrs", zip, "SYSTEM.INI: CRC error, file not changed"},
        {"BADDATA.ZIP", "C:\\BIN\\PKUNZIP.EXE -o -Jhrs", zip, "file not changed"},
        {"BADCRC.LZH", "C:\\BIN\\LHA.EXE e /a1 /c1 /m1", lzh, "SYSTEM.INI: CRC error, file not changed"},
        {"BADDATA.LZH", "C:\\BIN\\LHA.EXE e /a1 /c1 /m1", lzh, "file not changed"},
    };
    // The CRC: in both ZIP headers; in the LZH header, whose checksum is then made right again.
    cases[0].archive[14] ^= 0x55;
    // The CRC-32 is changed both in the local header (offset 14) and in the central directory
    // entry (offset 16), so the two still agree and only the data check can catch it.
    cases[0].archive[cd + 16] ^= 0x55;
    // In the LZH header the CRC-16 follows the name, whose length is at byte 21.
    cases[2].archive[22 + static_cast<unsigned char>(lzh[21])] ^= 0x55;
    {
        // The checksum at byte 1 is recomputed over bytes 2 to the end of the base header, so the
        // header itself still checks out.
        unsigned sum = 0;
        const std::size_t total = static_cast<unsigned char>(lzh[0]) + 2u;
        for (std::size_t i = 2; i < total; ++i) sum += static_cast<unsigned char>(cases[2].archive[i]);
        cases[2].archive[1] = static_cast<char>(sum & 0xFF);
    }
    // The ZIP compressed size is at offset 18 of the local header.
    const std::size_t zipLen = le32(zip, 18), lzhLen = le32(lzh, 7) - 5;
    // XOR with 0x10 flips one bit near the middle of the packed data, while the 0x55 above changes
    // four bits of one CRC byte.
    cases[1].archive[zipData + zipLen / 2] ^= 0x10;
    cases[3].archive[lzhData + lzhLen / 2] ^= 0x10;

    std::vector<std::string> lines;
    int n = 0;
    for (const auto& k : cases) {
        const std::string folder = "D" + std::to_string(++n);
        tm.write("c/" + std::string(k.name), k.archive);
        // Each case gets its own folder, D1 to D4, holding a SYSTEM.INI with known text whose
        // survival is checked.
        tm.write("c/" + folder + "/SYSTEM.INI", "old settings");
        lines.push_back("cd \\" + folder);
        for (auto& l : withErrorLevel(std::string(k.tool) + " C:\\" + k.name + " SYSTEM.INI", "C:\\" + folder + ".OUT",
                                      "C:\\" + folder + ".EL"))
            lines.push_back(l);
    }
    dos(lines);
    n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string folder = "D" + std::to_string(++n);
        const std::string out = readC(folder + ".OUT");
        EXPECT_EQ(errorLevelIn(readC(folder + ".EL")), 2) << out;
        EXPECT_NE(out.find(k.says), std::string::npos) << out;
        EXPECT_EQ(readC(folder + "/SYSTEM.INI"), "old settings") << out;
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"SYSTEM.INI"}) << "no temporary file stays behind";
    }
}

// A diskette too small for the file: the old file stays and nothing else is left on it.
TEST_F(Dos16Tools, AFullDiskKeepsTheOldFile) {
    // Adds the sbin folders to PATH for the FAT and mtools commands.
    const std::string sbin = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
    if (std::system((sbin + "command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null").c_str()) != 0)
        GTEST_SKIP() << "mkfs.fat and mtools make the diskette (scripts/setup installs them)";
    tm.write("c/SRC/SYSTEM.DAT", mixedBytes(5, 700'000));
    // Both archives hold a 700,000-byte SYSTEM.DAT.
    standInArchive("pkzip.exe", "BIG.ZIP", {"SYSTEM.DAT"});
    standInArchive("lha.exe", "BIG.LZH", {"SYSTEM.DAT"});
    const fs::path img = tm.root() / "small.img";
    tm.write("old.dat", "old registry");
    // mkfs.fat -C makes a 360-block FAT image of 1 KiB blocks, which is smaller than the file, and
    // mcopy puts the old file on it. ../old.dat is the root's file because inC runs in the C
    // folder.
    inC(sbin + "mkfs.fat -C '" + img.string() + "' 360 && mcopy -i '" + img.string() + "' ../old.dat ::SYSTEM.DAT");
    // The extractions write to A:, the image, while the archives and the result files stay on C.
    std::vector<std::string> lines{"a:"};
    for (auto& l : withErrorLevel("C:\\BIN\\PKUNZIP.EXE -o -Jhrs C:\\BIG.ZIP SYSTEM.DAT", "C:\\F1.OUT", "C:\\F1.EL"))
        lines.push_back(l);
    for (auto& l : withErrorLevel("C:\\BIN\\LHA.EXE e /a1 /c1 /m1 C:\\BIG.LZH SYSTEM.DAT", "C:\\F2.OUT", "C:\\F2.EL"))
        lines.push_back(l);
    // A is mounted from the image file, so the DOS tools see the diskette's size limit.
    const DosBoxRun r = runDosBox({{'A', img}, {'C', tm.drive('C')}}, lines);
    std::cout << "[ DOSBOX   ] " << r.seconds << " s\n";
    ASSERT_EQ(r.status, 0) << r.log;
    for (const char* run : {"F1", "F2"}) {
        SCOPED_TRACE(run);
        const std::string out = readC(std::string(run) + ".OUT");
        EXPECT_EQ(errorLevelIn(readC(std::string(run) + ".EL")), 3) << out;
        EXPECT_NE(out.find("SYSTEM.DAT: disk full, file not changed"), std::string::npos) << out;
    }
    // mdir -b lists the image root and mtype dumps the kept file. Exactly one entry must remain,
    // and it must still hold the old text.
    inC("mdir -b -i '" + img.string() + "' :: > ../listing.txt; mtype -i '" + img.string() + "' ::SYSTEM.DAT > ../kept.dat");
    EXPECT_EQ(tm.read("kept.dat"), "old registry");
    EXPECT_EQ(tm.read("listing.txt"), "::/SYSTEM.DAT\n");
}

// Sets only the modification time, to 12:00 local time on June 1 (tm_mon 5) of the year.
// UTIME_OMIT leaves the access time as it is.
void setMtime(const fs::path& p, int year) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = 5;
    t.tm_mday = 1;
    t.tm_hour = 12;
    const struct timespec ts[2] = {{0, UTIME_OMIT}, {mktime(&t), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

// Without /c1, LHA leaves a file that is not older than the entry.
TEST_F(Dos16Tools, LhaReplacesANewerFileOnlyWhenTold) {
    tm.write("c/SRC/WIN.INI", iniText(3));
    setMtime(c("SRC/WIN.INI"), 2001);
    // The archived WIN.INI carries the 2001 date set above.
    standInArchive("lha.exe", "OLD.LZH", {"WIN.INI"});
    struct Case {
        const char* switches;
        int year;  // of the file there
        bool replaced;
    } cases[] = {{"/m1", 2020, false}, {"/m1 /c1", 2020, true}, {"/m1", 1995, true}};
    std::vector<std::string> lines;
    int n = 0;
    for (const auto& k : cases) {
        const std::string folder = "T" + std::to_string(++n);
        tm.write("c/" + folder + "/WIN.INI", "the file there");
        setMtime(c(folder + "/WIN.INI"), k.year);
        lines.push_back("cd \\" + folder);
        for (auto& l : withErrorLevel(std::string("C:\\BIN\\LHA.EXE e ") + k.switches + " C:\\OLD.LZH WIN.INI",
                                      "C:\\" + folder + ".OUT", "C:\\" + folder + ".EL"))
            lines.push_back(l);
    }
    dos(lines);
    n = 0;
    for (const auto& k : cases) {
        const std::string folder = "T" + std::to_string(++n);
        SCOPED_TRACE(std::string(k.switches) + " over a file of " + std::to_string(k.year));
        const std::string out = readC(folder + ".OUT");
        EXPECT_EQ(errorLevelIn(readC(folder + ".EL")), 0) << out;
        EXPECT_EQ(readC(folder + "/WIN.INI"), k.replaced ? iniText(3) : "the file there") << out;
        // Only the kept case must report that it skipped the file.
        if (!k.replaced) {
            EXPECT_NE(out.find("WIN.INI: the file there is not older, skipped"), std::string::npos) << out;
        }
    }
}

TEST_F(Dos16Tools, MissingEntriesArchivesAndBadCommandsFail) {
    tm.write("c/SRC/WIN.INI", iniText(5));
    standInArchive("pkzip.exe", "Z.ZIP", {"WIN.INI"});
    standInArchive("lha.exe", "L.LZH", {"WIN.INI"});
    // The expected levels are 1 when a named entry is missing but the others extract, 2 for a file
    // that is not an archive, and 4 for a missing archive or an unknown option, switch or command.
    // For C:\NONE, LHA reports the name with .LZH added.
    struct Case {
        const char* command;
        int level;
        const char* says;
        bool extractsWinIni;
    } cases[] = {
        {"C:\\BIN\\PKUNZIP.EXE -o C:\\Z.ZIP WIN.INI NOSUCH.FIL", 1, "NOSUCH.FIL: not in archive", true},
        {"C:\\BIN\\LHA.EXE e /m1 C:\\L.LZH WIN.INI NOSUCH.FIL", 1, "NOSUCH.FIL: not in archive", true},
        {"C:\\BIN\\PKUNZIP.EXE -o C:\\NONE.ZIP", 4, "C:\\NONE.ZIP: archive not found", false},
        {"C:\\BIN\\LHA.EXE e /m1 C:\\NONE", 4, "C:\\NONE.LZH: archive not found", false},
        {"C:\\BIN\\PKUNZIP.EXE -o C:\\SRC\\WIN.INI", 2, "C:\\SRC\\WIN.INI: bad archive", false},
        {"C:\\BIN\\LHA.EXE e /m1 C:\\SRC\\WIN.INI", 2, "C:\\SRC\\WIN.INI: bad archive", false},
        {"C:\\BIN\\PKUNZIP.EXE -x C:\\Z.ZIP", 4, "Unknown option: -x", false},
        {"C:\\BIN\\LHA.EXE e /q C:\\L.LZH", 4, "Unknown switch: /q", false},
        {"C:\\BIN\\LHA.EXE l C:\\L.LZH", 4, "Unknown command: l", false},
    };
    std::vector<std::string> lines;
    int n = 0;
    for (const auto& k : cases) {
        const std::string folder = "M" + std::to_string(++n);
        fs::create_directories(c(folder));
        lines.push_back("cd \\" + folder);
        for (auto& l : withErrorLevel(k.command, "C:\\" + folder + ".OUT", "C:\\" + folder + ".EL")) lines.push_back(l);
    }
    dos(lines);
    n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        const std::string folder = "M" + std::to_string(++n);
        const std::string out = readC(folder + ".OUT");
        EXPECT_EQ(errorLevelIn(readC(folder + ".EL")), k.level) << out;
        EXPECT_NE(out.find(k.says), std::string::npos) << out;
        // When the command fails as a whole, the folder must stay empty, with no partial or
        // temporary file.
        if (k.extractsWinIni) {
            EXPECT_EQ(readC(folder + "/WIN.INI"), iniText(5));
        } else {
            EXPECT_TRUE(namesIn(folder).empty());
        }
    }
}

}  // namespace
}  // namespace tess::test
