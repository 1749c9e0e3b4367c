// A stored window placement that would leave the window out of reach.

#include <gtest/gtest.h>

#include "settings/placement.h"

namespace tess {
namespace {

TEST(PlaceOnScreen, KeepsReachableWindowsAndMovesOthersOntoTheNearestScreen) {
    // Two screens side by side, 1920x1080 and 1280x1024 pixels, in twips.
    const std::vector<ScreenArea> screens = {{0, 0, 28800, 16200}, {28800, 0, 19200, 15360}};
    struct Case {
        const char* what;
        WindowPlacement in, out;
    } cases[] = {
        {"on the first screen", {1000, 1000, 9000, 7000, 0}, {1000, 1000, 9000, 7000, 0}},
        {"across both screens", {25000, 1000, 9000, 7000, 2}, {25000, 1000, 9000, 7000, 2}},
        {"hanging off the bottom, title bar visible", {1000, 15000, 9000, 7000, 0}, {1000, 15000, 9000, 7000, 0}},
        {"right of everything", {60000, 2000, 9000, 7000, 0}, {39000, 2000, 9000, 7000, 0}},
        {"above the first screen", {3000, -9000, 9000, 7000, 0}, {3000, 0, 9000, 7000, 0}},
        {"title bar above, body below the top", {3000, -200, 9000, 7000, 0}, {3000, 0, 9000, 7000, 0}},
        {"below the shorter second screen", {30000, 15500, 9000, 7000, 1}, {30000, 8360, 9000, 7000, 1}},
        {"larger than the screen it lands on", {-80000, 0, 40000, 20000, 0}, {0, 0, 28800, 16200, 0}},
    };
    // A window stays where it is while some part of it is on a screen, even across both screens.
    // Otherwise it moves onto the nearest screen. At 60000 it is pulled to 28800 + 19200 - 9000 =
    // 39000. Below the second screen its top becomes 15360 - 7000 = 8360. When it is too large, it
    // shrinks to the screen's 28800 by 16200.
    for (const auto& c : cases) EXPECT_EQ(placeOnScreen(c.in, screens), c.out) << c.what;
    // With no screen known, the placement is returned unchanged.
    EXPECT_EQ(placeOnScreen(cases[3].in, {}), cases[3].in) << "no screen known";
}

}  // namespace
}  // namespace tess
