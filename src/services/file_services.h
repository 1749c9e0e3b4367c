#pragma once
// Copying, deleting and creating on the machine with the program's standard
// prompts. While st.unattended is set none of them shows a message; each is noted
// instead (services/log.h). Failures end here: the results are the copy-error flag,
// File_CopyRetry's number and whether File_Copy made its copy. Copies and deletions
// run on a thread of their own while the window's thread waits in the Ui's event
// loop, so these are called on the window's thread only.

#include <cstdint>
#include <string>

namespace tess {

struct ProgramState;

// Copies, asking "Try to copy again?" on failure. 0 on success, else the error
// number of the last failed attempt.
std::int32_t File_CopyRetry(ProgramState& st, const std::string& src, const std::string& dst);

// Copies over an existing destination. On failure asks OK/Cancel (Cancel the
// default); Cancel sets st.copyError, which is never cleared here. True when the
// copy was made.
bool File_Copy(ProgramState& st, const std::string& src, const std::string& dst);

// As File_Copy; a failure reported by the copy call itself is shown without its
// description.
bool File_CopyOver(ProgramState& st, const std::string& src, const std::string& dst);

// Deletes a file after clearing its read-only, hidden and system attributes; a
// missing file is no error.
void File_Delete(ProgramState& st, const std::string& path);

// Creates one folder level; one trailing "\" is ignored.
void Dir_Make(ProgramState& st, const std::string& path);

// Writes the registry out before its files are copied. The registry file is always
// written atomically, so there is nothing left to flush: always true.
bool Registry_Flush(ProgramState& st);

// Clears read-only, hidden and system; gives the attributes the file had (0 when
// they could not be read).
std::uint32_t FileAttr_Set(ProgramState& st, const std::string& path);
// Gives the file the attributes (as FileAttr_Set returned them).
void FileAttr_Reset(ProgramState& st, const std::string& path, std::uint32_t attrs);

}  // namespace tess
