#include "platform/machine_description.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "platform/detail.h"
#include "platform/machine.h"

namespace tess::platform {

namespace {

bool isFolder(const fs::path& p) {
    struct stat sb {};
    return !p.empty() && ::stat(p.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

bool isFile(const fs::path& p) {
    struct stat sb {};
    return !p.empty() && ::stat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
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

// "C:\\TESSARON" -> true: a folder below the root of C: with usable DOS names.
bool machineFolderOnC(const std::string& dir) {
    if (dir.size() < 4 || detail::upperAscii(dir[0]) != 'C' || dir[1] != ':' || dir[2] != '\\') return false;
    return dir.find_first_of(std::string("/\"*?<>|:\r\n\0", 11), 3) == std::string::npos &&
           dir.find("\\\\") == std::string::npos;
}

std::string sectionName(std::string_view t) {
    if (t.size() < 2 || t.front() != '[') return {};
    const std::size_t close = t.find(']');
    return close == std::string_view::npos ? std::string() : detail::upper(detail::trimBlanks(t.substr(1, close - 1)));
}

// The key of a "name = value" line, upper case; empty for other lines.
std::string keyOf(std::string_view t) {
    if (t.empty() || t.front() == ';') return {};
    const std::size_t eq = t.find('=');
    return eq == std::string_view::npos ? std::string() : detail::upper(detail::trimBlanks(t.substr(0, eq)));
}

// The value of a "name = value" line, without blanks around it.
std::string valueOf(std::string_view t) {
    const std::size_t eq = t.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(detail::trimBlanks(t.substr(eq + 1)));
}

// What of the previous file the new one keeps: comment lines by section (the part
// before the first section under ""), whole sections the new text has no header
// for, the keys of [Environment] the new text does not set, the drives other than
// the ones the page describes (A: is the page's even when left out), and the value
// of a key the new text leaves empty (the restart command).
std::string mergePrevious(const std::string& fresh, const std::string& previous) {
    if (previous.empty()) return fresh;
    std::vector<std::string> lines = detail::splitLines(fresh);
    std::vector<std::string> freshTrimmed;
    for (const auto& l : lines) freshTrimmed.emplace_back(detail::trimBlanks(l));
    auto has = [&](std::string_view t) {
        for (const auto& f : freshTrimmed)
            if (f == t) return true;
        return false;
    };
    auto headerAt = [&](const std::string& name) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (sectionName(detail::trimBlanks(lines[i])) == name) return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    std::vector<std::string> freshKeys;  // "SECTION\nKEY" of every key the new text sets
    {
        std::string sec;
        for (const auto& t : freshTrimmed) {
            if (auto n = sectionName(t); !n.empty()) sec = n;
            else if (!keyOf(t).empty()) freshKeys.push_back(sec + "\n" + keyOf(t));
        }
    }
    auto setsKey = [&](const std::string& section, std::string_view line) {
        const std::string k = keyOf(line);
        if (k.empty()) return false;
        for (const auto& f : freshKeys)
            if (f == section + "\n" + k) return true;
        return false;
    };
    // The line of the new text that sets `key` of `section` to nothing; -1 when none does.
    auto emptyKeyAt = [&](const std::string& section, const std::string& key) -> std::ptrdiff_t {
        std::string in;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view t = freshTrimmed[i];
            if (auto n = sectionName(t); !n.empty()) in = n;
            else if (in == section && keyOf(t) == key && valueOf(t).empty()) return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> kept;  // section -> lines to add
    std::string sec;
    for (const std::string& raw : detail::splitLines(previous)) {
        const std::string_view t = detail::trimBlanks(raw);
        if (auto n = sectionName(t); !n.empty()) {
            sec = n;
            if (headerAt(n) < 0) kept.push_back({n, {raw}});
            continue;
        }
        if (t.empty()) continue;
        const bool ownSection = headerAt(sec) >= 0 || sec.empty();
        bool keep = !ownSection;
        // A comment kept unless the new text has it, or sets the key it shows ("; X = 1").
        if (ownSection && t.front() == ';') keep = !has(t) && !setsKey(sec, detail::trimBlanks(t.substr(1)));
        if (ownSection && sec == "ENVIRONMENT" && !keyOf(t).empty()) keep = !setsKey(sec, t);
        if (ownSection && sec == "DRIVES" && !keyOf(t).empty()) keep = keyOf(t) != "A" && !setsKey(sec, t);
        if (ownSection && sec != "ENVIRONMENT" && sec != "DRIVES" && !keyOf(t).empty()) {
            const std::ptrdiff_t empty = emptyKeyAt(sec, keyOf(t));
            if (empty >= 0 && !valueOf(t).empty()) lines[static_cast<std::size_t>(empty)] = raw;
            continue;
        }
        if (!keep) continue;
        if (kept.empty() || kept.back().first != sec) kept.push_back({sec, {}});
        kept.back().second.push_back(raw);
    }
    std::vector<std::string> tail;
    for (auto& [name, add] : kept) {
        if (name.empty()) {
            lines.insert(lines.begin(), add.begin(), add.end());
            continue;
        }
        const std::ptrdiff_t at = headerAt(name);
        if (at < 0) {
            tail.insert(tail.end(), add.begin(), add.end());
            continue;
        }
        // At the end of its section.
        std::size_t end = static_cast<std::size_t>(at) + 1;
        while (end < lines.size() && sectionName(detail::trimBlanks(lines[end])).empty()) ++end;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), add.begin(), add.end());
    }
    lines.insert(lines.end(), tail.begin(), tail.end());
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace

fs::path expandHome(const std::string& typed) {
    if (typed == "~" || typed.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        if (home && *home) return fs::path(home) / typed.substr(typed.size() > 1 ? 2 : 1);
    }
    return fs::path(typed);
}

bool isFloppyImage(const fs::path& floppy) {
    if (floppy.empty() || isFolder(floppy)) return false;
    if (isFile(floppy)) return true;
    const std::string ext = detail::upper(floppy.extension().string());
    return (ext == ".IMG" || ext == ".IMA" || ext == ".FLP" || ext == ".VFD") && isFolder(floppy.parent_path());
}

bool isDiskImageFile(const fs::path& system) { return !system.empty() && isFile(system); }

DescriptionProblem checkDescription(const MachineDescription& d, std::string* why) {
    if (!usableName(d.systemDrive) || !usableName(d.floppyDrive) ||
        d.windowsDir.find_first_of(std::string("\r\n\"\0", 4)) != std::string::npos)
        return DescriptionProblem::UnusableName;
    auto rel = underSystemDrive(d.windowsDir);
    if (d.systemDrive.is_absolute() && isDiskImageFile(d.systemDrive)) {
        // The image is read as machine.ini will have it, and the Windows folder looked
        // for inside it.
        Machine m(d.systemDrive.parent_path(), {}, d.windowsDir, false);
        if (auto problem = m.addDrive("C", driveValue(d.systemDrive, "fixed-image"))) {
            if (why) *why = *problem;
            return DescriptionProblem::BadDiskImage;
        }
        if (!rel || rel->empty() || !folderExists(m, d.windowsDir)) return DescriptionProblem::NoWindowsFolder;
    } else {
        if (!d.systemDrive.is_absolute() || !isFolder(d.systemDrive)) return DescriptionProblem::NoSystemFolder;
        if (!rel || rel->empty() || !findFolder(d.systemDrive, *rel)) return DescriptionProblem::NoWindowsFolder;
    }
    if (!d.floppyDrive.empty() &&
        (!d.floppyDrive.is_absolute() || (!isFolder(d.floppyDrive) && !isFloppyImage(d.floppyDrive))))
        return DescriptionProblem::NoFloppyFolder;
    if (!d.machineFolder.empty() && !machineFolderOnC(d.machineFolder)) return DescriptionProblem::BadMachineFolder;
    return DescriptionProblem::None;
}

std::string machineIniText(const MachineDescription& d, const std::string& previous) {
    std::string windowsDir = d.windowsDir;
    while (windowsDir.size() > 3 && windowsDir.back() == '\\') windowsDir.pop_back();
    std::string t;
    auto line = [&t](const std::string& s) { t += s + "\r\n"; };
    line("[Drives]");
    line("; letter = host folder, type (fixed|removable|cdrom|remote|ramdisk)[, volume label][, host]");
    line("; a floppy image instead of a folder: A = rescue.img, removable-image");
    line("; a relative host folder is taken from the program folder");
    line("; \"host\": a drive of this computer only, which the machine itself does not have;");
    line("; nothing the machine's DOS side needs (backups, PKUNZIP, LHA) may lie there");
    const bool image = isDiskImageFile(d.systemDrive);
    line("C = " + driveValue(d.systemDrive, image ? "fixed-image" : "fixed"));
    if (!d.floppyDrive.empty())
        line("A = " + driveValue(d.floppyDrive, isFloppyImage(d.floppyDrive) ? "removable-image" : "removable"));
    line("; the program folder, so that the compressors' command lines stay short");
    line(std::string(1, kProgramDriveLetter) + " = ., fixed, host");
    line("Z = /, fixed, host");
    line("[Windows]");
    line("Directory = " + windowsDir);
    line("; 9x, or nt (no system files, no rescue diskette)");
    line("Platform = 9x");
    line("; the program's folder on the machine's own disk: backups, PKUNZIP.EXE, LHA\\LHA.EXE");
    line("; and Restore.bat go there, so that the rescue diskette finds them; without it");
    line("; this folder when it lies on the Windows folder's drive, else TESSARON at its root");
    if (!d.machineFolder.empty()) {
        std::string mf = d.machineFolder;
        while (mf.size() > 3 && mf.back() == '\\') mf.pop_back();
        line("ProgramFolder = " + mf);
    }
    line("; optional host command run when the user accepts a restart");
    line("Restart =");
    line("[Environment]");
    line("; name = value overlays the host environment; an empty value unsets the variable");
    line("winbootdir = " + windowsDir);
    // Windows' own temporary folder when the machine has one, else the host's.
    if (auto rel = underSystemDrive(windowsDir); !image && rel && findFolder(d.systemDrive, *rel + "\\TEMP"))
        line("TMP = " + windowsDir + "\\TEMP");
    return mergePrevious(t, previous);
}

std::optional<SysError> writeMachineIni(const fs::path& programFolder, const MachineDescription& d) {
    const fs::path file = programFolder / "machine.ini";
    int err = 0;
    const std::string previous = detail::readTextFile(file, err).value_or(std::string());
    return writeFileAtomic(file, machineIniText(d, previous));
}

}  // namespace tess::platform
