#pragma once
// Our 16-bit DOS PKUNZIP.EXE and LHA.EXE, built from our own source, placed in the
// machine's program folder (PKUNZIP.EXE in it, LHA.EXE in its LHA folder, where the
// default tool folders point) so that the rescue diskette restores on the machine
// itself. The host never runs them: its runner serves those names with the stand-in.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/machine.h"

namespace tess::platform {

namespace fs = std::filesystem;

// Where the build or the package keeps the 16-bit programs: "dos16" in the tool folder.
fs::path dos16Folder(const fs::path& toolFolder);

struct DosProgramProblem {
    std::string dosPath;  // the folder or file that could not be made
    SysError error;
};

// Creates the machine folder (and its LHA folder) when needed and copies each of the
// two programs that sourceFolder holds where the machine has none, or has an older
// one with other contents. Nothing happens for a program sourceFolder lacks (a build
// without the 16-bit compiler). Each file is written whole or not at all.
std::vector<DosProgramProblem> placeDosPrograms(const Machine& m, const std::string& machineFolderDos,
                                                const fs::path& sourceFolder);

}  // namespace tess::platform
