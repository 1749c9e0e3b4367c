#pragma once
// The PKZIP and PKUNZIP stand-ins: real ZIP archives (deflate, MS-DOS attributes and times)
// through libzip, driven by the command lines of the DOS tools.

#include <string>
#include <vector>

#include "dos/dos_args.h"

namespace tess::dos {

// `pkzip [options] zipfile [@list] [files...]`: -a (default), -u, -f add; -v lists.
int runPkZip(Context& ctx, const std::vector<std::string>& args);

// `pkunzip [options] zipfile [d:outpath\] [@list] [files...]`: extracts (names alone, into
// the current or given folder); -t tests, -v lists.
int runPkUnzip(Context& ctx, const std::vector<std::string>& args);

}  // namespace tess::dos
