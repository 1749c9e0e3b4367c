/* PKUNZIP.EXE for DOS: extracts files from a ZIP archive into the current (or a given)
 * folder, as the restore batch files call it: PKUNZIP -o -Jhrs ARCHIVE FILE...
 *
 * ZIP rules used here: the end record (signature PK 5 6, 22 bytes plus a comment of up to
 * 64 KB) gives the entry count and the offset of the central directory; each central entry
 * (PK 1 2, 46 bytes plus name, extra field and comment) gives the method, DOS time and date,
 * CRC-32, both sizes, the external attributes (low byte: the DOS attributes) and the offset
 * of the local header (PK 3 4, 30 bytes plus name and extra field), after which the data
 * starts. Sizes and CRC come from the central entry, so entries written with a data
 * descriptor (flag bit 3) need no look at the descriptor. Methods: 0 stored, 8 deflated. */
#include "x16.h"
#include "inflate.h"

static int overwrite, keep_attr;  /* keep_attr: DOS attribute bits restored from the entry */
static uchar hdr[64];
static char name[260];

static void usage(void)
{
    put("Usage: PKUNZIP [-o] [-J<h,r,s>] ZIPFILE [D:\\PATH\\] [FILE...]\r\n");
    x_fail(EXIT_USAGE);
    x_quit();
}

static int options(const char *a)
{
    for (++a; *a; ++a) {
        if (*a == 'o' || *a == 'O') overwrite = 1;
        else if (*a == 'J' || *a == 'j') {
            /* -J<h,r,s>: restore the hidden, read-only and system bits of the entry */
            while (a[1] == 'h' || a[1] == 'H' || a[1] == 'r' || a[1] == 'R' || a[1] == 's' || a[1] == 'S') {
                ++a;
                if (*a == 'h' || *a == 'H') keep_attr |= 0x02;
                else if (*a == 'r' || *a == 'R') keep_attr |= 0x01;
                else keep_attr |= 0x04;
            }
        } else return -1;
    }
    return 0;
}

/* Finds the end record within the last 64 KB + 22 bytes; returns its offset or -1. */
static long find_end(int h)
{
    ulong size, pos, stop;
    int got, i;
    size = f_end(h);
    if (size < 22) return -1;
    stop = size > 65557L ? size - 65557L : 0;
    pos = size;
    while (pos > stop) {
        /* Windows of 64 bytes overlapping by 3, from the end backwards. */
        pos = pos > stop + 61 ? pos - 61 : stop;
        if (f_seek(h, pos)) return -1;
        got = f_read(h, hdr, 64);
        for (i = got - 4; i >= 0; --i)
            if (hdr[i] == 'P' && hdr[i + 1] == 'K' && hdr[i + 2] == 5 && hdr[i + 3] == 6 &&
                pos + (ulong)i + 22 <= size)
                return (long)(pos + (ulong)i);
    }
    return -1;
}

static void extract(int h, const char *arcname, const char *n, uint method, uint flags,
                    uint time, uint date, ulong crc, ulong csize, ulong usize, int attr, ulong lho)
{
    ulong data;
    if (flags & 1) {
        put_line2(n, ": encrypted, skipped");
        x_fail(EXIT_BADDATA);
        return;
    }
    if (method != 0 && method != 8) {
        put_line2(n, ": compression method not supported, skipped");
        x_fail(EXIT_BADDATA);
        return;
    }
    if (f_seek(h, lho) || f_read(h, hdr, 30) != 30 || rd32(hdr) != 0x04034b50L) {
        put_line3(arcname, ": bad archive (local header missing for ", n);
        x_fail(EXIT_BADDATA);
        return;
    }
    data = lho + 30 + rd16(hdr + 26) + rd16(hdr + 28);
    if (out_exists(x_outdir, n) && !overwrite && !ask_yes(n)) return;
    if (out_begin(x_outdir, n, CRC_32, usize)) return;
    if (f_seek(h, data)) bad_data("bad archive (cannot seek)");
    in_start(h, csize);
    if (method == 0) {
        if (csize != usize) bad_data("damaged archive (stored sizes differ)");
        else copy_stored();
    } else {
        inflate_entry();
    }
    out_finish(crc, date, time, (attr & keep_attr) | 0x20);
}

int main(argc, argv) int argc; char **argv;
{
    static char arc[80];
    int h, i;
    long endpos;
    uint count, k, nlen, xlen, clen;
    ulong cd;

    for (i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (a[0] == '-' || a[0] == '/') {
            if (options(a)) { put_line2("Unknown option: ", a); usage(); }
        } else if (x_operand(a)) {
            usage();
        }
    }
    h = x_open_archive(arc, "ZIP");
    if (h == -2) usage();
    endpos = find_end(h);
    if (endpos < 0 || f_seek(h, (ulong)endpos) || f_read(h, hdr, 22) != 22) {
        put_line2(arc, ": bad archive (no end of central directory)");
        x_fail(EXIT_BADDATA);
        x_quit();
    }
    count = rd16(hdr + 10);
    cd = rd32(hdr + 16);
    for (k = 0; k < count; ++k) {
        if (f_seek(h, cd) || f_read(h, hdr, 46) != 46 || rd32(hdr) != 0x02014b50L) {
            put_line2(arc, ": bad archive (central directory damaged)");
            x_fail(EXIT_BADDATA);
            break;
        }
        nlen = rd16(hdr + 28);
        xlen = rd16(hdr + 30);
        clen = rd16(hdr + 32);
        if (nlen >= sizeof name || f_read(h, name, nlen) != (int)nlen) {
            put_line2(arc, ": bad archive (entry name)");
            x_fail(EXIT_BADDATA);
            break;
        }
        name[nlen] = 0;
        cd += 46L + nlen + xlen + clen;
        if (!nlen || name[nlen - 1] == '/' || name[nlen - 1] == '\\') continue;  /* a folder */
        if (!x_wanted(base_name(name))) continue;
        extract(h, arc, base_name(name), rd16(hdr + 10), rd16(hdr + 8), rd16(hdr + 12),
                rd16(hdr + 14), rd32(hdr + 16), rd32(hdr + 20), rd32(hdr + 24),
                hdr[38], rd32(hdr + 42));
    }
    f_close(h);
    x_report_missing();
    x_quit();
    return x_exit;
}
