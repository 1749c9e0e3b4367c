#pragma once
// The LHA stand-in: LZH archives (-lh5-, level-1 headers) driven by LHA's command lines.

#include <string>
#include <vector>

#include "dos/dos_args.h"

namespace tess::dos {

// `lha <command> [/switches] archive [folder\] [files...]` with the commands a, u, f (add),
// e, x (extract, names alone), l, v (list) and t (test). Exit status 0 on success, 1 when some
// file was skipped or failed, 2 on a fatal error.
int runLha(Context& ctx, const std::vector<std::string>& args);

}  // namespace tess::dos
