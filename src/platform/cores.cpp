/*
 * Counts the cores this process may run on and keeps one of them free while a window is served.
 * Each live WindowCoreClaim raises an atomic counter that workCores reads on every call.
 */
#include "platform/cores.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace tess::platform {

namespace {
std::atomic<int> windowClaims{0};
}  // namespace

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask reflects taskset and cpuset limits; hardware_concurrency may return 0,
    // hence the max with 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned workCores() {
    const unsigned cores = usableCores();
    // With one core and a claim, cores - 1 would be 0, so 1 stays.
    return windowClaims.load() > 0 ? std::max(1u, cores - 1) : cores;
}

WindowCoreClaim::WindowCoreClaim() { ++windowClaims; }
WindowCoreClaim::~WindowCoreClaim() { --windowClaims; }

void yieldToWindowThread() {
    // On Linux the nice value belongs to the thread when given its thread id.
    constexpr int kBelowWindow = 5;
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    // -1 is also a valid nice value, so only a nonzero errno marks failure; 19 is the highest
    // nice.
    if (now == -1 && errno != 0) return;
    ::setpriority(PRIO_PROCESS, self, std::min(now + kBelowWindow, 19));
}

}  // namespace tess::platform
