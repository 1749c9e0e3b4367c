#include "platform/dos_programs.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "platform/dos_tools.h"

namespace tess::platform {

namespace {

std::string capitals(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::optional<std::string> readWhole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

std::optional<struct stat> statOf(const fs::path& p) {
    struct stat sb {};
    if (::stat(p.c_str(), &sb) != 0) return std::nullopt;
    return sb;
}

bool olderThan(const struct stat& a, const struct stat& b) {
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

// The copy on the machine is kept when it is the same program, or newer than ours
// (put there on purpose).
bool wanted(const fs::path& source, const std::string& bytes, const std::optional<fs::path>& target) {
    if (!target) return true;
    struct stat link {};
    if (::lstat(target->c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return true;
    const auto t = statOf(*target);
    if (!t) return true;
    const auto s = statOf(source);
    if (!s || !olderThan(*t, *s)) return false;
    if (t->st_size != s->st_size) return true;
    const auto old = readWhole(*target);
    return !old || *old != bytes;
}

}  // namespace

fs::path dos16Folder(const fs::path& toolFolder) { return toolFolder / "dos16"; }

std::vector<DosProgramProblem> placeDosPrograms(const Machine& m, const std::string& machineFolderDos,
                                                const fs::path& sourceFolder) {
    std::vector<DosProgramProblem> problems;
    std::string folder = machineFolderDos;
    if (folder.empty()) return problems;
    if (folder.back() != '\\') folder += '\\';
    for (const DosToolInfo& tool : kDosTools) {
        if (!tool.ours16) continue;
        // Built in capitals, placed in capitals in the tool's default folder.
        const std::string name = capitals(tool.exe);
        const fs::path source = sourceFolder / name;
        const auto bytes = readWhole(source);
        if (!bytes) continue;  // built without the 16-bit compiler: nothing to place
        const std::string sub = capitals(tool.folder);
        const std::string target = folder + (sub.empty() ? name : sub + "\\" + name);
        const std::string targetFolder = target.substr(0, target.find_last_of('\\') + 1);
        if (auto e = createFolders(m, targetFolder)) {
            problems.push_back({targetFolder, *e});
            continue;
        }
        const auto host = m.toHost(target);
        if (!wanted(source, *bytes, host)) continue;
        // The writer writes through a link, and a link here is the host's stand-in
        // (a program folder that is also the machine's): the file takes its place.
        struct stat link {};
        if (host && ::lstat(host->c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            std::error_code ec;
            if (!fs::remove(*host, ec) || ec) {
                problems.push_back({target, sysErrorFromErrno(ec ? ec.value() : EIO)});
                continue;
            }
        }
        if (auto e = writeFile(m, target, *bytes)) problems.push_back({target, *e});
    }
    return problems;
}

}  // namespace tess::platform
