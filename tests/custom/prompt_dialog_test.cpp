/*
 * Checks the prompt dialog's model without showing a window, through a scripted UI. The first test
 * walks a table of every prompt mode, adding the add-group flag where it changes the result, and
 * compares the title, both button captions, which field is shown and both labels. The second test
 * checks that the model counts as cancelled until ok() is called, and that after ok() it returns
 * whatever text it is handed.
 */
#include "custom/prompt_dialog.h"

#include <gtest/gtest.h>

#include "support/scripted_ui.h"

namespace tess {
namespace {

TEST(PromptDialogModel, CaptionsAndFieldOfEachMode) {
    struct Case {
        PromptMode mode;
        bool addGroup;
        const char* title;
        const char* ok;
        bool panel;  // path or name field instead of the masked password field
        const char* textLabel;
    };
    const Case cases[] = {
        {PromptMode::Password, false, "Password Required", "OK", false, "Path:"},
        {PromptMode::VerifyPassword, false, "Verify New Password", "OK", false, "Path:"},
        {PromptMode::Wildcard, false, "Wildcard", "OK", true, "Path:"},
        {PromptMode::Wildcard, true, "Wildcard", "OK", true, "Path:"},
        {PromptMode::GroupName, true, "Add Custom Group", "Add", true, "Enter Custom Group Name:"},
        {PromptMode::GroupName, false, "Edit Custom Group", "OK", true, "Enter Custom Group Name:"},
    };
    test::ScriptedUi ui;
    for (const Case& c : cases) {
        PromptDialogModel m(ui, c.mode, "C:\\DATA\\*.DOC", c.addGroup);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(m.title(), c.title);
        EXPECT_EQ(m.okCaption(), c.ok);
        EXPECT_EQ(m.cancelCaption(), "Cancel");
        EXPECT_EQ(m.textPanelVisible(), c.panel);
        EXPECT_EQ(m.textLabel(), c.textLabel);
        EXPECT_EQ(m.passwordLabel(), "&Password:");
    }
    // Building and querying six models must not have raised a single message through the UI.
    EXPECT_TRUE(ui.messages.empty());
}

TEST(PromptDialogModel, CancelledUntilOkAndAnyTextIsAccepted) {
    test::ScriptedUi ui;
    PromptDialogModel closed(ui, PromptMode::GroupName, "Mail");
    EXPECT_EQ(closed.initial(), "Mail");
    EXPECT_TRUE(closed.cancelled());
    // Before ok() the text offered is ignored and no value comes back.
    EXPECT_EQ(closed.result("Post"), std::nullopt);

    PromptDialogModel taken(ui, PromptMode::GroupName, "Mail");
    taken.ok();
    EXPECT_FALSE(taken.cancelled());
    // Empty text after ok() is still a value, so an empty answer is not read as a cancel.
    EXPECT_EQ(taken.result(""), std::optional<std::string>(""));
    EXPECT_EQ(taken.result("Post"), std::optional<std::string>("Post"));
}

}  // namespace
}  // namespace tess
