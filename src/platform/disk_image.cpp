/*
 * Identifies a disk image's container format from its first sector and its last 512 bytes, reads
 * the MBR partition table with its chain of extended boot records, and picks the FAT file system
 * to serve. locateFatPartition drives the rest: diskImageFormat gives the format and the byte
 * count of the disk data, mbrPartitions lists the partitions that fit in that count, and
 * fatBootSector checks for a FAT boot sector at the chosen offset. Each read opens the file anew
 * through readAt, so no state is kept between calls.
 */
#include "platform/disk_image.h"

#include <fstream>
#include <set>

namespace tess::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kSector = 512;

// Reads exactly `bytes` bytes from offset, or nullopt when the file cannot be opened or ends
// early, so callers may index any byte below `bytes`.
std::optional<std::string> readAt(const fs::path& file, std::int64_t offset, std::size_t bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(offset);
    std::string buf(bytes, '\0');
    in.read(buf.data(), static_cast<std::streamsize>(bytes));
    if (in.gcount() != static_cast<std::streamsize>(bytes)) return std::nullopt;
    return buf;
}

// Little-endian: the bytes 0x00 0x08 0x00 0x00 give 2048.
std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint32_t be32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

unsigned byteAt(const std::string& b, std::size_t at) { return static_cast<unsigned char>(b[at]); }

bool bootSignature(const std::string& s) { return byteAt(s, 510) == 0x55 && byteAt(s, 511) == 0xAA; }

// A FAT boot sector: a jump, then a BIOS parameter block with a sector size DOS
// knows, a power-of-two cluster, reserved sectors and one or two FATs.
bool fatBootSector(const std::string& s) {
    // The size test comes first because bootSignature reads bytes 510 and 511.
    if (s.size() < 512 || !bootSignature(s)) return false;
    if (byteAt(s, 0) != 0xEB && byteAt(s, 0) != 0xE9) return false;
    const unsigned bps = byteAt(s, 11) | byteAt(s, 12) << 8;
    const unsigned spc = byteAt(s, 13);
    const unsigned reserved = byteAt(s, 14) | byteAt(s, 15) << 8;
    const unsigned fats = byteAt(s, 16);
    const bool sizeOk = bps == 512 || bps == 1024 || bps == 2048 || bps == 4096;
    // A power-of-two test: for spc 8, 8 & 7 is 0 and passes; for spc 6, 6 & 5 is 4 and fails.
    const bool clusterOk = spc != 0 && (spc & (spc - 1)) == 0;
    return sizeOk && clusterOk && reserved >= 1 && (fats == 1 || fats == 2);
}

bool extendedType(std::uint8_t t) { return t == 0x05 || t == 0x0F || t == 0x85; }

// FAT12, FAT16 (small, large, LBA) and FAT32 (CHS, LBA), and their hidden forms.
bool fatType(std::uint8_t t) {
    // Masking with 0xEF clears bit 0x10, so each hidden form maps onto its visible type: 0x16
    // becomes 0x06.
    switch (t & 0xEF) {
        case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E: return true;
        default: return false;
    }
}

// The 16-byte entries of a partition sector: status, CHS, type, CHS, LBA start, count.
struct Entry {
    unsigned status = 0;
    std::uint8_t type = 0;
    std::uint32_t start = 0;
    std::uint32_t count = 0;
    // Type 0 or zero sectors marks an unused slot, which callers skip rather than reject.
    bool empty() const { return type == 0 || count == 0; }
};

Entry entryOf(const std::string& s, int slot) {
    // The table starts at byte 446. Slot 2 starts at 446 + 32 = 478, with its type at 482, its
    // start at 486 and its count at 490.
    const std::size_t at = 446 + static_cast<std::size_t>(slot) * 16;
    return Entry{byteAt(s, at), static_cast<std::uint8_t>(byteAt(s, at + 4)), le32(s, at + 8), le32(s, at + 12)};
}

}  // namespace

const char* diskImageFormatName(DiskImageFormat f) {
    switch (f) {
        case DiskImageFormat::Raw: return "raw";
        case DiskImageFormat::FixedVhd: return "fixed VHD";
        case DiskImageFormat::DynamicVhd: return "dynamic VHD";
        case DiskImageFormat::Vhdx: return "VHDX";
        case DiskImageFormat::Vdi: return "VDI";
        case DiskImageFormat::Vmdk: return "VMDK";
        case DiskImageFormat::Qcow2: return "qcow2";
    }
    return "raw";
}

std::optional<DiskImageFormat> diskImageFormat(const fs::path& file, std::int64_t* data) {
    std::error_code ec;
    // size is the whole file. data starts out as that size and is narrowed only for a fixed VHD.
    const auto size = static_cast<std::int64_t>(fs::file_size(file, ec));
    if (ec) return std::nullopt;
    if (data) *data = size;
    // A file shorter than a sector gives a shorter head, which is why the VDI test first checks
    // for 68 bytes.
    const auto head = readAt(file, 0, static_cast<std::size_t>(std::min<std::int64_t>(size, kSector)));
    if (!head) return std::nullopt;
    auto starts = [&](std::string_view magic) { return head->compare(0, magic.size(), magic) == 0; };
    if (starts("QFI\xFB")) return DiskImageFormat::Qcow2;
    if (starts("vhdxfile")) return DiskImageFormat::Vhdx;
    if (starts("KDMV") || starts("# Disk DescriptorFile")) return DiskImageFormat::Vmdk;
    if (head->size() >= 68 && le32(*head, 64) == 0xBEDA107Fu) return DiskImageFormat::Vdi;
    // A VHD ends in a 512-byte footer: "conectix", and the disk type at byte 60
    // (big-endian; 2 fixed, 3 dynamic, 4 differencing). A fixed one is the raw
    // disk before it.
    if (size >= 2 * kSector) {
        // The footer is the last 512 bytes. With the two-sector minimum, a fixed VHD keeps at
        // least one sector of disk data.
        if (const auto foot = readAt(file, size - kSector, kSector); foot && foot->compare(0, 8, "conectix") == 0) {
            const std::uint32_t type = be32(*foot, 60);
            // Only type 2 counts as fixed, so differencing footers are reported as dynamic and
            // refused by locateFatPartition.
            if (type == 2) {
                // The footer is left out: a 10,240,512-byte fixed VHD gives 10,240,000 bytes of
                // disk.
                if (data) *data = size - kSector;
                return DiskImageFormat::FixedVhd;
            }
            return DiskImageFormat::DynamicVhd;
        }
    }
    if (starts("conectix")) return DiskImageFormat::DynamicVhd;
    return DiskImageFormat::Raw;
}

std::vector<DiskPartition> mbrPartitions(const fs::path& file, std::int64_t diskBytes) {
    std::vector<DiskPartition> out;
    const auto mbr = readAt(file, 0, kSector);
    // A sector 0 that itself passes as a FAT boot sector is a volume without partitions, so no
    // table is read from it.
    if (!mbr || !bootSignature(*mbr) || fatBootSector(*mbr)) return out;
    // Bounds are checked in whole sectors, and any bytes past the last full sector are ignored.
    const std::int64_t sectors = diskBytes / kSector;
    auto inside = [&](std::int64_t start, std::int64_t count) {
        // Sector 0 holds the table, so no partition may start there. A partition with start +
        // count equal to sectors ends exactly at the end of the disk.
        return start >= 1 && count >= 1 && start + count <= sectors;
    };
    Entry primary[4];
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        primary[i] = entryOf(*mbr, i);
        const Entry& e = primary[i];
        // Boot code where the table would be: no partition table.
        if (e.status != 0x00 && e.status != 0x80) return {};
        if (e.empty()) continue;
        // One entry that starts at sector 0 or runs past the disk discards the whole table, not
        // only that entry.
        if (!inside(e.start, e.count)) return {};
        any = true;
    }
    // Four empty slots count as no table.
    if (!any) return {};
    std::int64_t extStart = -1;
    for (int i = 0; i < 4; ++i) {
        const Entry& e = primary[i];
        if (e.empty()) continue;
        if (extendedType(e.type)) {
            // Only the first extended entry is followed. Any further extended entry is skipped and
            // not listed.
            if (extStart < 0) extStart = e.start;
            continue;
        }
        // Primaries keep their slot number even after empty or extended slots. With slot 1
        // extended and slot 2 FAT, partition 2 is listed first.
        out.push_back({i + 1, e.type, static_cast<std::int64_t>(e.start) * kSector,
                       static_cast<std::int64_t>(e.count) * kSector});
    }
    // Logical partitions: each extended boot record holds one partition (relative
    // to itself) and the link to the next record (relative to the extended one).
    int number = 5;
    std::set<std::int64_t> seen;
    // seen ends a chain whose links loop back to an earlier record. Each record must also lie
    // inside the disk.
    for (std::int64_t ebr = extStart; ebr > 0 && seen.insert(ebr).second && ebr < sectors;) {
        const auto s = readAt(file, ebr * kSector, kSector);
        if (!s || !bootSignature(*s)) break;
        const Entry data = entryOf(*s, 0);
        const Entry link = entryOf(*s, 1);
        // The data entry is relative to its own record: a record at sector 1000 with start 63 puts
        // the partition at sector 1063. A record that is skipped does not use up a number.
        if (!data.empty() && !extendedType(data.type) && inside(ebr + data.start, data.count))
            out.push_back({number++, data.type, (ebr + data.start) * kSector,
                           static_cast<std::int64_t>(data.count) * kSector});
        if (link.empty() || !extendedType(link.type)) break;
        // The link is relative to the first extended record: with the extended record at 1000 and
        // a link start of 500, the next record is at 1500.
        ebr = extStart + link.start;
    }
    return out;
}

std::optional<DiskPartition> locateFatPartition(const fs::path& file, int partition, std::string& why) {
    std::int64_t data = 0;
    // data bounds the partitions by the disk itself, so the footer of a fixed VHD is excluded.
    const auto format = diskImageFormat(file, &data);
    if (!format) {
        why = "cannot be read";
        return std::nullopt;
    }
    if (*format != DiskImageFormat::Raw && *format != DiskImageFormat::FixedVhd) {
        why = std::string("is a ") + diskImageFormatName(*format) +
              " image; only raw and fixed VHD images are served so far (convert it with "
              "\"qemu-img convert -O raw\" from the package qemu-utils)";
        return std::nullopt;
    }
    const auto parts = mbrPartitions(file, data);
    auto fatAt = [&](std::int64_t offset) {
        const auto s = readAt(file, offset, kSector);
        return s && fatBootSector(*s);
    };
    // An empty list can mean a FAT volume without a table, a GPT disk, a table that was rejected
    // or an unknown layout. The order of these tests decides which message is given.
    if (parts.empty()) {
        const auto mbr = readAt(file, 0, kSector);
        if (mbr && fatBootSector(*mbr)) {
            // The whole disk is the file system: number 0, type 0, offset 0, size data.
            if (partition == 0) return DiskPartition{0, 0, 0, data};
            why = "has no partition table, so it has no partition " + std::to_string(partition) +
                  " (leave partition= out for its one file system)";
            return std::nullopt;
        }
        if (mbr && bootSignature(*mbr) && entryOf(*mbr, 0).type == 0xEE) {
            why = "has a GPT partition table, which Windows 9x does not read";
            return std::nullopt;
        }
        why = "holds neither a partition table nor a FAT file system";
        return std::nullopt;
    }
    // With no number asked for, this takes the first partition in list order (primaries before
    // logicals) whose type is FAT and whose first sector is a FAT boot sector.
    if (partition == 0) {
        for (const auto& p : parts)
            if (fatType(p.type) && fatAt(p.offset)) return p;
        why = "has no FAT partition";
        return std::nullopt;
    }
    for (const auto& p : parts) {
        if (p.number != partition) continue;
        // A partition asked for by number only needs a FAT boot sector at its offset. Its type
        // code is not checked.
        if (fatAt(p.offset)) return p;
        why = "holds no FAT file system in partition " + std::to_string(partition);
        return std::nullopt;
    }
    why = "has no partition " + std::to_string(partition);
    return std::nullopt;
}

}  // namespace tess::platform
