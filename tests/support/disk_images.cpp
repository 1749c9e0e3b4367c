/*
 * Builds FAT disk images for tests and runs the shell tools they need. makeMbrDisk creates a
 * sparse file, writes the MBR and, for logical partitions, a chain of EBRs sector by sector, then
 * runs mformat on each labelled partition at its byte offset. makeSuperfloppy leaves everything to
 * mformat. shell runs every external command; mtoolsImage and kMtoolsEnv build the mtools command
 * lines, and qemuServingUnavailable checks what serving QEMU formats needs.
 */
#include "support/disk_images.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace tess::test {

namespace fs = std::filesystem;

// The trailing space lets a program name be appended directly.
const char* const kMtoolsEnv = "HOME=/nonexistent MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 ";

namespace {

// Little-endian: 0x12345678 is stored as 78 56 34 12 from `at` upwards.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One 16-byte entry of a partition sector (no CHS: LBA only, as large disks have).
void putEntry(std::string& sector, int slot, std::uint8_t type, std::uint32_t start, std::uint32_t count) {
    // The four 16-byte entries start at byte 446, so slot 1 starts at 462.
    const std::size_t at = 446 + static_cast<std::size_t>(slot) * 16;
    // Status 0 marks the partition as not bootable. The CHS fields stay zero.
    sector[at] = 0;
    sector[at + 4] = static_cast<char>(type);
    put32(sector, at + 8, start);
    put32(sector, at + 12, count);
}

std::string emptyTableSector() {
    std::string s(512, '\0');
    // The 0x55 0xAA signature at the end of the sector marks it as holding a partition table.
    s[510] = '\x55';
    s[511] = '\xAA';
    return s;
}

void writeSector(const fs::path& image, std::uint64_t sector, const std::string& bytes) {
    // Opening with in|out keeps the rest of the image; the file must already exist.
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(sector * 512));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed ASSERT returns only from this helper, so the caller continues with the next sector.
    ASSERT_TRUE(f.good()) << image;
}

void format(const fs::path& image, const PartitionSpec& p) {
    const bool fat32 = p.type == 0x0B || p.type == 0x0C;
    // The offset is computed in 64 bits because a start of 8,388,608 sectors is already 4 GiB. -H
    // sets the hidden sectors to the partition's start.
    const std::string cmd = std::string(kMtoolsEnv) + "mformat " + mtoolsImage(image, std::int64_t(p.start) * 512) +
                            (fat32 ? " -F -c 1" : "") + " -T " + std::to_string(p.count) + " -h 16 -s 63 -H " +
                            std::to_string(p.start) + " -v " + p.label + " ::";
    const auto [out, status] = shell(cmd);
    ASSERT_EQ(status, 0) << cmd << "\n" << out;
}

}  // namespace

std::pair<std::string, int> shell(const std::string& command) {
    std::string out;
    // Standard error is merged into the output so failure messages reach the test log.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return {"", -1};
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    // A command ended by a signal reports -1, like a failed popen.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string mtoolsImage(const fs::path& image, std::int64_t offset) {
    // With offset 0 the "@@" part is left out; an offset of 32256 gives -i '<image>@@32256'.
    return "-i '" + image.string() + (offset > 0 ? "@@" + std::to_string(offset) : std::string()) + "'";
}

bool haveProgram(const std::string& name) { return shell("command -v " + name).second == 0; }

std::string qemuServingUnavailable() {
    for (const char* p : {"qemu-img", "qemu-storage-daemon"})
        if (!haveProgram(p)) return std::string("needs ") + p;
    // Opening the device is the test for whether FUSE can be used here; the descriptor is closed
    // straight away.
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::string("/dev/fuse is unusable here: ") + std::strerror(errno);
    ::close(fd);
    return {};
}

void convertImage(const fs::path& raw, const std::string& format, const fs::path& out) {
    const auto [text, status] = shell("qemu-img convert -f raw -O " + format + " '" + raw.string() + "' '" +
                                      out.string() + "'");
    ASSERT_EQ(status, 0) << text;
}

void makeMbrDisk(const fs::path& image, std::uint32_t sectors, const std::vector<PartitionSpec>& parts) {
    fs::remove(image);
    { std::ofstream(image, std::ios::binary); }
    fs::resize_file(image, std::uintmax_t(sectors) * 512);
    std::string mbr = emptyTableSector();
    int slot = 0;
    std::uint32_t extStart = 0;
    std::vector<const PartitionSpec*> logical;
    // Primary entries take slots in the order of parts. Logical partitions go to the EBR chain,
    // and because this loop finishes before that chain is written, the extended entry may come
    // anywhere in the list.
    for (const auto& p : parts) {
        if (p.logical) {
            logical.push_back(&p);
            continue;
        }
        if (p.type == 0x05) extStart = p.start;
        putEntry(mbr, slot++, p.type, p.start, p.count);
    }
    writeSector(image, 0, mbr);
    // Each EBR: its partition relative to itself, the next EBR relative to the
    // extended partition.
    for (std::size_t i = 0; i < logical.size(); ++i) {
        // Example: with the extended partition at 2048 and logical partitions at 2111 and 6207,
        // the EBRs sit at 2048 and 6144. The first EBR links to the second with start 6144 − 2048
        // = 4096 and length 63 plus the second partition's count.
        const std::uint32_t ebr = logical[i]->start - 63;
        std::string s = emptyTableSector();
        putEntry(s, 0, logical[i]->type, 63, logical[i]->count);
        if (i + 1 < logical.size()) {
            const std::uint32_t next = logical[i + 1]->start - 63;
            putEntry(s, 1, 0x05, next - extStart, logical[i + 1]->count + 63);
        }
        writeSector(image, ebr, s);
    }
    // Formatting runs after every table sector is written, and only partitions with a label are
    // formatted.
    for (const auto& p : parts)
        if (!p.label.empty()) format(image, p);
}

void makeSuperfloppy(const fs::path& image, std::uint32_t sectors, const std::string& label) {
    fs::remove(image);
    // -C has mformat create the image file itself, so no partition table is written and the file
    // system starts at byte 0.
    const std::string cmd = std::string(kMtoolsEnv) + "mformat -C " + mtoolsImage(image, 0) + " -T " +
                            std::to_string(sectors) + " -h 16 -s 63 -v " + label + " ::";
    const auto [out, status] = shell(cmd);
    ASSERT_EQ(status, 0) << cmd << "\n" << out;
}

}  // namespace tess::test
