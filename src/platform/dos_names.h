#pragma once
// Which names a FAT drive of a Windows 9x machine can hold, and the archive entry
// names that may be extracted: one rule for the program's custom archives and for
// the DOS tools, when names are stored and when they are extracted.

#include <optional>
#include <string>
#include <string_view>

namespace tess::platform {

// One file or folder name that Windows 9x can create on a FAT drive: not empty, no
// control character, none of \ / : * ? " < > |, no trailing dot or blank, and no
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension).
// Any other byte, also one of a non-ASCII name, is kept as it is.
bool isFatName(std::string_view name);

// An archive entry name as the relative DOS path it is extracted to ("\" between
// folders; "/" and "\" both separate; empty and "." parts dropped). nullopt when it
// is absolute, names a drive, climbs with "..", has no name left or holds a part
// that isFatName refuses.
std::optional<std::string> entryPath(std::string_view stored);

}  // namespace tess::platform
