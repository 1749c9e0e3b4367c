#pragma once
// What the DOS tool stand-ins share: which tool the executable is playing, the machine and
// current folder it works in, command-line switches, file names inside archives,
// and files written through a temporary name.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_format.h"
#include "platform/atomic_file.h"
#include "platform/machine.h"

namespace tess::dos {

namespace fs = std::filesystem;

enum class Personality { PkZip, PkUnzip, Lha, Unknown };

// By the base name of argv[0], without case and without ".exe" / ".com".
Personality personalityOf(std::string_view argv0);

// The machine, its current DOS folder and the output streams of one run.
class HostFiles;
struct Context {
    platform::Machine machine;
    std::ostream& out;
    std::ostream& err;
    // The host files of the run's DOS paths (image_files.h); set by the tool's main.
    HostFiles* files = nullptr;
};

// Builds the machine from TESSARON_HOME (else the folder the executable was started from)
// and the current folder from TESSARON_CWD (else the host current directory). nullopt after
// writing the reason to err.
std::optional<Context> loadContext(Personality who, std::string_view argv0, std::ostream& out,
                                   std::ostream& err);

// Splits arguments into switches (leading '-' or '/', the mark removed) and operands.
struct CommandLine {
    std::vector<std::string> switches;
    std::vector<std::string> operands;
};
CommandLine splitArguments(const std::vector<std::string>& args);

std::string upperAscii(std::string_view s);
bool sameName(std::string_view a, std::string_view b);  // as DOS compares names
// DOS wildcards, '*' and '?', without regard to case; "*.*" matches every name.
bool wildMatch(std::string_view pattern, std::string_view name);
bool hasWildcards(std::string_view s);

// Splits a DOS path into its folder (with trailing backslash, or empty) and last component.
std::pair<std::string, std::string> splitDosPath(std::string_view path);
// Appends a default extension when the last component has none ("X" -> "X.ZIP").
std::string withDefaultExtension(std::string_view path, std::string_view ext);

// The name an archive entry is extracted under: its last component. nullopt for a name the
// program's own extraction refuses too (platform::entryPath): one that could leave the
// extraction folder or that a FAT drive cannot hold.
std::optional<std::string> extractionName(std::string_view entryName);

// "Disk full" style text for an errno value.
std::string describeErrno(int e);

// The files one extraction writes, committed to disk some at a time (platform::AtomicBatch)
// instead of each on its own. A file's line goes to `out` only once the file is in place; a
// file whose late commit failed goes to `failed` instead, which reports it as the tool
// reports a file it could not write and returns the exit status that failure deserves.
class ExtractedFiles {
public:
    using Failed = std::function<int(const std::string& label, int error)>;
    ExtractedFiles(std::ostream& out, Failed failed) : out_(out), failed_(std::move(failed)) {}
    ExtractedFiles(const ExtractedFiles&) = delete;
    ExtractedFiles& operator=(const ExtractedFiles&) = delete;

    // A written file; label names it to `failed`, line is what the tool shows for it.
    void add(std::unique_ptr<platform::AtomicFile> file, std::string label, std::string line);
    // A file for this target waits (flush before looking at the target).
    bool holds(const fs::path& target) const { return batch_.holds(target); }
    bool holds(const fs::path& target, const platform::TargetLook& look) const { return batch_.holds(target, look); }
    // Commits what waits; the worst status `failed` returned, 0 when nothing failed.
    int flush();

private:
    struct Waiting {
        std::string label, line;
    };
    std::ostream& out_;
    Failed failed_;
    platform::AtomicBatch batch_;
    std::vector<Waiting> waiting_;
};

}  // namespace tess::dos
