// The main window's layout arithmetic and its lower limits.

#include <gtest/gtest.h>

#include "operations/main_layout.h"

namespace tess {
namespace {

TEST(MainLayout, ControlsFollowTheClientSizeDownToTheirLimits) {
    // A 480x360 pixel client with a 600 twips toolbar, a 330 twips status bar and
    // 330 twips of tabs.
    MainLayout l = layoutMain(7200, 5400, 600, 330, 330);
    EXPECT_EQ(l.backupName, (TwipsRect{120, 750, 6960, 780}));
    EXPECT_EQ(l.nameBox, (TwipsRect{1380, 300, 6960 - 1380 - 180, 315}));
    EXPECT_EQ(l.prevBackup, (TwipsRect{120, 750 + 780 + 165, 6960, 5400 - 1695 - 330 - 180}));
    EXPECT_EQ(l.tabStrip, (TwipsRect{120, 300, 6960 - 240, 3195 - 600 + 120}));
    EXPECT_EQ(l.list, (TwipsRect{180, 300 + 330 + 60, 6720 - 120, 2715 - 330 - 120}));

    // Bars hidden: everything moves up and the frame grows.
    MainLayout bare = layoutMain(7200, 5400, 0, 0, 330);
    EXPECT_EQ(bare.backupName.top, 150);
    EXPECT_EQ(bare.prevBackup.height, 5400 - (150 + 780 + 165) - 180);

    // Too small: the name box keeps 100 twips, the list frame 1000.
    MainLayout tiny = layoutMain(1500, 1200, 600, 330, 330);
    EXPECT_EQ(tiny.nameBox.width, 100);
    EXPECT_EQ(tiny.prevBackup.height, 1000);
    EXPECT_EQ(tiny.tabStrip.height, 1000 - 600 + 120);
}

}  // namespace
}  // namespace tess
