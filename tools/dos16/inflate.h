/* Deflate decoder of PKUNZIP.EXE.
 * Contract: decodes the deflate stream of the entry started with in_start() into the file
 * started with out_begin(); failures go through bad_data() and leave xerr set. */
#ifndef INFLATE_H
#define INFLATE_H
void inflate_entry(void);
#endif
