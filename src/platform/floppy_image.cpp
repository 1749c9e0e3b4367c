#include "platform/floppy_image.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/detail.h"
#include "platform/lock_holder.h"
#include "platform/program_output.h"
#include "platform/short_names.h"

extern char** environ;

namespace tess::platform {

namespace fs = std::filesystem;

namespace {

SysError failure(const std::string& text) { return SysError{31, text}; }
SysError notFound() { return SysError{2, "The system cannot find the file specified."}; }

using Run = ProgramOutput;

// Runs one mtools command with an argument vector. Its environment is ours without
// any MTOOLS variable or home folder (no ~/.mtoolsrc), plus the settings the
// program relies on: no checks of the image, no lower-case names.
// Folder listings of images, kept for the run of one operation: a system backup asks
// for the attributes of a dozen files of one folder, each a listing of two mtools
// processes. A listing is used again only while the image file is unchanged (same
// inode, size and modification time), no mtools command that may write has run here
// and no child process has ended since (a DOS tool writes images from its own
// process), and for at most two seconds, against changes from outside.
struct FolderListing {
    std::string dir;    // "mdir -a" output
    std::string attrs;  // "mattrib" output
};

std::atomic<std::uint64_t> imageWrites{0};
std::atomic<std::chrono::system_clock::time_point> writerStarted{};

struct CachedListing {
    struct stat file{};
    std::uint64_t writes = 0;
    std::chrono::steady_clock::time_point at;
    FolderListing listing;
};

std::mutex listingsMutex;
std::map<std::string, CachedListing>& listings() {
    static std::map<std::string, CachedListing> kept;
    return kept;
}

constexpr std::chrono::seconds kListingKept{2};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// mdir, minfo, mtype, mattrib without flags and mcopy to the host only read.
bool onlyReads(const std::vector<std::string>& args) {
    if (args.empty()) return true;
    const std::string& tool = args.front();
    if (tool == "mdir" || tool == "minfo" || tool == "mtype") return true;
    if (tool == "mattrib") {
        static const std::vector<std::string> kSets = {"+r", "-r", "+h", "-h", "+s", "-s", "+a", "-a"};
        return std::none_of(args.begin() + 1, args.end(), [](const std::string& a) {
            return std::find(kSets.begin(), kSets.end(), a) != kSets.end();
        });
    }
    if (tool == "mcopy") return args.back().rfind("::", 0) != 0;
    return false;
}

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
    const bool writes = !onlyReads(args);
    if (writes) ++imageWrites;
    ProgramOutput r = runProgram(args, env);
    if (writes) ++imageWrites;
    if (r.spawnError != 0) r.output += " (is mtools installed?)";
    return r;
}

std::string listingKey(const std::string& spec, const std::string& folder) { return spec + '\n' + folder; }

// The image file and the write count as they were before a listing began. None for
// an export over FUSE: its times need not move when it is written.
std::optional<CachedListing> stampOf(const fs::path& file) {
    constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;
    CachedListing c;
    c.writes = imageWrites.load();
    struct statfs fsInfo {};
    if (::statfs(file.c_str(), &fsInfo) != 0 || fsInfo.f_type == kFuseMagic) return std::nullopt;
    if (::stat(file.c_str(), &c.file) != 0) return std::nullopt;
    c.at = std::chrono::steady_clock::now();
    return c;
}

bool listingKept(const fs::path& file, const std::string& spec, const std::string& folder, FolderListing& out) {
    const auto now = stampOf(file);
    if (!now) return false;
    const std::lock_guard lock(listingsMutex);
    auto& kept = listings();
    const auto it = kept.find(listingKey(spec, folder));
    if (it == kept.end()) return false;
    const CachedListing& c = it->second;
    if (c.writes != now->writes || !sameFile(c.file, now->file) || now->at - c.at > kListingKept) {
        kept.erase(it);
        return false;
    }
    out = c.listing;
    return true;
}

void keepListing(const std::string& spec, const std::string& folder, CachedListing before,
                 const FolderListing& listing) {
    if (before.writes != imageWrites.load()) return;  // written meanwhile: not worth keeping
    before.listing = listing;
    const std::lock_guard lock(listingsMutex);
    auto& kept = listings();
    if (kept.size() > 256) kept.clear();
    kept[listingKey(spec, folder)] = std::move(before);
}


// The first line mtools wrote, as the description of a failure.
SysError errorOf(const Run& r, const std::string& what) {
    std::string line = r.output.substr(0, r.output.find('\n'));
    if (line.find("not found") != std::string::npos) return notFound();
    if (line.find("Permission denied") != std::string::npos || line.find("Read-only") != std::string::npos)
        return SysError{19, "The media is write protected."};
    // A copy of several files says so after the name of the one that did not fit.
    if (r.output.find("No space") != std::string::npos || r.output.find("Disk full") != std::string::npos)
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

// Names the holder where /proc lets us see it.
SysError inUse(const fs::path& image) {
    const auto holder = lockHolder(image);
    return SysError{32, "The process cannot access the file because it is being used by another process: "
                        "a running emulator holds " + image.string() + (holder ? ": " + *holder : std::string()) +
                        "."};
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

// "mattrib" lines: the flags at fixed columns (A at 2, S H R at 5 6 7), then the
// path, here keyed in upper case as mtools wrote it.
std::map<std::string, std::uint32_t> parseAttribPaths(const std::string& text) {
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
        out[detail::upper(l.substr(at))] = a;
    }
    return out;
}

// The same keyed by the last component alone (the lines of one folder).
std::map<std::string, std::uint32_t> parseAttribLines(const std::string& text) {
    std::map<std::string, std::uint32_t> out;
    for (const auto& [path, bits] : parseAttribPaths(text)) out[path.substr(path.find_last_of('/') + 1)] = bits;
    return out;
}

std::string parentOf(const std::string& mpath) {
    const std::size_t slash = mpath.find_last_of('/');
    return slash <= 2 ? std::string("::/") : mpath.substr(0, slash);
}

std::string leafOf(const std::string& mpath) { return mpath.substr(mpath.find_last_of('/') + 1); }

}  // namespace

void imageWriterStarting() { writerStarted = std::chrono::system_clock::now(); }

// A write the child made shows as an image time no earlier than its start less the
// file system's clock step; a listing of an image last written well before that start
// is still checked against the image's time when it is used. The rest go.
void imageWriterEnded() {
    constexpr std::chrono::milliseconds kClockStep{50};
    const auto since = writerStarted.load() - kClockStep;
    const std::lock_guard lock(listingsMutex);
    auto& kept = listings();
    for (auto it = kept.begin(); it != kept.end();) {
        const auto& m = it->second.file.st_mtim;
        const std::chrono::system_clock::time_point written{std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(m.tv_sec) + std::chrono::nanoseconds(m.tv_nsec))};
        it = written >= since ? kept.erase(it) : std::next(it);
    }
}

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
    ImageLock held;
    if (auto e = guardImage(disk_, file_, false, held)) return e;
    // Whether the image holds a file system at all is asked only when the listing
    // fails: a listing is asked for far more often than it fails.
    FolderListing listing;
    if (!listingKept(file_, spec(), folderMpath, listing)) {
        const auto before = stampOf(file_);
        const Run dir = mtools(cmd({"mdir", "-a"}, spec(), {folderMpath}));
        if (dir.exitCode != 0) return formatted() ? errorOf(dir, "mdir") : SysError{21, "The device is not ready."};
        const std::string glob = folderMpath == "::/" ? "::/*" : folderMpath + "/*";
        listing = {dir.output, mtools(cmd({"mattrib"}, spec(), {glob})).output};
        if (before) keepListing(spec(), folderMpath, *before, listing);
    }
    const auto attrs = parseAttribLines(listing.attrs);
    std::istringstream in(listing.dir);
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

namespace {

// A temporary entry in an image is journalled while it may exist, so that a
// later start removes it when this process is killed meanwhile.
struct TemporaryClaim {
    TemporaryClaim(fs::path image, std::int64_t offset, std::string mpath)
        : image(std::move(image)), offset(offset), mpath(std::move(mpath)) {
        claimImageTemporary(this->image, this->offset, this->mpath);
    }
    ~TemporaryClaim() { releaseImageTemporary(image, offset, mpath); }
    TemporaryClaim(const TemporaryClaim&) = delete;
    TemporaryClaim& operator=(const TemporaryClaim&) = delete;
    fs::path image;
    std::int64_t offset;
    std::string mpath;
};

// "~TSnnnnn.TMP" holds the last five digits of its writer's pid: nnnnn, else nullopt.
std::optional<long> temporaryNumber(const std::string& name) {
    const std::string u = detail::upper(name);
    if (u.size() < 9 || u.size() > 12 || u.rfind("~TS", 0) != 0 || u.compare(u.size() - 4, 4, ".TMP") != 0)
        return std::nullopt;
    const std::string digits = u.substr(3, u.size() - 7);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// Whether a running process could have written a temporary entry of this number.
bool numberInUse(long number) {
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::strtol(n.c_str(), nullptr, 10) % 100000 == number) return true;
    }
    return ec.value() != 0;  // unknown: keep it
}

}  // namespace

std::string FloppyImage::temporaryName() { return "~TS" + std::to_string(::getpid() % 100000) + ".TMP"; }

bool FloppyImage::removeLeftover(const std::string& mpath, pid_t pid) const {
    const std::size_t slash = mpath.find_last_of('/');
    if (slash == std::string::npos || temporaryNumber(mpath.substr(slash + 1)) != pid % 100000) return false;
    if (writable(file_)) return false;
    ImageLock held;
    if (guardImage(disk_, file_, true, held)) return false;
    // A file or a folder: one of the two removals finds it.
    if (mtools(cmd({"mdel"}, spec(), {mpath})).exitCode == 0) return true;
    return mtools(cmd({"mdeltree"}, spec(), {mpath})).exitCode == 0;
}

int FloppyImage::removeLeftoversEverywhere() const {
    const Run r = mtools(cmd({"mdir", "-/", "-a", "-b"}, spec(), {"::/"}));
    if (r.exitCode != 0) return 0;
    int removed = 0;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.ends_with('/')) line.pop_back();  // folders are listed with a slash
        const auto number = temporaryNumber(leafOf(line));
        if (!number || numberInUse(*number)) continue;
        if (removeLeftover(line, static_cast<pid_t>(*number))) ++removed;
    }
    return removed;
}

namespace {

// A name that fits 8.3 is stored in upper case: a plain DOS entry without a
// long-name entry beside it, as DOS itself would write it.
std::string storedName(const std::string& mpath) {
    const std::string leaf = leafOf(mpath);
    if (!detail::fits83(leaf)) return mpath;
    return mpath.substr(0, mpath.size() - leaf.size()) + detail::upper(leaf);
}

// This process's temporary entry in the folder of `target`.
std::string temporaryBeside(const std::string& target) {
    const std::string folder = parentOf(target);
    return (folder == "::/" ? folder : folder + "/") + FloppyImage::temporaryName();
}

}  // namespace

std::optional<SysError> FloppyImage::copyIn(const fs::path& host, const std::string& mpath) const {
    if (auto e = writable(file_)) return e;
    ImageLock held;
    if (auto e = guardImage(disk_, file_, true, held)) return e;
    const std::string target = storedName(mpath);
    if (!disk_) {
        const Run r = mtools(cmd({"mcopy", "-o", "-m"}, spec(), {host.string(), target}));
        if (r.exitCode != 0) return errorOf(r, "mcopy");
        return std::nullopt;
    }
    // On a hard disk the file is written under a temporary name and renamed over
    // the old one: a full partition leaves the old file, never part of the new.
    const std::string temp = temporaryBeside(target);
    const TemporaryClaim claim(file_, offset_, temp);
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

std::optional<SysError> FloppyImage::putNew(const fs::path& host, const std::string& mpath) const {
    if (auto e = writable(file_)) return e;
    ImageLock held;
    if (auto e = guardImage(disk_, file_, true, held)) return e;
    const std::string target = storedName(mpath);
    const std::string temp = temporaryBeside(target);
    const TemporaryClaim claim(file_, disk_ ? offset_ : -1, temp);
    auto fail = [&](const Run& r, const std::string& what) {
        const SysError e = errorOf(r, what);
        mtools(cmd({"mdel"}, spec(), {temp}));
        return e;
    };
    Run r = mtools(cmd({"mcopy", "-o", "-m"}, spec(), {host.string(), temp}));
    if (r.exitCode != 0) return fail(r, "mcopy");
    // A name already there stays: the rename skips it, and the temporary entry is
    // still there to tell.
    r = mtools(cmd({"mren", "-D", "s"}, spec(), {temp, target}));
    const bool renamed = r.exitCode == 0 && mtools(cmd({"mdir", "-b"}, spec(), {temp})).exitCode != 0;
    if (!renamed) {
        const SysError e = r.exitCode == 0 ? SysError{80, "The file exists."} : errorOf(r, "mren");
        mtools(cmd({"mdel"}, spec(), {temp}));
        return e;
    }
    // mtools leaves its writes to the kernel: the file counts as written once they last.
    const int fd = held.fd >= 0 ? held.fd : ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int syncError = errno;
    if (fd >= 0 && fd != held.fd) ::close(fd);
    if (!synced) return sysErrorFromErrno(syncError);
    return std::nullopt;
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


namespace {

// Commands with many names are cut into calls of this many, well inside the
// argument space of one process.
constexpr std::size_t kNamesPerCall = 200;

template <typename F>
void inChunks(const std::vector<std::string>& names, F&& call) {
    for (std::size_t at = 0; at < names.size(); at += kNamesPerCall)
        call(std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(at),
                                      names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), at + kNamesPerCall))));
}

std::string childOf(const std::string& folder, const std::string& name) {
    return folder == "::/" ? folder + name : folder + "/" + name;
}

// A folder as the target of a copy or move of several entries.
std::string into(const std::string& folder) { return folder == "::/" ? folder : folder + "/"; }

}  // namespace

std::optional<std::string> FloppyImage::longPath(const std::string& mpath) const {
    if (mpath.rfind("::/", 0) != 0) return std::nullopt;
    std::string done = "::/";
    std::istringstream parts(mpath.substr(3));
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        std::vector<FindEntry> found;
        if (list(done, part, found)) return std::nullopt;
        const FindEntry* hit = nullptr;
        for (const FindEntry& f : found)
            if (detail::iequals(f.name, part) || detail::iequals(f.shortName, part)) hit = &f;
        if (!hit) return std::nullopt;
        done = childOf(done, hit->name);
    }
    return done;
}

std::optional<SysError> FloppyImage::listTree(const std::string& folderMpath, std::vector<TreeEntry>& out) const {
    ImageLock held;
    if (auto e = guardImage(disk_, file_, false, held)) return e;
    return treeOf(spec(), folderMpath, out);
}

// listTree while the caller holds the image (a second look would see its own locks as another's).
std::optional<SysError> FloppyImage::treeOf(const std::string& image, const std::string& folderMpath,
                                            std::vector<TreeEntry>& out) {
    const Run dir = mtools(cmd({"mdir", "-/", "-a"}, image, {folderMpath}));
    if (dir.exitCode != 0) return errorOf(dir, "mdir");
    const auto attrs = parseAttribPaths(mtools(cmd({"mattrib", "-/"}, image, {folderMpath})).output);
    const std::string header = "Directory for ";
    const std::string prefix = folderMpath == "::/" ? folderMpath : folderMpath + "/";
    std::string rel;
    bool inside = false;
    std::istringstream in(dir.output);
    std::string l;
    while (std::getline(in, l)) {
        if (l.rfind(header, 0) == 0) {
            std::string at = l.substr(header.size());
            while (!at.empty() && (at.back() == ' ' || at.back() == '\r')) at.pop_back();
            inside = at == folderMpath || detail::upper(at).rfind(detail::upper(prefix), 0) == 0;
            rel = at == folderMpath ? std::string() : at.substr(std::min(at.size(), prefix.size()));
            continue;
        }
        if (!inside) continue;
        auto d = parseDirLine(l);
        if (!d || d->shortName == "." || d->shortName == "..") continue;
        TreeEntry t;
        t.entry.shortName = d->shortName;
        t.entry.name = d->longName.empty() ? d->shortName : d->longName;
        t.path = rel.empty() ? t.entry.name : rel + "/" + t.entry.name;
        auto it = attrs.find(detail::upper(prefix + t.path));
        t.entry.attributes = it != attrs.end() ? it->second : 0;
        if (d->folder) t.entry.attributes |= AttrDirectory;
        if (t.entry.attributes == 0) t.entry.attributes = AttrNormal;
        t.entry.size = d->size;
        t.entry.mtime = d->mtime;
        out.push_back(std::move(t));
    }
    return std::nullopt;
}

std::optional<SysError> FloppyImage::copyOutMany(const std::vector<std::string>& mpaths,
                                                 const fs::path& hostFolder) const {
    ImageLock held;
    if (auto e = guardImage(disk_, file_, false, held)) return e;
    std::optional<SysError> failed;
    inChunks(mpaths, [&](const std::vector<std::string>& names) {
        if (failed) return;
        std::vector<std::string> a = {"mcopy", "-s", "-o", "-n", "-m", "-i", spec()};
        a.insert(a.end(), names.begin(), names.end());
        a.push_back(hostFolder.string() + "/");
        const Run r = mtools(a);
        if (r.exitCode != 0) failed = errorOf(r, "mcopy");
    });
    return failed;
}

namespace {

// mcopy gives up at the first file that does not fit: the files that did not arrive
// whole are tried alone, smallest first, until one does not fit either. `sizes`
// gains each file that arrived.
void copyAloneSmallestFirst(const std::string& image, const fs::path& hostTree, const std::string& temp,
                            const std::vector<std::pair<std::string, std::int64_t>>& files,
                            std::map<std::string, std::int64_t>& sizes, std::optional<SysError>& copyError) {
    std::vector<std::pair<std::int64_t, std::string>> missing;
    for (const auto& [rel, size] : files) {
        auto it = sizes.find(rel);
        if (it == sizes.end() || it->second != size) missing.emplace_back(size, rel);
    }
    std::sort(missing.begin(), missing.end());
    for (const auto& [size, rel] : missing) {
        std::string folder = temp;
        std::size_t from = 0;
        for (std::size_t slash; (slash = rel.find('/', from)) != std::string::npos; from = slash + 1) {
            folder = childOf(folder, rel.substr(from, slash - from));
            mtools(cmd({"mmd"}, image, {folder}));
        }
        const Run c = mtools(cmd({"mcopy", "-o", "-m"}, image, {(hostTree / rel).string(), childOf(temp, rel)}));
        if (c.exitCode != 0) {
            copyError = errorOf(c, "mcopy");
            mtools(cmd({"mdel"}, image, {childOf(temp, rel)}));
            if (copyError->code == 112) break;
            continue;
        }
        sizes[rel] = size;
    }
}

// The attributes, in one call for each set of them. mcopy marks every file it
// writes for archiving, as DOS marks any file written: only files that are also
// read-only, hidden or system need a call.
void setAttributesInImage(const std::string& image, const std::string& folderMpath,
                          const std::vector<std::string>& placed,
                          const std::vector<std::pair<std::string, std::uint32_t>>& attrs) {
    std::map<std::string, std::uint32_t> wanted(attrs.begin(), attrs.end());
    std::map<std::uint32_t, std::vector<std::string>> byAttrs;
    for (const std::string& rel : placed) {
        auto it = wanted.find(rel);
        const std::uint32_t bits = it != wanted.end() ? it->second & (AttrReadOnly | AttrHidden | AttrSystem) : 0;
        if (bits) byAttrs[bits | AttrArchive].push_back(childOf(folderMpath, rel));
    }
    for (const auto& [set, names] : byAttrs) {
        const std::uint32_t bits = set;  // clang before 16 captures no structured binding
        inChunks(names, [&](const std::vector<std::string>& chunk) {
            std::vector<std::string> a = {"mattrib", "-i", image,
                                          (bits & AttrReadOnly) ? "+r" : "-r", (bits & AttrHidden) ? "+h" : "-h",
                                          (bits & AttrSystem) ? "+s" : "-s", (bits & AttrArchive) ? "+a" : "-a"};
            a.insert(a.end(), chunk.begin(), chunk.end());
            mtools(a);
        });
    }
}

}  // namespace

std::optional<SysError> FloppyImage::putTree(const fs::path& hostTree, const std::string& folderMpath,
                                             const std::vector<std::pair<std::string, std::uint32_t>>& attrs,
                                             const std::function<bool(const std::string&)>& folderThere,
                                             std::vector<PutFailure>& failed) const {
    if (auto e = writable(file_)) return e;
    ImageLock held;
    if (auto e = guardImage(disk_, file_, true, held)) return e;

    // What the host tree holds: folders (parents first) and files with their sizes.
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::int64_t>> files;
    std::vector<std::string> top;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(hostTree, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(hostTree).generic_string();
        if (it.depth() == 0) top.push_back(it->path().string());
        if (it->is_directory(ec)) folders.push_back(rel);
        else if (it->is_regular_file(ec)) files.emplace_back(rel, static_cast<std::int64_t>(it->file_size(ec)));
    }
    if (ec) return sysErrorFromErrno(ec.value());
    if (top.empty()) return std::nullopt;
    std::sort(folders.begin(), folders.end());

    const std::string temp = childOf(folderMpath, temporaryName());
    const TemporaryClaim claim(file_, disk_ ? offset_ : -1, temp);
    mtools(cmd({"mdeltree"}, spec(), {temp}));
    Run r = mtools(cmd({"mmd"}, spec(), {temp}));
    if (r.exitCode != 0) return errorOf(r, "mmd");
    struct Cleanup {
        std::string image, temp;
        ~Cleanup() { mtools(cmd({"mdeltree"}, image, {temp})); }
    } cleanup{spec(), temp};

    std::optional<SysError> copyError;
    inChunks(top, [&](const std::vector<std::string>& names) {
        std::vector<std::string> a = {"mcopy", "-s", "-o", "-m", "-i", spec()};
        a.insert(a.end(), names.begin(), names.end());
        a.push_back(temp + "/");
        const Run c = mtools(a);
        if (c.exitCode != 0 && !copyError) copyError = errorOf(c, "mcopy");
    });

    // Only a file that arrived whole is moved into place.
    std::vector<TreeEntry> arrived;
    if (auto e = treeOf(spec(), temp, arrived)) return e;
    std::map<std::string, std::int64_t> sizes;
    for (const TreeEntry& t : arrived)
        if (!(t.entry.attributes & AttrDirectory)) sizes[t.path] = t.entry.size;
    if (copyError) copyAloneSmallestFirst(spec(), hostTree, temp, files, sizes, copyError);
    std::map<std::string, std::vector<std::string>> byFolder;  // complete files by folder
    std::vector<std::string> partial;
    for (const auto& [rel, size] : files) {
        auto it = sizes.find(rel);
        if (it != sizes.end() && it->second == size) {
            const std::size_t slash = rel.find_last_of('/');
            byFolder[slash == std::string::npos ? std::string() : rel.substr(0, slash)].push_back(rel);
            continue;
        }
        failed.push_back({rel, copyError.value_or(SysError{112, "There is not enough space on the disk."})});
        if (it != sizes.end()) partial.push_back(childOf(temp, rel));
    }
    inChunks(partial, [&](const std::vector<std::string>& names) {
        std::vector<std::string> a = {"mdel", "-i", spec()};
        a.insert(a.end(), names.begin(), names.end());
        mtools(a);
    });

    // A folder the image lacks moves as a whole (with what it holds); into one it
    // has, the files move one folder at a time, each over its namesake.
    std::vector<std::string> moved;  // folders moved whole
    std::vector<std::string> placed;  // files now in place
    auto under = [](const std::string& rel, const std::string& folder) {
        return rel.size() > folder.size() && rel[folder.size()] == '/' && rel.compare(0, folder.size(), folder) == 0;
    };
    auto inMoved = [&](const std::string& rel) {
        return std::any_of(moved.begin(), moved.end(), [&](const std::string& f) { return under(rel, f); });
    };
    std::vector<std::string> order = {std::string()};
    order.insert(order.end(), folders.begin(), folders.end());
    for (const std::string& folder : order) {
        if (!folder.empty() && inMoved(folder)) continue;
        const std::string target = folder.empty() ? folderMpath : childOf(folderMpath, folder);
        if (!folder.empty() && !folderThere(folder)) {
            const std::size_t slash = folder.find_last_of('/');
            const std::string parent =
                slash == std::string::npos ? folderMpath : childOf(folderMpath, folder.substr(0, slash));
            const Run m = mtools(cmd({"mmove"}, spec(), {childOf(temp, folder), into(parent)}));
            if (m.exitCode != 0) {
                for (const auto& [rel, size] : files)
                    if (under(rel, folder)) failed.push_back({rel, errorOf(m, "mmove")});
            } else {
                for (const auto& [rel, files2] : byFolder)
                    if (rel == folder || under(rel, folder)) placed.insert(placed.end(), files2.begin(), files2.end());
            }
            moved.push_back(folder);
            continue;
        }
        auto it = byFolder.find(folder);
        if (it == byFolder.end()) continue;
        std::vector<std::string> sources;
        for (const std::string& rel : it->second) sources.push_back(childOf(temp, rel));
        inChunks(sources, [&](const std::vector<std::string>& names) {
            std::vector<std::string> a = {"mmove", "-D", "o", "-i", spec()};
            a.insert(a.end(), names.begin(), names.end());
            a.push_back(into(target));
            const Run m = mtools(a);
            for (const std::string& n : names) {
                const std::string rel = n.substr(temp.size() + 1);
                if (m.exitCode == 0) placed.push_back(rel);
                else failed.push_back({rel, errorOf(m, "mmove")});
            }
        });
    }

    setAttributesInImage(spec(), folderMpath, placed, attrs);
    // mtools leaves its writes to the kernel: they are made lasting before the
    // files count as restored.
    if (::fsync(held.fd) != 0) return sysErrorFromErrno(errno);
    return std::nullopt;
}

}  // namespace tess::platform
