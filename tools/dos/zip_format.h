#pragma once
// ZIP archives as PKZIP 2.x reads and writes them, with zlib, and the custom archives' own
// deflater (custom/deflate_codec.h, libdeflate) for files that fit in memory. The stand-in is
// started once for every file the program compresses; the libraries a general ZIP library
// brings with it took longer to load than a small file takes to compress.
//
// Read: stored and deflated entries, traditional PKWARE encryption, data descriptors, ZIP64
// sizes and offsets. Written: entries without extra fields, deflated (stored when deflating
// does not pay, or when asked), names as the CP437 bytes given, MS-DOS attributes.
//
// File rule: the local records ([local header, name, extra, data, optional descriptor]),
// then the central directory (one record a entry, in the same order), then the end record
// with the archive comment. An update copies the local records of the kept entries byte for
// byte, appends the new ones and writes a new central directory; the archive is replaced
// through the platform's atomic file only when all of it is written.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos_args.h"

namespace tess::dos::zip {

namespace fs = std::filesystem;

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

struct Entry {
    std::string name;  // the bytes stored
    std::uint16_t madeBy = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
    bool zip64 = false;       // some field lives in the ZIP64 extra field
    std::string central;      // its central directory record as stored
    std::size_t offsetAt = 42;  // where in `central` the local header's offset is kept
    bool offset64 = false;      // there as 8 bytes (in the ZIP64 extra field), else 4

    bool encrypted() const { return flags & 1; }
    bool isFolder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
    // platform::Attr* bits: the MS-DOS byte, or read-only and folder from a Unix mode.
    std::uint32_t dosAttributes() const;
};

// Sink of decoded data; false stops reading (not an error).
using Sink = std::function<bool(const char*, std::size_t)>;

class Reader {
public:
    Reader() = default;
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the end record and the central directory; false with error() (and missing()
    // when there is no such file) for an archive that cannot be read.
    bool open(const fs::path& archive);
    bool missing() const { return missing_; }
    const std::string& error() const { return error_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const std::string& comment() const { return comment_; }

    // Decodes one entry through sink, checking its declared size and CRC; empty on success,
    // else the reason. The password serves traditionally encrypted entries.
    std::string read(const Entry& e, const std::string& password, const Sink& sink) const;

    // Where the entry's local record lies: [begin, end). False with the reason.
    bool localSpan(const Entry& e, std::uint64_t& begin, std::uint64_t& end, std::string& why) const;
    // Raw bytes of the archive; false on a short read.
    bool readAt(std::uint64_t offset, void* data, std::size_t size) const;

private:
    bool fail(std::string why);
    bool dataStart(const Entry& e, std::uint64_t& at, std::string& why) const;

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t centralOffset_ = 0;
    bool missing_ = false;
    std::string error_;
    std::vector<Entry> entries_;
    std::string comment_;
    mutable std::unique_ptr<unsigned char[]> in_, out_;  // kept from entry to entry
};

struct NewFile {
    std::string name;  // stored as given (CP437 bytes)
    fs::path source;
    DosStamp stamp;
    std::uint8_t attributes = 0;  // MS-DOS attribute byte
};

struct WriteResult {
    bool ok = true;
    int systemError = 0;  // errno of a failed read or write, 0 otherwise
    std::string why;
};

// Writes `target` anew: the entries of `old` whose keep flag is set (all of old's entries
// when keep is empty; no old archive when old is null), then `added`. method kStored, or
// kDeflated with a zlib level 1..9.
WriteResult writeArchive(const fs::path& target, const Reader* old, const std::vector<bool>& keep,
                         const std::vector<NewFile>& added, std::uint16_t method, int level);

}  // namespace tess::dos::zip
