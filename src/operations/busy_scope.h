#pragma once
// One operation at a time. A BusyScope marks the program busy from the start of a
// command to its very end (Disable_Stuff) and, on every way out, closes the status
// window and gives the window back its caption and commands (Clean_Up). While a
// scope is held, the Clean_Up calls inside an operation tidy up but do not end the
// busy state, so that nothing can start a second operation under a running one.

namespace tess {

struct ProgramState;

class BusyScope {
public:
    // Refused (with a beep) when the program is busy already.
    explicit BusyScope(ProgramState& st);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    bool refused() const { return !held_; }

private:
    ProgramState& st_;
    bool held_ = false;
};

// A request to close a window while an operation runs: the Cancel question; Yes
// sets mbCancel. True when nothing runs and the window may close now.
bool closeWhileBusy(ProgramState& st);

}  // namespace tess
