/*
 * Maps help contexts to pages of the manual, and window names to help contexts. The index page and
 * the main window's context are the fallbacks.
 */
#include "util/help_pages.h"

#include <utility>

namespace tess {

std::string_view helpPage(HelpContext context) {
    switch (context) {
    case HelpContext::Contents:
    // Contents and Topics both open the index page.
    case HelpContext::Topics: return "index.html";
    case HelpContext::MainWindow: return "main.html";
    case HelpContext::Options: return "options.html";
    case HelpContext::StartUpOptions: return "options.html#schedule";
    case HelpContext::GroupEditor: return "groups.html";
    case HelpContext::GroupRestore: return "groups.html#restore";
    case HelpContext::Rescue: return "rescue.html";
    case HelpContext::CommandLine: return "commandline.html";
    case HelpContext::Machine: return "start.html#firstrun";
    }
    // Reached only for a value outside the enumeration, which then opens the index.
    return "index.html";
}

HelpContext helpContextOfWindow(std::string_view windowName) {
    // Names must match exactly, case included, so "frmCustFiles2" needs its own entry and is not
    // caught by "frmCustFiles".
    static constexpr std::pair<std::string_view, HelpContext> kWindows[] = {
        {"frmOptions", HelpContext::Options},         {"frmSage", HelpContext::StartUpOptions},
        {"frmStartUp", HelpContext::StartUpOptions},  {"frmCustFiles2", HelpContext::GroupEditor},
        {"frmCustFiles", HelpContext::GroupEditor},   {"frmFormat", HelpContext::Rescue},
        {"frmFirstRun", HelpContext::Machine},
    };
    for (const auto& [name, context] : kWindows)
        if (name == windowName) return context;
    // Any name not in the table, including an empty one, gets the main window's help.
    return HelpContext::MainWindow;
}

}  // namespace tess
