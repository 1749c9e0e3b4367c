#pragma once
// Raw deflate (RFC 1951) of a whole buffer in memory, and back, with libdeflate: the
// one deflater of the ZIP writers (the custom archives' and the PKZIP stand-in's) for
// files that fit in memory, and the inflater of entries that do. Such a buffer
// becomes one complete stream that ends in a final block, as a ZIP entry's data does.
// libdeflate has no window carried in from earlier data and no flush that leaves a
// stream open, so data cut into blocks that join into one stream stays with zlib.
//
// A codec object is used by one thread at a time; each thread keeps its own.

#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace tess {

// Data up to this size is deflated, or inflated, whole in memory; the buffers of a
// thread never grow beyond about twice it, whatever the size of the files.
constexpr std::size_t kWholeDeflateLimit = 1 << 20;

class WholeDeflater {
public:
    // level 1..9, as zlib numbers them (clamped): the archive comes out no larger than
    // zlib's at that level.
    explicit WholeDeflater(int level);
    ~WholeDeflater();
    WholeDeflater(const WholeDeflater&) = delete;
    WholeDeflater& operator=(const WholeDeflater&) = delete;

    // Deflates n bytes at in into out, which is resized to the stream. false only when
    // the library could not be set up (no memory).
    bool deflate(const void* in, std::size_t n, std::vector<unsigned char>& out);

    // libdeflate's level for zlib's `level` and an input of n bytes.
    static int libraryLevel(int level, std::size_t n);

private:
    int level_;
    libdeflate_compressor* c_[2] = {nullptr, nullptr};  // for small and for large inputs, made when needed
};

class WholeInflater {
public:
    WholeInflater();
    ~WholeInflater();
    WholeInflater(const WholeInflater&) = delete;
    WholeInflater& operator=(const WholeInflater&) = delete;

    bool ok() const { return d_ != nullptr; }
    // Inflates the stream of n bytes at in into exactly size bytes at out: false when
    // the data is damaged, ends early, or gives more or fewer bytes than size.
    bool inflate(const void* in, std::size_t n, void* out, std::size_t size);

private:
    libdeflate_decompressor* d_ = nullptr;
};

// The CRC-32 of ZIP (and gzip): crc is the value of the bytes before these.
std::uint32_t crc32Of(const void* data, std::size_t n, std::uint32_t crc = 0);

}  // namespace tess
