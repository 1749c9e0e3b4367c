#pragma once
// Small helpers shared by the platform files (not part of the public API).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tess::platform::detail {

// Files larger than this are not loaded into memory as text (profiles, registry).
constexpr std::size_t kMaxTextFile = 64u * 1024u * 1024u;

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = lowerAscii(c);
    return r;
}

inline std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = upperAscii(c);
    return r;
}

inline bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Case-insensitive order with a bytewise tie-break: a total, deterministic order.
inline bool dosNameLess(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

inline std::string_view trimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Splits text into lines at LF, dropping one CR before each LF. A final line
// without a line end is kept; the empty piece after a final LF is not a line.
inline std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::size_t cut = end;
        if (nl != std::string_view::npos && cut > start && text[cut - 1] == '\r') --cut;
        lines.emplace_back(text.substr(start, cut - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

// Reads a whole host file. nullopt with err set (errno, or EFBIG when it exceeds
// kMaxTextFile).
// Adds the components of a DOS path (after its drive) to parts: "." is dropped,
// ".." pops. False when ".." would climb above the root.
bool applyComponents(std::vector<std::string>& parts, std::string_view rest);

std::optional<std::string> readTextFile(const std::filesystem::path& p, int& err);

// A path with its symbolic links followed, so that a linked file is replaced, not its link.
std::filesystem::path followLinks(std::filesystem::path p);
// Writes hidden, system and archive of attrs to an open file's extended attribute
// (nothing when none is set). False with errno on failure.
bool setDosAttributeBits(int fd, std::uint32_t attrs);
// rename() that refuses to replace (EEXIST); 0 or an errno value.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tess::platform::detail
