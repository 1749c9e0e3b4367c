#pragma once
// The ZIP component of the custom-file archives, over libzip: compresses lists of
// file patterns, extracts chosen entries below a folder, lists an archive,
// and tells its owner what it does through ZipEvents.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "settings/overwrite_choice.h"

namespace tess {

// Why a file was skipped, as the component numbers it.
enum class SkipReason {
    NotFound = 0,
    UnknownMethod = 1,
    BadCrc = 2,
    UpToDate = 3,
    CannotOpen = 4,
    BadPassword = 5,
    Corrupted = 6,
    Exists = 7,
    // A name a FAT drive cannot hold, or one that would leave the target folder:
    // refused when writing and when extracting.
    BadName = 8,
    DiskFull = 9,  // ours: the archive or file being written found no room
    // Ours: a symbolic link in the way (a folder, or the file's own place) leads out
    // of the folder saved or extracted into; it is not followed.
    LinkOutside = 10,
};

// The reason of a failed write, by its errno: a full disk is said as such.
SkipReason writeFailure(int error);

// Overall progress of one operation.
struct ZipProgress {
    long filesTotal = 0;
    long filesProcessed = 0;
    long filesSkipped = 0;
    std::int64_t bytesTotal = 0;
    std::int64_t bytesProcessed = 0;
    int percent = 0;
};

// One archive entry as listed. Names use "\" between folders.
struct ZipEntryInfo {
    std::string name;
    std::uint32_t attributes = 0;  // DOS attributes; 0x10 for a folder entry
    std::int64_t size = 0;
    std::int64_t compressedSize = 0;
    std::int64_t mtime = 0;
    bool encrypted = false;
};

// Answers of the overwrite query.
enum : int { kOverwriteNo = 0, kOverwriteYes = 1, kOverwriteNoToAll = 3, kOverwriteYesToAll = 4 };
// Answers of the password query.
enum : int { kPasswordCancel = 1, kPasswordRetry = 2 };

class ZipEvents {
public:
    virtual ~ZipEvents() = default;
    // A file is about to be processed (full DOS path).
    virtual void fileStarting(const std::string&) {}
    virtual void progress(const ZipProgress&) {}
    // An encrypted entry cannot be read with the current password. kPasswordRetry
    // with a new password in newPassword, or kPasswordCancel.
    virtual int passwordNeeded(const std::string&, std::string&) { return kPasswordCancel; }
    // May change where a stored name is written, relative to the extraction folder.
    virtual void destinationName(const std::string&, std::string&) {}
    virtual int overwriteQuery(const std::string&) { return kOverwriteNo; }
    virtual void skippedFile(const std::string&, SkipReason) {}
    // A file announced and written earlier could not be put in place after all (its
    // commit to disk is made for several files at once); skipped like any other.
    virtual void writtenFileFailed(const std::string& file, SkipReason r) { skippedFile(file, r); }
    virtual void listed(const ZipEntryInfo&) {}
    // Files announced after the fact, several at once (their work ran aside): as
    // many fileStarting calls unless the owner takes them together.
    virtual void filesStarted(const std::vector<std::string>& files) {
        for (const std::string& f : files) fileStarting(f);
    }
    // Runs work that may take long (looking at a whole tree, writing the archive, a
    // whole extraction) and returns when it is done. An owner with a window to keep
    // alive runs it elsewhere meanwhile, calls meanwhile (when given) on its own thread
    // now and then, and asks the component to abort on Cancel. The job's notifications
    // reach the owner only through meanwhile and after the job, in order (files
    // started in batches through filesStarted, of the progress the latest), and its
    // questions (overwrite, password, destination names) are asked through meanwhile
    // too: the job waits for their answers.
    virtual void runAside(const std::function<void()>& job, const std::function<void()>& meanwhile) {
        (void)meanwhile;
        job();
    }
};

class ZipArchive {
public:
    enum class Result { Done, Aborted, NothingToDo, ArchiveError };

    explicit ZipArchive(const platform::Machine& m) : machine_(m) {}

    // Settings, as the owner sets them before an operation.
    std::string archiveFile;      // DOS path
    std::string filesToProcess;   // file patterns, each followed by "\r"
    bool processSubfolders = false;
    int compressionLevel = 6;     // 0 stores, 1..9 deflate
    std::string password;         // empty: no encryption; AES-256 when writing
    std::string extractFolder;    // DOS folder (with or without "\")
    int overwrite = OverwriteAsk;  // an OverwriteRule
    // Threads an operation may use; 0: one per core, 1: the calling thread alone (libzip
    // then deflates each file as it writes it). Writing deflates on that many while the
    // calling thread writes; extracting counts the calling thread among them, and does
    // work too small to gain from more on the calling thread alone.
    unsigned threads = 0;

    void setEvents(ZipEvents* e) { events_ = e; }
    // The machine archiveFile is read on, where it is not the one the files are
    // written on (a host view of image drives). An archive inside an image is read
    // from a copy taken out once for each opening.
    void readArchiveOn(const platform::Machine& m) { archiveMachine_ = &m; }
    // Stops the running operation at the next chance (safe from a notification).
    void abort() { abort_ = true; }
    bool aborted() const { return abort_; }
    // The owner's notifications (a silent set when none was given).
    ZipEvents& ev() { return events_ ? *events_ : none_; }

    // Adds the files of filesToProcess (folders with processSubfolders) to the
    // archive, creating it when missing. Names are stored relative to their drive
    // root. The archive is replaced only when complete; an aborted or failed run
    // leaves the earlier file as it was.
    Result compress();
    // Writes the entries that match filesToProcess below extractFolder.
    Result extract();
    // One listed() notification per entry.
    Result listContents();
    // While listContents runs: how many entries the archive has (no second opening).
    long listTotal() const { return listTotal_; }

    // The file patterns of filesToProcess.
    std::vector<std::string> specs() const;

private:
    const platform::Machine& machine_;
    const platform::Machine* archiveMachine_ = nullptr;  // nullptr: machine_
    ZipEvents* events_ = nullptr;
    std::atomic<bool> abort_{false};
    long listTotal_ = -1;
    ZipEvents none_;

    friend struct ZipWriteSession;
    friend struct ZipReadSession;
    friend class ZipExtraction;
};

// Wildcard match of a file pattern against a stored name ("\" separated): "*"
// and "?" without regard to case, "*" also across folders, and a final ".*" also
// matching a name without extension.
bool zipSpecMatches(const std::string& spec, const std::string& name);


}  // namespace tess
