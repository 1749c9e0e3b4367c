#include "dos/zip_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <system_error>

#include "dos/dos_format.h"
#include "dos/image_files.h"
#include "dos/zip_format.h"
#include "platform/atomic_file.h"
#include "platform/dos_names.h"
#include "platform/files.h"

namespace tess::dos {

namespace {

namespace pf = tess::platform;

// Errorlevels of the DOS tools.
constexpr int kOk = 0;
// kWarning and kBadArchive are returned by both tools; the kZip* and kUnzip* values only by their
// own tool, so equal numbers across the two sets do not clash.
constexpr int kWarning = 1;
constexpr int kBadArchive = 3;
constexpr int kZipBadName = 1;
constexpr int kZipNothingToDo = 12;
constexpr int kZipFileNotFound = 13;
constexpr int kZipDiskFull = 14;
constexpr int kZipBadOption = 16;
constexpr int kZipCantOpenFile = 18;
constexpr int kUnzipNoArchive = 9;
constexpr int kUnzipBadOption = 10;
constexpr int kUnzipNoFiles = 11;
constexpr int kUnzipDiskFull = 50;

// Only these four attribute bits pass between host files and archive entries, both when adding and
// when extracting; the folder bit and any others are dropped.
constexpr std::uint32_t kAttrMask = pf::AttrReadOnly | pf::AttrHidden | pf::AttrSystem | pf::AttrArchive;

// Opens an archive to read; on failure the message, and the exit status in rc.
bool openArchive(Context& ctx, const char* tool, const std::string& archiveDos, zip::Reader& reader, int& rc) {
    // A DOS name with no readable host path is reported the same way as an archive file that does
    // not exist: E09 and status 9. Any other failure to open gives E03 and status 3.
    auto host = ctx.files->readable(archiveDos);
    if (host && reader.open(*host)) return true;
    if (!host || reader.missing()) {
        ctx.err << tool << ": (E09) Can't find ZIP file: " << archiveDos << "\n";
        rc = kUnzipNoArchive;
    } else {
        ctx.err << tool << ": (E03) " << archiveDos << ": " << reader.error() << "\n";
        rc = kBadArchive;
    }
    return false;
}

// An entry's DOS date and time as host time; nullopt when they are no valid date.
std::optional<std::time_t> entryTime(const zip::Entry& e) { return fromDosStamp(DosStamp{e.dosDate, e.dosTime}); }

// Attribute letters h, r, s of a -j/-J/-w switch; all three when none is given.
std::uint32_t attributeLetters(std::string_view letters, bool& ok) {
    // Bits of the valid letters are kept even when ok turns false. The callers pass only runs of
    // h/r/s, so there ok stays true.
    std::uint32_t bits = 0;
    ok = true;
    for (char c : letters) {
        switch (c) {
        case 'h': case 'H': bits |= pf::AttrHidden; break;
        case 'r': case 'R': bits |= pf::AttrReadOnly; break;
        case 's': case 'S': bits |= pf::AttrSystem; break;
        default: ok = false;
        }
    }
    return letters.empty() ? (pf::AttrHidden | pf::AttrReadOnly | pf::AttrSystem) : bits;
}

// Four columns: system, hidden, r or w, and * for an encrypted entry. For example, hidden and
// read-only and encrypted gives "-hr*".
std::string attributeColumn(std::uint32_t a, bool encrypted) {
    std::string s = "----";
    if (a & pf::AttrSystem) s[0] = 's';
    if (a & pf::AttrHidden) s[1] = 'h';
    s[2] = (a & pf::AttrReadOnly) ? 'r' : 'w';
    if (encrypted) s[3] = '*';
    return s;
}

// The numbers are the compression method ids of the ZIP format; every name fits the seven-wide
// Method column.
std::string methodName(std::uint16_t m) {
    switch (m) {
    case 0: return "Stored";
    case 8: return "Deflatd";
    case 9: return "Defl64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 95: return "XZ";
    case 1: return "Shrunk";
    case 2: case 3: case 4: case 5: return "Reduced";
    case 6: return "Implode";
    default: return "Unknown";
    }
}

// Percent saved, rounded down, and never negative. For length 1000 and size 333: (33300 + 999) /
// 1000 = 34, so 100 - 34 = 66 (the exact figure is 66.7). Empty or grown entries show 0.
int ratioOf(std::uint64_t length, std::uint64_t size) {
    if (length == 0 || size >= length) return 0;
    return static_cast<int>(100 - (size * 100 + length - 1) / length);
}

// Every path of a listing and of an extraction matches the file specs given (all when none)
// and none of the exclusions.
struct Selection {
    std::vector<std::string> specs;
    std::vector<std::string> exclusions;

    // Exclusions are tested first, so a name both named and excluded is left out.
    bool wants(std::string_view name) const {
        auto match = [&](const std::string& p) { return wildMatch(p, name); };
        if (std::any_of(exclusions.begin(), exclusions.end(), match)) return false;
        return specs.empty() || std::any_of(specs.begin(), specs.end(), match);
    }
};

// The table of `-v`: framed by lines of dashes, one entry a line, the name last.
int listArchive(Context& ctx, const char* tool, const std::string& archiveDos, const Selection& sel) {
    // Always returns kOk once the archive opens, even when no entry matches. The totals count only
    // the entries shown.
    zip::Reader reader;
    int rc = kOk;
    if (!openArchive(ctx, tool, archiveDos, reader, rc)) return rc;
    std::ostream& o = ctx.out;
    o << " Searching ZIP: " << archiveDos << "\n\n";
    o << " Length  Method    Size  Ratio    Date    Time    CRC-32  Attr  Name\n";
    o << "-------  ------- -------  -----  --------  -----  --------  ----  ----\n";
    std::uint64_t totalLength = 0, totalSize = 0;
    long count = 0;
    char line[256];
    for (const zip::Entry& e : reader.entries()) {
        // Names are shown as the bytes stored, whatever the UTF-8 flag says.
        if (!sel.wants(lastComponent(e.name))) continue;
        std::tm tm{};
        // An entry with no valid DOS stamp is shown as time 0 rendered in the host's local zone.
        const std::time_t t = entryTime(e).value_or(0);
        localtime_r(&t, &tm);
        // The name is streamed after the fixed columns, so a long name is not cut by the 256-byte
        // buffer; the year is printed as two digits.
        std::snprintf(line, sizeof line, "%7llu  %-7s %7llu  %4d%%  %02d-%02d-%02d  %02d:%02d  %08lx  %s  ",
                      static_cast<unsigned long long>(e.size), methodName(e.method).c_str(),
                      static_cast<unsigned long long>(e.compressedSize), ratioOf(e.size, e.compressedSize),
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, tm.tm_hour, tm.tm_min,
                      static_cast<unsigned long>(e.crc), attributeColumn(e.dosAttributes(), e.encrypted()).c_str());
        o << line << e.name << "\n";
        totalLength += e.size;
        totalSize += e.compressedSize;
        ++count;
    }
    // The totals line reuses the column widths above; the entry count goes in the Name column.
    o << "-------          -------  -----                                    -------\n";
    std::snprintf(line, sizeof line, "%7llu          %7llu  %4d%%                                    %7ld\n",
                  static_cast<unsigned long long>(totalLength), static_cast<unsigned long long>(totalSize),
                  ratioOf(totalLength, totalSize), count);
    o << line;
    return kOk;
}

// ---------------------------------------------------------------------------------------
// pkzip

struct ZipOptions {
    // Add stores every file found, Update skips existing entries that are not older, Freshen only
    // replaces existing, older entries, and View lists.
    enum class Mode { Add, Update, Freshen, View } mode = Mode::Add;
    std::uint16_t method = zip::kDeflated;
    int level = 6;
    std::uint32_t includeSpecial = 0;  // hidden/system files added only when named by -w
    std::uint32_t maskOnAdd = 0;       // attributes left out of the stored ones (-j)
    Selection selection;               // -x exclusions
};

// One switch may hold several letters, read left to right. For example "ues" sets Update, then -es
// picks deflate level 1.
bool parseZipSwitch(const std::string& sw, ZipOptions& o) {
    std::size_t i = 0;
    while (i < sw.size()) {
        const char c = sw[i++];
        // Consumes the characters after the letter that accept() allows, moving the shared index i
        // so the outer loop resumes past them, and returns that run.
        auto rest = [&](auto accepts) {
            std::size_t b = i;
            while (i < sw.size() && accepts(sw[i])) ++i;
            return std::string_view(sw).substr(b, i - b);
        };
        auto isHrs = [](char x) { return std::string_view("hrsHRS").find(x) != std::string_view::npos; };
        bool ok = true;
        switch (c) {
        case 'a': case 'A': o.mode = ZipOptions::Mode::Add; break;
        case 'u': case 'U': o.mode = ZipOptions::Mode::Update; break;
        case 'f': case 'F': o.mode = ZipOptions::Mode::Freshen; break;
        case 'v': case 'V':
            o.mode = ZipOptions::Mode::View;
            // The listing's sort letters are accepted and ignored.
            rest([](char x) { return std::string_view("bcdenprstBCDENPRST").find(x) != std::string_view::npos; });
            break;
        case 'e': case 'E': {
            // A bare -e only raises the level; the method chosen earlier stays.
            if (i >= sw.size()) { o.level = 9; break; }  // bare -e: maximal
            switch (sw[i++]) {
            case '0': o.method = zip::kStored; o.level = 0; break;
            case 's': case 'S': o.method = zip::kDeflated; o.level = 1; break;
            case 'f': case 'F': o.method = zip::kDeflated; o.level = 3; break;
            case 'n': case 'N': o.method = zip::kDeflated; o.level = 6; break;
            case 'x': case 'X': o.method = zip::kDeflated; o.level = 9; break;
            default: return false;
            }
            break;
        }
        // With no letters after it, -w or -j means all three of h, r and s; -W and -J clear the
        // same bits again.
        case 'w': o.includeSpecial |= attributeLetters(rest(isHrs), ok); break;
        case 'W': o.includeSpecial &= ~attributeLetters(rest(isHrs), ok); break;
        case 'j': o.maskOnAdd |= attributeLetters(rest(isHrs), ok); break;
        case 'J': o.maskOnAdd &= ~attributeLetters(rest(isHrs), ok); break;
        case 'p': case 'P':
            // Stored names are always the file's name alone; "-P-" says as much.
            if (i < sw.size() && sw[i] == '-') ++i;
            break;
        case 'x': case 'X':
            // Everything after -x is one exclusion pattern, so no further letters of this switch
            // are parsed.
            if (i >= sw.size()) return false;
            o.selection.exclusions.push_back(sw.substr(i));
            return true;
        // The rest of the switch is ignored along with -b.
        case 'b': case 'B': return true;  // temporary archive on another drive: always beside it
        // Accepted only for compatibility; they change nothing.
        case 'r': case 'R': case 'k': case 'K': case 'o': case 'O': case 'q': case 'Q':
        case '+': case '-': case '=': break;
        case ')':
            if (i < sw.size() && (sw[i] == '+' || sw[i] == '-')) ++i;
            break;
        default: return false;
        }
        if (!ok) return false;
    }
    return true;
}

struct FileToAdd {
    std::string dosPath;
    std::string storedName;
    fs::path host;
    std::uint32_t attributes = 0;
    std::time_t mtime = 0;
};

// The archive name must map to a writable host path before any files are looked for; otherwise E01
// and status 1.
int addToArchive(Context& ctx, const ZipOptions& opt, const std::string& archiveDos,
                 const std::vector<std::string>& specs) {
    auto archiveHost = ctx.files->writable(archiveDos);
    if (!archiveHost) {
        ctx.err << "PKZIP: (E01) Bad ZIP file name: " << archiveDos << "\n";
        return kZipBadName;
    }
    std::vector<std::string> wanted = specs;
    // Without file specs every file of the current folder is a candidate.
    if (wanted.empty()) wanted.push_back("*.*");

    int rc = kOk;
    std::vector<FileToAdd> files;
    for (const std::string& spec : wanted) {
        // The spec's folder part is put before each found name, so dosPath reaches the file where
        // it was found.
        const std::string folder = splitDosPath(spec).first;
        bool found = false;
        for (const pf::FindEntry& e : pf::findFiles(ctx.machine, spec)) {
            if (e.attributes & pf::AttrDirectory) continue;
            const std::uint32_t special = e.attributes & (pf::AttrHidden | pf::AttrSystem);
            // A file passes only if -w named every special bit it has. For example, a hidden and
            // system file is skipped when only hidden was included.
            if (special & ~opt.includeSpecial) continue;  // hidden from the tool unless -w
            FileToAdd f;
            // A DOS program reaches a file by its short name, which every file has,
            // also one whose long name holds a "\".
            f.dosPath = folder + (e.shortName.empty() ? e.name : e.shortName);
            // Checked twice: once by DOS name, and once by host identity, which also catches a
            // second name for the archive. A failed equivalent() yields false, and the file is
            // kept.
            if (sameName(f.dosPath, archiveDos)) continue;  // never into itself
            auto host = ctx.files->readable(f.dosPath);
            if (!host) continue;
            std::error_code ec;
            if (fs::equivalent(*host, *archiveHost, ec)) continue;
            f.host = *host;
            f.storedName = upperAscii(e.shortName.empty() ? e.name : e.shortName);
            // What a DOS program sees is the short name; a device name such as CON
            // would be opened as the device.
            if (!pf::isFatName(f.storedName)) {
                ctx.err << "PKZIP: (W21) Unsafe name skipped: " << f.dosPath << "\n";
                // Marked found, so the spec does not also earn W13 for a file it did match.
                found = true;
                if (rc == kOk) rc = kWarning;
                continue;
            }
            f.attributes = (e.attributes & kAttrMask) & ~opt.maskOnAdd;
            f.mtime = static_cast<std::time_t>(e.mtime);
            found = true;
            // A later match with the same stored name, by sameName, replaces the earlier choice.
            // Each stored name is then added at most once, from the last spec that found it.
            auto same = std::find_if(files.begin(), files.end(),
                                     [&](const FileToAdd& g) { return sameName(g.storedName, f.storedName); });
            if (same != files.end()) *same = f;
            else files.push_back(f);
        }
        if (!found) {
            ctx.err << "PKZIP: (W13) File not found: " << spec << "\n";
            // Status 13 overrides an earlier warning, and the other specs are still processed.
            rc = kZipFileNotFound;
        }
    }
    if (files.empty()) {
        ctx.err << "PKZIP: (E12) Nothing to do!\n";
        return kZipNothingToDo;
    }

    std::error_code ec;
    // An error while testing existence counts as no archive, so a new one is written.
    const bool existed = fs::exists(*archiveHost, ec);
    zip::Reader old;
    // An existing archive that cannot be read stops everything before any file is written.
    if (existed && !old.open(*archiveHost)) {
        ctx.err << "PKZIP: (Z03) " << archiveDos << ": " << old.error() << "\n";
        return kBadArchive;
    }
    ctx.out << (existed ? "Updating" : "Creating") << " ZIP: " << archiveDos << "\n";

    // Every old entry is kept unless a new file replaces it below.
    std::vector<bool> keep(old.entries().size(), true);
    std::vector<zip::NewFile> added;
    for (const FileToAdd& f : files) {
        // Entries of this name, whatever their case.
        std::vector<std::size_t> same;
        std::time_t storedTime = 0;
        // All unreplaced entries of this name count, and the newest of their stored times is the
        // one compared.
        for (std::size_t i = 0; i < old.entries().size(); ++i) {
            const zip::Entry& e = old.entries()[i];
            if (!keep[i] || !sameName(e.name, f.storedName)) continue;
            same.push_back(i);
            storedTime = std::max(storedTime, entryTime(e).value_or(0));
        }
        // Stored times are DOS times: two-second steps.
        const bool newer = f.mtime / 2 > storedTime / 2;
        // Freshen needs an existing, older entry. Update adds new names always and replaces
        // existing ones only when newer.
        if (opt.mode == ZipOptions::Mode::Freshen && (same.empty() || !newer)) continue;
        if (opt.mode == ZipOptions::Mode::Update && !same.empty() && !newer) continue;

        // The file is opened here only to check that it can be read, and closed at once;
        // writeArchive reads it. On failure the old entries stay and status 18 is set.
        if (const int fd = ::open(f.host.c_str(), O_RDONLY | O_CLOEXEC); fd < 0) {
            ctx.err << "PKZIP: (W18) Can't open file: " << f.dosPath << "\n";
            rc = kZipCantOpenFile;
            continue;
        } else {
            ::close(fd);
        }
        // A replaced entry is dropped and added anew: none of its old header fields survive.
        for (std::size_t i : same) keep[i] = false;
        added.push_back({f.storedName, f.host, toDosStamp(f.mtime), static_cast<std::uint8_t>(f.attributes)});
        ctx.out << "  " << (opt.method == zip::kStored ? "Storing" : "Deflating") << ": " << f.storedName << "\n";
    }
    if (added.empty()) {
        ctx.out << "Nothing to do!\n";
        return rc == kOk ? kOk : rc;
    }
    // The whole archive goes to a temporary file beside it, renamed over the old one only
    // when complete, so a failure here leaves the earlier archive as it was.
    const zip::WriteResult w =
        zip::writeArchive(*archiveHost, existed ? &old : nullptr, keep, added, opt.method, opt.level);
    if (!w.ok) {
        ctx.err << "PKZIP: (E14) Error writing " << archiveDos << ": " << w.why << "\n";
        // A full disk or exceeded quota gives status 14; any other write failure gives 3.
        return (w.systemError == ENOSPC || w.systemError == EDQUOT) ? kZipDiskFull : kBadArchive;
    }
    // Pending host file changes are committed only after the archive is written. The first failure
    // is reported and ends the run: code 112 maps to status 14, anything else to 3.
    for (const HostFiles::Failure& f : ctx.files->commit()) {
        ctx.err << "PKZIP: (E14) Error writing " << f.dosPath << ": " << f.error.description << "\n";
        return f.error.code == 112 ? kZipDiskFull : kBadArchive;
    }
    return rc;
}

// ---------------------------------------------------------------------------------------
// pkunzip

struct UnzipOptions {
    enum class Mode { Extract, Test, View } mode = Mode::Extract;
    bool overwrite = false;
    bool newerOnly = false;
    bool freshen = false;
    // Hidden, read-only and system are not given to extracted files unless -J names them.
    std::uint32_t masked = pf::AttrHidden | pf::AttrReadOnly | pf::AttrSystem;
    std::string password;
    Selection selection;
};

// Parsed like the pkzip switches: letters in sequence, and a trailing run where a letter takes
// one.
bool parseUnzipSwitch(const std::string& sw, UnzipOptions& o) {
    std::size_t i = 0;
    while (i < sw.size()) {
        const char c = sw[i++];
        auto rest = [&](auto accepts) {
            std::size_t b = i;
            while (i < sw.size() && accepts(sw[i])) ++i;
            return std::string_view(sw).substr(b, i - b);
        };
        auto isHrs = [](char x) { return std::string_view("hrsHRS").find(x) != std::string_view::npos; };
        bool ok = true;
        switch (c) {
        case 'o': case 'O': o.overwrite = true; break;
        case 'n': case 'N': o.newerOnly = true; break;
        case 'f': case 'F': o.freshen = true; break;
        case 'J': o.masked &= ~attributeLetters(rest(isHrs), ok); break;
        case 'j': o.masked |= attributeLetters(rest(isHrs), ok); break;
        case 't': case 'T': o.mode = UnzipOptions::Mode::Test; break;
        case 'v': case 'V':
            o.mode = UnzipOptions::Mode::View;
            rest([](char x) { return std::string_view("bcdenprstBCDENPRST").find(x) != std::string_view::npos; });
            break;
        case 'e': case 'E':  // extraction order: every order gives the same files
            rest([](char x) { return std::string_view("cdenpsCDENPS").find(x) != std::string_view::npos; });
            break;
        case 'd': case 'D': break;  // stored folders are not recreated: names alone are extracted
        // The rest of the switch is the password. For example "sabc" gives "abc", and an empty
        // rest gives an empty password.
        case 's': case 'S': o.password = sw.substr(i); return true;
        case 'x': case 'X':
            if (i >= sw.size()) return false;
            o.selection.exclusions.push_back(sw.substr(i));
            return true;
        case '+': case '-': case '=': case '$': case 'q': case 'Q': break;
        case ')':
            if (i < sw.size() && (sw[i] == '+' || sw[i] == '-')) ++i;
            break;
        default: return false;
        }
        if (!ok) return false;
    }
    return true;
}

// Warnings and bad entries raise rc and move on to the next entry. A failed write flushes the
// batch and returns at once.
int extractArchive(Context& ctx, const UnzipOptions& opt, const std::string& archiveDos,
                   const std::string& outFolder) {
    zip::Reader reader;
    int rc = kOk;
    if (!openArchive(ctx, "PKUNZIP", archiveDos, reader, rc)) return rc;
    const bool testing = opt.mode == UnzipOptions::Mode::Test;
    // An empty outFolder means the current directory. Testing writes nothing, so it skips this
    // check.
    if (!testing && !pf::folderExists(ctx.machine, outFolder.empty() ? ctx.machine.currentDirectory() : outFolder)) {
        ctx.err << "PKUNZIP: (E10) Can't find folder: " << outFolder << "\n";
        return kUnzipBadOption;
    }
    ctx.out << "Searching ZIP: " << archiveDos << "\n";

    // Prints E50 and maps the errno: a full disk or quota gives status 50, other errors 3.
    auto cannotWrite = [&](const std::string& targetDos, int error) {
        ctx.err << "PKUNZIP: (E50) Can't write " << targetDos << ": " << describeErrno(error) << "\n";
        return error == ENOSPC || error == EDQUOT ? kUnzipDiskFull : kBadArchive;
    };
    // Holds finished files until flush(), which is called when a target repeats, on a write
    // failure, and at the end; flush() returns a status to fold into rc.
    ExtractedFiles written(ctx.out, cannotWrite);
    long matched = 0;
    for (const zip::Entry& e : reader.entries()) {
        const std::string& stored = e.name;
        // Folder entries are skipped before counting, so an archive of only folders ends with W11.
        if (e.isFolder()) continue;
        if (!opt.selection.wants(lastComponent(stored))) continue;
        // Counted before the name check, so a match skipped as unsafe still keeps W11 away.
        ++matched;
        auto name = extractionName(stored);
        if (!name) {
            ctx.err << "PKUNZIP: (W21) Unsafe name skipped: " << stored << "\n";
            rc = std::max(rc, kWarning);
            continue;
        }
        const std::uint32_t attrs = e.dosAttributes() & kAttrMask;
        const std::optional<std::time_t> mtime = entryTime(e);

        if (testing) {
            // The sink discards the data; read() still checks the declared size and CRC.
            std::string bad = reader.read(e, opt.password, [](const char*, std::size_t) { return true; });
            if (bad.empty()) {
                ctx.out << " Testing: " << *name << "  OK\n";
            } else {
                ctx.err << "PKUNZIP: (W07) " << *name << ": " << bad << "\n";
                rc = std::max(rc, kBadArchive);
            }
            continue;
        }

        const std::string targetDos = outFolder + *name;
        // An entry replaces the file of exactly its name or of that short name, never a
        // case variant: REPORT.TXT and report.txt in one archive stay two files.
        auto target = ctx.files->entryTarget(outFolder, *name, pf::Machine::EntryMatch::ExactOrShortName);
        if (!target) {
            ctx.err << "PKUNZIP: (W10) Bad file name: " << targetDos << "\n";
            rc = std::max(rc, kWarning);
            continue;
        }
        // Looked at once, here: the batch and the writer take what was seen.
        pf::TargetLook look;
        // lstat looks at a symbolic link itself rather than at what it points to.
        look.exists = ::lstat(target->c_str(), &look.st) == 0;
        // When a pending file of the batch already targets this path, the batch is flushed first
        // and the target looked at again. That way a later entry of the same name meets the
        // earlier one on disk.
        if (written.holds(*target, look)) {  // an earlier entry of this name
            rc = std::max(rc, written.flush());
            look.exists = ::lstat(target->c_str(), &look.st) == 0;
        }
        std::error_code ec;
        const bool exists = look.exists;
        // A folder in the way is never replaced, not even with -o.
        if (exists && S_ISDIR(look.st.st_mode)) {
            ctx.err << "PKUNZIP: (W10) " << targetDos << " is a folder; skipped\n";
            rc = std::max(rc, kWarning);
            continue;
        }
        if (opt.freshen && !exists) continue;
        // -n and -f replace only when the entry is newer in two-second steps. For example, entry
        // 1003 against host 1002 gives 501 against 501, so the entry is skipped. An entry with no
        // valid time, or a host time that cannot be read, is skipped too.
        if (exists && (opt.newerOnly || opt.freshen)) {
            const auto t = fs::last_write_time(*target, ec);
            const auto hostSecs = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
            if (ec || !mtime || *mtime / 2 <= hostSecs / 2) continue;
        } else if (exists && !opt.overwrite) {
            ctx.err << "PKUNZIP: (W14) " << targetDos << " already exists; skipped\n";
            continue;
        }

        // Replaced files take the umask default, as the DOS tool gave them; hidden, read-only
        // and system only as -J allows.
        auto file = std::make_unique<pf::AtomicFile>(*target, pf::WriteMode::DefaultPermissions, look);
        pf::AtomicFile& out = *file;
        // The sink returns the write result. A failed write stops the read without a reason, so
        // bad stays empty and the check below catches out.ok() being false. A file that failed to
        // open is never read.
        std::string bad = out.ok() ? reader.read(e, opt.password, [&](const char* p, std::size_t len) {
            return out.write(p, len);
        })
                                   : std::string();
        // A write failure ends the whole extraction after flushing the files already done; the
        // status is the worst of the three.
        if (bad.empty() && !out.ok()) return std::max({rc, written.flush(), cannotWrite(targetDos, out.error())});
        // A bad entry is reported and its file is not added to the batch.
        if (!bad.empty()) {
            ctx.err << "PKUNZIP: (W07) " << *name << ": " << bad << "\n";
            rc = std::max(rc, kBadArchive);
            continue;
        }
        // The time is set only when the entry has a valid one. Attributes are the stored four bits
        // minus those still masked.
        if ((mtime && !out.setModificationTime(*mtime)) || !out.setDosAttributes(attrs & ~opt.masked))
            return std::max({rc, written.flush(), cannotWrite(targetDos, out.error())});
        written.add(std::move(file), targetDos,
                    std::string(e.method == zip::kStored ? " Extracting: " : " Inflating: ") + *name + "\n");
    }
    // The batch is flushed before commit, and each commit failure raises rc: code 112 to status
    // 50, others to 3.
    rc = std::max(rc, written.flush());
    for (const HostFiles::Failure& f : ctx.files->commit()) {
        ctx.err << "PKUNZIP: (E50) Can't write " << f.dosPath << ": " << f.error.description << "\n";
        rc = std::max(rc, f.error.code == 112 ? kUnzipDiskFull : kBadArchive);
    }
    // Status 11 only when nothing else was set; an earlier status is kept instead.
    if (matched == 0) {
        ctx.err << "PKUNZIP: (W11) No file(s) found.\n";
        return rc == kOk ? kUnzipNoFiles : rc;
    }
    return rc;
}

}  // namespace

// Each switch is parsed in turn, and the first invalid one stops with status 16. The first operand
// is the archive, with .ZIP added when it has no extension, and the rest are file specs. For -v
// these become the listing's specs beside any -x exclusions.
int runPkZip(Context& ctx, const std::vector<std::string>& args) {
    const CommandLine cl = splitArguments(args);
    ZipOptions opt;
    for (const std::string& sw : cl.switches) {
        if (!parseZipSwitch(sw, opt)) {
            ctx.err << "PKZIP: (E16) Invalid option: -" << sw << "\n";
            return kZipBadOption;
        }
    }
    if (cl.operands.empty()) {
        ctx.err << "Usage: PKZIP [options] zipfile [files...]\n";
        return kZipBadOption;
    }
    const std::string archive = withDefaultExtension(cl.operands.front(), ".ZIP");
    std::vector<std::string> files(cl.operands.begin() + 1, cl.operands.end());
    if (opt.mode == ZipOptions::Mode::View) {
        Selection sel = opt.selection;
        sel.specs = files;
        return listArchive(ctx, "PKZIP", archive, sel);
    }
    return addToArchive(ctx, opt, archive, files);
}

// After the archive, an operand ending in a backslash or shaped like "D:" is the output folder,
// and the last such operand wins. Every other operand is a file spec.
int runPkUnzip(Context& ctx, const std::vector<std::string>& args) {
    const CommandLine cl = splitArguments(args);
    UnzipOptions opt;
    for (const std::string& sw : cl.switches) {
        if (!parseUnzipSwitch(sw, opt)) {
            ctx.err << "PKUNZIP: (E10) Invalid option: -" << sw << "\n";
            return kUnzipBadOption;
        }
    }
    if (cl.operands.empty()) {
        ctx.err << "Usage: PKUNZIP [options] zipfile [d:outpath\\] [files...]\n";
        return kUnzipBadOption;
    }
    const std::string archive = withDefaultExtension(cl.operands.front(), ".ZIP");
    std::string outFolder;
    for (auto it = cl.operands.begin() + 1; it != cl.operands.end(); ++it) {
        const std::string& a = *it;
        if (a.back() == '\\' || (a.size() == 2 && a[1] == ':')) outFolder = a;
        else opt.selection.specs.push_back(a);
    }
    if (opt.mode == UnzipOptions::Mode::View) return listArchive(ctx, "PKUNZIP", archive, opt.selection);
    return extractArchive(ctx, opt, archive, outFolder);
}

}  // namespace tess::dos
