#pragma once
// Every command of the main window, its toolbar, keys and pop-up menu, in one
// place: refused while an operation runs, otherwise run under a BusyScope. The
// window maps its controls to these and refreshes itself afterwards; the few
// commands that only concern the window (help, About, Exit, editing a name) are
// handed back to it.

#include <functional>
#include <string>

namespace tess {

class MainWindow;

enum class MainCommand {
    Options,
    DescribeMachine,   // the first-start page again, shown by the window
    Backup,            // kind of the current tab
    NameBoxEnter,      // Enter in the name box: asks, then Backup
    BackupFiles,       // Action > Backup submenu, arg 0..3
    SelectEntry,       // "select" drop-down, arg 1..4 or a group entry (6 on)
    Restore,
    PopupRestore,      // arg: restore choice 1..20
    PopupRestoreCustom,  // "Custom...": choose custom files and restore them
    Delete,
    Rescue,
    Lock,
    Rename,            // start editing the selected name (window)
    Properties,
    SortBy,            // arg 0..7
    ColumnClick,       // arg 1..3
    Tab,               // arg 1..3
    ViewToolbar,
    ViewToolbarText,
    ViewFlatButtons,
    ViewStatusBar,
    ViewSaveOnExit,
    HelpOverview,      // window
    HelpTopics,        // window
    WebPage,           // window
    About,             // window
    WhatsThis,         // window
    Exit,              // window; never refused, closing decides
};

class MainCommands {
public:
    explicit MainCommands(MainWindow& w);

    // False when refused because an operation runs (or the argument names nothing).
    bool run(MainCommand c, int arg = 0);

    // The window's own part of a command.
    std::function<void(MainCommand, int)> windowCommand;
    // Called after every command that ran, so the window can show the new state.
    std::function<void(MainCommand, int)> done;
    // Shows the page describing the machine (machine.ini); true when it was saved.
    std::function<bool()> describeMachine;
    // Opens the Options dialog, whose model lies above the operations: set by the
    // window that owns these commands.
    std::function<void()> openOptions;

    // The machine was described anew: every drive, folder and option in use was read
    // from the old description, so the window closes and the program starts again.
    bool startAgain = false;

    // Ends the in-place edit of a row's name (under a BusyScope). False when the
    // name was refused; the window then shows the old one again.
    bool renameRow(int row, const std::string& text);

    // A request to close the main window: during a countdown it only cancels the
    // countdown, during an operation it asks the Cancel question. True when the
    // window may close now.
    bool closeRequested();

    // The unattended run: set while the countdown runs; set by a cancelled one.
    bool countingDown = false;
    bool runCancelled = false;

    // Text of the About box.
    std::string aboutText() const;

    MainWindow& window;
};

}  // namespace tess
