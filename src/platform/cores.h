#pragma once
// How many cores this process may run on: the host's, or fewer where the user has
// narrowed them (taskset, a cgroup's cpuset). At least 1. And the priority of the
// threads that work beside the window's thread.

namespace tess::platform {

unsigned usableCores();

// Lowers the calling thread's priority (nice 5 above its own), so that the window's
// thread, which sleeps most of the time and must answer at once when woken, is not
// kept waiting for a core behind work that can wait. Threads it starts inherit it.
// Where the system refuses, nothing changes.
void yieldToWindowThread();

}  // namespace tess::platform
