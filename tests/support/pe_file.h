/*
 * Builds in memory a minimal 32-bit Windows executable whose only section holds the resource tree
 * for the given icons. The first 0x200 bytes hold the DOS stub, the PE headers and one section
 * header. The .rsrc section follows at file offset 0x200 and is mapped at address 0x1000, so each
 * resource offset inside it is 0x1000 plus its position in that section. Inside the section come
 * the directory tables, then the data entries, then the icon images, and the group icon last.
 */
#pragma once
// Windows program files for tests: a 32-bit PE header and a resource section
// holding one icon group whose images are the bytes given (each as an .ico file
// holds it after its directory).

#include <cstdint>
#include <string>
#include <vector>

namespace tess::test {

struct IconImage {
    // One byte, written as both the width and the height of the group entry.
    std::uint8_t size = 16;  // width and height
    std::string bytes;
};

inline std::string peProgram(const std::vector<IconImage>& icons) {
    std::string f(0x200, '\0');
    // Writes v little-endian in the given number of bytes, growing the string with zeros when the
    // field is past its end.
    auto put = [](std::string& s, std::size_t at, std::uint32_t v, int bytes) {
        if (s.size() < at + static_cast<std::size_t>(bytes)) s.resize(at + static_cast<std::size_t>(bytes), '\0');
        for (int i = 0; i < bytes; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    f[0] = 'M';
    f[1] = 'Z';
    // The PE header offset at byte 60 points to 0x40, right after the DOS header.
    put(f, 60, 0x40, 4);
    f.replace(0x40, 4, std::string("PE\0\0", 4));
    put(f, 0x44, 0x14c, 2);  // i386
    put(f, 0x46, 1, 2);      // one section
    put(f, 0x54, 0xE0, 2);   // optional header size
    put(f, 0x58, 0x10b, 2);  // PE32
    // NumberOfRvaAndSizes sits at byte 92 of the PE32 optional header, which starts at 0x58; the
    // data directories follow at 0x58 + 96.
    put(f, 0x58 + 92, 16, 4);
    constexpr std::uint32_t base = 0x1000;

    // Directories: types (icon, group), icon ids, their languages, the group id, its language.
    const std::uint32_t n = static_cast<std::uint32_t>(icons.size());
    // The root directory is 16 bytes plus two 8-byte entries, which makes 32. Each language
    // directory has one entry (24 bytes), and each data entry is 16 bytes, one per icon and one
    // for the group. For n = 2: iconIds 32, iconLangs 64, groupIds 112, groupLang 136, data 160,
    // blobs 208.
    const std::uint32_t iconIds = 32, iconLangs = iconIds + 16 + 8 * n, groupIds = iconLangs + 24 * n,
                        groupLang = groupIds + 24, data = groupLang + 24, blobs = data + 16 * (n + 1);
    std::string r;
    // Two ID entries, type 3 (icon) and type 14 (group icon); the high bit marks an offset to a
    // subdirectory, not to a data entry.
    put(r, 14, 2, 2);
    put(r, 16, 3, 4);
    put(r, 20, 0x80000000u | iconIds, 4);
    put(r, 24, 14, 4);
    put(r, 28, 0x80000000u | groupIds, 4);
    put(r, iconIds + 14, n, 2);
    std::string group;
    // The group header: reserved 0, type 1 and the icon count, followed by one 14-byte entry per
    // icon from byte 6.
    put(group, 2, 1, 2);
    put(group, 4, n, 2);
    std::uint32_t blob = blobs;
    std::string images;
    for (std::uint32_t k = 0; k < n; ++k) {
        put(r, iconIds + 16 + 8 * k, k + 1, 4);
        put(r, iconIds + 20 + 8 * k, 0x80000000u | (iconLangs + 24 * k), 4);
        put(r, iconLangs + 24 * k + 14, 1, 2);
        put(r, iconLangs + 24 * k + 16, 0x409, 4);
        put(r, iconLangs + 24 * k + 20, data + 16 * k, 4);
        const std::string& bytes = icons[k].bytes;
        // The data address is a section-relative offset plus base, because the section is mapped
        // at base.
        put(r, data + 16 * k, base + blob, 4);
        put(r, data + 16 * k + 4, static_cast<std::uint32_t>(bytes.size()), 4);
        const std::size_t e = 6 + 14 * k;
        put(group, e, icons[k].size, 1);
        put(group, e + 1, icons[k].size, 1);
        put(group, e + 4, 1, 2);
        put(group, e + 6, 32, 2);
        put(group, e + 8, static_cast<std::uint32_t>(bytes.size()), 4);
        // The entry's ID k + 1 is the name given to icon k in the icon ID directory, which ties
        // the group to its images.
        put(group, e + 12, k + 1, 2);
        images += bytes;
        blob += static_cast<std::uint32_t>(bytes.size());
    }
    put(r, groupIds + 14, 1, 2);
    put(r, groupIds + 16, 1, 4);
    put(r, groupIds + 20, 0x80000000u | groupLang, 4);
    put(r, groupLang + 14, 1, 2);
    put(r, groupLang + 16, 0x409, 4);
    put(r, groupLang + 20, data + 16 * n, 4);
    put(r, data + 16 * n, base + blob, 4);
    put(r, data + 16 * n + 4, static_cast<std::uint32_t>(group.size()), 4);
    // Padding to blobs places the first image where its data entry points. After the loop, blob
    // points past the last image, which is where the group data lands.
    r.resize(blobs);
    r += images + group;

    put(f, 0x58 + 96 + 16, base, 4);  // the resource directory
    put(f, 0x58 + 96 + 20, static_cast<std::uint32_t>(r.size()), 4);
    // The section header follows the 0xE0-byte optional header at 0x138. Its raw data pointer of
    // 0x200 equals the length of f, so r is simply appended.
    const std::size_t section = 0x58 + 0xE0;
    f.replace(section, 5, ".rsrc");
    put(f, section + 8, static_cast<std::uint32_t>(r.size()), 4);
    put(f, section + 12, base, 4);
    put(f, section + 16, static_cast<std::uint32_t>(r.size()), 4);
    put(f, section + 20, 0x200, 4);
    return f + r;
}

}  // namespace tess::test
