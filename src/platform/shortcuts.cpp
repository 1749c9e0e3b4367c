/*
 * Writes and reads shortcuts as freedesktop desktop entries and finds the XDG folders that hold
 * them. createLink builds the Exec command with quoteExecArg and then escapes it as a value with
 * escapeValue; getLinkInfo undoes the two layers in reverse order, with unescapeValue and then
 * splitExec with nextExecWord. folderId and sameProgramFolder both compare paths after
 * weakly_canonical and trailing-slash trimming.
 */
#include "platform/shortcuts.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/files.h"

namespace tess::platform {

namespace {

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

fs::path homeFolder() { return envValue("HOME"); }

fs::path configHome() {
    std::string x = envValue("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory spec requires, and the home
    // fallback is used.
    if (!x.empty() && fs::path(x).is_absolute()) return x;
    fs::path h = homeFolder();
    return h.empty() ? fs::path() : h / ".config";
}

// A desktop-entry value: \s \n \t \r \\ are escapes.
std::string escapeValue(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    // Only a leading blank needs \s, because getLinkInfo, like other readers, drops blanks after
    // "=".
    if (!out.empty() && out.front() == ' ') out = "\\s" + out.substr(1);
    return out;
}

std::string unescapeValue(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            switch (n) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            // An unknown escape keeps just its character, so "\\" gives one backslash and "\x"
            // gives "x"; a trailing lone backslash stays.
            default: out += n;
            }
        } else {
            out += s[i];
        }
    }
    return out;
}

// An Exec argument in double quotes: the format reserves '"', '`', '$' and '\\'
// inside quotes (escaped by a backslash) and '%' everywhere (written "%%").
std::string quoteExecArg(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // For example, a"b%c becomes "a\"b%%c".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
        if (c == '%') out += '%';
    }
    return out + "\"";
}

std::string unescapePercent(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
    }
    return out;
}

// The next word of an Exec value from `i`, quotes and escapes removed.
bool nextExecWord(const std::string& exec, std::size_t& i, std::string& word) {
    // On return, i is past the word, or at the end of the text when no word is left or a quote is
    // unclosed.
    i = exec.find_first_not_of(" \t", i);
    if (i == std::string::npos) {
        i = exec.size();
        return false;
    }
    word.clear();
    if (exec[i] == '"') {
        ++i;
        for (; i < exec.size(); ++i) {
            // Inside quotes a backslash takes the next character as it is; %% pairs are folded
            // only once the quote closes.
            if (exec[i] == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (exec[i] == '"') {
                ++i;
                word = unescapePercent(word);
                return true;
            } else {
                word += exec[i];
            }
        }
        return false;  // no closing quote
    }
    // A word without quotes keeps its backslashes; only %% is folded.
    std::size_t end = exec.find_first_of(" \t", i);
    if (end == std::string::npos) end = exec.size();
    word = unescapePercent(exec.substr(i, end - i));
    i = end;
    return true;
}

// Splits an Exec value into the program folder an env in front sets, the program
// and the text after it.
bool splitExec(const std::string& exec, std::string& programFolder, std::string& program, std::string& rest) {
    std::size_t i = 0;
    if (!nextExecWord(exec, i, program)) return false;
    // For example, /usr/bin/env "TESSARON_HOME=/opt/t" "/opt/t/tessaron" -x gives folder /opt/t,
    // program /opt/t/tessaron and rest -x.
    if (fs::path(program).filename() == "env") {
        std::string word;
        while (nextExecWord(exec, i, word)) {
            auto eq = word.find('=');
            // The first word that is not a NAME=value assignment is the program; a word starting
            // with "=" also counts as the program.
            if (eq == std::string::npos || eq == 0) break;
            if (word.compare(0, eq, "TESSARON_HOME") == 0) programFolder = word.substr(eq + 1);
        }
        // When the words ran out, word still holds the last assignment or is empty, and the check
        // below rejects it.
        program = word;
        if (program.empty() || program.find('=') != std::string::npos) return false;
    }
    std::size_t from = exec.find_first_not_of(" \t", i);
    // The rest keeps its quotes; only %% is folded, and trailing blanks are dropped.
    rest = from == std::string::npos ? std::string() : unescapePercent(exec.substr(from));
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    return !program.empty();
}

}  // namespace

std::string folderId(const fs::path& programFolder) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(programFolder, ec);
    // When weakly_canonical fails, the absolute, lexically normal path is hashed instead.
    if (ec) p = fs::absolute(programFolder, ec).lexically_normal();
    std::string text = p.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // 32-bit FNV-1a offset basis and prime; "%08x" writes eight lower-case digits, which with the
    // terminator fill out[9].
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    char out[9];
    std::snprintf(out, sizeof out, "%08x", h);
    return out;
}

bool sameProgramFolder(const fs::path& a, const fs::path& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ea, eb;
    const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
    auto trimmed = [](fs::path p) {
        std::string t = p.lexically_normal().string();
        while (t.size() > 1 && t.back() == '/') t.pop_back();
        return t;
    };
    // A path whose canonical form failed is compared as given, after lexical normalizing.
    return trimmed(ea ? a : ca) == trimmed(eb ? b : cb);
}

fs::path xdgAutostartFolder() {
    fs::path c = configHome();
    return c.empty() ? fs::path() : c / "autostart";
}

fs::path xdgDesktopFolder() {
    fs::path home = homeFolder();
    auto expand = [&](std::string v) -> fs::path {
        // Only a leading $HOME is replaced, so "$HOME/Desktop" becomes the home folder followed by
        // /Desktop.
        if (v.rfind("$HOME", 0) == 0) return home.string() + v.substr(5);
        return v;
    };
    std::string d = envValue("XDG_DESKTOP_DIR");
    if (!d.empty()) return expand(d);
    fs::path dirs = configHome() / "user-dirs.dirs";
    std::ifstream in(dirs);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DESKTOP_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (!v.empty()) return expand(v);
    }
    return home.empty() ? fs::path() : home / "Desktop";
}

bool createLink(const fs::path& file, const LinkInfo& link, std::string* error) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    std::string exec;
    if (!link.programFolder.empty())
        exec = "/usr/bin/env " + quoteExecArg("TESSARON_HOME=" + link.programFolder) + " ";
    exec += quoteExecArg(link.target);
    if (!link.arguments.empty()) exec += " " + link.arguments;
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + escapeValue(link.description) +
                       "\nExec=" + escapeValue(exec) + "\nIcon=" + kProgramIcon + "\nTerminal=false\n";
    AtomicFile f(file, WriteMode::DefaultPermissions);
    // A launcher on the desktop runs only when executable; otherwise desktops ask first.
    f.setPermissions(0777 & ~processUmask());
    if (f.write(text.data(), text.size()) && f.commit()) return true;
    // EIO is used when the file left no error number.
    if (error) *error = sysErrorFromErrno(f.error() ? f.error() : EIO).description;
    return false;
}

std::optional<LinkInfo> getLinkInfo(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line, group;
    std::string type, name, exec;
    bool haveExec = false;
    while (std::getline(in, line)) {
        // Dropping the CR lets files with CRLF line ends read the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            group = line;
            continue;
        }
        // Only keys of the [Desktop Entry] group count; keys in later groups, such as actions, are
        // skipped.
        if (group != "[Desktop Entry]") continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string value = line.substr(eq + 1);
        std::size_t v = value.find_first_not_of(' ');
        value = v == std::string::npos ? std::string() : value.substr(v);
        // Keys must match exactly, so localized ones such as Name[de] are ignored; a repeated key
        // keeps its last value.
        if (key == "Type") type = value;
        else if (key == "Name") name = unescapeValue(value);
        else if (key == "Exec") {
            exec = unescapeValue(value);
            haveExec = true;
        }
    }
    // A missing Type is accepted; any type other than Application is not.
    if (!haveExec || (!type.empty() && type != "Application")) return std::nullopt;
    LinkInfo info;
    info.description = name;
    if (!splitExec(exec, info.programFolder, info.target, info.arguments)) return std::nullopt;
    return info;
}

}  // namespace tess::platform
