#pragma once
// Moving the backup files to new folders as one step: the system archives with
// SetName.bat and the custom archives go together or not at all, and the folder
// settings change only when every file arrived. A file the program did not write is
// never replaced without the user's word; a different archive of the same name
// blocks the move. Before the first file moves, a journal in the program folder
// names both pairs of folders and every file; a run killed during the move leaves
// it behind, and the next start finishes the move when the new folders were already
// stored, else moves the files back.

#include <string>

namespace tess {

struct ProgramState;
class Ui;

// The journal's file name in the host program folder.
constexpr const char* kMoveJournalName = "BackupMove.ini";

enum class MoveOutcome {
    NothingToMove,  // neither folder changes; nothing was stored
    Moved,          // every file moved; the folders and Sync2Bak are stored
    Cancelled,      // the user kept a file of theirs; nothing moved or changed
    Failed,         // nothing changed (or files left to move back: stranded)
};

struct BackupMoveResult {
    MoveOutcome outcome = MoveOutcome::NothingToMove;
    // Files that could not be moved back after a failure; the journal stays for
    // the next start to finish the undo.
    bool stranded = false;
    // Restore.bat was written in the new system folder.
    bool restoreBatchWritten = false;
};

// Moves the backup files of the catalogue from the current folders (paths 1 and 5)
// to newSys and newCust. Once every file is there, stores the two folders and
// sync2Bak in the options record and at once in the settings file, and writes
// Restore.bat in the new system folder when the old one had it. A failure puts back
// what moved and says through the Ui which file failed and why, and where the
// backups are.
BackupMoveResult moveBackupFolders(ProgramState& st, Ui& ui, const std::string& newSys, const std::string& newCust,
                                   bool sync2Bak);

// Two DOS folders name the same place: the same text but for case and the final
// backslash, or the same host folder reached through different names.
bool sameDosFolder(const ProgramState& st, const std::string& a, const std::string& b);

// At start, after the settings are read and before the catalogue is used: finishes or
// undoes the move a killed run left, and says which through the Ui.
void RecoverBackupMove(ProgramState& st);

}  // namespace tess
