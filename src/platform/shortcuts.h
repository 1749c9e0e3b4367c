#pragma once
// Shell shortcuts as freedesktop desktop entries: the StartUp folder is the XDG
// autostart folder and the desktop is the XDG desktop folder.

#include <filesystem>
#include <optional>
#include <string>

namespace tess::platform {

namespace fs = std::filesystem;

// File extension of a shortcut and the file name of the program shortcuts start.
constexpr const char* kShortcutExt = ".desktop";
constexpr const char* kProgramFile = "tessaron";

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart. Empty without a home.
fs::path xdgAutostartFolder();
// $XDG_DESKTOP_DIR, else the XDG_DESKTOP_DIR line of user-dirs.dirs, else ~/Desktop.
fs::path xdgDesktopFolder();

struct LinkInfo {
    std::string target;       // host path of the program
    std::string description;  // the entry's Name
    std::string arguments;    // the command line after the program
};

// Writes an application entry starting `target` with `arguments`, atomically.
bool createLink(const fs::path& file, const LinkInfo& link);
// nullopt when the file is missing or is no application entry with an Exec line.
std::optional<LinkInfo> getLinkInfo(const fs::path& file);

}  // namespace tess::platform
