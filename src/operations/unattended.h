#pragma once
// The unattended run of a command-line backup, restore or rescue diskette: the due
// test, the countdown, the group selection, the backup, and the exit status of the
// program.

#include <functional>
#include <string>

#include "settings/options.h"

namespace tess {

struct ProgramState;

struct UnattendedHooks {
    std::function<bool()> cancelled;         // the user asked to stop (Ctrl+C)
    std::function<void()> waitOneSecond;
    std::function<void(const std::string&)> show;  // countdown caption
};

enum class RunOutcome { Made, NotDue, Cancelled, Failed };

// 0 made or not due, 130 cancelled, 1 refused or failed.
int exitStatus(RunOutcome outcome);

// Marks the custom groups named on the command line; All and CustomFiles with any
// of them become CommandLineGroups (with or without the system files), and a name
// box still showing the default name is named after the selection.
BackupKind selectCommandLineGroups(ProgramState& st, BackupKind kind);

// The backup requested on the command line (st.main's command-line fields): the
// due test before a countdown, the countdown, then the backup. Failed also when the
// backup was recorded without a part it was asked for. Every outcome (made, not
// due, cancelled, failed) is noted (services/log.h).
RunOutcome runCommandLineBackup(ProgramState& st, const UnattendedHooks& hooks);

// Restores the newest backup whose description is `description`: its system part as
// the restore settings choose and all its custom files. Made only when every file
// asked for was restored; a missing backup gives a message and Failed. The outcome
// is noted (services/log.h).
RunOutcome runCommandLineRestore(ProgramState& st, const std::string& description);

// `--rescue`: creates or updates the rescue diskette in drive A: with nobody
// there. Made only when the diskette is complete; the outcome is noted.
RunOutcome runCommandLineRescue(ProgramState& st);

}  // namespace tess
