/*
 * Runs a table of stored window rectangles through placeOnScreen against the screen layouts of
 * today and compares each result with the expected one. The cases cover placements that stay as
 * stored (wholly on one screen, or spread over two), ones moved back onto a screen, ones shrunk to
 * a screen, an empty screen list, and screens measured in twips. A failing case prints its
 * description and the rectangle it got.
 */
#include <gtest/gtest.h>

#include <vector>

#include "settings/settings_store.h"

namespace tess {
namespace {

TEST(PlaceOnScreen, StoredPlacementsAgainstTheScreensOfToday) {
    const Rect laptop{0, 0, 1366, 768};
    const Rect left{-1920, 0, 1920, 1080};   // a second monitor left of the main one
    const Rect main{0, 0, 2560, 1440};
    const Rect lower{2560, 600, 1280, 1024};  // a smaller one, its top lower than main's
    // Side by side, 1920x1080 and 1280x1024 pixels, in twips as stored.
    const Rect wide{0, 0, 28800, 16200};
    // Starts where wide ends (x 28800), and is 840 twips shorter, so wide's lower strip has no
    // screen to its right.
    const Rect shorter{28800, 0, 19200, 15360};
    struct Case {
        const char* what;
        Rect stored;
        std::vector<Rect> screens;
        Rect expected;
    };
    // Worked cases: off the right of the laptop, x = 1366 − 800 = 566; far away over main and
    // lower, x = 2560 + 1280 − 400 = 3440 and y rises to lower's top 600; partly off two, main
    // holds 160 × 300 of the window and lower 240 × 100, so main wins and x = 2560 − 400 = 2160;
    // twips below the shorter screen, y = 15360 − 7000 = 8360.
    const Case cases[] = {
        {"wholly on the screen", {100, 80, 800, 600}, {laptop}, {100, 80, 800, 600}},
        {"filling the screen exactly", {0, 0, 1366, 768}, {laptop}, {0, 0, 1366, 768}},
        {"on a monitor left of the main one", {-1500, 100, 800, 600}, {left, main}, {-1500, 100, 800, 600}},
        {"spanning two monitors", {-400, 100, 800, 600}, {left, main}, {-400, 100, 800, 600}},
        {"left monitor unplugged", {-1500, 100, 800, 600}, {main}, {0, 100, 800, 600}},
        {"resolution lowered: off the right", {1800, 100, 800, 600}, {laptop}, {566, 100, 800, 600}},
        {"partly below the bottom", {100, 500, 800, 600}, {laptop}, {100, 168, 800, 600}},
        {"larger than the screen now", {200, 100, 2000, 1200}, {laptop}, {0, 0, 1366, 768}},
        {"far away: nearest screen", {5000, 100, 400, 300}, {main, lower}, {3440, 600, 400, 300}},
        {"in the gap above the lower monitor", {3000, 100, 400, 300}, {main, lower}, {3000, 600, 400, 300}},
        {"spanning two of unequal height", {2400, 650, 400, 300}, {main, lower}, {2400, 650, 400, 300}},
        {"partly off two: goes to the one with more of it", {2400, 400, 400, 300}, {main, lower},
         {2160, 400, 400, 300}},
        {"no screens known", {9000, 9000, 10, 10}, {}, {9000, 9000, 10, 10}},
        {"no size: the corner counts", {3000, 50, 0, 0}, {laptop}, {1365, 50, 0, 0}},
        {"twips: across both screens", {25000, 1000, 9000, 7000}, {wide, shorter}, {25000, 1000, 9000, 7000}},
        {"twips: hanging off the bottom", {1000, 15000, 9000, 7000}, {wide, shorter}, {1000, 9200, 9000, 7000}},
        {"twips: right of everything", {60000, 2000, 9000, 7000}, {wide, shorter}, {39000, 2000, 9000, 7000}},
        {"twips: above the first screen", {3000, -9000, 9000, 7000}, {wide, shorter}, {3000, 0, 9000, 7000}},
        {"twips: title bar above the top", {3000, -200, 9000, 7000}, {wide, shorter}, {3000, 0, 9000, 7000}},
        {"twips: below the shorter screen", {30000, 15500, 9000, 7000}, {wide, shorter}, {30000, 8360, 9000, 7000}},
        {"twips: larger than the screen it lands on", {-80000, 0, 40000, 20000}, {wide, shorter},
         {0, 0, 28800, 16200}},
    };
    // Every case runs, even after one fails, so a single run reports all mismatches.
    for (const Case& c : cases) {
        const Rect r = placeOnScreen(c.stored, c.screens);
        EXPECT_EQ(r, c.expected) << c.what << ": got " << r.x << "," << r.y << "," << r.w << "," << r.h;
    }
}

}  // namespace
}  // namespace tess
