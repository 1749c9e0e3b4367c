#pragma once
// StartUp runs: the shortcut folders, the shortcut in the StartUp folder, the four
// StartUp options of the registry and the due test of a run with a countdown.

#include <cstdint>
#include <optional>
#include <string>

#include "settings/options.h"
#include "util/date_time.h"

namespace tess {

struct ProgramState;
struct StartUpOptions;

// Shortcut file names without their platform extension.
constexpr const char* kStartUpShortcutName = "Tessaron Backup";
constexpr const char* kDesktopShortcutName = "Tessaron";

// One "Shell Folders" value: the registry's, else the host's folder of that kind,
// else the default.
std::string ShellFolder(ProgramState& st, const std::string& valueName, const std::string& def,
                        bool allUsers);
// Fills st.shortcuts (folders with a trailing backslash, the two shortcut files).
// The file names carry this program folder's id (platform::folderId): another
// program folder may use the same folders. An entry of this program folder still
// under the name without the id is renamed to its own name.
void ComputeShortcutPaths(ProgramState& st, bool allUsersStartUp, bool allUsersDesktop);
// "Tessaron Backup 1a2b3c4d.desktop": a shortcut's file name for this program folder.
std::string ShortcutFileName(ProgramState& st, const std::string& name);

// The platform's shortcut extension is added when missing. The shortcut is called
// `name` and starts the program on this program folder. False when it could not be
// written; `error` then says why.
bool MakeLink(ProgramState& st, const std::string& file, const std::string& name, const std::string& target,
              const std::string& arguments, std::string* error = nullptr);
// True when the shortcut could be read; then target and arguments are set.
bool ReadLink(ProgramState& st, const std::string& file, std::string& target, std::string& arguments);
// The shortcut exists and starts the program on this program folder.
bool OwnLink(ProgramState& st, const std::string& file);
// A shortcut file that starts the program on another program folder: that folder.
std::optional<std::string> ForeignLinkFolder(ProgramState& st, const std::string& file);

// Loads and checks the four values (the delay of an existing StartUp shortcut wins),
// derives the interval for `today`, and copies the values to section "Info".
void LoadStartUpOptions(ProgramState& st, DateTime today = DateTime::now());
void SaveStartUpOptions(ProgramState& st);
// Days that must have passed since the last backup for StartOpt on `today`: 0
// every time (and unknown letters), 1 daily, N every N days, and for weekly the
// days since the last chosen weekday, counting that day.
std::int16_t StartUpInterval(const StartUpOptions& o, DateTime today);

// Whether a StartUp run of `kind` (All, SystemFiles, CustomFiles or Scheduled) is
// due; an "all" run of which only one part is due becomes SystemFiles or CustomFiles.
// Writes the diagnostics of section "Info".
bool IsBackupDue(ProgramState& st, BackupKind& kind, DateTime now = DateTime::now());

// Day number of a date as the diagnostics show it (days since 30 Dec 1899).
long dayNumber(DateTime d);

}  // namespace tess
