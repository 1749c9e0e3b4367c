#pragma once
// Which process holds byte-range locks on a file. QEMU takes open file
// description locks, which /proc/locks and F_OFD_GETLK show without an owner
// (pid -1); the holder is found instead among the processes this one may read:
// one of its descriptors is the file (/proc/<pid>/fd/<n>) and that description
// lists locks (lines "lock:" in /proc/<pid>/fdinfo/<n>).

#include <filesystem>
#include <optional>
#include <string>

namespace tess::platform {

// "qemu-system-i386 (pid 1234)": the program name (its first argument's last
// component, else its command name) and pid of a process other than this one
// that holds locks on `file`; nullopt when none that may be read does.
std::optional<std::string> lockHolder(const std::filesystem::path& file);

}  // namespace tess::platform
