#include "custom/deflate_codec.h"

#include <libdeflate.h>

#include <algorithm>

namespace tess {

namespace {

// Inputs above this many bytes take the level above.
constexpr std::size_t kLargeInput = 64 * 1024;

}  // namespace

WholeDeflater::WholeDeflater(int level) : level_(std::clamp(level, 1, 9)) {}

WholeDeflater::~WholeDeflater() {
    for (libdeflate_compressor* c : c_)
        if (c) libdeflate_free_compressor(c);
}

int WholeDeflater::libraryLevel(int level, std::size_t n) {
    // At levels 5 and 6 libdeflate searches for matches less deeply than zlib does: on
    // large and very repetitive input (text) its output is 3-4 % larger than zlib's.
    // One level up it is smaller than zlib's again and still faster. Up to 64 KiB, and
    // at the other levels, the same level gives no more than zlib's size.
    return (level == 5 || level == 6) && n > kLargeInput ? level + 1 : level;
}

bool WholeDeflater::deflate(const void* in, std::size_t n, std::vector<unsigned char>& out) {
    const int library = libraryLevel(level_, n);
    libdeflate_compressor*& c = c_[library == level_ ? 0 : 1];
    if (!c) c = libdeflate_alloc_compressor(library);
    if (!c) return false;
    out.resize(libdeflate_deflate_compress_bound(c, n));
    // Within the bound it always succeeds; its worst case is stored blocks.
    const std::size_t got = libdeflate_deflate_compress(c, in, n, out.data(), out.size());
    if (got == 0) return false;
    out.resize(got);
    return true;
}

WholeInflater::WholeInflater() : d_(libdeflate_alloc_decompressor()) {}

WholeInflater::~WholeInflater() {
    if (d_) libdeflate_free_decompressor(d_);
}

bool WholeInflater::inflate(const void* in, std::size_t n, void* out, std::size_t size) {
    if (!d_) return false;
    std::size_t got = 0;
    // With got asked for, a stream that would give more than size fails as such.
    return libdeflate_deflate_decompress(d_, in, n, out, size, &got) == LIBDEFLATE_SUCCESS && got == size;
}

std::uint32_t crc32Of(const void* data, std::size_t n, std::uint32_t crc) {
    return libdeflate_crc32(crc, data, n);
}

}  // namespace tess
