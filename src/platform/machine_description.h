#pragma once
// The machine.ini a first start writes once the user has named the host folders of
// the Windows 9x machine: C:, optionally the diskette drive A:, the program folder as
// a drive of its own and Z: for the host root.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"

namespace tess::platform {

namespace fs = std::filesystem;

// The program folder's own drive. Through Z: its DOS path grows with the home
// folder's, and the compressors' command lines hold it twice.
constexpr char kProgramDriveLetter = 'Y';

struct MachineDescription {
    fs::path systemDrive;                 // host folder of C:
    fs::path floppyDrive;                 // host folder of A:, empty for none
    std::string windowsDir = "C:\\WINDOWS";  // on C:
};

enum class DescriptionProblem {
    None,
    NoSystemFolder,   // C:'s folder is missing or no folder
    NoWindowsFolder,  // the Windows folder is not on C: or not there
    NoFloppyFolder,   // A: was named but is no folder
    UnusableName,     // a folder name holds a line break, a NUL or a double quote
};

// Why the description cannot work as given; None when it can.
DescriptionProblem checkDescription(const MachineDescription& d);

// The text of machine.ini (CR LF lines) for a description that passed the check.
std::string machineIniText(const MachineDescription& d);

// Writes <programFolder>/machine.ini as a whole.
std::optional<SysError> writeMachineIni(const fs::path& programFolder, const MachineDescription& d);

}  // namespace tess::platform
