#pragma once
// Backing up and restoring the system files, and the main-window state around an
// operation.

namespace tess {

struct ProgramState;

// Backup kinds: 1 all, 2 system only, 3 custom only, 4 scheduled kind, 5 user
// selected, 6 groups chosen on the command line. True when a backup was made.
bool StartBackup(ProgramState& st, int kind);

// Recomputes the default name and archive name and puts the name in the name box.
void New_Name(ProgramState& st);

// Restores the selected backup (st.main.selectedSlot) by the restore choice and the
// list filter. True when something was restored.
bool Click_cmdRestore(ProgramState& st);

// While an operation runs every command is refused (st.main.busy, see BusyScope);
// Clean_Up closes the status window, removes the staged copies when asked, and
// gives the window back its caption.
void Disable_Stuff(ProgramState& st);
void Clean_Up(ProgramState& st, bool deleteTemp);

// The restore of the selected backup with the current category switches of the
// restore row. True when something was restored.
bool Restore1(ProgramState& st);

// Offers the restart after system files went to their folders; a Yes runs the
// machine's restart command (or tells when the changes take effect). True when the
// restart was requested; st.work.closeRequested then tells the window to close.
bool ReStart_Check(ProgramState& st);

}  // namespace tess
