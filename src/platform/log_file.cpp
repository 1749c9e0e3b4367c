/*
 * Appends text to a host log file, first moving the file to "<name>.1" when the append would take
 * it past maxBytes. The rename replaces any earlier ".1". The write loop retries after EINTR and
 * carries on after short writes until all the text is out.
 */
#include "platform/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tess::platform {

namespace fs = std::filesystem;

std::optional<SysError> appendLog(const fs::path& file, const std::string& text, std::uintmax_t maxBytes) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    // Example: 900 bytes, 200 more and a limit of 1000 give 1100, so the file is rotated. A
    // missing or empty file is never rotated, so a single text longer than the limit is still
    // written.
    if (!ec && size > 0 && size + text.size() > maxBytes) {
        fs::path older = file;
        older += ".1";
        fs::rename(file, older, ec);
        if (ec) return sysErrorFromErrno(ec.value());
    }
    // O_APPEND: lines of two programs sharing the folder never overwrite each other.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return sysErrorFromErrno(errno);
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return sysErrorFromErrno(err);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return sysErrorFromErrno(errno);
    return std::nullopt;
}

}  // namespace tess::platform
