#pragma once
// The folders the machine must reach (backups, custom archives, PKZIP and LHA) and
// the drives only the host has. Settings written while the program folder on the
// host was the default for all of them name Y:\ or Z:\...; the machine has no such
// drive, so the rescue diskette could not find its backups there. At start those
// folders are brought once into the machine's program folder, moving the backups
// (all or none, as the Options dialog moves them); other folders on such drives are
// only warned about where they are used (host_drives.h).


namespace tess {

struct ProgramState;

// Once per settings file ("General"/"MachineFolder" records it): every path that lies
// in the host program folder on a host-only drive is moved to the same place in the
// machine's program folder. Says what changed in a message, or in the log when
// headless. Nothing on Windows NT or when the machine folder itself is host-only.
void MovePathsToMachine(ProgramState& st, bool headless);

}  // namespace tess
