#pragma once
// The backup catalogue: numbered slots (sections BackupNN of the settings file)
// and the order list of used slots, newest first.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/options.h"
#include "util/date_time.h"

namespace tess {

constexpr int kRecordEntries = 18;   // 8 system files + 10 further files (older format)
constexpr int kMaxFurtherFiles = 10;

struct BackupRecord {
    bool Used = false;
    std::string Name;
    std::string Desc;
    DateTime Date;
    std::int16_t CustNum = 0;
    bool Lock = false;
    bool LockCust = false;
    bool NewCust = false;
    bool SysFiles = true;
    std::string CustDrives;
    std::array<bool, kRecordEntries + 1> FileUse{};            // 1..18
    std::array<std::int32_t, kRecordEntries + 1> FileSize{};   // 1..18
    std::array<std::string, kMaxFurtherFiles + 1> CustName{};  // 1..10
    std::array<std::string, kMaxFurtherFiles + 1> ZipName{};   // 1..10

    bool hasSystemPart() const { return SysFiles || !NewCust; }
    bool hasCustomPart() const { return !CustDrives.empty(); }
};

struct Catalogue {
    std::array<BackupRecord, kMaxSlots + 1> records{};  // slots 1..total
    std::vector<int> order;  // used slots, newest first (position 1 is order[0])
    int systemCount = 0;     // recounted when the backup list is filled
    int customCount = 0;
};

struct ProgramState;
class Ui;

// Section of a slot: "Backup" + two digits.
std::string bakSection(int slot);

// Reads one slot. A value that cannot be converted takes its default, or throws
// IniError when strict (the settings loader handles it).
void Bak_Record_Load(ProgramState& st, int slot, BackupRecord& rec, bool strict = false);
// A record written with seven system files: keys 3..7 fill entries 4..8.
void Bak_Record_LoadOld(ProgramState& st, int slot, BackupRecord& rec, bool strict = false);
// Writes one record (only "Used" when it is not used), as one file replacement.
void Bak_Record_Save(ProgramState& st, int slot, const BackupRecord& rec);

// Reads all slots, rebuilds the order list and corrects "UsedBak". A record whose
// Name is not a backup file name is left out (in memory only) after a note.
void Bak_Info_Load(ProgramState& st);
// Number of used slots with a system part and with a custom part (also stored in
// st.cat.systemCount / customCount).
void countBackupParts(ProgramState& st);
// The slot whose part of that kind (system or custom) must go before a new backup
// takes one: the oldest unlocked backup holding such a part once the maximum is
// reached; 0 when there is room or every such part is locked. The backup deletes it.
int slotToFree(ProgramState& st, bool systemPart);
// Takes the lowest free slot, which becomes the newest in the order list. 0 after
// the message when no slot is free.
int Get_Next_Index(ProgramState& st);
void Bak_Record_Move(ProgramState& st, int from, int to);
// Moves used slots down so that they are exactly 1..UsedBak.
void Bak_Compact(ProgramState& st);

// Whether a record's Name is a backup file name: the base name "Backup", two
// digits and ".lzh", ".zip" or nothing. Names are joined to the backup folders, so
// nothing else may be taken from a record.
bool isBackupFileName(Ui& ui, const std::string& name);
// The backup number in a backup file name; -1 when it carries none.
int backupNumberInName(const std::string& name);

// The used records of the saved copies of the settings file ("Tessaron.000" ..
// ".999", ".bak") whose names are backup file names. Copies that are not readable
// profiles give none.
std::vector<BackupRecord> savedCopyRecords(ProgramState& st);

// The first backup number from `from` on (99 is followed by 00) that is not taken;
// -1 when all hundred are. A number is taken when a used record or a saved copy's
// record names it, or one of its archives (system archive of either extension,
// custom archives) lies in the backup folders.
int freeBackupNumber(ProgramState& st, int from);

// System archives ("BackupNN.lzh/.zip" in the system backup folder) and custom
// archives ("CustNNX.zip" in the custom backup folder) that no used record and no
// saved copy's record names, as DOS paths, sorted. They are never deleted or
// overwritten: numbering passes them by (freeBackupNumber).
std::vector<std::string> unlistedArchives(ProgramState& st);
// Tells once (noteToUser) of each unlisted archive not told of before; remembers them
// in section "Kept" of the settings file.
void noteUnlistedArchives(ProgramState& st);

// Whether a part's archive is named by a backup other than the one in `slot`:
// another used record, or a saved copy's record of another backup. Such an archive
// is never deleted with this one.
bool archiveSharedByOtherBackup(ProgramState& st, int slot, bool systemPart);

// After the settings file was reset: lists again the backups of the copy the reset
// kept (read as far as it goes; the newest record of a number wins) and of every
// backup archive in the backup folders that no record names, as records 1..N of the
// fresh file; the maxima grow to hold them. The number of records.
int recoverRecords(ProgramState& st, const std::string& copy);

// Conversions of files written by older versions; they work on the file and throw
// IniError on a value that cannot be converted.
void Bak_ConvertAll(ProgramState& st);   // seven system files to eight
void splitOldLocks(ProgramState& st);   // one lock flag to a system and a custom one
void convertOldDates(ProgramState& st);  // "mm/dd" texts to dates

}  // namespace tess
