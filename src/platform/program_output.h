#pragma once
// Runs a host program by its argument vector (never through a shell) and gives back
// its exit status and what it wrote: standard output and error together, standard
// input from /dev/null. The one way platform code starts a tool whose output it reads
// (mtools, qemu-storage-daemon, fusermount3).

#include <string>
#include <vector>

namespace tess::platform {

struct ProgramOutput {
    int exitCode = -1;   // -1 when it could not start or did not exit by itself
    int spawnError = 0;  // errno of a failed start
    std::string output;  // stdout and stderr together; on a failed start, why
};

// `environment`: "NAME=value" entries, or empty for this process's own.
ProgramOutput runProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});

// Where PATH finds a command, looked up once for each PATH and command (a spawn by
// bare name tries every folder before the one that has it, on every call); empty
// when no folder has it.
std::string findOnPath(const std::string& name);

}  // namespace tess::platform
