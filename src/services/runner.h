#pragma once
// Running the DOS command lines of the compressors and unpackers. The host runs no
// DOS code: "command.com /c PROG ARGS > FILE" is interpreted here, pkzip.exe,
// pkunzip.exe and lha.exe are served by our stand-in executable, and any other
// program is started as a host program. Waiting is done in 500 ms steps with the
// user interface's events processed after each step. No program outlives this
// one: each runs in a process group of its own, is killed when this program dies,
// and is listed in the program folder while it runs (platform/child_processes.h).

#include <filesystem>
#include <string>

#include "platform/dos_tools.h"
#include "settings/state.h"

namespace tess {

struct ProgramState;
namespace platform {
class Machine;
}

// Runs the line and waits for its end, whatever mbCancel says. True when the
// program was started and has ended (its exit code is not examined). A line whose
// text after "command.com" exceeds 126 characters is refused with a message.
bool Run_DOS(ProgramState& st, const std::string& cmd, WindowStyle windowStyle);

// Runs the line and waits until it ends or mbCancel is set; a cancelled program is
// left running. True when the process was created and the wait was not cancelled.
bool Run_Process(ProgramState& st, const std::string& cmd, WindowStyle windowStyle);

// The stand-in executable that serves the DOS tools: st.dosToolPath, or
// "tessaron-dos" in the program's tool folder (platform::dosToolFolder).
std::filesystem::path dosToolExecutable(const ProgramState& st);

// The short DOS path that runs tool exe ("pkzip.exe", "pkunzip.exe", "lha.exe") of
// a folder (with "\\"): the file itself; for pkzip.exe, which our DOS set lacks,
// also PKZIP.EXE beside a pkunzip.exe, since the stand-in serves both names. Empty
// when the folder has neither.
std::string toolProgram(const platform::Machine& m, const std::string& folder, const std::string& exe);

// The folder (with "\") the Options name for a DOS tool: PKZIP and PKUNZIP share one.
const std::string& toolFolder(const ProgramState& st, platform::DosTool tool);

// Collects programs left running by a cancelled Run_Process that have ended since.
// Every run does this itself; it is public for a final sweep.
void reapLeftPrograms();

}  // namespace tess
