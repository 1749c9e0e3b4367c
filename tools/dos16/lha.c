/* LHA.EXE for DOS: extracts files from an LZH archive into the current (or a given) folder,
 * as the restore batch files call it: LHA e /a1 /c1 /m1 ARCHIVE FILE...
 *
 * LZH rules used here: entries follow each other from offset 0; a zero byte ends the list.
 *  Levels 0 and 1: byte 0 header size - 2, byte 1 checksum (sum of bytes 2..end, mod 256),
 *   2-6 method ("-lh5-"), 7-10 packed size, 11-14 original size, 15-16 DOS time, 17-18 DOS
 *   date, 19 DOS attributes, 20 level, 21 name length, the name, CRC-16 of the data (2).
 *   Level 1 then has an OS byte and the size of the first extended header (2); extended
 *   headers follow the base header (type byte, data, size of the next one), their sizes
 *   counting in the packed size.
 *  Level 2: 0-1 header size, 2-6 method, 7-10 packed size, 11-14 original size, 15-18 Unix
 *   time, 20 level, 21-22 CRC-16, 23 OS byte, 24-25 size of the first extended header; the
 *   extended headers lie within the header size.
 *  Extended header types used: 01 file name, 40 DOS attributes. */
#include "x16.h"
#include "lzh.h"

static int overwrite, keep_attr, any_time;
static uchar hdr[260];
static char name[260];

static void usage(void)
{
    put("Usage: LHA e [/a1] [/c1] [/m1] ARCHIVE [D:\\PATH\\] [FILE...]\r\n");
    x_fail(EXIT_USAGE);
    x_quit();
}

/* Switches /a1 (keep every attribute), /m1 (no questions: overwrite), /c1 (no time-stamp
 * check: without it a file that is not older than the entry stays); "-" works as well as
 * "/", and a switch without its digit means 1. */
static int options(const char *a)
{
    int on;
    for (++a; *a; ++a) {
        int s = *a;
        if (s >= 'A' && s <= 'Z') s += 32;
        on = 1;
        if (a[1] == '0' || a[1] == '-') { on = 0; ++a; }
        else if (a[1] == '1' || a[1] == '+') ++a;
        if (s == 'a') keep_attr = on;
        else if (s == 'm') overwrite = on;
        else if (s == 'c') any_time = on;
        else return -1;
    }
    return 0;
}

static int same5(const uchar *m, const char *s)
{
    int i;
    for (i = 0; i < 5; ++i) if (m[i] != (uchar)s[i]) return 0;
    return 1;
}

/* Unix time (seconds since 1970, taken as local time) to DOS date and time. */
static void unix_to_dos(ulong t, uint *date, uint *time)
{
    ulong days = t / 86400L;
    uint secs = (uint)(t % 86400L) / 2, y = 1970, m = 0;
    static const uchar mdays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    uint dy, dm;
    *time = ((secs / 1800) << 11) | (((secs % 1800) / 30) << 5) | (secs % 30);
    for (;;) {
        dy = (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
        if (days < dy) break;
        days -= dy;
        ++y;
    }
    for (;;) {
        dm = mdays[m] + (m == 1 && dy == 366);
        if (days < dm) break;
        days -= dm;
        ++m;
    }
    if (y < 1980) {
        *date = (1 << 5) | 1;  /* DOS dates start on 1 January 1980 */
        *time = 0;
        return;
    }
    *date = ((y - 1980) << 9) | ((m + 1) << 5) | ((uint)days + 1);
}

static void extract(int h, const char *n, const uchar *method, ulong data, ulong packed,
                    ulong size, uint crc, uint date, uint time, int attr)
{
    int dicbit;
    if (same5(method, "-lhd-")) return;  /* a folder */
    if (same5(method, "-lh0-")) dicbit = 0;
    else if (same5(method, "-lh5-")) dicbit = 13;
    else if (same5(method, "-lh6-")) dicbit = 15;
    else {
        put_line2(n, ": compression method not supported, skipped");
        x_fail(EXIT_BADDATA);
        return;
    }
    if (out_exists(x_outdir, n)) {
        if (!any_time && out_stamp() >= (((ulong)date << 16) | time)) {
            put_line2(n, ": the file there is not older, skipped");
            return;
        }
        if (!overwrite && !ask_yes(n)) return;
    }
    if (out_begin(x_outdir, n, CRC_16, size)) return;
    if (f_seek(h, data)) bad_data("bad archive (cannot seek)");
    in_start(h, packed);
    if (!dicbit) {
        if (packed != size) bad_data("damaged archive (stored sizes differ)");
        else copy_stored();
    } else {
        lzh_entry(dicbit, size);
    }
    out_finish((ulong)crc, date, time, keep_attr ? attr : 0x20);
}

static void bad_archive(const char *arc, const char *why)
{
    put_line3(arc, ": bad archive ", why);
    x_fail(EXIT_BADDATA);
}

/* Reads the extended header of `size` bytes at `at`; keeps the file name and attributes.
 * Returns the size of the next one, or -1. */
static long ext_header(int h, ulong at, uint size, int *attr)
{
    uint keep = size > sizeof hdr ? sizeof hdr : size, i;
    if (size < 3 || f_seek(h, at) || f_read(h, hdr, keep) != (int)keep) return -1;
    if (keep < size && (f_seek(h, at + size - 2) || f_read(h, hdr + keep - 2, 2) != 2)) return -1;
    if (hdr[0] == 0x01 && size - 3 < sizeof name) {
        for (i = 0; i < size - 3; ++i) name[i] = (char)hdr[1 + i];
        name[size - 3] = 0;
    } else if (hdr[0] == 0x40 && size >= 4) {
        *attr = hdr[1];
    }
    return (long)rd16(hdr + keep - 2);
}

int main(argc, argv) int argc; char **argv;
{
    static char arc[80];
    static uchar method[5];
    int h, i, n, level, attr, cmd = 0;
    uint total, k, crc, date, time, sum;
    ulong pos, packed, size, data, at;
    long next;

    for (i = 1; i < argc; ++i) {
        const char *a = argv[i];
        n = 0;
        while (a[n]) ++n;
        if (a[0] == '-' || a[0] == '/') {
            if (options(a)) { put_line2("Unknown switch: ", a); usage(); }
        } else if (!cmd) {
            /* e extracts; x would recreate folders, which backups never hold: same here */
            if (n != 1 || (a[0] != 'e' && a[0] != 'E' && a[0] != 'x' && a[0] != 'X')) {
                put_line2("Unknown command: ", a);
                usage();
            }
            cmd = 1;
        } else if (x_operand(a)) {
            usage();
        }
    }
    h = x_open_archive(arc, "LZH");
    if (h == -2) usage();
    pos = 0;
    for (;;) {
        if (f_seek(h, pos)) { bad_archive(arc, "(cannot seek)"); break; }
        n = f_read(h, hdr, 26);
        if (n <= 0 || hdr[0] == 0) break;
        if (n < 22 || (hdr[20] == 2 && n < 26)) { bad_archive(arc, "(truncated header)"); break; }
        level = hdr[20];
        for (k = 0; k < 5; ++k) method[k] = hdr[2 + k];
        packed = rd32(hdr + 7);
        size = rd32(hdr + 11);
        attr = 0x20;
        if (level == 0 || level == 1) {
            total = hdr[0] + 2;
            if (f_seek(h, pos) || f_read(h, hdr, total) != (int)total) { bad_archive(arc, "(truncated header)"); break; }
            sum = 0;
            for (k = 2; k < total; ++k) sum += hdr[k];
            if ((sum & 0xFF) != hdr[1]) { bad_archive(arc, "(header checksum)"); break; }
            n = hdr[21];
            if (total < 24 + (uint)n + (level == 1 ? 3 : 0)) { bad_archive(arc, "(header size)"); break; }
            time = rd16(hdr + 15);
            date = rd16(hdr + 17);
            attr = hdr[19];
            for (k = 0; k < (uint)n; ++k) name[k] = (char)hdr[22 + k];
            name[n] = 0;
            crc = rd16(hdr + 22 + n);
            data = pos + total;
            if (level == 1) {
                next = (long)rd16(hdr + total - 2);
                while (next > 0) {
                    if ((ulong)next > packed) { next = -1; break; }
                    packed -= (ulong)next;
                    at = data;
                    data += (ulong)next;
                    next = ext_header(h, at, (uint)next, &attr);
                }
                if (next < 0) { bad_archive(arc, "(extended header)"); break; }
            }
        } else if (level == 2) {
            total = rd16(hdr);
            if (total < 26) { bad_archive(arc, "(header size)"); break; }
            unix_to_dos(rd32(hdr + 15), &date, &time);
            crc = rd16(hdr + 21);
            name[0] = 0;
            next = (long)rd16(hdr + 24);
            at = 26;
            while (next > 0) {
                if (at + (ulong)next > total) { next = -1; break; }
                k = (uint)next;
                next = ext_header(h, pos + at, k, &attr);
                at += k;
            }
            if (next < 0) { bad_archive(arc, "(extended header)"); break; }
            data = pos + total;
        } else {
            bad_archive(arc, "(unknown header level)");
            break;
        }
        if (name[0] && x_wanted(base_name(name)))
            extract(h, base_name(name), method, data, packed, size, crc, date, time, attr);
        pos = data + packed;
    }
    f_close(h);
    x_report_missing();
    x_quit();
    return x_exit;
}
