/* DOS calls, messages, the entry reader and the checked file writer of the extractors. */
#include "x16.h"

/* Only ever raised by x_fail, so the process ends with the largest exit code that any failure
   asked for. */
int x_exit = EXIT_OK;
/* Set by bad_data, by a failed out_begin and by a failed write; cleared by out_begin, so it
   describes only the current entry, and the decoders poll it to stop early. */
int xerr;

void x_fail(int code)
{
    if (code > x_exit) x_exit = code;
}

/* AX, BX, CX, DX and DI go in and come back from int 21h through the struct; ES = DS for
 * the calls that take a second name (rename). */
int dos_call(r) struct dregs *r;
{
#asm
  /* The struct is read as words at offsets 0, 2, 4, 6 and 8 (AX, BX, CX, DX, DI); after int 21h,
     SBB/NEG turn the carry flag into 1 (DOS error) or 0 in AX, which is the function's result. */
  push bp
  mov bp,sp
  push si
  push di
  mov si,[bp+4]
  mov ax,ds
  mov es,ax
  mov ax,[si]
  mov bx,[si+2]
  mov cx,[si+4]
  mov dx,[si+6]
  mov di,[si+8]
  push si
  int $21
  pop si
  mov [si],ax
  mov [si+2],bx
  mov [si+4],cx
  mov [si+6],dx
  sbb ax,ax
  neg ax
  pop di
  pop si
  pop bp
#endasm
}

static uint slen(const char *s)
{
    uint n = 0;
    while (s[n]) ++n;
    return n;
}

void put(const char *s)
{
    struct dregs r;
    /* Function 40h writes CX bytes from DS:DX to handle 1, standard output. */
    r.ax = 0x4000; r.bx = 1; r.cx = slen(s); r.dx = (uint)s;
    dos_call(&r);
}

void put_line2(const char *a, const char *b)
{
    put(a); put(b); put("\r\n");
}

void put_line3(const char *a, const char *b, const char *c)
{
    put(a); put(b); put(c); put("\r\n");
}

void x_quit(void)
{
    struct dregs r;
    /* Function 4Ch ends the program with AL = x_exit; the call does not return. */
    r.ax = 0x4C00 | (uint)x_exit;
    dos_call(&r);
}

int f_open(const char *name)
{
    struct dregs r;
    r.ax = 0x3D00; r.dx = (uint)name;
    /* Function 3Dh with AL = 0 opens the file for reading only. */
    if (dos_call(&r)) return -1;
    return (int)r.ax;
}

int f_read(int h, void *buf, uint n)
{
    struct dregs r;
    r.ax = 0x3F00; r.bx = (uint)h; r.cx = n; r.dx = (uint)buf;
    if (dos_call(&r)) return -1;
    return (int)r.ax;
}

int f_seek(int h, ulong pos)
{
    struct dregs r;
    /* AL = 0 seeks from the start; the 32-bit offset goes in CX:DX, high word first. */
    r.ax = 0x4200; r.bx = (uint)h; r.cx = (uint)(pos >> 16); r.dx = (uint)pos;
    return dos_call(&r);
}

ulong f_end(int h)
{
    struct dregs r;
    /* Seeking 0 bytes from the end (AL = 2) returns the file size in DX:AX. An error gives 0,
       which find_end rejects as shorter than 22. */
    r.ax = 0x4202; r.bx = (uint)h; r.cx = 0; r.dx = 0;
    if (dos_call(&r)) return 0;
    return ((ulong)r.dx << 16) | r.ax;
}

void f_close(int h)
{
    struct dregs r;
    r.ax = 0x3E00; r.bx = (uint)h;
    dos_call(&r);
}

int f_getattr(const char *name)
{
    struct dregs r;
    r.ax = 0x4300; r.dx = (uint)name;
    if (dos_call(&r)) return -1;
    return (int)(r.cx & 0xFF);
}

static int f_setattr(const char *name, int attr)
{
    struct dregs r;
    r.ax = 0x4301; r.cx = (uint)attr; r.dx = (uint)name;
    return dos_call(&r);
}

static int f_delete(const char *name)
{
    struct dregs r;
    r.ax = 0x4100; r.dx = (uint)name;
    return dos_call(&r);
}

static int f_rename(const char *from, const char *to)
{
    struct dregs r;
    r.ax = 0x5600; r.dx = (uint)from; r.di = (uint)to;
    return dos_call(&r);
}

int ask_yes(const char *name)
{
    struct dregs r;
    char echo[2];
    put(name);
    put(" exists - overwrite (y/n)? ");
    r.ax = 0x0800;  /* read a key without echo; Ctrl+C still breaks */
    dos_call(&r);
    /* Function 08h returns the key in AL; it is echoed with a line break, so any key but y or Y
       answers no. */
    echo[0] = (char)(r.ax & 0xFF);
    echo[1] = 0;
    put_line2(echo, "");
    return echo[0] == 'y' || echo[0] == 'Y';
}

uint rd16(const uchar *p)
{
    /* Little-endian, as both ZIP and LZH store their fields. */
    return p[0] | ((uint)p[1] << 8);
}

ulong rd32(const uchar *p)
{
    return rd16(p) | ((ulong)rd16(p + 2) << 16);
}

static int up(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

const char *base_name(const char *path)
{
    const char *b = path;
    /* Keeps what follows the last separator: "C:\DIR\A.TXT" gives "A.TXT", and a name without one
       is returned whole. */
    for (; *path; ++path)
        if (*path == '\\' || *path == '/' || *path == ':' || (uchar)*path == 0xFF) b = path + 1;
    return b;
}

static int glob(const char *p, const char *n)
{
    for (; *p; ++p, ++n) {
        /* A '*' tries every suffix of the name, including the empty one, against the rest of the
           pattern, backtracking by recursion. */
        if (*p == '*') {
            for (;; ++n) {
                if (glob(p + 1, n)) return 1;
                if (!*n) return 0;
            }
        }
        if (!*n) return 0;
        /* '?' matches any one character; other characters compare without regard to case, so
           "a?c.t*" matches "ABC.TXT". */
        if (*p != '?' && up(*p) != up(*n)) return 0;
    }
    return *n == 0;
}

int name_match(const char *pattern, const char *name)
{
    /* Any folder part of the pattern is dropped, so only base names are compared. */
    const char *p = base_name(pattern);
    /* DOS reads *.* as every name, with or without an extension. */
    if (p[0] == '*' && p[1] == '.' && p[2] == '*' && !p[3]) return 1;
    return glob(p, name);
}

/* --- the entry reader --------------------------------------------------------------- */

#define IN_SIZE 2048
int in_h;
ulong in_left;
uchar in_buf[IN_SIZE];
uint in_pos, in_len;
static uint in_over;

void in_start(int h, ulong count)
{
    in_h = h;
    in_left = count;
    in_pos = in_len = 0;
    in_over = 0;
}

/* Past the entry's last byte the decoders read zeros (their bit buffers look ahead); a
 * stream that needs more than that is damaged. */
int in_fill(void)
{
    int got;
    uint want = IN_SIZE;
    /* Past the entry's end, zeros are returned; the ninth such call reports damage, which leaves
       room for the decoders' look-ahead. */
    if (in_left == 0) {
        if (++in_over > 8) bad_data("damaged data (runs past its end)");
        return 0;
    }
    if (in_left < want) want = (uint)in_left;
    got = f_read(in_h, in_buf, want);
    if (got <= 0) {
        /* in_left is cleared so that later calls return zeros and do not read again; bad_data has
           already set xerr. */
        bad_data("damaged archive (truncated)");
        in_left = 0;
        return 0;
    }
    in_left -= (uint)got;
    in_len = (uint)got;
    /* The first byte is returned here and marked as consumed. */
    in_pos = 1;
    return in_buf[0];
}

/* --- CRCs --------------------------------------------------------------------------- */

/* CRC-32 (ZIP: reflected polynomial EDB88320, start and final XOR FFFFFFFF) kept as two
 * 16-bit halves, since 32-bit arithmetic costs a call per operation on this compiler.
 * CRC-16 (LZH: reflected polynomial A001, start 0). */
static uint t32lo[256], t32hi[256], t16[256];
static int tables_made;
static uint c_lo, c_hi;

static void make_tables(void)
{
    uint n, lo, hi, c, k, carry;
    for (n = 0; n < 256; ++n) {
        lo = n; hi = 0; c = n;
        for (k = 0; k < 8; ++k) {
            carry = lo & 1;
            /* Shifts the 32-bit value right by one across the halves: bit 0 of hi moves into bit
               15 of lo, and the bit shifted out of lo decides the polynomial XOR. */
            lo = (lo >> 1) | (hi << 15);
            hi >>= 1;
            if (carry) { lo ^= 0x8320; hi ^= 0xEDB8; }
            c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
        }
        t32lo[n] = lo; t32hi[n] = hi; t16[n] = c;
    }
    tables_made = 1;
}

/* --- the checked writer ------------------------------------------------------------- */

static int out_h = -1;
static int out_kind;
static ulong out_total, out_size;
static char out_tmp[80], out_old[80], out_target[80];
static uint name_seed;

/* A name of the form TSxxxx.$$$ in the target folder; the caller creates it exclusively. */
static void temp_name(char *buf, const char *dir)
{
    static const char hex[] = "0123456789ABCDEF";
    char *p;
    uint v;
    int i;
    struct dregs r;
    /* Seeded once per run; the increment below gives each later call a new name even within the
       same second. */
    if (!name_seed) {
        r.ax = 0x2C00;  /* the time of day seeds the names */
        dos_call(&r);
        name_seed = r.cx ^ r.dx;
    }
    ++name_seed;
    p = buf;
    while (*dir) *p++ = *dir++;
    *p++ = 'T'; *p++ = 'S';
    v = name_seed;
    /* Four hex digits of the seed, e.g. 0x1A2B gives TS1A2B.$$$. */
    for (i = 3; i >= 0; --i) *p++ = hex[(v >> (4 * i)) & 15];
    *p++ = '.'; *p++ = '$'; *p++ = '$'; *p++ = '$'; *p = 0;
}

static void join(char *buf, const char *dir, const char *name)
{
    while (*dir) *buf++ = *dir++;
    while (*name) *buf++ = *name++;
    *buf = 0;
}

int out_exists(const char *dir, const char *name)
{
    /* Returning 0 lets the caller go on to out_begin, which makes the same length check and prints
       the error. */
    if (slen(dir) + slen(name) > 66) return 0;  /* out_begin reports it */
    join(out_target, dir, name);
    return f_getattr(out_target) >= 0;
}

ulong out_stamp(void)
{
    struct dregs r;
    /* Reads out_target, which the last out_exists call filled, so it must come after that call.
       The result is the DOS date in the high word and the time in the low one; 0 when the file
       cannot be opened. */
    int h = f_open(out_target);
    if (h < 0) return 0;
    r.ax = 0x5700; r.bx = (uint)h;
    if (dos_call(&r)) r.cx = r.dx = 0;
    f_close(h);
    return ((ulong)r.dx << 16) | r.cx;
}

int out_begin(const char *dir, const char *name, int crc_kind, ulong size)
{
    struct dregs r;
    int tries;
    if (!tables_made) make_tables();
    /* Each entry starts without an error, whatever happened to the one before. */
    xerr = 0;
    out_kind = crc_kind;
    out_total = 0;
    out_size = size;
    /* CRC-32 starts at all ones and CRC-16 at 0. */
    c_lo = c_hi = (crc_kind == CRC_32) ? 0xFFFF : 0;
    if (slen(dir) + slen(name) > 66) {
        put_line2(name, ": path too long");
        x_fail(EXIT_WRITE);
        return -1;
    }
    join(out_target, dir, name);
    /* Function 5Bh creates the file only if the name is new. Any error other than 50h stops at
       once; 50 name clashes also end in failure. */
    for (tries = 0; tries < 50; ++tries) {
        temp_name(out_tmp, dir);
        r.ax = 0x5B00; r.cx = 0; r.dx = (uint)out_tmp;  /* create, failing if it exists */
        if (!dos_call(&r)) {
            out_h = (int)r.ax;
            return 0;
        }
        if (r.ax != 0x50) break;  /* 50h: the name exists, try the next */
    }
    put_line2(out_target, ": cannot create a file in the target folder");
    x_fail(EXIT_WRITE);
    xerr = 1;
    return -1;
}

void bad_data(const char *why)
{
    /* Only the first failure of an entry is reported. */
    if (xerr) return;
    put(out_target);
    put(": ");
    put_line2(why, ", file not changed");
    xerr = 1;
    x_fail(EXIT_BADDATA);
}

void out_write(const uchar *p, uint n)
{
    struct dregs r;
    uint lo, hi, i, k;
    if (xerr || !n) return;
    out_total += n;
    /* Checked before the CRC and the write, so bytes beyond the recorded size never reach the
       disk. */
    if (out_total > out_size) {
        bad_data("damaged data (longer than recorded)");
        return;
    }
    lo = c_lo; hi = c_hi;
    if (out_kind == CRC_32) {
        for (k = 0; k < n; ++k) {
            i = (lo ^ p[k]) & 0xFF;
            /* One byte of the table-driven CRC-32: the 32-bit value shifts right by 8, with the
               low byte of hi moving into the top of lo. */
            lo = ((lo >> 8) | (hi << 8)) ^ t32lo[i];
            hi = (hi >> 8) ^ t32hi[i];
        }
    } else {
        for (k = 0; k < n; ++k) lo = (lo >> 8) ^ t16[(lo ^ p[k]) & 0xFF];
    }
    c_lo = lo; c_hi = hi;
    r.ax = 0x4000; r.bx = (uint)out_h; r.cx = n; r.dx = (uint)p;
    /* A short count, such as DOS reports when the disk fills, is treated like an error. */
    if (dos_call(&r) || r.ax != n) {
        put_line2(out_target, ": disk full, file not changed");
        xerr = 1;
        x_fail(EXIT_WRITE);
    }
}

void out_abort(void)
{
    if (out_h >= 0) {
        f_close(out_h);
        f_delete(out_tmp);
    }
    out_h = -1;
}

int out_finish(ulong crc, uint date, uint time, int attr)
{
    struct dregs r;
    int had_old;
    ulong got;
    /* Size first, then CRC; either failure, or an earlier one, deletes the temporary file and
       leaves any existing target as it was. */
    if (!xerr && out_total != out_size) bad_data("damaged data (shorter than recorded)");
    got = (out_kind == CRC_32) ? ~(((ulong)c_hi << 16) | c_lo) : c_lo;
    if (!xerr && got != crc) bad_data("CRC error");
    if (xerr) {
        out_abort();
        return -1;
    }
    r.ax = 0x5701; r.bx = (uint)out_h; r.cx = time; r.dx = date;  /* kept when closed unwritten */
    dos_call(&r);
    f_close(out_h);
    out_h = -1;
    /* DOS cannot rename over a file: the old one steps aside first and comes back if the new
     * one cannot take its name. */
    had_old = f_getattr(out_target) >= 0;
    if (had_old) {
        /* Clears read-only and similar bits so that the old file can be renamed and later deleted. */
        f_setattr(out_target, 0);
        join(out_old, "", out_tmp);
        /* The last '$' becomes 'O', so the old file sits beside the temporary one under a related
           name. */
        out_old[slen(out_old) - 1] = 'O';  /* TSxxxx.$$O beside the new data */
        f_delete(out_old);  /* only a leftover of an interrupted run can hold this name */
        if (f_rename(out_target, out_old)) {
            put_line2(out_target, ": cannot replace the file (in use or read-only medium)");
            f_delete(out_tmp);
            x_fail(EXIT_WRITE);
            return -1;
        }
    }
    if (f_rename(out_tmp, out_target)) {
        put_line2(out_target, ": cannot rename the extracted file into place");
        /* Puts the old file back under its name, so a failed rename leaves the target as it was. */
        if (had_old) f_rename(out_old, out_target);
        f_delete(out_tmp);
        x_fail(EXIT_WRITE);
        return -1;
    }
    if (had_old) f_delete(out_old);
    /* Keeps only the read-only, hidden, system and archive bits (01h, 02h, 04h, 20h). */
    f_setattr(out_target, attr & 0x27);
    put_line2("  extracted ", out_target);
    return 0;
}

void copy_stored(void)
{
    int got;
    uint want;
    /* Copies raw bytes straight from the handle set by in_start, bypassing in_fill; in_left limits
       it to the entry's data. */
    while (in_left && !xerr) {
        want = IN_SIZE;
        if (in_left < want) want = (uint)in_left;
        got = f_read(in_h, in_buf, want);
        if (got <= 0) {
            bad_data("damaged archive (truncated)");
            return;
        }
        in_left -= (uint)got;
        out_write(in_buf, (uint)got);
    }
}

/* --- The archive and the names asked for --- */

#define X_MAXNAMES 16

char x_outdir[68];
static const char *x_arcword;
static const char *x_names[X_MAXNAMES];
static char x_found[X_MAXNAMES];
static int x_nnames;

int x_operand(const char *word)
{
    uint n = 0, k;
    while (word[n]) ++n;
    /* The first operand names the archive; a later word ending in a backslash or a colon is the
       output folder; the rest are name patterns, and those beyond 16 are ignored. */
    if (!x_arcword) {
        x_arcword = word;
    } else if (word[n - 1] == '\\' || word[n - 1] == ':') {
        /* 64 characters plus the terminator fit the 68-byte x_outdir. */
        if (n > 64) return -1;
        for (k = 0; k <= n; ++k) x_outdir[k] = word[k];
    } else if (x_nnames < X_MAXNAMES) {
        x_names[x_nnames++] = word;
    }
    return 0;
}

static int x_has_ext(const char *p)
{
    const char *b = base_name(p);
    while (*b) if (*b++ == '.') return 1;
    return 0;
}

int x_open_archive(char *arc, const char *ext)
{
    int n = 0, h;
    if (!x_arcword) return -2;
    /* Capped at 72 characters so that a dot and a three-letter extension still fit in the 80-byte
       buffer. */
    while (x_arcword[n] && n < 72) { arc[n] = x_arcword[n]; ++n; }
    arc[n] = 0;
    /* The extension is added only when the base name has no dot: "C:\DIR.X\BACKUP" becomes
       "C:\DIR.X\BACKUP.ZIP". */
    if (!x_has_ext(arc)) {
        arc[n++] = '.';
        while (*ext) arc[n++] = *ext++;
        arc[n] = 0;
    }
    h = f_open(arc);
    if (h < 0) {
        put_line2(arc, ": archive not found");
        x_fail(EXIT_USAGE);
        x_quit();
    }
    return h;
}

int x_wanted(const char *name)
{
    int i, any = 0;
    /* With no names given, every entry is extracted. */
    if (!x_nnames) return 1;
    for (i = 0; i < x_nnames; ++i)
        if (name_match(x_names[i], name)) { x_found[i] = 1; any = 1; }
    return any;
}

void x_report_missing(void)
{
    int i;
    for (i = 0; i < x_nnames; ++i)
        if (!x_found[i]) {
            put_line2(x_names[i], ": not in archive");
            x_fail(EXIT_MISSING);
        }
}
