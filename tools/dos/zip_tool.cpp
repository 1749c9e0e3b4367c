#include "dos/zip_tool.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <system_error>

#include "custom/zip_entry.h"
#include "custom/zip_output.h"
#include "platform/atomic_file.h"
#include "platform/dos_names.h"
#include "platform/files.h"

namespace tess::dos {

namespace {

namespace pf = tess::platform;

// Errorlevels of the DOS tools.
constexpr int kOk = 0;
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

constexpr std::uint32_t kAttrMask = pf::AttrReadOnly | pf::AttrHidden | pf::AttrSystem | pf::AttrArchive;
constexpr std::size_t kChunk = 64 * 1024;

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

std::string zipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string s = zip_error_strerror(&e);
    zip_error_fini(&e);
    return s;
}

// Opens an archive; on failure the text and whether the file was there at all.
ZipPtr openZip(const fs::path& host, int flags, std::string& why, bool& missing) {
    int code = 0;
    zip_t* z = (flags & ZIP_RDONLY) ? zip_open(host.c_str(), flags, &code) : openZipForWriting(host, flags, code);
    missing = !z && code == ZIP_ER_NOENT;
    if (!z) why = zipErrorText(code);
    return ZipPtr(z);
}

// Attribute letters h, r, s of a -j/-J/-w switch; all three when none is given.
std::uint32_t attributeLetters(std::string_view letters, bool& ok) {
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

std::string attributeColumn(std::uint32_t a, bool encrypted) {
    std::string s = "----";
    if (a & pf::AttrSystem) s[0] = 's';
    if (a & pf::AttrHidden) s[1] = 'h';
    s[2] = (a & pf::AttrReadOnly) ? 'r' : 'w';
    if (encrypted) s[3] = '*';
    return s;
}

std::string methodName(zip_uint16_t m) {
    switch (m) {
    case ZIP_CM_STORE: return "Stored";
    case ZIP_CM_DEFLATE: return "Deflatd";
    case ZIP_CM_DEFLATE64: return "Defl64";
    case ZIP_CM_BZIP2: return "BZip2";
    case ZIP_CM_LZMA: return "LZMA";
    case ZIP_CM_XZ: return "XZ";
    case 1: return "Shrunk";
    case 2: case 3: case 4: case 5: return "Reduced";
    case 6: return "Implode";
    default: return "Unknown";
    }
}

int ratioOf(zip_uint64_t length, zip_uint64_t size) {
    if (length == 0 || size >= length) return 0;
    return static_cast<int>(100 - (size * 100 + length - 1) / length);
}

// Every path of a listing and of an extraction matches the file specs given (all when none)
// and none of the exclusions.
struct Selection {
    std::vector<std::string> specs;
    std::vector<std::string> exclusions;

    bool wants(std::string_view name) const {
        auto match = [&](const std::string& p) { return wildMatch(p, name); };
        if (std::any_of(exclusions.begin(), exclusions.end(), match)) return false;
        return specs.empty() || std::any_of(specs.begin(), specs.end(), match);
    }
};

// The part of a stored name a file spec is compared with: its last component.
std::string lastComponent(std::string_view name) {
    std::size_t cut = name.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

// The table of `-v`: framed by lines of dashes, one entry a line, the name last.
int listArchive(Context& ctx, const char* tool, const std::string& archiveDos, const Selection& sel) {
    auto host = ctx.machine.toHost(archiveDos);
    std::string why;
    bool missing = false;
    ZipPtr z = host ? openZip(*host, ZIP_RDONLY | ZIP_CHECKCONS, why, missing) : nullptr;
    if (!z) {
        if (!host || missing) {
            ctx.err << tool << ": (E09) Can't find ZIP file: " << archiveDos << "\n";
            return kUnzipNoArchive;
        }
        ctx.err << tool << ": (E03) " << archiveDos << ": " << why << "\n";
        return kBadArchive;
    }
    std::ostream& o = ctx.out;
    o << " Searching ZIP: " << archiveDos << "\n\n";
    o << " Length  Method    Size  Ratio    Date    Time    CRC-32  Attr  Name\n";
    o << "-------  ------- -------  -----  --------  -----  --------  ----  ----\n";
    zip_uint64_t totalLength = 0, totalSize = 0;
    long count = 0;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    char line[256];
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        // Names are shown as the bytes stored, whatever the UTF-8 flag says.
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) continue;
        std::string name = st.name ? st.name : "";
        if (!sel.wants(lastComponent(name))) continue;
        std::tm tm{};
        std::time_t t = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        localtime_r(&t, &tm);
        const std::uint32_t attrs = zipEntryAttributes(z.get(), static_cast<zip_uint64_t>(i));
        const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        std::snprintf(line, sizeof line, "%7llu  %-7s %7llu  %4d%%  %02d-%02d-%02d  %02d:%02d  %08lx  %s  ",
                      static_cast<unsigned long long>(st.size), methodName(st.comp_method).c_str(),
                      static_cast<unsigned long long>(st.comp_size), ratioOf(st.size, st.comp_size),
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, tm.tm_hour, tm.tm_min,
                      static_cast<unsigned long>(st.crc), attributeColumn(attrs, encrypted).c_str());
        o << line << name << "\n";
        totalLength += st.size;
        totalSize += st.comp_size;
        ++count;
    }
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
    enum class Mode { Add, Update, Freshen, View } mode = Mode::Add;
    int method = ZIP_CM_DEFLATE;
    int level = 6;
    std::uint32_t includeSpecial = 0;  // hidden/system files added only when named by -w
    std::uint32_t maskOnAdd = 0;       // attributes left out of the stored ones (-j)
    Selection selection;               // -x exclusions
};

bool parseZipSwitch(const std::string& sw, ZipOptions& o) {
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
        case 'a': case 'A': o.mode = ZipOptions::Mode::Add; break;
        case 'u': case 'U': o.mode = ZipOptions::Mode::Update; break;
        case 'f': case 'F': o.mode = ZipOptions::Mode::Freshen; break;
        case 'v': case 'V':
            o.mode = ZipOptions::Mode::View;
            rest([](char x) { return std::string_view("bcdenprstBCDENPRST").find(x) != std::string_view::npos; });
            break;
        case 'e': case 'E': {
            if (i >= sw.size()) { o.level = 9; break; }  // bare -e: maximal
            switch (sw[i++]) {
            case '0': o.method = ZIP_CM_STORE; o.level = 0; break;
            case 's': case 'S': o.method = ZIP_CM_DEFLATE; o.level = 1; break;
            case 'f': case 'F': o.method = ZIP_CM_DEFLATE; o.level = 3; break;
            case 'n': case 'N': o.method = ZIP_CM_DEFLATE; o.level = 6; break;
            case 'x': case 'X': o.method = ZIP_CM_DEFLATE; o.level = 9; break;
            default: return false;
            }
            break;
        }
        case 'w': o.includeSpecial |= attributeLetters(rest(isHrs), ok); break;
        case 'W': o.includeSpecial &= ~attributeLetters(rest(isHrs), ok); break;
        case 'j': o.maskOnAdd |= attributeLetters(rest(isHrs), ok); break;
        case 'J': o.maskOnAdd &= ~attributeLetters(rest(isHrs), ok); break;
        case 'p': case 'P':
            // Stored names are always the file's name alone; "-P-" says as much.
            if (i < sw.size() && sw[i] == '-') ++i;
            break;
        case 'x': case 'X':
            if (i >= sw.size()) return false;
            o.selection.exclusions.push_back(sw.substr(i));
            return true;
        case 'b': case 'B': return true;  // temporary archive on another drive: always beside it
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

int addToArchive(Context& ctx, const ZipOptions& opt, const std::string& archiveDos,
                 const std::vector<std::string>& specs) {
    auto archiveHost = ctx.machine.toHost(archiveDos);
    if (!archiveHost) {
        ctx.err << "PKZIP: (E01) Bad ZIP file name: " << archiveDos << "\n";
        return kZipBadName;
    }
    std::vector<std::string> wanted = specs;
    if (wanted.empty()) wanted.push_back("*.*");

    int rc = kOk;
    std::vector<FileToAdd> files;
    for (const std::string& spec : wanted) {
        const std::string folder = splitDosPath(spec).first;
        bool found = false;
        for (const pf::FindEntry& e : pf::findFiles(ctx.machine, spec)) {
            if (e.attributes & pf::AttrDirectory) continue;
            const std::uint32_t special = e.attributes & (pf::AttrHidden | pf::AttrSystem);
            if (special & ~opt.includeSpecial) continue;  // hidden from the tool unless -w
            FileToAdd f;
            // A DOS program reaches a file by its short name, which every file has,
            // also one whose long name holds a "\".
            f.dosPath = folder + (e.shortName.empty() ? e.name : e.shortName);
            auto host = ctx.machine.toHost(f.dosPath);
            if (!host) continue;
            std::error_code ec;
            if (fs::equivalent(*host, *archiveHost, ec)) continue;  // never into itself
            f.host = *host;
            f.storedName = upperAscii(e.shortName.empty() ? e.name : e.shortName);
            // What a DOS program sees is the short name; a device name such as CON
            // would be opened as the device.
            if (!pf::isFatName(f.storedName)) {
                ctx.err << "PKZIP: (W21) Unsafe name skipped: " << f.dosPath << "\n";
                found = true;
                if (rc == kOk) rc = kWarning;
                continue;
            }
            f.attributes = (e.attributes & kAttrMask) & ~opt.maskOnAdd;
            f.mtime = static_cast<std::time_t>(e.mtime);
            found = true;
            auto same = std::find_if(files.begin(), files.end(),
                                     [&](const FileToAdd& g) { return sameName(g.storedName, f.storedName); });
            if (same != files.end()) *same = f;
            else files.push_back(f);
        }
        if (!found) {
            ctx.err << "PKZIP: (W13) File not found: " << spec << "\n";
            rc = kZipFileNotFound;
        }
    }
    if (files.empty()) {
        ctx.err << "PKZIP: (E12) Nothing to do!\n";
        return kZipNothingToDo;
    }

    std::error_code ec;
    const bool existed = fs::exists(*archiveHost, ec);
    std::string why;
    bool missing = false;
    ZipPtr z = openZip(*archiveHost, ZIP_CREATE | ZIP_CHECKCONS, why, missing);
    if (!z) {
        ctx.err << "PKZIP: (Z03) " << archiveDos << ": " << why << "\n";
        return kBadArchive;
    }
    ctx.out << (existed ? "Updating" : "Creating") << " ZIP: " << archiveDos << "\n";

    int added = 0;
    for (const FileToAdd& f : files) {
        // Entries of this name, whatever their case.
        std::vector<zip_uint64_t> same;
        std::time_t storedTime = 0;
        const zip_int64_t n = zip_get_num_entries(z.get(), 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 || !st.name) continue;
            if (sameName(st.name, f.storedName)) {
                same.push_back(static_cast<zip_uint64_t>(i));
                storedTime = std::max(storedTime, st.mtime);
            }
        }
        // Stored times are DOS times: two-second steps.
        const bool newer = f.mtime / 2 > storedTime / 2;
        if (opt.mode == ZipOptions::Mode::Freshen && (same.empty() || !newer)) continue;
        if (opt.mode == ZipOptions::Mode::Update && !same.empty() && !newer) continue;

        if (std::ifstream probe(f.host, std::ios::binary); !probe) {
            ctx.err << "PKZIP: (W18) Can't open file: " << f.dosPath << "\n";
            rc = kZipCantOpenFile;
            continue;
        }
        // A replaced entry is deleted and added anew: none of its old header fields survive.
        for (zip_uint64_t i : same) zip_delete(z.get(), i);
        zip_source_t* src = zip_source_file(z.get(), f.host.c_str(), 0, -1);
        zip_int64_t idx = src ? zip_file_add(z.get(), f.storedName.c_str(), src, ZIP_FL_ENC_CP437) : -1;
        if (idx < 0) {
            if (src) zip_source_free(src);
            ctx.err << "PKZIP: (E03) Can't add " << f.dosPath << ": " << zip_strerror(z.get()) << "\n";
            return kBadArchive;
        }
        const auto u = static_cast<zip_uint64_t>(idx);
        const DosStamp stamp = toDosStamp(f.mtime);
        if (zip_set_file_compression(z.get(), u, opt.method, static_cast<zip_uint32_t>(opt.level)) != 0 ||
            zip_file_set_dostime(z.get(), u, stamp.time, stamp.date, 0) != 0 ||
            zip_file_set_external_attributes(z.get(), u, 0, ZIP_OPSYS_DOS, f.attributes) != 0) {
            ctx.err << "PKZIP: (E03) " << f.dosPath << ": " << zip_strerror(z.get()) << "\n";
            return kBadArchive;
        }
        ctx.out << "  " << (opt.method == ZIP_CM_STORE ? "Storing" : "Deflating") << ": " << f.storedName
                << "\n";
        ++added;
    }
    if (added == 0) {
        ctx.out << "Nothing to do!\n";
        return rc == kOk ? kOk : rc;
    }
    // The whole archive goes to a temporary file beside it, renamed over the old one only
    // when complete, so a failure here leaves the earlier archive as it was.
    if (zip_close(z.get()) != 0) {
        const zip_error_t* e = zip_get_error(z.get());
        const int sys = zip_error_code_system(e);
        ctx.err << "PKZIP: (E14) Error writing " << archiveDos << ": " << zip_strerror(z.get()) << "\n";
        return (sys == ENOSPC || sys == EDQUOT) ? kZipDiskFull : kBadArchive;
    }
    z.release();  // closed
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

// Reads one entry through, checking its CRC and its declared size; each chunk goes to sink
// (which may be null to test only). Empty on success, else the reason.
template <typename Sink>
std::string readEntry(zip_t* z, zip_uint64_t i, zip_uint64_t declaredSize, Sink&& sink) {
    zip_file_t* f = zip_fopen_index(z, i, 0);
    if (!f) return zip_strerror(z);
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, zip_fclose);
    std::vector<char> buf(kChunk);
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
        if (n < 0) return zip_file_strerror(f);
        if (n == 0) break;
        total += static_cast<zip_uint64_t>(n);
        if (total > declaredSize) return "Data longer than its declared size";
        if (!sink(buf.data(), static_cast<std::size_t>(n))) return {};
    }
    if (total != declaredSize) return "Data shorter than its declared size";
    return {};
}

int extractArchive(Context& ctx, const UnzipOptions& opt, const std::string& archiveDos,
                   const std::string& outFolder) {
    auto host = ctx.machine.toHost(archiveDos);
    std::string why;
    bool missing = false;
    ZipPtr z = host ? openZip(*host, ZIP_RDONLY | ZIP_CHECKCONS, why, missing) : nullptr;
    if (!z) {
        if (!host || missing) {
            ctx.err << "PKUNZIP: (E09) Can't find ZIP file: " << archiveDos << "\n";
            return kUnzipNoArchive;
        }
        ctx.err << "PKUNZIP: (E03) " << archiveDos << ": " << why << "\n";
        return kBadArchive;
    }
    if (!opt.password.empty()) zip_set_default_password(z.get(), opt.password.c_str());
    const bool testing = opt.mode == UnzipOptions::Mode::Test;
    if (!testing && !pf::folderExists(ctx.machine, outFolder.empty() ? "." : outFolder)) {
        ctx.err << "PKUNZIP: (E10) Can't find folder: " << outFolder << "\n";
        return kUnzipBadOption;
    }
    ctx.out << "Searching ZIP: " << archiveDos << "\n";

    int rc = kOk;
    long matched = 0;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t si = 0; si < n; ++si) {
        const auto i = static_cast<zip_uint64_t>(si);
        zip_stat_t st;
        if (zip_stat_index(z.get(), i, ZIP_FL_ENC_RAW, &st) != 0 || !st.name || !(st.valid & ZIP_STAT_SIZE)) {
            ctx.err << "PKUNZIP: (W03) Damaged entry " << si + 1 << " skipped\n";
            rc = std::max(rc, kBadArchive);
            continue;
        }
        const std::string stored = st.name;
        if (!stored.empty() && (stored.back() == '/' || stored.back() == '\\')) continue;  // folder
        if (!opt.selection.wants(lastComponent(stored))) continue;
        ++matched;
        auto name = extractionName(stored);
        if (!name) {
            ctx.err << "PKUNZIP: (W21) Unsafe name skipped: " << stored << "\n";
            rc = std::max(rc, kWarning);
            continue;
        }
        const std::uint32_t attrs = zipEntryAttributes(z.get(), i) & kAttrMask;
        std::optional<std::time_t> mtime;
        if (st.valid & ZIP_STAT_MTIME) mtime = st.mtime;

        if (testing) {
            std::string bad = readEntry(z.get(), i, st.size, [](const char*, std::size_t) { return true; });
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
        auto target = ctx.machine.entryHost(outFolder.empty() ? "." : outFolder, *name,
                                            pf::Machine::EntryMatch::ExactOrShortName);
        if (!target) {
            ctx.err << "PKUNZIP: (W10) Bad file name: " << targetDos << "\n";
            rc = std::max(rc, kWarning);
            continue;
        }
        std::error_code ec;
        const auto status = fs::symlink_status(*target, ec);
        const bool exists = !ec && fs::exists(status);
        if (exists && fs::is_directory(status)) {
            ctx.err << "PKUNZIP: (W10) " << targetDos << " is a folder; skipped\n";
            rc = std::max(rc, kWarning);
            continue;
        }
        if (opt.freshen && !exists) continue;
        if (exists && (opt.newerOnly || opt.freshen)) {
            const auto t = fs::last_write_time(*target, ec);
            const auto hostSecs = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
            if (ec || !mtime || *mtime / 2 <= hostSecs / 2) continue;
        } else if (exists && !opt.overwrite) {
            ctx.err << "PKUNZIP: (W14) " << targetDos << " already exists; skipped\n";
            continue;
        }

        // Replaced files take the umask default, as the DOS tool gave them; attributes follow.
        pf::AtomicFile out(*target, pf::WriteMode::DefaultPermissions);
        std::string bad = out.ok() ? readEntry(z.get(), i, st.size, [&](const char* p, std::size_t len) {
            return out.write(p, len);
        })
                                   : std::string();
        if (bad.empty() && !out.ok()) {
            ctx.err << "PKUNZIP: (E50) Can't write " << targetDos << ": " << describeErrno(out.error()) << "\n";
            return out.error() == ENOSPC || out.error() == EDQUOT ? kUnzipDiskFull : kBadArchive;
        }
        if (!bad.empty()) {
            ctx.err << "PKUNZIP: (W07) " << *name << ": " << bad << "\n";
            rc = std::max(rc, kBadArchive);
            continue;
        }
        if ((mtime && !out.setModificationTime(*mtime)) || !out.commit()) {
            ctx.err << "PKUNZIP: (E50) Can't write " << targetDos << ": " << describeErrno(out.error()) << "\n";
            return out.error() == ENOSPC || out.error() == EDQUOT ? kUnzipDiskFull : kBadArchive;
        }
        if (auto e = pf::setAttributes(ctx.machine, targetDos, attrs & ~opt.masked)) {
            ctx.err << "PKUNZIP: (W15) Attributes of " << targetDos << ": " << e->description << "\n";
            rc = std::max(rc, kWarning);
        }
        ctx.out << (st.comp_method == ZIP_CM_STORE ? " Extracting: " : " Inflating: ") << *name << "\n";
    }
    if (matched == 0) {
        ctx.err << "PKUNZIP: (W11) No file(s) found.\n";
        return rc == kOk ? kUnzipNoFiles : rc;
    }
    return rc;
}

}  // namespace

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
