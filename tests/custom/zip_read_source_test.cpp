// Where each entry's local header lies, read from the central directory without
// libzip: every offset must point at the local header of the entry libzip lists at
// that index, whoever wrote the archive (libzip, Info-ZIP, ZIP64 records written by
// hand); an archive whose directory cannot be read gives none, never wrong ones.

#include <zip.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "custom/deflate_codec.h"
#include "custom/fixture.h"
#include "custom/zip_read_source.h"

namespace tess::test {
namespace {

// The fixture supplies the throw-away machine, makeZip and the host file helpers, and this class
// adds no state of its own.
class ZipReadSourceTest : public CustomTest {};

// ZIP fields are little-endian, so the low byte is written first: put16(b, 0x0201) appends 0x01
// and then 0x02.
void put16(std::string& b, unsigned v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
void put64(std::string& b, std::uint64_t v) {
    put32(b, static_cast<std::uint32_t>(v));
    put32(b, static_cast<std::uint32_t>(v >> 32));
}

// Two stored entries; the second's offset is given in its ZIP64 extra field only, and
// the end of the directory in ZIP64 records.
std::string zip64ByHand() {
    const std::string names[2] = {"A.TXT", "SUB/B.TXT"}, data[2] = {"hello", "world!"};
    std::string out, central;
    for (int i = 0; i < 2; ++i) {
        const std::uint32_t crc = crc32Of(data[i].data(), data[i].size());
        // The offset of this entry's local header is taken before any of its bytes are appended.
        const std::uint64_t at = out.size();
        // Local header fields in order: signature, version needed 45, flags, method, time, date,
        // CRC, both sizes, name length and an extra length of 0.
        put32(out, 0x04034b50);
        put16(out, 45);
        put16(out, 0);
        put16(out, 0);  // stored
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(data[i].size()));
        put32(out, static_cast<std::uint32_t>(data[i].size()));
        put16(out, static_cast<unsigned>(names[i].size()));
        put16(out, 0);
        // With no extra field, the data starts at offset plus 30 plus the name length.
        out += names[i] + data[i];
        const bool inExtra = i == 1;
        // Central record fields in order: signature, made-by and needed versions, flags, method,
        // time, date, CRC, both sizes, name length, and an extra length of 12 (a 4-byte field
        // header plus one 8-byte offset). Then come comment length, start disk, both attribute
        // fields and the offset.
        put32(central, 0x02014b50);
        put16(central, 45);
        put16(central, 45);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(data[i].size()));
        put32(central, static_cast<std::uint32_t>(data[i].size()));
        put16(central, static_cast<unsigned>(names[i].size()));
        put16(central, inExtra ? 12 : 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        // 0xffffffff sends the reader to the ZIP64 extra field, so a reader that used this field
        // as it stands would point past the end of the file.
        put32(central, inExtra ? 0xffffffff : static_cast<std::uint32_t>(at));
        central += names[i];
        if (inExtra) {
            // The extra field holds only the offset, because neither size was marked 0xffffffff.
            put16(central, 0x0001);
            put16(central, 8);
            put64(central, at);
        }
    }
    // The local parts take 30+5+5=40 and 30+9+6=45 bytes, so cdAt is 85. The central records take
    // 46+5=51 and 46+9+12=67 bytes, so cdSize is 118 and end64At is 203.
    const std::uint64_t cdAt = out.size(), cdSize = central.size();
    out += central;
    const std::uint64_t end64At = out.size();
    put32(out, 0x06064b50);
    // 44 counts the record's bytes after this size field: 2+2+4+4+8+8+8+8.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, 2);
    put64(out, 2);
    put64(out, cdSize);
    put64(out, cdAt);
    // The ZIP64 locator gives the ZIP64 end record's offset, followed by a total disk count of 1.
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, end64At);
    put32(out, 1);
    // The classic end record has its counts and offset saturated, which leaves the ZIP64 records
    // as the only source of the real values.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0xffff);
    put16(out, 0xffff);
    put32(out, 0xffffffff);
    put32(out, 0xffffffff);
    put16(out, 0);
    return out;
}

TEST_F(ZipReadSourceTest, LocalHeadersAreWhereLibzipListsTheEntries) {
    struct Case {
        std::string what;
        std::function<void(const fs::path& zip)> make;
        bool readable = true;  // false: no offsets may be given
    };
    // Thirty files split between TREE and TREE/SUB, with sizes 100 to 1550, serve as input for the
    // Info-ZIP cases.
    const fs::path work = tm.root() / "work";
    fs::create_directories(work / "TREE/SUB");
    for (int i = 0; i < 30; ++i)
        writeHostFile(work / (i % 2 ? "TREE/SUB" : "TREE") / ("F" + std::to_string(i) + ".TXT"),
                      std::string(static_cast<std::size_t>(100 + i * 50), static_cast<char>('a' + i % 26)));
    // The Info-ZIP cases are added only when the zip tool is found, so the other cases run without
    // it.
    const bool infoZip = haveTool("zip");
    std::vector<Case> cases = {
        {"libzip, many entries",
         [](const fs::path& zip) {
             std::vector<std::pair<std::string, std::string>> entries;
             for (int i = 0; i < 300; ++i)
                 entries.push_back({"D" + std::to_string(i % 7) + "/N" + std::to_string(i) + ".TXT",
                                    std::string(static_cast<std::size_t>(i), 'x')});
             makeZip(zip, entries);
         }},
        {"ZIP64 end records, an offset in the extra field",
         [](const fs::path& zip) { writeHostFile(zip, zip64ByHand()); }},
        {"bytes before the archive",
         [](const fs::path& zip) {
             makeZip(zip, {{"A.TXT", "a"}, {"B.TXT", "b"}});
             // After the prefix, the stored offsets no longer land on local headers, and the case
             // requires no offsets rather than shifted ones.
             writeHostFile(zip, std::string(100, 'S') + readHostFile(zip));
         },
         false},
        {"not an archive", [](const fs::path& zip) { writeHostFile(zip, std::string(5000, 'P')); }, false},
        {"cut short",
         [](const fs::path& zip) {
             makeZip(zip, {{"A.TXT", "a"}, {"B.TXT", "b"}});
             const std::string b = readHostFile(zip);
             // Cutting 30 bytes removes the whole end record, which is 22 bytes long when no
             // archive comment follows, together with part of the central directory.
             writeHostFile(zip, b.substr(0, b.size() - 30));
         },
         false},
    };
    if (infoZip) {
        // The comment follows the end record, so that record cannot be assumed to be the file's
        // last 22 bytes.
        cases.push_back({"Info-ZIP, with a comment", [&](const fs::path& zip) {
                             ASSERT_EQ(runQuiet("cd '" + work.string() + "' && zip -q -r '" + zip.string() +
                                                "' TREE && echo a comment | zip -q -z '" + zip.string() + "'"),
                                       0);
                         }});
        cases.push_back({"Info-ZIP from a pipe (ZIP64 local fields)", [&](const fs::path& zip) {
                             ASSERT_EQ(runQuiet("cd '" + work.string() + "' && printf piped | zip -q '" +
                                                zip.string() + "' - && zip -q -r '" + zip.string() + "' TREE"),
                                       0);
                         }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path zip = tm.root() / "case.zip";
        fs::remove(zip);
        c.make(zip);
        auto file = std::make_shared<const OpenArchive>(zip);
        ASSERT_TRUE(file->ok());
        const std::vector<std::uint64_t> offsets = localHeaderOffsets(file);
        // Unreadable cases stop after checking that the list is empty.
        if (!c.readable) {
            EXPECT_TRUE(offsets.empty());
            continue;
        }
        int code = 0;
        // libzip opens the same archive and serves as the reference for entry order and names.
        ZipHandle z = openZipForReading(file, code);
        ASSERT_TRUE(z) << code;
        const zip_int64_t n = zip_get_num_entries(z.get(), 0);
        ASSERT_GE(n, 2);
        // Offsets are indexed like libzip's entries, so there is exactly one for each entry.
        ASSERT_EQ(offsets.size(), static_cast<std::size_t>(n));
        const std::string bytes = readHostFile(zip);
        ArchiveReader reader(file);
        for (zip_int64_t i = 0; i < n; ++i) {
            const std::string name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            const std::size_t at = static_cast<std::size_t>(offsets[static_cast<std::size_t>(i)]);
            // The bounds check runs first, so a bad offset fails the test instead of reading past
            // the bytes.
            ASSERT_LT(at + 30 + name.size(), bytes.size()) << name;
            EXPECT_EQ(bytes.compare(at, 4, "PK\3\4", 4), 0) << name;
            EXPECT_EQ(bytes.substr(at + 30, name.size()), name);
            // The data starts past the local header's own name and extra field.
            const auto data = entryDataOffset(reader, at);
            ASSERT_TRUE(data.has_value()) << name;
            // These are the name and extra lengths from the local header, at 26 and 28, which may
            // differ from the central record's. For the hand-made second entry the data lies at
            // 40+30+9+0=79.
            const std::size_t local = static_cast<unsigned char>(bytes[at + 26]) |
                                      static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 27])) << 8,
                              extra = static_cast<unsigned char>(bytes[at + 28]) |
                                      static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 29])) << 8;
            EXPECT_EQ(*data, at + 30 + local + extra) << name;
        }
        // Only the hand-made case has an offset held solely in the ZIP64 extra field, so reading
        // "world!" shows that the 64-bit value was used.
        if (c.what.rfind("ZIP64", 0) == 0) {
            // The stored data itself, read through the reader at that place.
            const auto data = entryDataOffset(reader, offsets[1]);
            ASSERT_TRUE(data.has_value());
            char got[6];
            ASSERT_TRUE(reader.read(*data, got, sizeof got));
            EXPECT_EQ(std::string(got, sizeof got), "world!");
        }
        // A place that holds no local header is said to hold none.
        EXPECT_FALSE(entryDataOffset(reader, offsets[0] + 1).has_value());
    }
}

}  // namespace
}  // namespace tess::test
