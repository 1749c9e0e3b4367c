/* LZH static-Huffman decoding (-lh5- and -lh6-) into a 32 KB window written out as it fills.
 *
 * Stream rules used here: bits are taken from the highest bit of each byte down. The data is
 * a series of blocks; a block starts with its symbol count (16 bits) and three code tables:
 *  - the "pt" code for the literal/length code lengths: a count n (5 bits; 0 = one symbol
 *    given in the next 5 bits), then n lengths of 3 bits, where 7 is followed by one more
 *    for each 1 bit up to a 0 bit; after the third length a 2-bit count of zero lengths;
 *  - the literal/length code (510 symbols): a count n (9 bits; 0 = one symbol in the next
 *    9 bits), then lengths coded with the pt code: 0 = one zero, 1 = 3 + 4 bits zeros,
 *    2 = 20 + 9 bits zeros, k > 2 = length k - 2;
 *  - the position code (np = dicbit + 1 symbols): a count (4 bits for -lh5-, 5 for -lh6-)
 *    and lengths as in the pt code without the zero run.
 * Symbols below 256 are bytes; symbol c >= 256 copies c - 253 bytes from a distance given by
 * a position symbol p: 1 for p = 0, else 2^(p-1) + (p-1 further bits) + 1. */
#include "huff.h"
#include "lzh.h"

#define WSIZE 32768u
#define WMASK (WSIZE - 1)
#define NC 510
#define NT 19

static uchar win[WSIZE];
static uint wpos;
static uint bb;   /* the next 16 stream bits, the first in bit 15 */
static uint sub;  /* the byte being shifted in; its unused bits at the top */
static int subn;  /* unused bits in sub */
static struct huff ct, pt;
static uint ct_fast[1 << 12], pt_fast[1 << 8];
static uchar lens[NC];

/* Drops n (<= 16) bits and shifts as many new ones in (no shift is wider than 8 bits). */
static void drop(int n)
{
    while (n > subn) {
        n -= subn;
        bb = (bb << subn) | (sub >> (8 - subn));
        sub = (uint)IN_BYTE();
        subn = 8;
    }
    bb = (bb << n) | (sub >> (8 - n));
    sub = (sub << n) & 0xFF;
    subn -= n;
}

static uint bits(int n)
{
    uint v;
    if (!n) return 0;
    v = bb >> (16 - n);
    drop(n);
    return v;
}

static int decode(struct huff *h)
{
    uint e, code, first, index, cnt;
    int n;
    if (h->single >= 0) return h->single;
    e = h->fast[bb >> (16 - h->fastbits)];
    if (e) {
        drop((int)(e & 31));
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
    return 0;
}

static int read_pt(int nn, int nbit, int special)
{
    int n, i, c;
    n = (int)bits(nbit);
    if (!n) {
        pt.single = (int)bits(nbit);
        if (pt.single >= nn) { bad_data("damaged data (bad table)"); return -1; }
        return 0;
    }
    if (n > nn) { bad_data("damaged data (bad table)"); return -1; }
    i = 0;
    while (i < n) {
        c = (int)bits(3);
        if (c == 7)
            while (bits(1)) if (++c > 16) { bad_data("damaged data (bad table)"); return -1; }
        lens[i++] = (uchar)c;
        if (i == special) {
            c = (int)bits(2);
            while (c-- > 0 && i < nn) lens[i++] = 0;
        }
    }
    while (i < nn) lens[i++] = 0;
    if (huff_build(&pt, lens, nn, 0)) { bad_data("damaged data (bad table)"); return -1; }
    return 0;
}

static int read_c(void)
{
    int n, i, c;
    n = (int)bits(9);
    if (!n) {
        ct.single = (int)bits(9);
        if (ct.single >= NC) { bad_data("damaged data (bad table)"); return -1; }
        return 0;
    }
    if (n > NC) { bad_data("damaged data (bad table)"); return -1; }
    i = 0;
    while (i < n && !xerr) {
        c = decode(&pt);
        if (c > 2) { lens[i++] = (uchar)(c - 2); continue; }
        if (c == 0) c = 1;
        else if (c == 1) c = (int)bits(4) + 3;
        else c = (int)bits(9) + 20;
        if (i + c > n) { bad_data("damaged data (bad table)"); return -1; }
        while (c-- > 0) lens[i++] = 0;
    }
    while (i < NC) lens[i++] = 0;
    if (huff_build(&ct, lens, NC, 0)) { bad_data("damaged data (bad table)"); return -1; }
    return 0;
}

void lzh_entry(int dicbit, ulong size)
{
    uint block = 0, chunk, len, dist, src;
    int c, np = dicbit + 1, pbit = dicbit > 13 ? 5 : 4;
    wpos = 0;
    bb = sub = 0;
    subn = 0;
    ct.fast = ct_fast;
    ct.fastbits = 12;
    pt.fast = pt_fast;
    pt.fastbits = 8;
    drop(16);
    /* The stream has no end mark: it ends when `size` bytes are out. A copy may run past a
     * chunk's end; the excess is taken from what is left. */
    while (size && !xerr) {
        chunk = size > 0x4000 ? 0x4000 : (uint)size;
        size -= chunk;
        while (chunk && !xerr) {
            if (!block) {
                block = bits(16);
                if (!block || read_pt(NT, 5, 3) || read_c() || read_pt(np, pbit, -1)) {
                    bad_data("damaged data (bad block)");
                    return;
                }
            }
            --block;
            c = decode(&ct);
            if (c < 256) {
                win[wpos] = (uchar)c;
                wpos = (wpos + 1) & WMASK;
                if (!wpos) out_write(win, WSIZE);
                --chunk;
                continue;
            }
            len = (uint)c - 253;
            dist = (uint)decode(&pt);
            if (dist) dist = (1u << (dist - 1)) + bits((int)dist - 1);
            src = (wpos - dist - 1) & WMASK;
            if (len > chunk) {
                if ((ulong)(len - chunk) > size) { bad_data("damaged data (runs past its end)"); return; }
                size -= len - chunk;
                chunk = len;
            }
            chunk -= len;
            while (len--) {
                win[wpos] = win[src];
                src = (src + 1) & WMASK;
                wpos = (wpos + 1) & WMASK;
                if (!wpos) out_write(win, WSIZE);
            }
        }
    }
    if (!xerr) out_write(win, wpos);
}
