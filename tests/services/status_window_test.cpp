/*
 * Drives the status window model through a scripted UI, covering three things: when the window is
 * shown, where it is placed over the main window, and how Cancel asks before stopping. Between
 * calls the model keeps a pending show and the state of the Cancel button. Each load starts both
 * of these again.
 */
#include "services/status_window.h"

#include <gtest/gtest.h>

#include "support/scripted_ui.h"

namespace tess {
namespace {

TEST(StatusWindowModel, WaitsWhileTheMainWindowIsMinimisedAndAppearsOnceWhenRestored) {
    test::ScriptedUi ui;
    StatusWindowModel m(ui);
    // load(false) stands for a minimised main window: nothing is shown and the show is held back.
    // The first mainRestored then reports it and clears it.
    EXPECT_FALSE(m.load(false));
    EXPECT_TRUE(m.pending());
    EXPECT_TRUE(m.mainRestored());
    EXPECT_FALSE(m.pending());
    EXPECT_FALSE(m.mainRestored()) << "shown once";

    // With the main window visible the window shows at once, so no show stays pending for a later
    // restore.
    EXPECT_TRUE(m.load(true));
    EXPECT_FALSE(m.pending());
    EXPECT_FALSE(m.mainRestored());

    m.load(false);
    m.unload();
    EXPECT_FALSE(m.mainRestored()) << "an unloaded window does not come back";
}

TEST(StatusWindowModel, StandsCentredOverTheMainWindow1635TwipsBelowItsTop) {
    const WindowGeometry main{100, 50, 600, 400};
    const WindowGeometry status{0, 0, 300, 120};
    // 1635 twips are 109 pixels at 96 dpi and 218 at 192 dpi.
    const WindowGeometry at96 = StatusWindowModel::place(main, status, 96);
    // Centred across the main window: 100 + (600 - 300) / 2 = 250. The top is 50 + 109 = 159, and
    // at 192 dpi it is 50 + 218 = 268. With a main window 200 wide the left is 100 + (200 - 300) /
    // 2 = 50.
    EXPECT_EQ(at96.left, 250);
    EXPECT_EQ(at96.top, 159);
    EXPECT_EQ(at96.width, 300);
    EXPECT_EQ(at96.height, 120);
    EXPECT_EQ(StatusWindowModel::place(main, status, 192).top, 268);
    // A status window wider than the main window stands out on both sides.
    EXPECT_EQ(StatusWindowModel::place({100, 50, 200, 400}, status, 96).left, 50);
}

TEST(StatusWindowModel, CancelAsksAndOnlyYesSetsTheFlagAndDisablesTheButton) {
    test::ScriptedUi ui;
    std::atomic<bool> flag{false};
    StatusWindowModel m(ui);
    m.load(true);

    // answer scripts the reply to the next message box, together with the text that box should
    // carry. No leaves the flag clear and the button enabled.
    ui.answer(Answer::No, "Are you sure you want to cancel?");
    EXPECT_FALSE(m.cancel(&flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(m.cancelEnabled());

    ui.answer(Answer::Yes);
    EXPECT_TRUE(m.cancel(&flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(m.cancelEnabled());
    EXPECT_FALSE(m.cancel(&flag)) << "a disabled Cancel asks nothing";

    // Only two boxes appear, because the third cancel came after the button was disabled. The
    // question's default is its first button.
    ASSERT_EQ(ui.messages.size(), 2u);
    const Message& q = ui.messages[0];
    EXPECT_EQ(q.title, "Cancel Processing");
    EXPECT_EQ(q.buttons, Buttons::YesNo);
    EXPECT_EQ(q.icon, Icon::Question);
    EXPECT_FALSE(q.defaultSecond);

    m.load(true);
    EXPECT_TRUE(m.cancelEnabled()) << "the next operation's window can be cancelled again";
    EXPECT_EQ(m.fileLabel(), "File:");
}

}  // namespace
}  // namespace tess
