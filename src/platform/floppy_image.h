#pragma once
// A drive served from an image file through mtools: a removable drive from a
// 1.44 MB floppy image (machine.ini "removable-image"), which stays a plain FAT12
// floppy that a virtual machine, DOSBox or mdir reads, or a fixed drive from the
// FAT12/16/32 file system at an offset of a hard-disk image ("fixed-image", mtools'
// "-i image@@offset"). mtools runs with an argument vector (never a shell) and
// with no user configuration. The file functions of files.h call these for paths
// on such a drive.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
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

// Folder listings of images are kept for a moment and used again while nothing may
// have written the image. A child process (a DOS tool) writes images from its own
// process: told when one starts and ends, the listings it may have made stale go.
void imageWriterStarting();
void imageWriterEnded();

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
    // Puts a host file into the image as a new file: copied in under this process's
    // temporary name, renamed to mpath and made lasting with one sync, so that a
    // full partition or a kill never leaves part of it under its name. An existing
    // mpath is never replaced (80).
    std::optional<SysError> putNew(const std::filesystem::path& host, const std::string& mpath) const;
    std::optional<SysError> remove(const std::string& mpath) const;
    std::optional<SysError> makeDirectory(const std::string& mpath) const;
    std::optional<SysError> removeDirectory(const std::string& mpath) const;
    std::optional<std::int64_t> freeBytes() const;
    std::optional<std::string> label() const;
    std::optional<SysError> setLabel(const std::string& label) const;

    // Work on many files in few mtools calls, however many files there are.

    // An existing path with every component in its long form; nullopt when it is not there.
    std::optional<std::string> longPath(const std::string& mpath) const;
    // Every entry below a folder (named by its long path), with paths relative to
    // it ("/" between long names), each folder before what it holds.
    struct TreeEntry {
        std::string path;
        FindEntry entry;
    };
    std::optional<SysError> listTree(const std::string& folderMpath, std::vector<TreeEntry>& out) const;
    // Copies entries of the image (files, or folders with all they hold) into a
    // host folder under their long names, with their dates.
    std::optional<SysError> copyOutMany(const std::vector<std::string>& mpaths,
                                        const std::filesystem::path& hostFolder) const;
    // Puts a host tree below an existing folder of the image: each folder of the
    // tree that the image lacks arrives whole, each file over the one of its name.
    // Everything is first copied into a temporary folder beside its target and
    // only then moved into place, so a file that did not arrive complete (a full
    // partition) is never moved and the one it would replace stays as it was.
    // attrs: the DOS attributes of each file, by its path relative to hostTree;
    // folderThere: whether a folder of the tree (by that path) is in the image.
    struct PutFailure {
        std::string path;  // relative to the tree, "/" between names
        SysError error;
    };
    std::optional<SysError> putTree(const std::filesystem::path& hostTree, const std::string& folderMpath,
                                    const std::vector<std::pair<std::string, std::uint32_t>>& attrs,
                                    const std::function<bool(const std::string&)>& folderThere,
                                    std::vector<PutFailure>& failed) const;

    // Removes "~TSnnnnn.TMP" entries (files or folders with what they hold) anywhere
    // in the image whose number is that of no running process: what a killed write
    // left, found in one listing of the whole file system, since a killed tool may
    // have written where no journal of ours names it. Returns how many went.
    int removeLeftoversEverywhere() const;
    // The one temporary entry of a process that was pid, if mpath names it.
    bool removeLeftover(const std::string& mpath, pid_t pid) const;
    // The name this process gives its temporary entries in an image.
    static std::string temporaryName();

private:
    // What mtools' -i takes: the file, with "@@offset" on a hard-disk image.
    std::string spec() const;
    static std::optional<SysError> treeOf(const std::string& image, const std::string& folderMpath,
                                          std::vector<TreeEntry>& out);

    std::filesystem::path file_;
    std::filesystem::path bootSector_;
    std::int64_t offset_ = 0;
    bool disk_ = false;
};

// The image behind an image drive.
FloppyImage imageOf(const Machine& m, const Drive& d);

}  // namespace tess::platform
