/*
 * Gives libzip a source over one host archive path, so that zip_close writes the new archive
 * through platform::AtomicFile rather than through a temporary that libzip makes itself. libzip
 * drives everything through archiveFileCallback, and ArchiveFile holds the state for both
 * directions. Reads come from a descriptor that ZIP_SOURCE_OPEN opens on the existing file. Writes
 * run BEGIN_WRITE, then WRITE and SEEK_WRITE, then COMMIT_WRITE or ROLLBACK_WRITE. Small writes
 * are gathered in a 256 KiB buffer so that they reach the file in large pieces. Once the source
 * exists, libzip owns the ArchiveFile and deletes it on ZIP_SOURCE_FREE.
 */
#include "custom/zip_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/files.h"

namespace tess {

namespace fs = std::filesystem;

namespace {

// A write of at least this many bytes skips the buffer. Smaller writes gather until the buffer
// would have to span more than this.
constexpr std::size_t kWriteBuffer = 256 * 1024;

// The archive file as a libzip source: reads come from the archive as it was opened,
// writes go to one atomic file that replaces it on commit.
struct ArchiveFile {
    fs::path path;
    int readFd = -1;
    // readPos is the next offset ZIP_SOURCE_READ reads from. readSize is the file size taken at
    // ZIP_SOURCE_OPEN, and seeks from the end count from it.
    std::uint64_t readPos = 0;
    std::uint64_t readSize = 0;
    std::optional<platform::AtomicFile> out;
    // writePos is libzip's current write offset. writeEnd is the furthest byte written so far, and
    // a SEEK_WRITE from the end counts from it, even after libzip has gone back to patch a header.
    std::uint64_t writePos = 0;
    std::uint64_t writeEnd = 0;
    zip_error_t error{};
    // libzip writes an entry in small pieces and then goes back to fill in its local
    // header: both land here and reach the file in large writes.
    std::vector<char> buffer;
    // bufferStart is the file offset of buffer[0], and bufferLength is the count of valid bytes
    // from there. A length of zero means nothing is pending.
    std::uint64_t bufferStart = 0;
    std::size_t bufferLength = 0;
    RunAside runAside;

    // Records the error so that ZIP_SOURCE_ERROR can report it later, and returns -1, so each
    // failing case can simply return this call.
    zip_int64_t fail(int ze, int se) {
        zip_error_set(&error, ze, se);
        return -1;
    }
    // bufferLength is cleared even when the write fails, so bytes that could not be written are
    // dropped rather than retried.
    bool flush() {
        if (bufferLength == 0) return true;
        const bool ok = out->writeAt(bufferStart, buffer.data(), bufferLength);
        bufferLength = 0;
        return ok;
    }
    // Flushing before a large direct write keeps the writes in order, so older buffered bytes
    // never land after newer ones at the same offset.
    bool write(std::uint64_t at, const void* data, std::size_t len) {
        if (len >= kWriteBuffer) return flush() && out->writeAt(at, data, len);
        // Flushes unless the new range starts inside or just after the buffered bytes and still
        // ends within the buffer's capacity. With bufferStart 1000 and bufferLength 500, a write
        // at 1500 appends and a write at 1200 patches in place, but a write at 1600 leaves a gap
        // and flushes first.
        if (bufferLength > 0 && (at < bufferStart || at > bufferStart + bufferLength || at + len > bufferStart + kWriteBuffer)) {
            if (!flush()) return false;
        }
        if (bufferLength == 0) bufferStart = at;
        buffer.resize(kWriteBuffer);
        std::memcpy(buffer.data() + (at - bufferStart), data, len);
        // The max keeps an in-place patch from shrinking the length: a 50-byte write at 1200 gives
        // 200+50=250, and the length stays 500.
        bufferLength = std::max(bufferLength, static_cast<std::size_t>(at - bufferStart + len));
        return true;
    }
};

// Every libzip command for this archive arrives here, and a->error carries the reason for each -1
// returned.
zip_int64_t archiveFileCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* a = static_cast<ArchiveFile*>(ud);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT: {
        // The macro checks that len matches a zip_stat_t and sets a->error when it does not.
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &a->error);
        if (!st) return -1;
        struct stat hs {};
        // ZIP_ER_READ with ENOENT is how libzip learns that the archive is still to be made.
        if (::stat(a->path.c_str(), &hs) != 0) return a->fail(ZIP_ER_READ, errno);
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(hs.st_size);
        // Only whole seconds of the modification time are passed on.
        st->mtime = hs.st_mtim.tv_sec;
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_OPEN: {
        a->readFd = ::open(a->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (a->readFd < 0) return a->fail(ZIP_ER_OPEN, errno);
        struct stat hs {};
        // The size captured here holds for this open, so reads and seeks from the end use the
        // archive as it was when opened.
        if (::fstat(a->readFd, &hs) != 0) return a->fail(ZIP_ER_READ, errno);
        a->readSize = static_cast<std::uint64_t>(hs.st_size);
        a->readPos = 0;
        return 0;
    }
    case ZIP_SOURCE_READ: {
        if (a->readFd < 0) return a->fail(ZIP_ER_INTERNAL, 0);
        // A positioned read leaves the descriptor's own offset alone, so a seek only has to change
        // readPos.
        const std::int64_t n = platform::readAt(a->readFd, data, len, a->readPos);
        if (n < 0) return a->fail(ZIP_ER_READ, errno);
        a->readPos += static_cast<std::uint64_t>(n);
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (a->readFd >= 0) ::close(a->readFd);
        a->readFd = -1;
        return 0;
    case ZIP_SOURCE_SEEK: {
        // Reads whence and offset from data and rejects any position outside 0..readSize.
        const zip_int64_t pos = zip_source_seek_compute_offset(a->readPos, a->readSize, data, len, &a->error);
        if (pos < 0) return -1;
        a->readPos = static_cast<std::uint64_t>(pos);
        return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(a->readPos);
    case ZIP_SOURCE_BEGIN_WRITE:
        // The error must be taken before reset(), which destroys the object that holds it.
        a->out.emplace(a->path, platform::WriteMode::KeepPermissions);
        if (!a->out->ok()) {
            const int e = a->out->error();
            a->out.reset();
            return a->fail(ZIP_ER_TMPOPEN, e);
        }
        // A new write starts from an empty file with nothing buffered.
        a->writePos = a->writeEnd = 0;
        a->bufferLength = 0;
        return 0;
    case ZIP_SOURCE_WRITE:
        if (!a->out || !a->write(a->writePos, data, len))
            return a->fail(ZIP_ER_WRITE, a->out ? a->out->error() : 0);
        a->writePos += len;
        // Seeking back and rewriting a header must not move the end, hence the max.
        a->writeEnd = std::max(a->writeEnd, a->writePos);
        return static_cast<zip_int64_t>(len);
    case ZIP_SOURCE_SEEK_WRITE: {
        // A seek from the end counts from the furthest byte written, not from the old archive's
        // size.
        const zip_int64_t pos = zip_source_seek_compute_offset(a->writePos, a->writeEnd, data, len, &a->error);
        if (pos < 0) return -1;
        a->writePos = static_cast<std::uint64_t>(pos);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(a->writePos);
    case ZIP_SOURCE_COMMIT_WRITE: {
        if (!a->out) return a->fail(ZIP_ER_INTERNAL, 0);
        bool done = false;
        // The runAside callback must return only when the job has run, because done and a are used
        // straight after it.
        auto commit = [a, &done] { done = a->flush() && a->out->commit(); };
        if (a->runAside) a->runAside(commit);
        else commit();
        // The error is read before reset() for the same reason as in BEGIN_WRITE.
        const int e = a->out->error();
        a->out.reset();
        return done ? 0 : a->fail(ZIP_ER_WRITE, e);
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
        // Discards the pending bytes and the atomic file without committing it.
        a->bufferLength = 0;
        a->out.reset();
        return 0;
    case ZIP_SOURCE_REMOVE:
        // Every entry deleted: no archive remains, as with libzip's own file source.
        if (::unlink(a->path.c_str()) != 0 && errno != ENOENT) return a->fail(ZIP_ER_REMOVE, errno);
        return 0;
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&a->error, data, len);
    // Frees the ArchiveFile itself. Nothing may touch it after this case.
    case ZIP_SOURCE_FREE:
        if (a->readFd >= 0) ::close(a->readFd);
        zip_error_fini(&a->error);
        delete a;
        return 0;
    default: return a->fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

}  // namespace

// Until the source is created, this function still owns the ArchiveFile and must delete it on
// failure. After that, zip_source_free sends ZIP_SOURCE_FREE, which deletes it.
zip_t* openZipForWriting(const fs::path& host, int flags, int& errorCode, RunAside runAside) {
    auto* a = new ArchiveFile;
    a->path = host;
    a->runAside = std::move(runAside);
    zip_error_init(&a->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_function_create(archiveFileCallback, a, &error);
    if (!src) {
        zip_error_fini(&a->error);
        delete a;
        errorCode = zip_error_code_zip(&error);
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* z = zip_open_from_source(src, flags, &error);
    if (!z) {
        zip_source_free(src);
        errorCode = zip_error_code_zip(&error);
        // Without ZIP_CREATE a missing archive fails in ZIP_SOURCE_STAT as ZIP_ER_READ with
        // ENOENT. Callers see it as ZIP_ER_NOENT instead.
        if (zip_error_code_system(&error) == ENOENT && errorCode == ZIP_ER_READ) errorCode = ZIP_ER_NOENT;
    }
    zip_error_fini(&error);
    return z;
}

}  // namespace tess
