/*
 * Checks htmlViewerAvailable against desktop entries written into a temporary machine. A nonempty
 * browser value counts on its own. Otherwise the named default entry must be a bare file name that
 * is found under the data home, or under home's .local/share when none is given, or under the
 * system folder list. A found entry must also not ask for a terminal in its [Desktop Entry] group.
 */
#include "platform/help_viewer.h"

#include <gtest/gtest.h>

#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::writeHostFile;

TEST(HelpViewer, OnlyAGraphicalHtmlViewerCounts) {
    test::TempMachine tm;
    const fs::path home = tm.root() / "home";
    const fs::path system = tm.root() / "usr" / "share";
    // This system entry runs without a terminal, so naming it is enough for the check to pass.
    writeHostFile(system / "applications" / "browser.desktop",
                  "[Desktop Entry]\nName=Browser\nExec=browser %u\nTerminal=false\n");
    // This entry sits only in the user's data folder and asks for a terminal, so both rows that
    // name it expect false.
    writeHostFile(home / ".local/share/applications" / "vim.desktop",
                  "[Desktop Entry]\nName=Vim\nExec=vim %F\nTerminal=true\n");
    // A later group's key is not the entry's.
    writeHostFile(system / "applications" / "odd.desktop",
                  "[Desktop Entry]\nExec=odd\n[Desktop Action x]\nTerminal=true\n");
    // The system data folder list holds this single folder for every row.
    const std::string dirs = system.string();
    struct Case {
        const char* what;
        std::string browser, entry, dataHome;
        bool expected;
    } cases[] = {
        {"$BROWSER", "firefox", "", "", true},
        {"registered browser", "", "browser.desktop", "", true},
        {"terminal editor", "", "vim.desktop", "", false},
        {"a terminal key of another group", "", "odd.desktop", "", true},
        {"none registered", "", "", "", false},
        {"entry not installed", "", "gone.desktop", "", false},
        {"not a file name", "", "../applications/browser.desktop", "", false},
        {"own data home first", "", "vim.desktop", (home / ".local/share").string(), false},
    };
    // Each row's description goes into the failure message so that a failing row can be told apart
    // from the others.
    for (const auto& c : cases)
        EXPECT_EQ(htmlViewerAvailable(c.browser, c.entry, c.dataHome, dirs, home.string()), c.expected) << c.what;
}

}  // namespace
}  // namespace tess::platform
