/*
 * Tests the LZH archive layer end to end, building every input as a byte string: seeded random or
 * INI-like payloads, little-endian field writers, and hand-assembled level-0 and level-2 headers
 * with their checksum or CRC fixed up. The fixture writes each payload to a host file under a
 * temporary machine folder and commits the files through ArchiveWriter. ArchiveReader then checks
 * names, metadata and extracted bytes. Other tests cover in-place replacement, failed updates that
 * must leave the file untouched, damage detected at open or at extraction, and name safety. When
 * the lha tool (lhasa) is installed, it serves as an outside reader.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "dos/crc16.h"
#include "dos/dos_format.h"
#include "dos/lzh_archive.h"
#include "support/temp_machine.h"

namespace tess::lzh {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// Seeded mt19937 output, so each seed always gives the same bytes; being incompressible, such data
// is expected to be stored as -lh0-.
Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n, '\0');
    for (auto& c : b) c = static_cast<char>(rng());
    return b;
}

// Appends a CRLF INI block whose section number cycles through 37 values until the length reaches
// n, then truncates to exactly n; n = 0 gives an empty string.
Bytes iniText(std::size_t n) {
    Bytes s;
    for (int i = 0; s.size() < n; ++i)
        s += "[Section" + std::to_string(i % 37) + "]\r\nshell=Explorer.exe\r\nDevice=C:\\WINDOWS\\HIMEM.SYS /TESTMEM:OFF\r\n";
    s.resize(n);
    return s;
}

// The CRC-16 of the uncompressed bytes, which is what headers store and what the reader is checked
// against.
std::uint16_t crcOf(const Bytes& b) { return crc16(b.data(), b.size()); }

// Overwrites two bytes in place, low byte first; at + 1 must already lie inside b.
void put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, so 0x12345678 lands as 78 56 34 12.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
// Returns the bytes to append, unlike put16, which overwrites.
Bytes le16(unsigned v) { return Bytes{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
Bytes le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// Recomputes the checksum of the level-0/1 header at `at` after a test edited it.
void fixChecksum(Bytes& archive, std::size_t at) {
    // The size byte excludes itself and the checksum byte, so the sum covers at + 2 up to at + 2 +
    // size, kept modulo 256.
    const std::size_t size = static_cast<unsigned char>(archive[at]);
    unsigned sum = 0;
    for (std::size_t i = at + 2; i < at + 2 + size; ++i) sum += static_cast<unsigned char>(archive[i]);
    archive[at + 1] = static_cast<char>(sum & 0xFF);
}

// A level-0 entry as early LHA versions wrote it.
Bytes level0Entry(const std::string& method, const std::string& name, const Bytes& packed, const Bytes& original,
                  std::uint8_t attributes, std::uint16_t date, std::uint16_t time) {
    // Layout: size, checksum, method at 2, packed size at 7, original size at 11, time at 15, date
    // at 17, attribute at 19, level at 20, name length at 21, name at 22, then the CRC. With the
    // name "X", the header is 25 bytes and its size byte is 23.
    Bytes h(2, '\0');
    h += method + le32(static_cast<std::uint32_t>(packed.size())) + le32(static_cast<std::uint32_t>(original.size()));
    h += le16(time) + le16(date);
    h += static_cast<char>(attributes);
    h += '\0';
    h += static_cast<char>(name.size()) + name + le16(crcOf(original));
    // Must be set before fixChecksum, which reads this byte to know how far to sum.
    h[0] = static_cast<char>(h.size() - 2);
    fixChecksum(h, 0);
    return h + packed;
}

// One level-2 extended header; its size on disk is data plus 3, for the type byte and the two-byte
// next-size field.
struct Ext {
    int type;
    Bytes data;
};

// A level-2 entry; a 0x00 extended header first carries the header CRC when withCrc is set.
Bytes level2Entry(const std::string& method, const Bytes& packed, const Bytes& original, std::uint32_t unixTime,
                  std::vector<Ext> exts, bool withCrc = true) {
    // Two zero bytes reserve room for the CRC, which is patched once the whole header exists.
    if (withCrc) exts.insert(exts.begin(), Ext{0x00, Bytes(2, '\0')});
    // The placeholder becomes the 16-bit total header size; method at 2, packed size at 7,
    // original size at 11 and Unix time at 15 follow.
    Bytes h = "??" + method + le32(static_cast<std::uint32_t>(packed.size())) +
              le32(static_cast<std::uint32_t>(original.size())) + le32(unixTime);
    // The attribute byte, then the header level 2 at offset 20; the CRC sits at 21 and the OS id
    // at 23.
    h += '\x20';
    h += '\x02';
    h += le16(crcOf(original)) + "M";
    // Each size field announces the next extended header, and 0 ends the chain; for example,
    // {0x01, "SYSTEM.INI"} is announced as 13.
    h += le16(exts.empty() ? 0 : static_cast<unsigned>(exts[0].data.size() + 3));
    for (std::size_t i = 0; i < exts.size(); ++i) {
        h += static_cast<char>(exts[i].type) + exts[i].data;
        h += le16(i + 1 < exts.size() ? static_cast<unsigned>(exts[i + 1].data.size() + 3) : 0);
    }
    // Unlike level 0, the level-2 size counts the whole header, including its own two bytes.
    put16(h, 0, static_cast<unsigned>(h.size()));
    // The CRC covers the header while its field is still zero; offset 27 is the data of the first
    // extended header, whose type byte is at 26.
    if (withCrc) put16(h, 27, crc16(h.data(), h.size()));
    return h + packed;
}

// Uses the codec's default method; the test uses it to make genuine packed data for a hand-built
// level-2 entry.
Bytes compressed(const Bytes& s) {
    const auto v = compress(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    return Bytes(v.begin(), v.end());
}

// Asks the shell whether lha is on PATH, so tests that need it skip instead of failing.
bool haveLhasa() { return std::system("command -v lha >/dev/null 2>&1") == 0; }

// Discards all output; the return value is the raw system() status, and 0 means success.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A failed extract is recorded as a test failure, but whatever was written is still returned so
// the comparison also reports.
std::string extractToString(ArchiveReader& r, const Entry& e) {
    std::ostringstream out;
    EXPECT_TRUE(r.extract(e, out)) << r.error();
    return out.str();
}

struct Input {
    std::string name;
    Bytes data;
    // Empty in tests that do not check the writer's method choice.
    std::string method;  // expected choice
};

// Covers the edges of the writer's method choice: empty and one-byte files, random data the writer
// should leave stored, highly redundant data, a mix larger than 64 KiB, and a name with folder
// separators.
std::vector<Input> inputs() {
    return {
        {"EMPTY.TXT", "", "-lh0-"},
        {"ONE.BIN", "x", "-lh0-"},
        {"WIN.INI", iniText(5000), "-lh5-"},
        {"RANDOM.BIN", randomBytes(20000, 1), "-lh0-"},
        {"ZEROS.DAT", Bytes(200000, '\0'), "-lh5-"},
        {"SYSTEM.DAT", iniText(70000) + randomBytes(3000, 2) + iniText(1000), "-lh5-"},
        {"SUB\\DIR\\CONFIG.SYS", iniText(65535), "-lh5-"},
    };
}

class LzhArchiveTest : public ::testing::Test {
protected:
    // Declared before dir and archive, which are initialised from it in declaration order.
    test::TempMachine tm;
    fs::path dir = tm.root() / "lzh";
    fs::path archive = dir / "BACKUP01.LZH";

    void SetUp() override { fs::create_directories(dir); }

    fs::path source(std::string name, const Bytes& data) {
        // Folder separators are flattened so every source is a single file directly under src.
        std::replace(name.begin(), name.end(), '\\', '_');
        const fs::path p = dir / "src" / name;
        fs::create_directories(p.parent_path());
        test::writeHostFile(p, data);
        return p;
    }

    // Every entry gets attributes 0x21, date 0x2A8C and time 0x7A20. A failing ASSERT here returns
    // only from this helper, not from the calling test.
    void write(const std::vector<Input>& in, Method method = Method::Lh5) {
        ArchiveWriter w(archive);
        w.setMethod(method);
        for (const auto& i : in) w.addFile(i.name, source(i.name, i.data), 0x21, 0x2A8C, 0x7A20);
        ASSERT_TRUE(w.commit()) << w.error();
    }

    // Sorted, so tests can compare against a fixed list and notice any stray temporary file.
    std::vector<std::string> folderListing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LzhArchiveTest, RoundTripsThroughWriterAndReader) {
    const auto all = inputs();
    write(all);
    ArchiveReader r;
    ASSERT_TRUE(r.open(archive)) << r.error();
    ASSERT_EQ(r.entries().size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Input& in = all[i];
        const Entry& e = r.entries()[i];
        SCOPED_TRACE(in.name);
        EXPECT_EQ(e.name, in.name);
        EXPECT_EQ(e.method, in.method);
        EXPECT_EQ(e.originalSize, in.data.size());
        EXPECT_EQ(e.crc, crcOf(in.data));
        // The writer emits level-1 headers with OS id 'M'.
        EXPECT_EQ(e.headerLevel, 1);
        EXPECT_EQ(e.osId, 'M');
        EXPECT_EQ(e.attributes, 0x21);
        EXPECT_EQ(e.dosDate, 0x2A8C);
        EXPECT_EQ(e.dosTime, 0x7A20);
        // Only compressed entries must shrink, since stored ones keep their size.
        if (e.method == "-lh5-") {
            EXPECT_LT(e.packedSize, e.originalSize);
        }
        EXPECT_EQ(extractToString(r, e), in.data);
    }
    // To a host file: through a temporary name, with the entry's time.
    const fs::path target = dir / "out.ini";
    // The target already exists, so extraction must replace it.
    test::writeHostFile(target, "old contents");
    // The lower-case lookup matches the entry stored as WIN.INI.
    const Entry* winIni = r.find("win.ini");
    ASSERT_NE(winIni, nullptr);
    ASSERT_TRUE(r.extractToFile(*winIni, target)) << r.error();
    EXPECT_EQ(test::readHostFile(target), iniText(5000));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, dos::fromDosStamp(dos::DosStamp{0x2A8C, 0x7A20}).value());
    // No temporary file is left beside the target.
    EXPECT_EQ(folderListing(), (std::vector<std::string>{"BACKUP01.LZH", "out.ini", "src"}));
}

TEST_F(LzhArchiveTest, ReplacingAnEntryKeepsTheOthersByteIdentical) {
    write({{"A.TXT", iniText(3000), ""}, {"B.TXT", iniText(4000), ""}, {"C.BIN", randomBytes(500, 3), ""}});
    const Bytes before = test::readHostFile(archive);
    ArchiveReader r;
    ASSERT_TRUE(r.open(archive));
    // An entry's raw bytes run from its header start to the end of its packed data.
    auto raw = [](const Bytes& file, const Entry& e) {
        return file.substr(e.headerOffset, e.dataOffset + e.packedSize - e.headerOffset);
    };
    const Bytes a = raw(before, r.entries()[0]);
    const Bytes c = raw(before, r.entries()[2]);

    std::string error;
    // The lower-case name replaces B.TXT in place, at index 1, and keeps the new spelling, while
    // D.TXT is appended.
    ASSERT_TRUE(addFile(archive, "b.txt", source("new", "replacement text"), 0x20, 0x2000, 0, error)) << error;
    ASSERT_TRUE(addFile(archive, "D.TXT", source("d", iniText(100)), 0x20, 0x2000, 0, error)) << error;

    const Bytes after = test::readHostFile(archive);
    ASSERT_TRUE(r.open(archive)) << r.error();
    ASSERT_EQ(r.entries().size(), 4u);
    EXPECT_EQ(raw(after, r.entries()[0]), a);
    EXPECT_EQ(r.entries()[1].name, "b.txt");
    EXPECT_EQ(extractToString(r, r.entries()[1]), "replacement text");
    EXPECT_EQ(raw(after, r.entries()[2]), c);
    EXPECT_EQ(r.entries()[3].name, "D.TXT");
    // The archive still ends with the zero end-mark byte.
    EXPECT_EQ(after.back(), '\0');
}

TEST_F(LzhArchiveTest, FailedUpdatesLeaveTheArchiveAlone) {
    write({{"A.TXT", iniText(3000), ""}});
    const Bytes before = test::readHostFile(archive);
    std::string error;
    // A missing source, after a good one was already written to the temporary file.
    ArchiveWriter w(archive);
    // B.TXT is written first, so the later failure has partial output to discard.
    w.addFile("B.TXT", source("b", iniText(100)), 0x20, 0, 0);
    w.addFile("C.TXT", dir / "missing.txt", 0x20, 0, 0);
    EXPECT_FALSE(w.commit());
    EXPECT_NE(w.error().find("missing.txt"), std::string::npos) << w.error();
    EXPECT_EQ(test::readHostFile(archive), before);
    // No temporary file is left behind after the failed commit.
    EXPECT_EQ(folderListing(), (std::vector<std::string>{"BACKUP01.LZH", "src"}));

    // Names that would escape the extraction folder are not written.
    EXPECT_FALSE(addFile(archive, "..\\B.TXT", source("b", "b"), 0x20, 0, 0, error));
    EXPECT_FALSE(addFile(archive, "C:\\B.TXT", source("b", "b"), 0x20, 0, 0, error));
    EXPECT_EQ(test::readHostFile(archive), before);

    // A damaged archive is not rewritten either.
    Bytes damaged = before;
    // Corrupts the first header's checksum byte.
    damaged[1] = static_cast<char>(damaged[1] ^ 0x55);
    test::writeHostFile(archive, damaged);
    EXPECT_FALSE(addFile(archive, "B.TXT", source("b", "b"), 0x20, 0, 0, error));
    EXPECT_NE(error.find("checksum"), std::string::npos) << error;
    EXPECT_EQ(test::readHostFile(archive), damaged);
    EXPECT_EQ(folderListing(), (std::vector<std::string>{"BACKUP01.LZH", "src"}));
}

TEST_F(LzhArchiveTest, ReadsLevel0And2HeadersAndFolders) {
    const Bytes text = iniText(9000);
    const Bytes packed = compressed(text);
    Bytes file;
    // Level-0 names keep their backslashes; the next entry checks that forward slashes come back
    // as backslashes.
    file += level0Entry("-lh0-", "WINDOWS\\WIN.INI", "stored", "stored", 0x21, 0x2A8C, 0x7A20);
    file += level0Entry("-lh0-", "dos/autoexec.bat", "", "", 0x20, 0x2A8C, 0x7A20);
    // Extended headers: 0x01 name, 0x02 folder with 0xFF separators, 0x40 attributes 0x27, and an
    // unknown 0x7F that must be skipped. 946684800 is a Unix time that must survive conversion to
    // a DOS stamp.
    file += level2Entry("-lh5-", packed, text, 946684800,
                        {{0x01, "SYSTEM.INI"}, {0x02, "WINDOWS\xFF" "SYSTEM\xFF"}, {0x40, Bytes("\x27\x00", 2)},
                         {0x7F, "an extension nobody knows"}});
    // A directory entry written without the CRC extended header.
    file += level2Entry("-lhd-", "", "", 946684800, {{0x02, "EMPTYDIR\xFF"}}, false);
    test::writeHostFile(archive, file);  // no end mark: the file simply ends

    ArchiveReader r;
    ASSERT_TRUE(r.open(archive)) << r.error();
    ASSERT_EQ(r.entries().size(), 4u);
    const auto& e = r.entries();
    EXPECT_EQ(e[0].name, "WINDOWS\\WIN.INI");
    EXPECT_EQ(e[0].headerLevel, 0);
    EXPECT_EQ(e[0].attributes, 0x21);
    EXPECT_EQ(e[0].dosDate, 0x2A8C);
    EXPECT_EQ(extractToString(r, e[0]), "stored");
    EXPECT_EQ(e[1].name, "dos\\autoexec.bat");
    EXPECT_EQ(extractToString(r, e[1]), "");
    EXPECT_EQ(e[2].name, "WINDOWS\\SYSTEM\\SYSTEM.INI");
    EXPECT_EQ(e[2].headerLevel, 2);
    EXPECT_EQ(e[2].attributes, 0x27);
    EXPECT_EQ(dos::fromDosStamp(dos::DosStamp{e[2].dosDate, e[2].dosTime}).value(), 946684800);
    EXPECT_EQ(extractToString(r, e[2]), text);
    EXPECT_TRUE(e[3].isDirectory());
    EXPECT_EQ(e[3].name, "EMPTYDIR");
    ASSERT_TRUE(r.extractToFile(e[3], dir / "made" / "EMPTYDIR")) << r.error();
    EXPECT_TRUE(fs::is_directory(dir / "made" / "EMPTYDIR"));

    // Skipped only after the reader's own checks have run.
    if (!haveLhasa()) GTEST_SKIP() << "lha (lhasa) is not installed";
    EXPECT_EQ(run("lha t " + archive.string()), 0) << "lhasa rejects the hand-built headers";
}

TEST_F(LzhArchiveTest, DamagedArchivesGiveAnError) {
    write({{"A.TXT", iniText(20000), ""}, {"B.BIN", randomBytes(300, 4), ""}});
    const Bytes good = test::readHostFile(archive);
    // The second header starts after the first header's size byte plus two, plus the first entry's
    // packed size.
    const std::size_t second = static_cast<unsigned char>(good[0]) + 2 +
                               [&] {
                                   ArchiveReader r;
                                   EXPECT_TRUE(r.open(archive));
                                   return r.entries()[0].packedSize;
                               }();
    const std::size_t dataA = static_cast<unsigned char>(good[0]) + 2;
    // The writer's level-1 header shares the level-0 layout up to the name, so the name length is
    // at 21.
    const std::size_t nameLen = static_cast<unsigned char>(good[21]);
    const Bytes text = iniText(100);
    enum Stage { Open, Extract };
    struct Case {
        std::string name;
        Stage stage;
        std::function<Bytes()> make;
    };
    // Each case copies the good archive and, unless fix is false, repairs the checksum so that
    // only the intended damage is seen.
    auto edited = [&](std::function<void(Bytes&)> f, bool fix = true) {
        return [=] {
            Bytes b = good;
            f(b);
            if (fix) fixChecksum(b, 0);
            return b;
        };
    };
    // Open cases must fail in open(); Extract cases must open and then fail while extracting.
    const std::vector<Case> cases = {
        {"truncated header", Open, [&] { return good.substr(0, 15); }},
        {"truncated data", Open, [&] { return good.substr(0, second + 40); }},
        {"header checksum", Open, edited([](Bytes& b) { b[1] = static_cast<char>(b[1] + 1); }, false)},
        {"renamed without checksum", Open, edited([](Bytes& b) { b[22] = 'Z'; }, false)},
        {"size over the file", Open, edited([](Bytes& b) { put32(b, 7, 0xFFFFFFF0u); })},
        {"unknown header level", Open, edited([](Bytes& b) { b[20] = 7; })},
        {"extended header too small", Open, edited([&](Bytes& b) { put16(b, 25 + nameLen, 1); })},
        {"extended headers beyond the entry", Open, edited([&](Bytes& b) {
             // The extended-header size follows the name, the CRC and the OS id; 200 bytes cannot
             // fit in a packed size of 100, which in level 1 also spans the extended headers.
             put16(b, 25 + nameLen, 200);
             put32(b, 7, 100);
         })},
        {"level 2 header CRC",
         Open, [&] {
             Bytes b = level2Entry("-lh0-", text, text, 0, {{0x01, "X.TXT"}});
             // Offset 32 is the first name byte after the CRC header (26 to 30) and the 0x01 type
             // byte at 31; the CRC is left stale.
             b[32] = 'Y';  // inside the file name extension
             return b;
         }},
        {"level 2 header size", Open, [&] {
             Bytes b = level2Entry("-lh0-", text, text, 0, {{0x01, "X.TXT"}});
             // A size of 10 is smaller than the fixed level-2 fields alone.
             put16(b, 0, 10);
             return b;
         }},
        {"level 2 size over 4 GiB", Open, [&] {
             // The 0x42 header carries two 64-bit sizes, and the second has a high word of 1, so
             // it is at least 4 GiB.
             return level2Entry("-lh0-", text, text, 0,
                                {{0x01, "X.TXT"}, {0x42, le32(100) + le32(0) + le32(0) + le32(1)}});
         }},
        {"unknown method", Extract, edited([](Bytes& b) { std::memcpy(&b[2], "-lh9-", 5); })},
        {"compressed byte flipped", Extract, edited([&](Bytes& b) {
             // The midpoint between A's data start and B's header, which lies inside A's packed
             // data.
             const std::size_t at = (dataA + second) / 2;
             b[at] = static_cast<char>(b[at] ^ 4);
         })},
        {"stored CRC wrong", Extract, edited([&](Bytes& b) { b[22 + nameLen] = static_cast<char>(b[22 + nameLen] ^ 1); })},
        {"data replaced by noise", Extract, edited([&](Bytes& b) { b.replace(dataA, 200, randomBytes(200, 9)); })},
        {"stored sizes differ", Extract, [&] {
             Bytes b = level0Entry("-lh0-", "X", "abc", "abc", 0x20, 0, 0);
             // Sets the original size to 2 while 3 bytes are stored; the fixed checksum lets open
             // succeed.
             put32(b, 11, 2);
             fixChecksum(b, 0);
             return b;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeHostFile(archive, c.make());
        ArchiveReader r;
        const bool opened = r.open(archive);
        if (c.stage == Open) {
            EXPECT_FALSE(opened);
            EXPECT_FALSE(r.error().empty());
            continue;
        }
        ASSERT_TRUE(opened) << r.error();
        // At least one entry must fail, and test() must agree with extract() for it.
        bool failed = false;
        for (const auto& e : r.entries()) {
            std::ostringstream out;
            if (!r.extract(e, out)) {
                failed = true;
                EXPECT_FALSE(r.error().empty());
                EXPECT_FALSE(r.test(e));
            }
        }
        EXPECT_TRUE(failed);
    }
}

// "..foo" is allowed because it is not a ".." component; rooted paths, drive letters with or
// without a slash, ".." components and control characters are rejected.
TEST(LzhNames, UnsafeNamesAreRecognised) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"WIN.INI", true},          {"WINDOWS\\SYSTEM.INI", true}, {"a/b/c.txt", true},
        {"..foo", true},            {"", false},                   {"\\WIN.INI", false},
        {"/etc/passwd", false},     {"C:\\WIN.INI", false},         {"C:WIN.INI", false},
        {"..\\WIN.INI", false},     {"A\\..\\..\\B", false},        {"A/../B", false},
        {"A\\..", false},           {std::string("A\nB"), false},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(isSafeName(name), safe) << name;
}

// lhasa as the second opinion on what we write.
TEST_F(LzhArchiveTest, LhasaReadsWhatWeWrite) {
    if (!haveLhasa()) GTEST_SKIP() << "lha (lhasa) is not installed";
    for (Method m : {Method::Lh5, Method::Lh6, Method::Lh7}) {
        SCOPED_TRACE(methodId(m));
        fs::remove(archive);
        auto in = inputs();
        // Over 256 KiB with an incompressible stretch, so larger windows and several blocks are
        // exercised.
        in.push_back({"BIG.TXT", iniText(300000) + randomBytes(70000, 5) + iniText(100000), ""});
        write(in, m);
        EXPECT_EQ(run("lha t " + archive.string()), 0);
        // Each method extracts into its own folder, so results cannot mix.
        const fs::path out = dir / ("x" + methodId(m));
        fs::create_directories(out);
        ASSERT_EQ(run("cd " + out.string() + " && lha x " + archive.string()), 0);
        for (const auto& i : in) {
            // lhasa folds all-capital MS-DOS names to lower case.
            std::string rel = i.name;
            // lhasa creates host folders, so backslashes become '/' to match relative paths.
            std::replace(rel.begin(), rel.end(), '\\', '/');
            fs::path found;
            for (const auto& f : fs::recursive_directory_iterator(out))
                if (sameName(fs::relative(f.path(), out).string(), rel)) found = f.path();
            ASSERT_FALSE(found.empty()) << i.name;
            EXPECT_EQ(test::readHostFile(found), i.data) << i.name;
        }
    }
}

}  // namespace
}  // namespace tess::lzh
