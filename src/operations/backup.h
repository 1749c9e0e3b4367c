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

void Disable_Stuff(ProgramState& st);
void Clean_Up(ProgramState& st, bool deleteTemp);

}  // namespace tess
