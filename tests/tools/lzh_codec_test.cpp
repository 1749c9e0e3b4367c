#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dos/crc16.h"
#include "dos/lzh_codec.h"

namespace tess::lzh {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b) c = static_cast<std::uint8_t>(rng());
    return b;
}

// Word salad with line breaks: compressible like prose or INI text.
Bytes text(std::size_t n, unsigned seed = 1) {
    static const char* words[] = {"the", "system", "file", "backup", "WINDOWS", "[boot]", "shell=Explorer.exe",
                                  "device", "=", "C:\\", "restore", "of", "and", "Config", "registry", "\r\n"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += words[rng() % std::size(words)];
        s += ' ';
    }
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

Bytes repeated(std::size_t n, const std::string& unit) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(unit[i % unit.size()]);
    return b;
}

// Mostly zeros with sparse values, like a binary registry hive.
Bytes sparse(std::size_t n) {
    Bytes b(n, 0);
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < n; i += 1 + rng() % 40) b[i] = static_cast<std::uint8_t>(rng() % 8 ? rng() : 0xFF);
    return b;
}

std::uint16_t bitwiseCrc(const Bytes& data) {
    unsigned crc = 0;
    for (auto byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return static_cast<std::uint16_t>(crc);
}

TEST(LzhCrc16, MatchesTheReferenceDefinition) {
    const std::string check = "123456789";
    EXPECT_EQ(crc16(check.data(), check.size()), 0xBB3D);
    EXPECT_EQ(crc16("", 0), 0);
    // The table-driven form agrees with the bit-by-bit one at every length and split point.
    const Bytes data = randomBytes(300, 3);
    for (std::size_t n : {1u, 7u, 8u, 9u, 17u, 64u, 299u, 300u}) {
        const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(crc16(part.data(), part.size()), bitwiseCrc(part)) << n;
        Crc16 split;
        split.update(part.data(), n / 3);
        split.update(part.data() + n / 3, n - n / 3);
        EXPECT_EQ(split.value(), bitwiseCrc(part)) << n;
    }
}

struct RoundTripCase {
    std::string name;
    Bytes data;
};

std::vector<RoundTripCase> roundTripCases() {
    return {
        {"empty", {}},
        {"one byte", {0x41}},
        {"two bytes", {0x00, 0xFF}},
        {"text", text(100000)},
        {"random", randomBytes(70000, 2)},
        {"one value repeated", repeated(100000, "a")},
        {"short period", repeated(50000, "abc")},
        {"sparse binary", sparse(100000)},
        // A block holds at most 65535 symbols; random data yields about one symbol per byte.
        {"random 65535", randomBytes(65535, 4)},
        {"random 65536", randomBytes(65536, 5)},
        {"random 65537", randomBytes(65537, 6)},
        // Window-sized inputs and the sizes where the encoder slides its buffer.
        {"text 8191", text(8191)},
        {"text 8193", text(8193)},
        {"text 262144", text(262144)},
        {"text 262145", text(262145)},
    };
}

TEST(LzhCodec, RoundTripsEveryMethod) {
    for (const auto& c : roundTripCases()) {
        for (Method m : {Method::Lh5, Method::Lh6, Method::Lh7, Method::Lh0}) {
            SCOPED_TRACE(c.name + " " + methodId(m));
            const Bytes packed = compress(c.data, m);
            EXPECT_EQ(decompress(m, packed, c.data.size()), c.data);
        }
    }
}

TEST(LzhCodec, CompressesRedundantData) {
    EXPECT_LT(compress(text(100000)).size(), 100000u / 3);
    EXPECT_LT(compress(repeated(300000, "a")).size(), 1000u);
    EXPECT_LT(compress(sparse(200000)).size(), 200000u / 2);
    // A larger window finds more: text repeated at a distance beyond 8 KiB.
    Bytes far = randomBytes(20000, 8);
    far.insert(far.end(), far.begin(), far.end());
    EXPECT_GT(compress(far, Method::Lh5).size(), 38000u);
    EXPECT_LT(compress(far, Method::Lh6).size(), 22000u);
}

class CollectSink : public ByteSink {
public:
    void write(const std::uint8_t* d, std::size_t n) override { bytes.insert(bytes.end(), d, d + n); }
    Bytes bytes;
};

class TrickleSource : public ByteSource {
public:
    explicit TrickleSource(const Bytes& b) : b_(b) {}
    std::size_t read(std::uint8_t* dst, std::size_t n) override {
        if (pos_ == b_.size() || n == 0) return 0;
        *dst = b_[pos_++];
        return 1;
    }

private:
    const Bytes& b_;
    std::size_t pos_ = 0;
};

TEST(LzhCodec, StreamingMatchesOneShot) {
    const Bytes data = text(300000, 5);  // past the encoder's buffer, so it slides
    const Bytes oneShot = compress(data);
    for (std::size_t chunk : {1u, 7u, 4093u, 65536u}) {
        CollectSink sink;
        Encoder enc(Method::Lh5, sink);
        for (std::size_t i = 0; i < data.size(); i += chunk)
            enc.write(data.data() + i, std::min(chunk, data.size() - i));
        enc.finish();
        EXPECT_EQ(enc.bytesOut(), sink.bytes.size());
        EXPECT_EQ(sink.bytes, oneShot) << "chunk " << chunk;
    }
    TrickleSource src(oneShot);
    CollectSink out;
    decode(Method::Lh5, src, oneShot.size(), data.size(), out);
    EXPECT_EQ(out.bytes, data);
}

// Hand-made -lh5- streams, most significant bit first.
class BitStream {
public:
    BitStream& put(int bits, unsigned value) {
        for (int i = bits - 1; i >= 0; --i) {
            if (count_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (count_ % 8));
            ++count_;
        }
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    int count_ = 0;
};

// One block whose trees each hold a single symbol, so symbols take no bits.
Bytes singleSymbolBlock(unsigned symbols, unsigned c, unsigned p) {
    BitStream s;
    s.put(16, symbols).put(5, 0).put(5, 0).put(9, 0).put(9, c).put(4, 0).put(4, p);
    return s.bytes();
}

TEST(LzhCodec, DecodesHandMadeBlocks) {
    const Bytes a = decompress(Method::Lh5, singleSymbolBlock(5, 'A', 0), 5);
    EXPECT_EQ(std::string(a.begin(), a.end()), "AAAAA");

    // Two char/length codes, 'x' = 0 and "match of 3" = 1, sent through a code-length tree
    // whose symbols 2 (long zero run) and 3 (length 1) are one bit each.
    BitStream s;
    s.put(16, 2);                                                    // symbols in the block
    s.put(5, 4).put(3, 0).put(3, 0).put(3, 1).put(2, 0).put(3, 1);  // lengths 0,0,1,(no zeros),1
    s.put(9, 257);                                                   // char/length lengths to follow
    s.put(1, 0).put(9, 120 - 20).put(1, 1);                          // 120 zeros, 'x' gets 1
    s.put(1, 0).put(9, 135 - 20).put(1, 1);                          // 135 zeros, code 256 gets 1
    s.put(4, 0).put(4, 0);                                           // position tree: only 0
    s.put(1, 0).put(1, 1);                                           // 'x', match at distance 1
    const Bytes b = decompress(Method::Lh5, s.bytes(), 4);
    EXPECT_EQ(std::string(b.begin(), b.end()), "xxxx");
}

struct DamagedStream {
    std::string name;
    Bytes data;
    std::uint64_t originalSize;
};

TEST(LzhCodec, DamagedStreamsThrow) {
    const Bytes good = compress(text(50000));
    std::vector<DamagedStream> cases = {
        {"nothing at all", {}, 10},
        {"cut in half", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)), 50000},
        {"match before the first byte", singleSymbolBlock(1, 256, 0), 3},
        {"char code out of range", BitStream().put(16, 1).put(5, 0).put(5, 0).put(9, 0).put(9, 511).put(8, 0).bytes(), 1},
        {"position code out of range", singleSymbolBlock(1, 'A', 14), 1},
        {"tree larger than its alphabet", BitStream().put(16, 1).put(5, 20).put(32, 0).bytes(), 1},
        {"over-subscribed tree",
         BitStream().put(16, 1).put(5, 3).put(3, 1).put(3, 1).put(3, 1).put(2, 0).put(16, 0).bytes(), 1},
        {"code length too long", BitStream().put(16, 1).put(5, 1).put(16, 0xFFFF).put(16, 0xFFFF).bytes(), 1},
        {"more output than the blocks hold", singleSymbolBlock(5, 'A', 0), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(decompress(Method::Lh5, c.data, c.originalSize), Error);
    }
}

TEST(LzhCodec, GarbageNeverCrashes) {
    // Random streams and bit flips of a good one: an error or exactly the declared size.
    const Bytes data = text(30000, 4);
    const Bytes good = compress(data);
    std::mt19937 rng(11);
    int errors = 0;
    for (int i = 0; i < 300; ++i) {
        Bytes bad = i < 100 ? randomBytes(1 + rng() % 2000, static_cast<unsigned>(i)) : good;
        if (i >= 100) bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        try {
            EXPECT_EQ(decompress(Method::Lh5, bad, data.size()).size(), data.size());
        } catch (const Error&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace tess::lzh
