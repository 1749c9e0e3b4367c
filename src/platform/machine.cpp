#include "platform/machine.h"
#include "platform/lookup_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/detail.h"
#include "platform/disk_image.h"
#include "platform/qemu_export.h"
#include "platform/files.h"
#include "platform/short_names.h"

// Scanned by getEnv to find a host variable whose name differs only in case.
extern char** environ;

namespace tess::platform {

using detail::iequals;
using detail::lower;
using detail::trimBlanks;
using detail::upper;

namespace {

constexpr const char* kMachineIni = "machine.ini";

// Written when machine.ini is missing, and parsed in place of the file whenever it cannot be read.
// Lines end in CRLF, like every file setVolumeLabel writes back.
constexpr const char* kDefaultIni =
    "[Drives]\r\n"
    "; letter = host folder, type (fixed|removable|cdrom|remote|ramdisk)[, volume label][, host]\r\n"
    "; a floppy image instead of a folder: A = rescue.img, removable-image\r\n"
    "; a FAT partition of a disk image (raw, VHD, VHDX, VDI, VMDK, qcow2): C = win98.img, fixed-image[, partition=N]\r\n"
    "; a relative host folder is taken from the program folder\r\n"
    "; \"host\": a drive of this computer only, which the machine itself does not have;\r\n"
    "; nothing the machine's DOS side needs (backups, PKUNZIP, LHA) may lie there\r\n"
    "; the program folder, so that the compressors' command lines stay short\r\n"
    "Y = ., fixed, host\r\n"
    "Z = /, fixed, host\r\n"
    "[Windows]\r\n"
    "Directory = C:\\WINDOWS\r\n"
    "; 9x, or nt (no system files, no rescue diskette)\r\n"
    "Platform = nt\r\n"
    "; the program's folder on the machine's own disk: backups, PKUNZIP.EXE, LHA\\LHA.EXE\r\n"
    "; and Restore.bat go there, so that the rescue diskette finds them; without it\r\n"
    "; this folder when it lies on the Windows folder's drive, else TESSARON at its root\r\n"
    "; ProgramFolder = C:\\TESSARON\r\n"
    "; optional host command run when the user accepts a restart\r\n"
    "Restart =\r\n"
    "[Environment]\r\n"
    "; name = value overlays the host environment; an empty value unsets the variable\r\n";

// Matched without regard to case. The two image types are recognised in readDriveLine before this
// is consulted.
std::optional<DriveType> typeFromName(std::string_view name) {
    static const std::pair<const char*, DriveType> kTypes[] = {
        {"fixed", DriveType::Fixed},   {"removable", DriveType::Removable},
        {"cdrom", DriveType::CdRom},   {"remote", DriveType::Remote},
        {"ramdisk", DriveType::RamDisk},
    };
    for (const auto& [n, t] : kTypes)
        if (iequals(name, n)) return t;
    return std::nullopt;
}

// Used by setVolumeLabel to spell out the type when the original line gave none; the default case
// covers Fixed.
const char* typeName(DriveType t) {
    switch (t) {
        case DriveType::Removable: return "removable";
        case DriveType::CdRom: return "cdrom";
        case DriveType::Remote: return "remote";
        case DriveType::RamDisk: return "ramdisk";
        default: return "fixed";
    }
}

// machine.ini values may carry a comment: ";" at the start or after a blank.
std::string_view stripComment(std::string_view v) {
    // Example: "/srv/c, fixed ;note" is cut at the ";" after the blank, while "a;b" is kept whole
    // because its ";" follows a non-blank.
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] == ';' && (i == 0 || detail::isBlank(v[i - 1]))) return trimBlanks(v.substr(0, i));
    return trimBlanks(v);
}

// A drive value: host folder (optionally in double quotes), type, label.
struct DriveFields {
    std::string host;
    std::string type;
    std::string label;
    // Set by a "host" item anywhere after the type.
    bool hostOnly = false;
    std::string partition;  // the N of "partition=N"; empty when not given
    // Set even for an empty "partition=", so readDriveLine reports that instead of ignoring it.
    bool partitionGiven = false;
};

constexpr std::string_view kHostFlag = "host";
constexpr std::string_view kPartitionKey = "partition=";

// Example: "\"/a,b\", fixed, Label, host" gives host "/a,b", type "fixed", label "Label" and
// hostOnly. Without quotes the first comma ends the host. After a closing quote, anything other
// than a comma drops the rest, and only the first label-like item is kept.
DriveFields splitDriveValue(std::string_view v) {
    DriveFields f;
    std::string_view rest;
    if (!v.empty() && v.front() == '"' && v.find('"', 1) != std::string_view::npos) {
        std::size_t close = v.find('"', 1);
        f.host = std::string(v.substr(1, close - 1));
        rest = v.substr(close + 1);
        rest = trimBlanks(rest);
        if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
        else rest = {};
    } else {
        std::size_t comma = v.find(',');
        f.host = std::string(trimBlanks(v.substr(0, comma)));
        rest = comma == std::string_view::npos ? std::string_view{} : v.substr(comma + 1);
    }
    std::size_t comma = rest.find(',');
    f.type = std::string(trimBlanks(rest.substr(0, comma)));
    // After the type: the label and the "host" flag, in either order. A label
    // holds no comma (SetVolumeLabel refuses one).
    while (comma != std::string_view::npos) {
        rest = rest.substr(comma + 1);
        comma = rest.find(',');
        std::string_view item = trimBlanks(rest.substr(0, comma));
        if (iequals(item, kHostFlag)) {
            f.hostOnly = true;
        } else if (item.size() >= kPartitionKey.size() &&
                   iequals(item.substr(0, kPartitionKey.size()), kPartitionKey)) {
            f.partition = std::string(trimBlanks(item.substr(kPartitionKey.size())));
            f.partitionGiven = true;
        } else if (f.label.empty()) {
            f.label = std::string(item);
        }
    }
    return f;
}

// With no "]", bad is set and the rest of the line is still returned as the name, so the caller
// can report it and move on.
std::optional<std::string_view> sectionOf(std::string_view t, bool& bad) {
    bad = false;
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) {
        bad = true;
        return trimBlanks(t.substr(1));
    }
    return trimBlanks(t.substr(1, close - 1));
}

// The DOS form of a parsed path: drive letter and components.
struct DosParts {
    char drive = 0;
    std::vector<std::string> parts;
};


fs::path normalHost(const fs::path& p) {
    fs::path n = p.lexically_normal();
    std::string s = n.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
}

// The DOS path of a normalised absolute host path on drive d; nullopt outside its folder.
std::optional<std::string> dosUnder(const Drive& d, const fs::path& abs) {
    const fs::path rel = abs.lexically_relative(d.host);
    if (rel.empty() || (rel != "." && *rel.begin() == "..")) return std::nullopt;
    std::string out = std::string(1, d.letter) + ":\\";
    if (rel != ".") {
        bool first = true;
        for (const auto& c : rel) {
            if (!first) out += '\\';
            out += c.string();
            first = false;
        }
    }
    return out;
}

}  // namespace

// Applies DOS path components to parts. Empty and "." components are skipped, ".." drops one, and
// a ".." at the root fails. The loop runs while i <= size, so a last component without a separator
// is applied too. Example: [A, B] with "..\C\.\D" becomes [A, C, D].
bool detail::applyComponents(std::vector<std::string>& parts, std::string_view rest) {
    std::size_t i = 0;
    while (i <= rest.size()) {
        std::size_t sep = rest.find_first_of("\\/", i);
        if (sep == std::string_view::npos) sep = rest.size();
        std::string_view c = rest.substr(i, sep - i);
        if (c == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.emplace_back(c);
        }
        i = sep + 1;
    }
    return true;
}

Machine::Machine(fs::path programFolder, std::vector<Drive> drives, std::string windowsDir, bool nt)
    : programFolder_(std::move(programFolder)),
      drives_(std::move(drives)),
      windowsDir_(std::move(windowsDir)),
      nt_(nt) {
    for (auto& d : drives_) {
        d.letter = detail::upperAscii(d.letter);
        d.host = normalHost(d.host);
    }
    std::sort(drives_.begin(), drives_.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    cwd_ = drives_.empty() ? std::string() : std::string(1, drives_.front().letter) + ":\\";
    if (drive('C')) cwd_ = "C:\\";
}

// Whether a drive already read uses this raw export. It is checked before the current drive is
// added to served_, so any match is another drive.
bool Machine::servedElsewhere(const fs::path& raw) const {
    for (const auto& [letter, file] : served_)
        if (file == raw) return true;
    return false;
}

// Returns the message for a bad line, or nullopt once the drive is added. The drive is added only
// if every check passes.
std::optional<std::string> Machine::readDriveLine(const std::string& key, const std::string& value) {
    if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) {
        return "\"" + key + "\" is not a drive letter";
    }
    Drive d;
    d.letter = detail::upperAscii(key[0]);
    DriveFields f = splitDriveValue(value);
    if (f.host.empty()) return "no host folder for drive " + std::string(1, d.letter) + ":";
    // The host would see the folder only up to the NUL: another folder.
    if (f.host.find('\0') != std::string::npos) {
        return "the host folder of drive " + std::string(1, d.letter) + ": holds a NUL byte";
    }
    bool image = false;
    bool diskImage = false;
    if (f.type.empty()) {
        d.type = DriveType::Fixed;
    } else if (iequals(f.type, "removable-image")) {
        d.type = DriveType::Removable;
        image = true;
    } else if (iequals(f.type, "fixed-image")) {
        d.type = DriveType::Fixed;
        diskImage = true;
    } else if (auto ty = typeFromName(f.type)) {
        d.type = *ty;
    } else {
        return "unknown drive type \"" + f.type + "\" (fixed, removable, cdrom, remote or ramdisk)";
    }
    const std::string drv = "drive " + std::string(1, d.letter) + ":";
    int partition = 0;
    if (f.partitionGiven) {
        if (!diskImage) return "partition= belongs to a fixed-image drive, not to " + drv;
        const std::string& n = f.partition;
        // At most three digits, so stoi cannot overflow. Examples: "2" gives 2; "0", "1000", "x"
        // or an empty value give the error below.
        const bool digits = !n.empty() && n.size() <= 3 &&
                            n.find_first_not_of("0123456789") == std::string::npos;
        partition = digits ? std::stoi(n) : 0;
        if (partition < 1) return "the partition of " + drv + " must be a number from 1 up, not \"" + n + "\"";
    }
    // Checked against the drives read so far, so the first mapping of a letter stands and later
    // ones are reported.
    if (drive(d.letter)) return "drive " + std::string(1, d.letter) + ": is mapped twice";
    fs::path host(f.host);
    // Example: "." in the default file names the program folder itself.
    if (host.is_relative()) host = programFolder_ / host;
    d.host = normalHost(host);
    d.label = f.label;
    d.hostOnly = f.hostOnly;
    if (diskImage) {
        // mtools reads "@@" in an image name as the start of an offset.
        if (d.host.string().find("@@") != std::string::npos) {
            return drv + " is the image " + d.host.string() +
                   ", whose name holds \"@@\", which mtools cannot open";
        }
        std::error_code ec;
        if (!fs::is_regular_file(d.host, ec)) {
            return drv + " is the image " + d.host.string() + ", which " +
                   (fs::exists(d.host, ec) ? "is not a file" : "does not exist");
        }
        std::string why;
        fs::path file = d.host;
        // Formats served through QEMU are exported to a raw file first, and the FAT partition is
        // then searched for in that file.
        if (const auto format = diskImageFormat(d.host); format && servedThroughQemu(*format)) {
            const auto raw = rawExport(d.host, *format, why);
            if (!raw) return drv + " is the image " + d.host.string() + ", which " + why;
            file = *raw;
        }
        const auto place = locateFatPartition(file, partition, why);
        // On failure the export is released, unless the file is the image itself or another drive
        // still uses it.
        if (!place && file != d.host && !servedElsewhere(file)) releaseRawExport(d.host);
        if (!place) return drv + " is the image " + d.host.string() + ", which " + why;
        // The partition's offset in the file, read back by imageOffset; served_ is filled only
        // when a separate raw file exists.
        diskImages_[d.letter] = place->offset;
        if (file != d.host) served_[d.letter] = file;
    }
    // operator[] adds the letter with an empty boot-sector path, marking it as a removable image
    // that a [Boot] line may later fill.
    if (image) images_[d.letter];
    drives_.push_back(std::move(d));
    return std::nullopt;
}

// Returns an error message or nullopt. Example: Directory "C:\WIN\" is stored as "C:\WIN", while
// "C:\" keeps its backslash, because trimming stops at three characters.
std::optional<std::string> Machine::readWindowsLine(const std::string& key, const std::string& value) {
    if (iequals(key, "Directory")) {
        std::string dir = value.empty() ? std::string("C:\\WINDOWS") : value;
        while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
        windowsDir_ = dir;
    } else if (iequals(key, "Platform")) {
        if (iequals(value, "9x")) nt_ = false;
        else if (iequals(value, "nt")) nt_ = true;
        else return "Platform must be 9x or nt, not \"" + value + "\"";
    } else if (iequals(key, "Restart")) {
        restart_ = value;
    } else if (iequals(key, "ProgramFolder")) {
        std::string dir = value;
        while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
        // An empty value keeps the default that machineFolderDos works out.
        if (dir.empty()) return std::nullopt;
        if (dir.size() < 3 || !std::isalpha(static_cast<unsigned char>(dir[0])) || dir[1] != ':' ||
            dir[2] != '\\') {
            return "ProgramFolder must be a full DOS path such as C:\\TESSARON, not \"" + value + "\"";
        }
        dir[0] = detail::upperAscii(dir[0]);
        // Stored with a trailing backslash: "c:\tess\" becomes "C:\tess\", and "C:\" stays as it
        // is.
        machineFolder_ = dir.size() == 3 ? dir : dir + "\\";
    } else {
        return "unknown name \"" + key + "\" in [Windows]";
    }
    return std::nullopt;
}

// persistent_ marks the machine as backed by machine.ini, so setVolumeLabel rewrites the file. A
// missing file is created from the default text, which is then parsed; any other read error is
// reported and the default is parsed without writing anything.
Machine Machine::load(const fs::path& programFolder, std::vector<std::string>& problems) {
    Machine m;
    m.programFolder_ = normalHost(fs::absolute(programFolder));
    m.persistent_ = true;
    const fs::path iniPath = m.programFolder_ / kMachineIni;
    const std::string where = iniPath.string();
    int err = 0;
    auto text = detail::readTextFile(iniPath, err);
    if (!text && err == ENOENT) {
        if (auto e = writeFileAtomic(iniPath, kDefaultIni))
            problems.push_back(where + ": " + e->description);
        text = kDefaultIni;
    } else if (!text) {
        problems.push_back(where + ": " + sysErrorFromErrno(err).description);
        text = kDefaultIni;
    }

    // Lines before the first section header land in None and are ignored.
    enum class Sec { None, Drives, Windows, Environment, Boot, Other } sec = Sec::None;
    std::vector<std::pair<char, fs::path>> bootSectors;
    int lineNo = 0;
    for (const std::string& raw : detail::splitLines(*text)) {
        ++lineNo;
        auto problem = [&](const std::string& what) {
            problems.push_back(where + ", line " + std::to_string(lineNo) + ": " + what);
        };
        std::string_view t = trimBlanks(raw);
        // Only whole-line comments are dropped here; comments after a value are removed by
        // stripComment, but keys are never stripped.
        if (t.empty() || t.front() == ';') continue;
        bool badHeader = false;
        if (auto name = sectionOf(t, badHeader)) {
            if (badHeader) problem("missing \"]\" after the section name");
            sec = iequals(*name, "Drives")        ? Sec::Drives
                  : iequals(*name, "Windows")     ? Sec::Windows
                  : iequals(*name, "Environment") ? Sec::Environment
                  : iequals(*name, "Boot")        ? Sec::Boot
                                                  : Sec::Other;
            // A malformed header is still reported, but its section's entries are all skipped.
            if (badHeader) sec = Sec::Other;  // its entries are skipped
            continue;
        }
        std::size_t eq = t.find('=');
        if (eq == std::string_view::npos || trimBlanks(t.substr(0, eq)).empty()) {
            problem("not a \"name = value\" line");
            continue;
        }
        const std::string key(trimBlanks(t.substr(0, eq)));
        const std::string value(stripComment(t.substr(eq + 1)));
        switch (sec) {
            case Sec::Drives:
                if (auto why = m.readDriveLine(key, value)) problem(*why);
                break;
            case Sec::Windows:
                if (auto why = m.readWindowsLine(key, value)) problem(*why);
                break;
            case Sec::Environment:
                // Keys are stored upper-cased so getEnv finds them whatever their case; an empty
                // value is kept so that it hides the host variable.
                m.env_[upper(key)] = value;
                break;
            case Sec::Boot: {
                // letter = host file of the boot sector a format of that image writes
                if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) {
                    problem("\"" + key + "\" is not a drive letter");
                    break;
                }
                fs::path file(value);
                // A relative boot-sector file is taken from the program folder, like a relative
                // drive folder.
                if (!file.empty() && file.is_relative()) file = m.programFolder_ / file;
                bootSectors.emplace_back(detail::upperAscii(key[0]), normalHost(file));
                break;
            }
            case Sec::None:
            case Sec::Other:
                break;
        }
    }
    // Applied after every line has been read, so [Boot] may come before [Drives]. If a letter is
    // named twice, the later file wins.
    for (const auto& [letter, file] : bootSectors) {
        auto it = m.images_.find(letter);
        if (it == m.images_.end())
            problems.push_back(where + ": [Boot] names drive " + std::string(1, letter) +
                               ":, which is not a removable-image drive");
        else
            it->second = file;
    }
    // The same ordering and current-folder rule as the constructor, applied once all drives have
    // been added.
    std::sort(m.drives_.begin(), m.drives_.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    m.cwd_ = m.drives_.empty() ? std::string() : std::string(1, m.drives_.front().letter) + ":\\";
    if (m.drive('C')) m.cwd_ = "C:\\";
    return m;
}

std::string Machine::programFolderDos() const {
    auto dos = toDos(programFolder_);
    if (!dos) return {};
    if (dos->back() != '\\') *dos += '\\';
    return *dos;
}

// An explicit ProgramFolder wins. Otherwise the Windows folder's drive is used (C when Directory
// has no letter). If the program folder lies under that drive, its path there is used; if not,
// TESSARON at that drive's root. Example: with C on /srv/c, a program folder of /srv/c/tools gives
// "C:\tools\", while one elsewhere gives "C:\TESSARON\".
std::string Machine::machineFolderDos() const {
    if (!machineFolder_.empty()) return machineFolder_;
    // When the Windows drive is not mapped at all, the function falls back to programFolderDos
    // below.
    const char winDrive = windowsDir_.size() >= 2 && windowsDir_[1] == ':' ? detail::upperAscii(windowsDir_[0]) : 'C';
    const Drive* d = drive(winDrive);
    if (!d) return programFolderDos();
    if (auto dos = dosUnder(*d, programFolder_)) {
        if (dos->back() != '\\') *dos += '\\';
        return *dos;
    }
    return std::string(1, winDrive) + ":\\TESSARON\\";
}

bool Machine::isHostOnly(char letter) const {
    const Drive* d = drive(letter);
    return d && d->hostOnly;
}

bool Machine::onHostOnlyDrive(const std::string& dosPath) const {
    std::string_view p = trimBlanks(dosPath);
    // Only a path with an explicit drive letter counts; a relative path gives false.
    return p.size() >= 2 && p[1] == ':' && isHostOnly(p[0]);
}

const Drive* Machine::drive(char letter) const {
    // The letter is upper-cased, so lookups ignore case.
    const char up = detail::upperAscii(letter);
    for (const auto& d : drives_)
        if (d.letter == up) return &d;
    return nullptr;
}

bool Machine::isImage(char letter) const {
    const char up = detail::upperAscii(letter);
    // Covers both floppy images (images_) and FAT disk images (diskImages_).
    return images_.count(up) != 0 || diskImages_.count(up) != 0;
}

bool Machine::isDiskImage(char letter) const { return diskImages_.count(detail::upperAscii(letter)) != 0; }

// The byte offset of the FAT partition found at load; 0 for a letter that is not a disk image.
std::int64_t Machine::imageOffset(char letter) const {
    auto it = diskImages_.find(detail::upperAscii(letter));
    return it == diskImages_.end() ? 0 : it->second;
}

// The raw export when there is one, else the disk image itself. Empty for floppy images and for
// folder drives.
fs::path Machine::imageFile(char letter) const {
    const char up = detail::upperAscii(letter);
    if (auto it = served_.find(up); it != served_.end()) return it->second;
    const Drive* d = isDiskImage(up) ? drive(up) : nullptr;
    return d ? d->host : fs::path();
}

// Empty when the letter is not a removable image or no [Boot] line named it.
fs::path Machine::bootSector(char letter) const {
    auto it = images_.find(detail::upperAscii(letter));
    return it == images_.end() ? fs::path() : it->second;
}

// The overlay comes first, and an empty overlay value hides the host variable. Then the host is
// asked with the exact name, and then with any name equal without regard to case. An empty host
// value also counts as unset.
std::optional<std::string> Machine::getEnv(const std::string& name) const {
    auto it = env_.find(upper(name));
    if (it != env_.end()) {
        if (it->second.empty()) return std::nullopt;
        return it->second;
    }
    const char* v = std::getenv(name.c_str());
    if (!v) {
        for (char** e = environ; e && *e; ++e) {
            std::string_view entry = *e;
            std::size_t eq = entry.find('=');
            if (eq != std::string_view::npos && iequals(entry.substr(0, eq), name)) {
                v = *e + eq + 1;
                break;
            }
        }
    }
    if (!v || !*v) return std::nullopt;
    std::string value = v;
    // A host folder (TMP=/tmp) is handed on in its DOS form.
    if (value.front() == '/' && value.find(':') == std::string::npos) return toDos(value);
    return value;
}

void Machine::setEnvOverlay(const std::string& name, const std::string& value) {
    // An empty value unsets the variable, as it does in [Environment].
    env_[upper(name)] = value;
}

// The folder must exist as a directory on the host. cwd_ is stored with a trailing backslash,
// which toHost relies on when it skips the "X:\" prefix.
bool Machine::setCurrentDirectory(const std::string& dosFolder) {
    auto host = toHost(dosFolder);
    if (!host) return false;
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Named from the drive the caller meant, not the one whose folder is the longest
    // prefix: two drives may share a host folder, or one lie inside the other.
    std::string_view given = trimBlanks(dosFolder);
    const Drive* drv = drive(given.size() >= 2 && given[1] == ':' ? given[0] : cwd_[0]);
    auto dos = drv ? dosUnder(*drv, normalHost(*host)) : std::nullopt;
    if (!dos) return false;
    if (dos->back() != '\\') *dos += '\\';
    cwd_ = *dos;
    return true;
}

// A path without a drive uses the current drive. A drive-relative path uses cwd_ only when it
// names the current drive; on any other drive it starts at the root, since no per-drive current
// folder is kept. Example: with cwd_ "C:\A\", "B.TXT" gives [A, B.TXT], and "D:X" gives D's root
// plus X.
std::optional<fs::path> Machine::toHost(const std::string& dosPath) const {
    std::string_view p = trimBlanks(dosPath);
    if (p.empty() || p.find('\0') != std::string_view::npos) return std::nullopt;
    DosParts d;
    std::string_view rest;
    const bool hasDrive = p.size() >= 2 && p[1] == ':';
    if (hasDrive) {
        if (!std::isalpha(static_cast<unsigned char>(p[0]))) return std::nullopt;
        d.drive = detail::upperAscii(p[0]);
        rest = p.substr(2);
    } else {
        if (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/'))
            return std::nullopt;  // UNC names are not served
        if (cwd_.size() < 3) return std::nullopt;
        d.drive = cwd_[0];
        rest = p;
    }
    const bool rooted = !rest.empty() && (rest.front() == '\\' || rest.front() == '/');
    if (!rooted && !cwd_.empty() && cwd_[0] == d.drive) {
        // substr(3) skips the "X:\" prefix of cwd_.
        if (!detail::applyComponents(d.parts, std::string_view(cwd_).substr(3))) return std::nullopt;
    }
    if (!detail::applyComponents(d.parts, rest)) return std::nullopt;
    const Drive* drv = drive(d.drive);
    // The files of a floppy image are no host files: its drive is served by mtools.
    if (!drv || isImage(drv->letter)) return std::nullopt;

    fs::path host = drv->host;
    bool exists = true;  // the folder built so far exists on the host
    for (const std::string& comp : d.parts) {
        if (exists) {
            struct stat st {};
            fs::path exact = host / comp;
            // lstat does not follow links, so a symlink, even a dangling one, counts as the
            // existing name.
            if (::lstat(exact.c_str(), &st) == 0) {
                host = std::move(exact);
                continue;
            }
            if (const auto match = detail::matchEntry(host, comp, detail::NameMatch::CaseOrShort)) {
                host /= *match;
                continue;
            }
            // From here on the components are appended as given, which yields the path for a file
            // or folder not yet made.
            exists = false;
        }
        host /= comp;
    }
    return host;
}

// Resolves a DOS folder through toHost, then a backslash-separated relative name inside it through
// entryHostIn.
std::optional<fs::path> Machine::entryHost(const std::string& dosFolder, const std::string& relative,
                                           EntryMatch match) const {
    auto host = toHost(dosFolder);
    if (!host) return std::nullopt;
    return entryHostIn(std::move(*host), relative, match);
}

// Empty, "." and ".." components are refused, so the result stays inside the folder. Example:
// "a\\b", a trailing backslash or an empty relative name all give nullopt. Unlike toHost, the
// matching ignores case only through the short-name lookup.
std::optional<fs::path> Machine::entryHostIn(fs::path folderHost, const std::string& relative,
                                             EntryMatch match) const {
    std::optional<fs::path> host = std::move(folderHost);
    bool exists = true;  // the folder built so far exists on the host
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('\\', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        fs::path exact = *host / part;
        // An exact match is the name itself whether or not it exists: only a short
        // name needs to know.
        struct stat st {};
        if (match == EntryMatch::Exact || (exists && ::lstat(exact.c_str(), &st) == 0)) {
            *host = std::move(exact);
            continue;
        }
        if (exists) {
            // Only generated short names are tried here; a name that differs from an entry only in
            // case stays unmatched.
            if (const auto alias = detail::matchEntry(*host, part, detail::NameMatch::ShortOnly)) {
                *host /= *alias;
                continue;
            }
        }
        *host = std::move(exact);
        exists = false;
    }
    return host;
}

// A relative host path is made absolute against the process's current folder. Among the drives
// whose host folder contains the path, the one with the longest host string wins; for example, Y
// on the program folder beats Z on /.
std::optional<std::string> Machine::toDos(const fs::path& hostPath) const {
    if (hostPath.empty()) return std::nullopt;
    std::error_code ec;
    fs::path abs = hostPath.is_absolute() ? hostPath : fs::absolute(hostPath, ec);
    if (ec) return std::nullopt;
    abs = normalHost(abs);
    const Drive* best = nullptr;
    std::size_t bestLen = 0;
    for (const auto& d : drives_) {
        auto rel = abs.lexically_relative(d.host);
        if (rel.empty()) continue;
        if (rel != "." && *rel.begin() == "..") continue;
        const std::size_t len = d.host.string().size();
        if (!best || len > bestLen) {
            best = &d;
            bestLen = len;
        }
    }
    if (!best) return std::nullopt;
    return dosUnder(*best, abs);
}

// Accepts at most 11 characters with no control characters and none of the listed punctuation; an
// empty label clears it. Without machine.ini behind it, only the label in memory changes.
bool Machine::setVolumeLabel(char letter, const std::string& label) {
    const char up = detail::upperAscii(letter);
    Drive* drv = nullptr;
    for (auto& d : drives_)
        if (d.letter == up) drv = &d;
    if (!drv) return false;
    if (label.size() > 11) return false;
    for (char c : label) {
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("*?/\\|.,;:+=[]<>\"", c)) return false;
    }
    if (!persistent_) {
        drv->label = label;
        return true;
    }
    const fs::path iniPath = programFolder_ / kMachineIni;
    int err = 0;
    auto text = detail::readTextFile(iniPath, err);
    if (!text) return false;
    auto lines = detail::splitLines(*text);
    bool inDrives = false, done = false;
    for (auto& raw : lines) {
        std::string_view t = trimBlanks(raw);
        bool bad = false;
        if (auto name = sectionOf(t, bad)) {
            inDrives = !bad && iequals(*name, "Drives");
            continue;
        }
        if (!inDrives || t.empty() || t.front() == ';') continue;
        std::size_t eq = t.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trimBlanks(t.substr(0, eq));
        // Only the first [Drives] line for the letter is rewritten.
        if (key.size() != 1 || detail::upperAscii(key[0]) != up) continue;
        std::string_view value = trimBlanks(t.substr(eq + 1));
        std::string_view comment;
        std::string_view bare = stripComment(value);
        if (bare.size() < value.size()) comment = trimBlanks(value.substr(bare.size()));
        DriveFields f = splitDriveValue(bare);
        std::string host = f.host.find(',') != std::string::npos ? "\"" + f.host + "\"" : f.host;
        // The line is rebuilt as host, type, partition, label, host flag and trailing comment. A
        // host holding a comma is quoted again so it parses back the same way.
        std::string line = std::string(key) + " = " + host + ", " +
                           (f.type.empty() ? std::string(typeName(drv->type)) : f.type);
        if (f.partitionGiven) line += ", " + std::string(kPartitionKey) + f.partition;
        if (!label.empty()) line += ", " + label;
        if (f.hostOnly) line += ", " + std::string(kHostFlag);
        if (!comment.empty()) line += "  " + std::string(comment);
        raw = line;
        done = true;
        break;
    }
    if (!done) return false;
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    // The file is written atomically before the label in memory changes, so on a failed write both
    // keep the old label.
    if (writeFileAtomic(iniPath, out)) return false;
    drv->label = label;
    return true;
}

}  // namespace tess::platform
