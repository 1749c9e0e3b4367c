#pragma once
// Throw-away machines for the benchmarks: a copy of the demo machine's C: drive
// with stand-in DOS tool files and a program folder beside it, and the large
// settings file (every group full, every catalogue slot used) written into a
// program folder.

#include <filesystem>

namespace tess {
struct ProgramState;
}

namespace tess::bench {

// A new temporary root holding "c" (examples/demo's drive plus C:\WINDOWS\TEMP, C:\BACKUP
// and the tool files the default paths name) and "prog" with its machine.ini.
// Empty when the folder could not be made. The caller removes it.
std::filesystem::path makeDemoMachine();

// Points the backup and tool folders of a started demo machine at its C:\BACKUP,
// C:\PKWARE and C:\LHA.
void useDemoFolders(ProgramState& st);

// Points the settings of st at the program folder's Tessaron.ini and names the
// system files, as start-up would.
void prepareSettings(ProgramState& st);

// Writes the options with 99 groups of 200 entries and all 70 catalogue records
// (Backup01.zip ...) through st; st was prepared and its options loaded.
void writeLargeSettings(ProgramState& st);

// Backup 1 in catalogue slot 1 with a custom archive of drive C: at `archive`
// (a host path): `entries` stored one-byte files DATA\Fn\FILEi.TXT in 100 folders.
void makeLargeCustomBackup(ProgramState& st, const std::filesystem::path& archive, int entries);

}  // namespace tess::bench
