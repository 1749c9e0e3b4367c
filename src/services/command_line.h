#pragma once
// Splitting the command lines the program hands to DOS: either
// "<interpreter> /c PROGRAM ARGS [> FILE]" or, in direct mode, "PROGRAM ARGS".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tess {

struct CommandLine {
    // The line went through the command interpreter ("command.com /c").
    bool viaInterpreter = false;
    std::string interpreter;         // its path as written
    std::vector<std::string> words;  // program, then its arguments; quotes removed
    std::string redirect;            // DOS path of "> FILE", empty when none
    bool append = false;             // ">>" rather than ">"
};

// Blank-separated words; a part in double quotes keeps its blanks and loses the
// quotes. Only an interpreter line has its "> FILE" / ">> FILE" taken off; in
// direct mode ">" is an ordinary character. nullopt (with the reason in problem)
// when a redirection names no file.
std::optional<CommandLine> parseCommandLine(std::string_view line, std::string* problem = nullptr);

// Number of characters after the first "command.com" (any case); nullopt when the
// line has none.
std::optional<std::size_t> interpreterTailLength(std::string_view line);

}  // namespace tess
