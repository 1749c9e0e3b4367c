#pragma once
// The rescue diskette in drive A:: creating it (format, boot files, DOS tools and
// the start-up files) and bringing an existing one up to date after the system
// backup folder moved. All talk to the user goes through the Ui of the state.

namespace tess {

class Ui;
struct ProgramState;

// Updates an existing rescue diskette in drive A: after the system backup folder changed.
void UpdateRescueDisk(ProgramState& st, Ui& ui);

// The main window's "Create Re&scue..." command and toolbar button.
void Click_cmdRescue(ProgramState& st, Ui& ui);

}  // namespace tess
