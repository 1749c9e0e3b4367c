#pragma once
// The batch files kept in the system backup folder: Restore.bat, which restores the
// system files of a backup from the DOS prompt (run by the rescue diskette), and
// SetName.bat, which names the newest system backup.

#include <string>
#include <vector>

namespace tess {

struct ProgramState;

// Kind of extraction block: ZIP, or LHA for any other value.
constexpr int kExtractZip = 1;
constexpr int kExtractLha = 0;

// The lines of Restore.bat (without line ends).
std::vector<std::string> restoreBatchLines(ProgramState& st);

// Appends the extraction block of one unpacker to the lines.
void WriteExtractCommands(ProgramState& st, std::vector<std::string>& lines, int kind);

// Writes path 1 + "Restore.bat", replacing it as a whole. False when it could not
// be written (nothing is shown; the callers go on without it).
bool WriteRestoreBatch(ProgramState& st);

// Writes path 1 + "SetName.bat" naming the backup file (folder and extension are
// dropped). False when it could not be written.
bool Make_BAT_SetName(ProgramState& st, const std::string& backupFile);

}  // namespace tess
