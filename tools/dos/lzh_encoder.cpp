// LZSS match finding (hash chains), a cost-based parse, and the static-Huffman block writer.

#include <algorithm>
#include <bit>
#include <cstring>

#include "dos/lzh_codec.h"
#include "dos/lzh_huffman.h"

namespace tess::lzh {
namespace {

using namespace detail;

// The hash table has 1 << 15 = 32768 chain heads.
constexpr int kHashBits = 15;
constexpr int kMaxChain = 256;          // candidates tried per position
constexpr int kNiceLength = 64;         // a match this long is taken without looking further
constexpr int kGoodLength = 16;         // after a match this long only a short look further
// Matches and the cost-based parse work on this many bytes at a time. Symbols are still grouped
// into blocks independently of segments.
constexpr std::size_t kSegment = 1 << 15;  // bytes parsed together
constexpr std::uint32_t kInfinity = 0xFFFFFFFFu;

// Bits are written most significant first. Once 32 are pending, four bytes are emitted. Bits
// already emitted stay high in acc_ and are dropped by the casts. A value must fit in `bits` bits,
// or it corrupts the bits before it.
class BitWriter {
public:
    void put(int bits, unsigned value) {
        acc_ = (acc_ << bits) | value;
        count_ += bits;
        if (count_ >= 32) {
            count_ -= 32;
            const auto w = static_cast<std::uint32_t>(acc_ >> count_);
            const std::uint8_t b[4] = {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                                       static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)};
            buf_.insert(buf_.end(), b, b + 4);
        }
    }
    // Writes out the whole pending bytes, then pads the last partial byte with zero low bits. With
    // count_ = 3, acc_ << 5 places those 3 bits at the top of the byte.
    void alignToByte() {
        while (count_ >= 8) {
            count_ -= 8;
            buf_.push_back(static_cast<std::uint8_t>(acc_ >> count_));
        }
        if (count_) {
            buf_.push_back(static_cast<std::uint8_t>(acc_ << (8 - count_)));
            count_ = 0;
        }
    }
    std::vector<std::uint8_t>& bytes() { return buf_; }

private:
    std::uint64_t acc_ = 0;
    int count_ = 0;
    std::vector<std::uint8_t> buf_;
};

// Gives the position code of a distance minus one. For example, 0 → 0, 1 → 1 and 13 → 4.
inline int bitLength(unsigned v) { return v ? std::bit_width(v) : 0; }

}  // namespace

// window holds buffered input. pos is the first byte not yet parsed, and end is the end of
// buffered data. Symbols are collected into codes/dists and flushed as a block every kMaxBlock
// symbols. -lh0- bypasses all of this.
struct Encoder::Impl {
    Impl(Method m, ByteSink& out) : method(m), sink(out) {
        if (m == Method::Lh0) return;
        params = paramsFor(m);
        dictSize = params.dictSize();
        // collectMatches accepts candidates at most this far back.
        maxDist = dictSize - 1;
        // A buffer several windows long makes the slide (a memmove plus rebasing the chains) rare.
        capacity = std::max<std::size_t>(dictSize * 4, 1u << 18);
        window.assign(capacity + 8, 0);
        // head maps a hash to the newest position with it. prev, indexed by position modulo
        // dictSize, links to the previous position with the same hash. -1 means none. The masking
        // with dictSize - 1 relies on the window sizes being powers of two.
        head.assign(std::size_t{1} << kHashBits, -1);
        prev.assign(dictSize, -1);
        codes.resize(kMaxBlock);
        dists.resize(kMaxBlock);
    }

    Method method;
    ByteSink& sink;
    MethodParams params{};
    std::size_t dictSize = 0, maxDist = 0, capacity = 0;
    std::vector<std::uint8_t> window;
    std::size_t pos = 0, end = 0;
    std::vector<std::int32_t> head, prev;

    // dists holds distance - 1 for matches and 0 for literals.
    std::vector<std::uint16_t> codes, dists;
    unsigned symbols = 0;
    // Per-block frequencies that size the Huffman codes. sendBlock clears them.
    std::uint32_t cFreq[kNc] = {};
    std::uint32_t pFreq[kMaxNp] = {};

    BitWriter bits;
    std::uint64_t flushed = 0;
    bool finished = false;

    static std::uint32_t hash3(const std::uint8_t* p) {
        const std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        // Multiplicative hash of three bytes, keeping the top kHashBits bits of the product.
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    void insert(std::size_t at) {
        // Positions with fewer than kMinMatch bytes buffered after them are not hashed. A slot in
        // prev is shared by positions dictSize apart, and the older one is already out of range.
        if (at + kMinMatch > end) return;
        const std::uint32_t h = hash3(&window[at]);
        prev[at & (dictSize - 1)] = head[h];
        head[h] = static_cast<std::int32_t>(at);
    }

    // On little-endian hosts eight bytes are compared at a time. The first differing byte is the
    // count of trailing zero bits of the XOR divided by 8; for example, an XOR of 0xFF0000 gives
    // 16 / 8 = 2 equal bytes.
    int matchLength(const std::uint8_t* a, const std::uint8_t* b, int limit) const {
        int len = 0;
        if constexpr (std::endian::native == std::endian::little) {
            while (len + 8 <= limit) {
                std::uint64_t x, y;
                std::memcpy(&x, a + len, 8);
                std::memcpy(&y, b + len, 8);
                if (x != y) return len + std::countr_zero(x ^ y) / 8;
                len += 8;
            }
        }
        while (len < limit && a[len] == b[len]) ++len;
        return len;
    }

    struct Candidate {
        std::uint16_t len;
        std::uint16_t p;  // distance - 1
    };

    // Matches for `at` (already inserted), each longer than the one before and at the
    // smallest distance that reaches its length.
    void collectMatches(std::size_t at, int limit) {
        if (limit < kMinMatch) return;
        int best = kMinMatch - 1;
        int chain = kMaxChain;
        const std::uint8_t* cur = &window[at];
        const std::int64_t lowest = static_cast<std::int64_t>(at) - static_cast<std::int64_t>(maxDist);
        std::int32_t cand = prev[at & (dictSize - 1)];
        while (cand >= 0 && cand >= lowest && chain-- > 0) {
            const std::uint8_t* c = &window[static_cast<std::size_t>(cand)];
            if (c[best] == cur[best] && c[0] == cur[0] && c[1] == cur[1]) {
                const int len = matchLength(c, cur, limit);
                if (len > best) {
                    best = len;
                    pool.push_back(Candidate{static_cast<std::uint16_t>(len),
                                             static_cast<std::uint16_t>(at - static_cast<std::size_t>(cand) - 1)});
                    if (len >= kNiceLength || len == limit) break;
                    if (len >= kGoodLength && chain > 16) chain = 16;
                }
            }
            cand = prev[static_cast<std::size_t>(cand) & (dictSize - 1)];
        }
    }

    // Per-symbol costs in bits for the parse, from the code lengths the statistics give.
    struct CostModel {
        std::uint32_t c[kNc];
        std::uint32_t p[kMaxNp];
    };
    CostModel model{};
    bool haveModel = false;

    // With fewer than two symbols used, no Huffman lengths are built. A used symbol then costs 1
    // bit and any other costs 12. Otherwise unused symbols are priced at kMaxCodeLen so the parse
    // can still choose them.
    static void lengthsAsCosts(const std::uint32_t* freq, int n, std::uint32_t* cost) {
        std::uint8_t lens[kNc] = {};
        int used = 0;
        for (int i = 0; i < n; ++i) used += freq[i] != 0;
        if (used >= 2) buildLengths(freq, n, kMaxCodeLen, lens);
        for (int i = 0; i < n; ++i)
            cost[i] = used < 2 ? (freq[i] ? 1u : 12u) : (lens[i] ? lens[i] : kMaxCodeLen);
    }

    void modelFrom(const std::uint32_t* cf, const std::uint32_t* pf) {
        lengthsAsCosts(cf, kNc, model.c);
        lengthsAsCosts(pf, params.np, model.p);
        haveModel = true;
    }

    // First guess for a stream: literals priced by their frequency in the segment.
    void initialModel(std::size_t from, std::size_t len) {
        std::uint32_t cf[kNc] = {}, pf[kMaxNp] = {};
        for (std::size_t i = 0; i < len; ++i) cf[window[from + i]] += 4;
        for (int l = 0; l < kNc - 256; ++l) cf[256 + l] = l < 8 ? 64u >> (l / 2) : 1;
        for (int k = 0; k < params.np; ++k) pf[k] = 8;
        for (int k = 0; k < kNc; ++k) cf[k] += 1;
        modelFrom(cf, pf);
    }

    // Cost is the length symbol, the position code, and its pc - 1 extra bits. For p = 13, that is
    // c[length] + p[4] + 3.
    std::uint32_t matchCost(int len, unsigned p) const {
        const int pc = bitLength(p);
        return model.c[256 + len - kMinMatch] + model.p[pc] + static_cast<std::uint32_t>(pc > 1 ? pc - 1 : 0);
    }

    // Candidates for position i are pool[firstCandidate[i] .. firstCandidate[i + 1]).
    // stepLen/stepP record the last step of the cheapest path ending at each offset.
    std::vector<Candidate> pool;
    std::vector<std::uint32_t> firstCandidate;  // per position, index into pool (+1 entry)
    std::vector<std::uint32_t> cost;
    std::vector<std::uint16_t> stepLen, stepP;

    // Cheapest sequence of literals and matches for `len` bytes at `from`, under `model`.
    void shortestPath(std::size_t from, std::size_t len) {
        // Forward dynamic program: cost[i] is the cheapest encoding of the first i bytes. A
        // literal step always exists, so every cost becomes finite.
        cost.assign(len + 1, kInfinity);
        cost[0] = 0;
        for (std::size_t i = 0; i < len; ++i) {
            const std::uint32_t base = cost[i];
            const std::uint32_t lit = base + model.c[window[from + i]];
            if (lit < cost[i + 1]) {
                cost[i + 1] = lit;
                stepLen[i + 1] = 1;
            }
            // Each candidate is tried only for lengths above the previous, nearer candidate's
            // length. Shorter lengths were already priced at the smaller distance. pCost is the
            // position code plus extra bits, so only the length symbol varies per l.
            int shorter = kMinMatch - 1;
            for (std::uint32_t k = firstCandidate[i]; k < firstCandidate[i + 1]; ++k) {
                const Candidate m = pool[k];
                const std::uint32_t pCost = matchCost(kMinMatch, m.p) - model.c[256];
                for (int l = shorter + 1; l <= m.len; ++l) {
                    const std::uint32_t c = base + model.c[256 + l - kMinMatch] + pCost;
                    if (c < cost[i + l]) {
                        cost[i + l] = c;
                        stepLen[i + l] = static_cast<std::uint16_t>(l);
                        stepP[i + l] = m.p;
                    }
                }
                shorter = m.len;
            }
        }
    }

    // Parses `len` bytes at pos: finds the matches once, then prices the parse twice, the second
    // time with the statistics of the first.
    void parseSegment(std::size_t len) {
        pool.clear();
        firstCandidate.assign(len + 1, 0);
        stepLen.assign(len + 1, 0);
        stepP.assign(len + 1, 0);
        const std::size_t segEnd = pos + len;
        for (std::size_t i = 0; i < len; ++i) {
            const std::size_t at = pos + i;
            insert(at);
            firstCandidate[i] = static_cast<std::uint32_t>(pool.size());
            // The limit stops matches at the segment end, so the next segment starts exactly at
            // segEnd.
            collectMatches(at, static_cast<int>(std::min<std::size_t>(kMaxMatch, segEnd - at)));
            if (pool.size() > firstCandidate[i] && pool.back().len >= kNiceLength) {
                // Long repeats: no alternatives inside them are worth searching for.
                const std::size_t skip = std::min<std::size_t>(pool.back().len, len - i) - 1;
                for (std::size_t k = 1; k <= skip; ++k) {
                    insert(at + k);
                    firstCandidate[i + k] = static_cast<std::uint32_t>(pool.size());
                }
                i += skip;
            }
        }
        firstCandidate[len] = static_cast<std::uint32_t>(pool.size());

        // The model carried over from the previous segment is reused. Only the first segment of a
        // stream is priced by initialModel.
        if (!haveModel) initialModel(pos, len);
        for (int pass = 0; pass < 2; ++pass) {
            shortestPath(pos, len);
            if (pass == 1) break;
            std::uint32_t cf[kNc] = {}, pf[kMaxNp] = {};
            // Counts the symbols along the first pass's path by walking it backwards. These counts
            // price the second pass.
            for (std::size_t i = len; i > 0;) {
                const int l = stepLen[i];
                if (l == 1) {
                    ++cf[window[pos + i - 1]];
                } else {
                    ++cf[256 + l - kMinMatch];
                    ++pf[bitLength(stepP[i])];
                }
                i -= static_cast<std::size_t>(l);
            }
            modelFrom(cf, pf);
        }

        // Walk the chosen path back, then emit it forwards.
        std::vector<std::uint32_t>& ends = cost;  // reused: positions where steps end
        std::size_t steps = 0;
        for (std::size_t i = len; i > 0; i -= stepLen[i]) ends[steps++] = static_cast<std::uint32_t>(i);
        std::uint32_t cf[kNc] = {}, pf[kMaxNp] = {};
        while (steps > 0) {
            const std::size_t i = ends[--steps];
            const int l = stepLen[i];
            if (l == 1) {
                literal(window[pos + i - 1]);
                ++cf[window[pos + i - 1]];
            } else {
                // stepP holds distance - 1, and match() takes the distance itself.
                match(l, static_cast<std::size_t>(stepP[i]) + 1);
                ++cf[256 + l - kMinMatch];
                ++pf[bitLength(stepP[i])];
            }
        }
        modelFrom(cf, pf);  // the next segment starts from these statistics
        pos = segEnd;
    }

    void literal(std::uint8_t c) {
        codes[symbols] = c;
        dists[symbols] = 0;
        ++cFreq[c];
        // Flushing at kMaxBlock keeps the symbol count within the 16 bits sendBlock writes for it.
        if (++symbols == kMaxBlock) sendBlock();
    }

    void match(int len, std::size_t dist) {
        const unsigned code = static_cast<unsigned>(len - kMinMatch + 256);
        const auto p = static_cast<unsigned>(dist - 1);
        codes[symbols] = static_cast<std::uint16_t>(code);
        dists[symbols] = static_cast<std::uint16_t>(p);
        ++cFreq[code];
        ++pFreq[bitLength(p)];
        if (++symbols == kMaxBlock) sendBlock();
    }

    // Moves the last window of history to the front of the buffer.
    void slide() {
        // The shift is rounded down to a multiple of dictSize, so position & (dictSize - 1) still
        // indexes the same prev slot. At least one window before pos is kept. For dictSize 8192
        // and pos 20000, 11808 rounds to 8192 and pos becomes 11808. Chain links below the shift
        // become -1.
        std::size_t delta = pos > dictSize ? pos - dictSize : 0;
        delta -= delta % dictSize;  // keeps (position & (dictSize-1)) valid for prev[]
        if (!delta) return;
        std::memmove(window.data(), window.data() + delta, end - delta);
        pos -= delta;
        end -= delta;
        const auto d = static_cast<std::int32_t>(delta);
        for (auto& h : head) h = h >= d ? h - d : -1;
        for (auto& h : prev) h = h >= d ? h - d : -1;
    }

    void process(bool final) {
        while (pos < end) {
            const std::size_t avail = end - pos;
            // Unless final, parsing waits for a full segment plus kMaxMatch + 1 bytes, so every
            // non-final segment is exactly kSegment long.
            if (!final && avail < kSegment + kMaxMatch + 1) return;
            parseSegment(std::min(avail, kSegment));
        }
    }

    // Trailing zero lengths are dropped before the count is written. Lengths up to 6 take 3 bits.
    // Longer length k is written as k - 3 bits of the form 1...10; for example, 9 becomes 111110,
    // which readPtLen reads back as 9. After index `special`, 2 bits give how many of the next
    // lengths (up to index 6) are zero.
    void writePtLen(const std::uint8_t* lens, int n, int nBit, int special) {
        while (n > 0 && lens[n - 1] == 0) --n;
        bits.put(nBit, static_cast<unsigned>(n));
        int i = 0;
        while (i < n) {
            const int k = lens[i++];
            if (k <= 6)
                bits.put(3, static_cast<unsigned>(k));
            else
                bits.put(k - 3, (1u << (k - 3)) - 2);
            if (i == special) {
                while (i < 6 && lens[i] == 0) ++i;
                bits.put(2, static_cast<unsigned>(i - 3));
            }
        }
    }

    // Layout mirrors readBlockHeader: count, T table, C table, P table, then the symbols. A single
    // char symbol is sent as a zero T count with symbol 0, then a zero C count with the symbol. In
    // that case cLen stays zero, so the symbol loop writes no char bits.
    void sendBlock() {
        if (!symbols) return;
        std::uint8_t cLen[kNc] = {}, tLen[kNt] = {}, pLen[kMaxNp] = {};
        std::uint16_t cCode[kNc] = {}, tCode[kNt] = {}, pCode[kMaxNp] = {};
        const int np = params.np;

        bits.put(16, symbols);
        int cUsed = 0, cOnly = 0;
        for (int i = 0; i < kNc; ++i)
            if (cFreq[i]) ++cUsed, cOnly = i;
        if (cUsed <= 1) {
            bits.put(kTBit, 0);
            bits.put(kTBit, 0);
            bits.put(kCBit, 0);
            bits.put(kCBit, static_cast<unsigned>(cOnly));
        } else {
            buildLengths(cFreq, kNc, kMaxCodeLen, cLen);
            buildCodes(cLen, kNc, cCode);
            // Run-length view of the code lengths, sent with its own small code.
            std::uint32_t tFreq[kNt] = {};
            int n = kNc;
            while (n > 0 && cLen[n - 1] == 0) --n;
            // First pass over the length items only counts T symbols. The second pass below writes
            // them.
            forEachCLenItem(cLen, n, [&](int sym, int, unsigned) { ++tFreq[sym]; });
            int tUsed = 0, tOnly = 0;
            for (int i = 0; i < kNt; ++i)
                if (tFreq[i]) ++tUsed, tOnly = i;
            // With a single T symbol, tLen stays 0, so the items below cost only their extra bits.
            if (tUsed <= 1) {
                bits.put(kTBit, 0);
                bits.put(kTBit, static_cast<unsigned>(tOnly));
            } else {
                buildLengths(tFreq, kNt, kMaxCodeLen, tLen);
                buildCodes(tLen, kNt, tCode);
                writePtLen(tLen, kNt, kTBit, 3);
            }
            bits.put(kCBit, static_cast<unsigned>(n));
            forEachCLenItem(cLen, n, [&](int sym, int extraBits, unsigned extra) {
                bits.put(tLen[sym], tCode[sym]);
                if (extraBits) bits.put(extraBits, extra);
            });
        }

        int pUsed = 0, pOnly = 0;
        for (int i = 0; i < np; ++i)
            if (pFreq[i]) ++pUsed, pOnly = i;
        if (pUsed <= 1) {
            bits.put(params.pBit, 0);
            bits.put(params.pBit, static_cast<unsigned>(pOnly));
        } else {
            buildLengths(pFreq, np, kMaxCodeLen, pLen);
            buildCodes(pLen, np, pCode);
            writePtLen(pLen, np, params.pBit, -1);
        }

        // For matches, only the low pc - 1 bits of p are sent, because the top bit is implied by
        // the code. For example, p = 13 (1101) sends code 4 and then 101.
        for (unsigned i = 0; i < symbols; ++i) {
            const unsigned c = codes[i];
            bits.put(cLen[c], cCode[c]);
            if (c >= 256) {
                const unsigned p = dists[i];
                const int pc = bitLength(p);
                bits.put(pLen[pc], pCode[pc]);
                if (pc > 1) bits.put(pc - 1, p & ((1u << (pc - 1)) - 1));
            }
        }
        symbols = 0;
        std::fill(std::begin(cFreq), std::end(cFreq), 0);
        std::fill(std::begin(pFreq), std::end(pFreq), 0);
        // Only whole 32-bit words have reached the buffer. Bits of a partial word wait in the
        // BitWriter.
        flushBytes();
    }

    // Items of the code-length sequence: (alphabet symbol, extra bit count, extra value).
    template <class F>
    static void forEachCLenItem(const std::uint8_t* cLen, int n, F&& f) {
        int i = 0;
        while (i < n) {
            const int k = cLen[i++];
            if (k) {
                f(k + 2, 0, 0u);
                continue;
            }
            int run = 1;
            while (i < n && cLen[i] == 0) ++i, ++run;
            if (run <= 2) {
                for (int r = 0; r < run; ++r) f(0, 0, 0u);
            } else if (run <= 18) {
                f(1, 4, static_cast<unsigned>(run - 3));
            } else if (run == 19) {
                f(0, 0, 0u);
                f(1, 4, 15u);
            } else {
                f(2, kCBit, static_cast<unsigned>(run - 20));
            }
        }
    }

    void flushBytes() {
        auto& b = bits.bytes();
        if (b.empty()) return;
        sink.write(b.data(), b.size());
        flushed += b.size();
        b.clear();
    }

    void write(const std::uint8_t* data, std::size_t size) {
        if (finished) throw Error("internal: write after finish");
        if (method == Method::Lh0) {
            sink.write(data, size);
            flushed += size;
            return;
        }
        while (size) {
            // When the buffer is full, older history is slid out before more input is copied in.
            if (end == capacity) slide();
            const std::size_t n = std::min(size, capacity - end);
            std::memcpy(&window[end], data, n);
            end += n;
            data += n;
            size -= n;
            process(false);
        }
    }

    // A second call does nothing. The final process parses everything left, and the partial block
    // is sent. Alignment pads the last byte so flushBytes can hand over everything.
    void finish() {
        if (finished) return;
        finished = true;
        if (method == Method::Lh0) return;
        process(true);
        sendBlock();
        bits.alignToByte();
        flushBytes();
    }
};

Encoder::Encoder(Method method, ByteSink& out) : impl_(std::make_unique<Impl>(method, out)) {}
Encoder::~Encoder() = default;
void Encoder::write(const std::uint8_t* data, std::size_t size) { impl_->write(data, size); }
void Encoder::finish() { impl_->finish(); }
// For -lh0- this equals the bytes written. Otherwise it counts whole words emitted so far.
std::uint64_t Encoder::bytesOut() const { return impl_->flushed; }

}  // namespace tess::lzh
