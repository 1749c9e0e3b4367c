#pragma once
// The batch files kept in the system backup folder: Restore.bat, which restores the
// system files of a backup from the DOS prompt (run by the rescue diskette), and
// SetName.bat, which names the newest system backup. Both are recognised by their
// text, so that a file of the same name the user keeps there is never taken for ours.

#include <string>
#include <vector>

#include "settings/options.h"

namespace tess {

struct ProgramState;
class Ui;

// SetName.bat is this one line (CR LF) followed by the backup's name without extension.
constexpr const char* kSetNamePrefix = "set tsname=";

// The lines of Restore.bat (without line ends).
std::vector<std::string> restoreBatchLines(ProgramState& st);

// Appends the extraction block of the unpacker of one archive type to the lines.
void WriteExtractCommands(ProgramState& st, std::vector<std::string>& lines, CompressionType type);

// Writes path 1 + "Restore.bat", replacing it as a whole. False when it could not
// be written (nothing is shown; the callers go on without it).
bool WriteRestoreBatch(ProgramState& st);

// Writes path 1 + "SetName.bat" naming the backup file (folder and extension are
// dropped). False when it could not be written.
bool Make_BAT_SetName(ProgramState& st, const std::string& backupFile);

// The text is a Restore.bat we wrote (for any folders): it opens and closes with the
// lines every one of ours has.
bool isOurRestoreBatch(Ui& ui, const std::string& text);
// The text is a SetName.bat we wrote: the one line naming a backup.
bool isOurSetNameBatch(Ui& ui, const std::string& text);

}  // namespace tess
