#pragma once
// An archive opened for reading through libzip without the stdio stream libzip
// would use: positioned reads (pread) through a buffer of our own, so moving to an
// entry costs no system call while the bytes are at hand, and several zip_t of one
// archive (one per thread) can share the one open file. Beside libzip: where each
// entry's local header lies, read from the central directory in one pass, so that a
// thread can read an entry's raw data without a zip_t (and its copy of the whole
// directory) of its own.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace tess {

// The archive file, open read-only; shared by the handles made from it.
class OpenArchive {
public:
    // errno of the failed open in error(), ok() false.
    explicit OpenArchive(const std::filesystem::path& host);
    ~OpenArchive();
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;

    bool ok() const { return fd_ >= 0; }
    int error() const { return error_; }
    int fd() const { return fd_; }
    std::int64_t size() const { return size_; }

private:
    int fd_ = -1;
    int error_ = 0;
    std::int64_t size_ = 0;
};

// A zip_t discarded (never written) when it goes.
struct ZipHandleDeleter {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipHandleDeleter>;

// Positioned reads of the archive through a buffer of its own (one per thread):
// reads that move forward through the file cost a system call per buffer, not per read.
class ArchiveReader {
public:
    explicit ArchiveReader(std::shared_ptr<const OpenArchive> file);
    // Exactly n bytes at offset; false when the file ends before or cannot be read.
    bool read(std::uint64_t offset, void* out, std::size_t n);
    const OpenArchive& file() const { return *file_; }

private:
    std::shared_ptr<const OpenArchive> file_;
    std::vector<unsigned char> buf_;
    std::uint64_t bufAt_ = 0;
    std::size_t bufLen_ = 0;
};

// The offset of each entry's local header, in the order of the central directory
// (libzip's indexes); empty when the directory cannot be read here (libzip reads the
// entries then). The end records and ZIP64 extra fields are read as the ZIP format
// lays them out.
std::vector<std::uint64_t> localHeaderOffsets(const std::shared_ptr<const OpenArchive>& file);

// Where the data of an entry starts, from its local header at localHeader (whose own
// name and extra field lengths may differ from the central directory's); nullopt when
// no local header is there.
std::optional<std::uint64_t> entryDataOffset(ArchiveReader& reader, std::uint64_t localHeader);

// A read-only zip_t over file (kept alive by the handle's source). nullptr with the
// libzip error code in code.
ZipHandle openZipForReading(const std::shared_ptr<const OpenArchive>& file, int& code);

}  // namespace tess
