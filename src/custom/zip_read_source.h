#pragma once
// An archive opened for reading through libzip without the stdio stream libzip
// would use: positioned reads (pread) through a buffer of our own, so moving to an
// entry costs no system call while the bytes are at hand, and several zip_t of one
// archive (one per thread) can share the one open file.

#include <zip.h>

#include <filesystem>
#include <memory>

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

// A read-only zip_t over file (kept alive by the handle's source). nullptr with the
// libzip error code in code.
ZipHandle openZipForReading(const std::shared_ptr<const OpenArchive>& file, int& code);

}  // namespace tess
