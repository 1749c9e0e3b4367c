/*
 * SplashModel keeps the caller's showing flag true from construction until it is unloaded or
 * destroyed. Its timer fires once and then disables itself, and a key press closes the window only
 * while it is open. Its maker, product, version and notice texts come from its own table, so it
 * needs no message.
 */
#include "operations/splash.h"

#include <gtest/gtest.h>

#include "support/scripted_ui.h"

namespace tess {
namespace {

TEST(SplashModel, ShowingFlagFollowsTheWindowAndTheTimerClosesItOnce) {
    test::ScriptedUi ui;
    bool showing = false;
    {
        SplashModel s(ui, showing, "5.01");
        EXPECT_TRUE(showing);
        EXPECT_EQ(SplashModel::kIntervalMs, 5000);
        EXPECT_TRUE(s.timerEnabled());
        // The first firing closes the window and disables the timer, so a second firing returns
        // false.
        EXPECT_TRUE(s.timerFired());
        EXPECT_FALSE(s.timerEnabled());
        EXPECT_FALSE(s.timerFired()) << "the timer disables itself";
        s.unload();
        EXPECT_FALSE(showing);
        EXPECT_FALSE(s.keyPressed()) << "nothing left to close";
    }
    {
        SplashModel s(ui, showing, "5.01");
        EXPECT_TRUE(s.keyPressed());
        s.unload();
        // The key press has already closed this window, so neither unload nor the timer has
        // anything left to do.
        EXPECT_FALSE(s.timerFired()) << "a timer left over from a closed window does nothing";
    }
    {
        SplashModel s(ui, showing, "5.01");
        EXPECT_TRUE(showing);
    }
    EXPECT_FALSE(showing) << "destroying the window unloads it";
}

TEST(SplashModel, ShowsMakerProductVersionAndNotice) {
    test::ScriptedUi ui;
    bool showing = false;
    SplashModel s(ui, showing, "5.01");
    EXPECT_EQ(s.maker(), "Corvane");
    EXPECT_EQ(s.product(), "Tessaron");
    EXPECT_EQ(s.version(), "Version 5.01");
    EXPECT_FALSE(s.notice().empty());
    EXPECT_TRUE(ui.messages.empty()) << "every text is in the table";
}

}  // namespace
}  // namespace tess
