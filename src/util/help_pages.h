#pragma once
// Which page of the HTML manual (docs/manual) answers a help request. The windows
// join the page to the folder the manual is installed in and open it in the browser.

#include <string_view>

namespace tess {

enum class HelpContext {
    Contents,        // Help > Overview...
    Topics,          // Help > Help Topics..., toolbar "help"
    MainWindow,
    Options,
    StartUpOptions,
    GroupEditor,
    GroupRestore,    // the group editor choosing files to restore
    Rescue,
    CommandLine,
    Machine,         // the first-start page: describing the machine
};

inline constexpr HelpContext kAllHelpContexts[] = {
    HelpContext::Contents,       HelpContext::Topics,       HelpContext::MainWindow,
    HelpContext::Options,        HelpContext::StartUpOptions, HelpContext::GroupEditor,
    HelpContext::GroupRestore,   HelpContext::Rescue,       HelpContext::CommandLine,
    HelpContext::Machine,
};

// The page's file name, with "#anchor" when the subject is a part of a page.
std::string_view helpPage(HelpContext context);

// The context of a window of the program, by its object name ("frmOptions", ...):
// what F1 opens while that window is active. The main window's for any other.
HelpContext helpContextOfWindow(std::string_view windowName);

}  // namespace tess
