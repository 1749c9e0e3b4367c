#pragma once
// Where the FAT file system of a hard-disk image file lies, so that mtools can be
// pointed at it ("-i image@@offset") and nothing needs mounting. Raw images and
// fixed VHD images (raw data followed by a 512-byte footer) are read here; their
// partition table is the MBR with its chain of extended boot records, numbered as
// Linux numbers partitions: 1-4 the primary slots, 5 on the logical ones in chain
// order. An image without a partition table is one file system from its first byte.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tess::platform {

enum class DiskImageFormat { Raw, FixedVhd, DynamicVhd, Vhdx, Vdi, Vmdk, Qcow2 };

// The name a message gives the format ("raw", "fixed VHD", "qcow2"...).
const char* diskImageFormatName(DiskImageFormat f);

// What the first bytes and the footer of the file say it is; nullopt when it
// cannot be read. data: the bytes that hold the disk (the file less a VHD footer).
std::optional<DiskImageFormat> diskImageFormat(const std::filesystem::path& file, std::int64_t* data = nullptr);

struct DiskPartition {
    int number = 0;           // as Linux numbers it
    std::uint8_t type = 0;    // MBR partition type
    std::int64_t offset = 0;  // bytes from the start of the disk
    std::int64_t size = 0;    // bytes
};

// The partitions of an MBR disk; empty when sector 0 holds no partition table.
std::vector<DiskPartition> mbrPartitions(const std::filesystem::path& file, std::int64_t diskBytes);

// The FAT file system of the image: partition `partition` (0: the first FAT
// partition, or the whole image when it has no partition table). nullopt with
// `why` (a sentence for machine.ini's error message) when there is none.
std::optional<DiskPartition> locateFatPartition(const std::filesystem::path& file, int partition, std::string& why);

}  // namespace tess::platform
