#pragma once
// Shell shortcuts as freedesktop desktop entries: the StartUp folder is the XDG
// autostart folder and the desktop is the XDG desktop folder.

#include <filesystem>
#include <optional>
#include <string>

namespace tess::platform {

namespace fs = std::filesystem;

// File extension of a shortcut, the file name of the program shortcuts start and
// the icon name the package installs (hicolor theme).
constexpr const char* kShortcutExt = ".desktop";
constexpr const char* kProgramFile = "tessaron";
constexpr const char* kProgramIcon = "tessaron";

// A short id of a program folder, stable across runs and builds: eight hex digits
// of the FNV-1a hash of its canonical path. Shortcut file names carry
// it, so that program folders sharing one autostart or desktop folder each own
// their own entries.
std::string folderId(const fs::path& programFolder);

// Whether two program folder paths name the same folder.
bool sameProgramFolder(const fs::path& a, const fs::path& b);

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart. Empty without a home.
fs::path xdgAutostartFolder();
// $XDG_DESKTOP_DIR, else the XDG_DESKTOP_DIR line of user-dirs.dirs, else ~/Desktop.
fs::path xdgDesktopFolder();

struct LinkInfo {
    std::string target;         // host path of the program
    std::string description;    // the entry's Name
    std::string arguments;      // the command line after the program
    std::string programFolder;  // TESSARON_HOME of the started program; empty: none set
};

// Writes an application entry starting `target` with `arguments`, with the program's
// icon, atomically. With a
// program folder the entry runs `/usr/bin/env TESSARON_HOME=<folder> <target> ...`.
// False when it could not be written; `error` then holds the system's description.
bool createLink(const fs::path& file, const LinkInfo& link, std::string* error = nullptr);
// nullopt when the file is missing or is no application entry with an Exec line.
// A leading env with assignments is read past; its TESSARON_HOME is the program folder.
std::optional<LinkInfo> getLinkInfo(const fs::path& file);

}  // namespace tess::platform
