#pragma once
// Shared pieces of the -lh5-/-lh6-/-lh7- coder: format constants and the canonical Huffman
// code construction both directions agree on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dos/lzh_codec.h"

namespace tess::lzh::detail {

inline constexpr int kNc = 510;        // 256 literals + match lengths 3..256
inline constexpr int kCBit = 9;
inline constexpr int kNt = 19;         // code-length alphabet
inline constexpr int kTBit = 5;
inline constexpr int kMaxNp = 17;
inline constexpr int kMinMatch = 3;
inline constexpr int kMaxMatch = 256;
inline constexpr int kMaxCodeLen = 16;
inline constexpr unsigned kMaxBlock = 65535;

struct MethodParams {
    int dictBits;
    int np;    // position alphabet size
    int pBit;  // bits used to send the position code count
    std::size_t dictSize() const { return std::size_t{1} << dictBits; }
};

MethodParams paramsFor(Method method);

// Optimal code lengths for freq[0..n), limited to maxLen bits. At least two symbols must have
// a non-zero frequency; unused symbols get length 0.
void buildLengths(const std::uint32_t* freq, int n, int maxLen, std::uint8_t* lens);

// Canonical codes: shorter codes first, equal lengths in symbol order.
void buildCodes(const std::uint8_t* lens, int n, std::uint16_t* codes);

// Table-driven decoder for one code: a root table indexed by the next rootBits bits, with
// sub-tables for the longer codes.
class DecodeTable {
public:
    struct Slot {
        std::uint16_t value;  // symbol, or sub-table start
        std::uint8_t len;     // code length in bits
        std::uint8_t kind;    // kSymbol, kSub or kInvalid
    };
    static constexpr std::uint8_t kSymbol = 0, kSub = 1, kInvalid = 2;

    explicit DecodeTable(int rootBits) : rootBits_(rootBits) {}
    // Throws Error for an over-subscribed set of lengths; codes left unassigned decode as invalid.
    void build(const std::uint8_t* lens, int n);
    // Every bit pattern decodes to `symbol` with no bits consumed.
    void buildSingle(std::uint16_t symbol);

    // `peek16` holds the next 16 bits of the stream, first bit in the top position.
    const Slot& lookup(unsigned peek16) const {
        const Slot& s = slots_[peek16 >> (16 - rootBits_)];
        if (s.kind != kSub) return s;
        return slots_[s.value + (peek16 & ((1u << (16 - rootBits_)) - 1))];
    }

private:
    int rootBits_;
    std::vector<Slot> slots_;
};

}  // namespace tess::lzh::detail
