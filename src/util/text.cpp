/*
 * String, DOS path and VB-style conversion helpers that work on std::string_view input and leave
 * the input untouched. Case folding goes byte by byte through the C library's toupper and tolower,
 * so iequals and ifind compare bytes, not UTF-8 characters. All the path helpers key on the last
 * backslash: folderPart keeps everything up to and including it, namePart keeps the rest, and the
 * extension functions split namePart at its last point. tokenize, toBool and wholeNumber all run
 * trimAll first.
 */
#include "util/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tess {

namespace {
// Casting to unsigned char first keeps toupper and tolower defined for bytes above 0x7F, which are
// negative as plain char on many platforms.
char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char low(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
// Only space and tab count as blanks here, so trimAll and tokenize keep carriage returns and
// newlines.
bool blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::string toUpper(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), up);
    return r;
}

std::string toLower(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), low);
    return r;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (low(a[i]) != low(b[i])) return false;
    return true;
}

std::size_t ifind(std::string_view hay, std::string_view needle, std::size_t from) {
    // An empty needle matches at from whenever from is at most hay.size(). A from too late for the
    // needle to fit finds nothing.
    if (needle.size() > hay.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
        if (iequals(hay.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        std::uint32_t cp = 0, min = 0;
        // The lead byte sets the sequence length, its payload bits and the smallest value that
        // length may encode. For example, C0 80 decodes to 0, which is below min 0x80, so it is
        // rejected as overlong.
        if (c < 0x80) len = 1, cp = c;
        else if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
        else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
        else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
        else return false;
        // A sequence cut off by the end of the text is invalid.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // F4 90 80 80 decodes to 0x110000 and fails the upper bound. ED A0 80 decodes to 0xD800
        // and fails as a surrogate.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::string trimAll(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::vector<std::string> split(std::string_view s, std::string_view delim) {
    std::vector<std::string> out;
    // An empty text gives no element. An empty delimiter returns the whole text as a single
    // element.
    if (s.empty()) return out;
    if (delim.empty()) {
        out.emplace_back(s);
        return out;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t p = s.find(delim, start);
        if (p == std::string_view::npos) {
            out.emplace_back(s.substr(start));
            return out;
        }
        // "a,,b" with "," gives "a", "", "b". "a," gives "a" and a final "".
        out.emplace_back(s.substr(start, p - start));
        start = p + delim.size();
    }
}

std::vector<std::string> tokenize(std::string_view s) {
    std::vector<std::string> out;
    std::string t = trimAll(s);
    std::size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && blank(t[i])) ++i;
        std::size_t j = i;
        while (j < t.size() && !blank(t[j])) ++j;
        if (j > i) out.push_back(t.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string addBackslash(std::string_view path) {
    std::string r(path);
    if (r.empty() || r.back() != '\\') r += '\\';
    return r;
}

std::string stripBackslash(std::string_view path) {
    std::string r(path);
    // The length test keeps a drive root such as "C:\" whole. Any text of three or fewer
    // characters, such as "ab\", also stays as it is.
    if (r.size() > 3 && r.back() == '\\') r.pop_back();
    return r;
}

std::string folderPart(std::string_view path) {
    std::size_t p = path.rfind('\\');
    // With no backslash the folder is empty, so "FILE.TXT" gives folder "" and name "FILE.TXT".
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string namePart(std::string_view path) { return std::string(afterLast(path, "\\")); }

std::string_view afterLast(std::string_view path, std::string_view separators) {
    // find_last_of treats separators as a set of single characters, not as one sequence.
    const std::size_t p = path.find_last_of(separators);
    return p == std::string_view::npos ? path : path.substr(p + 1);
}

std::string nameWithoutExtension(std::string_view path) {
    std::string n = namePart(path);
    std::size_t p = n.rfind('.');
    // Only the name part is searched, so a point in a folder name leaves the name whole, and
    // "ARCH.TAR.GZ" gives "ARCH.TAR".
    return p == std::string::npos ? n : n.substr(0, p);
}

std::string pathWithoutExtension(std::string_view path) {
    return folderPart(path) + nameWithoutExtension(path);
}

std::string extension(std::string_view path) {
    std::string n = namePart(path);
    std::size_t p = n.rfind('.');
    return p == std::string::npos ? std::string() : n.substr(p + 1);
}

bool hasWildcard(std::string_view s) {
    return s.find('*') != std::string_view::npos || s.find('?') != std::string_view::npos;
}

std::string twoDigits(int n) {
    // The magnitude is padded and the sign is put back in front: -5 gives "-05", and 123 stays
    // "123".
    std::string s = std::to_string(n < 0 ? -n : n);
    if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
    return n < 0 ? "-" + s : s;
}

// Accepted characters are collected into digits and handed to strtod, so "1 2.5x" gives 12.5, and
// "- 5" gives -5.
double valOf(std::string_view s) {
    // Val skips blanks anywhere in the number and stops at the first other character.
    std::string digits;
    std::size_t i = 0;
    auto skip = [&] { while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i; };
    skip();
    // "&H1F" gives 31 and "&O17" gives 15. Blanks after the prefix are not skipped, and no digits
    // or more than 16 digits give 0.
    if (i + 1 < s.size() && s[i] == '&' && (s[i + 1] == 'H' || s[i + 1] == 'h' || s[i + 1] == 'O' || s[i + 1] == 'o')) {
        int base = (s[i + 1] == 'H' || s[i + 1] == 'h') ? 16 : 8;
        i += 2;
        std::string num;
        while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])) &&
               (base == 16 || (s[i] >= '0' && s[i] <= '7')))
            num += s[i++];
        if (num.empty() || num.size() > 16) return 0;
        return static_cast<double>(std::strtoll(num.c_str(), nullptr, base));
    }
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) digits += s[i++];
    bool seenDigit = false, seenPoint = false;
    for (;; ++i) {
        skip();
        if (i >= s.size()) break;
        char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
            seenDigit = true;
        } else if (c == '.' && !seenPoint) {
            digits += c;
            seenPoint = true;
        } else {
            break;
        }
    }
    // Text with no digit, such as "-." or "x", gives 0.
    if (!seenDigit) return 0;
    // Exponent part.
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        std::string ex = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ex += s[j++];
        std::size_t k = j;
        while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ex += s[k++];
        if (k > j) digits += ex;
    }
    double v = std::strtod(digits.c_str(), nullptr);
    // An overflowing result such as "1E999" comes back infinite and is returned as 0.
    return std::isfinite(v) ? v : 0;
}

std::optional<bool> toBool(std::string_view s) {
    std::string t = trimAll(s);
    // The words True and False are checked before the numeric parse. After that, the whole trimmed
    // text must be a finite number: "1x" gives nullopt and "0.0" gives false.
    if (iequals(t, "true")) return true;
    if (iequals(t, "false")) return false;
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v != 0;
}

std::optional<long> wholeNumber(std::string_view s) {
    std::string t = trimAll(s);
    const char* b = t.data();
    const char* e = t.data() + t.size();
    // std::from_chars does not accept a leading '+', so it is skipped by hand. A lone "+" or a
    // blank text then gives nullopt.
    if (b != e && *b == '+') ++b;
    if (b == e) return std::nullopt;
    long v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    // Out-of-range values fail through ec, and p != e rejects trailing text such as "12a" or
    // "1.5".
    if (ec != std::errc() || p != e) return std::nullopt;
    return v;
}

}  // namespace tess
