#pragma once
// One operation at a time. A BusyScope is the busy state of one command, or of one
// run without a user, from its start to its very end: it disables the name box, the
// toolbar and the list (Disable_Stuff) and, on every way out, closes the status
// window, removes the staged copies the operation asked to remove, and gives the
// window back its caption and commands (Clean_Up). A second scope while one is held
// is refused, so nothing can start under a running operation.
//
// The work a command does runs under the command's scope: such functions take the
// scope by reference instead of taking one of their own. Their overloads that take
// the program state are commands of their own and take a scope themselves.

#include <string>

namespace tess {

struct ProgramState;

// What becomes of the staged copies in the temporary folder when the scope ends.
enum class StagedCopies {
    Kept,     // nothing of this operation is there, or they are its result
    Removed,  // the operation staged them: they go with it
};

class BusyScope {
public:
    // Refused (with a beep) when the program is busy already.
    explicit BusyScope(ProgramState& st);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    bool refused() const { return !held_; }
    ProgramState& state() const { return st_; }

    // The long part of an operation begins: the status window with this caption (a
    // run without a user shows it only when its window is restored), progress 0,
    // the cancel flag cleared.
    void startOperation(const std::string& caption, StagedCopies staged);
    // The staged copies are what the operation made: they stay.
    void keepStagedCopies() { staged_ = StagedCopies::Kept; }
    // The operation's work is over while its command goes on (a report, a question
    // after it): the status window closes, the staged copies go, the caption comes
    // back. Commands stay refused until the scope ends.
    void endOperation();

private:
    ProgramState& st_;
    bool held_ = false;
    StagedCopies staged_ = StagedCopies::Kept;
};

// A request to close a window while an operation runs: the Cancel question; Yes
// sets mbCancel. True when nothing runs and the window may close now.
bool closeWhileBusy(ProgramState& st);

}  // namespace tess
