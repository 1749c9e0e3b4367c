/* Services shared by the 16-bit DOS extractors (PKUNZIP.EXE and LHA.EXE).
 *
 * Contract: every file operation goes through DOS (int 21h); the programs are tiny-model
 * .COM images, so all code, data and stack share one 64 KB segment and nothing here holds
 * a whole file. Compressed data is read through a small buffer limited to one entry's
 * bytes; extracted data goes to a new file with a temporary name in the target folder,
 * which replaces the target only after its length and CRC matched. Failures print one line
 * and raise the program's exit code (the highest code wins).
 */
#ifndef X16_H
#define X16_H

/* bcc knows no const; the programs keep their tables in one writable segment anyway.
 * bcc -ansi also drops prototypes before compiling, so arguments are not converted: every
 * call passes exactly the parameter's type (cast a uint to ulong where one is expected). */
#define const

typedef unsigned char uchar;
typedef unsigned int uint;   /* 16 bits */
typedef unsigned long ulong; /* 32 bits */

/* Exit codes, lowest to highest. */
#define EXIT_OK 0
#define EXIT_MISSING 1  /* a named file is not in the archive */
#define EXIT_BADDATA 2  /* damaged archive, CRC error, unsupported entry */
#define EXIT_WRITE 3    /* the target could not be written (disk full, access) */
#define EXIT_USAGE 4    /* bad command line or archive not opened */

extern int x_exit;
void x_fail(int code);

/* int 21h with AX, BX, CX, DX and DI (ES = DS); returns 1 when DOS set the carry flag. */
struct dregs { uint ax, bx, cx, dx, di; };
int dos_call(struct dregs *r);

void put(const char *s);
void put_line2(const char *a, const char *b);
void put_line3(const char *a, const char *b, const char *c);
void x_quit(void);

int f_open(const char *name);             /* -1 when it cannot be opened */
int f_read(int h, void *buf, uint n);     /* bytes read, -1 on error */
int f_seek(int h, ulong pos);             /* 0 on success */
ulong f_end(int h);                       /* seeks to the end, returns the size */
void f_close(int h);
int f_getattr(const char *name);          /* -1 when the file does not exist */
int out_exists(const char *dir, const char *name);
ulong out_stamp(void);  /* DOS date << 16 | time of the file out_exists found, 0 if unknown */
int ask_yes(const char *name);            /* asks whether to overwrite name */

uint rd16(const uchar *p);
ulong rd32(const uchar *p);

/* Case-insensitive DOS name match with * and ?; the pattern's folder part is ignored. */
int name_match(const char *pattern, const char *name);
const char *base_name(const char *path);

/* The compressed bytes of the entry being extracted. */
extern int in_h;
extern ulong in_left;
extern uchar in_buf[];
extern uint in_pos, in_len;
int in_fill(void);
#define IN_BYTE() (in_pos < in_len ? in_buf[in_pos++] : in_fill())
void in_start(int h, ulong count);

/* The extracted file being written. */
#define CRC_16 1
#define CRC_32 2
extern int xerr;        /* set once the current entry failed; decoders stop on it */
int out_begin(const char *dir, const char *name, int crc_kind, ulong size);
void out_write(const uchar *p, uint n);
/* Checks the length and CRC, then puts the file in place with its date, time and attributes. */
int out_finish(ulong crc, uint date, uint time, int attr);
void out_abort(void);
void bad_data(const char *why);

/* Copies in_left bytes unchanged (stored entries). */
void copy_stored(void);

/* The words after the switches (and LHA's command): the archive first, then a target
 * folder (a word ending in \ or :) and the names to extract (none: every entry). */
extern char x_outdir[];
int x_operand(const char *word);          /* -1 when the folder name is too long */
/* Opens the archive named, with .ext added when its name has none; -2 when no archive
 * was named. One that cannot be opened is said and ends the program. */
int x_open_archive(char *arc, const char *ext);
int x_wanted(const char *name);           /* marks the names it matches as found */
void x_report_missing(void);              /* each name never found: a line, error level 1 */

#endif
