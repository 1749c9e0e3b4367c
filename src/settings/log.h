#pragma once
// Notes that no window shows: a message suppressed while the program runs
// unattended, or the outcome of such a run. Each note goes to standard error and,
// after the time, to Tessaron.log in the program folder, so that a scheduled run
// that failed says why.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tess {

struct ProgramState;

// The log is moved to Tessaron.log.1 when it would grow past this size.
constexpr std::uintmax_t kLogRotateBytes = 1024 * 1024;

void logNote(ProgramState& st, const std::string& text);
// The same note in Tessaron.log only, for a caller that also shows it.
void appendToLog(ProgramState& st, const std::string& text);
// The same for a caller that has no program state yet (the host program folder).
void appendToLog(const std::filesystem::path& programFolder, const std::string& text);

// While st.unattended is set: writes "title: text" as a note and answers true, so
// that the caller skips its message box. Otherwise false.
bool noteIfUnattended(ProgramState& st, const std::string& text, const std::string& title);

}  // namespace tess
