#pragma once
// Entries of an archive written on worker threads while the owner (the thread that
// talks to the user) takes the finished files in archive order. Each worker reads
// through a zip_t of its own, since libzip's handles are not to be shared between
// threads, and writes its entry to a new temporary file beside the target; nothing
// is put in place by a worker, and a file no one takes is discarded with its job.
// An entry small enough to hold in memory, deflated and not encrypted, is read as its
// raw deflate data and inflated whole (deflate_codec.h), its CRC checked here; any
// other entry streams through libzip's own inflater. Raw data whose local header is
// known is read straight from the archive file, so that a thread opens a zip_t (which
// holds the whole central directory) only for an entry that needs libzip.

#include <zip.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "custom/deflate_codec.h"
#include "custom/zip_archive.h"
#include "custom/zip_read_source.h"
#include "platform/atomic_file.h"

namespace tess {

// Why an entry could not be opened, from libzip's code.
SkipReason reasonOfOpen(int zipError);

constexpr std::uint64_t kUnknownOffset = ~std::uint64_t{0};

// One entry to write, and what came of it.
struct EntryJob {
    // Set by the owner before the job is run.
    zip_uint64_t index = 0;
    std::int64_t size = 0;
    std::time_t mtime = 0;
    std::uint32_t attributes = 0;  // DOS attributes the file gets
    // The entry as the central directory lists it.
    std::uint16_t method = 0;          // ZIP_CM_*
    std::int64_t compressedSize = -1;  // -1: not known
    std::uint32_t crc = 0;
    bool encrypted = false;
    std::uint64_t localHeader = kUnknownOffset;  // where the entry's local header lies
    std::filesystem::path target;
    platform::TargetLook look;     // the target as the owner found it
    std::string password;          // empty: none

    // Results, to be read once the job is finished.
    std::atomic<std::int64_t> written{0};  // bytes so far, for the progress
    std::int64_t total = 0;                // bytes written when it ended
    std::unique_ptr<platform::AtomicFile> file;  // written, not yet committed
    std::optional<SkipReason> bad;
    bool needsOwner = false;  // a password problem: only the owner may ask
    bool stopped = false;     // aborted part-way; nothing kept

    enum class State { Idle, Queued, Running, Finished, Claimed };
    State state = State::Idle;  // guarded by the workers' lock while queued
};

// What one thread writes entries with; kept from entry to entry.
struct EntryBuffers {
    std::vector<char> chunk;                   // an entry streamed through libzip
    std::vector<unsigned char> packed, plain;  // an entry inflated whole
    WholeInflater inflater;
    ArchiveReader reader;  // raw data read without libzip
    explicit EntryBuffers(std::shared_ptr<const OpenArchive> archive);
};

// The flags the job's entry is to be opened with (its raw data when it is inflated whole).
zip_flags_t entryReadFlags(const EntryJob& job);
// The job's entry is read without libzip (no zip_t, no zip_file_t needed).
bool readsWithoutLibzip(const EntryJob& job, const EntryBuffers& buffers);
// Opens the job's entry in z (which may be null when readsWithoutLibzip) and writes it
// to a new file for its target. onChunk is called with the bytes of each chunk
// written; false stops the job.
void runEntryJob(zip_t* z, EntryJob& job, EntryBuffers& buffers, const std::function<bool(std::int64_t)>& onChunk);
// The same for an entry the caller has opened with entryReadFlags(job), or (zf null)
// one that readsWithoutLibzip.
void writeEntryJob(zip_file_t* zf, EntryJob& job, EntryBuffers& buffers,
                   const std::function<bool(std::int64_t)>& onChunk);

class ExtractWorkers {
public:
    // Starts `threads` workers (none when a thread cannot be made: started() false).
    // A job is stopped part-way once abort is set.
    ExtractWorkers(std::shared_ptr<const OpenArchive> archive, unsigned threads, const std::atomic<bool>& abort);
    // Stops the workers and waits for them; their jobs keep what they reached.
    ~ExtractWorkers();
    ExtractWorkers(const ExtractWorkers&) = delete;
    ExtractWorkers& operator=(const ExtractWorkers&) = delete;

    bool started() const { return !threads_.empty(); }
    void queue(EntryJob* job);
    // A queued job no worker has begun becomes the owner's (true); its state is then
    // Claimed. Otherwise it is running or finished.
    bool claim(EntryJob* job);
    // Waits for a running job up to timeout; true once it is finished.
    bool waitFor(EntryJob* job, std::chrono::milliseconds timeout);
    // A queued job of at most maxSize bytes that no worker has begun, made the
    // owner's, for it to run while it waits; nullptr when there is none.
    EntryJob* claimSmall(std::int64_t maxSize);

private:
    void work();

    std::shared_ptr<const OpenArchive> archive_;
    const std::atomic<bool>& abort_;
    std::mutex mu_;
    std::condition_variable wake_;  // a job queued, or stop
    std::condition_variable done_;  // a job finished
    std::deque<EntryJob*> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tess
