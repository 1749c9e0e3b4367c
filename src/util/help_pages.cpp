#include "util/help_pages.h"

namespace tess {

std::string_view helpPage(HelpContext context) {
    switch (context) {
    case HelpContext::Contents:
    case HelpContext::Topics: return "index.html";
    case HelpContext::MainWindow: return "main.html";
    case HelpContext::Options: return "options.html";
    case HelpContext::StartUpOptions: return "options.html#schedule";
    case HelpContext::GroupEditor: return "groups.html";
    case HelpContext::GroupRestore: return "groups.html#restore";
    case HelpContext::Rescue: return "rescue.html";
    case HelpContext::CommandLine: return "commandline.html";
    }
    return "index.html";
}

}  // namespace tess
