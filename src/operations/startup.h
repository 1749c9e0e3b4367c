#pragma once
// The start-up sequence up to the catalogue, shared by the headless program and
// the windows.

#include <filesystem>
#include <string>

namespace tess {

struct ProgramState;
class Ui;
namespace platform {
class Machine;
enum class ImageLeftovers;
}

// Fills the system-file table (slots 1-8) from the environment values.
void initSystemFiles(ProgramState& st);

// Environment values, temporary folder, current folder, settings path, system-file
// table, Options_Load and the "Info" section. False when the program must end.
bool Init_Data(ProgramState& st);

// The command interpreter: command.com in the Windows folder, else C:\command.com,
// else the bare name.
std::string findCommandInterpreter(ProgramState& st);

// Links every DOS tool (platform/dos_tools.h) into its folder below the program
// folder from toolFolder (the folder of the running executable) where they are missing there.
void placeDosTools(const std::filesystem::path& programFolder, const std::filesystem::path& toolFolder);

// Puts our 16-bit PKUNZIP.EXE and LHA\\LHA.EXE from the "dos16" folder of toolFolder
// into the machine's program folder (made when needed) where they are missing or
// older, for the rescue diskette; a copy that fails is noted in the log. A tool still
// missing there then gets a link to the host's stand-in, as the host program folder
// does (a build without the 16-bit compiler). Not on Windows NT, nor when that folder
// lies on a drive only the host has.
void placeMachinePrograms(ProgramState& st, const std::filesystem::path& toolFolder);

// Removes the temporary and staged files that runs which were killed left in the
// program, temporary and backup folders or listed in their journals; at start, also
// what they left anywhere in the machine's disk images.
void removeStaleFiles(ProgramState& st, platform::ImageLeftovers images);

// After the settings loader converted an older file: an existing Restore.bat is
// written again and SetName.bat names the newest backup with a system part. Needs
// the catalogue; clears the request.
void RefreshRestoreFiles(ProgramState& st);

// Ends the tools a dead run left running, then Init_Data, the recovery of a killed
// move of the backup files, Bak_Info_Load, the note of archives no backup names and
// the refresh of the restore files. False when the
// program must end.
bool startUp(ProgramState& st);

// Checks made before anything is read; false (after a message) when the program
// must end. The program folder must take new files. Every drive (but a removable
// one) must be a host folder, else it is named; a 9x machine is refused when its
// Windows folder lies on an unmapped drive or on a drive whose folder is missing.
bool checkProgramFolder(Ui& ui, const std::filesystem::path& folder);
bool checkMachine(Ui& ui, const platform::Machine& m);

}  // namespace tess
