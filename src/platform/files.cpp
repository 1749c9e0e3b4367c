/*
 * Carries out the machine's file and folder calls on drives that map either to host folders or to
 * floppy images. Most calls first ask imagePathOf whether a DOS path lies on an image drive and
 * hand it to the image object from imageOf. Otherwise they map it to a host path with toHost, use
 * POSIX calls, and turn errno into Windows codes and texts through sysErrorFromErrno and errorFor.
 * Hidden, system and archive bits live in an extended attribute, and read-only lives in the
 * owner's write permission. Calls that change the host tree report it through noteCreated and
 * noteRemoved.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/detail.h"
#include "platform/file_compare.h"
#include "platform/floppy_image.h"
#include "platform/lookup_cache.h"
#include "platform/short_names.h"

namespace tess::platform {

using detail::lower;
using detail::upper;

namespace {

// Name of the extended attribute that stores the DOS attribute bits on host files and folders.
constexpr const char* kDosAttrib = "user.DOSATTRIB";
// Only these three bits go into the attribute, since read-only and directory come from the host
// mode; they are masked both on reading and on writing.
constexpr std::uint32_t kXattrBits = AttrHidden | AttrSystem | AttrArchive;
// Returned by freeSpace when a drive's free space cannot be found; it is the largest signed 32-bit
// value.
constexpr std::int64_t kFreeSpaceUnknown = 2147483647;

SysError err(int code, const char* text) { return SysError{code, text}; }
// Windows code 3, used wherever a folder on the way is missing or a path cannot be mapped at all.
SysError pathNotFound() { return err(3, "The system cannot find the path specified."); }

// ENOENT for a file whose folder is missing is a missing path, as Windows says.
SysError errorFor(int e, const fs::path& p) {
    // Creating C:\NODIR\A.TXT where NODIR is absent fails with ENOENT, and because the parent does
    // not stat as a folder the answer is code 3. A missing A.TXT in an existing folder keeps the
    // file-not-found code 2.
    if (e == ENOENT) {
        struct stat st {};
        fs::path parent = p.parent_path();
        if (!parent.empty() && (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return pathNotFound();
    }
    return sysErrorFromErrno(e);
}

// Parses a Samba-style value such as "0x22" as hexadecimal after the prefix and keeps only
// kXattrBits. A missing attribute, a value of two bytes or fewer, or one without the 0x prefix
// gives 0. One byte of the buffer is kept back for the terminator.
std::uint32_t xattrBits(const fs::path& p) {
    char buf[64];
    ssize_t n = ::getxattr(p.c_str(), kDosAttrib, buf, sizeof buf - 1);
    if (n <= 2) return 0;
    buf[n] = '\0';
    if (buf[0] != '0' || (buf[1] != 'x' && buf[1] != 'X')) return 0;
    return static_cast<std::uint32_t>(std::strtoul(buf + 2, nullptr, 16)) & kXattrBits;
}

// The attribute's value: "0x" and the bits in hexadecimal, as Samba keeps them.
int formatXattrBits(char (&buf)[16], std::uint32_t bits) {
    // snprintf returns the length without the terminator, and that length is what setxattr
    // receives, so the stored value has no trailing zero byte.
    return std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(bits));
}

// Hidden, system and archive; silently not kept where the host has no xattrs.
void writeXattrBits(const fs::path& p, std::uint32_t bits) {
    bits &= kXattrBits;
    // Writing is skipped when the stored bits already match. No bits at all removes the attribute
    // instead of storing "0x0".
    if (bits == xattrBits(p)) return;
    if (bits == 0) {
        ::removexattr(p.c_str(), kDosAttrib);
        return;
    }
    char buf[16];
    const int n = formatXattrBits(buf, bits);
    ::setxattr(p.c_str(), kDosAttrib, buf, static_cast<std::size_t>(n), 0);
}

// The drive letter of a root such as "C:\" ("C", "C:" also; empty = current drive).
std::optional<char> rootLetter(const Machine& m, const std::string& root) {
    // With an empty root the letter is the first character of the current directory, taken as it
    // stands. Otherwise "c", "C:", "C:\" and "C:/" all give 'C', and anything longer, such as
    // "C:\DOS", gives no letter.
    if (root.empty()) {
        if (m.currentDirectory().empty()) return std::nullopt;
        return m.currentDirectory()[0];
    }
    if (!std::isalpha(static_cast<unsigned char>(root[0]))) return std::nullopt;
    if (root.size() == 1) return detail::upperAscii(root[0]);
    if (root[1] != ':') return std::nullopt;
    if (root.size() == 2) return detail::upperAscii(root[0]);
    if (root.size() == 3 && (root[2] == '\\' || root[2] == '/')) return detail::upperAscii(root[0]);
    return std::nullopt;
}

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be stat'ed
// counts as no folder.
bool isFolder(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Stores the bits on an open descriptor. With none of the three bits set nothing is written and
// the call reports success, so the file simply has no attribute.
bool detail::setDosAttributeBits(int fd, std::uint32_t attrs) {
    attrs &= kXattrBits;
    if (attrs == 0) return true;
    char buf[16];
    const int n = formatXattrBits(buf, attrs);
    return ::fsetxattr(fd, kDosAttrib, buf, static_cast<std::size_t>(n), 0) == 0;
}

// rename() that refuses to replace; falls back to a check where the host lacks it.
int detail::renameNoReplace(const fs::path& from, const fs::path& to) {
    // With RENAME_NOREPLACE, renameat2 itself fails with EEXIST when the target exists. EINVAL or
    // ENOSYS means the flag or call is not supported, and then an lstat check, which also sees a
    // dangling link, precedes a plain rename. Returns 0 or an errno value.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

namespace {

// Builds the root "L:\" and joins the parts with backslashes; 'A' with {"DOS","EDIT.COM"} gives
// "A:\DOS\EDIT.COM", and no parts give just "A:\".
std::string dosPartsJoin(char letter, const std::vector<std::string>& parts) {
    std::string out = std::string(1, letter) + ":\\";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out += parts[i];
    }
    return out;
}


}  // namespace

// Case-insensitive glob match with one backtrack point: starP and starN remember the last '*' and
// where in the name it began. On a mismatch the star takes one more character and matching resumes
// after it. For "A*C" against "abc", the '*' is recorded at n=1, 'C' fails on 'b', the star takes
// 'b', and 'C' then matches 'c'. Stars left at the end match nothing.
bool wildMatch(std::string_view pat, std::string_view name) {
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == '?' || detail::lowerAscii(pat[p]) == detail::lowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

bool dosMatch(std::string_view pat, std::string_view name) {
    // Match-all patterns succeed for every name without scanning it.
    if (pat == "*.*" || pat == "*") return true;
    if (wildMatch(pat, name)) return true;
    // "NAME.*" also finds a NAME without extension.
    if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return wildMatch(pat.substr(0, pat.size() - 2), name);
    return false;
}

namespace detail {

// Reads the whole file in 64 KiB pieces and sets e to 0 on success or to the errno value on
// failure. A folder gives EISDIR. Growth past kMaxTextFile gives EFBIG, checked against the bytes
// actually read rather than the stat size, so a file that grows during the read is still bounded.
// Reads interrupted by a signal are retried.
std::optional<std::string> readTextFile(const std::filesystem::path& p, int& e) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        e = errno;
        return std::nullopt;
    }
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            e = EISDIR;
            return std::nullopt;
        }
        // Space is reserved only when the stat size is within the limit, so a huge file is refused
        // before anything large is allocated.
        if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) <= kMaxTextFile)
            out.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            e = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > kMaxTextFile) {
            e = EFBIG;
            ::close(fd);
            return std::nullopt;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    e = 0;
    return out;
}

}  // namespace detail

// Maps a host errno value to the Windows code and message a DOS program expects, and several
// errors share a code: EACCES, EPERM and EISDIR all become 5. Anything not listed becomes 31 with
// the host's own strerror text.
SysError sysErrorFromErrno(int e) {
    switch (e) {
        case ENOENT: return err(2, "The system cannot find the file specified.");
        case ENOTDIR:
        case ELOOP: return pathNotFound();
        case EACCES:
        case EPERM:
        case EISDIR: return err(5, "Access is denied.");
        case ENOSPC:
        case EDQUOT: return err(112, "There is not enough space on the disk.");
        case EEXIST: return err(80, "The file exists.");
        case EROFS: return err(19, "The media is write protected.");
        case ENOTEMPTY: return err(145, "The directory is not empty.");
        case EXDEV: return err(17, "The system cannot move the file to a different disk drive.");
        case EBUSY:
        case ETXTBSY:
            return err(32, "The process cannot access the file because it is being used by another process.");
        case ENAMETOOLONG: return err(206, "The filename or extension is too long.");
        case EMFILE:
        case ENFILE: return err(4, "The system cannot open the file.");
        case EINVAL: return err(87, "The parameter is incorrect.");
        default: return SysError{31, std::strerror(e)};
    }
}

// An image path with an empty mpath has no attributes. On the host stat follows links, so a
// dangling link has none and counts as absent for folderExists and fileExists.
std::optional<std::uint32_t> getAttributes(const Machine& m, const std::string& dosPath) {
    if (auto ip = imagePathOf(m, dosPath))
        return ip->mpath.empty() ? std::nullopt : imageOf(m, *ip->drive).attributes(ip->mpath);
    auto host = m.toHost(dosPath);
    if (!host) return std::nullopt;
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0) return std::nullopt;
    return hostAttributes(*host, st);
}

// Combines the stored hidden, system and archive bits with directory from the mode and read-only
// from a missing owner-write bit. When nothing is set the result is AttrNormal, not 0.
std::uint32_t hostAttributes(const fs::path& p, const struct stat& st) {
    std::uint32_t a = xattrBits(p);
    if (S_ISDIR(st.st_mode)) a |= AttrDirectory;
    if (!(st.st_mode & S_IWUSR)) a |= AttrReadOnly;
    return a == 0 ? AttrNormal : a;
}

std::optional<SysError> setAttributes(const Machine& m, const std::string& dosPath,
                                      std::uint32_t attrs) {
    if (auto ip = imagePathOf(m, dosPath)) {
        // Unmappable image paths and the image root have no attributes that can be set.
        if (ip->mpath.empty() || ip->root) return pathNotFound();
        return imageOf(m, *ip->drive).setAttributes(ip->mpath, attrs);
    }
    auto host = m.toHost(dosPath);
    if (!host) return pathNotFound();
    struct stat st {};
    // A missing file or folder is reported through errorFor, as path-not-found or file-not-found.
    if (::stat(host->c_str(), &st) != 0) return errorFor(errno, *host);
    if (S_ISDIR(st.st_mode)) {
        // A read-only folder means nothing to Windows but would lock it here.
        writeXattrBits(*host, attrs);
        return std::nullopt;
    }
    // Read-only clears every write bit, so 0644 becomes 0444. Clearing read-only adds owner write,
    // plus group and other write as far as the umask allows: 0444 with umask 022 becomes 0644.
    const mode_t cur = st.st_mode & 07777;
    mode_t want = cur;
    if (attrs & AttrReadOnly) want = cur & ~mode_t(0222);
    else if (!(cur & S_IWUSR)) want = cur | S_IWUSR | (0222 & ~processUmask());
    // The extended attribute needs write permission: lift read-only meanwhile.
    const bool lifted = !(cur & S_IWUSR);
    if (lifted && ::chmod(host->c_str(), cur | S_IWUSR) != 0) return errorFor(errno, *host);
    writeXattrBits(*host, attrs);
    // Trace for 0444 without read-only: it was lifted to 0644, the attribute was written, and want
    // is also 0644, so no second chmod runs. For 0644 with read-only nothing is lifted, and the
    // last chmod makes it 0444 once the attribute is written.
    const mode_t now = lifted ? (cur | S_IWUSR) : cur;
    if (want != now && ::chmod(host->c_str(), want) != 0) return errorFor(errno, *host);
    return std::nullopt;
}

bool folderExists(const Machine& m, const std::string& dosPath) {
    auto a = getAttributes(m, dosPath);
    return a && (*a & AttrDirectory);
}

// Anything that exists and is not a folder counts, including other kinds of host files.
bool fileExists(const Machine& m, const std::string& dosPath) {
    auto a = getAttributes(m, dosPath);
    return a && !(*a & AttrDirectory);
}

std::optional<std::int64_t> fileLength(const Machine& m, const std::string& dosPath) {
    // On an image the path itself serves as a findFiles pattern and must yield exactly one entry
    // that is not a folder. A wildcard matching several names, the root or a listing error gives
    // no length.
    if (auto ip = imagePathOf(m, dosPath)) {
        std::vector<FindEntry> found;
        if (ip->mpath.empty() || ip->root || findFiles(m, dosPath, found) || found.size() != 1 ||
            (found[0].attributes & AttrDirectory))
            return std::nullopt;
        return found[0].size;
    }
    auto host = m.toHost(dosPath);
    if (!host) return std::nullopt;
    struct stat st {};
    // Host folders have no length, and stat follows links.
    if (::stat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

// On an image drive the short names are the ones its directory entries hold,
// found folder by folder.
std::string imageShortPath(const Machine& m, const ImagePath& ip, const std::string& dosPath) {
    if (ip.mpath.empty()) return {};
    const FloppyImage image = imageOf(m, *ip.drive);
    std::vector<std::string> parts;
    if (ip.root && !image.formatted()) return {};
    std::string folder = "::/";
    std::vector<std::string> names;
    // The first three characters of mpath are skipped and the rest is split on '/', dropping empty
    // pieces; a rest of "DOCS//READ.ME" gives DOCS and READ.ME.
    for (std::size_t at = 3; at < ip.mpath.size();) {
        const std::size_t slash = std::min(ip.mpath.find('/', at), ip.mpath.size());
        if (slash > at) names.push_back(ip.mpath.substr(at, slash - at));
        at = slash + 1;
    }
    // Each name is listed in its folder with itself as the pattern and compared, ignoring case,
    // with both long and short names, and the last match wins. Its short name extends both the
    // result and the folder for the next step. One missing piece or listing error makes the whole
    // answer empty.
    for (const std::string& name : names) {
        std::vector<FindEntry> found;
        if (image.list(folder, name, found)) return {};
        const FindEntry* hit = nullptr;
        for (const auto& f : found)
            if (detail::upper(f.name) == detail::upper(name) || detail::upper(f.shortName) == detail::upper(name))
                hit = &f;
        if (!hit) return {};
        parts.push_back(hit->shortName);
        folder = (folder == "::/" ? folder : folder + "/") + hit->shortName;
    }
    std::string out = dosPartsJoin(ip.drive->letter, parts);
    const std::string_view given = detail::trimBlanks(dosPath);
    // A trailing separator in the given path is kept, unless the result is a bare root that
    // already ends in one.
    const bool trailing = !given.empty() && (given.back() == '\\' || given.back() == '/');
    if (trailing && out.back() != '\\') out += '\\';
    return out;
}

std::string shortPath(const Machine& m, const std::string& dosPath) {
    if (auto ip = imagePathOf(m, dosPath)) return imageShortPath(m, *ip, dosPath);
    auto host = m.toHost(dosPath);
    if (!host) return {};
    struct stat st {};
    // lstat is used, so a link itself, even a dangling one, still gets a short path.
    if (::lstat(host->c_str(), &st) != 0) return {};
    std::string_view given = detail::trimBlanks(dosPath);
    // The drive is the one named in the path, or else the drive of the current directory.
    char letter = (given.size() >= 2 && given[1] == ':') ? detail::upperAscii(given[0])
                                                        : m.currentDirectory()[0];
    const Drive* d = m.drive(letter);
    if (!d) return {};
    // The path relative to the drive's host folder gives one component per folder level, and "."
    // stands for the drive root, which yields "C:\". Each component is replaced by shortNameOf,
    // asked in the folder that holds it.
    fs::path rel = host->lexically_relative(d->host);
    std::vector<std::string> parts;
    fs::path folder = d->host;
    if (rel != ".") {
        for (const auto& c : rel) {
            std::string name = c.string();
            std::string s = shortNameOf(folder, name);
            if (s.empty()) return {};
            parts.push_back(s);
            folder /= name;
        }
    }
    std::string out = dosPartsJoin(letter, parts);
    const bool trailing = !given.empty() && (given.back() == '\\' || given.back() == '/');
    if (trailing && out.back() != '\\') out += '\\';
    return out;
}

// Image drives report their free bytes, or 0. For host drives only the first three characters
// matter, so "C:\GAMES" asks about "C:\". A path without a drive letter such as "GAMES", an
// unknown drive or a failing statvfs gives kFreeSpaceUnknown.
std::int64_t freeSpace(const Machine& m, const std::string& dosPath) {
    if (auto ip = imagePathOf(m, dosPath)) return imageOf(m, *ip->drive).freeBytes().value_or(0);
    std::string root = dosPath.size() > 3 ? dosPath.substr(0, 3) : dosPath;
    if (root.size() < 2 || root[1] != ':') return kFreeSpaceUnknown;
    auto letter = rootLetter(m, root);
    if (!letter) return kFreeSpaceUnknown;
    const Drive* d = m.drive(*letter);
    if (!d) return kFreeSpaceUnknown;
    struct statvfs sv {};
    if (::statvfs(d->host.c_str(), &sv) != 0) return kFreeSpaceUnknown;
    // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
    // 4096000.
    return static_cast<std::int64_t>(sv.f_bavail) * static_cast<std::int64_t>(sv.f_frsize);
}

std::vector<std::string> logicalDrives(const Machine& m) {
    std::vector<std::string> out;
    // Each drive appears as its root, such as "A:\", in the order that drives() gives them.
    for (const auto& d : m.drives()) out.push_back(std::string(1, d.letter) + ":\\");
    return out;
}

DriveType driveType(const Machine& m, const std::string& root) {
    auto letter = rootLetter(m, root);
    const Drive* d = letter ? m.drive(*letter) : nullptr;
    // A root that names no configured drive is reported as NoRootDir.
    return d ? d->type : DriveType::NoRootDir;
}

std::optional<std::string> volumeLabel(const Machine& m, const std::string& root) {
    // The root is cut to its letter and colon plus a backslash, so "A:" and "A:\" are both asked
    // about as "A:\".
    if (auto ip = imagePathOf(m, root.empty() ? root : root.substr(0, 2) + "\\")) return imageOf(m, *ip->drive).label();
    auto letter = rootLetter(m, root);
    const Drive* d = letter ? m.drive(*letter) : nullptr;
    if (!d || !isFolder(d->host)) return std::nullopt;  // no medium in the drive
    return d->label;
}

// Returns true on success; the image's setLabel returns an error value, hence the negation. A host
// drive whose folder is missing refuses the label like an empty drive.
bool setVolumeLabel(Machine& m, const std::string& root, const std::string& label) {
    if (auto ip = imagePathOf(m, root.empty() ? root : root.substr(0, 2) + "\\")) {
        // The label lives in the image; machine.ini keeps the one it was given.
        return !imageOf(m, *ip->drive).setLabel(label);
    }
    auto letter = rootLetter(m, root);
    const Drive* d = letter ? m.drive(*letter) : nullptr;
    if (!d || !isFolder(d->host)) return false;
    return m.setVolumeLabel(*letter, label);
}

// This form drops any error and returns only the entries found.
std::vector<FindEntry> findFiles(const Machine& m, const std::string& dosPattern) {
    std::vector<FindEntry> out;
    findFiles(m, dosPattern, out);
    return out;
}

// Splits the pattern at its last slash or backslash. "C:\DOS\*.EXE" lists "C:\DOS\" for "*.EXE",
// "C:*.TXT" lists "C:" for "*.TXT", and a bare "*.TXT" lists the current directory. Entries are
// appended to out, which is never cleared here.
std::optional<SysError> findFiles(const Machine& m, const std::string& dosPattern, std::vector<FindEntry>& out) {
    std::string_view p = detail::trimBlanks(dosPattern);
    std::size_t sep = p.find_last_of("\\/");
    std::string folder, pat;
    if (sep != std::string_view::npos) {
        folder = std::string(p.substr(0, sep + 1));
        pat = std::string(p.substr(sep + 1));
    } else if (p.size() >= 2 && p[1] == ':') {
        folder = std::string(p.substr(0, 2));
        pat = std::string(p.substr(2));
    } else {
        folder = m.currentDirectory();
        pat = std::string(p);
    }
    // A pattern that ends in a separator, such as "C:\DOS\", finds nothing and is not an error.
    if (pat.empty()) return std::nullopt;
    if (auto ip = imagePathOf(m, folder)) {
        if (ip->mpath.empty()) return pathNotFound();
        return imageOf(m, *ip->drive).list(ip->mpath, pat, out);
    }
    auto host = m.toHost(folder);
    if (!host) return pathNotFound();
    bool ok = false;
    auto names = detail::listFolder(*host, ok);
    if (!ok) return sysErrorFromErrno(errno);
    // shorts lines up with names index by index, and a name matches when either its long or its
    // short form fits the pattern.
    auto shorts = detail::shortNames(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!dosMatch(pat, names[i]) && !dosMatch(pat, shorts[i])) continue;
        fs::path entry = *host / names[i];
        struct stat st {};
        if (::stat(entry.c_str(), &st) != 0) continue;  // a dangling link
        FindEntry f;
        f.name = names[i];
        f.shortName = shorts[i];
        f.attributes = hostAttributes(entry, st);
        // Folders report size 0, and mtime keeps whole seconds only.
        f.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
        f.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
        out.push_back(std::move(f));
    }
    return std::nullopt;
}

namespace {

// A host file for one copy through an image: a fresh name in the host temporary
// folder, removed when it goes out of scope.
struct ScratchFile {
    // Stays empty when mkstemp could not create the file.
    fs::path path;
    ScratchFile() {
        std::string tmpl = (fs::temp_directory_path() / "tessaron-floppyXXXXXX").string();
        // mkstemp replaces the XXXXXX in place and creates the file, so the name is taken before
        // the descriptor is closed.
        int fd = ::mkstemp(tmpl.data());
        if (fd >= 0) {
            ::close(fd);
            path = tmpl;
        }
    }
    ~ScratchFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

// For a host path this is just the mapped path, with no check that the file exists. For a file on
// an image the data is copied out to a scratch file whose name this object then owns. An empty
// mpath, the image root or a failed copy leaves path_ empty.
HostReadable::HostReadable(const Machine& m, const std::string& dosPath) {
    const auto ip = imagePathOf(m, dosPath);
    if (!ip) {
        path_ = m.toHost(dosPath);
        return;
    }
    if (ip->mpath.empty() || ip->root) return;
    ScratchFile scratch;
    if (scratch.path.empty() || imageOf(m, *ip->drive).copyOut(ip->mpath, scratch.path)) return;
    path_ = scratch.path;
    scratch.path.clear();  // kept until this object goes
    scratch_ = true;
}

// Removes only a scratch copy, never a host file that was reached directly.
HostReadable::~HostReadable() {
    if (scratch_ && path_) ::unlink(path_->c_str());
}

namespace {

// CopyFile where either side is on an image drive: the same refusals as between
// folders, the data through a host scratch file, the source's attributes kept.
std::optional<SysError> copyWithImage(const Machine& m, const std::string& srcDos, const std::string& dstDos,
                                      bool failIfExists, const std::optional<ImagePath>& srcImage,
                                      const std::optional<ImagePath>& dstImage) {
    // The checks run in this order: unmappable image paths, missing source (code 2), source is a
    // folder, destination is a folder, existing destination under failIfExists, and read-only
    // destination. No data moves before all of them pass.
    if ((srcImage && srcImage->mpath.empty()) || (dstImage && dstImage->mpath.empty())) return pathNotFound();
    const auto srcAttrs = getAttributes(m, srcDos);
    if (!srcAttrs) return err(2, "The system cannot find the file specified.");
    if (*srcAttrs & AttrDirectory) return sysErrorFromErrno(EACCES);
    if (auto dstAttrs = getAttributes(m, dstDos)) {
        if (*dstAttrs & AttrDirectory) return sysErrorFromErrno(EACCES);
        if (failIfExists) return sysErrorFromErrno(EEXIST);
        if (*dstAttrs & AttrReadOnly) return sysErrorFromErrno(EACCES);
    }
    ScratchFile scratch;
    fs::path from;
    if (srcImage) {
        // A failed mkstemp is reported from errno.
        if (scratch.path.empty()) return sysErrorFromErrno(errno);
        if (auto e = imageOf(m, *srcImage->drive).copyOut(srcImage->mpath, scratch.path)) return e;
        from = scratch.path;
    } else {
        auto host = m.toHost(srcDos);
        if (!host) return pathNotFound();
        from = *host;
    }
    if (dstImage) {
        if (auto e = imageOf(m, *dstImage->drive).copyIn(from, dstImage->mpath)) return e;
        // On an image destination the copy keeps the source's bits and is also marked archive.
        return imageOf(m, *dstImage->drive).setAttributes(dstImage->mpath, *srcAttrs | AttrArchive);
    }
    auto dst = m.toHost(dstDos);
    if (!dst) return pathNotFound();
    // For a host destination the whole source is read into memory and written atomically. It then
    // gets the source's read-only, hidden, system and archive bits, which setAttributes splits
    // between the mode and the extended attribute.
    std::string bytes;
    {
        std::ifstream in(from, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        // A read error other than end of file becomes EIO, which the default mapping reports as
        // code 31.
        if (!in.good() && !in.eof()) return sysErrorFromErrno(EIO);
        bytes = ss.str();
    }
    if (auto e = writeFileAtomic(*dst, bytes)) return e;
    return setAttributes(m, dstDos, *srcAttrs & (AttrReadOnly | AttrHidden | AttrSystem | AttrArchive));
}

}  // namespace

// For a host-to-host copy the destination is resolved through its links, so the file a link points
// to is written. The data goes through AtomicFile, which is given the source's permission bits and
// its access and modification times before commit. commit is allowed to replace only when
// failIfExists is false.
std::optional<SysError> copyFile(const Machine& m, const std::string& srcDos,
                                 const std::string& dstDos, bool failIfExists) {
    const auto srcImage = imagePathOf(m, srcDos);
    const auto dstImage = imagePathOf(m, dstDos);
    if (srcImage || dstImage) return copyWithImage(m, srcDos, dstDos, failIfExists, srcImage, dstImage);
    auto src = m.toHost(srcDos);
    auto dst = m.toHost(dstDos);
    if (!src || !dst) return pathNotFound();
    const fs::path target = detail::followLinks(*dst);
    struct stat ss {}, ds {};
    if (::stat(src->c_str(), &ss) != 0) return errorFor(errno, *src);
    if (S_ISDIR(ss.st_mode)) return sysErrorFromErrno(EACCES);
    const bool dExists = ::stat(target.c_str(), &ds) == 0;
    if (dExists) {
        // Copying a file onto itself, meaning the same device and inode even under another name,
        // is refused with sharing error 32.
        if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) return sysErrorFromErrno(EBUSY);
        if (S_ISDIR(ds.st_mode)) return sysErrorFromErrno(EACCES);
        if (failIfExists) return sysErrorFromErrno(EEXIST);
        if (!(ds.st_mode & S_IWUSR)) return sysErrorFromErrno(EACCES);  // read-only destination
    }
    // The target's folder must already exist, because the copy never creates folders.
    if (!isFolder(target.parent_path())) return pathNotFound();

    int in = ::open(src->c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errorFor(errno, *src);
    AtomicFile out(target);
    if (!out.ok()) {
        ::close(in);
        return errorFor(out.error(), target);
    }
    std::vector<char> buf(1 << 18);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(in);
            return sysErrorFromErrno(errno);
        }
        if (n == 0) break;
        if (!out.write(buf.data(), static_cast<std::size_t>(n))) break;
    }
    ::close(in);
    // Only the 0777 permission bits are passed on; setuid, setgid and sticky bits are dropped.
    out.setPermissions(ss.st_mode & 0777);
    if (!out.copyTimesAndAttributesFrom(*src, ss.st_atim, ss.st_mtim) || !out.commit(!failIfExists)) return sysErrorFromErrno(out.error());
    return std::nullopt;
}

std::optional<SysError> deleteFile(const Machine& m, const std::string& dosPath) {
    if (auto ip = imagePathOf(m, dosPath)) {
        auto a = getAttributes(m, dosPath);
        if (!a) return err(2, "The system cannot find the file specified.");
        // On an image, folders and read-only files are refused with access denied before anything
        // is removed.
        if (*a & (AttrDirectory | AttrReadOnly)) return sysErrorFromErrno(EACCES);
        return imageOf(m, *ip->drive).remove(ip->mpath);
    }
    auto host = m.toHost(dosPath);
    if (!host) return pathNotFound();
    struct stat st {};
    // lstat is used, so a symbolic link is removed and its target stays. The read-only test
    // applies only to regular files, so a link is removed whatever its mode.
    if (::lstat(host->c_str(), &st) != 0) return errorFor(errno, *host);
    if (S_ISDIR(st.st_mode)) return sysErrorFromErrno(EACCES);
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return sysErrorFromErrno(EACCES);
    if (::unlink(host->c_str()) != 0) return errorFor(errno, *host);
    noteRemoved(*host);
    return std::nullopt;
}

std::optional<SysError> createDirectory(const Machine& m, const std::string& dosPath) {
    if (auto ip = imagePathOf(m, dosPath)) {
        if (ip->mpath.empty() || ip->root) return pathNotFound();
        // An existing file or folder of that name gives Windows code 183.
        if (getAttributes(m, dosPath)) return err(183, "Cannot create a file when that file already exists.");
        return imageOf(m, *ip->drive).makeDirectory(ip->mpath);
    }
    auto host = m.toHost(dosPath);
    if (!host) return pathNotFound();
    if (::mkdir(host->c_str(), 0777) != 0) {
        if (errno == EEXIST) return err(183, "Cannot create a file when that file already exists.");
        // ENOENT from mkdir means a folder on the way is missing.
        if (errno == ENOENT) return pathNotFound();
        return errorFor(errno, *host);
    }
    noteCreated(host->native());
    return std::nullopt;
}

// Creates a folder after first creating every missing parent, recursing on the parent. Trailing
// backslashes are dropped, but never below three characters. "C:\A\B\" becomes "C:\A\B", whose
// parent is "C:\A". That cut is at index 2, so its parent is "C:\" with the backslash kept, and
// the root is its own parent and is not created again.
std::optional<SysError> createFolders(const Machine& m, const std::string& dosFolder) {
    if (folderExists(m, dosFolder)) return std::nullopt;
    std::string folder = dosFolder;
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    const std::size_t cut = folder.find_last_of('\\');
    if (cut != std::string::npos && cut >= 2) {
        const std::string parent = folder.substr(0, cut == 2 ? 3 : cut);
        if (parent != folder)
            if (auto e = createFolders(m, parent)) return e;
    }
    auto e = createDirectory(m, folder);
    // If creation fails but the folder exists afterwards, for example because it was made
    // meanwhile, the call still succeeds.
    if (e && folderExists(m, folder)) return std::nullopt;
    return e;
}

std::optional<SysError> removeDirectory(const Machine& m, const std::string& dosPath) {
    if (auto ip = imagePathOf(m, dosPath)) {
        if (ip->mpath.empty() || ip->root) return sysErrorFromErrno(EACCES);
        return imageOf(m, *ip->drive).removeDirectory(ip->mpath);
    }
    auto host = m.toHost(dosPath);
    if (!host) return pathNotFound();
    for (const auto& d : m.drives())
        if (d.host == *host) return sysErrorFromErrno(EACCES);  // a drive root
    // rmdir on a file gives ENOTDIR, which Windows reports as code 267.
    if (::rmdir(host->c_str()) != 0) {
        if (errno == ENOTDIR) return err(267, "The directory name is invalid.");
        return errorFor(errno, *host);
    }
    noteRemoved(*host);
    return std::nullopt;
}

std::optional<SysError> moveFile(const Machine& m, const std::string& srcDos,
                                 const std::string& dstDos) {
    // Moves that involve an image are done as a copy followed by a delete. An existing destination
    // is refused first, and the copy refuses to overwrite. A read-only source is made writable
    // because deleteFile refuses read-only files. If the delete then fails, the copy stays.
    if (imagePathOf(m, srcDos) || imagePathOf(m, dstDos)) {
        if (getAttributes(m, dstDos)) return err(183, "Cannot create a file when that file already exists.");
        if (auto ce = copyFile(m, srcDos, dstDos, true)) return ce;
        if (auto a = getAttributes(m, srcDos); a && (*a & AttrReadOnly)) setAttributes(m, srcDos, *a & ~AttrReadOnly);
        return deleteFile(m, srcDos);
    }
    auto src = m.toHost(srcDos);
    auto dst = m.toHost(dstDos);
    if (!src || !dst) return pathNotFound();
    struct stat ss {}, ds {};
    if (::lstat(src->c_str(), &ss) != 0) return errorFor(errno, *src);
    // lstat is used, so even a dangling link at the destination blocks the move.
    if (::lstat(dst->c_str(), &ds) == 0)
        return err(183, "Cannot create a file when that file already exists.");
    if (!isFolder(dst->parent_path())) return pathNotFound();
    // The rename refuses to replace, so a destination that appears after the check above still
    // gives code 183.
    int e = detail::renameNoReplace(*src, *dst);
    if (e == 0) {
        noteRemoved(*src);
        noteCreated(dst->native());
        return std::nullopt;
    }
    if (e == EEXIST) return err(183, "Cannot create a file when that file already exists.");
    // Only a file moved across devices falls back to copying; a folder across devices returns code
    // 17.
    if (e != EXDEV || S_ISDIR(ss.st_mode)) return sysErrorFromErrno(e);
    if (auto ce = copyFile(m, srcDos, dstDos, true)) return ce;
    // The source goes only once its copy is known whole; otherwise the copy goes.
    if (!sameContents(m, srcDos, dstDos)) {
        ::unlink(dst->c_str());
        noteRemoved(*dst);
        return err(23, "Data error (cyclic redundancy check).");
    }
    // If the source cannot be removed, the copy is removed again so that the file exists only
    // once, and the source's error is reported.
    if (::unlink(src->c_str()) != 0) {
        const int e = errno;
        ::unlink(dst->c_str());
        noteRemoved(*dst);
        return errorFor(e, *src);
    }
    noteRemoved(*src);
    return std::nullopt;
}

// On an image the bytes first go to an owner-only scratch file, which the image copies in and then
// marks archive. On the host they are written atomically with default permissions.
std::optional<SysError> writeFile(const Machine& m, const std::string& dosPath, const std::string& bytes) {
    if (auto ip = imagePathOf(m, dosPath)) {
        if (ip->mpath.empty() || ip->root) return pathNotFound();
        ScratchFile scratch;
        if (scratch.path.empty()) return sysErrorFromErrno(errno);
        if (auto e = writeFileAtomic(scratch.path, bytes, WriteMode::OwnerOnly)) return e;
        if (auto e = imageOf(m, *ip->drive).copyIn(scratch.path, ip->mpath)) return e;
        return imageOf(m, *ip->drive).setAttributes(ip->mpath, AttrArchive);
    }
    auto host = m.toHost(dosPath);
    if (!host) return pathNotFound();
    return writeFileAtomic(*host, bytes, WriteMode::DefaultPermissions);
}

// Reads size bytes at offset with pread, which leaves the descriptor's position alone, and repeats
// after short reads and interrupts. Returns the count read, smaller than size only at end of file,
// or -1 on an error even when some bytes were already read.
std::int64_t readAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
    auto* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

}  // namespace tess::platform
