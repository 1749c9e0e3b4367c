#pragma once
// One running program per program folder: an advisory lock on a file there that
// a second instance can detect.

#include <filesystem>

namespace tess::platform {

class InstanceLock {
public:
    // Tries to take the lock; held() tells whether it was taken.
    explicit InstanceLock(const std::filesystem::path& programFolder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace tess::platform
