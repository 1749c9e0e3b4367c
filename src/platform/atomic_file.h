#pragma once
// The one way the program and its tools write a file: under a temporary name beside
// the target (made with its final mode when new, owner-only until committed when it
// replaces a file), then file synced, renamed over the target and the folder synced. Anything not committed is removed; what a killed process
// leaves behind is found through its journal and removed by the next start.
//
// Every temporary file is named ".tessaron-<pid>-<n>.tmp", and only names of that
// form are ever removed as stale. Each process lists the folders it creates its
// temporaries in (and the files it stages under fixed names) in
// ".tessaron-<pid>.journal" in the journal folder (the program folder) before
// creating them; the list is emptied whenever nothing of it is left open. A journal
// whose process is gone is stale: its temporaries in the listed folders are removed,
// and a staged file only when it is still the one staged (changed no earlier than its
// claim), so a user's file of that name is never lost.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/files.h"

namespace tess::platform {

namespace fs = std::filesystem;

// The process umask, read without changing it.
mode_t processUmask();

// What lstat found at a target path, for a caller that has looked already: spares
// the writer looking again. A symbolic link is followed as without it.
struct TargetLook {
    bool exists = false;
    struct stat st {};
};

// A streaming writer for one target file. Not committed: the temporary goes.
class AtomicFile {
public:
    explicit AtomicFile(const fs::path& target, WriteMode mode = WriteMode::KeepPermissions);
    AtomicFile(const fs::path& target, WriteMode mode, const TargetLook& look);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool ok() const { return fd_ >= 0 && error_ == 0; }
    // errno of the first failure, 0 when none.
    int error() const { return error_; }
    // The target with symbolic links followed (a linked file is replaced, not its link).
    fs::path target() const { return target_; }
    fs::path temporary() const { return temp_; }
    bool targetExisted() const { return existed_; }

    bool write(const void* data, std::size_t size);
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size);
    bool truncate(std::uint64_t size);
    // The final permission bits, instead of those the WriteMode gives.
    void setPermissions(mode_t bits) { bits_ = bits & 07777; }
    bool setModificationTime(std::time_t mtime);
    // The DOS attributes of another file, and its access and modification times as
    // they were before it was read.
    bool copyTimesAndAttributesFrom(const fs::path& source, const struct timespec& atime,
                                    const struct timespec& mtime);

    // DOS attributes as setAttributes gives them to a file: read-only in the final
    // permission bits, hidden, system and archive in the extended attribute.
    bool setDosAttributes(std::uint32_t attrs);

    // Syncs, renames over the target (or, replace false, fails with EEXIST when it
    // exists) and syncs the folder.
    bool commit(bool replace = true);
    void discard();

private:
    friend class AtomicBatch;
    void openTemporary(const struct stat* old, WriteMode mode);
    void startWriteback(off_t end);
    // commit in two halves: the final bits and the start of writeback, then the sync
    // (unless synced: the caller synced the file system), the rename and
    // (syncFolderNow) the folder's sync.
    // closeNow: the file is closed once staged (a batch holds many), and opened
    // again only should it need a sync of its own.
    bool stageCommit(bool closeNow = false);
    bool completeCommit(bool replace, bool syncFolderNow, bool synced);

    // Strings, not paths: a batch holds hundreds, and a path keeps a list of its parts.
    std::string target_, temp_;
    int fd_ = -1;
    off_t end_ = 0;            // where write() appends
    off_t high_ = 0;           // the end of what was written
    off_t writebackTo_ = 0;    // writeback started up to here
    off_t writtenBackTo_ = 0;  // and waited for up to here
    int error_ = 0;
    bool existed_ = false;
    bool committed_ = false;
    bool staged_ = false;  // closed by stageCommit, ready to be put in place
    dev_t device_ = 0;
    mode_t bits_ = 0;
    mode_t madeBits_ = 0;  // the mode the temporary was made with
    gid_t group_ = static_cast<gid_t>(-1);
};

// Commits many written files with one wait for the disk instead of two per file: a
// file handed over has its writeback started (unless small) and is closed; flush()
// syncs them all, renames each over its target (always replacing) and makes the
// renames lasting. Each file keeps AtomicFile's guarantee, only its moment of commit
// moves: until flushed its target is unchanged. The destructor flushes what is left.
class AtomicBatch {
public:
    struct Failure {
        std::string label;
        int error = 0;
    };
    // How a full batch is committed: at once, or by a thread of its own while the
    // next one fills (the first one early, so that the disk is busy from the start).
    enum class WhenFull { CommitNow, CommitInBackground };

    // A batch is full at maxFiles files (0: kDefaultFiles) or maxBytes bytes (0:
    // kDefaultBytes), whichever comes first: many small files share one wait for the
    // disk, and large ones still go to it promptly. A file waits closed, so the
    // batch holds no descriptors.
    static constexpr std::size_t kDefaultFiles = 4096;
    static constexpr std::int64_t kDefaultBytes = 64 << 20;
    explicit AtomicBatch(std::size_t maxFiles = 0, WhenFull whenFull = WhenFull::CommitNow,
                         std::int64_t maxBytes = 0);
    ~AtomicBatch();
    AtomicBatch(const AtomicBatch&) = delete;
    AtomicBatch& operator=(const AtomicBatch&) = delete;

    // Takes a written file; label names it in a failure. Files that fail here or in
    // a commit the batch makes when full are reported by the next flush().
    void add(std::unique_ptr<AtomicFile> file, std::string label);
    // A file for this target waits here (flush before looking at the target).
    bool holds(const fs::path& target) const;
    bool holds(const fs::path& target, const TargetLook& look) const;
    // The next add(), of a file of `bytes`, makes the batch full, and so waits for the
    // commit before it.
    bool fullWithOneMore(std::int64_t bytes = 0) const {
        return pending_.size() + 1 >= commitAt_ || pendingBytes_ + bytes >= maxBytes_;
    }
    std::vector<Failure> flush();

private:
    struct Pending {
        std::unique_ptr<AtomicFile> file;
        std::string label;
    };
    std::vector<Failure> commit(std::vector<Pending>& files, bool lasting);
    // Waits for the batch committed in the background, keeping its failures.
    void settle();

    // The file system of a temporary's folder, looked up once per folder.
    dev_t deviceOf(const std::string& temporary);

    std::size_t maxFiles_;
    std::int64_t maxBytes_;
    WhenFull whenFull_;
    std::int64_t pendingBytes_ = 0;
    std::map<std::string, dev_t> devices_;
    std::size_t commitAt_;  // pending files that make the batch full
    std::vector<Pending> pending_;
    // Of the pending files: views of their own target strings, which stay put while
    // the files wait (each is held by a pointer that moves, never the file itself).
    std::unordered_set<std::string_view> targets_;
    // The batch being committed in the background (touched by this thread only after settle()).
    std::optional<std::future<std::vector<Failure>>> inFlight_;
    std::vector<Pending> inFlightFiles_;
    std::unordered_set<std::string_view> inFlightTargets_;
    std::vector<Failure> failed_;
    // Renamed, not yet made lasting: their folders, by device. Used by one commit at a time.
    std::map<dev_t, std::vector<std::string>> renamesToSync_;
};

// Where this process keeps its journal; until set (once, at start) none is kept.
void setTemporaryJournalFolder(const fs::path& folder);
// A file made under a name of the machine's (a staged copy, a working archive): ours
// until released, removed by a later start if this process dies holding it.
void claimStagedFile(const fs::path& host);
void releaseStagedFile(const fs::path& host);
// A temporary entry made inside an image file (offset: of the file system in a
// hard-disk image, -1 for a floppy image): ours until released, removed from the
// image by a later start if this process dies holding it.
void claimImageTemporary(const fs::path& image, std::int64_t offset, const std::string& mpath);
void releaseImageTemporary(const fs::path& image, std::int64_t offset, const std::string& mpath);

// Removes what processes that are gone left: the temporaries and staged files their
// journals in journalFolder list, and ".tessaron-<pid>-<n>.tmp" files of a dead pid
// in the given folders. Returns how many files went.
int removeStaleTemporaries(const fs::path& journalFolder, const std::vector<fs::path>& folders = {});

// The same for DOS paths of a machine, whose program folder holds the journal.
void keepTemporaryJournal(const Machine& m);
void claimStagedFile(const Machine& m, const std::string& dosPath);
void releaseStagedFile(const Machine& m, const std::string& dosPath);
// With ImageLeftovers::Search its image drives are searched whole as well, for what a
// killed tool left where no journal names it (one listing of each image: at start,
// not after every operation).
enum class ImageLeftovers { Search, Skip };
int removeStaleTemporaries(const Machine& m, const std::vector<std::string>& dosFolders,
                           ImageLeftovers images = ImageLeftovers::Search);

// ".tessaron-<pid>-<n>.tmp": the pid, else nullopt.
std::optional<pid_t> temporaryOwner(std::string_view fileName);

}  // namespace tess::platform
