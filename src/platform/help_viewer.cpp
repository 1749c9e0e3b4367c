/*
 * Decides whether an HTML page opened on the desktop would reach a windowed viewer. The overload
 * without arguments asks xdg-mime for the text/html entry and reads the environment. It hands both
 * to the testable overload, which accepts any non-blank $BROWSER and otherwise looks the entry up
 * in the XDG applications folders, rejecting one that runs in a terminal.
 */
#include "platform/help_viewer.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/detail.h"

namespace tess::platform {

namespace {

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// "xdg-mime query default text/html"; empty when it names none, nullopt when
// xdg-mime cannot be run (the desktop then opens files its own way).
std::optional<std::string> registeredHtmlEntry() {
    FILE* p = ::popen("xdg-mime query default text/html 2>/dev/null", "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = ::pclose(p);
    // pclose gives -1 on failure and the shell exits with 127 when the command is not found;
    // either way xdg-mime did not run, which differs from it running and naming nothing.
    if (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 127)) return std::nullopt;
    return std::string(detail::trimBlanks(out.substr(0, out.find('\n'))));
}

std::vector<fs::path> applicationFolders(const std::string& xdgDataHome, const std::string& xdgDataDirs,
                                         const std::string& home) {
    std::vector<fs::path> out;
    // A relative XDG_DATA_HOME is ignored in favour of the default under HOME.
    if (!xdgDataHome.empty() && fs::path(xdgDataHome).is_absolute()) out.push_back(fs::path(xdgDataHome) / "applications");
    else if (!home.empty()) out.push_back(fs::path(home) / ".local/share/applications");
    const std::string dirs = xdgDataDirs.empty() ? std::string("/usr/local/share:/usr/share") : xdgDataDirs;
    std::size_t start = 0;
    // Using <= lets a trailing colon yield a final empty piece, which is skipped; from
    // "/opt/share:rel" only /opt/share/applications is kept, since "rel" is not absolute.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string d = dirs.substr(start, end - start);
        if (!d.empty() && fs::path(d).is_absolute()) out.push_back(fs::path(d) / "applications");
        start = end + 1;
    }
    return out;
}

}  // namespace

bool htmlViewerAvailable(const std::string& browserVariable, const std::string& desktopEntry,
                         const std::string& xdgDataHome, const std::string& xdgDataDirs, const std::string& home) {
    if (!detail::trimBlanks(browserVariable).empty()) return true;
    // An empty entry means none is registered, and a name holding a slash is not treated as a file
    // name in the folders.
    if (desktopEntry.empty() || desktopEntry.find('/') != std::string::npos) return false;
    for (const fs::path& folder : applicationFolders(xdgDataHome, xdgDataDirs, home)) {
        std::ifstream in(folder / desktopEntry);
        if (!in) continue;
        std::string line;
        bool inEntry = false;
        while (std::getline(in, line)) {
            const std::string_view t = detail::trimBlanks(line);
            // Each section header resets inEntry, so Terminal= counts only inside [Desktop Entry].
            if (!t.empty() && t.front() == '[') inEntry = t == "[Desktop Entry]";
            else if (inEntry && t.rfind("Terminal=", 0) == 0 && detail::iequals(t.substr(9), "true")) return false;
        }
        // The first folder holding the entry decides; later folders are not read.
        return true;
    }
    return false;
}

bool htmlViewerAvailable() {
    const auto entry = registeredHtmlEntry();
    // Without xdg-mime nothing can be told in advance: the opening itself answers.
    if (!entry) return true;
    return htmlViewerAvailable(envValue("BROWSER"), *entry, envValue("XDG_DATA_HOME"), envValue("XDG_DATA_DIRS"),
                               envValue("HOME"));
}

}  // namespace tess::platform
