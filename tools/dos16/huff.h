/* Canonical Huffman codes for the decoders of the DOS extractors.
 *
 * Contract: a code is given by one bit length per symbol (0 = unused). Codes are canonical:
 * shorter codes come first, and codes of one length follow the symbol order; this is how
 * both deflate and the LZH -lh5- family assign them. Deflate sends a code's bits starting
 * at the lowest bit of each byte, LZH starting at the highest; the fast table is indexed by
 * the next HUFF_FAST stream bits either way, and longer codes are decoded bit by bit from
 * the counts.
 */
#ifndef HUFF_H
#define HUFF_H

#include "x16.h"

#define HUFF_MAXSYM 512

struct huff {
    uint *fast;            /* 2^fastbits entries: symbol << 5 | length; 0: the code is longer */
    int fastbits;          /* at most 12 */
    uint count[17];        /* codes of each length */
    uint sym[HUFF_MAXSYM]; /* symbols in code order */
    int single;            /* >= 0: every code decodes to this symbol using no bits */
};

/* Returns 0, or -1 when the lengths describe more codes than fit (a damaged stream). */
int huff_build(struct huff *h, const uchar *len, int n, int lsb_first);

#endif
