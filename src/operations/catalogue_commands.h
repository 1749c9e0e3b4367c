#pragma once
// Catalogue maintenance behind the main window's commands: delete, lock, rename,
// the missing-archive report and the properties box.

#include <string>

namespace tess {

struct ProgramState;
class MainWindow;

// The Delete command on the selected row of the current tab.
void Click_cmdDelete(MainWindow& w);

// Deletes the given parts of the backup at order-list position p (1-based). The
// system archive is removed here, the custom archives by the custom part.
void Delete_Backup(ProgramState& st, int p, bool bDelSys, bool bDelCust);

// Before a new backup with these parts: for each kind at its maximum, deletes that
// part of the backup slotToFree names.
void makeRoom(ProgramState& st, bool includesSystem, bool includesCustom);

// Lock/Unlock of the selected row.
void toggleLock(MainWindow& w);
// Whether the backup in `slot` may take the new lock state on the current tab;
// may offer to raise a maximum (which is then stored).
bool mayChangeLock(ProgramState& st, bool newState, int slot);

// Ends the in-place edit of `row`: the text becomes the description. False (and
// nothing changes) for a blank text.
bool renameBackup(MainWindow& w, int row, const std::string& text);

// Reports the backups whose system archive is missing (not in unattended mode).
void Bak_Info_Check(ProgramState& st);

// The properties box of the backup in `slot`.
void ShowProps(ProgramState& st, int slot);

// Path of a backup's system archive (path 1 + file base name).
std::string systemArchivePath(const ProgramState& st, int slot);

}  // namespace tess
