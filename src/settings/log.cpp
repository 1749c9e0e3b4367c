#include "settings/log.h"

#include <iostream>

#include "platform/log_file.h"
#include "settings/state.h"
#include "util/date_time.h"

namespace tess {

void logNote(ProgramState& st, const std::string& text) {
    std::cerr << text << std::endl;
    appendToLog(st, text);
}

void appendToLog(ProgramState& st, const std::string& text) {
    appendToLog(st.machine.programFolderHost(), text);
}

void appendToLog(const std::filesystem::path& programFolder, const std::string& text) {
    // One entry per note: its later lines are indented under the time.
    std::string entry = DateTime::now().format() + "  ";
    for (char c : text) {
        if (c == '\r') continue;
        entry += c;
        if (c == '\n') entry += "    ";
    }
    entry += '\n';
    const auto file = programFolder / "Tessaron.log";
    // Nowhere left to say that the log cannot be written but standard error.
    if (auto e = platform::appendLog(file, entry, kLogRotateBytes))
        std::cerr << file.string() << ": " << e->description << std::endl;
}

bool noteIfUnattended(ProgramState& st, const std::string& text, const std::string& title) {
    if (!st.unattended) return false;
    logNote(st, title + ": " + text);
    return true;
}

}  // namespace tess
