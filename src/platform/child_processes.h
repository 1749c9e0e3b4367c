#pragma once
// The programs this program starts (the DOS tool stand-ins and host programs) must
// not outlive it: a tool left writing an archive would later put it over a newer
// backup's archive of the same name.
//
// The runner starts each one in a process group of its own, set to be killed when
// its starter dies, and lists it here while it runs: one line per program in
// ".tessaron.tools" in the program folder, beside the instance lock:
//   "<pid> <start time> <starter pid> <starter start time>"
// (start times in clock ticks since boot, as /proc gives them, so that a pid taken
// again by another process is never mistaken for the program). The file is
// rewritten whole through the atomic writer on each change and removed when empty.
// A later start ends whatever a dead starter listed (endChildrenOfDeadRuns).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tess::platform {

struct ChildEntry {
    pid_t pid = 0;
    std::uint64_t started = 0;
    pid_t starter = 0;
    std::uint64_t starterStarted = 0;
};

// When a process started, in clock ticks since boot; nullopt when there is no
// such process or it has ended (a zombie runs no more).
std::optional<std::uint64_t> processStartTime(pid_t pid);
// True when the process has ended: there is none, or only its zombie, which holds
// no file and writes nothing more while it waits for a parent to collect it. False
// while it runs or when that cannot be told.
bool processEnded(pid_t pid);

// Lists a program this process started from the program folder `folder`, and
// forgets it once it has ended and been collected.
void recordChild(const std::filesystem::path& folder, pid_t pid);
void forgetChild(const std::filesystem::path& folder, pid_t pid);

// The list as it stands in the folder (unreadable lines are left out).
std::vector<ChildEntry> listedChildren(const std::filesystem::path& folder);

// Kills (SIGKILL, with its process group) every listed program that still runs as
// the one listed and whose starter does not, waits until each has ended, and drops
// those entries. Entries of a starter that still runs stay. Returns how many were
// killed.
int endChildrenOfDeadRuns(const std::filesystem::path& folder);

}  // namespace tess::platform
