/*
 * Asks the host about folders: hostFolderState calls any status error or absent path missing and
 * otherwise tells a folder from anything else, and folderWritable proves that writing works by
 * creating and removing a uniquely named probe file.
 */
#include "platform/folder_check.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tess::platform {

namespace fs = std::filesystem;

FolderState hostFolderState(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status s = fs::status(folder, ec);
    if (ec || !fs::exists(s)) return FolderState::Missing;
    return fs::is_directory(s) ? FolderState::Folder : FolderState::NotAFolder;
}

std::optional<SysError> folderWritable(const fs::path& folder) {
    // Permission bits say nothing for root or on a read-only mount: try it.
    std::string name = (folder / ".tessaron-probe-XXXXXX").string();
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    // mkstemp rewrites the X's in place, so it gets a writable NUL-terminated copy, which then
    // also names the file to unlink.
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) return sysErrorFromErrno(errno);
    ::close(fd);
    ::unlink(buf.data());
    return std::nullopt;
}

}  // namespace tess::platform
