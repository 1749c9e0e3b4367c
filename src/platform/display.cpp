/*
 * Decides from environment variables whether windows would be seen. The forcing variable is
 * checked first, then the Qt platform, then an X11 or Wayland display, and the first that applies
 * decides.
 */
#include "platform/display.h"

#include <cstdlib>
#include <string>

namespace tess::platform {

bool haveVisibleDisplay(const std::function<const char*(const char*)>& env) {
    auto set = [&env](const char* name) {
        const char* v = env(name);
        return v && *v;
    };
    // Only the exact value "1" forces the windows open.
    if (const char* force = env("TESSARON_FORCE_GUI"); force && std::string(force) == "1") return true;
    if (set("QT_QPA_PLATFORM")) {
        // "offscreen:size=..." names the platform before its options.
        std::string platform = env("QT_QPA_PLATFORM");
        // "offscreen:size=640x480" becomes "offscreen". Without a colon, find gives npos and
        // substr keeps the whole value. Any other platform counts as visible even when DISPLAY is
        // unset.
        platform = platform.substr(0, platform.find(':'));
        if (platform == "offscreen" || platform == "minimal") return false;
        return true;
    }
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

bool haveVisibleDisplay() {
    return haveVisibleDisplay([](const char* name) { return static_cast<const char*>(std::getenv(name)); });
}

}  // namespace tess::platform
