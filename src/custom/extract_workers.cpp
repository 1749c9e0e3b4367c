/*
 * Extracts zip entries into files and runs that work on a pool of worker threads. An entry is
 * either read through libzip or, when it is small and deflated, read raw and inflated in one step.
 * The owner queues EntryJob pointers, and a worker pops the front job, marks it Running, writes it
 * with runEntryJob, then marks it Finished and signals done_. The owner may instead claim a queued
 * job to run itself, take the first small one, or waitFor a job to finish. The queue and every job
 * state are guarded by mu_, and each worker keeps its own buffers and its own zip handle.
 */
#include "custom/extract_workers.h"

#include <algorithm>
#include <optional>

#include "platform/cores.h"

namespace tess {

namespace pf = tess::platform;

namespace {

// Size of the buffer that streamed entries are read through, 256 KiB at a time.
constexpr std::size_t kChunk = 256 * 1024;

}  // namespace

// Password errors map to BadPassword, unsupported compression or encryption to UnknownMethod, and
// every other code to Corrupted.
SkipReason reasonOfOpen(int ze) {
    switch (ze) {
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return SkipReason::BadPassword;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP: return SkipReason::UnknownMethod;
    default: return SkipReason::Corrupted;
    }
}

EntryBuffers::EntryBuffers(std::shared_ptr<const OpenArchive> archive) : chunk(kChunk), reader(std::move(archive)) {}

namespace {

// The packed size may exceed the plain size by at most size/256 + 64. For a 1,000,000-byte entry
// that allows 1,000,000 + 3906 + 64 = 1,003,970 packed bytes, provided the entry is within
// kWholeDeflateLimit.
bool inflatedWhole(const EntryJob& job) {
    // Deflate never grows data by more than a few bytes per 16 KiB stored block.
    return job.method == ZIP_CM_DEFLATE && !job.encrypted && job.size > 0 &&
           job.size <= static_cast<std::int64_t>(kWholeDeflateLimit) && job.compressedSize >= 0 &&
           job.compressedSize <= job.size + job.size / 256 + 64;
}

// Only CRC and wrong-password errors get their own reason; every other read error counts as
// corruption.
SkipReason readFailure(zip_file_t* zf) {
    const int ze = zip_error_code_zip(zip_file_get_error(zf));
    return ze == ZIP_ER_CRC            ? SkipReason::BadCrc
           : ze == ZIP_ER_WRONGPASSWD ? SkipReason::BadPassword
                                      : SkipReason::Corrupted;
}

// The whole entry, read raw (through zf, or straight from the archive when zf is
// null) and inflated into b.plain: the bytes, or a reason.
std::optional<SkipReason> inflateWhole(zip_file_t* zf, const EntryJob& job, EntryBuffers& b) {
    const auto packedSize = static_cast<std::size_t>(job.compressedSize);
    // One byte more than listed, to see the data end where the listing says.
    b.packed.resize(packedSize + 1);
    std::size_t got = 0;
    // With no zf, the data's offset comes from the local header and exactly packedSize bytes are
    // read, so the spare byte stays unused.
    if (!zf) {
        const std::optional<std::uint64_t> at = entryDataOffset(b.reader, job.localHeader);
        if (!at || !b.reader.read(*at, b.packed.data(), packedSize)) return SkipReason::Corrupted;
        got = packedSize;
    }
    // Reading runs until end of data. Filling the spare byte means the entry holds more than
    // listed.
    while (zf) {
        const zip_int64_t n = zip_fread(zf, b.packed.data() + got, b.packed.size() - got);
        if (n < 0) return readFailure(zf);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (got > packedSize) return SkipReason::Corrupted;
    }
    b.plain.resize(static_cast<std::size_t>(job.size));
    if (!b.inflater.inflate(b.packed.data(), got, b.plain.data(), b.plain.size())) return SkipReason::Corrupted;
    // The CRC is checked over the whole inflated buffer, because this path never streams.
    if (crc32Of(b.plain.data(), b.plain.size()) != job.crc) return SkipReason::BadCrc;
    return std::nullopt;
}

}  // namespace

zip_flags_t entryReadFlags(const EntryJob& job) { return inflatedWhole(job) ? ZIP_FL_COMPRESSED : 0; }

bool readsWithoutLibzip(const EntryJob& job, const EntryBuffers& b) {
    return job.localHeader != kUnknownOffset && inflatedWhole(job) && b.inflater.ok();
}

void writeEntryJob(zip_file_t* zf, EntryJob& job, EntryBuffers& b,
                   const std::function<bool(std::int64_t)>& onChunk) {
    // Only a job that ends without fault hands this file on to job.file. Every other exit lets it
    // go out of scope here.
    auto file = std::make_unique<pf::AtomicFile>(job.target, pf::WriteMode::KeepPermissions, job.look);
    if (!file->ok()) {
        job.bad = writeFailure(file->error());
        return;
    }
    std::int64_t total = 0;
    // This path is taken either without zf, when the caller found readsWithoutLibzip true, or when
    // zf was opened with ZIP_FL_COMPRESSED by entryReadFlags and so yields raw deflate data.
    // Progress is then reported once, with the whole size.
    if (!zf || (inflatedWhole(job) && b.inflater.ok())) {
        job.bad = inflateWhole(zf, job, b);
        if (!job.bad) {
            if (!file->write(b.plain.data(), b.plain.size())) {
                job.bad = writeFailure(file->error());
            } else {
                total = job.size;
                if (!onChunk(total)) {
                    job.stopped = true;
                    job.total = total;
                    return;  // the file goes
                }
            }
        }
    } else {
        // Each chunk goes to the file as it arrives, and onChunk gets that chunk's byte count. A
        // total beyond job.size stops the entry as corrupt.
        for (;;) {
            const zip_int64_t got = zip_fread(zf, b.chunk.data(), b.chunk.size());
            if (got < 0) {
                job.bad = readFailure(zf);
                break;
            }
            if (got == 0) break;
            total += got;
            if (total > job.size) {
                job.bad = SkipReason::Corrupted;
                break;
            }
            if (!file->write(b.chunk.data(), static_cast<std::size_t>(got))) {
                job.bad = writeFailure(file->error());
                break;
            }
            if (!onChunk(got)) {
                job.stopped = true;
                job.total = total;
                return;  // the file goes
            }
        }
    }
    job.total = total;
    // Data that ends short of job.size is corrupt too. A failure to set the time or attributes is
    // reported as CannotOpen.
    if (!job.bad && total != job.size) job.bad = SkipReason::Corrupted;
    if (!job.bad && !(file->setModificationTime(job.mtime) && file->setDosAttributes(job.attributes)))
        job.bad = SkipReason::CannotOpen;
    if (!job.bad) job.file = std::move(file);
}

void runEntryJob(zip_t* z, EntryJob& job, EntryBuffers& buf, const std::function<bool(std::int64_t)>& onChunk) {
    // The raw path needs a known local-header offset and a working inflater. Without a libzip
    // handle, the job is left for the owner.
    if (readsWithoutLibzip(job, buf)) return writeEntryJob(nullptr, job, buf, onChunk);
    if (!z) {
        job.needsOwner = true;  // the owner writes it with its own handle
        return;
    }
    zip_file_t* zf = zip_fopen_index_encrypted(z, job.index, entryReadFlags(job),
                                               job.password.empty() ? nullptr : job.password.c_str());
    if (!zf) {
        const SkipReason r = reasonOfOpen(zip_error_code_zip(zip_get_error(z)));
        zip_error_clear(z);
        // A password failure goes back to the owner rather than skipping the entry.
        if (r == SkipReason::BadPassword) job.needsOwner = true;
        else job.bad = r;
        return;
    }
    writeEntryJob(zf, job, buf, onChunk);
    zip_fclose(zf);
}

ExtractWorkers::ExtractWorkers(std::shared_ptr<const OpenArchive> archive, unsigned threads,
                               const std::atomic<bool>& abort)
    : archive_(std::move(archive)), abort_(abort) {
    // If a thread cannot be started, the pool keeps those already running.
    try {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for (or none: the owner does all the work).
    }
}

ExtractWorkers::~ExtractWorkers() {
    {
        std::lock_guard lock(mu_);
        // stop_ is set under mu_ so that the workers' wait predicate sees it. Jobs still queued
        // are not run.
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void ExtractWorkers::queue(EntryJob* job) {
    {
        std::lock_guard lock(mu_);
        job->state = EntryJob::State::Queued;
        queue_.push_back(job);
    }
    wake_.notify_one();
}

// Returns true when the caller takes the job now or it was already Claimed. Returns false once a
// worker has taken it.
bool ExtractWorkers::claim(EntryJob* job) {
    std::lock_guard lock(mu_);
    if (job->state != EntryJob::State::Queued) return job->state == EntryJob::State::Claimed;
    job->state = EntryJob::State::Claimed;
    queue_.erase(std::find(queue_.begin(), queue_.end(), job));
    return true;
}

// Takes the first queued job, in queue order, whose size is at most maxSize.
EntryJob* ExtractWorkers::claimSmall(std::int64_t maxSize) {
    std::lock_guard lock(mu_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if ((*it)->size > maxSize) continue;
        EntryJob* job = *it;
        job->state = EntryJob::State::Claimed;
        queue_.erase(it);
        return job;
    }
    return nullptr;
}

bool ExtractWorkers::waitFor(EntryJob* job, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    return done_.wait_for(lock, timeout, [&] { return job->state == EntryJob::State::Finished; });
}

void ExtractWorkers::work() {
    platform::yieldToWindowThread();
    // The worker's own zip_t is opened only for an entry that needs libzip.
    ZipHandle z;
    bool opened = false;
    EntryBuffers buf(archive_);
    for (;;) {
        EntryJob* job = nullptr;
        {
            std::unique_lock lock(mu_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            job = queue_.front();
            queue_.pop_front();
            job->state = EntryJob::State::Running;
        }
        // The handle is opened at most once per worker, at the first job that needs libzip. opened
        // stays true whatever the opening returned.
        if (!opened && !readsWithoutLibzip(*job, buf)) {
            int code = 0;
            z = openZipForReading(archive_, code);
            opened = true;
        }
        // Progress is added to job->written before checking whether to go on. Returning false on
        // abort or stop_ makes the writer drop the file.
        runEntryJob(z.get(), *job, buf, [&](std::int64_t n) {
            job->written.fetch_add(n, std::memory_order_relaxed);
            if (abort_.load(std::memory_order_relaxed)) return false;
            std::lock_guard lock(mu_);
            return !stop_;
        });
        {
            // Finished is set under mu_ so that waitFor's predicate sees it. notify_all wakes
            // every waiter, whichever job each one waits for.
            std::lock_guard lock(mu_);
            job->state = EntryJob::State::Finished;
        }
        done_.notify_all();
    }
}

}  // namespace tess
