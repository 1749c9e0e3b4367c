/*
 * Checks haveVisibleDisplay against a table of environment settings. Each case's map is handed to
 * it as a lookup function, and the expected answer says whether that environment names a platform
 * that draws on a screen.
 */
#include "platform/display.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tess::platform {
namespace {

TEST(Display, OnlyAPlatformThatDrawsSomewhereCounts) {
    struct Case {
        std::map<std::string, std::string> env;
        bool visible;
    };
    const Case cases[] = {
        {{}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"DISPLAY", ""}}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}}, true},
        // Set for a whole server, these override a real display.
        {{{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}}, false},
        {{{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "minimal"}}, false},
        {{{"QT_QPA_PLATFORM", "offscreen:size=800x600"}}, false},
        {{{"QT_QPA_PLATFORM", "offscreenish"}}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}, {"TESSARON_FORCE_GUI", "1"}}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}, {"TESSARON_FORCE_GUI", "0"}}, false},
    };
    for (const Case& c : cases) {
        // Names the case does not set come back as nullptr, not as an empty string, so an empty
        // DISPLAY is its own case.
        auto env = [&c](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        std::string what;
        // Lists the case's variables in the failure message.
        for (const auto& [k, v] : c.env) what += k + "=" + v + " ";
        EXPECT_EQ(haveVisibleDisplay(env), c.visible) << what;
    }
}

}  // namespace
}  // namespace tess::platform
