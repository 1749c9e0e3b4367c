/*
 * Checks single FAT names and turns archive entry names into relative DOS paths. entryPath splits
 * on either slash and passes each part through isFatName, which also refuses device names through
 * isDeviceName.
 */
#include "platform/dos_names.h"

#include <cstring>

#include "platform/detail.h"

namespace tess::platform {

namespace {

bool isDeviceName(std::string_view name) {
    // DOS opens the device whatever extension follows its name.
    const std::string base = detail::upper(name.substr(0, name.find('.')));
    // The base is the name up to its first dot, in capitals: "con.txt" and "Con.a.b" both give
    // CON.
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* d : kDevices)
        if (base == d) return true;
    // COM and LPT count as devices only with one digit from 1 to 9, so COM0 and COM10 pass as
    // ordinary names.
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

}  // namespace

bool isFatName(std::string_view name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", ch)) return false;
    }
    return !isDeviceName(name);
}

std::optional<std::string> entryPath(std::string_view stored) {
    if (stored.empty() || stored.front() == '/' || stored.front() == '\\') return std::nullopt;
    std::string out;
    std::size_t start = 0;
    // The loop runs once more when start equals the size, so the part after the last separator is
    // checked. A trailing separator gives an empty part, which is skipped.
    while (start <= stored.size()) {
        std::size_t end = stored.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = stored.size();
        const std::string_view part = stored.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (!isFatName(part)) return std::nullopt;  // also "..", drive letters and streams
        if (!out.empty()) out += '\\';
        out += part;
    }
    // A name made only of separators and dots, such as ".\.", leaves nothing and is refused.
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace tess::platform
