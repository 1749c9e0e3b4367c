#include "platform/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/detail.h"
#include "platform/floppy_image.h"

namespace tess::platform {

std::optional<SysError> listFolderNames(const Machine& m, const std::string& dosFolder, std::vector<FolderName>& out) {
    out.clear();
    std::string folder = dosFolder;
    if (folder.size() == 2 && folder[1] == ':') folder += '\\';
    if (const auto ip = imagePathOf(m, folder)) {
        // An image is read in one listing of the folder, its long names as they stand.
        if (ip->mpath.empty()) return sysErrorFromErrno(ENOTDIR);
        std::vector<FindEntry> found;
        const auto e = imageOf(m, *ip->drive).list(ip->mpath, "*.*", found);
        for (const FindEntry& f : found) out.push_back({f.name, (f.attributes & AttrDirectory) != 0});
        std::sort(out.begin(), out.end(),
                  [](const FolderName& a, const FolderName& b) { return detail::dosNameLess(a.name, b.name); });
        return e;
    }
    const auto host = m.toHost(folder);
    if (!host) return sysErrorFromErrno(ENOTDIR);  // "path not found", as findFiles says
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(host->c_str()), ::closedir);
    // A folder that is not there is a path not found, as FindFirstFile says of it.
    if (!dir) return sysErrorFromErrno(errno == ENOENT ? ENOTDIR : errno);
    const int fd = ::dirfd(dir.get());
    std::optional<SysError> failure;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) {
            if (errno != 0) failure = sysErrorFromErrno(errno);
            break;
        }
        const std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;  // a dangling link
            isFolder = S_ISDIR(st.st_mode);
        }
        out.push_back({std::string(n), isFolder});
    }
    std::sort(out.begin(), out.end(),
              [](const FolderName& a, const FolderName& b) { return detail::dosNameLess(a.name, b.name); });
    return failure;
}

}  // namespace tess::platform
