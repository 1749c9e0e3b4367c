#pragma once
// The custom part of backups, restores and deletes: one ZIP archive per drive in
// the custom backup folder ("Cust" + two-digit number + drive letter + ".zip").

#include <string>
#include <vector>

#include "settings/custom_group.h"

namespace tess {

struct ProgramState;
struct BackupRecord;
class BusyScope;

enum class CustomPartStatus { Done = 0, Cancelled = 1, NothingArchived = 2 };

struct CustomPartResult {
    CustomPartStatus status = CustomPartStatus::Done;
    std::string drives;  // comma-separated drive letters whose archive exists
    bool diskFull = false;  // an archive could not be written for want of room
};

// Writes the archives of the entry list for backup number `number` (0..99),
// honouring the custom-files switch of the backup side, the group choice and mbCancel, and names a
// one-group backup. The caller has cleared the skipped-files text.
CustomPartResult CustomBackup(ProgramState& st, int number, const std::vector<CustomEntry>& entries);

// Path of the archive of drive `drive` for backup number `number`.
std::string customArchivePath(const ProgramState& st, int number, char drive);

// The backup number of a record, from its file base name ("Backup05..." gives 5);
// -1 when the name carries none.
int backupNumberOf(const BackupRecord& r);

// Fills st.main.custRestoreList with every file of the backup in `slot`.
void Set_CustFileInfoRest2All(ProgramState& st, int slot);

// Extracts st.main.custRestoreList from the archives of backup `number` (the
// restoring operation without its status window). False when it was cancelled.
bool restoreCustomList(ProgramState& st, int number);

// Removes the custom archives of the backup in `slot`.
void deleteCustomArchives(ProgramState& st, int slot);

}  // namespace tess
