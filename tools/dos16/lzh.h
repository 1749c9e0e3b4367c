/* -lh5-, -lh6- decoder of LHA.EXE.
 * Contract: decodes `size` bytes of the entry started with in_start() into the file started
 * with out_begin(), with a dictionary of 2^dicbit bytes (13 for -lh5-, 15 for -lh6-);
 * failures go through bad_data() and leave xerr set. */
#ifndef LZH_H
#define LZH_H
#include "x16.h"
void lzh_entry(int dicbit, ulong size);
#endif
