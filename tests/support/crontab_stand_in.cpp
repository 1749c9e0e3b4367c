/*
 * Stands in for the system crontab and for the user's home during tests by rewriting environment
 * variables and writing a shell script. EnvironmentGuard records each variable's first value
 * before changing it and puts them all back in its destructor. CrontabStandIn writes the script
 * into its folder, puts that folder first on PATH through its own guard, and reads or writes the
 * files the script keeps there. TemporaryHome points HOME and two XDG variables into a folder
 * below a given root.
 */
#include "support/crontab_stand_in.h"

#include <sys/stat.h>

#include <cstdlib>

#include "support/temp_machine.h"

namespace tess::test {

// A variable that was unset before the first change is unset again, not set to an empty value.
EnvironmentGuard::~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

void EnvironmentGuard::remember(const std::string& name) {
    // Only the first value is kept, so after several set or unset calls the destructor still
    // restores the value from before the first one.
    if (saved_.count(name)) return;
    const char* v = std::getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
}

void EnvironmentGuard::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void EnvironmentGuard::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}

// The folder path is baked into the script in single quotes. Every call appends its arguments to
// calls, and an install writes table.new before renaming it over table, so a failing write leaves
// the old table in place.
CrontabStandIn::CrontabStandIn(const fs::path& folder) : folder_(folder), program_(folder / "crontab") {
    fs::create_directories(folder_);
    const std::string d = folder_.string();
    // Answers as Debian's crontab does: "-l" prints the table or "no crontab for
    // USER" with status 1; "-" installs standard input.
    writeHostFile(program_,
                  "#!/bin/sh\n"
                  "dir='" + d + "'\n"
                  "echo \"$*\" >> \"$dir/calls\"\n"
                  "mode=$(cat \"$dir/mode\" 2>/dev/null)\n"
                  "case \"$1\" in\n"
                  "-l)\n"
                  "  if [ \"$mode\" = read-fails ]; then echo 'crontab: cannot open your crontab: Permission denied' >&2; exit 1; fi\n"
                  "  if [ ! -f \"$dir/table\" ]; then echo 'no crontab for tester' >&2; exit 1; fi\n"
                  "  cat \"$dir/table\" ;;\n"
                  "-)\n"
                  "  if [ \"$mode\" = write-fails ]; then cat >/dev/null; echo 'crontab: write error: No space left on device' >&2; exit 1; fi\n"
                  "  cat > \"$dir/table.new\" && mv \"$dir/table.new\" \"$dir/table\" ;;\n"
                  "*) echo 'usage: crontab [-l | -]' >&2; exit 2 ;;\n"
                  "esac\n");
    ::chmod(program_.c_str(), 0755);
    // The earlier PATH is dropped rather than appended to; env_ puts it back when this object is
    // destroyed.
    env_.set("PATH", d + ":/usr/bin:/bin");
}

void CrontabStandIn::setMode(Mode m) const {
    // Normal writes an empty mode file, which matches neither test in the script, so both -l and -
    // then behave normally.
    const char* text = m == Mode::ReadFails ? "read-fails" : m == Mode::WriteFails ? "write-fails" : "";
    writeHostFile(folder_ / "mode", text);
}

std::optional<std::string> CrontabStandIn::table() const {
    // A missing file mirrors the script's "no crontab for tester" branch.
    if (!fs::exists(folder_ / "table")) return std::nullopt;
    return readHostFile(folder_ / "table");
}

void CrontabStandIn::setTable(const std::string& text) const { writeHostFile(folder_ / "table", text); }

std::string CrontabStandIn::calls() const { return readHostFile(folder_ / "calls"); }

// The guard already holds the PATH from before construction, so this second set still restores the
// original value.
void CrontabStandIn::uninstall() {
    fs::remove(program_);
    // The machine may have a real crontab in /usr/bin.
    env_.set("PATH", folder_.string());
}

// home_ is declared before env_, so it is built before the body runs and desktop() can use it. The
// Desktop folder itself is not created here.
TemporaryHome::TemporaryHome(const fs::path& root) : home_(root / "home") {
    fs::create_directories(home_);
    env_.set("HOME", home_.string());
    env_.set("XDG_CONFIG_HOME", (home_ / ".config").string());
    env_.set("XDG_DESKTOP_DIR", desktop().string());
}

}  // namespace tess::test
