/*
 * Reads and edits a REGEDIT4 text file. Each call loads the whole file as lines and finds the
 * first [key] header, ignoring case, then scans the lines up to the next header for a matching
 * value line. A write saves every line back with CR LF ends. Lines that are not string value lines
 * stay untouched, so comments and dword or hex values survive a write.
 */
#include "platform/registry.h"

#include <cerrno>
#include <vector>

#include "platform/detail.h"
#include "platform/files.h"

namespace tess::platform {

using detail::iequals;
using detail::trimBlanks;

namespace {

// A quoted REGEDIT4 string starting at s[0] == '"'; end is set past the closing
// quote. nullopt when it is not closed.
std::optional<std::string> unquote(std::string_view s, std::size_t& end) {
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        // A backslash makes the next character literal, so the quoted text a\"b gives a"b.
        if (s[i] == '\\' && i + 1 < s.size()) {
            out += s[++i];
        } else if (s[i] == '"') {
            end = i + 1;
            return out;
        } else {
            out += s[i];
        }
    }
    return std::nullopt;
}

std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct ValueLine {
    bool isDefault = false;  // @=
    std::string name;
    std::optional<std::string> text;  // nullopt: not a string value (dword:, hex:)
};

std::optional<ValueLine> parseValue(std::string_view line) {
    std::string_view t = trimBlanks(line);
    ValueLine v;
    std::size_t end = 0;
    if (!t.empty() && t.front() == '@') {
        v.isDefault = true;
        end = 1;
    } else if (!t.empty() && t.front() == '"') {
        auto n = unquote(t, end);
        if (!n) return std::nullopt;
        v.name = *n;
    } else {
        return std::nullopt;
    }
    std::string_view rest = trimBlanks(t.substr(end));
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    rest = trimBlanks(rest.substr(1));
    if (!rest.empty() && rest.front() == '"') {
        std::size_t vend = 0;
        auto s = unquote(rest, vend);
        // text is set only for one closed quoted string with nothing after it. Other right sides
        // still parse as a value line with no text, so readString gives nullopt for them while
        // writeString can still find and replace them.
        if (s && trimBlanks(rest.substr(vend)).empty()) v.text = *s;
    }
    return v;
}

bool sameName(const ValueLine& v, const std::string& name) {
    // An empty name matches only @, and a line named "" matches no request.
    return name.empty() ? v.isDefault : (!v.isDefault && iequals(v.name, name));
}

std::string normalKey(std::string_view k) {
    k = trimBlanks(k);
    while (!k.empty() && k.back() == '\\') k.remove_suffix(1);
    return std::string(k);
}

std::optional<std::string> headerKey(std::string_view line) {
    std::string_view t = trimBlanks(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
    return normalKey(t.substr(1, t.size() - 2));
}

// Lines of the file; a missing file is an empty registry. nullopt: unreadable.
std::optional<std::vector<std::string>> load(const std::filesystem::path& file) {
    int err = 0;
    auto text = detail::readTextFile(file, err);
    if (!text) {
        // Only a missing file counts as empty. Any other read error gives nullopt, so a write
        // never replaces a file it could not read.
        if (err == ENOENT) return std::vector<std::string>{};
        return std::nullopt;
    }
    return detail::splitLines(*text);
}

// [first, last) of the lines after the header of key; first == 0 when absent.
std::pair<std::size_t, std::size_t> findKey(const std::vector<std::string>& lines,
                                            const std::string& key) {
    const std::string want = normalKey(key);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto h = headerKey(lines[i]);
        if (!h || !iequals(*h, want)) continue;
        std::size_t j = i + 1;
        while (j < lines.size() && !headerKey(lines[j])) ++j;
        // first is at least 1 when the header exists, which lets 0 mark absence.
        return {i + 1, j};
    }
    return {0, 0};
}

bool save(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out.append(l).append("\r\n");
    return !writeFileAtomic(file, out);
}

// A CR, LF or NUL would split or break the one-line entry, so writeString refuses them.
bool singleLine(const std::string& s) { return s.find_first_of("\r\n", 0) == std::string::npos && s.find('\0') == std::string::npos; }

}  // namespace

RegistryFile::RegistryFile(std::filesystem::path hostFile) : file_(std::move(hostFile)) {}

std::optional<std::string> RegistryFile::readString(const std::string& key,
                                                    const std::string& name) const {
    auto lines = load(file_);
    if (!lines) return std::nullopt;
    auto [first, last] = findKey(*lines, key);
    for (std::size_t i = first; first && i < last; ++i) {
        auto v = parseValue((*lines)[i]);
        // The first matching line wins, even one without string text.
        if (v && sameName(*v, name)) return v->text;
    }
    return std::nullopt;
}

bool RegistryFile::writeString(const std::string& key, const std::string& name,
                               const std::string& value) {
    if (!singleLine(key) || !singleLine(name) || !singleLine(value) || normalKey(key).empty())
        return false;
    auto lines = load(file_);
    if (!lines) return false;
    // The seed keeps lines non-empty, which makes the back() call below valid.
    if (lines->empty()) *lines = {"REGEDIT4", ""};
    const std::string line = (name.empty() ? std::string("@") : quote(name)) + "=" + quote(value);
    auto [first, last] = findKey(*lines, key);
    if (first) {
        // The new line goes right after the key's last value line, so it lands ahead of any
        // trailing blank or comment lines. For example, with the header at 3, values at 4 and 5
        // and a blank at 6, insertAt becomes 6.
        std::size_t insertAt = first;
        for (std::size_t i = first; i < last; ++i) {
            auto v = parseValue((*lines)[i]);
            if (!v) continue;
            if (sameName(*v, name)) {
                (*lines)[i] = line;
                return save(file_, *lines);
            }
            insertAt = i + 1;
        }
        lines->insert(lines->begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    } else {
        // A new key is set off by one blank line before it and one after it.
        if (!trimBlanks(lines->back()).empty()) lines->emplace_back();
        std::string header = "[";
        header.append(normalKey(key)).append("]");
        lines->push_back(std::move(header));
        lines->push_back(line);
        lines->emplace_back();
    }
    return save(file_, *lines);
}

bool RegistryFile::deleteValue(const std::string& key, const std::string& name) {
    auto lines = load(file_);
    if (!lines) return false;
    auto [first, last] = findKey(*lines, key);
    for (std::size_t i = first; first && i < last; ++i) {
        auto v = parseValue((*lines)[i]);
        if (v && sameName(*v, name)) {
            // Only the first match is removed, so a duplicate further down would be read next.
            lines->erase(lines->begin() + static_cast<std::ptrdiff_t>(i));
            return save(file_, *lines);
        }
    }
    // An absent value also gives false.
    return false;
}

}  // namespace tess::platform
