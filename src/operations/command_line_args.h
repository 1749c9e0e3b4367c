#pragma once
// The program's command line: "/s", "/c", "/a", "/b" (with group numbers), a backup
// name and "/d" seconds; "/v" and "/vo" show the compressor windows; "/r" and a
// backup's description restore that backup.

#include <string>
#include <vector>

#include "settings/options.h"

namespace tess {

struct ProgramState;

struct CommandLineRequest {
    bool bad = false;          // "Bad command line:" was shown
    bool backup = false;       // a backup was requested
    BackupKind kind = BackupKind::None;  // All, SystemFiles, CustomFiles or Scheduled
    std::vector<int> groups;   // 1..99, as given
    std::string name;          // backup name (or, with restore, the description)
    bool countdown = false;
    int seconds = 0;           // 0..999
    bool restore = false;      // "/r": restore the backup described by `name`
};

// Splits the line without touching any state.
CommandLineRequest parseCommandLine(const std::string& line);

// Parses the command line at start-up: stores it under "Info"/"CmdLine", shows the
// "Bad command line:" message (or the missing restore description) and fills the
// command-line fields of st.main; a backup name replaces the name box. Unattended
// mode (st.unattended) is switched on for a backup or a restore.
CommandLineRequest readCommandLine(ProgramState& st, const std::string& line);

// "--help" and "--version", answered before anything else runs; the first of them
// among the arguments counts.
enum class InfoSwitch { None, Help, Version };
InfoSwitch infoSwitch(int argc, const char* const* argv);

// What to print on standard output for it, ending with a line break.
std::string infoText(InfoSwitch which);

// The program's arguments joined with blanks.
std::string joinArguments(int argc, const char* const* argv);

}  // namespace tess
