/*
 * Loads the numbered string table built into the program and turns its entries into display text.
 * table() parses the embedded text once with parseStringTable, resText looks an id up in that map,
 * resSubstitute fills in placeholders, and Res chains the two and shows an error box when the id
 * has no entry. The parsed map lives in a function-local static, so only the first lookup pays for
 * parsing.
 */
#include "util/res.h"

#include <charconv>
#include <cstddef>

#include "util/string_ids.h"
#include "util/ui.h"

namespace tess::embedded {
extern const char strings_txt[];
extern const std::size_t strings_txt_size;
}  // namespace tess::embedded

namespace tess {

namespace {

// Guards against a pair whose replacements feed each other without end.
constexpr std::size_t kMaxTextSize = 1 << 20;
// Each placeholder stops after 1048576 replacements, or as soon as one more would push the text
// past 1048576 characters; any occurrences left are kept as they are.
constexpr std::size_t kMaxReplacements = 1 << 20;

// Fails on a backslash at the very end or one followed by anything but n, t or a backslash, so
// "a\q" makes the whole line malformed.
bool unescape(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i == in.size()) return false;
        switch (in[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

bool parseLine(std::string_view line, int& id, std::string& text) {
    const std::size_t tab = line.find('\t');
    if (tab == 0 || tab == std::string_view::npos) return false;
    const std::string_view num = line.substr(0, tab);
    // from_chars must use up the whole field and the id must not be negative, so "12x" and "-3"
    // are both rejected.
    const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), id);
    if (ec != std::errc() || end != num.data() + num.size() || id < 0) return false;
    return unescape(line.substr(tab + 1), text);
}

const StringTable& table() {
    static const StringTable t =
        parseStringTable(std::string_view(embedded::strings_txt, embedded::strings_txt_size));
    return t;
}

}  // namespace

StringTable parseStringTable(std::string_view text, std::vector<int>* malformedLines) {
    StringTable out;
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        // A checkout with CR LF line ends must not put a CR at the end of every text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        int id = 0;
        std::string value;
        if (!parseLine(line, id, value)) {
            if (malformedLines) malformedLines->push_back(lineNo);
            continue;
        }
        // emplace leaves an existing id untouched, which is how the first of two lines with the
        // same id wins.
        out.emplace(id, std::move(value));
    }
    return out;
}

std::optional<std::string> resText(int id) {
    const StringTable& t = table();
    const auto it = t.find(id);
    if (it == t.end()) return std::nullopt;
    return it->second;
}

std::string resSubstitute(std::string text, const ResArgs& args) {
    for (const auto& [placeholder, replacement] : args) {
        if (placeholder.empty()) continue;
        const bool selfReferring = replacement.find(placeholder) != std::string::npos;
        std::size_t from = 0;
        std::size_t count = 0;
        for (;;) {
            // With no self-reference, every search restarts at 0: "|1 of |1" with {"|1","5"}
            // becomes "5 of 5". With {"|1","|1|1"} the search resumes after the inserted text, so
            // "a|1" becomes "a|1|1" and the loop stops.
            const std::size_t pos = text.find(placeholder, selfReferring ? from : 0);
            if (pos == std::string::npos) break;
            if (++count > kMaxReplacements ||
                text.size() - placeholder.size() + replacement.size() > kMaxTextSize)
                break;
            text.replace(pos, placeholder.size(), replacement);
            from = pos + replacement.size();
        }
    }
    return text;
}

std::string Res(Ui& ui, int id, const ResArgs& args) {
    std::optional<std::string> text = resText(id);
    if (!text) {
        // The literal fallbacks keep the error box readable even when the table lacks the two
        // error entries themselves.
        ui.message(resText(sid::MissingResourceId).value_or("Missing Resource ID# ") + std::to_string(id),
                   resText(sid::ResourceErrorTitle).value_or("Resource Error"), Buttons::Ok, Icon::Information);
        return {};
    }
    return resSubstitute(std::move(*text), args);
}

}  // namespace tess
