/*
 * Finds another process that holds locks on a file by walking /proc. Each numeric entry there is a
 * process. Its fd links are stat-ed and compared with the target by device and inode, so hard
 * links and differently spelled paths still match, and that descriptor's fdinfo is checked for
 * lock lines. The first match found is the answer. Processes whose fd folder cannot be opened are
 * passed over.
 */
#include "platform/lock_holder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace tess::platform {

namespace {

using Dir = std::unique_ptr<DIR, int (*)(DIR*)>;

// Rejects the empty string, so only real pid and descriptor names pass, not entries such as
// "self".
bool allDigits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// Whether the description behind /proc/<pid>/fdinfo/<fd> holds a lock.
bool holdsLock(const std::string& fdinfo) {
    // An fdinfo that cannot be read yields no lines and so counts as holding no lock.
    std::ifstream in(fdinfo);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("lock:", 0) == 0) return true;
    return false;
}

// The cmdline field up to the first NUL is the first argument. Processes with an empty cmdline
// fall back to comm, and to "a process" when that is empty too.
std::string programName(const std::string& proc) {
    std::ifstream cmdline(proc + "/cmdline", std::ios::binary);
    std::string first;
    std::getline(cmdline, first, '\0');
    if (!first.empty()) return std::filesystem::path(first).filename().string();
    std::ifstream comm(proc + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? std::string("a process") : name;
}

}  // namespace

std::optional<std::string> lockHolder(const std::filesystem::path& file) {
    struct stat target {};
    // stat follows symlinks, so the identity compared is that of the file the path finally names.
    if (::stat(file.c_str(), &target) != 0) return std::nullopt;
    const std::string self = std::to_string(::getpid());
    Dir proc(::opendir("/proc"), ::closedir);
    if (!proc) return std::nullopt;
    while (const dirent* p = ::readdir(proc.get())) {
        if (!allDigits(p->d_name) || self == p->d_name) continue;
        const std::string base = std::string("/proc/") + p->d_name;
        Dir fds(::opendir((base + "/fd").c_str()), ::closedir);
        if (!fds) continue;  // another user's
        while (const dirent* f = ::readdir(fds.get())) {
            if (!allDigits(f->d_name)) continue;
            struct stat st {};
            // stat on /proc/<pid>/fd/<n> follows the link to the open file. Descriptors closed
            // while the scan runs fail here and are skipped.
            if (::stat((base + "/fd/" + f->d_name).c_str(), &st) != 0) continue;
            if (st.st_dev != target.st_dev || st.st_ino != target.st_ino) continue;
            if (holdsLock(base + "/fdinfo/" + f->d_name)) return programName(base) + " (pid " + p->d_name + ")";
        }
    }
    return std::nullopt;
}

}  // namespace tess::platform
