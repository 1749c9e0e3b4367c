#pragma once
// Deflates the files of one archive on worker threads, ahead of libzip writing them.
// A file that fits in memory (kWholeDeflateLimit) is deflated whole by the one
// whole-buffer deflater (deflate_codec.h). A larger one is cut into blocks deflated
// on their own with zlib, each primed with the 32 KiB before it, and the blocks join
// into one raw deflate stream: every block but the file's last ends in a sync flush
// (byte-aligned, not final), the last in a final block.
//
// The owner takes the files in the order given, one after the other, from one
// thread. Work runs at most a few blocks ahead of the owner, so memory stays small
// whatever the size of the files. Destroying the object stops the workers.

#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "custom/deflate_codec.h"

namespace tess {

class ParallelDeflate {
public:
    struct File {
        std::string host;
        std::int64_t size = 0;  // as listed: a file that grew is cut there, one that shrank fails
    };

    ParallelDeflate(std::vector<File> files, int level, unsigned workers);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // Files too large to deflate whole are cut into blocks of this many bytes.
    static constexpr std::size_t kBlockSize = 256 * 1024;

    // How many workers make sense here; 0 means: let libzip deflate on the calling thread.
    static unsigned workersFor(unsigned requested);

    // Waits for the start of file k, which must be the next one. 0, or the errno of
    // a file that could not be opened as a regular file.
    int begin(std::size_t k);
    // Up to len bytes of file k's deflate data: the number copied, 0 at its end, or
    // -1 with failure() set. inputTaken grows by the file's bytes that were deflated
    // into what was handed out.
    std::int64_t read(std::size_t k, void* out, std::size_t len, std::int64_t& inputTaken);
    // The errno of the last failed read (a read error, or EIO for a file that shrank).
    int failure() const { return failure_; }
    // After read returned 0: the file's CRC-32 and the size of its deflate data.
    std::uint32_t crc(std::size_t k) const { return files_[k].crc; }
    std::int64_t compressedSize(std::size_t k) const { return files_[k].compressed; }
    bool finished(std::size_t k) const { return files_[k].finished; }

private:
    struct FileState {
        File file;
        std::size_t firstJob = 0;
        std::uint32_t crc = 0;
        std::int64_t compressed = 0;
        bool finished = false;
    };
    struct Job {
        std::size_t file = 0;
        std::int64_t offset = 0;
        std::size_t length = 0;
        bool last = false;
        bool whole = false;  // the whole file, deflated in one go
        bool done = false;
        int openError = 0;
        int readError = 0;
        std::uint32_t crc = 0;
        std::vector<unsigned char> out;
    };

    void work();
    // A worker's own deflaters, made when first needed, and its input buffer.
    struct Tools {
        z_stream z{};
        bool zReady = false;
        std::unique_ptr<WholeDeflater> whole;
        std::vector<unsigned char> in;
    };
    void run(Job& job, Tools& tools);
    bool claimable() const;

    std::vector<FileState> files_;
    std::vector<Job> jobs_;
    int level_;
    std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable doneCv_;
    std::size_t nextClaim_ = 0;   // the next job a worker takes
    std::size_t consumed_ = 0;    // the job the owner reads from
    std::size_t handedOut_ = 0;   // bytes of jobs_[consumed_].out already read
    std::int64_t bytesAhead_ = 0; // input of claimed jobs not yet read
    bool stop_ = false;
    int failure_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace tess
