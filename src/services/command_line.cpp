/*
 * Splits DOS command lines into words. lex runs once with ">" as an ordinary character to spot a
 * leading "command.com /c". Only for such a line is the text after "/c" lexed again, this time
 * with ">" and ">>" as tokens, and each redirection is paired with the word that follows it.
 */
#include "services/command_line.h"

#include "util/text.h"

namespace tess {

namespace {

constexpr std::string_view kInterpreter = "command.com";

struct Token {
    std::string text;
    bool redirect = false;  // ">" or ">>"
    bool append = false;
    std::size_t end = 0;    // offset just past the token
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<Token> lex(std::string_view s, bool redirects) {
    std::vector<Token> out;
    std::size_t i = 0;
    for (;;) {
        while (i < s.size() && isBlank(s[i])) ++i;
        if (i >= s.size()) break;
        Token t;
        // With redirects on, ">" also ends a word, so dir>out gives dir, a redirection and out.
        if (redirects && s[i] == '>') {
            t.redirect = true;
            ++i;
            if (i < s.size() && s[i] == '>') {
                t.append = true;
                ++i;
            }
        } else {
            bool quoted = false;
            while (i < s.size()) {
                const char c = s[i];
                if (c == '"') {
                    // Quote marks toggle quoting and are dropped, so ab"c d"e is the single word
                    // "abc de".
                    quoted = !quoted;
                    ++i;
                    continue;
                }
                if (!quoted && (isBlank(c) || (redirects && c == '>'))) break;
                t.text += c;
                ++i;
            }
        }
        t.end = i;
        out.push_back(std::move(t));
    }
    return out;
}

// File name of a DOS path: what follows the last "\", "/" or drive colon.
std::string_view fileNameOf(std::string_view path) { return afterLast(path, "\\/:"); }

}  // namespace

std::optional<CommandLine> parseCommandLine(std::string_view line, std::string* problem) {
    CommandLine cl;
    std::vector<Token> tokens = lex(line, false);
    // Only the file name is compared, so C:\DOS\COMMAND.COM counts as the interpreter.
    const bool interpreted = tokens.size() >= 2 && iequals(fileNameOf(tokens[0].text), kInterpreter) &&
                             iequals(tokens[1].text, "/c");
    if (!interpreted) {
        for (auto& t : tokens) cl.words.push_back(std::move(t.text));
        return cl;
    }
    cl.viaInterpreter = true;
    cl.interpreter = tokens[0].text;
    // The second pass starts just after "/c", at the offset lex recorded for that token.
    const std::vector<Token> rest = lex(line.substr(tokens[1].end), true);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (!rest[i].redirect) {
            cl.words.push_back(rest[i].text);
            continue;
        }
        // A final ">", a ">" straight after another, or an empty quoted name such as > "" is
        // rejected.
        if (i + 1 >= rest.size() || rest[i + 1].redirect || rest[i + 1].text.empty()) {
            if (problem) *problem = "redirection without a file name";
            return std::nullopt;
        }
        // As with the interpreter, the last redirection is the one that counts.
        cl.redirect = rest[i + 1].text;
        cl.append = rest[i].append;
        ++i;
    }
    return cl;
}

std::optional<std::size_t> interpreterTailLength(std::string_view line) {
    const std::size_t at = ifind(line, kInterpreter);
    if (at == std::string_view::npos) return std::nullopt;
    // For "C:\COMMAND.COM /c dir", 21 characters long with the name at offset 3, this gives 21 - 3
    // - 11 = 7.
    return line.size() - at - kInterpreter.size();
}

}  // namespace tess
