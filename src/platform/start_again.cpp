/*
 * Replaces this process with the program's own executable through execv, flushing buffered output
 * first so nothing already written is lost.
 */
#include "platform/start_again.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform/atomic_file.h"
#include "platform/install_layout.h"

namespace tess::platform {

std::string startProgramAgain(const char* argv0) {
    const fs::path exe = executablePath();
    if (exe.empty()) return std::strerror(ENOENT);
    setTemporaryJournalFolder({});
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // argv[0] falls back to the executable path when none is given.
    char* const args[] = {const_cast<char*>(argv0 && *argv0 ? argv0 : exe.c_str()), nullptr};
    ::execv(exe.c_str(), args);
    return std::strerror(errno);
}

}  // namespace tess::platform
