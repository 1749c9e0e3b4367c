#pragma once
// A restore whose temporary folder lies in an image drive stages on the host: an
// image folder cannot be the unpackers' current folder, and copies staged there
// would be written into the image only to be copied within it again. For as long
// as this object lives the temporary folder is this run's host staging folder
// (platform/image_stage.h), or the program folder where no drive reaches that; at
// its end the operation's staged copies go from there and the folder is the
// machine's own again. Nothing changes for a temporary folder on a folder drive.

#include <string>

namespace tess {

class BusyScope;

class HostTempFolder {
public:
    explicit HostTempFolder(BusyScope& busy);
    ~HostTempFolder();
    HostTempFolder(const HostTempFolder&) = delete;
    HostTempFolder& operator=(const HostTempFolder&) = delete;

private:
    BusyScope& busy_;
    std::string machineTemp_;  // empty: not moved
};

}  // namespace tess
