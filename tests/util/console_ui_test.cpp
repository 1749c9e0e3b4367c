/*
 * Checks that ConsoleUi, writing to a string stream, answers every question with its default
 * button without reading input, and prints the question as its title and text. It also checks that
 * status captions and file lines are echoed once each.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "util/console_ui.h"

namespace tess {
namespace {

TEST(ConsoleUi, QuestionsTakeTheDefaultButton) {
    struct Case {
        Buttons buttons;
        // Picks the second button of a pair as the default; for Ok alone it stays false, so the
        // single button answers.
        bool defaultSecond;
        Answer want;
    };
    const Case cases[] = {
        {Buttons::Ok, false, Answer::Ok},       {Buttons::OkCancel, false, Answer::Ok},
        {Buttons::OkCancel, true, Answer::Cancel}, {Buttons::YesNo, false, Answer::Yes},
        {Buttons::YesNo, true, Answer::No},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        ConsoleUi ui(out);
        EXPECT_EQ(ui.message("Use backup anyway?", "Backup Error", c.buttons, Icon::Question, c.defaultSecond), c.want);
        EXPECT_NE(out.str().find("Backup Error: Use backup anyway?"), std::string::npos) << out.str();
    }
}

TEST(ConsoleUi, StatusLinesAreNotRepeated) {
    std::ostringstream out;
    ConsoleUi ui(out);
    ui.statusOpen();
    ui.statusCaption("Backup Status - 10%");
    ui.statusCaption("Backup Status - 10%");
    ui.statusFile("C:\\WINDOWS\\WIN.INI");
    ui.statusFile("C:\\WINDOWS\\WIN.INI");
    ui.statusCaption("Backup Status - 20%");
    // Captions start at column 0 and file lines are indented two spaces. A caption or file
    // repeated right after itself adds nothing.
    EXPECT_EQ(out.str(), "Backup Status - 10%\n  C:\\WINDOWS\\WIN.INI\nBackup Status - 20%\n");
}

}  // namespace
}  // namespace tess
