#pragma once
// LZH compression methods: -lh0- (stored), and the LZSS + static Huffman family -lh5-, -lh6-,
// -lh7- (8, 32 and 64 KiB windows). Both directions stream, so memory stays bounded by the
// window and one block whatever the entry size.
//
// Codec functions report damaged data and impossible requests by throwing tess::lzh::Error
// (and std::bad_alloc); nothing else escapes them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tess::lzh {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Method { Lh0, Lh5, Lh6, Lh7 };

// "-lh5-" and so on; nullopt for methods this codec cannot handle (including "-lhd-").
std::optional<Method> methodFromId(std::string_view id);
std::string methodId(Method method);

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const std::uint8_t* data, std::size_t size) = 0;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Returns the number of bytes read; 0 only at the end of the data.
    virtual std::size_t read(std::uint8_t* data, std::size_t size) = 0;
};

// Push-based compressor. write() any number of times, then finish() once.
class Encoder {
public:
    Encoder(Method method, ByteSink& out);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    void write(const std::uint8_t* data, std::size_t size);
    void finish();
    // Compressed bytes handed to the sink so far (the last partial byte excluded until finish).
    std::uint64_t bytesOut() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Reads exactly packedSize bytes of compressed data from `in` (fewer is an error) and writes
// exactly originalSize bytes to `out`.
void decode(Method method, ByteSource& in, std::uint64_t packedSize, std::uint64_t originalSize,
            ByteSink& out);

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data, Method method = Method::Lh5);
std::vector<std::uint8_t> decompress(Method method, std::span<const std::uint8_t> packed,
                                     std::uint64_t originalSize);

}  // namespace tess::lzh
