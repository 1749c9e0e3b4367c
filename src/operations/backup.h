#pragma once
// Backing up and restoring the system files. Each runs under the busy scope of the
// command that asked for it; the overloads taking the program state are commands of
// their own (refused while another runs).

#include "settings/options.h"

namespace tess {

struct ProgramState;
class BusyScope;

// A backup of `kind`. True when a backup was made.
bool StartBackup(BusyScope& busy, BackupKind kind);
bool StartBackup(ProgramState& st, BackupKind kind);

// Recomputes the default name and archive name and puts the name in the name box.
void New_Name(ProgramState& st);

// Restores the selected backup (st.main.selectedSlot) by the restore choice and the
// list filter. True when something was restored.
bool Click_cmdRestore(BusyScope& busy);
bool Click_cmdRestore(ProgramState& st);

// The restore of the selected backup with the current category switches of the
// restore row. True when something was restored.
bool Restore1(BusyScope& busy);

// Offers the restart after system files went to their folders; a Yes runs the
// machine's restart command (or tells when the changes take effect). True when the
// restart was requested; st.work.closeRequested then tells the window to close.
bool ReStart_Check(ProgramState& st);

}  // namespace tess
