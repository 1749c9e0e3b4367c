#include "platform/machine_description.h"

#include <sys/stat.h>

#include "platform/detail.h"

namespace tess::platform {

namespace {

bool isFolder(const fs::path& p) {
    struct stat sb {};
    return !p.empty() && ::stat(p.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

bool usableName(const fs::path& p) { return p.string().find_first_of(std::string("\r\n\"\0", 4)) == std::string::npos; }

// "C:\WINDOWS" -> "WINDOWS"; nullopt when the folder is not on C:.
std::optional<std::string> underSystemDrive(const std::string& windowsDir) {
    if (windowsDir.size() < 3 || detail::upperAscii(windowsDir[0]) != 'C' || windowsDir[1] != ':' ||
        windowsDir[2] != '\\')
        return std::nullopt;
    return windowsDir.substr(3);
}

// A folder of the machine, found as DOS finds it: any case.
std::optional<fs::path> findFolder(const fs::path& base, const std::string& dosRelative) {
    fs::path at = base;
    std::size_t start = 0;
    while (start < dosRelative.size()) {
        std::size_t end = dosRelative.find('\\', start);
        if (end == std::string::npos) end = dosRelative.size();
        const std::string part = dosRelative.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::error_code ec;
        std::optional<fs::path> found;
        if (isFolder(at / part)) found = at / part;
        for (fs::directory_iterator it(at, ec), last; !found && !ec && it != last; it.increment(ec))
            if (detail::upper(it->path().filename().string()) == detail::upper(part) && isFolder(it->path()))
                found = it->path();
        if (!found) return std::nullopt;
        at = *found;
    }
    return at;
}

// A host folder as a drive value: quoted when a comma or a ';' would cut it short.
std::string driveValue(const fs::path& host, const char* type) {
    const std::string s = host.string();
    const bool quote = s.find_first_of(",;") != std::string::npos ||
                       (!s.empty() && (s.front() == ' ' || s.back() == ' '));
    return (quote ? "\"" + s + "\"" : s) + ", " + type;
}

}  // namespace

DescriptionProblem checkDescription(const MachineDescription& d) {
    if (!usableName(d.systemDrive) || !usableName(d.floppyDrive) ||
        d.windowsDir.find_first_of(std::string("\r\n\"\0", 4)) != std::string::npos)
        return DescriptionProblem::UnusableName;
    if (!d.systemDrive.is_absolute() || !isFolder(d.systemDrive)) return DescriptionProblem::NoSystemFolder;
    auto rel = underSystemDrive(d.windowsDir);
    if (!rel || rel->empty() || !findFolder(d.systemDrive, *rel)) return DescriptionProblem::NoWindowsFolder;
    if (!d.floppyDrive.empty() && (!d.floppyDrive.is_absolute() || !isFolder(d.floppyDrive)))
        return DescriptionProblem::NoFloppyFolder;
    return DescriptionProblem::None;
}

std::string machineIniText(const MachineDescription& d) {
    std::string windowsDir = d.windowsDir;
    while (windowsDir.size() > 3 && windowsDir.back() == '\\') windowsDir.pop_back();
    std::string t;
    auto line = [&t](const std::string& s) { t += s + "\r\n"; };
    line("[Drives]");
    line("; letter = host folder, type (fixed|removable|cdrom|remote|ramdisk)[, volume label]");
    line("; a relative host folder is taken from the program folder");
    line("C = " + driveValue(d.systemDrive, "fixed"));
    if (!d.floppyDrive.empty()) line("A = " + driveValue(d.floppyDrive, "removable"));
    line("; the program folder, so that the compressors' command lines stay short");
    line(std::string(1, kProgramDriveLetter) + " = ., fixed");
    line("Z = /, fixed");
    line("[Windows]");
    line("Directory = " + windowsDir);
    line("; 9x, or nt (no system files, no rescue diskette)");
    line("Platform = 9x");
    line("; optional host command run when the user accepts a restart");
    line("Restart =");
    line("[Environment]");
    line("; name = value overlays the host environment; an empty value unsets the variable");
    line("winbootdir = " + windowsDir);
    // Windows' own temporary folder when the machine has one, else the host's.
    if (auto rel = underSystemDrive(windowsDir); rel && findFolder(d.systemDrive, *rel + "\\TEMP"))
        line("TMP = " + windowsDir + "\\TEMP");
    return t;
}

std::optional<SysError> writeMachineIni(const fs::path& programFolder, const MachineDescription& d) {
    return writeFileAtomic(programFolder / "machine.ini", machineIniText(d));
}

}  // namespace tess::platform
