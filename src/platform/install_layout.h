#pragma once
// Where the parts of the program are on the host: the program folder, the DOS tool
// stand-in, the manual and the licence, whether the program runs from its build tree, from a
// folder of its own, or installed in the system folders (or a copy of those, such
// as an unpacked package). The functions taking folders do no environment look-ups.

#include <filesystem>
#include <string>

namespace tess::platform {

namespace fs = std::filesystem;

// The running executable; empty when it cannot be told.
fs::path executablePath();

struct ProgramFolder {
    fs::path folder;       // empty when none could be made
    bool created = false;  // this start made the folder (a first start)
};

// The folders an install puts the program's parts in, absolute, as built.
struct InstallFolders {
    fs::path binaries;
    fs::path tools;
    fs::path manual;
};
InstallFolders installFolders();

// The program folder: $TESSARON_HOME when set; else the executable's folder when
// it is usable (the program may write there and it is not the system binary
// folder); else <dataHome>/tessaron, dataHome being $XDG_DATA_HOME or
// $HOME/.local/share, made on first use. Empty strings stand for unset variables.
ProgramFolder chooseProgramFolder(const std::string& tessaronHome, const fs::path& executableFolder,
                                  bool executableFolderUsable, const std::string& xdgDataHome,
                                  const std::string& home);

// The same from this process's environment and executable.
ProgramFolder chooseProgramFolder();

// The folder holding tessaron-dos and its links pkzip.exe, pkunzip.exe and
// Lha/lha.exe: beside the executable, else the installed tool folder (first as
// reached from the executable's folder, so that a relocated install works, then at
// its absolute place). The executable's folder when none holds the tool.
fs::path dosToolFolder(const fs::path& executableFolder);
fs::path dosToolFolder();

// The folder of the HTML manual (the one holding index.html): installed beside the
// executable's prefix, at its absolute installed place, else in the source tree.
// Empty when none is there.
fs::path manualFolder(const fs::path& executableFolder);
fs::path manualFolder();

// The licence as shipped: the package's copyright file in the documentation folder
// above the manual (as reached from the executable's folder, then at its absolute
// place), else the LICENSE file of the source tree; else the installed copyright
// file's place, which is what a package names.
fs::path licenceFile(const fs::path& executableFolder);
fs::path licenceFile();

}  // namespace tess::platform
