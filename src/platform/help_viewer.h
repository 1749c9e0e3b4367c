#pragma once
// Whether the host can show the HTML manual in a window. xdg-open hands an HTML
// file to whatever is registered for it, and with no browser that may be a text
// editor in a terminal, which shows raw HTML or nothing at all; the program says
// so in a message instead.

#include <filesystem>
#include <string>

namespace tess::platform {

namespace fs = std::filesystem;

// $BROWSER names a program, or the desktop entry registered for text/html
// (answered by desktopEntry, normally "xdg-mime query default text/html") is found
// in the applications folders of the XDG data folders and does not run in a terminal.
// Without xdg-mime the answer is yes: whether the page opened then tells.
bool htmlViewerAvailable();
bool htmlViewerAvailable(const std::string& browserVariable, const std::string& desktopEntry,
                         const std::string& xdgDataHome, const std::string& xdgDataDirs, const std::string& home);

}  // namespace tess::platform
