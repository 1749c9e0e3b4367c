/*
 * Derives DOS 8.3 short names for the entries of a host folder. listFolder reads and sorts the
 * entries, and shortNames walks that sorted list twice: first, names already valid as 8.3 claim
 * their upper-case form; then every other name gets a BASE~N.EXT form with the lowest number still
 * free for its base and extension. A short name depends on every entry and on their order, so
 * shortNameOf lists and numbers the whole folder for each lookup.
 */
#include "platform/short_names.h"

#include <dirent.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

#include "platform/detail.h"
#include "platform/files.h"

namespace tess::platform {

namespace detail {

namespace {

// Letters of either case pass, so fits83 accepts lower-case names, whose short name is the upper
// case; bytes of 0x80 and up never pass.
bool validDosChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
        case '-': case '@': case '^': case '_': case '`': case '{': case '}': case '~':
            return true;
        default:
            return false;
    }
}

// Upper case with every invalid character (a whole UTF-8 sequence counting as one
// character) replaced by "_".
std::string dosChars(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (validDosChar(c)) {
            out += upperAscii(static_cast<char>(c));
            continue;
        }
        out += '_';
        // A byte of 0xC0 or more starts a multi-byte sequence; a stray continuation byte without
        // such a lead still gives its own "_".
        if (c >= 0xC0) {  // skip the continuation bytes of a UTF-8 sequence
            while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}

int digits(unsigned n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

}  // namespace

// ".profile" fails on its empty base and "a.b.c" on the dot left in its extension "b.c"; "README"
// passes with no extension.
bool fits83(std::string_view name) {
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
    if (ext.find('.') != std::string_view::npos) return false;
    for (char c : base)
        if (!validDosChar(static_cast<unsigned char>(c))) return false;
    for (char c : ext)
        if (!validDosChar(static_cast<unsigned char>(c))) return false;
    return true;
}

std::vector<std::string> listFolder(const std::filesystem::path& folder, bool& ok) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    ok = dir != nullptr;
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir.get())) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        names.emplace_back(n);
    }
    // shortNames numbers entries in this order, so the order decides which long name gets ~1 and
    // which case variant keeps the plain 8.3 form.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return dosNameLess(a, b); });
    return names;
}

std::vector<std::string> shortNames(const std::vector<std::string>& sortedNames) {
    std::vector<std::string> out(sortedNames.size());
    std::unordered_set<std::string> taken;
    // A name that fits 8.3 is its own short name; of case variants (REPORT.TXT,
    // Report.Txt, report.txt) only the first in order can be, the others get a
    // numbered one like any long name, so every short name names one file.
    for (std::size_t i = 0; i < sortedNames.size(); ++i)
        if (fits83(sortedNames[i]) && taken.insert(upper(sortedNames[i])).second) out[i] = upper(sortedNames[i]);
    // Next number to try per (base, extension): every lower one is taken for good.
    std::map<std::pair<std::string, std::string>, unsigned> next;
    for (std::size_t i = 0; i < sortedNames.size(); ++i) {
        if (!out[i].empty()) continue;
        std::string name;
        for (char c : sortedNames[i])
            if (c != ' ') name += c;
        std::size_t lastDot = name.rfind('.');
        if (lastDot == 0) lastDot = std::string::npos;  // ".profile" has no extension
        std::string base = name.substr(0, lastDot);
        std::string ext = lastDot == std::string::npos ? std::string() : name.substr(lastDot + 1);
        // For example, "My Document.txt" ends as base MYDOCU and extension TXT after the blank
        // removal, the upper casing and the cuts to six and three characters below.
        base.erase(std::remove(base.begin(), base.end(), '.'), base.end());
        base = dosChars(base);
        ext = dosChars(ext);
        // A base made only of dots, as in "..txt", is left empty and becomes "_", giving
        // "_~1.TXT".
        if (base.empty()) base.assign(1, '_');
        if (base.size() > 6) base.resize(6);
        if (ext.size() > 3) ext.resize(3);
        unsigned& n = next[{base, ext}];
        if (n == 0) n = 1;
        for (;; ++n) {
            // Keeps base, "~" and number within eight characters: MYDOCU~1 keeps all six, while n
            // = 10 cuts the base to five, MYDOC~10.
            const std::size_t keep = std::min<std::size_t>(base.size(), 7 - static_cast<std::size_t>(digits(n)));
            std::string cand = base.substr(0, std::max<std::size_t>(keep, 1)) + "~" + std::to_string(n);
            if (!ext.empty()) cand.append(".").append(ext);
            if (taken.insert(cand).second) {
                out[i] = cand;
                // The reference into the map moves on, so the next name with the same base and
                // extension starts its search past this number.
                ++n;
                break;
            }
        }
    }
    return out;
}

}  // namespace detail

std::string shortNameOf(const fs::path& hostFolder, const std::string& longName) {
    bool ok = false;
    auto names = detail::listFolder(hostFolder, ok);
    if (!ok) return {};
    std::size_t found = names.size();
    // An exact match wins; only without one does the first case-insensitive match in sorted order
    // count.
    for (std::size_t i = 0; i < names.size() && found == names.size(); ++i)
        if (names[i] == longName) found = i;
    for (std::size_t i = 0; i < names.size() && found == names.size(); ++i)
        if (detail::iequals(names[i], longName)) found = i;
    // An unreadable folder or an absent name gives an empty string.
    if (found == names.size()) return {};
    return detail::shortNames(names)[found];
}

}  // namespace tess::platform
