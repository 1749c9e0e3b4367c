#include "custom/zip_archive.h"
#include "custom/extract_workers.h"
#include "custom/zip_entry.h"
#include "custom/zip_output.h"
#include "custom/parallel_deflate.h"
#include "custom/zip_read_source.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/atomic_file.h"
#include "platform/cores.h"
#include "platform/dos_names.h"
#include "platform/files.h"
#include "platform/lookup_cache.h"
#include "util/text.h"

namespace tess {

namespace pf = tess::platform;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kKeptAttributes = pf::AttrReadOnly | pf::AttrHidden | pf::AttrSystem | pf::AttrArchive;

std::string toBackslash(std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

std::string withBackslash(const std::string& folder) {
    return (folder.empty() || folder.back() == '\\') ? folder : folder + "\\";
}

// p lies at or below root (both canonical).
bool isWithin(const fs::path& p, const fs::path& root) {
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (r->empty()) continue;  // trailing separator of the root
        if (q == p.end() || *q != *r) return false;
    }
    return true;
}

fs::path canonicalOr(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    return ec ? fs::path() : c;
}

// Stored names are the host's bytes: well-formed UTF-8 with the UTF-8 flag
// (general-purpose bit 11, set by libzip for a name that is not plain ASCII), any
// other bytes as they stand without it. Names are always read back raw.
zip_flags_t nameEncoding(const std::string& name) { return isUtf8(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437; }

}  // namespace

SkipReason writeFailure(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? SkipReason::DiskFull : SkipReason::CannotOpen;
}

bool zipSpecMatches(const std::string& spec, const std::string& name) {
    if (pf::wildMatch(spec, name)) return true;
    // "X.*" also names X without an extension, as DOS has it.
    if (spec.size() >= 2 && spec.compare(spec.size() - 2, 2, ".*") == 0) {
        const std::size_t cut = name.find_last_of('\\');
        const std::string_view last = cut == std::string::npos ? std::string_view(name)
                                                               : std::string_view(name).substr(cut + 1);
        if (last.find('.') == std::string_view::npos && pf::wildMatch(spec.substr(0, spec.size() - 2), name))
            return true;
    }
    return false;
}

std::vector<std::string> ZipArchive::specs() const {
    std::vector<std::string> out;
    for (const std::string& s : split(filesToProcess, "\r")) {
        std::string t = trimAll(s);
        if (!t.empty() && t != "\n") out.push_back(t);
    }
    return out;
}

// ---------------------------------------------------------------------------------
// Writing

namespace {
struct FileSource;
}

struct ZipWriteSession {
    ZipArchive& owner;
    zip_t* za = nullptr;
    fs::path archiveHost;
    ZipProgress prog;
    int lastPercent = -1;
    zip_int64_t failedIndex = -1;  // the entry whose file could not be read
    std::string failedName;
    std::chrono::steady_clock::time_point lastReport{};
    // The entry of each index added in this run (a replaced or deleted one leaves).
    std::map<zip_uint64_t, FileSource*> sources{};
    // Deflates the entries below ahead of libzip during one zip_close.
    std::unique_ptr<ParallelDeflate> deflater{};

    // The window is kept alive by these reports, so a large file reports at least
    // every 50 ms even when its percentage stands still.
    void report(bool force) {
        prog.percent = prog.bytesTotal > 0 ? static_cast<int>(prog.bytesProcessed * 100 / prog.bytesTotal) : 100;
        const auto now = std::chrono::steady_clock::now();
        if (force || prog.percent != lastPercent || now - lastReport >= std::chrono::milliseconds(50)) {
            lastPercent = prog.percent;
            lastReport = now;
            owner.ev().progress(prog);
        }
    }
};

namespace {

// One file of the archive being written: read only while libzip writes its entry,
// so a run holds at most one file open whatever the size of the tree. A file that is
// deflated ahead on other threads (`deflated`) is handed to libzip as raw deflate
// data with its CRC, which libzip then copies as it stands (encrypting it when asked).
struct FileSource {
    ZipWriteSession* session = nullptr;
    std::string host;
    std::string dosPath;
    std::int64_t size = 0;
    std::time_t mtime = 0;
    zip_int64_t index = -1;
    int fd = -1;
    std::int64_t done = 0;
    zip_error_t error{};
    bool deflated = false;
    int level = 6;
    std::size_t slot = 0;  // its place in the session's deflater

    void fail(int ze, int se) {
        zip_error_set(&error, ze, se);
        if (ze != ZIP_ER_CANCELLED) {
            session->failedIndex = index;
            session->failedName = dosPath;
        }
    }
};

zip_int64_t fileSourceCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* f = static_cast<FileSource*>(ud);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return f->deflated ? zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                            ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1)
                           : zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = static_cast<zip_uint64_t>(f->size);
        st->mtime = f->mtime;
        if (f->deflated) {
            st->valid |= ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
            st->comp_method = ZIP_CM_DEFLATE;
            st->encryption_method = ZIP_EM_NONE;
            const ParallelDeflate* d = f->session->deflater.get();
            if (d && d->finished(f->slot)) {
                st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
                st->crc = d->crc(f->slot);
                st->comp_size = static_cast<zip_uint64_t>(d->compressedSize(f->slot));
            }
        }
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        // What libzip's own deflate would say: the level in bits 1-2, version 2.0.
        if (len < sizeof(zip_file_attributes_t)) {
            zip_error_set(&f->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        auto* a = static_cast<zip_file_attributes_t*>(data);
        a->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS | ZIP_FILE_ATTRIBUTES_VERSION_NEEDED;
        a->general_purpose_bit_flags = f->level < 3 ? (2 << 1) : f->level > 7 ? (1 << 1) : 0;
        a->general_purpose_bit_mask = 0x0006;
        a->version_needed = 20;
        return sizeof(zip_file_attributes_t);
    }
    case ZIP_SOURCE_OPEN: {
        if (f->session->owner.aborted()) {
            f->fail(ZIP_ER_CANCELLED, 0);
            return -1;
        }
        if (f->deflated) {
            ParallelDeflate* d = f->session->deflater.get();
            const int e = d ? d->begin(f->slot) : EINVAL;
            if (e != 0) {
                f->fail(ZIP_ER_OPEN, e);
                return -1;
            }
            f->done = 0;
            f->session->owner.ev().fileStarting(f->dosPath);
            f->session->report(true);
            return 0;
        }
        // Non-blocking open so that a FIFO put in the file's place cannot hang the run.
        f->fd = ::open(f->host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (f->fd < 0 || ::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int e = f->fd < 0 ? errno : EINVAL;
            if (f->fd >= 0) ::close(f->fd);
            f->fd = -1;
            f->fail(ZIP_ER_OPEN, e);
            return -1;
        }
        ::fcntl(f->fd, F_SETFL, 0);
        ::posix_fadvise(f->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        f->done = 0;
        f->session->owner.ev().fileStarting(f->dosPath);
        f->session->report(true);
        return 0;
    }
    case ZIP_SOURCE_READ: {
        ZipWriteSession& s = *f->session;
        if (s.owner.aborted()) {
            f->fail(ZIP_ER_CANCELLED, 0);
            return -1;
        }
        if (f->deflated) {
            std::int64_t taken = 0;
            const std::int64_t n = s.deflater ? s.deflater->read(f->slot, data, len, taken) : -1;
            f->done += taken;
            s.prog.bytesProcessed += taken;
            s.report(false);
            if (n < 0) f->fail(ZIP_ER_READ, s.deflater ? s.deflater->failure() : EINVAL);
            return n;
        }
        const std::int64_t left = f->size - f->done;
        if (left <= 0) return 0;  // a file that grew is taken as it was listed
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(len)));
        ssize_t n;
        do n = ::read(f->fd, data, want);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {  // an error, or a file that shrank since it was listed
            f->fail(ZIP_ER_READ, n < 0 ? errno : EIO);
            return -1;
        }
        f->done += n;
        s.prog.bytesProcessed += n;
        s.report(false);
        return n;
    }
    case ZIP_SOURCE_CLOSE: {
        if (f->fd >= 0) ::close(f->fd);
        f->fd = -1;
        ZipWriteSession& s = *f->session;
        ++s.prog.filesProcessed;
        if (s.prog.filesProcessed == s.prog.filesTotal) s.prog.bytesProcessed = s.prog.bytesTotal;
        s.report(s.prog.filesProcessed == s.prog.filesTotal);
        return 0;
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&f->error, data, len);
    case ZIP_SOURCE_FREE:
        if (f->fd >= 0) ::close(f->fd);
        zip_error_fini(&f->error);
        delete f;
        return 0;
    default:
        zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Collects the files of one file pattern and hands each to add().
class Collector {
public:
    Collector(const pf::Machine& m, ZipArchive& z, ZipEvents& ev, const fs::path& archive)
        : machine_(m), zip_(z), ev_(ev) {
        struct stat ast {};
        archiveKnown_ = ::stat(archive.c_str(), &ast) == 0;
        archiveId_ = {ast.st_dev, ast.st_ino};
    }

    // Returns the number of files found for the file pattern.
    template <typename Add>
    long collect(const std::string& spec, bool subfolders, Add&& add) {
        found_ = 0;
        if (spec.size() < 3 || spec[1] != ':') return 0;
        const pf::Drive* drive = machine_.drive(static_cast<char>(std::toupper(static_cast<unsigned char>(spec[0]))));
        if (!drive) return 0;
        driveRoot_ = drive->host;
        letter_ = drive->letter;
        std::string folder = folderPart(spec);
        std::string pattern = namePart(spec);
        auto folderHost = machine_.toHost(folder);
        if (!folderHost) return 0;
        std::error_code ec;
        if (!hasWildcard(pattern)) {
            auto host = machine_.toHost(spec);
            if (!host) return 0;
            if (fs::is_directory(*host, ec)) {
                // A folder named without "*.*": everything in it.
                folderHost = host;
                pattern = "*.*";
            } else {
                boundary_ = canonicalOr(*folderHost);
                if (boundary_.empty()) return 0;
                consider(*host, pattern, false, add, true);
                return found_;
            }
        }
        boundary_ = canonicalOr(*folderHost);
        if (boundary_.empty() || !fs::is_directory(boundary_, ec)) return 0;
        visited_.clear();
        struct stat st {};
        if (::stat(folderHost->c_str(), &st) == 0) visited_.insert({st.st_dev, st.st_ino});
        walk(*folderHost, pattern, subfolders, add);
        return found_;
    }

private:
    template <typename Add>
    void walk(const fs::path& dir, const std::string& pattern, bool subfolders, Add& add) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            if (zip_.aborted()) return;
            consider(dir / n, pattern, subfolders, add, false);
        }
    }

    template <typename Add>
    void consider(const fs::path& p, const std::string& pattern, bool subfolders, Add& add, bool named) {
        struct stat lst {};
        if (::lstat(p.c_str(), &lst) != 0) return;
        const std::string name = p.filename().string();
        struct stat st = lst;
        if (S_ISLNK(lst.st_mode)) {
            // Links are followed only while they stay inside the folder being saved.
            if (::stat(p.c_str(), &st) != 0) return;
            const bool wanted = S_ISDIR(st.st_mode) ? subfolders : (named || zipSpecMatches(pattern, name));
            if (!wanted) return;
            fs::path target = canonicalOr(p);
            if (target.empty() || !isWithin(target, boundary_)) {
                ev_.skippedFile(dosOf(p), target.empty() ? SkipReason::CannotOpen : SkipReason::LinkOutside);
                return;
            }
        }
        if (S_ISDIR(st.st_mode)) {
            if (!subfolders) return;
            if (!visited_.insert({st.st_dev, st.st_ino}).second) return;  // a loop or a second way in
            if (!pf::isFatName(name)) {
                // Nothing below it could come back under its own name.
                ev_.skippedFile(dosOf(p), SkipReason::BadName);
                return;
            }
            walk(p, pattern, subfolders, add);
            return;
        }
        if (!S_ISREG(st.st_mode)) return;
        if (!named && !zipSpecMatches(pattern, name)) return;
        if (archiveKnown_ && archiveId_.first == st.st_dev && archiveId_.second == st.st_ino) return;
        ++found_;
        // Only names a FAT drive can hold are stored, so each comes back as itself:
        // a "\" in a host name would return as a folder, "NAME." as "NAME".
        if (!fatPath(p)) {
            ev_.skippedFile(dosOf(p), SkipReason::BadName);
            return;
        }
        if (::access(p.c_str(), R_OK) != 0) {
            ev_.skippedFile(dosOf(p), SkipReason::CannotOpen);
            return;
        }
        add(p, storedOf(p), dosOf(p), st);
    }

    bool fatPath(const fs::path& p) const {
        for (const fs::path& part : p.lexically_relative(driveRoot_))
            if (!pf::isFatName(part.string())) return false;
        return true;
    }
    std::string storedOf(const fs::path& p) const { return p.lexically_relative(driveRoot_).generic_string(); }
    std::string dosOf(const fs::path& p) const {
        return std::string(1, letter_) + ":\\" + toBackslash(storedOf(p));
    }

    const pf::Machine& machine_;
    ZipArchive& zip_;
    ZipEvents& ev_;
    bool archiveKnown_ = false;  // the archive being written is never added to itself
    std::pair<dev_t, ino_t> archiveId_{};
    fs::path driveRoot_;
    fs::path boundary_;
    char letter_ = 'C';
    long found_ = 0;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

// zlib takes about 256 KiB for each entry it deflates, freed when the entry is done.
// Above glibc's mmap threshold every such block is mapped and unmapped again, and a
// fixed trim threshold turns off the rise of that threshold glibc would otherwise
// make: both are set so that the block stays in the heap and is reused file after
// file, and the heap is not given back between files.
void keepZlibStateInHeap() {
    static const bool once = [] {
        return mallopt(M_MMAP_THRESHOLD, 4 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 8 << 20) == 1;
    }();
    (void)once;
}

// The owner's notifications while the archive is written aside. On the owner's own
// thread (the work was not put elsewhere after all) they pass straight on; from the
// thread aside, the files started and the latest progress wait for deliver() on the
// owner's thread. Writing tells nothing else; the commit it asks to run aside is run
// where the writing runs.
class RelayedEvents : public ZipEvents {
public:
    explicit RelayedEvents(ZipEvents& to) : to_(to), home_(std::this_thread::get_id()) {}

    void fileStarting(const std::string& file) override {
        if (home()) return to_.fileStarting(file);
        const std::lock_guard<std::mutex> lock(mutex_);
        started_.push_back(file);
    }
    void progress(const ZipProgress& p) override {
        if (home()) return to_.progress(p);
        const std::lock_guard<std::mutex> lock(mutex_);
        progress_ = p;
    }
    void runAside(const std::function<void()>& job, const std::function<void()>& meanwhile) override {
        if (home()) return to_.runAside(job, meanwhile);
        job();
    }
    // On the owner's thread: what came from aside since the last call.
    void deliver() {
        std::vector<std::string> started;
        std::optional<ZipProgress> p;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            started.swap(started_);
            p.swap(progress_);
        }
        if (!started.empty()) to_.filesStarted(started);
        if (p) to_.progress(*p);
    }

private:
    bool home() const { return std::this_thread::get_id() == home_; }
    ZipEvents& to_;
    const std::thread::id home_;
    std::mutex mutex_;
    std::vector<std::string> started_;
    std::optional<ZipProgress> progress_;
};

// Skipped files noted while the files are looked at aside, told to the owner after.
class SkipsHeld : public ZipEvents {
public:
    void skippedFile(const std::string& file, SkipReason r) override { held_.emplace_back(file, r); }
    void replay(ZipEvents& to) {
        for (const auto& [file, r] : held_) to.skippedFile(file, r);
        held_.clear();
    }

private:
    std::vector<std::pair<std::string, SkipReason>> held_;
};

int writeCancelCallback(zip_t*, void* ud) {
    auto* s = static_cast<ZipWriteSession*>(ud);
    s->report(false);
    return s->owner.aborted() ? 1 : 0;
}

}  // namespace

namespace {

// The archive could not be written for want of room (or of quota, or of the size a
// process may write).
bool isDiskFull(zip_error_t* e) {
    if (!e || zip_error_system_type(e) != ZIP_ET_SYS) return false;
    const int err = zip_error_code_system(e);
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

}  // namespace

ZipArchive::Result ZipArchive::compress() {
    abort_ = false;
    const pf::LookupCacheScope lookups;
    keepZlibStateInHeap();
    auto host = machine_.toHost(archiveFile);
    if (!host) {
        ev().skippedFile(archiveFile, SkipReason::CannotOpen);
        return Result::ArchiveError;
    }
    const std::vector<std::string> list = specs();
    if (list.empty()) return Result::NothingToDo;

    int code = 0;
    ZipHandle z(openZipForWriting(*host, ZIP_CREATE, code, [this](const std::function<void()>& job) { ev().runAside(job, {}); }));
    if (!z) {
        ev().skippedFile(archiveFile, code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS ? SkipReason::Corrupted
                                                                                   : SkipReason::CannotOpen);
        return Result::ArchiveError;
    }
    ZipWriteSession session{*this, z.get(), *host, {}, -1, -1, {}};
    // libzip asks while it copies the entries already in the archive too, which no
    // file source reports: the owner hears from it then as well.
    zip_register_cancel_callback_with_state(z.get(), writeCancelCallback, nullptr, &session);
    const int level = std::clamp(compressionLevel, 0, 9);
    const unsigned workers = ParallelDeflate::workersFor(threads);
    long added = 0;
    // The files are looked at aside (a tree of many files takes long, and nothing is
    // shown meanwhile); what they have to report waits and comes after, in order.
    SkipsHeld held;
    Collector collector(machine_, *this, held, *host);
    auto add = [&](const fs::path& p, const std::string& stored, const std::string& dos, const struct stat& st) {
        auto* f = new FileSource;
        f->session = &session;
        f->host = p.string();
        f->dosPath = dos;
        f->size = static_cast<std::int64_t>(st.st_size);
        f->mtime = st.st_mtim.tv_sec;
        f->level = level;
        // Empty files are stored, as libzip and Info-ZIP store them.
        f->deflated = workers > 0 && level > 0 && f->size > 0;
        zip_error_init(&f->error);
        zip_source_t* src = zip_source_function(z.get(), fileSourceCallback, f);
        if (!src) {
            zip_error_fini(&f->error);
            delete f;
            held.skippedFile(dos, SkipReason::CannotOpen);
            return;
        }
        // The second pass of a drive may meet an entry of the first: the same bytes
        // replace it; a case variant is another entry.
        const zip_int64_t old = zip_name_locate(z.get(), stored.c_str(), ZIP_FL_ENC_RAW);
        const zip_int64_t idx = old >= 0 ? (zip_file_replace(z.get(), static_cast<zip_uint64_t>(old), src, 0) == 0 ? old : -1)
                                         : zip_file_add(z.get(), stored.c_str(), src, nameEncoding(stored));
        if (idx < 0) {
            zip_source_free(src);
            held.skippedFile(dos, SkipReason::CannotOpen);
            return;
        }
        f->index = idx;
        const auto u = static_cast<zip_uint64_t>(idx);
        session.sources[u] = f;
        const std::uint32_t attrs = pf::hostAttributes(p, st) & kKeptAttributes;
        zip_set_file_compression(z.get(), u, level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level));
        zip_file_set_mtime(z.get(), u, f->mtime, 0);
        zip_file_set_external_attributes(z.get(), u, 0, ZIP_OPSYS_DOS, attrs);
        if (!password.empty()) zip_file_set_encryption(z.get(), u, ZIP_EM_AES_256, password.c_str());
        ++added;
        ++session.prog.filesTotal;
        session.prog.bytesTotal += f->size;
    };
    ev().runAside(
        [&] {
            for (const std::string& spec : list) {
                if (collector.collect(spec, processSubfolders, add) == 0 && !aborted())
                    held.skippedFile(spec, SkipReason::NotFound);
                if (aborted()) return;
            }
        },
        {});
    held.replay(ev());
    if (aborted()) return Result::Aborted;
    if (added == 0) return Result::NothingToDo;

    // libzip reads, deflates and writes every entry inside zip_close: that runs aside,
    // and what it tells reaches the owner on this thread.
    auto closeAside = [&](std::vector<ParallelDeflate::File> ahead) {
        ZipEvents& owner = ev();
        RelayedEvents relay(owner);
        ZipEvents* const was = events_;
        events_ = &relay;
        bool closed = false;
        // The deflater's threads are started aside, and so share its lower priority.
        auto job = [&] {
            if (!ahead.empty()) session.deflater = std::make_unique<ParallelDeflate>(std::move(ahead), level, workers);
            closed = zip_close(z.get()) == 0;
            session.deflater.reset();
        };
        try {
            owner.runAside(job, [&] { relay.deliver(); });
        } catch (...) {
            events_ = was;
            throw;
        }
        events_ = was;
        relay.deliver();
        return closed;
    };
    // The new archive is written to a temporary file beside the old one and renamed over
    // it only when everything was written.
    for (long attempt = 0; attempt <= added; ++attempt) {
        session.failedIndex = -1;
        // libzip writes new entries in index order; the deflater works ahead in the same order.
        std::vector<ParallelDeflate::File> ahead;
        for (const auto& [index, f] : session.sources)
            if (f->deflated) {
                f->slot = ahead.size();
                ahead.push_back({f->host, f->size});
            }
        const bool closed = closeAside(std::move(ahead));
        if (closed) {
            z.release();
            return Result::Done;
        }
        if (aborted()) return Result::Aborted;
        if (session.failedIndex < 0) break;
        // A file that vanished or became unreadable while the archive was written:
        // leave it out and write the archive again.
        ev().skippedFile(session.failedName, SkipReason::CannotOpen);
        session.sources.erase(static_cast<zip_uint64_t>(session.failedIndex));
        zip_delete(z.get(), static_cast<zip_uint64_t>(session.failedIndex));
        session.prog = ZipProgress{};
        const zip_int64_t n = zip_get_num_entries(z.get(), 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
                ++session.prog.filesTotal;
                session.prog.bytesTotal += static_cast<std::int64_t>(st.size);
            }
        }
        session.lastPercent = -1;
    }
    ev().skippedFile(archiveFile, isDiskFull(zip_get_error(z.get())) ? SkipReason::DiskFull : SkipReason::CannotOpen);
    return Result::ArchiveError;
}

// ---------------------------------------------------------------------------------
// Reading

struct ZipReadSession {
    // The archive's file (for more handles of it) in file; why it could not be opened
    // in failure. Tells nothing.
    static ZipHandle open(ZipArchive& z, std::shared_ptr<const OpenArchive>* file = nullptr,
                          SkipReason* failure = nullptr) {
        // The open descriptor keeps a copy taken out of an image readable after the copy's name goes.
        const pf::HostReadable host(z.archiveMachine_ ? *z.archiveMachine_ : z.machine_, z.archiveFile);
        int code = ZIP_ER_OPEN;
        auto f = host.path() ? std::make_shared<const OpenArchive>(*host.path()) : nullptr;
        ZipHandle za = f && f->ok() ? openZipForReading(f, code) : nullptr;
        if (!za && failure)
            *failure = code == ZIP_ER_NOENT || code == ZIP_ER_OPEN ? SkipReason::NotFound : SkipReason::Corrupted;
        if (file) *file = std::move(f);
        return za;
    }
};

ZipArchive::Result ZipArchive::listContents() {
    abort_ = false;
    ZipHandle z = ZipReadSession::open(*this);
    if (!z) return Result::ArchiveError;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    listTotal_ = static_cast<long>(n);
    for (zip_int64_t si = 0; si < n && !aborted(); ++si) {
        const auto i = static_cast<zip_uint64_t>(si);
        zip_stat_t st;
        if (zip_stat_index(z.get(), i, ZIP_FL_ENC_RAW, &st) != 0 || !st.name) continue;
        ZipEntryInfo e;
        e.name = toBackslash(st.name);
        e.attributes = zipEntryAttributes(z.get(), i);
        if (!e.name.empty() && e.name.back() == '\\') {
            e.name.pop_back();
            e.attributes |= pf::AttrDirectory;
        }
        e.size = (st.valid & ZIP_STAT_SIZE) ? static_cast<std::int64_t>(st.size) : 0;
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<std::int64_t>(st.comp_size) : 0;
        e.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        ev().listed(e);
    }
    return aborted() ? Result::Aborted : Result::Done;
}

namespace {

// Entries written ahead of the one the user sees: at most this many, holding at most
// this many bytes, so the temporary files and the work lost to a cancel stay small.
constexpr std::size_t kEntriesAhead = 64;
constexpr std::int64_t kBytesAhead = 64 << 20;
// A job this small is worth doing while waiting for a larger one.
constexpr std::int64_t kSmallJob = 1 << 20;

// Which targets were looked at before, in a fixed size whatever their number: a set
// of bits (two per name, from its hash). It may answer yes for a name never seen,
// never no for one that was.
class SeenTargets {
public:
    SeenTargets() : bits_(kBits / 64) {}
    // Whether name may have been seen before; from now on it has been.
    bool testAndSet(std::string_view name) {
        const std::size_t h = std::hash<std::string_view>{}(name);
        const std::size_t a = h % kBits, b = (h >> 32 ^ h * 0x9e3779b97f4a7c15ULL) % kBits;
        const bool seen = get(a) && get(b);
        set(a);
        set(b);
        return seen;
    }

private:
    static constexpr std::size_t kBits = std::size_t{1} << 20;  // 128 KiB
    bool get(std::size_t i) const { return (bits_[i / 64] >> (i % 64)) & 1; }
    void set(std::size_t i) { bits_[i / 64] |= std::uint64_t{1} << (i % 64); }
    std::vector<std::uint64_t> bits_;
};

// What the extraction tells and asks its owner, from wherever it runs. On the owner's
// own thread (nothing was put aside) each call passes straight on. From aside, notices
// wait in order for deliver() on the owner's thread (the files started told in
// batches, of the progress only the latest between two other notices), and a
// question waits there for its answer: the owner's runAside calls meanwhile now and
// then, which delivers.
class ExtractRelay {
public:
    explicit ExtractRelay(ZipEvents& to) : to_(to), home_(std::this_thread::get_id()) {}

    ZipEvents& owner() { return to_; }

    void fileStarting(const std::string& file) {
        if (home()) return to_.fileStarting(file);
        post({Notice::Kind::Started, file});
    }
    void skippedFile(const std::string& file, SkipReason r) {
        if (home()) return to_.skippedFile(file, r);
        post({Notice::Kind::Skipped, file, r});
    }
    void writtenFileFailed(const std::string& file, SkipReason r) {
        if (home()) return to_.writtenFileFailed(file, r);
        post({Notice::Kind::Failed, file, r});
    }
    void progress(const ZipProgress& p) {
        if (home()) return to_.progress(p);
        const std::lock_guard lock(mu_);
        if (!notices_.empty() && notices_.back().kind == Notice::Kind::Progress) notices_.back().progress = p;
        else notices_.push_back({Notice::Kind::Progress, {}, {}, p});
    }
    // Runs question on the owner's thread, after the notices before it, and returns
    // once it has run.
    void ask(const std::function<void()>& question) {
        if (home()) return question();
        std::unique_lock lock(mu_);
        Notice n{Notice::Kind::Question};
        n.question = &question;
        n.ticket = ++asked_;
        notices_.push_back(std::move(n));
        const std::uint64_t mine = asked_;
        answered_.wait(lock, [&] { return answeredUpTo_ >= mine; });
    }

    // On the owner's thread: what came from aside since the last call.
    void deliver() {
        std::deque<Notice> now;
        {
            const std::lock_guard lock(mu_);
            now.swap(notices_);
        }
        std::vector<std::string> started;
        auto tellStarted = [&] {
            if (started.empty()) return;
            to_.filesStarted(started);
            started.clear();
        };
        for (Notice& n : now) {
            if (n.kind != Notice::Kind::Started) tellStarted();
            switch (n.kind) {
            case Notice::Kind::Started: started.push_back(std::move(n.file)); break;
            case Notice::Kind::Skipped: to_.skippedFile(n.file, n.reason); break;
            case Notice::Kind::Failed: to_.writtenFileFailed(n.file, n.reason); break;
            case Notice::Kind::Progress: to_.progress(n.progress); break;
            case Notice::Kind::Question:
                (*n.question)();
                {
                    const std::lock_guard lock(mu_);
                    answeredUpTo_ = n.ticket;
                }
                answered_.notify_all();
                break;
            }
        }
        tellStarted();
    }

private:
    struct Notice {
        enum class Kind { Started, Skipped, Failed, Progress, Question };
        Kind kind;
        std::string file{};
        SkipReason reason{};
        ZipProgress progress{};
        const std::function<void()>* question = nullptr;
        std::uint64_t ticket = 0;
    };
    bool home() const { return std::this_thread::get_id() == home_; }
    void post(Notice n) {
        const std::lock_guard lock(mu_);
        notices_.push_back(std::move(n));
    }

    ZipEvents& to_;
    const std::thread::id home_;
    std::mutex mu_;
    std::condition_variable answered_;
    std::deque<Notice> notices_;
    std::uint64_t asked_ = 0, answeredUpTo_ = 0;
};

}  // namespace

// One extraction: the archive opened and its entries matched against the file
// patterns, their names chosen, then each entry in turn as the user sees it (named,
// announced, asked about, written, reported) and the written files committed. All of
// it runs aside from the owner's thread, which only hears and answers (ExtractRelay).
//
// With more than one core, entries that need no question are written ahead by workers
// into temporary files beside their targets; the turn of such an entry only takes the
// finished file (or, should its target have changed since it was looked at, writes it
// again itself), so every notification comes as without them.
class ZipExtraction {
public:
    explicit ZipExtraction(ZipArchive& zip)
        : zip_(zip), relay_(zip.ev()), list_(zip.specs()), currentPassword_(zip.password),
          overwrite_(zip.overwrite) {}

    ZipArchive::Result run() {
        if (list_.empty()) return Result::NothingToDo;
        Result r = Result::Done;
        relay_.owner().runAside([&] { r = work(); }, [&] { relay_.deliver(); });
        relay_.deliver();
        return r;
    }

private:
    using Result = ZipArchive::Result;

    // An entry wanted, as the central directory lists it. One is kept for each entry
    // of the run: its stored name is asked of libzip again when needed.
    struct Wanted {
        zip_uint64_t index;
        std::int64_t size;
        std::time_t mtime;
        bool encrypted;
        std::uint16_t method;
        std::int64_t compressedSize;  // -1: not known
        std::uint32_t crc;
        std::uint64_t localHeader;  // kUnknownOffset: found by libzip when read
        std::optional<std::string> dest{};  // where it goes below the folder; none: a bad name
    };
    // An entry named and not yet taken.
    struct Slot {
        bool badName = false;
        std::string targetDos;
        std::optional<fs::path> target;
        bool ahead = false;           // written by the workers
        bool later = false;           // may yet be, once its folder is made
        bool waitsForFolder = false;  // (or else, once a password is typed)
        std::string parent;           // the host folder it waits for
        unsigned long triedAt = 0;
        unsigned long foldersAt = 0, passwordAt = 0;
        EntryJob job;
    };
    enum class Ahead { Queued, Later, Never };
    enum class Taken { Done, HereInstead, Aborted };
    enum class Turn { Next, Aborted };

    bool aborted() const { return zip_.aborted(); }

    Result work() {
        if (!openAndMatch()) {
            relay_.skippedFile(zip_.archiveFile, openFailure_);
            return Result::ArchiveError;
        }
        if (!findRoot()) {
            for (const std::string& s : list_) relay_.skippedFile(folder_ + s, SkipReason::CannotOpen);
            return Result::ArchiveError;
        }
        chooseNames();
        if (!currentPassword_.empty()) zip_set_default_password(z_.get(), currentPassword_.c_str());
        prog_.filesTotal = static_cast<long>(wanted_.size());
        startWorkers();
        for (std::size_t k = 0; k < wanted_.size(); ++k) {
            if (aborted() || turn(k) == Turn::Aborted) return finish(Result::Aborted);
        }
        finish(Result::Done);
        for (std::size_t k = 0; k < list_.size(); ++k)
            if (!specUsed_[k]) relay_.skippedFile(folder_ + list_[k], SkipReason::NotFound);
        if (prog_.filesTotal > 0 && prog_.filesProcessed == prog_.filesTotal && lastPercent_ != 100) {
            prog_.bytesProcessed = prog_.bytesTotal;
            report(true);
        }
        return Result::Done;
    }

    // ---- Open and match

    // The archive opened, and the entries the file patterns want, with the bytes they
    // hold for the progress.
    bool openAndMatch() {
        z_ = ZipReadSession::open(zip_, &archive_, &openFailure_);
        if (!z_) return false;
        buf_ = std::make_unique<EntryBuffers>(archive_);
        const zip_int64_t n = zip_get_num_entries(z_.get(), 0);
        std::vector<std::uint64_t> offsets = localHeaderOffsets(archive_);
        if (offsets.size() != static_cast<std::size_t>(n)) offsets.clear();
        // A file named without wildcards is the entry of exactly that name when there
        // is one: of REPORT.TXT and report.txt only the one asked for. Such names are
        // looked up, not compared with every entry.
        std::unordered_map<std::string, std::vector<std::size_t>> exactSpecs;  // name -> specs
        std::vector<std::size_t> patternSpecs;
        std::vector<std::size_t> plainSpecs;
        for (std::size_t k = 0; k < list_.size(); ++k) (hasWildcard(list_[k]) ? patternSpecs : plainSpecs).push_back(k);
        if (!plainSpecs.empty()) {
            std::unordered_set<std::string> names;
            for (zip_int64_t si = 0; si < n; ++si)
                if (const char* name = zip_get_name(z_.get(), static_cast<zip_uint64_t>(si), ZIP_FL_ENC_RAW)) {
                    std::string file = toBackslash(name);
                    if (!file.empty() && file.back() != '\\') names.insert(std::move(file));
                }
            for (const std::size_t k : plainSpecs) {
                if (names.count(list_[k])) exactSpecs[list_[k]].push_back(k);
                else patternSpecs.push_back(k);
            }
        }
        specUsed_.assign(list_.size(), false);
        for (zip_int64_t si = 0; si < n; ++si) {
            const auto i = static_cast<zip_uint64_t>(si);
            zip_stat_t st;
            if (zip_stat_index(z_.get(), i, ZIP_FL_ENC_RAW, &st) != 0 || !st.name) continue;
            std::string name = toBackslash(st.name);
            if (!name.empty() && name.back() == '\\') continue;  // folders come with their files
            bool match = false;
            if (const auto e = exactSpecs.find(name); e != exactSpecs.end()) {
                for (const std::size_t k : e->second) specUsed_[k] = true;
                match = true;
            }
            for (const std::size_t k : patternSpecs) {
                if (zipSpecMatches(list_[k], name)) {
                    specUsed_[k] = true;
                    match = true;
                }
            }
            if (match) want(i, name, st, i < offsets.size() ? offsets[i] : kUnknownOffset);
        }
        wanted_.shrink_to_fit();
        return true;
    }

    std::string storedName(zip_uint64_t index) const {
        const char* name = zip_get_name(z_.get(), index, ZIP_FL_ENC_RAW);
        return name ? toBackslash(name) : std::string();
    }

    void want(zip_uint64_t index, const std::string& name, const zip_stat_t& st, std::uint64_t localHeader) {
        const std::int64_t size = (st.valid & ZIP_STAT_SIZE) ? static_cast<std::int64_t>(st.size) : 0;
        const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        std::optional<std::string> safe = pf::entryPath(name);
        wanted_.push_back({index, size, (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0, encrypted,
                           (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : std::uint16_t{ZIP_CM_STORE},
                           (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<std::int64_t>(st.comp_size) : -1,
                           (st.valid & ZIP_STAT_CRC) ? st.crc : 0u, localHeader, std::move(safe)});
        prog_.bytesTotal += size;
    }

    // ---- Plan

    bool findRoot() {
        folder_ = withBackslash(zip_.extractFolder);
        rootHost_ = zip_.machine_.toHost(folder_);
        root_ = rootHost_ ? canonicalOr(*rootHost_) : fs::path();
        std::error_code ec;
        return !root_.empty() && fs::is_directory(root_, ec);
    }

    // The owner may change where each entry goes: asked for all of them at once.
    void chooseNames() {
        relay_.ask([&] {
            for (Wanted& w : wanted_) {
                if (!w.dest) continue;
                std::string chosen = *w.dest;
                relay_.owner().destinationName(*w.dest, chosen);
                w.dest = std::move(chosen);
            }
        });
    }

    void startWorkers() {
        const unsigned cores = zip_.threads > 0 ? zip_.threads : pf::workCores();
        const bool worthIt = wanted_.size() >= 32 || (wanted_.size() >= 2 && prog_.bytesTotal >= (8 << 20));
        if (cores > 1 && worthIt) {
            workers_ = std::make_unique<ExtractWorkers>(archive_, cores - 1, zip_.abort_);
            if (!workers_->started()) workers_.reset();
        }
        windowSize_ = workers_ ? kEntriesAhead : 1;
    }

    void nameEntry(Slot& s, const Wanted& w) {
        const auto dest = w.dest ? pf::entryPath(*w.dest) : std::nullopt;
        if (!dest) {
            s.badName = true;
            return;
        }
        s.targetDos = folder_ + *dest;
        // The stored name is created as it is, never folded onto a case variant.
        s.target = zip_.machine_.entryHostIn(*rootHost_, *dest, pf::Machine::EntryMatch::Exact);
    }

    // What writing an entry needs, whether a worker writes it or this thread does.
    void prepareJob(EntryJob& job, const Wanted& w, const fs::path& target, const pf::TargetLook& look) {
        job.index = w.index;
        job.size = w.size;
        job.mtime = w.mtime;
        job.attributes = zipEntryAttributes(z_.get(), w.index) & kKeptAttributes;
        job.method = w.method;
        job.compressedSize = w.compressedSize;
        job.crc = w.crc;
        job.localHeader = w.localHeader;
        job.encrypted = w.encrypted;
        job.target = target;
        job.look = look;
    }

    // An entry is written ahead only when its turn will ask nothing: its folder is
    // known, no earlier entry waits for its name, and nothing stands there (or it is
    // a plain file to be replaced without asking). An existing folder is checked here
    // as its turn would check it; one still to be made, or a password still to be
    // typed, may let the entry go ahead later.
    Ahead writeAhead(Slot& s, const Wanted& w) {
        s.triedAt = passwordChanges_;
        s.waitsForFolder = false;
        if (!s.target) return Ahead::Never;
        const fs::path parent = s.target->parent_path();
        s.parent = parent.native();
        if (!checkedFolders_.count(s.parent)) {
            if (missingSince_ != foldersMade_) {
                missingFolders_.clear();
                missingSince_ = foldersMade_;
            }
            struct stat st {};
            if (missingFolders_.count(s.parent) || ::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                missingFolders_.insert(s.parent);
                s.waitsForFolder = true;
                return Ahead::Later;
            }
            const fs::path real = canonicalOr(parent);
            if (real.empty() || !isWithin(real, root_)) return Ahead::Never;
            checkedFolders_.insert(parent.native());
        }
        if (w.encrypted && currentPassword_.empty()) return Ahead::Later;
        const pf::TargetLook look = lookAt(*s.target);
        if (batch_.holds(*s.target, look)) return Ahead::Never;
        if (look.exists && !(overwrite_ == OverwriteAlways && S_ISREG(look.st.st_mode))) return Ahead::Never;
        prepareJob(s.job, w, *s.target, look);
        if (w.encrypted) s.job.password = currentPassword_;
        s.foldersAt = foldersMade_;
        s.passwordAt = passwordChanges_;
        s.ahead = true;
        bytesAhead_ += w.size;
        workers_->queue(&s.job);
        return Ahead::Queued;
    }

    // Names the entries up to the window's size past `next`, handing those that need
    // no question to the workers.
    void fill(std::size_t next) {
        if (workers_) {
            // Entries that waited for a folder or a password, once one came.
            for (std::size_t i = 0; i < window_.size() && bytesAhead_ < kBytesAhead; ++i) {
                Slot& s = *window_[i];
                if (s.later && (s.waitsForFolder ? checkedFolders_.count(s.parent) > 0
                                                 : s.triedAt != passwordChanges_))
                    s.later = writeAhead(s, wanted_[next + i]) == Ahead::Later;
            }
        }
        while (named_ < wanted_.size() && named_ - next < windowSize_ && bytesAhead_ < kBytesAhead) {
            auto s = std::make_unique<Slot>();
            const Wanted& w = wanted_[named_];
            nameEntry(*s, w);
            const bool first = !s->target || ++windowTargets_[s->target->native()] == 1;
            if (workers_ && first && !s->badName) s->later = writeAhead(*s, w) == Ahead::Later;
            window_.push_back(std::move(s));
            ++named_;
        }
    }

    // ---- Each entry's turn

    Turn turn(std::size_t k) {
        fill(k);
        current_ = std::move(window_.front());
        window_.pop_front();
        Slot& s = *current_;
        const Wanted& w = wanted_[k];
        if (s.target) {
            const auto t = windowTargets_.find(s.target->native());
            if (t != windowTargets_.end() && --t->second == 0) windowTargets_.erase(t);
        }
        if (s.ahead) bytesAhead_ -= w.size;
        if (s.badName) {
            skip(storedName(w.index), SkipReason::BadName, w.size);
            return Turn::Next;
        }
        relay_.fileStarting(s.targetDos);
        report(true);
        if (aborted()) return Turn::Aborted;
        if (s.ahead) {
            const Taken t = takeAhead(s, w);
            if (t == Taken::Aborted) return Turn::Aborted;
            if (t == Taken::Done) return Turn::Next;
        }
        if (!s.target) {
            skip(s.targetDos, SkipReason::CannotOpen, w.size);
            return Turn::Next;
        }
        if (!folderReady(s, w)) return Turn::Next;
        bool stop = false;
        const std::optional<pf::TargetLook> look = mayWrite(s, w, stop);
        if (stop) return Turn::Aborted;
        if (!look) return Turn::Next;
        return writeHere(s, w, *look);
    }

    // The turn of an entry written ahead.
    Taken takeAhead(Slot& s, const Wanted& w) {
        EntryJob& job = s.job;
        std::int64_t shown = 0;  // of its bytes, in the progress so far
        if (workers_->claim(&job)) {
            // No worker has begun it: written here, as the workers would.
            runEntryJob(z_.get(), job, *buf_, [&](std::int64_t got) {
                prog_.bytesProcessed += got;
                shown += got;
                report(false);
                return !aborted();
            });
        } else {
            while (!workers_->waitFor(&job, std::chrono::milliseconds(0))) {
                const std::int64_t now = job.written.load(std::memory_order_relaxed);
                prog_.bytesProcessed += now - shown;
                shown = now;
                report(false);
                if (aborted()) return Taken::Aborted;
                // Rather than wait, write a small entry further on: with many small
                // files, waking up for each one the workers finish costs more than it.
                if (EntryJob* other = workers_->claimSmall(kSmallJob)) {
                    runEntryJob(z_.get(), *other, *buf_, [&](std::int64_t) { return !aborted(); });
                    other->state = EntryJob::State::Finished;
                    continue;
                }
                if (workers_->waitFor(&job, std::chrono::milliseconds(20))) break;
            }
        }
        prog_.bytesProcessed -= std::min(prog_.bytesProcessed, shown);
        if (aborted() || job.stopped) return Taken::Aborted;
        if (changedSince(s, w)) {
            job.file.reset();
            return Taken::HereInstead;
        }
        if (job.bad) {
            skip(s.targetDos, *job.bad, w.size);
            return Taken::Done;
        }
        prog_.bytesProcessed += job.total;
        written(std::move(job.file), s.targetDos);
        return Taken::Done;
    }

    // What a worker wrote no longer fits: a password typed since, a question only this
    // thread may ask, or a folder made since standing where the file goes.
    bool changedSince(const Slot& s, const Wanted& w) const {
        const EntryJob& job = s.job;
        if (job.needsOwner || (w.encrypted && s.passwordAt != passwordChanges_)) return true;
        if (s.foldersAt == foldersMade_) return false;
        struct stat now {};
        const bool exists = ::lstat(s.target->c_str(), &now) == 0;
        return exists != job.look.exists ||
               (exists && (now.st_ino != job.look.st.st_ino || now.st_dev != job.look.st.st_dev ||
                           now.st_mode != job.look.st.st_mode));
    }

    // The entry's folder, made when missing. Nothing is written outside the extraction
    // folder, not even through a link that an earlier entry or the machine put in the
    // way: false when the entry was skipped.
    bool folderReady(const Slot& s, const Wanted& w) {
        const fs::path parent = s.target->parent_path();
        if (checkedFolders_.count(parent.native())) return true;
        std::error_code ec;
        fs::path existing = parent;
        while (!existing.empty() && !fs::exists(existing, ec)) existing = existing.parent_path();
        const fs::path real = canonicalOr(existing);
        if (real.empty() || !isWithin(real, root_)) {
            skip(s.targetDos, SkipReason::LinkOutside, w.size);
            return false;
        }
        if (fs::create_directories(parent, ec)) {
            pf::noteCreated(parent.native());
            ++foldersMade_;
            noteMadeFolders(parent, existing);
        }
        const fs::path realParent = canonicalOr(parent);
        if (ec || realParent.empty() || !isWithin(realParent, root_)) {
            skip(s.targetDos, !ec && !realParent.empty() ? SkipReason::LinkOutside : SkipReason::CannotOpen, w.size);
            return false;
        }
        checkedFolders_.insert(parent.native());
        return true;
    }

    // Folders this extraction made (parent below existing, and those between): nothing
    // stands in them but what it puts there.
    void noteMadeFolders(const fs::path& parent, const fs::path& existing) {
        std::vector<fs::path> made;
        for (fs::path p = parent; !p.empty() && p != existing && p != p.parent_path(); p = p.parent_path())
            made.push_back(p);
        for (const fs::path& p : made) madeFolders_.try_emplace(p.native());
        for (const fs::path& p : made) {
            const auto up = madeFolders_.find(p.parent_path().native());
            if (up != madeFolders_.end()) up->second.insert(p.filename().native());
        }
    }

    // What stands at target. In a folder this extraction made, a name it has not
    // looked at before and that is none of the folders it made there is known to be
    // free without asking the file system (whose look for a missing name in a large
    // folder costs as much as making the file); any other name is looked at.
    pf::TargetLook lookAt(const fs::path& target) {
        pf::TargetLook look;
        const std::string& t = target.native();
        const std::size_t slash = t.rfind('/');
        const auto made = slash == std::string::npos ? madeFolders_.end() : madeFolders_.find(t.substr(0, slash));
        const bool seen = looked_.testAndSet(t);
        if (made == madeFolders_.end() || seen || made->second.count(t.substr(slash + 1))) {
            look.exists = ::lstat(t.c_str(), &look.st) == 0;
        }
        return look;
    }

    // What stands at the entry's target, when the entry may be written over it (the
    // owner asked when the settings say so); nullopt when it was skipped, and stop set
    // when the owner aborted meanwhile.
    std::optional<pf::TargetLook> mayWrite(const Slot& s, const Wanted& w, bool& stop) {
        const fs::path& target = *s.target;
        pf::TargetLook look = lookAt(target);
        if (batch_.holds(target, look)) {  // an earlier entry of the same name
            flushWritten();
            look.exists = ::lstat(target.c_str(), &look.st) == 0;
        }
        if (look.exists && S_ISDIR(look.st.st_mode)) {
            skip(s.targetDos, SkipReason::CannotOpen, w.size);
            return std::nullopt;
        }
        // A link in the file's place is replaced through, so it must lead to a place
        // inside the extraction folder too.
        if (look.exists && S_ISLNK(look.st.st_mode)) {
            std::error_code ec;
            const fs::path real = fs::weakly_canonical(target, ec);
            if (ec || !isWithin(real, root_)) {
                skip(s.targetDos, ec ? SkipReason::CannotOpen : SkipReason::LinkOutside, w.size);
                return std::nullopt;
            }
        }
        if (!look.exists) return look;
        bool replace = overwrite_ == OverwriteAlways;
        if (overwrite_ == OverwriteAsk) {
            int d = kOverwriteNo;
            relay_.ask([&] { d = relay_.owner().overwriteQuery(s.targetDos); });
            if (aborted()) {
                stop = true;
                return std::nullopt;
            }
            replace = d == kOverwriteYes || d == kOverwriteYesToAll;
            // An answer for all is the setting from here on (and lets the workers go ahead).
            if (d == kOverwriteYesToAll) overwrite_ = OverwriteAlways;
            if (d == kOverwriteNoToAll) overwrite_ = OverwriteNever;
        }
        if (!replace) {
            skip(s.targetDos, SkipReason::Exists, w.size);
            return std::nullopt;
        }
        return look;
    }

    // The entry opened for reading, a password asked for while the one set does not
    // open it; nullptr with the reason in failure, or with stop set when aborted.
    zip_file_t* openEntry(const Slot& s, const Wanted& w, const EntryJob& job, SkipReason& failure, bool& stop) {
        std::set<std::string> tried{currentPassword_};
        for (;;) {
            zip_file_t* zf = zip_fopen_index(z_.get(), w.index, entryReadFlags(job));
            if (zf) return zf;
            const int ze = zip_error_code_zip(zip_get_error(z_.get()));
            zip_error_clear(z_.get());
            failure = reasonOfOpen(ze);
            if (failure != SkipReason::BadPassword) return nullptr;
            std::string typed;
            int answer = kPasswordCancel;
            relay_.ask([&] { answer = relay_.owner().passwordNeeded(s.targetDos, typed); });
            if (aborted()) {
                stop = true;
                return nullptr;
            }
            if (answer != kPasswordRetry || typed.empty() || !tried.insert(typed).second) return nullptr;
            currentPassword_ = typed;
            ++passwordChanges_;
            zip_set_default_password(z_.get(), currentPassword_.c_str());
        }
    }

    Turn writeHere(const Slot& s, const Wanted& w, const pf::TargetLook& look) {
        EntryJob job;
        prepareJob(job, w, *s.target, look);
        SkipReason failure = SkipReason::Corrupted;
        bool stop = false;
        const bool direct = readsWithoutLibzip(job, *buf_);
        zip_file_t* zf = direct ? nullptr : openEntry(s, w, job, failure, stop);
        if (stop) return Turn::Aborted;
        if (!zf && !direct) {
            skip(s.targetDos, failure, w.size);
            return Turn::Next;
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(zf, [](zip_file_t* f) { return f ? zip_fclose(f) : 0; });
        writeEntryJob(zf, job, *buf_, [&](std::int64_t got) {
            prog_.bytesProcessed += got;
            report(false);
            return !aborted();
        });
        if (job.stopped) return Turn::Aborted;
        if (job.bad) {
            prog_.bytesProcessed -= std::min(prog_.bytesProcessed, job.total);
            skip(s.targetDos, *job.bad, w.size);
            return Turn::Next;
        }
        written(std::move(job.file), s.targetDos);
        return Turn::Next;
    }

    // ---- Write and finish

    // A file written whole goes to the batch, which commits many at once.
    void written(std::unique_ptr<pf::AtomicFile> file, const std::string& targetDos) {
        batch_.add(std::move(file), targetDos);
        ++prog_.filesProcessed;
        report(prog_.filesProcessed == prog_.filesTotal);
    }

    // Written files are committed to disk some at a time; one that then fails is
    // reported as skipped.
    void flushWritten() {
        for (const pf::AtomicBatch::Failure& f : batch_.flush()) {
            relay_.writtenFileFailed(f.label, writeFailure(f.error));
            ++prog_.filesSkipped;
        }
    }

    Result finish(Result r) {
        // The workers stop before the jobs they may still hold go, and what was
        // written ahead and not taken goes here, aside.
        workers_.reset();
        current_.reset();
        window_.clear();
        flushWritten();
        return r;
    }

    // The owner hears of the progress at least every 20 ms, even while one large file's
    // percentage stands still.
    void report(bool force) {
        prog_.percent = prog_.bytesTotal > 0 ? static_cast<int>(prog_.bytesProcessed * 100 / prog_.bytesTotal)
                                             : (prog_.filesProcessed == prog_.filesTotal ? 100 : 0);
        const auto now = std::chrono::steady_clock::now();
        if (force || prog_.percent != lastPercent_ || now - lastReport_ >= std::chrono::milliseconds(20)) {
            lastPercent_ = prog_.percent;
            lastReport_ = now;
            relay_.progress(prog_);
        }
    }

    void skip(const std::string& name, SkipReason r, std::int64_t size) {
        relay_.skippedFile(name, r);
        ++prog_.filesSkipped;
        ++prog_.filesProcessed;
        prog_.bytesProcessed += size;
    }

    ZipArchive& zip_;
    ExtractRelay relay_;
    const std::vector<std::string> list_;
    std::string currentPassword_;
    int overwrite_;

    std::shared_ptr<const OpenArchive> archive_;
    ZipHandle z_;
    SkipReason openFailure_ = SkipReason::NotFound;
    std::vector<Wanted> wanted_;
    std::vector<bool> specUsed_;
    std::string folder_;
    std::optional<fs::path> rootHost_;
    fs::path root_;

    ZipProgress prog_;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point lastReport_{};

    std::unique_ptr<EntryBuffers> buf_;  // once the archive is open
    // Folders found inside the extraction folder (or made there): an entry writes
    // only regular files, so none of them can turn into a link meanwhile.
    std::unordered_set<std::string> checkedFolders_;
    std::unordered_set<std::string> missingFolders_;  // not there when last looked for
    unsigned long missingSince_ = 0;                  // (while no folder was made since)
    unsigned long foldersMade_ = 0;
    // Folders made by this extraction, with the names of the folders it made in each.
    std::unordered_map<std::string, std::unordered_set<std::string>> madeFolders_;
    SeenTargets looked_;  // targets looked at (lookAt) so far
    unsigned long passwordChanges_ = 0;  // passwords typed so far
    pf::AtomicBatch batch_{0, pf::AtomicBatch::WhenFull::CommitInBackground};

    std::deque<std::unique_ptr<Slot>> window_;  // the slots of the entries named so far, not yet taken
    std::unique_ptr<Slot> current_;             // the entry whose turn it is
    std::unordered_map<std::string, int> windowTargets_;
    std::size_t named_ = 0;
    std::int64_t bytesAhead_ = 0;
    std::size_t windowSize_ = 1;
    // Last, so that it goes first: the workers end before the jobs they hold go.
    std::unique_ptr<ExtractWorkers> workers_;
};

ZipArchive::Result ZipArchive::extract() {
    abort_ = false;
    const pf::LookupCacheScope lookups;
    return ZipExtraction(*this).run();
}

std::uint32_t zipEntryAttributes(zip_t* z, zip_uint64_t i) {
    zip_uint8_t opsys = 0;
    zip_uint32_t ext = 0;
    if (zip_file_get_external_attributes(z, i, 0, &opsys, &ext) != 0) return 0;
    std::uint32_t a = ext & 0xff;
    if (opsys == ZIP_OPSYS_UNIX) {
        const std::uint32_t mode = ext >> 16;
        if (mode != 0 && !(mode & 0200)) a |= platform::AttrReadOnly;
        if ((mode & 0170000) == 0040000) a |= platform::AttrDirectory;
    }
    return a;
}

}  // namespace tess
