#pragma once
// The machine.ini a first start writes once the user has named the host folders of
// the Windows 9x machine: C:, optionally the diskette drive A: (a folder or a floppy
// image file), the program folder as a drive of its own and Z: for the host root,
// both marked as drives of the host only, and the program folder on the machine.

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
    fs::path systemDrive;                 // host folder of C:, or a disk image file holding it
    fs::path floppyDrive;                 // host folder or floppy image of A:, empty for none
    std::string windowsDir = "C:\\WINDOWS";  // on C:
    std::string machineFolder = {};       // DOS folder on C:; empty: the default rule
};

// The default program folder on the machine a first start proposes.
constexpr const char* kDefaultMachineFolder = "C:\\TESSARON";

// A host path as typed: "~" and "~/..." name the home folder ($HOME).
fs::path expandHome(const std::string& typed);

// A:'s host entry names a floppy image (an existing file, or a new one named
// *.img, *.ima, *.flp or *.vfd in an existing folder) rather than a folder.
bool isFloppyImage(const fs::path& floppy);

enum class DescriptionProblem {
    None,
    NoSystemFolder,   // C:'s folder is missing or no folder
    NoWindowsFolder,  // the Windows folder is not on C: or not there
    NoFloppyFolder,   // A: was named but is neither a folder nor a floppy image
    BadMachineFolder, // the program folder on the machine is no folder of C:
    UnusableName,     // a folder name holds a line break, a NUL or a double quote
    BadDiskImage,     // C: names a disk image that cannot be served as a FAT drive
};

// C:'s host entry names a disk image file (a FAT partition of it is the drive)
// rather than a folder.
bool isDiskImageFile(const fs::path& system);

// Why the description cannot work as given; None when it can. For BadDiskImage,
// `why` gets the machine's own sentence on the image.
DescriptionProblem checkDescription(const MachineDescription& d, std::string* why = nullptr);

// The text of machine.ini (CR LF lines) for a description that passed the check.
// A disk image C: is a "fixed-image" drive; the temporary folder then stays the host's.
// The comment lines of a machine.ini it replaces (previous) are kept in their
// sections, as are sections it does not write ([Boot]), the [Environment]
// variables it does not set, the drives other than C:, A:, Y: and Z: and the
// restart command: describing the machine again loses nothing it did not ask about.
std::string machineIniText(const MachineDescription& d, const std::string& previous = {});

// Writes <programFolder>/machine.ini as a whole, keeping what machineIniText keeps
// of the one there.
std::optional<SysError> writeMachineIni(const fs::path& programFolder, const MachineDescription& d);

}  // namespace tess::platform
