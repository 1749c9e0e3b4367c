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

OpenArchive::OpenArchive(const std::filesystem::path& host) {
    fd_ = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    size_ = static_cast<std::int64_t>(st.st_size);
}

OpenArchive::~OpenArchive() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// One zip_t's view of the file: its own position and buffer.
struct ReadSource {
    std::shared_ptr<const OpenArchive> file;
    std::int64_t pos = 0;
    std::vector<char> buf;
    std::int64_t bufAt = 0;  // file offset of buf[0]
    std::size_t bufLen = 0;
    zip_error_t error{};

    static constexpr std::size_t kBuffer = 64 * 1024;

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
            if (got == 0) break;  // the file shrank
            if (direct) {
                done += static_cast<std::size_t>(got);
                pos += got;
            } else {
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
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
    case ZIP_SOURCE_OPEN:
        s->pos = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return s->read(static_cast<char*>(data), len);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE;
        st->size = static_cast<zip_uint64_t>(s->file->size());
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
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
        zip_error_fini(&s->error);
        delete s;
        return 0;
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

}  // namespace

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

}  // namespace tess
