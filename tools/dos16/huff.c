/* Canonical Huffman table building and the bit-by-bit decoding of long codes. */
#include "huff.h"

int huff_build(struct huff *h, const uchar *len, int n, int lsb_first)
{
    uint offs[17];
    int s, l, left, k, step;
    uint code, idx, r, fill;

    h->single = -1;
    for (l = 0; l <= 16; ++l) h->count[l] = 0;
    for (s = 0; s < n; ++s) h->count[len[s]]++;
    h->count[0] = 0;
    left = 1;
    for (l = 1; l <= 16; ++l) {
        left <<= 1;
        left -= (int)h->count[l];
        if (left < 0) return -1;
    }
    offs[1] = 0;
    for (l = 1; l < 16; ++l) offs[l + 1] = offs[l] + h->count[l];
    for (s = 0; s < n; ++s)
        if (len[s]) h->sym[offs[len[s]]++] = (uint)s;

    for (k = 0; k < (1 << HUFF_FAST); ++k) h->fast[k] = 0;
    code = 0;
    idx = 0;
    for (l = 1; l <= HUFF_FAST; ++l) {
        for (k = 0; k < (int)h->count[l]; ++k, ++code, ++idx) {
            fill = (h->sym[idx] << 5) | (uint)l;
            step = 1 << l;
            if (lsb_first) {
                /* The code's first bit is the lowest index bit: reverse it. */
                r = 0;
                for (s = 0; s < l; ++s) r |= ((code >> s) & 1) << (l - 1 - s);
                for (; r < (1 << HUFF_FAST); r += (uint)step) h->fast[r] = fill;
            } else {
                r = code << (HUFF_FAST - l);
                for (s = 0; s < (1 << (HUFF_FAST - l)); ++s) h->fast[r + (uint)s] = fill;
            }
        }
        code <<= 1;
    }
    return 0;
}

int huff_slow(struct huff *h, uint code, int bits)
{
    uint first = 0, index = 0, cnt;
    int l;
    for (l = 1; l <= bits; ++l) {
        cnt = h->count[l];
        if (l == bits) {
            if (code - first < cnt) return (int)h->sym[index + code - first];
            return bits >= 16 ? -2 : -1;
        }
        index += cnt;
        first = (first + cnt) << 1;
    }
    return -2;
}
