/* Deflate decoding (RFC 1951) into a 32 KB window that is written out each time it fills.
 *
 * Stream rules used here: bits are taken from the lowest bit of each byte up; each block
 * starts with BFINAL (1 bit) and BTYPE (2 bits: 0 stored, 1 fixed codes, 2 dynamic codes).
 * A stored block skips to the byte boundary and holds LEN, NLEN (16 bits each) and LEN
 * bytes. Literal/length symbols 0-255 are bytes, 256 ends the block, 257-285 are lengths
 * 3-258 with extra bits; distance symbols 0-29 are distances 1-32768 with extra bits. */
#include "huff.h"
#include "inflate.h"

#define WSIZE 32768u
#define WMASK (WSIZE - 1)

static uchar win[WSIZE];
static uint wpos;
static uint bb;   /* bit buffer: the next stream bit is bit 0 */
static int bc;    /* bits in bb */
static struct huff lit, dst;
static uint lit_fast[1 << 9], dst_fast[1 << 8];
static uchar lens[320];

static const uint len_base[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const uchar len_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
static const uint dist_base[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
static const uchar dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7,
    8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
static const uchar clen_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2,
    14, 1, 15};

/* Keeps at least n (<= 9) bits in the buffer. */
#define NEED(n) while (bc < (n)) { bb |= (uint)IN_BYTE() << bc; bc += 8; }

static uint bits(int n)
{
    uint v, hi;
    if (n > 8) {
        v = bits(8);
        hi = bits(n - 8);
        return v | (hi << 8);
    }
    NEED(n);
    v = bb & ((1u << n) - 1);
    bb >>= n;
    bc -= n;
    return v;
}

static int decode(struct huff *h)
{
    uint e, code, first, index, cnt;
    int n;
    NEED(h->fastbits);
    e = h->fast[bb & ((1u << h->fastbits) - 1)];
    if (e) {
        n = (int)(e & 31);
        bb >>= n;
        bc -= n;
        return (int)(e >> 5);
    }
    /* Longer than the table: walk the canonical codes one bit at a time. */
    code = first = index = 0;
    for (n = 1; n <= 16; ++n) {
        code |= bits(1);
        cnt = h->count[n];
        if (code - first < cnt) return (int)h->sym[index + code - first];
        index += cnt;
        first = (first + cnt) << 1;
        code <<= 1;
    }
    bad_data("damaged data (bad code)");
    return -1;
}

static void put_byte(uint c)
{
    win[wpos] = (uchar)c;
    wpos = (wpos + 1) & WMASK;
    if (!wpos) out_write(win, WSIZE);
}

static void codes_fixed(void)
{
    int i;
    for (i = 0; i < 144; ++i) lens[i] = 8;
    for (; i < 256; ++i) lens[i] = 9;
    for (; i < 280; ++i) lens[i] = 7;
    for (; i < 288; ++i) lens[i] = 8;
    huff_build(&lit, lens, 288, 1);
    for (i = 0; i < 30; ++i) lens[i] = 5;
    huff_build(&dst, lens, 30, 1);
}

static int codes_dynamic(void)
{
    int nlit, ndist, ncl, i, sym, rep, prev;
    nlit = (int)bits(5) + 257;
    ndist = (int)bits(5) + 1;
    ncl = (int)bits(4) + 4;
    if (nlit > 286 || ndist > 30) {
        bad_data("damaged data (bad code counts)");
        return -1;
    }
    for (i = 0; i < 19; ++i) lens[i] = 0;
    for (i = 0; i < ncl; ++i) lens[clen_order[i]] = (uchar)bits(3);
    /* The code-length code lives in `dst` until the two real codes are read. */
    if (huff_build(&dst, lens, 19, 1)) {
        bad_data("damaged data (bad code lengths)");
        return -1;
    }
    i = 0;
    while (i < nlit + ndist && !xerr) {
        sym = decode(&dst);
        if (sym < 0) return -1;
        if (sym < 16) {
            lens[i++] = (uchar)sym;
            continue;
        }
        prev = 0;
        if (sym == 16) {
            if (i == 0) { bad_data("damaged data (repeat without a length)"); return -1; }
            prev = lens[i - 1];
            rep = 3 + (int)bits(2);
        } else if (sym == 17) {
            rep = 3 + (int)bits(3);
        } else {
            rep = 11 + (int)bits(7);
        }
        if (i + rep > nlit + ndist) { bad_data("damaged data (too many lengths)"); return -1; }
        while (rep--) lens[i++] = (uchar)prev;
    }
    if (xerr) return -1;
    if (huff_build(&lit, lens, nlit, 1) || huff_build(&dst, lens + nlit, ndist, 1)) {
        bad_data("damaged data (bad code lengths)");
        return -1;
    }
    return 0;
}

static void block_stored(void)
{
    uint len, nlen;
    bb >>= bc & 7;  /* to the byte boundary */
    bc -= bc & 7;
    len = bits(16);
    nlen = bits(16);
    if (len != (uint)~nlen) {
        bad_data("damaged data (stored block length)");
        return;
    }
    while (len-- && !xerr) put_byte(bits(8));
}

static void block_codes(void)
{
    int sym;
    uint len, dist, src;
    for (;;) {
        if (xerr) return;
        sym = decode(&lit);
        if (sym < 256) {
            if (sym < 0) return;
            win[wpos] = (uchar)sym;
            wpos = (wpos + 1) & WMASK;
            if (!wpos) out_write(win, WSIZE);
            continue;
        }
        if (sym == 256) return;
        sym -= 257;
        if (sym >= 29) { bad_data("damaged data (bad length)"); return; }
        len = len_base[sym] + bits(len_extra[sym]);
        sym = decode(&dst);
        if (sym < 0) return;
        if (sym >= 30) { bad_data("damaged data (bad distance)"); return; }
        dist = dist_base[sym] + bits(dist_extra[sym]);
        src = (wpos - dist) & WMASK;
        while (len--) {
            win[wpos] = win[src];
            src = (src + 1) & WMASK;
            wpos = (wpos + 1) & WMASK;
            if (!wpos) out_write(win, WSIZE);
        }
    }
}

void inflate_entry(void)
{
    uint final, type;
    lit.fast = lit_fast;
    lit.fastbits = 9;
    dst.fast = dst_fast;
    dst.fastbits = 8;
    wpos = 0;
    bb = 0;
    bc = 0;
    do {
        final = bits(1);
        type = bits(2);
        if (type == 0) block_stored();
        else if (type == 1) { codes_fixed(); block_codes(); }
        else if (type == 2) { if (!codes_dynamic()) block_codes(); }
        else bad_data("damaged data (bad block type)");
    } while (!final && !xerr);
    if (!xerr) out_write(win, wpos);
}
