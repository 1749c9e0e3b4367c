#include "platform/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/detail.h"
#include "platform/floppy_image.h"

namespace tess::platform {

namespace {

// One pass over a host folder, a stat only where the entry leaves its kind open.
std::optional<SysError> readFolder(const std::filesystem::path& host, const std::function<bool(std::string_view)>& wanted,
                                   std::vector<FolderName>& out) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(host.c_str()), ::closedir);
    // A folder that is not there is a path not found, as FindFirstFile says of it.
    if (!dir) return sysErrorFromErrno(errno == ENOENT ? ENOTDIR : errno);
    const int fd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) return errno != 0 ? std::optional<SysError>(sysErrorFromErrno(errno)) : std::nullopt;
        const std::string_view n = e->d_name;
        if (n == "." || n == ".." || (wanted && !wanted(n))) continue;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;  // a dangling link
            isFolder = S_ISDIR(st.st_mode);
        }
        out.push_back({std::string(n), isFolder});
    }
}

std::string folderOf(const std::string& dosFolder) {
    return dosFolder.size() == 2 && dosFolder[1] == ':' ? dosFolder + '\\' : dosFolder;
}

}  // namespace

std::optional<SysError> listFolderNames(const Machine& m, const std::string& dosFolder, std::vector<FolderName>& out) {
    out.clear();
    const std::string folder = folderOf(dosFolder);
    const auto byName = [](const FolderName& a, const FolderName& b) { return detail::dosNameLess(a.name, b.name); };
    if (const auto ip = imagePathOf(m, folder)) {
        // An image is read in one listing of the folder, its long names as they stand.
        if (ip->mpath.empty()) return sysErrorFromErrno(ENOTDIR);
        std::vector<FindEntry> found;
        const auto e = imageOf(m, *ip->drive).list(ip->mpath, "*.*", found);
        for (const FindEntry& f : found) out.push_back({f.name, (f.attributes & AttrDirectory) != 0});
        std::sort(out.begin(), out.end(), byName);
        return e;
    }
    const auto host = m.toHost(folder);
    if (!host) return sysErrorFromErrno(ENOTDIR);  // "path not found", as findFiles says
    const auto failure = readFolder(*host, {}, out);
    std::sort(out.begin(), out.end(), byName);
    return failure;
}

std::optional<SysError> listFolderNamesWhere(const Machine& m, const std::string& dosFolder,
                                             const std::function<bool(std::string_view)>& wanted,
                                             std::vector<FolderName>& out) {
    out.clear();
    const std::string folder = folderOf(dosFolder);
    if (imagePathOf(m, folder)) {
        // An image is read through mtools, whole.
        std::vector<FindEntry> found;
        const auto failure = findFiles(m, folder + (folder.ends_with('\\') ? "*.*" : "\\*.*"), found);
        for (const FindEntry& f : found)
            if (wanted(f.name)) out.push_back({f.name, (f.attributes & AttrDirectory) != 0});
        return failure;
    }
    const auto host = m.toHost(folder);
    if (!host) return sysErrorFromErrno(ENOTDIR);
    return readFolder(*host, wanted, out);
}

}  // namespace tess::platform
