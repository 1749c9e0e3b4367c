#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/child_processes.h"
#include "platform/detail.h"
#include "platform/floppy_image.h"
#include "platform/lookup_cache.h"
#include "platform/short_names.h"

namespace tess::platform {

namespace {

constexpr std::string_view kPrefix = ".tessaron-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kJournalSuffix = ".journal";
constexpr const char* kDosAttrib = "user.DOSATTRIB";
// Change times come from the kernel's coarse clock, which may lag the clock read when
// the name was claimed.
constexpr std::int64_t kClaimSlackNs = 1'000'000'000;

std::int64_t nowNs() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A killed tool waits as a zombie until init collects it, which may take seconds;
// its temporaries are stale from the moment it died.
bool processAlive(pid_t pid) { return pid > 0 && !processEnded(pid); }

std::optional<pid_t> parsePid(std::string_view s) {
    if (s.empty() || s.size() > 10 || s[0] == '0') return std::nullopt;
    long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v <= 0) return std::nullopt;
    return static_cast<pid_t>(v);
}

// ".tessaron-<pid>.journal": the pid.
std::optional<pid_t> journalOwner(std::string_view name) {
    if (name.size() <= kPrefix.size() + kJournalSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - kJournalSuffix.size()) != kJournalSuffix)
        return std::nullopt;
    return parsePid(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kJournalSuffix.size()));
}

// Journal lines: "D <folder>" a folder this process makes its temporaries in, "T <path>"
// one temporary (written by earlier versions), "S <claim time ns> <path>" a staged file,
// "I <offset> <image file>\t<path in the image>" a temporary entry inside an image.
// Paths escape backslash, line feed and tab so that one line is one entry.
std::string escapePath(const std::string& p) {
    std::string out;
    for (char c : p) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

std::string unescapePath(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
            out += s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : s[i];
        } else {
            out += s[i];
        }
    }
    return out;
}

// This process's journal. Entries stay until nothing listed is open any more; then
// the file is emptied in one step.
class Journal {
public:
    static Journal& get() {
        // Outlives static destructors that may still write files; an ordinary exit
        // removes the journal when nothing it lists is left.
        static Journal* j = [] {
            auto* created = new Journal;
            std::atexit([] { get().atExit(); });
            return created;
        }();
        return *j;
    }

    void atExit() {
        std::lock_guard lock(mu_);
        closeLocked(true);
    }

    void setFolder(const fs::path& folder) {
        std::lock_guard lock(mu_);
        if (folder_ == folder) return;
        closeLocked(true);
        folder_ = folder;
    }

    fs::path path() {
        std::lock_guard lock(mu_);
        return folder_.empty() ? fs::path() : folder_ / journalName(::getpid());
    }

    static std::string journalName(pid_t pid) {
        return std::string(kPrefix) + std::to_string(pid) + std::string(kJournalSuffix);
    }

    // A line per folder, not per file: a restore of thousands of files would otherwise
    // write the journal once for each of them.
    void addTemporary(const std::string& folder) {
        std::lock_guard lock(mu_);
        ++openTemps_;
        if (folder_.empty() || !folders_.insert(folder).second) return;
        append("D " + escapePath(folder) + "\n");
    }
    void removeTemporary() {
        std::lock_guard lock(mu_);
        if (openTemps_ > 0) --openTemps_;
        emptyIfIdle();
    }
    void claim(const fs::path& p) {
        std::lock_guard lock(mu_);
        staged_.insert(p.string());
        append("S " + std::to_string(nowNs() - kClaimSlackNs) + " " + escapePath(p.string()) + "\n");
    }
    void release(const fs::path& p) {
        std::lock_guard lock(mu_);
        staged_.erase(p.string());
        emptyIfIdle();
    }
    static std::string imageEntry(const fs::path& image, std::int64_t offset, const std::string& mpath) {
        return std::to_string(offset) + " " + escapePath(image.string()) + "\t" + escapePath(mpath);
    }
    void claimImage(const std::string& entry) {
        std::lock_guard lock(mu_);
        ++imageTemps_;
        append("I " + entry + "\n");
    }
    void releaseImage() {
        std::lock_guard lock(mu_);
        if (imageTemps_ > 0) --imageTemps_;
        emptyIfIdle();
    }

private:
    Journal() = default;

    void append(const std::string& line) {
        if (folder_.empty()) return;
        if (fd_ < 0) {
            const fs::path p = folder_ / journalName(::getpid());
            // A journal of this pid left by a process that is gone: clear it first.
            removeStale(p, ::getpid());
            fd_ = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC | O_CLOEXEC, 0600);
            if (fd_ < 0) return;
        }
        writeAll(fd_, line.data(), line.size());
    }

    void emptyIfIdle() {
        if (fd_ < 0 || openTemps_ > 0 || imageTemps_ > 0 || !staged_.empty()) return;
        folders_.clear();
        if (::ftruncate(fd_, 0) != 0) {
            // An entry that stays only makes the next start look for files that are gone.
        }
    }

    void closeLocked(bool unlinkIfIdle) {
        folders_.clear();
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
        if (unlinkIfIdle && openTemps_ == 0 && imageTemps_ == 0 && staged_.empty())
            ::unlink((folder_ / journalName(::getpid())).c_str());
    }

public:
    // Removes the entries of the journal at p, written by pid, and the journal.
    static int removeStale(const fs::path& p, pid_t pid) {
        std::ifstream in(p, std::ios::binary);
        if (!in) return 0;
        int removed = 0;
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() < 3 || line[1] != ' ') continue;
            if (line[0] == 'D') {
                const fs::path folder = unescapePath(std::string_view(line).substr(2));
                bool ok = false;
                for (const std::string& name : detail::listFolder(folder, ok)) {
                    if (temporaryOwner(name) != pid) continue;
                    struct stat st {};
                    const fs::path t = folder / name;
                    if (::lstat(t.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(t.c_str()) == 0) ++removed;
                }
            } else if (line[0] == 'T') {
                const fs::path t = unescapePath(std::string_view(line).substr(2));
                if (temporaryOwner(t.filename().string()) != pid) continue;  // never anything else
                if (::unlink(t.c_str()) == 0) ++removed;
            } else if (line[0] == 'I') {
                const std::size_t sp = line.find(' ', 2), tab = line.find('\t', 2);
                if (sp == std::string::npos || tab == std::string::npos || tab < sp) continue;
                std::int64_t offset = 0;
                const auto r = std::from_chars(line.data() + 2, line.data() + sp, offset);
                if (r.ec != std::errc()) continue;
                const fs::path image = unescapePath(std::string_view(line).substr(sp + 1, tab - sp - 1));
                const FloppyImage fat = offset >= 0 ? FloppyImage::diskAt(image, offset) : FloppyImage(image);
                if (fat.removeLeftover(unescapePath(std::string_view(line).substr(tab + 1)), pid)) ++removed;
            } else if (line[0] == 'S') {
                const std::size_t sp = line.find(' ', 2);
                if (sp == std::string::npos) continue;
                std::int64_t claimed = 0;
                const auto r = std::from_chars(line.data() + 2, line.data() + sp, claimed);
                if (r.ec != std::errc()) continue;
                fs::path s = unescapePath(std::string_view(line).substr(sp + 1));
                struct stat st {};
                if (::lstat(s.c_str(), &st) != 0) {
                    // Staged names are DOS names: a tool may have made the file in another case.
                    bool ok = false;
                    for (const std::string& n : detail::listFolder(s.parent_path(), ok))
                        if (detail::iequals(n, s.filename().string())) s = s.parent_path() / n;
                    if (::lstat(s.c_str(), &st) != 0) continue;
                }
                if (!S_ISREG(st.st_mode)) continue;
                const std::int64_t changed =
                    static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
                if (changed < claimed) continue;  // there before the claim: not ours
                if (::unlink(s.c_str()) == 0) ++removed;
            }
        }
        in.close();
        ::unlink(p.c_str());
        return removed;
    }

private:
    std::mutex mu_;
    fs::path folder_;
    std::set<std::string> folders_;  // "D" lines in the journal as it stands
    int fd_ = -1;
    int openTemps_ = 0;
    int imageTemps_ = 0;
    std::set<std::string> staged_;
};

// This process's id, asked of the kernel once per process rather than once per file;
// a forked child asks again.
std::atomic<pid_t> cachedPid{0};

pid_t ownPid() {
    static const bool registered =
        ::pthread_atfork(nullptr, nullptr, [] { cachedPid.store(0, std::memory_order_relaxed); }) == 0;
    (void)registered;
    pid_t pid = cachedPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = ::getpid();
        cachedPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

// The folder part of a host path as a string ("" for a bare name), without the
// component lists a path object builds.
std::string folderOf(const std::string& p) {
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return {};
    return p.substr(0, slash == 0 ? 1 : slash);
}

// A new ".tessaron-<pid>-<n>.tmp" beside target, created with mode (less the umask).
int createTemporary(const std::string& target, std::string& temp, mode_t mode) {
    static std::atomic<unsigned long> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string stem = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // The journal is read by a later start, in whatever folder that runs.
    const std::string folder = folderOf(target);
    std::error_code ec;  // no working folder: nothing to journal it under
    const std::string journalled =
        !folder.empty() && folder[0] == '/' ? folder : fs::absolute(folder.empty() ? "." : folder, ec).string();
    const std::string pid = std::to_string(ownPid());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        temp = stem + std::string(kPrefix) + pid + "-" + std::to_string(++counter) + std::string(kTempSuffix);
        Journal::get().addTemporary(journalled);
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        const int e = errno;
        Journal::get().removeTemporary();
        if (e != EEXIST) {
            errno = e;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

fs::path detail::followLinks(fs::path p) {
    for (int i = 0; i < 16; ++i) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::error_code ec;
        fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p;
}

mode_t processUmask() {
    static const mode_t mask = [] {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        // No /proc: the usual default rather than a umask() call, which would change the
        // mask for other threads in between.
        return static_cast<mode_t>(022);
    }();
    return mask;
}

std::optional<pid_t> temporaryOwner(std::string_view name) {
    if (name.size() <= kPrefix.size() + kTempSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - kTempSuffix.size()) != kTempSuffix)
        return std::nullopt;
    const std::string_view mid = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kTempSuffix.size());
    const std::size_t dash = mid.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view counter = mid.substr(dash + 1);
    if (counter.empty() || counter.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return parsePid(mid.substr(0, dash));
}

AtomicFile::AtomicFile(const fs::path& target, WriteMode mode) : target_(detail::followLinks(target).string()) {
    struct stat old {};
    openTemporary(::stat(target_.c_str(), &old) == 0 ? &old : nullptr, mode);
}

AtomicFile::AtomicFile(const fs::path& target, WriteMode mode, const TargetLook& look) {
    if (look.exists && S_ISLNK(look.st.st_mode)) {
        target_ = detail::followLinks(target).string();
        struct stat old {};
        openTemporary(::stat(target_.c_str(), &old) == 0 ? &old : nullptr, mode);
        return;
    }
    target_ = target.native();
    openTemporary(look.exists ? &look.st : nullptr, mode);
}

// old: the target as it stands (links followed), nullptr when there is none.
void AtomicFile::openTemporary(const struct stat* old, WriteMode mode) {
    existed_ = old != nullptr;
    if (existed_ && S_ISDIR(old->st_mode)) {
        error_ = EISDIR;
        return;
    }
    bits_ = 0666 & ~processUmask();
    if (mode == WriteMode::OwnerOnly) bits_ = S_IRUSR | S_IWUSR;
    else if (mode == WriteMode::KeepPermissions && existed_) bits_ = old->st_mode & 07777;
    if (existed_) group_ = old->st_gid;
    // A new file is made with the mode it keeps, as any program makes one, which
    // spares a change of mode per file; one that replaces a file stays the owner's
    // until committed, as the file it replaces may be another's to read.
    madeBits_ = existed_ ? mode_t(S_IRUSR | S_IWUSR) : bits_;
    fd_ = createTemporary(target_, temp_, madeBits_);
    if (fd_ < 0) {
        error_ = errno ? errno : EIO;
        temp_.clear();
    }
}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::write(const void* data, std::size_t size) {
    if (!ok()) return false;
    if (!writeAll(fd_, static_cast<const char*>(data), size)) {
        error_ = errno;
        return false;
    }
    end_ += static_cast<off_t>(size);
    high_ = std::max(high_, end_);
    startWriteback(end_);
    return true;
}

// A large file handed to fsync at once keeps the caller (the window's thread) waiting
// for all of it; starting the writeback as it is written, and waiting for one chunk
// behind, leaves commit little to do. Failures here are the final fsync's to report.
void AtomicFile::startWriteback(off_t end) {
    constexpr off_t kChunk = 8 << 20;
    if (end < 0 || end - writebackTo_ < kChunk) return;
    ::sync_file_range(fd_, writebackTo_, end - writebackTo_, SYNC_FILE_RANGE_WRITE);
    if (writebackTo_ > writtenBackTo_)
        ::sync_file_range(fd_, writtenBackTo_, writebackTo_ - writtenBackTo_,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    writtenBackTo_ = writebackTo_;
    writebackTo_ = end;
}

bool AtomicFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (!ok()) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        p += w;
        offset += static_cast<std::uint64_t>(w);
        size -= static_cast<std::size_t>(w);
    }
    high_ = std::max(high_, static_cast<off_t>(offset));
    startWriteback(static_cast<off_t>(offset));
    return true;
}

bool AtomicFile::truncate(std::uint64_t size) {
    if (!ok()) return false;
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) error_ = errno;
    return ok();
}

bool AtomicFile::setModificationTime(std::time_t mtime) {
    if (!ok()) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = mtime;
    times[1].tv_nsec = 0;
    if (::futimens(fd_, times) != 0) error_ = errno;
    return ok();
}

bool AtomicFile::copyTimesAndAttributesFrom(const fs::path& source, const struct timespec& atime,
                                             const struct timespec& mtime) {
    if (!ok()) return false;
    char attr[64];
    const ssize_t n = ::getxattr(source.c_str(), kDosAttrib, attr, sizeof attr);
    if (n > 0) ::fsetxattr(fd_, kDosAttrib, attr, static_cast<std::size_t>(n), 0);
    const struct timespec times[2] = {atime, mtime};
    if (::futimens(fd_, times) != 0) error_ = errno;
    return ok();
}

bool AtomicFile::setDosAttributes(std::uint32_t attrs) {
    if (!ok()) return false;
    if (attrs & AttrReadOnly) bits_ &= ~mode_t(0222);
    else if (!(bits_ & S_IWUSR)) bits_ |= S_IWUSR | (0222 & ~processUmask());
    // A new file has no attribute to remove; where the host keeps none, the bits are
    // not kept, as setAttributes has it.
    detail::setDosAttributeBits(fd_, attrs);
    return ok();
}

bool AtomicFile::commit(bool replace) { return stageCommit() && completeCommit(replace, true, false); }

bool AtomicFile::stageCommit(bool closeNow) {
    if (!ok() || committed_) return false;
    if (group_ != static_cast<gid_t>(-1) && ::fchown(fd_, static_cast<uid_t>(-1), group_) != 0) {
        // Another group cannot be kept by this user; the file stays ours.
    }
    if (bits_ != madeBits_ && ::fchmod(fd_, bits_) != 0) error_ = errno;
    // The sync that follows finds the data on its way. A small remainder is left to
    // it: a call per small file costs more than it saves.
    constexpr off_t kWorthStarting = 256 << 10;
    if (!error_ && high_ - writebackTo_ >= kWorthStarting)
        ::sync_file_range(fd_, writebackTo_, 0, SYNC_FILE_RANGE_WRITE);
    if (error_ || !closeNow) return ok();
    if (::close(fd_) != 0) error_ = errno;
    fd_ = -1;
    staged_ = error_ == 0;
    return staged_;
}

bool AtomicFile::completeCommit(bool replace, bool syncFolderNow, bool synced) {
    if (error_ || committed_ || (fd_ < 0 && !staged_)) return false;
    if (!synced) {
        // A file closed when it was staged is opened again for its own sync.
        if (fd_ < 0) fd_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0 || ::fsync(fd_) != 0) error_ = errno ? errno : EIO;
    }
    if (fd_ >= 0 && ::close(fd_) != 0 && !error_) error_ = errno;
    fd_ = -1;
    if (!error_) {
        if (replace) {
            if (::rename(temp_.c_str(), target_.c_str()) != 0) error_ = errno;
        } else {
            error_ = detail::renameNoReplace(temp_, target_);
        }
    }
    if (error_) {
        discard();
        return false;
    }
    committed_ = true;
    Journal::get().removeTemporary();
    noteCreated(target_);
    if (syncFolderNow) syncFolder(folderOf(target_));
    return true;
}

AtomicBatch::AtomicBatch(std::size_t maxFiles, WhenFull whenFull, std::int64_t maxBytes)
    : maxFiles_(maxFiles == 0 ? kDefaultFiles : maxFiles),
      maxBytes_(maxBytes <= 0 ? kDefaultBytes : maxBytes),
      whenFull_(whenFull),
      commitAt_(whenFull == WhenFull::CommitInBackground ? std::min<std::size_t>(maxFiles_, 64) : maxFiles_) {}

AtomicBatch::~AtomicBatch() { flush(); }

dev_t AtomicBatch::deviceOf(const std::string& temporary) {
    // A temporary is new in its folder, so it lies on the folder's file system: one
    // look per folder instead of one per file.
    std::string folder = folderOf(temporary);
    const auto known = devices_.find(folder);
    if (known != devices_.end()) return known->second;
    struct stat st {};
    const dev_t dev = ::stat(folder.empty() ? "." : folder.c_str(), &st) == 0 ? st.st_dev : 0;
    devices_.emplace(std::move(folder), dev);
    return dev;
}

void AtomicBatch::add(std::unique_ptr<AtomicFile> file, std::string label) {
    if (!file->stageCommit(true)) {
        failed_.push_back({std::move(label), file->error() ? file->error() : EIO});
        return;
    }
    file->device_ = deviceOf(file->temp_);
    pendingBytes_ += file->high_;
    targets_.insert(file->target_);
    pending_.push_back({std::move(file), std::move(label)});
    if (pending_.size() < commitAt_ && pendingBytes_ < maxBytes_) return;
    commitAt_ = maxFiles_;
    pendingBytes_ = 0;
    settle();
    inFlightFiles_ = std::move(pending_);
    pending_.clear();
    inFlightTargets_ = std::move(targets_);
    targets_.clear();
    if (whenFull_ == WhenFull::CommitInBackground) {
        try {
            inFlight_ = std::async(std::launch::async, [this] { return commit(inFlightFiles_, false); });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: committed here.
        }
    }
    std::vector<Failure> f = commit(inFlightFiles_, false);
    inFlightFiles_.clear();
    inFlightTargets_.clear();
    failed_.insert(failed_.end(), std::make_move_iterator(f.begin()), std::make_move_iterator(f.end()));
}

void AtomicBatch::settle() {
    if (!inFlight_) return;
    std::vector<Failure> f = inFlight_->get();
    inFlight_.reset();
    inFlightFiles_.clear();
    inFlightTargets_.clear();
    failed_.insert(failed_.end(), std::make_move_iterator(f.begin()), std::make_move_iterator(f.end()));
}

bool AtomicBatch::holds(const fs::path& target) const {
    if (targets_.empty() && inFlightTargets_.empty()) return false;
    const std::string t = detail::followLinks(target).string();
    return targets_.count(std::string_view(t)) > 0 || inFlightTargets_.count(std::string_view(t)) > 0;
}

bool AtomicBatch::holds(const fs::path& target, const TargetLook& look) const {
    if (look.exists && S_ISLNK(look.st.st_mode)) return holds(target);
    const std::string_view t = target.native();
    return targets_.count(t) > 0 || inFlightTargets_.count(t) > 0;
}

std::vector<AtomicBatch::Failure> AtomicBatch::flush() {
    settle();
    std::vector<Failure> failed = std::move(failed_);
    failed_.clear();
    targets_.clear();
    std::vector<Failure> f = commit(pending_, true);
    pending_.clear();
    pendingBytes_ = 0;
    failed.insert(failed.end(), std::make_move_iterator(f.begin()), std::make_move_iterator(f.end()));
    return failed;
}

namespace {

// syncfs through the first of the folders that can still be opened.
bool syncFileSystemOf(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        const bool ok = ::syncfs(fd) == 0;
        ::close(fd);
        return ok;
    }
    return false;
}

}  // namespace

// Each fsync asks the disk to empty its cache, which costs as much as the file's
// writing: one syncfs per file system writes every file of the batch (and whatever
// else is waiting there) with one such request, and one more makes the renames
// lasting. A file system whose syncfs fails has its files synced one by one, so the
// failure is laid at the right file. Between batches the renames of one are made
// lasting by the data sync of the next; the last flush syncs them itself.
std::vector<AtomicBatch::Failure> AtomicBatch::commit(std::vector<Pending>& files, bool lasting) {
    std::vector<Failure> failed;
    std::map<dev_t, std::vector<std::string>> folders;  // by device: folders that hold pending files
    for (const Pending& p : files) {
        std::vector<std::string>& f = folders[p.file->device_];
        std::string parent = folderOf(p.file->temp_);
        if (f.empty() || f.back() != parent) f.push_back(std::move(parent));
    }
    std::set<dev_t> synced;
    for (const auto& [dev, list] : folders) {
        if (dev != 0 && syncFileSystemOf(list)) {
            synced.insert(dev);
            renamesToSync_.erase(dev);  // the renames of the batch before went with it
        }
    }
    for (Pending& p : files) {
        const bool done = synced.count(p.file->device_) > 0;
        if (!p.file->completeCommit(true, !done, done)) {
            failed.push_back({std::move(p.label), p.file->error() ? p.file->error() : EIO});
            continue;
        }
        if (done) {
            std::vector<std::string>& f = renamesToSync_[p.file->device_];
            std::string parent = folderOf(p.file->target_);
            if (f.empty() || f.back() != parent) f.push_back(std::move(parent));
        }
    }
    if (lasting) {
        for (const auto& [dev, list] : renamesToSync_) syncFileSystemOf(list);
        renamesToSync_.clear();
    }
    return failed;
}

void AtomicFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!committed_ && !temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
        Journal::get().removeTemporary();
    }
}

void setTemporaryJournalFolder(const fs::path& folder) { Journal::get().setFolder(folder); }
void claimStagedFile(const fs::path& host) { Journal::get().claim(host); }
void releaseStagedFile(const fs::path& host) { Journal::get().release(host); }
void claimImageTemporary(const fs::path& image, std::int64_t offset, const std::string& mpath) {
    Journal::get().claimImage(Journal::imageEntry(image, offset, mpath));
}
void releaseImageTemporary(const fs::path&, std::int64_t, const std::string&) { Journal::get().releaseImage(); }

int removeStaleTemporaries(const fs::path& journalFolder, const std::vector<fs::path>& folders) {
    int removed = 0;
    const pid_t self = ::getpid();
    bool ok = false;
    if (!journalFolder.empty()) {
        for (const std::string& name : detail::listFolder(journalFolder, ok)) {
            const auto pid = journalOwner(name);
            // This process's own journal is stale only before it writes one of its own.
            if (!pid || (*pid == self ? Journal::get().path() == journalFolder / name : processAlive(*pid))) continue;
            removed += Journal::removeStale(journalFolder / name, *pid);
        }
    }
    std::set<fs::path> seen;
    for (const fs::path& folder : folders) {
        if (folder.empty() || !seen.insert(folder).second) continue;
        // A backup folder may hold very many files: one unsorted pass, names only.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
        if (!dir) continue;
        std::vector<std::string> stale;
        while (const dirent* e = ::readdir(dir.get())) {
            const auto pid = temporaryOwner(e->d_name);
            if (pid && *pid != self && !processAlive(*pid)) stale.emplace_back(e->d_name);
        }
        for (const std::string& name : stale) {
            struct stat st {};
            const fs::path p = folder / name;
            if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(p.c_str()) == 0) ++removed;
        }
    }
    return removed;
}

void keepTemporaryJournal(const Machine& m) { setTemporaryJournalFolder(m.programFolderHost()); }

void claimStagedFile(const Machine& m, const std::string& dosPath) {
    if (auto h = m.toHost(dosPath)) claimStagedFile(*h);
}

void releaseStagedFile(const Machine& m, const std::string& dosPath) {
    if (auto h = m.toHost(dosPath)) releaseStagedFile(*h);
}

int removeStaleTemporaries(const Machine& m, const std::vector<std::string>& dosFolders, ImageLeftovers images) {
    std::vector<fs::path> folders{m.programFolderHost()};
    for (const std::string& d : dosFolders)
        if (auto h = m.toHost(d)) folders.push_back(*h);
    int removed = removeStaleTemporaries(m.programFolderHost(), folders);
    // A journal goes with its program folder, but a killed DOS tool keeps none: an
    // image is searched whole, with one listing per image.
    if (images == ImageLeftovers::Search)
        for (const Drive& d : m.drives())
            if (m.isImage(d.letter)) removed += imageOf(m, d).removeLeftoversEverywhere();
    return removed;
}

std::optional<SysError> writeFileAtomic(const fs::path& hostPath, const std::string& bytes, bool ownerOnly) {
    return writeFileAtomic(hostPath, bytes, ownerOnly ? WriteMode::OwnerOnly : WriteMode::KeepPermissions);
}

std::optional<SysError> writeFileAtomic(const fs::path& hostPath, const std::string& bytes, WriteMode mode) {
    AtomicFile f(hostPath, mode);
    if (f.error() == EISDIR) return sysErrorFromErrno(EACCES);
    if (!f.ok()) {
        // A missing folder is a missing path, as Windows says.
        struct stat st {};
        const fs::path parent = f.target().parent_path();
        if (f.error() == ENOENT && (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return SysError{3, "The system cannot find the path specified."};
        return sysErrorFromErrno(f.error());
    }
    if (!f.write(bytes.data(), bytes.size()) || !f.commit()) return sysErrorFromErrno(f.error());
    return std::nullopt;
}

}  // namespace tess::platform
