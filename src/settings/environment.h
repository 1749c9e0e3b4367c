#pragma once
// Environment values established at start-up: folders, the NT flag, file paths.

#include <optional>
#include <string>

#include "platform/machine.h"

namespace tess {

struct ProgramState;
struct Environment;

std::string programFolderOf(const platform::Machine& m);
// Where the documents' "program folder" means a place on the machine (default
// backup, custom-archive and tool folders): the machine's program folder.
std::string machineFolderOf(const Environment& e);
std::string windowsFolderOf(const platform::Machine& m);
// "winbootdir" when it names an existing folder holding "system.dat", else the
// Windows folder.
std::string bootFolderOf(const platform::Machine& m, const std::string& windowsFolder);
bool runningOnNT(const platform::Machine& m);

// The temporary-folder rule. Shows the fatal message and gives nullopt when no
// candidate is valid; the caller then ends the program.
std::optional<std::string> GetTempDir(ProgramState& st);

// Fills st.env (all but the temporary folder) from the machine.
void initEnvironment(ProgramState& st);

}  // namespace tess
