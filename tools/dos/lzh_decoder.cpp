// Decoder for -lh5-, -lh6- and -lh7- data, and the codec's convenience entry points.

#include <algorithm>
#include <cstring>

#include "dos/lzh_codec.h"
#include "dos/lzh_huffman.h"

namespace tess::lzh {
namespace {

using namespace detail;

class Decoder {
public:
    // Each output byte is appended to out_ and counted in produced_, which is how far back a match
    // may legally reach.
    Decoder(Method method, ByteSource& in, std::uint64_t packedSize, std::uint64_t originalSize, ByteSink& out)
        : params_(paramsFor(method)), in_(in), packedLeft_(packedSize), outLeft_(originalSize), sink_(out),
          cTable_(12), pTable_(8), tTable_(8) {
        dictSize_ = params_.dictSize();
        // The output buffer is at least four windows or 256 KiB. For an 8 KiB window, 4 × 8192 is
        // below 1 << 18, so it holds 262144 bytes. The kMaxMatch + 16 spare bytes let a match that
        // starts just below outCapacity_ run past it, including the up-to-7-byte overshoot of
        // copyMatch's 8-byte chunks.
        outCapacity_ = std::max<std::size_t>(dictSize_ * 4, 1u << 18);
        out_.assign(outCapacity_ + kMaxMatch + 16, 0);
        inBuf_.resize(kInChunk + 8);
    }

    // Each pass either reads a new block header, when the current block's symbol count is used up,
    // or decodes one symbol from the char/length table. Symbols below 256 are literals. Larger
    // ones are match lengths c - 256 + kMinMatch, followed by a position code pc. Position code 0
    // gives distance 1 and code 1 gives distance 2. A larger code gives 2^(pc-1) plus pc-1 extra
    // bits, plus 1. For example, pc = 4 with extra bits 101 gives 8 + 5 + 1 = 14.
    void run() {
        while (outLeft_ > 0) {
            if (blockLeft_ == 0) {
                // Checks that the previous block did not already consume padding bits before a new
                // header is trusted.
                checkOverrun();
                readBlockHeader();
                continue;
            }
            --blockLeft_;
            // The single refill per symbol has to cover the char code, the position code and its
            // extra bits together from the 57 bits refill guarantees.
            refill();
            const unsigned c = decodeSymbol(cTable_);
            if (c < 256) {
                out_[op_++] = static_cast<std::uint8_t>(c);
                --outLeft_;
                ++produced_;
            } else {
                std::size_t len = c - 256 + kMinMatch;
                const unsigned pc = decodeSymbol(pTable_);
                std::size_t dist = pc;
                if (pc > 1) dist = (std::size_t{1} << (pc - 1)) + getBits(static_cast<int>(pc - 1));
                ++dist;
                if (dist > produced_) throw Error("damaged compressed data (reference before the start of the file)");
                // A final match is clipped so that no more than originalSize bytes are ever
                // produced.
                len = static_cast<std::size_t>(std::min<std::uint64_t>(len, outLeft_));
                copyMatch(dist, len);
                outLeft_ -= len;
                produced_ += len;
            }
            // Once the buffer passes outCapacity_, its contents are sent and only the last window
            // is kept as history.
            if (op_ >= outCapacity_) flushOutput(true);
        }
        // The last flush leaves the buffer in place. The final overrun check rejects data that ran
        // out before all symbols were decoded.
        flushOutput(false);
        checkOverrun();
    }

private:
    static constexpr std::size_t kInChunk = 1 << 16;

    MethodParams params_;
    ByteSource& in_;
    std::uint64_t packedLeft_;
    std::uint64_t outLeft_;
    ByteSink& sink_;
    DecodeTable cTable_, pTable_, tTable_;
    std::size_t dictSize_ = 0;

    std::vector<std::uint8_t> inBuf_;
    std::size_t ip_ = 0, iend_ = 0;
    std::uint64_t padBytes_ = 0;  // zero bytes fed after the real data ran out
    std::uint64_t bitBuf_ = 0;    // next bits, first in the top position
    int bitCount_ = 0;

    std::vector<std::uint8_t> out_;
    // op_ is the next write index in out_. flushedTo_ marks how much of out_ has already gone to
    // the sink.
    std::size_t outCapacity_ = 0, op_ = 0, flushedTo_ = 0;
    std::uint64_t produced_ = 0;
    // Zero forces run() to read a block header before the next symbol.
    unsigned blockLeft_ = 0;

    // Unread bytes are moved to the front, then the buffer is topped up to kInChunk. Reading stops
    // at packedLeft_, so no bytes beyond this entry's packed data are taken from the source.
    void fillInput() {
        const std::size_t keep = iend_ - ip_;
        std::memmove(inBuf_.data(), inBuf_.data() + ip_, keep);
        ip_ = 0;
        iend_ = keep;
        while (iend_ < kInChunk && packedLeft_ > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kInChunk - iend_, packedLeft_));
            const std::size_t got = in_.read(inBuf_.data() + iend_, want);
            if (got == 0) {
                packedLeft_ = 0;  // the source ended early; overrun checks report it if it matters
                break;
            }
            iend_ += got;
            packedLeft_ -= got;
        }
    }

    // Keeps at least 57 bits in the buffer.
    void refill() {
        if (bitCount_ > 56) return;
        // Fast path: eight bytes are loaded big-endian below the valid bits, but only whole bytes
        // are consumed. For bitCount_ = 20, five bytes are taken and bitCount_ becomes 60. The
        // leftover bits of the sixth byte sit exactly where that byte is ORed in next time, so the
        // repeated OR leaves them unchanged.
        if (iend_ - ip_ >= 8) {
            std::uint64_t v = 0;
            for (int k = 0; k < 8; ++k) v = (v << 8) | inBuf_[ip_ + k];
            bitBuf_ |= v >> bitCount_;
            const int bytes = (64 - bitCount_) >> 3;
            ip_ += static_cast<std::size_t>(bytes);
            bitCount_ += bytes * 8;
            return;
        }
        // Slow path near the end of the data: one byte at a time, with zeros fed and counted once
        // the source is exhausted. It drops back to the fast path as soon as eight bytes are
        // buffered.
        while (bitCount_ <= 56) {
            if (ip_ == iend_ && packedLeft_ > 0) fillInput();
            std::uint64_t byte = 0;
            if (ip_ < iend_)
                byte = inBuf_[ip_++];
            else
                ++padBytes_;
            bitBuf_ |= byte << (56 - bitCount_);
            bitCount_ += 8;
            if (iend_ - ip_ >= 8) break;
        }
        if (bitCount_ <= 56) refill();
    }

    unsigned getBits(int n) {
        // A zero count is answered directly because shifting a 64-bit value by 64 is undefined.
        if (n == 0) return 0;
        const auto v = static_cast<unsigned>(bitBuf_ >> (64 - n));
        bitBuf_ <<= n;
        bitCount_ -= n;
        return v;
    }

    unsigned decodeSymbol(const DecodeTable& table) {
        // The top 16 bits index the table, and only the matched code's length is consumed. Slots
        // of any kind other than a symbol mean the bits form no valid code.
        const auto& slot = table.lookup(static_cast<unsigned>(bitBuf_ >> 48));
        if (slot.kind != DecodeTable::kSymbol) throw Error("damaged compressed data (invalid code)");
        bitBuf_ <<= slot.len;
        bitCount_ -= slot.len;
        return slot.value;
    }

    // True when bits past the end of the compressed data have been consumed.
    void checkOverrun() {
        // Padding bits are the last padBytes_ × 8 bits fed. If fewer bits than that remain
        // unconsumed, some padding was read as data. For example, 2 pad bytes with bitCount_ = 10
        // means 6 pad bits were used.
        if (padBytes_ * 8 > static_cast<std::uint64_t>(bitCount_))
            throw Error("damaged compressed data (unexpected end)");
    }

    // A count of 0 means the table has one symbol, read next in nBit bits. Otherwise each length
    // is 3 bits. The value 7 extends in unary: each further 1 bit adds one, and a 0 ends it. Thus
    // 111 1 1 0 gives 9 and consumes 9 - 3 = 6 bits, which is what getBits removes. After the
    // length at index `special`, a 2-bit count of zero lengths follows. Passing -1 turns that off.
    void readPtLen(DecodeTable& table, int nn, int nBit, int special) {
        refill();
        const int n = static_cast<int>(getBits(nBit));
        if (n == 0) {
            const unsigned c = getBits(nBit);
            if (c >= static_cast<unsigned>(nn)) throw Error("damaged compressed data (bad table)");
            table.buildSingle(static_cast<std::uint16_t>(c));
            return;
        }
        if (n > nn) throw Error("damaged compressed data (bad table size)");
        // The array is sized for the larger of the two alphabets, so it serves both the T and P
        // tables. Lengths past n stay zero.
        std::uint8_t lens[kNt > kMaxNp ? kNt : kMaxNp] = {};
        int i = 0;
        while (i < n) {
            refill();
            int c = static_cast<int>(bitBuf_ >> 61);
            if (c == 7) {
                std::uint64_t mask = std::uint64_t{1} << 60;
                while (bitBuf_ & mask) {
                    mask >>= 1;
                    if (++c > kMaxCodeLen) throw Error("damaged compressed data (code length too long)");
                }
            }
            getBits(c < 7 ? 3 : c - 3);
            lens[i++] = static_cast<std::uint8_t>(c);
            if (i == special) {
                int zeros = static_cast<int>(getBits(2));
                while (zeros-- > 0 && i < nn) lens[i++] = 0;
            }
        }
        table.build(lens, nn);
    }

    // Each char code length is read through the T table. T symbols above 2 carry a length of c -
    // 2. Symbol 0 is one zero length. Symbol 1 is 3 to 18 zeros (4 extra bits + 3). Symbol 2 is 20
    // or more zeros (kCBit extra bits + 20).
    void readCLen() {
        refill();
        const int n = static_cast<int>(getBits(kCBit));
        if (n == 0) {
            const unsigned c = getBits(kCBit);
            if (c >= static_cast<unsigned>(kNc)) throw Error("damaged compressed data (bad table)");
            cTable_.buildSingle(static_cast<std::uint16_t>(c));
            return;
        }
        if (n > kNc) throw Error("damaged compressed data (bad table size)");
        std::uint8_t lens[kNc] = {};
        int i = 0;
        while (i < n) {
            refill();
            const unsigned c = decodeSymbol(tTable_);
            if (c > 2) {
                lens[i++] = static_cast<std::uint8_t>(c - 2);
                continue;
            }
            int run = 1;
            if (c == 1)
                run = static_cast<int>(getBits(4)) + 3;
            else if (c == 2)
                run = static_cast<int>(getBits(kCBit)) + 20;
            if (i + run > kNc) throw Error("damaged compressed data (bad table)");
            i += run;  // lens[] is already zero
        }
        cTable_.build(lens, kNc);
    }

    // The header order must mirror Encoder::Impl::sendBlock: a 16-bit symbol count, the T table
    // (with the zero run after index 3), the C table, then the P table.
    void readBlockHeader() {
        refill();
        blockLeft_ = getBits(16);
        readPtLen(tTable_, kNt, kTBit, 3);
        readCLen();
        readPtLen(pTable_, params_.np, params_.pBit, -1);
        checkOverrun();
    }

    // When the distance is at least 8, each 8-byte chunk reads only bytes already written. Up to 7
    // bytes past len land in the slack and are overwritten later. Shorter distances are copied
    // byte by byte so that overlapping repeats propagate; distance 1 repeats one byte len times.
    void copyMatch(std::size_t dist, std::size_t len) {
        std::uint8_t* d = out_.data() + op_;
        const std::uint8_t* s = d - dist;
        if (dist >= 8) {
            for (std::size_t k = 0; k < len; k += 8) std::memcpy(d + k, s + k, 8);
        } else {
            for (std::size_t k = 0; k < len; ++k) d[k] = s[k];
        }
        op_ += len;
    }

    // Sends the bytes not yet given to the sink. With keepHistory, the last dictSize bytes move to
    // the front so later matches can reach them. With an 8 KiB window and op_ = 262150, bytes
    // [253958, 262150) move to offset 0 and op_ becomes 8192.
    void flushOutput(bool keepHistory) {
        if (op_ > flushedTo_) sink_.write(out_.data() + flushedTo_, op_ - flushedTo_);
        flushedTo_ = op_;
        if (!keepHistory || op_ <= dictSize_) return;
        std::memmove(out_.data(), out_.data() + op_ - dictSize_, dictSize_);
        op_ = flushedTo_ = dictSize_;
    }
};

class SpanSource : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> data) : data_(data) {}
    // Reads sequentially and returns 0 once the span is exhausted, as ByteSource requires.
    std::size_t read(std::uint8_t* dst, std::size_t size) override {
        const std::size_t n = std::min(size, data_.size() - pos_);
        std::memcpy(dst, data_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

class VectorSink : public ByteSink {
public:
    explicit VectorSink(std::vector<std::uint8_t>& v) : v_(v) {}
    void write(const std::uint8_t* data, std::size_t size) override { v_.insert(v_.end(), data, data + size); }

private:
    std::vector<std::uint8_t>& v_;
};

}  // namespace

// Matching is exact and case-sensitive, so any other spelling yields nullopt.
std::optional<Method> methodFromId(std::string_view id) {
    if (id == "-lh0-") return Method::Lh0;
    if (id == "-lh5-") return Method::Lh5;
    if (id == "-lh6-") return Method::Lh6;
    if (id == "-lh7-") return Method::Lh7;
    return std::nullopt;
}

std::string methodId(Method method) {
    switch (method) {
    case Method::Lh0: return "-lh0-";
    case Method::Lh5: return "-lh5-";
    case Method::Lh6: return "-lh6-";
    case Method::Lh7: return "-lh7-";
    }
    // Reached only for values outside the enumerators.
    return "-lh0-";
}

void decode(Method method, ByteSource& in, std::uint64_t packedSize, std::uint64_t originalSize, ByteSink& out) {
    // Stored data is copied unchanged in chunks of at most 64 KiB. A source that ends early throws
    // rather than producing a short entry.
    if (method == Method::Lh0) {
        if (packedSize != originalSize) throw Error("damaged entry (stored sizes differ)");
        std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(packedSize, 1 << 16)));
        std::uint64_t left = packedSize;
        while (left) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
            const std::size_t got = in.read(buf.data(), want);
            if (!got) throw Error("damaged entry (unexpected end)");
            out.write(buf.data(), got);
            left -= got;
        }
        return;
    }
    Decoder(method, in, packedSize, originalSize, out).run();
}

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data, Method method) {
    std::vector<std::uint8_t> out;
    VectorSink sink(out);
    Encoder enc(method, sink);
    enc.write(data.data(), data.size());
    enc.finish();
    return out;
}

std::vector<std::uint8_t> decompress(Method method, std::span<const std::uint8_t> packed, std::uint64_t originalSize) {
    std::vector<std::uint8_t> out;
    // The declared size is only a hint here: damaged data must not trigger a huge reservation.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(originalSize, std::uint64_t{1} << 24)));
    SpanSource src(packed);
    VectorSink sink(out);
    // The whole span counts as packed data, so the decoder may read all of it.
    decode(method, src, packed.size(), originalSize, sink);
    return out;
}

}  // namespace tess::lzh
