#pragma once
// Starting the program again in place of this process, as after the machine was
// described anew: the same executable, no arguments, the same environment. The
// instance lock is closed on exec; the journal of temporary files is closed first,
// since the new start keeps this process id.

#include <string>

namespace tess::platform {

// Returns only when the new start failed, with the reason.
std::string startProgramAgain(const char* argv0);

}  // namespace tess::platform
