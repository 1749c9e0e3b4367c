/*
 * Deflates the blocks of a list of files on worker threads and hands their output to one owner
 * thread in file and block order. The constructor lays out every job up front. Workers take jobs
 * in that order under mutex_, run them unlocked and mark them done. begin and read wait on doneCv_
 * for the job at consumed_, copy its output and, once it is used up, free it and wake the workers
 * on workCv_. claimable caps how far workers run past consumed_, and each file's CRC is joined
 * from its blocks' CRCs as they are read.
 */
#include "custom/parallel_deflate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cores.h"
#include "platform/files.h"

namespace tess {

namespace {

constexpr std::size_t kBlock = ParallelDeflate::kBlockSize;
constexpr std::size_t kDictionary = 32 * 1024;  // deflate's window
// How far the workers may run ahead of the owner: enough to keep every core busy
// while the owner writes, little enough to keep memory flat.
constexpr std::size_t kJobsAhead = 64;
constexpr std::int64_t kBytesAhead = 2 * 1024 * 1024;
// libzip's own setting for the blocks of large files.
constexpr int kMemLevel = 9;

// Reads exactly n bytes at offset; false with errno (EIO when the file ends early).
bool readExactly(int fd, unsigned char* to, std::size_t n, std::int64_t offset) {
    // A read cut short by a file that shrank comes back with no errno set, so EIO marks it as a
    // failure.
    const std::int64_t got = platform::readAt(fd, to, n, static_cast<std::uint64_t>(offset));
    if (got >= 0 && static_cast<std::size_t>(got) != n) errno = EIO;
    return got >= 0 && static_cast<std::size_t>(got) == n;
}

}  // namespace

// Requesting 0 means one per core; a result of 1 or fewer gives 0, and more than 16 is cut to 16.
unsigned ParallelDeflate::workersFor(unsigned requested) {
    const unsigned cores = platform::workCores();
    const unsigned n = requested == 0 ? cores : requested;
    return n <= 1 ? 0 : std::min(n, 16u);
}

ParallelDeflate::ParallelDeflate(std::vector<File> files, int level, unsigned workers) : level_(level) {
    files_.reserve(files.size());
    std::size_t jobs = 0;
    constexpr auto block = static_cast<std::int64_t>(kBlock);
    auto wholeFile = [](std::int64_t size) { return size <= static_cast<std::int64_t>(kWholeDeflateLimit); };
    // A file deflated whole is one job, any other file one job per started block; counting first
    // lets jobs_ be sized once.
    for (const File& f : files) jobs += wholeFile(f.size) ? 1 : static_cast<std::size_t>((f.size + block - 1) / block);
    jobs_.reserve(jobs);
    for (File& f : files) {
        FileState s;
        s.firstJob = jobs_.size();
        // A negative size counts as 0, and the do-while gives even an empty file one job, so every
        // file has a first job for begin and a last one that ends its stream. Past
        // kWholeDeflateLimit, a 600 KiB file becomes jobs of 256, 256 and 88 KiB.
        const std::int64_t size = std::max<std::int64_t>(f.size, 0);
        const bool whole = wholeFile(size);
        std::int64_t at = 0;
        do {
            Job j;
            j.file = files_.size();
            j.offset = at;
            j.length = static_cast<std::size_t>(whole ? size : std::min<std::int64_t>(size - at, block));
            at += static_cast<std::int64_t>(j.length);
            j.last = at >= size;
            j.whole = whole;
            jobs_.push_back(std::move(j));
        } while (at < size);
        s.file = std::move(f);
        files_.push_back(std::move(s));
    }
    // At least one worker starts even for 0, since read waits on workers for every job; they start
    // once jobs_ is complete, so the job references they hold never move.
    for (unsigned i = 0; i < std::max(1u, workers); ++i) workers_.emplace_back([this] { work(); });
}

ParallelDeflate::~ParallelDeflate() {
    {
        // stop_ is set under the lock so a worker between its check and its wait cannot miss it; a
        // worker finishes its running job and leaves the rest unrun.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    workCv_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// With 1.9 MiB of input already claimed, a 256 KiB job waits until the owner finishes one, unless
// it is the job at consumed_, which is always taken.
bool ParallelDeflate::claimable() const {
    if (nextClaim_ >= jobs_.size() || nextClaim_ >= consumed_ + kJobsAhead) return false;
    // The job the owner waits for is always taken, whatever its size.
    return nextClaim_ == consumed_ || bytesAhead_ + static_cast<std::int64_t>(jobs_[nextClaim_].length) <= kBytesAhead;
}

void ParallelDeflate::work() {
    Tools tools;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Workers also wake once every job is claimed, so they leave instead of waiting; since
        // claims go in order, blocks finish roughly in the order the owner reads them.
        workCv_.wait(lock, [this] { return stop_ || claimable() || nextClaim_ >= jobs_.size(); });
        if (stop_ || nextClaim_ >= jobs_.size()) break;
        Job& job = jobs_[nextClaim_++];
        // bytesAhead_ counts a job from its claim until read has handed out all of its output.
        bytesAhead_ += static_cast<std::int64_t>(job.length);
        lock.unlock();
        run(job, tools);
        lock.lock();
        // done is set under the lock after run has filled the job, so the owner never sees half a
        // result.
        job.done = true;
        doneCv_.notify_all();
    }
    lock.unlock();
    // The stream is per worker and reused for each of its blocks; it is ended only if deflateInit2
    // set it up.
    if (tools.zReady) deflateEnd(&tools.z);
}

void ParallelDeflate::run(Job& job, Tools& t) {
    const File& file = files_[job.file].file;
    // Non-blocking open so that a FIFO put in the file's place cannot hang the run.
    const int fd = ::open(file.host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    // Anything that is not a regular file fails with EINVAL. Each job opens the file afresh, so
    // blocks read on their own descriptors.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        job.openError = fd < 0 ? errno : EINVAL;
        if (fd >= 0) ::close(fd);
        return;
    }
    // A block after the first also reads up to 32 KiB before it, in the same read, as its
    // dictionary: a block at 262144 reads 294912 bytes from 229376. Whole files and first blocks
    // have none.
    const std::size_t dictionary =
        job.whole ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(job.offset, kDictionary));
    t.in.resize(dictionary + job.length);
    const bool read = readExactly(fd, t.in.data(), t.in.size(), job.offset - static_cast<std::int64_t>(dictionary));
    const int readErrno = errno;
    ::close(fd);
    if (!read) {
        job.readError = readErrno;
        return;
    }
    unsigned char* data = t.in.data() + dictionary;
    // The CRC covers only the block's own bytes; read joins the blocks' CRCs.
    job.crc = crc32Of(data, job.length);

    if (job.whole) {
        if (!t.whole) t.whole = std::make_unique<WholeDeflater>(level_);
        // A failed whole deflate is reported as ENOMEM through readError.
        if (!t.whole->deflate(data, job.length, job.out)) job.readError = ENOMEM;
        return;
    }
    if (!t.zReady) {
        // Negative window bits give raw deflate with no zlib header, the form a zip entry stores;
        // a failed init leaves the stream zeroed.
        t.zReady = deflateInit2(&t.z, level_, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) == Z_OK;
        if (!t.zReady) t.z = z_stream{};
    }
    z_stream& z = t.z;
    // Each block resets the stream and is primed with the bytes before it, so its matches can
    // reach back into the previous block without that block's stream.
    if (!t.zReady || deflateReset(&z) != Z_OK ||
        (dictionary > 0 && deflateSetDictionary(&z, t.in.data(), static_cast<uInt>(dictionary)) != Z_OK)) {
        job.readError = ENOMEM;
        return;
    }
    // The first buffer is deflateBound plus a margin for the flush marker; if deflate fills it, it
    // doubles and the loop goes on from used.
    job.out.resize(deflateBound(&z, job.length) + 16);
    z.next_in = data;
    z.avail_in = static_cast<uInt>(job.length);
    std::size_t used = 0;
    const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        z.next_out = job.out.data() + used;
        z.avail_out = static_cast<uInt>(job.out.size() - used);
        const int r = deflate(&z, flush);
        used = job.out.size() - z.avail_out;
        if (r == Z_STREAM_END) break;
        if (r != Z_OK) {
            job.readError = EIO;
            return;
        }
        // With a sync flush, deflate is done only once the input is used up and it left space
        // free; a full buffer may still hold back flush output.
        if (!job.last && z.avail_in == 0 && z.avail_out > 0) break;  // the flush is complete
        job.out.resize(job.out.size() * 2);
    }
    // The unused tail is freed now, as the output stays in memory until the owner reads it.
    job.out.resize(used);
    job.out.shrink_to_fit();
}

int ParallelDeflate::begin(std::size_t k) {
    std::unique_lock lock(mutex_);
    // File k must start exactly where the owner stands: its first job at consumed_, with no
    // earlier job half read.
    if (k >= files_.size() || consumed_ != files_[k].firstJob || handedOut_ != 0) return EINVAL;
    const Job& first = jobs_[consumed_];
    doneCv_.wait(lock, [&] { return first.done; });
    // Only the first job's open error is returned; errors of later blocks come through read.
    return first.openError;
}

std::int64_t ParallelDeflate::read(std::size_t k, void* out, std::size_t len, std::int64_t& inputTaken) {
    FileState& f = files_[k];
    // end is the first job of the next file, or the end of jobs_ for the last file.
    const std::size_t end = k + 1 < files_.size() ? files_[k + 1].firstJob : jobs_.size();
    auto* to = static_cast<unsigned char*>(out);
    std::size_t given = 0;
    std::unique_lock lock(mutex_);
    if (consumed_ < f.firstJob || consumed_ > end) {
        failure_ = EINVAL;
        return -1;
    }
    // Once consumed_ reaches end the loop does not run, so the next call returns 0, the file's
    // end.
    while (given < len && consumed_ < end) {
        Job& job = jobs_[consumed_];
        doneCv_.wait(lock, [&] { return job.done; });
        if (job.openError || job.readError) {
            failure_ = job.openError ? job.openError : job.readError;
            // Bytes already copied in this call are returned first; the next call meets the same
            // failed job and returns -1.
            return given > 0 ? static_cast<std::int64_t>(given) : -1;
        }
        // Input size and CRC are taken once per job, before its first output byte is handed out;
        // crc32_combine joins the file's CRC so far with this block's, given the block's length.
        if (handedOut_ == 0) {
            inputTaken += static_cast<std::int64_t>(job.length);
            f.crc = consumed_ == f.firstJob ? job.crc
                                            : static_cast<std::uint32_t>(crc32_combine(
                                                  f.crc, job.crc, static_cast<z_off_t>(job.length)));
        }
        // One job's output may span several calls, and handedOut_ keeps the place in it.
        const std::size_t n = std::min(len - given, job.out.size() - handedOut_);
        std::memcpy(to + given, job.out.data() + handedOut_, n);
        given += n;
        handedOut_ += n;
        f.compressed += static_cast<std::int64_t>(n);
        // A used-up job frees its output, returns its input to the byte budget and wakes any
        // worker claimable held back.
        if (handedOut_ == job.out.size()) {
            std::vector<unsigned char>().swap(job.out);
            bytesAhead_ -= static_cast<std::int64_t>(job.length);
            handedOut_ = 0;
            ++consumed_;
            workCv_.notify_all();
        }
    }
    if (consumed_ == end) f.finished = true;
    return static_cast<std::int64_t>(given);
}

}  // namespace tess
