/*
 * Opens an archive once with OpenArchive, which keeps the descriptor and the size taken at open.
 * ReadSource serves libzip: openZipForReading gives each zip_t one ReadSource, with its own
 * position and 64 KiB buffer, over an OpenArchive shared through shared_ptr. Every read is
 * positioned, so several readers on one descriptor never disturb a shared file offset. Beside
 * libzip, localHeaderOffsets walks the end records and the central directory by itself.
 * entryDataOffset then turns a local header offset into the entry's data offset through an
 * ArchiveReader, which is a second buffered positioned reader.
 */
#include "custom/zip_read_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files.h"

namespace tess {

// On failure the descriptor is closed and left at -1, so ok() is false and error() holds the
// reason.
OpenArchive::OpenArchive(const std::filesystem::path& host) {
    fd_ = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A directory reports EISDIR. Otherwise the result is errno from the failed fstat, or
        // EINVAL for a file that is not regular when errno is zero.
        error_ = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // The size is fixed here, and every later read is clamped to it.
    size_ = static_cast<std::int64_t>(st.st_size);
}

OpenArchive::~OpenArchive() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// One zip_t's view of the file: its own position and buffer.
struct ReadSource {
    // The shared_ptr keeps the file open for as long as any zip_t made from it lives.
    std::shared_ptr<const OpenArchive> file;
    std::int64_t pos = 0;
    std::vector<char> buf;
    std::int64_t bufAt = 0;  // file offset of buf[0]
    std::size_t bufLen = 0;
    zip_error_t error{};

    static constexpr std::size_t kBuffer = 64 * 1024;

    // Clamps the request to the bytes left before the recorded size. It then copies from the
    // buffer while pos lies inside it, and otherwise reads at pos. For example, with the buffer
    // holding 0..65535 and pos at 100, a 200-byte read is served entirely by memcpy from buffer
    // offset 100.
    zip_int64_t read(char* out, zip_uint64_t want) {
        const std::int64_t left = file->size() - pos;
        if (left <= 0) return 0;
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(want)));
        std::size_t done = 0;
        while (done < n) {
            if (pos >= bufAt && pos < bufAt + static_cast<std::int64_t>(bufLen)) {
                const std::size_t off = static_cast<std::size_t>(pos - bufAt);
                const std::size_t take = std::min(n - done, bufLen - off);
                std::memcpy(out + done, buf.data() + off, take);
                done += take;
                pos += static_cast<std::int64_t>(take);
                continue;
            }
            // A large read goes straight to the caller; a small one fills the buffer.
            const bool direct = n - done >= kBuffer;
            char* dst = direct ? out + done : buf.data();
            const std::size_t ask = direct ? n - done : kBuffer;
            const std::int64_t got = platform::readAt(file->fd(), dst, ask, static_cast<std::uint64_t>(pos));
            if (got < 0) {
                zip_error_set(&error, ZIP_ER_READ, errno);
                return -1;
            }
            // A short count is returned, and libzip then decides whether the archive is truncated.
            if (got == 0) break;  // the file shrank
            if (direct) {
                done += static_cast<std::size_t>(got);
                pos += got;
            } else {
                // Only the buffer window is set here. The next pass through the loop copies out of
                // it.
                bufAt = pos;
                bufLen = static_cast<std::size_t>(got);
            }
        }
        return static_cast<zip_int64_t>(done);
    }
};

zip_int64_t readSourceCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<ReadSource*>(ud);
    switch (cmd) {
    // No write command is listed, so libzip cannot write through this source.
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
    case ZIP_SOURCE_OPEN:
        // The buffer is kept across opens, because the file's bytes do not change.
        s->pos = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return s->read(static_cast<char*>(data), len);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        // Only the size is reported, taken from the value recorded at open.
        st->valid = ZIP_STAT_SIZE;
        st->size = static_cast<zip_uint64_t>(s->file->size());
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
        // Bounds are checked against the size recorded at open.
        const zip_int64_t to = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(s->pos),
                                                              static_cast<zip_uint64_t>(s->file->size()), data, len,
                                                              &s->error);
        if (to < 0) return -1;
        s->pos = to;
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return s->pos;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        // Deleting the ReadSource drops its share of the OpenArchive.
        zip_error_fini(&s->error);
        delete s;
        return 0;
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

}  // namespace

// Sets code to 0 on success. If zip_open fails, zip_source_free sends ZIP_SOURCE_FREE, which
// deletes the ReadSource, so nothing leaks. The returned handle is then empty.
ZipHandle openZipForReading(const std::shared_ptr<const OpenArchive>& file, int& code) {
    code = 0;
    if (!file || !file->ok()) {
        code = ZIP_ER_OPEN;
        return nullptr;
    }
    auto* s = new ReadSource;
    s->file = file;
    s->buf.resize(ReadSource::kBuffer);
    zip_error_init(&s->error);
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_function_create(readSourceCallback, s, &err);
    if (!src) {
        zip_error_fini(&s->error);
        delete s;
        code = zip_error_code_zip(&err);
        zip_error_fini(&err);
        return nullptr;
    }
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!z) {
        code = zip_error_code_zip(&err);
        zip_source_free(src);
    }
    zip_error_fini(&err);
    return ZipHandle(z);
}

namespace {

constexpr std::size_t kReaderBuffer = 64 * 1024;

// ZIP stores every multi-byte field little-endian. These read such fields from raw bytes without
// regard to alignment.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const unsigned char* p) { return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32); }

// ZIP record signatures and the fixed sizes of their records.
constexpr std::uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50,
                        kEnd64Sig = 0x06064b50, kLocator64Sig = 0x07064b50;
constexpr std::size_t kLocalSize = 30, kCentralSize = 46, kEndSize = 22, kEnd64Size = 56, kLocator64Size = 20;
constexpr std::uint32_t kMore32 = 0xffffffff;  // a 32-bit field whose value is in the ZIP64 extra field
// The header ID of the ZIP64 extended information extra field.
constexpr std::uint16_t kZip64Extra = 0x0001;

}  // namespace

ArchiveReader::ArchiveReader(std::shared_ptr<const OpenArchive> file) : file_(std::move(file)) {}

// Copies any part already buffered, then refills the buffer at offset for reads below 64 KiB. A
// short refill is accepted, and the loop takes the rest from a later fill. A remainder of 64 KiB
// or more is read directly, and it must arrive whole. A read that ends before n bytes returns
// false.
bool ArchiveReader::read(std::uint64_t offset, void* out, std::size_t n) {
    auto* to = static_cast<unsigned char*>(out);
    while (n > 0) {
        if (offset >= bufAt_ && offset < bufAt_ + bufLen_) {
            const std::size_t off = static_cast<std::size_t>(offset - bufAt_);
            const std::size_t take = std::min(n, bufLen_ - off);
            std::memcpy(to, buf_.data() + off, take);
            to += take;
            offset += take;
            n -= take;
            continue;
        }
        if (n >= kReaderBuffer) {
            // Large reads go straight to the caller.
            const std::int64_t got = platform::readAt(file_->fd(), to, n, offset);
            return got >= 0 && static_cast<std::size_t>(got) == n;
        }
        buf_.resize(kReaderBuffer);
        const std::int64_t got = platform::readAt(file_->fd(), buf_.data(), kReaderBuffer, offset);
        if (got <= 0) return false;
        bufAt_ = offset;
        bufLen_ = static_cast<std::size_t>(got);
    }
    return true;
}

std::vector<std::uint64_t> localHeaderOffsets(const std::shared_ptr<const OpenArchive>& file) {
    std::vector<std::uint64_t> out;
    if (!file || !file->ok()) return out;
    const auto size = static_cast<std::uint64_t>(file->size());
    // Smaller than an end record, the file cannot be a ZIP archive, so nothing is returned.
    if (size < kEndSize) return out;
    // The end record is the last one, followed by a comment of up to 64 KiB.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + 0xffff));
    std::vector<unsigned char> tail(tailSize);
    const std::uint64_t tailAt = size - tailSize;
    if (platform::readAt(file->fd(), tail.data(), tailSize, tailAt) != static_cast<std::int64_t>(tailSize)) return out;
    // Scans backwards from the last position where an end record fits. It accepts the first
    // signature whose comment length stays inside the tail, which skips the same bytes appearing
    // inside a comment that follows.
    std::size_t end = tailSize - kEndSize + 1;
    do {
        --end;
        if (le32(&tail[end]) == kEndSig && end + kEndSize + le16(&tail[end + 20]) <= tailSize) break;
    } while (end > 0);
    // Checked again because the loop also stops at 0 without a match.
    if (le32(&tail[end]) != kEndSig) return out;
    const unsigned char* e = &tail[end];
    if (le16(e + 4) != 0 || le16(e + 6) != 0) return out;  // one disk only
    // Total entries sit at offset 10, the directory's size at 12 and its offset at 16. A saturated
    // value sends the lookup on to ZIP64.
    std::uint64_t entries = le16(e + 10), cdSize = le32(e + 12), cdAt = le32(e + 16);
    const std::uint64_t endAt = tailAt + end;
    if (entries == 0xffff || cdSize == kMore32 || cdAt == kMore32) {
        ArchiveReader r(file);
        unsigned char loc[kLocator64Size], e64[kEnd64Size];
        // The ZIP64 locator lies just before the end record, and at offset 8 it holds where the
        // ZIP64 end record starts.
        if (endAt < kLocator64Size || !r.read(endAt - kLocator64Size, loc, sizeof loc) || le32(loc) != kLocator64Sig)
            return out;
        if (!r.read(le64(loc + 8), e64, sizeof e64) || le32(e64) != kEnd64Sig) return out;
        entries = le64(e64 + 32);
        cdSize = le64(e64 + 40);
        cdAt = le64(e64 + 48);
    }
    // Entries that cannot fit are not believed (nor allocated for).
    if (cdAt > endAt || cdSize > endAt - cdAt || entries > cdSize / kCentralSize) return out;
    out.reserve(static_cast<std::size_t>(entries));
    ArchiveReader r(file);
    std::vector<unsigned char> extra;
    std::uint64_t at = cdAt;
    for (std::uint64_t i = 0; i < entries; ++i) {
        unsigned char h[kCentralSize];
        // One bad header discards all the offsets found so far, so a partial list is never
        // returned.
        if (at + kCentralSize > cdAt + cdSize || !r.read(at, h, sizeof h) || le32(h) != kCentralSig) return {};
        // These sizes matter only to find which slot of the ZIP64 field holds the offset.
        const std::uint32_t comp = le32(h + 20), plain = le32(h + 24);
        const std::uint16_t nameLen = le16(h + 28), extraLen = le16(h + 30), commentLen = le16(h + 32);
        std::uint64_t offset = le32(h + 42);
        if (offset == kMore32) {
            // The ZIP64 extra field holds, in this order, those of the plain size, the
            // compressed size and the offset that did not fit.
            extra.resize(extraLen);
            if (!r.read(at + kCentralSize + nameLen, extra.data(), extraLen)) return {};
            bool found = false;
            // Walks the extra field's blocks of id, length and data. A block that runs past the
            // end stops the walk.
            for (std::size_t x = 0; x + 4 <= extra.size();) {
                const std::uint16_t id = le16(&extra[x]), len = le16(&extra[x + 2]);
                if (x + 4 + len > extra.size()) break;
                if (id == kZip64Extra) {
                    // With only the plain size saturated, field is 8, so the offset is read 12
                    // bytes into the block.
                    std::size_t field = (plain == kMore32 ? 8 : 0) + (comp == kMore32 ? 8 : 0);
                    if (field + 8 <= len) {
                        offset = le64(&extra[x + 4 + field]);
                        found = true;
                    }
                    break;
                }
                x += 4 + len;
            }
            if (!found) return {};
        }
        out.push_back(offset);
        // The next header follows this one's name, extra field and comment.
        at += kCentralSize + nameLen + extraLen + commentLen;
    }
    return out;
}

std::optional<std::uint64_t> entryDataOffset(ArchiveReader& reader, std::uint64_t localHeader) {
    unsigned char h[kLocalSize];
    if (!reader.read(localHeader, h, sizeof h) || le32(h) != kLocalSig) return std::nullopt;
    // The data starts after the fixed part, the name (length at 26) and the extra field (length at
    // 28) of the local header itself.
    return localHeader + kLocalSize + le16(h + 26) + le16(h + 28);
}

}  // namespace tess
