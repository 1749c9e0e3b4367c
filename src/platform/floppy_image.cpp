#include "platform/floppy_image.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/detail.h"
#include "platform/short_names.h"

extern char** environ;

namespace tess::platform {

namespace fs = std::filesystem;

namespace {

SysError failure(const std::string& text) { return SysError{31, text}; }
SysError notFound() { return SysError{2, "The system cannot find the file specified."}; }

struct Run {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs one mtools command with an argument vector. Its environment is ours without
// any MTOOLS variable or home folder (no ~/.mtoolsrc), plus the settings the
// program relies on: no checks of the image, no lower-case names.
Run mtools(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view v(*e);
        if (v.rfind("MTOOLS", 0) == 0 || v.rfind("HOME=", 0) == 0 || v.rfind("LC_", 0) == 0 ||
            v.rfind("LANG=", 0) == 0)
            continue;
        env.emplace_back(v);
    }
    for (const char* v : {"HOME=/nonexistent", "MTOOLSRC=/dev/null", "MTOOLS_SKIP_CHECK=1",
                          "MTOOLS_LOWER_CASE=0", "MTOOLS_NO_VFAT=0", "LC_ALL=C"})
        env.emplace_back(v);
    std::vector<char*> envp, argv;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = args;
    for (auto& v : a) argv.push_back(v.data());
    argv.push_back(nullptr);

    Run r;
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipeFd[1]);
    if (rc != 0) {
        ::close(pipeFd[0]);
        r.output = args[0] + ": " + std::strerror(rc) + " (is mtools installed?)";
        return r;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFd[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The first line mtools wrote, as the description of a failure.
SysError errorOf(const Run& r, const std::string& what) {
    std::string line = r.output.substr(0, r.output.find('\n'));
    if (line.find("not found") != std::string::npos) return notFound();
    if (line.find("Permission denied") != std::string::npos || line.find("Read-only") != std::string::npos)
        return SysError{19, "The media is write protected."};
    if (line.find("No space") != std::string::npos || line.find("Disk full") != std::string::npos)
        return SysError{112, "There is not enough space on the disk."};
    return failure(what + (line.empty() ? std::string() : ": " + line));
}

std::vector<std::string> cmd(std::initializer_list<std::string> head, const std::string& image,
                             std::initializer_list<std::string> tail) {
    std::vector<std::string> v(head);
    v.insert(v.end(), {"-i", image});
    v.insert(v.end(), tail);
    return v;
}

// An image that cannot be written counts as a write-protected diskette.
// Judged by the permission bits as well, so that root sees a read-only image as
// write-protected too.
std::optional<SysError> writable(const fs::path& image) {
    struct stat st {};
    if (::stat(image.c_str(), &st) != 0) return SysError{21, "The device is not ready."};
    if ((st.st_mode & 0222) == 0 || ::access(image.c_str(), W_OK) != 0)
        return SysError{19, "The media is write protected."};
    return std::nullopt;
}

// QEMU's image locks: open file description byte-range locks on the image file,
// byte 100 + n held by whoever uses permission n, byte 200 + n by whoever lets
// nobody else use it (n: 0 consistent read, 1 write). A running emulator holds
// 100 and 101. While we write we hold them too, and 200 and 201, so that no
// emulator starts on the image meanwhile.
constexpr off_t kQemuPermBase = 100;
constexpr off_t kQemuSharedBase = 200;

struct ImageLock {
    int fd = -1;
    ImageLock() = default;
    ImageLock(const ImageLock&) = delete;
    ImageLock& operator=(const ImageLock&) = delete;
    ~ImageLock() {
        if (fd >= 0) ::close(fd);
    }
};

bool heldByOther(int fd, off_t byte) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool takeShared(int fd, off_t byte) {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

SysError inUse(const fs::path& image) {
    return SysError{32, "The process cannot access the file because it is being used by another process: "
                        "a running emulator holds " + image.string() + "."};
}

// A hard-disk image is refused while an emulator writes it (and, for a write,
// while one has it open at all); a write holds QEMU's locks in `held`.
std::optional<SysError> guardImage(bool disk, const fs::path& image, bool write, ImageLock& held) {
    if (!disk) return std::nullopt;
    held.fd = ::open(image.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (held.fd < 0)
        return write ? writable(image).value_or(SysError{5, "Access is denied."})
                     : SysError{21, "The device is not ready."};
    const bool busy = heldByOther(held.fd, kQemuPermBase + 1) || heldByOther(held.fd, kQemuSharedBase) ||
                      (write && (heldByOther(held.fd, kQemuPermBase) || heldByOther(held.fd, kQemuSharedBase + 1)));
    if (busy) return inUse(image);
    if (!write) return std::nullopt;
    for (off_t b : {kQemuPermBase, kQemuPermBase + 1, kQemuSharedBase, kQemuSharedBase + 1})
        if (!takeShared(held.fd, b)) return inUse(image);
    return std::nullopt;
}

// One entry of "mdir -a": 8+1+3 name columns, size or <DIR>, date, time, long name.
struct DirLine {
    std::string shortName, longName;
    bool folder = false;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
};

std::optional<DirLine> parseDirLine(const std::string& l) {
    if (l.size() < 13 || l[0] == ' ' || l[8] != ' ') return std::nullopt;
    std::istringstream in(l.substr(12));
    std::string sizeTok, date, time;
    if (!(in >> sizeTok >> date >> time)) return std::nullopt;
    if (date.size() != 10 || date[4] != '-') return std::nullopt;
    DirLine d;
    const std::string base(detail::trimBlanks(l.substr(0, 8)));
    std::string ext(detail::trimBlanks(l.substr(9, 3)));
    d.shortName = ext.empty() ? base : base + "." + ext;
    d.folder = sizeTok == "<DIR>";
    if (!d.folder) d.size = std::strtoll(sizeTok.c_str(), nullptr, 10);
    std::string rest;
    std::getline(in, rest);
    if (rest.size() > 1) d.longName = rest.substr(2);  // two blanks before a long name
    while (!d.longName.empty() && d.longName.back() == ' ') d.longName.pop_back();
    struct tm tmv {};
    int hh = 0, mm = 0;
    if (std::sscanf(date.c_str(), "%d-%d-%d", &tmv.tm_year, &tmv.tm_mon, &tmv.tm_mday) == 3 &&
        std::sscanf(time.c_str(), "%d:%d", &hh, &mm) == 2) {
        tmv.tm_year -= 1900;
        tmv.tm_mon -= 1;
        tmv.tm_hour = hh;
        tmv.tm_min = mm;
        tmv.tm_isdst = -1;
        d.mtime = static_cast<std::int64_t>(std::mktime(&tmv));
    }
    return d;
}

// "mattrib" lines: the flags at fixed columns (A at 2, S H R at 5 6 7), then the name.
std::map<std::string, std::uint32_t> parseAttribLines(const std::string& text) {
    std::map<std::string, std::uint32_t> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        const std::size_t at = l.find("::/");
        if (at == std::string::npos || at < 8) continue;
        std::uint32_t a = 0;
        if (l[2] == 'A') a |= AttrArchive;
        if (l[5] == 'S') a |= AttrSystem;
        if (l[6] == 'H') a |= AttrHidden;
        if (l[7] == 'R') a |= AttrReadOnly;
        std::string name = l.substr(at + 3);
        const std::size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        out[detail::upper(name)] = a;
    }
    return out;
}

std::string parentOf(const std::string& mpath) {
    const std::size_t slash = mpath.find_last_of('/');
    return slash <= 2 ? std::string("::/") : mpath.substr(0, slash);
}

std::string leafOf(const std::string& mpath) { return mpath.substr(mpath.find_last_of('/') + 1); }

}  // namespace

std::optional<ImagePath> imagePathOf(const Machine& m, const std::string& dosPath) {
    std::string_view p = detail::trimBlanks(dosPath);
    char letter = 0;
    if (p.size() >= 2 && p[1] == ':') letter = detail::upperAscii(p[0]);
    else if (m.currentDirectory().size() >= 3) letter = m.currentDirectory()[0];
    const Drive* d = letter ? m.drive(letter) : nullptr;
    if (!d || !m.isImage(d->letter)) return std::nullopt;
    ImagePath ip;
    ip.drive = d;
    if (p.size() < 3 || p[1] != ':' || (p[2] != '\\' && p[2] != '/')) return ip;  // not absolute
    std::vector<std::string> parts;
    if (!detail::applyComponents(parts, p.substr(3))) return ip;
    ip.mpath = "::/";
    for (std::size_t k = 0; k < parts.size(); ++k) ip.mpath += (k ? "/" : "") + parts[k];
    ip.root = parts.empty();
    return ip;
}

FloppyImage FloppyImage::diskAt(fs::path file, std::int64_t offset) {
    FloppyImage image(std::move(file));
    image.offset_ = offset;
    image.disk_ = true;
    return image;
}

std::string FloppyImage::spec() const {
    return offset_ > 0 ? file_.string() + "@@" + std::to_string(offset_) : file_.string();
}

FloppyImage imageOf(const Machine& m, const Drive& d) {
    if (m.isDiskImage(d.letter)) return FloppyImage::diskAt(m.imageFile(d.letter), m.imageOffset(d.letter));
    // Only a file of one sector is a boot sector; anything else leaves mformat's own.
    fs::path boot = m.bootSector(d.letter);
    std::error_code ec;
    if (!boot.empty() && !(fs::is_regular_file(boot, ec) && fs::file_size(boot, ec) == 512)) boot.clear();
    return FloppyImage(d.host, boot);
}

bool FloppyImage::formatted() const {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 512) return false;
    return mtools(cmd({"minfo"}, spec(), {"::"})).exitCode == 0;
}

std::optional<std::string> FloppyImage::foreignContents() const {
    if (disk_) return std::nullopt;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return std::nullopt;
    std::string head(kFloppyBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head.find_first_not_of('\0') == std::string::npos || formatted()) return std::nullopt;
    auto at = [&](std::size_t offset, std::string_view magic) {
        return head.size() >= offset + magic.size() && head.compare(offset, magic.size(), magic) == 0;
    };
    // Where each file system keeps its mark.
    if (at(1080, "\x53\xEF")) return "ext2/3/4";
    if (at(3, "NTFS    ")) return "NTFS";
    if (at(3, "EXFAT   ")) return "exFAT";
    if (at(32769, "CD001")) return "ISO 9660";
    if (at(0, "XFSB")) return "XFS";
    if (at(65600, "_BHRfS_M")) return "Btrfs";
    if (at(4086, "SWAPSPACE2") || at(4086, "SWAP-SPACE")) return "Linux swap";
    if (at(0, "hsqs")) return "SquashFS";
    return std::string();
}

std::optional<SysError> FloppyImage::format(const std::string& label) const {
    if (disk_) return SysError{5, "Access is denied."};
    struct stat st {};
    const bool exists = ::stat(file_.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return SysError{5, "Access is denied."};
        if (auto e = writable(file_)) return e;
    } else if (!fs::is_directory(file_.parent_path())) {
        return SysError{3, "The system cannot find the path specified."};
    }
    // A floppy is exactly 1.44 MB; an existing larger file would keep a tail.
    if (exists && st.st_size != kFloppyBytes && ::truncate(file_.c_str(), kFloppyBytes) != 0)
        return SysError{19, "The media is write protected."};
    std::vector<std::string> a = {"mformat", "-i", file_.string(), "-f", "1440"};
    if (!exists) a.push_back("-C");
    if (!label.empty()) a.insert(a.end(), {"-v", label});
    if (!bootSector_.empty()) a.insert(a.end(), {"-B", bootSector_.string()});
    a.push_back("::");
    const Run r = mtools(a);
    if (r.exitCode != 0) return errorOf(r, "mformat");
    return std::nullopt;
}

std::optional<std::uint32_t> FloppyImage::attributes(const std::string& mpath) const {
    if (mpath == "::/") return formatted() ? std::optional<std::uint32_t>(AttrDirectory) : std::nullopt;
    std::vector<FindEntry> found;
    list(parentOf(mpath), leafOf(mpath), found);
    for (const auto& f : found)
        if (detail::upper(f.name) == detail::upper(leafOf(mpath)) ||
            detail::upper(f.shortName) == detail::upper(leafOf(mpath)))
            return f.attributes;
    return std::nullopt;
}

std::optional<SysError> FloppyImage::setAttributes(const std::string& mpath, std::uint32_t attrs) const {
    if (auto e = writable(file_)) return e;
    ImageLock held;
    if (auto e = guardImage(disk_, file_, true, held)) return e;
    auto flag = [&](std::uint32_t bit, const char* on, const char* off) {
        return std::string((attrs & bit) ? on : off);
    };
    const Run r = mtools(cmd({"mattrib"}, spec(),
                             {flag(AttrReadOnly, "+r", "-r"), flag(AttrHidden, "+h", "-h"),
                              flag(AttrSystem, "+s", "-s"), flag(AttrArchive, "+a", "-a"), mpath}));
    if (r.exitCode != 0) return errorOf(r, "mattrib");
    return std::nullopt;
}

std::optional<SysError> FloppyImage::list(const std::string& folderMpath, const std::string& pattern,
                                          std::vector<FindEntry>& out) const {
    if (!formatted()) return SysError{21, "The device is not ready."};
    ImageLock held;
    if (auto e = guardImage(disk_, file_, false, held)) return e;
    const Run dir = mtools(cmd({"mdir", "-a"}, spec(), {folderMpath}));
    if (dir.exitCode != 0) return errorOf(dir, "mdir");
    const std::string glob = folderMpath == "::/" ? "::/*" : folderMpath + "/*";
    const auto attrs = parseAttribLines(mtools(cmd({"mattrib"}, spec(), {glob})).output);
    std::istringstream in(dir.output);
    std::string l;
    while (std::getline(in, l)) {
        auto d = parseDirLine(l);
        if (!d || d->shortName == "." || d->shortName == "..") continue;
        FindEntry f;
        f.shortName = d->shortName;
        f.name = d->longName.empty() ? d->shortName : d->longName;
        if (!dosMatch(pattern, f.name) && !dosMatch(pattern, f.shortName)) continue;
        auto it = attrs.find(detail::upper(f.name));
        f.attributes = it != attrs.end() ? it->second : 0;
        if (d->folder) f.attributes |= AttrDirectory;
        if (f.attributes == 0) f.attributes = AttrNormal;
        f.size = d->size;
        f.mtime = d->mtime;
        out.push_back(std::move(f));
    }
    return std::nullopt;
}

std::optional<SysError> FloppyImage::copyIn(const fs::path& host, const std::string& mpath) const {
    if (auto e = writable(file_)) return e;
    ImageLock held;
    if (auto e = guardImage(disk_, file_, true, held)) return e;
    // A name that fits 8.3 is stored in upper case: a plain DOS entry without a
    // long-name entry beside it, as DOS itself would write it.
    std::string target = mpath;
    const std::string leaf = leafOf(mpath);
    if (detail::fits83(leaf)) target = mpath.substr(0, mpath.size() - leaf.size()) + detail::upper(leaf);
    if (!disk_) {
        const Run r = mtools(cmd({"mcopy", "-o", "-m"}, spec(), {host.string(), target}));
        if (r.exitCode != 0) return errorOf(r, "mcopy");
        return std::nullopt;
    }
    // On a hard disk the file is written under a temporary name and renamed over
    // the old one: a full partition leaves the old file, never part of the new.
    const std::string folder = parentOf(target);
    const std::string temp =
        (folder == "::/" ? folder : folder + "/") + "~TS" + std::to_string(::getpid() % 100000) + ".TMP";
    Run r = mtools(cmd({"mcopy", "-o", "-m"}, spec(), {host.string(), temp}));
    if (r.exitCode == 0) {
        r = mtools(cmd({"mren", "-o"}, spec(), {temp, target}));
        if (r.exitCode == 0) return std::nullopt;
        const SysError e = errorOf(r, "mren");
        mtools(cmd({"mdel"}, spec(), {temp}));
        return e;
    }
    const SysError e = errorOf(r, "mcopy");
    mtools(cmd({"mdel"}, spec(), {temp}));
    return e;
}

std::optional<SysError> FloppyImage::copyOut(const std::string& mpath, const fs::path& host) const {
    ImageLock held;
    if (auto e = guardImage(disk_, file_, false, held)) return e;
    const Run r = mtools(cmd({"mcopy", "-o", "-n", "-m"}, spec(), {mpath, host.string()}));
    if (r.exitCode != 0) return errorOf(r, "mcopy");
    return std::nullopt;
}

std::optional<SysError> FloppyImage::remove(const std::string& mpath) const {
    if (auto e = writable(file_)) return e;
    ImageLock held;
    if (auto e = guardImage(disk_, file_, true, held)) return e;
    const Run r = mtools(cmd({"mdel"}, spec(), {mpath}));
    if (r.exitCode != 0) return errorOf(r, "mdel");
    return std::nullopt;
}

std::optional<SysError> FloppyImage::makeDirectory(const std::string& mpath) const {
    if (auto e = writable(file_)) return e;
    ImageLock held;
    if (auto e = guardImage(disk_, file_, true, held)) return e;
    const Run r = mtools(cmd({"mmd"}, spec(), {mpath}));
    if (r.exitCode != 0) return errorOf(r, "mmd");
    return std::nullopt;
}

std::optional<SysError> FloppyImage::removeDirectory(const std::string& mpath) const {
    if (auto e = writable(file_)) return e;
    ImageLock held;
    if (auto e = guardImage(disk_, file_, true, held)) return e;
    const Run r = mtools(cmd({"mrd"}, spec(), {mpath}));
    if (r.exitCode != 0) return errorOf(r, "mrd");
    return std::nullopt;
}

int FloppyImage::removeLeftoverTemporaries() const {
    if (!disk_) return 0;
    const Run list = mtools(cmd({"mdir", "-/", "-a", "-b"}, spec(), {"::/"}));
    if (list.exitCode != 0) return 0;
    std::vector<std::string> stale;
    std::istringstream in(list.output);
    std::string line;
    while (std::getline(in, line)) {
        const std::string leaf = leafOf(line);
        // "~TS" + a pid below 100000 + ".TMP", as copyIn names them.
        if (leaf.size() < 8 || leaf.size() > 12 || leaf.compare(0, 3, "~TS") != 0 ||
            leaf.compare(leaf.size() - 4, 4, ".TMP") != 0)
            continue;
        const std::string digits = leaf.substr(3, leaf.size() - 7);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        if (::kill(static_cast<pid_t>(std::stol(digits)), 0) == 0) continue;  // may be writing it now
        stale.push_back(line);
    }
    if (stale.empty()) return 0;
    ImageLock held;
    if (guardImage(disk_, file_, true, held)) return 0;
    int removed = 0;
    for (const std::string& mpath : stale)
        if (mtools(cmd({"mdel"}, spec(), {mpath})).exitCode == 0) ++removed;
    return removed;
}

int removeLeftoverTemporaries(const Machine& m) {
    int removed = 0;
    for (const Drive& d : m.drives())
        if (m.isDiskImage(d.letter)) removed += imageOf(m, d).removeLeftoverTemporaries();
    return removed;
}

std::optional<std::int64_t> FloppyImage::freeBytes() const {
    const Run r = mtools(cmd({"mdir", "-a"}, spec(), {"::/"}));
    if (r.exitCode != 0) return std::nullopt;
    // "   1 455 616 bytes free": the digits are grouped by blanks.
    const std::size_t at = r.output.find(" bytes free");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t start = r.output.rfind('\n', at);
    std::string digits;
    for (char c : r.output.substr(start == std::string::npos ? 0 : start, at - start))
        if (c >= '0' && c <= '9') digits += c;
    if (digits.empty()) return std::nullopt;
    return std::strtoll(digits.c_str(), nullptr, 10);
}

std::optional<std::string> FloppyImage::label() const {
    const Run r = mtools(cmd({"mlabel", "-s"}, spec(), {"::"}));
    if (r.exitCode != 0) return std::nullopt;
    const std::string marker = "Volume label is ";
    const std::size_t at = r.output.find(marker);
    if (at == std::string::npos) return std::string();
    std::string l = r.output.substr(at + marker.size());
    l = l.substr(0, l.find('\n'));
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l;
}

std::optional<SysError> FloppyImage::setLabel(const std::string& label) const {
    if (auto e = writable(file_)) return e;
    ImageLock held;
    if (auto e = guardImage(disk_, file_, true, held)) return e;
    const Run r = label.empty() ? mtools(cmd({"mlabel", "-c"}, spec(), {"::"}))
                                : mtools(cmd({"mlabel"}, spec(), {"::" + label}));
    if (r.exitCode != 0) return errorOf(r, "mlabel");
    return std::nullopt;
}

}  // namespace tess::platform
