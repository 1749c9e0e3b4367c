#pragma once
// The rescue diskette in drive A:: creating it (format, boot files, DOS tools and
// the start-up files) and bringing an existing one up to date after the system
// backup folder moved. The diskette boots DOS, asks "Copy System Files (y/n)?" and
// hands over to Restore.bat in the system backup folder. Drive A: may be a host
// folder or a floppy image; both are reached through the platform file functions.
// Hidden on Windows NT: there these do nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace tess {

class Ui;
struct ProgramState;

// Updates an existing rescue diskette in drive A: after the system backup folder changed.
void UpdateRescueDisk(ProgramState& st, Ui& ui);

// The main window's "Create Re&scue..." command and toolbar button. True when the
// diskette was made ("Rescue" set). While st.unattended its messages are notes,
// the format runs once with its defaults, and a retry is not offered.
bool Click_cmdRescue(ProgramState& st, Ui& ui);

// `tessaron --rescue` (st.unattended set): creates the rescue diskette in drive
// A:, or, when A: already holds a complete one of ours, only brings its N.bat
// and Rescue.ini up to date. Every message is a note. True only when the
// diskette is complete: the files of the rescue table and the four start-up
// files are on A:, and the backups and tools it points at lie on the machine.
bool MakeRescueDiskUnattended(ProgramState& st);

// The files of a complete rescue diskette that A: lacks, as "A:\NAME".
std::vector<std::string> missingRescueFiles(ProgramState& st);

// Fills the rescue file table (st.rescueFiles) from the Windows folder.
void initRescueFiles(ProgramState& st);

// Warns when boot files of the table are missing from A:. True when none is.
bool RescueFilesOK(ProgramState& st, Ui& ui);

// Before an update: the right diskette is in drive A: and can be written. Loops
// over a wrong diskette and over a failed write test until the user cancels.
bool RescueCheck(ProgramState& st, Ui& ui, bool update);

// Writes A:\Autoexec.bat and A:\Y.bat (not when updateOnly), A:\N.bat and
// A:\Rescue.ini, asking to retry a failed file. 0, or the error number given up on.
std::int32_t WriteStartupFiles(ProgramState& st, Ui& ui, bool updateOnly);

// The lines of the diskette's files (without line ends).
std::vector<std::string> autoexecLines(ProgramState& st);
std::vector<std::string> yBatLines();
// Empty when the system backup folder does not exist (it has no short path).
std::vector<std::string> nBatLines(ProgramState& st);

// WriteRestoreBatch that says so when the file could not be written (a rescue
// diskette cannot restore without it). False then.
bool WriteRestoreBatchReported(ProgramState& st);

}  // namespace tess
