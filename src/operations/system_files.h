#pragma once
// The system-file slots during a backup or restore: selection, measuring, staging
// in the temporary folder, the archive listing check, numbering and the record.

#include <string>
#include <vector>

#include "settings/options.h"

namespace tess {

struct ProgramState;
struct BackupRecord;

// The DOS program that packs (backup) or unpacks (restore) the system archive.
struct Compressor {
    std::string exe;      // "pkzip.exe", "pkunzip.exe", "lha.exe"
    std::string path;     // configured folder + exe (long form)
    std::string program;  // short form of path; empty when it does not exist
    std::string options;  // with the leading blank
};

// The packer of the current compression type.
Compressor backupCompressor(ProgramState& st);
// The unpacker chosen by the archive's extension.
Compressor restoreUnpacker(ProgramState& st, const std::string& archive);
// The listing program of the current compression type (" -v" or " l").
Compressor listingCompressor(ProgramState& st);
// command.com + " /c ", or nothing when the compressor is started directly.
std::string commandPrefix(const ProgramState& st);

// Starts an operation: configured flags from the options (slots 1-8), exists flags
// of the backup row from the table built at start; slots 9-18 off.
void initSystemFileWork(ProgramState& st, FileSide side);
// The working selection: configured and existing, minus the categories switched off.
void selectSystemFiles(ProgramState& st, FileSide side);
// The folder of a system file the operation is set to take (configured, its
// category switched on) when that folder does not exist; empty when all exist.
// A missing Windows folder is a wrong machine description, not a file left out.
std::string missingSystemFileFolder(ProgramState& st, FileSide side);

// Fills the restore row from the record (included flags and sizes); gives the path
// of the system archive.
std::string Set_Restore_Data(ProgramState& st, int slot);
// Puts the further files of an older-format record into slots 9-18.
void loadFurtherFiles(ProgramState& st, const BackupRecord& rec);
// The restore selection by the restore choice; with the older-format step the
// further files are decided first (which may ask through the file-list dialog).
// False when that dialog was cancelled.
bool selectSystemFilesToRestore(ProgramState& st, const BackupRecord& rec, bool olderStep);

// What measuring the selected system files found.
enum class Measured {
    GoOn = 0,           // shares set, room enough
    NoSystemPart = 1,   // nothing selected, but the custom files take part
    Stop = 2,           // nothing to do, or no room in the temporary folder (said)
};
Measured Calc_Percent(ProgramState& st, FileSide side);

// Backup: stages every selected file in the temporary folder. Restore: copies the
// unpacked files to their places (registry files as "~" copies with a Wininit.ini
// rename entry). False at the first copy the user cancelled.
bool TempData_Copy(ProgramState& st, FileSide side);
void TempData_Delete(ProgramState& st);
// Ends this run's claim on its staged copies, deleted or kept.
void releaseStagedCopies(ProgramState& st);
bool Change_Dir(ProgramState& st, const std::string& folder);

// True when a new backup that writes the given parts may be made within the lock
// limits (else after a message).
bool lockCheck(ProgramState& st, bool systemPart, bool customPart);
// Lists the archive and asks when selected files are missing from it. True to keep it.
bool archiveCheck(ProgramState& st, const std::string& archivePath);
// Reads a listing: the entry names between the two lines starting with "-----".
std::vector<std::string> listingEntries(const std::string& listing, bool lastWord);

// Next backup number, skipping numbers taken by a record, a saved copy's record or
// an archive (99 is followed by 00); stored.
void advanceBackupNumber(ProgramState& st);
// Takes a slot and writes the record of the new backup. The slot, 0 on failure.
int Bak_Info_Save(ProgramState& st, const std::string& drives, bool sysFiles);

// Percent as the status window shows it ("#00").
std::string percentText(float percent);

}  // namespace tess
