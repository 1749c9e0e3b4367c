#pragma once
// How many cores this process may run on: the host's, or fewer where the user has
// narrowed them (taskset, a cgroup's cpuset). At least 1. How many of them work beside
// a window may take, and the priority of the threads that do it.

namespace tess::platform {

unsigned usableCores();

// The usable cores, less one while a window is served (a WindowCoreClaim lives). With
// every core busy, a small virtual machine kept the woken window thread waiting about
// 100 ms for one, whatever its priority; with one core left over it answers within a
// few ms. Headless runs use them all. At least 1.
unsigned workCores();

// Held by each Ui that serves windows, for as long as it lives.
class WindowCoreClaim {
public:
    WindowCoreClaim();
    ~WindowCoreClaim();
    WindowCoreClaim(const WindowCoreClaim&) = delete;
    WindowCoreClaim& operator=(const WindowCoreClaim&) = delete;
};

// Lowers the calling thread's priority (nice 5 above its own), so that the window's
// thread, which sleeps most of the time and must answer at once when woken, is not
// kept waiting for a core behind work that can wait. Threads it starts inherit it.
// Where the system refuses, nothing changes.
void yieldToWindowThread();

}  // namespace tess::platform
