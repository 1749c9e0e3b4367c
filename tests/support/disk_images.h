#pragma once
// Hard-disk images made in the tests: a sparse raw file with an MBR (and a chain
// of extended boot records for logical partitions) written here, each FAT
// partition formatted by mformat at its offset; fixed VHD and other formats made
// from it by qemu-img. mtools runs with no user configuration.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tess::test {

struct PartitionSpec {
    std::uint8_t type = 0x06;  // MBR type; 0x05 marks the extended partition
    std::uint32_t start = 0;   // absolute first sector (a logical one's EBR is 63 sectors before)
    std::uint32_t count = 0;   // sectors
    bool logical = false;      // inside the extended partition
    std::string label;         // FAT volume label; empty: not formatted
};

// Writes the image (sectors * 512 bytes) and formats its FAT partitions: FAT32
// for types 0x0B and 0x0C, else what mformat picks for the size.
void makeMbrDisk(const std::filesystem::path& image, std::uint32_t sectors, const std::vector<PartitionSpec>& parts);

// A whole image that is one FAT file system (no partition table).
void makeSuperfloppy(const std::filesystem::path& image, std::uint32_t sectors, const std::string& label);

// Output (standard output and error) and exit status of a shell command.
std::pair<std::string, int> shell(const std::string& command);

// The environment prefix that keeps mtools from reading any configuration.
extern const char* const kMtoolsEnv;

// "-i 'image@@offset'" for an mtools command line.
std::string mtoolsImage(const std::filesystem::path& image, std::int64_t offset);

bool haveProgram(const std::string& name);

// Why images in QEMU-only formats cannot be served here (qemu-storage-daemon or
// qemu-img missing, /dev/fuse unusable); empty when they can.
std::string qemuServingUnavailable();

// `raw` converted by qemu-img to `format` ("vpc", "vhdx", "vdi", "vmdk", "qcow2";
// "vpc" makes a dynamic VHD); fails the test when qemu-img does.
void convertImage(const std::filesystem::path& raw, const std::string& format, const std::filesystem::path& out);

}  // namespace tess::test
