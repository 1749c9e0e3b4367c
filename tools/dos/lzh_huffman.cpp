/*
 * Builds length-limited Huffman code lengths from symbol frequencies, turns lengths into canonical
 * codes, and decodes them through a two-level lookup table; it also maps each method to its window
 * parameters. buildLengths feeds buildCodes on the encoding side, while DecodeTable::build
 * recomputes the same canonical codes from the lengths alone, so both directions agree whenever
 * they see the same length array. A DecodeTable must be filled by build or buildSingle before
 * lookup is called.
 */
#include "dos/lzh_huffman.h"

#include <algorithm>
#include <numeric>

namespace tess::lzh::detail {

// Each triple is dictionary bits, position alphabet size and bits for the position count, so Lh5
// has a 1 << 13 = 8192-byte window; Lh0 has no window and falls through to the throw.
MethodParams paramsFor(Method method) {
    switch (method) {
    case Method::Lh5: return {13, 14, 4};
    case Method::Lh6: return {15, 16, 5};
    case Method::Lh7: return {16, 17, 5};
    case Method::Lh0: break;
    }
    throw Error("method has no window parameters");
}

void buildLengths(const std::uint32_t* freq, int n, int maxLen, std::uint8_t* lens) {
    std::vector<int> leaves;
    for (int i = 0; i < n; ++i) {
        lens[i] = 0;
        if (freq[i]) leaves.push_back(i);
    }
    const int m = static_cast<int>(leaves.size());
    if (m < 2) throw Error("internal: Huffman code needs two symbols");
    // A stable sort keeps equal frequencies in symbol order, so ties always give the same lengths.
    std::stable_sort(leaves.begin(), leaves.end(),
                     [&](int a, int b) { return freq[a] < freq[b]; });

    // Two-queue construction: leaves in ascending weight, internal nodes are created in
    // ascending weight too, so the two smallest are always at one of the two queue fronts.
    std::vector<std::uint64_t> weight(2 * m);
    std::vector<int> parent(2 * m, -1);
    for (int i = 0; i < m; ++i) weight[i] = freq[leaves[i]];
    // li walks the sorted leaves and ni the internal nodes already made; next is the slot for the
    // next internal node, so internals fill m..2m-2 and the root ends at 2m-2.
    int li = 0, ni = m, next = m;
    auto take = [&]() {
        // On equal weight the leaf is taken, and a leaf is also taken whenever no internal node is
        // waiting (ni >= next).
        if (li < m && (ni >= next || weight[li] <= weight[ni])) return li++;
        return ni++;
    };
    for (int k = 0; k < m - 1; ++k) {
        int a = take();
        int b = take();
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
        ++next;
    }
    std::vector<int> depth(2 * m, 0);
    // Every parent has a larger index than its children, so walking down from just below the root
    // sets each parent's depth before its children's; the root keeps depth 0.
    for (int node = next - 2; node >= 0; --node) depth[node] = depth[parent[node]] + 1;

    // A tree of m leaves has depths below m, so m + 2 slots cover every depth.
    std::vector<int> count(m + 2, 0);
    int deepest = 0;
    for (int i = 0; i < m; ++i) {
        ++count[depth[i]];
        deepest = std::max(deepest, depth[i]);
    }
    // Fold codes deeper than maxLen back into the tree, keeping it complete.
    for (int i = deepest; i > maxLen; --i) {
        while (count[i] > 0) {
            int j = i - 2;
            while (count[j] == 0) --j;
            // Two leaves at depth i merge into one at i-1, and a leaf at depth j splits into two
            // at j+1, keeping both the leaf count (-2+1+2-1) and the Kraft sum; for i = 18, j =
            // 15: -2/2^18 + 1/2^17 + 2/2^16 - 1/2^15 = 0.
            count[i] -= 2;
            count[i - 1] += 1;
            count[j + 1] += 2;
            count[j] -= 1;
        }
    }
    // Longest codes to the rarest symbols.
    int leaf = 0;
    // After folding, only the per-length counts are right, so lengths are handed out by count
    // rather than read from each leaf's depth.
    for (int len = std::min(deepest, maxLen); len >= 1; --len)
        for (int k = 0; k < count[len]; ++k) lens[leaves[leaf++]] = static_cast<std::uint8_t>(len);
}

void buildCodes(const std::uint8_t* lens, int n, std::uint16_t* codes) {
    unsigned count[kMaxCodeLen + 2] = {};
    for (int i = 0; i < n; ++i) ++count[lens[i]];
    // Length 0 marks an unused symbol, which must not reserve code space.
    count[0] = 0;
    unsigned next[kMaxCodeLen + 2] = {};
    unsigned code = 0;
    for (int len = 1; len <= kMaxCodeLen; ++len) {
        // For lengths {2,1,3,3}: next[1] = 0, next[2] = (0+1) << 1 = 2, next[3] = (2+1) << 1 = 6,
        // so the symbols get 10, 0, 110 and 111.
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (int i = 0; i < n; ++i)
        codes[i] = lens[i] ? static_cast<std::uint16_t>(next[lens[i]]++) : 0;
}

void DecodeTable::buildSingle(std::uint16_t symbol) {
    // A length of 0 tells the caller to consume no bits for this one-symbol code.
    slots_.assign(std::size_t{1} << rootBits_, Slot{symbol, 0, kSymbol});
}

void DecodeTable::build(const std::uint8_t* lens, int n) {
    unsigned count[kMaxCodeLen + 1] = {};
    for (int i = 0; i < n; ++i) {
        if (lens[i] > kMaxCodeLen) throw Error("corrupt Huffman table (code too long)");
        ++count[lens[i]];
    }
    std::uint32_t space = 0;
    // Kraft sum in units of 2^-16: a code of length len takes 2^(16-len), and a complete code sums
    // to exactly 65536. Incomplete sets pass, and their unfilled slots stay kInvalid.
    for (int len = 1; len <= kMaxCodeLen; ++len) space += count[len] << (kMaxCodeLen - len);
    if (space > (1u << kMaxCodeLen)) throw Error("corrupt Huffman table (over-subscribed)");

    // codes holds kNc entries, so n must not exceed kNc.
    std::uint16_t codes[kNc];
    buildCodes(lens, n, codes);
    const std::size_t rootSize = std::size_t{1} << rootBits_;
    const unsigned subBits = 16 - rootBits_;
    slots_.assign(rootSize, Slot{0, 0, kInvalid});
    for (int sym = 0; sym < n; ++sym) {
        const int len = lens[sym];
        if (!len) continue;
        const unsigned code = codes[sym];
        if (len <= rootBits_) {
            // With rootBits 12, the 3-bit code 101 gives first = 5 << 9 = 2560, and all 512 slots
            // from there decode to sym.
            const unsigned first = code << (rootBits_ - len);
            const unsigned span = 1u << (rootBits_ - len);
            for (unsigned k = 0; k < span; ++k)
                slots_[first + k] = Slot{static_cast<std::uint16_t>(sym), static_cast<std::uint8_t>(len), kSymbol};
            continue;
        }
        // The top rootBits bits pick the root slot. Over-subscribed lengths were rejected, so the
        // canonical codes are prefix-free and no short code has filled this slot.
        const unsigned prefix = code >> (len - rootBits_);
        // Each prefix gets one sub-table, appended on first use; the root slot records its start.
        if (slots_[prefix].kind != kSub) {
            const std::size_t start = slots_.size();
            slots_.resize(start + (std::size_t{1} << subBits), Slot{0, 0, kInvalid});
            slots_[prefix] = Slot{static_cast<std::uint16_t>(start), 0, kSub};
        }
        const std::size_t base = slots_[prefix].value;
        const unsigned suffix = code & ((1u << (len - rootBits_)) - 1);
        // The suffix is left-aligned in the remaining 16 - rootBits bits; with rootBits 12 and len
        // 14, a 2-bit suffix s fills slots 4s to 4s+3.
        const unsigned first = suffix << (16 - len);
        const unsigned span = 1u << (16 - len);
        for (unsigned k = 0; k < span; ++k)
            slots_[base + first + k] = Slot{static_cast<std::uint16_t>(sym), static_cast<std::uint8_t>(len), kSymbol};
    }
}

}  // namespace tess::lzh::detail
