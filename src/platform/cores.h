#pragma once
// How many cores this process may run on: the host's, or fewer where the user has
// narrowed them (taskset, a cgroup's cpuset). At least 1.

namespace tess::platform {

unsigned usableCores();

}  // namespace tess::platform
