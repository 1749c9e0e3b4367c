#pragma once
// Disk images in formats only QEMU's block layer reads (dynamic VHD, VHDX, VDI,
// VMDK, qcow2) are served as a raw file: qemu-storage-daemon exports the image's
// disk over FUSE onto an empty file, and that file is then used exactly as a raw
// image (partition table, offsets, mtools). No reader of those formats lives here.
//
// One daemon per image for a whole run: the process that starts it owns it and
// stops it (explicitly or at exit); other processes of the run (the DOS tool
// stand-ins) find the live export and use it. The daemon is the owner's child and
// ends with it even when the owner is killed outright (kill -9), unmounting its
// export; it then ends with the thread that started it as well, so exports are
// started from the thread that lives as long as the run (the one that reads
// machine.ini). The daemon holds QEMU's own image
// locks all the while, so a running emulator keeps it from starting and no
// emulator starts on the image meanwhile. Exports live in one folder per user:
//   <key>.raw    the mount point (the raw disk while served)
//   <key>.pid    the daemon's pid, written by the daemon once the export is up
//   <key>.owner  "<owner pid> <owner start time>" of the process that started it
//   <key>.log    what the daemon wrote (why QEMU refused the image)
// An export whose owner has died (kill -9) or whose daemon has died (a stale FUSE
// mount) is ended and unmounted by the next start.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/disk_image.h"

namespace tess::platform {

// A format this program serves only through QEMU.
bool servedThroughQemu(DiskImageFormat f);

// The folder of the exports: $XDG_RUNTIME_DIR/tessaron-exports when that folder
// variable is set, else tessaron-exports-<uid> in the host temporary folder.
std::filesystem::path exportFolder();

// The raw file showing the disk of `image`, whose format is `f`. nullopt with `why`
// (the end of a machine.ini sentence "..., which <why>") when it cannot be served:
// the daemon or FUSE missing (naming the package to install), the image held by an
// emulator, or QEMU refusing it. A read-only image is served read-only.
std::optional<std::filesystem::path> rawExport(const std::filesystem::path& image, DiskImageFormat f,
                                               std::string& why);

// Stops the daemon of `image` when this process started it (a drive that turned
// out not to be usable).
void releaseRawExport(const std::filesystem::path& image);

// Stops the daemons this process started and removes their mount points.
void stopRawExports();

// Ends exports whose owner has died and unmounts those whose daemon has died.
// Returns how many were cleaned up.
int removeStaleExports();

}  // namespace tess::platform
