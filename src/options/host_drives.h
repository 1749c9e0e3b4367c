#pragma once
// Drives marked "host" in machine.ini are this computer's only: the machine itself
// has no such drive, so a backup or tool folder there is out of reach of DOS and of
// the rescue diskette. The warning that names such folders, for the rescue
// diskette, the Options dialog and the first backup.

#include <string>
#include <vector>

namespace tess {

struct ProgramState;

// One text naming each of the folders that lies on a drive only the host has, and
// what to do; empty when none does, and on Windows NT, which has no rescue diskette.
std::string hostOnlyWarning(const ProgramState& st, const std::vector<std::string>& folders);
// The same for the system backup folder and the PKZIP and LHA folders of the options.
std::string hostOnlyWarning(const ProgramState& st);

}  // namespace tess
