#pragma once
// A drive served from an image file through mtools: a removable drive from a
// 1.44 MB floppy image (machine.ini "removable-image"), which stays a plain FAT12
// floppy that a virtual machine, DOSBox or mdir reads, or a fixed drive from the
// FAT12/16/32 file system at an offset of a hard-disk image ("fixed-image", mtools'
// "-i image@@offset"). mtools runs with an argument vector (never a shell) and
// with no user configuration. The file functions of files.h call these for paths
// on such a drive.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/machine.h"

namespace tess::platform {

// A DOS path on an image drive: the drive and its mtools name ("::/DIR/FILE", "::/"
// for the root).
struct ImagePath {
    const Drive* drive = nullptr;
    std::string mpath;
    bool root = false;
};

// nullopt when the path is not on an image drive. A path on one that cannot be
// named there (a ".." above the root, a relative path) gives an empty mpath.
std::optional<ImagePath> imagePathOf(const Machine& m, const std::string& dosPath);

// Bytes of a 1.44 MB floppy.
constexpr std::int64_t kFloppyBytes = 1474560;

class FloppyImage {
public:
    explicit FloppyImage(std::filesystem::path file, std::filesystem::path bootSector = {})
        : file_(std::move(file)), bootSector_(std::move(bootSector)) {}
    // The file system of a hard-disk image, starting `offset` bytes into the file.
    static FloppyImage diskAt(std::filesystem::path file, std::int64_t offset);

    const std::filesystem::path& file() const { return file_; }
    // The image file exists and mtools reads a FAT file system in it.
    bool formatted() const;
    // Something other than nothing or a FAT file system is in the file: the name of
    // the file system its signature gives ("ext2/3/4", "NTFS", "ISO 9660"...), or an
    // empty name for data it names none of. nullopt for a missing or empty file, one
    // of zeros only, or a FAT file system: formatting those loses nothing unseen.
    std::optional<std::string> foreignContents() const;
    // A new, empty 1.44 MB FAT12 file system (the file is created when missing),
    // with the boot sector file when one is set. Refused on a hard-disk image.
    std::optional<SysError> format(const std::string& label) const;

    std::optional<std::uint32_t> attributes(const std::string& mpath) const;
    std::optional<SysError> setAttributes(const std::string& mpath, std::uint32_t attrs) const;
    // Entries of a folder matching a DOS pattern (nullopt error with out filled).
    std::optional<SysError> list(const std::string& folderMpath, const std::string& pattern,
                                 std::vector<FindEntry>& out) const;
    std::optional<SysError> copyIn(const std::filesystem::path& host, const std::string& mpath) const;
    std::optional<SysError> copyOut(const std::string& mpath, const std::filesystem::path& host) const;
    std::optional<SysError> remove(const std::string& mpath) const;
    std::optional<SysError> makeDirectory(const std::string& mpath) const;
    std::optional<SysError> removeDirectory(const std::string& mpath) const;
    std::optional<std::int64_t> freeBytes() const;
    std::optional<std::string> label() const;
    std::optional<SysError> setLabel(const std::string& label) const;
    // On a hard-disk image: removes the temporary entries ("~TS<pid>.TMP", see
    // copyIn) that a killed writer left anywhere in the file system, sparing those of
    // a process that still runs. How many went.
    int removeLeftoverTemporaries() const;

private:
    // What mtools' -i takes: the file, with "@@offset" on a hard-disk image.
    std::string spec() const;

    std::filesystem::path file_;
    std::filesystem::path bootSector_;
    std::int64_t offset_ = 0;
    bool disk_ = false;
};

// The image behind an image drive.
FloppyImage imageOf(const Machine& m, const Drive& d);

// removeLeftoverTemporaries on every hard-disk image drive of the machine.
int removeLeftoverTemporaries(const Machine& m);

}  // namespace tess::platform
