/*
 * Reads the first icon group of a PE program and rebuilds it as the bytes of an .ico file.
 * readResources finds the resource section through the headers in the file's first 4096 bytes and
 * reads that section whole. resource walks the section's three-level directory (type, id,
 * language) down to the data of one resource. programIconFile takes the group's image list,
 * fetches each image by its id, and lays out an .ico header, one 16-byte entry per image and the
 * images in order. Every offset taken from the file is checked with has before use, and any
 * failure gives an empty string.
 */
#include "custom/program_icon.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file_head.h"
#include "settings/state.h"

namespace tess {

namespace {

constexpr std::uint32_t kIconType = 3;        // RT_ICON
constexpr std::uint32_t kIconGroupType = 14;  // RT_GROUP_ICON
// Only headers lying within this many leading bytes are looked at; a PE header or section table
// reaching past them gives no icon.
constexpr std::size_t kHeadBytes = 4096;
// Upper bound on the resource section size read, 16 MiB.
constexpr std::uint32_t kMaxResources = 16u << 20;
// High bit of a directory entry: on its name it marks a named entry, on its target a subdirectory;
// the low 31 bits are an offset into the section.
constexpr std::uint32_t kSubdirectory = 0x80000000u;

// Written without at + n so that a huge offset read from the file cannot wrap: at 4090 with n 8 in
// 4096 bytes fails, since 8 > 6.
bool has(std::string_view b, std::size_t at, std::size_t n) { return at <= b.size() && n <= b.size() - at; }

// Little-endian reads; the caller must have checked with has that the bytes exist.
std::uint32_t get16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}

std::uint32_t get32(std::string_view b, std::size_t at) { return get16(b, at) | (get16(b, at + 2) << 16); }

// Little-endian writes, as the .ico layout needs.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The resource section as read, and the address it is loaded at.
struct Resources {
    std::string bytes;
    // Virtual address of the section; resource data entries give addresses, and subtracting this
    // turns them into offsets into bytes.
    std::uint32_t rva = 0;
};

// The entry of the directory at `dir` with the id given (the first entry when
// none): where it points, if it is of the kind wanted.
std::optional<std::uint32_t> entry(std::string_view r, std::uint32_t dir, std::optional<std::uint32_t> id,
                                   bool wantDirectory) {
    if (!has(r, dir, 16)) return std::nullopt;
    // A directory's 16-byte header holds the counts of named and of numbered entries at 12 and 14,
    // and the 8-byte entries of both kinds follow it.
    const std::uint32_t count = get16(r, dir + 12) + get16(r, dir + 14);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = dir + 16 + 8 * static_cast<std::size_t>(i);
        if (!has(r, at, 8)) return std::nullopt;
        const std::uint32_t name = get32(r, at);
        const std::uint32_t to = get32(r, at + 4);
        // With an id wanted, named entries and other ids are passed over; without one, the first
        // entry of any kind is taken.
        if (id && ((name & kSubdirectory) || name != *id)) continue;
        // The first match of the wrong kind ends the search rather than being skipped.
        if (((to & kSubdirectory) != 0) != wantDirectory) return std::nullopt;
        return to & ~kSubdirectory;
    }
    return std::nullopt;
}

// The data of resource type/id in its first language.
std::optional<std::string_view> resource(const Resources& res, std::uint32_t type, std::optional<std::uint32_t> id) {
    const std::string_view r = res.bytes;
    const auto ofType = entry(r, 0, type, true);
    if (!ofType) return std::nullopt;
    const auto ofId = entry(r, *ofType, id, true);
    if (!ofId) return std::nullopt;
    // The last level, the first language, points at an 8-byte data entry that holds the data's
    // address and size.
    const auto leaf = entry(r, *ofId, std::nullopt, false);
    if (!leaf || !has(r, *leaf, 8)) return std::nullopt;
    const std::uint32_t rva = get32(r, *leaf);
    const std::uint32_t size = get32(r, *leaf + 4);
    // Data starting before the section or running past what was read gives nothing.
    if (rva < res.rva || !has(r, rva - res.rva, size)) return std::nullopt;
    return r.substr(rva - res.rva, size);
}

std::optional<Resources> readResources(const ProgramState& st, const std::string& dosPath) {
    const std::string head = platform::readFileBytes(st.machine, dosPath, 0, kHeadBytes);
    if (!has(head, 0, 64) || head[0] != 'M' || head[1] != 'Z') return std::nullopt;
    // Offset of the PE signature, stored at 60 in the DOS header.
    const std::uint32_t pe = get32(head, 60);
    if (!has(head, pe, 24) || std::string_view(head).substr(pe, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
    // Section count and optional header size come from the file header that follows the signature.
    const std::uint32_t sections = get16(head, pe + 6);
    const std::uint32_t optionalSize = get16(head, pe + 20);
    const std::size_t optional = pe + 24;
    if (optionalSize < 2 || !has(head, optional, optionalSize)) return std::nullopt;
    // The data directories follow the fixed part, which is longer for 64-bit programs.
    const std::uint32_t magic = get16(head, optional);
    const std::size_t directories = optional + (magic == 0x10b ? 96 : magic == 0x20b ? 112 : 0);
    // Any other magic gives up; the first three data directory entries must lie inside the
    // optional header, and the third, at +16, describes the resources.
    if (directories == optional || directories + 24 > optional + optionalSize) return std::nullopt;
    if (get32(head, directories - 4) < 3) return std::nullopt;  // no resource directory
    Resources res;
    res.rva = get32(head, directories + 16);
    const std::uint32_t size = get32(head, directories + 20);
    if (res.rva == 0 || size == 0 || size > kMaxResources) return std::nullopt;
    const std::size_t table = optional + optionalSize;
    for (std::uint32_t i = 0; i < sections; ++i) {
        const std::size_t s = table + 40 * static_cast<std::size_t>(i);
        if (!has(head, s, 40)) return std::nullopt;
        const std::uint32_t address = get32(head, s + 12);
        // A section covers the larger of its virtual and raw sizes, so an address inside either
        // counts.
        const std::uint32_t length = std::max(get32(head, s + 8), get32(head, s + 16));
        if (res.rva < address || res.rva - address >= length) continue;
        // The file offset of the section's data plus the resource directory's distance from the
        // section's start.
        res.bytes = platform::readFileBytes(st.machine, dosPath, get32(head, s + 20) + std::size_t{res.rva - address}, size);
        return res;
    }
    return std::nullopt;
}

}  // namespace

std::string programIconFile(const ProgramState& st, const std::string& dosPath) {
    const auto res = readResources(st, dosPath);
    if (!res) return {};
    const auto group = resource(*res, kIconGroupType, std::nullopt);
    // A 6-byte header with the count at 4, then 14-byte entries whose last two bytes are the
    // image's resource id.
    if (!group || !has(*group, 0, 6)) return {};
    // The group lists each image as an .ico file does, with a resource id where the
    // file has the image's place.
    std::string directory, images;
    std::uint32_t count = 0;
    // At most 64 images are taken, whatever count the group claims.
    const std::uint32_t listed = std::min<std::uint32_t>(get16(*group, 4), 64);
    for (std::uint32_t k = 0; k < listed; ++k) {
        const std::size_t at = 6 + 14 * static_cast<std::size_t>(k);
        if (!has(*group, at, 14)) break;
        const auto image = resource(*res, kIconType, get16(*group, at + 12));
        // A missing or empty image is left out; the count and places below cover only the images
        // kept.
        if (!image || image->empty()) continue;
        directory.append(group->substr(at, 8));  // width, height, colours, reserved, planes, bits
        // The size written is that of the data found, not the size the group lists.
        put32(directory, static_cast<std::uint32_t>(image->size()));
        directory += std::string(4, '\0');  // the image's place, filled in below
        images.append(*image);
        ++count;
    }
    if (count == 0) return {};
    std::string ico;
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, count);
    // Images start after the 6-byte header and one 16-byte entry each: two images of 1000 and 2000
    // bytes go at 38 and 1038.
    std::uint32_t place = 6 + 16 * count;
    for (std::uint32_t k = 0; k < count; ++k) {
        // The kept entry's first 12 bytes; its size is read back at 8 to advance the place.
        std::string e = directory.substr(16 * static_cast<std::size_t>(k), 12);
        put32(e, place);
        place += get32(e, 8);
        ico += e;
    }
    return ico + images;
}

}  // namespace tess
