#pragma once
// The stand-ins work on host files; a drive served from an image file (a floppy
// image or a partition of a hard-disk image) holds none. Its files are reached
// through host copies in a scratch folder of this run: a file read is taken out
// first, a file to write is made on the host (from a copy of the file it replaces)
// and put into the image by commit() once it is whole, through the platform's own
// image code (temporary name and rename, QEMU's locks). Paths on folder drives are
// passed through as the machine maps them.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/machine.h"

namespace tess::dos {

class HostFiles {
public:
    explicit HostFiles(const platform::Machine& m) : machine_(m) {}
    ~HostFiles();
    HostFiles(const HostFiles&) = delete;
    HostFiles& operator=(const HostFiles&) = delete;

    // A host file to read a DOS path from; nullopt when it does not resolve or
    // could not be taken out of its image.
    std::optional<std::filesystem::path> readable(const std::string& dosPath);

    // The host file to write a DOS path at. On an image drive: a scratch file,
    // holding the file's present contents when there is one.
    std::optional<std::filesystem::path> writable(const std::string& dosPath);

    // The host file an archive entry `name` extracted into `folderDos` is written
    // to, as Machine::entryHost gives it on a folder drive.
    std::optional<std::filesystem::path> entryTarget(const std::string& folderDos, const std::string& name,
                                                     platform::Machine::EntryMatch match);

    // Puts every scratch file that was written since into its image, with its DOS
    // attributes. The files that could not be put there, with the error.
    struct Failure {
        std::string dosPath;
        platform::SysError error;
    };
    std::vector<Failure> commit();

private:
    struct Pending {
        std::string dosPath;
        std::filesystem::path scratch;
        bool had = false;  // the file existed and was taken out
        dev_t dev = 0;
        ino_t ino = 0;
        std::int64_t mtimeNs = 0;
        std::int64_t size = 0;
    };
    std::optional<std::filesystem::path> scratchFor(const std::string& leaf);
    std::string absolute(const std::string& dosPath) const;

    const platform::Machine& machine_;
    std::filesystem::path folder_;
    int next_ = 0;
    std::vector<std::unique_ptr<platform::HostReadable>> reads_;
    std::vector<Pending> pending_;
};

}  // namespace tess::dos
