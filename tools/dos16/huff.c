/* Canonical Huffman table building and the bit-by-bit decoding of long codes. */
#include "huff.h"

int huff_build(struct huff *h, const uchar *len, int n, int lsb_first)
{
    uint offs[17];
    int s, l, left, k, step;
    uint code, idx, r, fill, size = 1u << h->fastbits;
    int fb = h->fastbits;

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

    for (r = 0; r < size; ++r) h->fast[r] = 0;
    code = 0;
    idx = 0;
    for (l = 1; l <= fb; ++l) {
        for (k = 0; k < (int)h->count[l]; ++k, ++code, ++idx) {
            fill = (h->sym[idx] << 5) | (uint)l;
            step = 1 << l;  /* fb <= 12 keeps this and the index within 16 bits */
            if (lsb_first) {
                /* The code's first bit is the lowest index bit: reverse it. */
                r = 0;
                for (s = 0; s < l; ++s) r |= ((code >> s) & 1) << (l - 1 - s);
                for (; r < size; r += (uint)step) h->fast[r] = fill;
            } else {
                r = code << (fb - l);
                for (s = 0; s < (1 << (fb - l)); ++s) h->fast[r + (uint)s] = fill;
            }
        }
        code <<= 1;
    }
    return 0;
}
