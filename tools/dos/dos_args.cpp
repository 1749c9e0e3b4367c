/*
 * Sets up the DOS-style tools that run as one binary under several names. personalityOf picks the
 * tool from the name it was started under. loadContext finds the program folder, loads its
 * machine, and sets the machine's current DOS directory from TESSARON_CWD or the host's current
 * folder. The remaining helpers split switches from operands and handle DOS names, paths and errno
 * texts. ExtractedFiles batches extracted files and prints each one's line only after the batch
 * has flushed, passing failures to failed_.
 */
#include "dos/dos_args.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/dos_names.h"
#include "platform/files.h"
#include "util/text.h"

namespace tess::dos {

namespace {

// Only ASCII letters are lowered, regardless of locale.
char lowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Drops the folder, lowers the name and removes one .exe or .com ending, so PKZIP.EXE and pkzip
// both give pkzip; a name that is only ".exe" keeps it.
std::string baseName(std::string_view argv0) {
    const std::string_view b = lastComponent(argv0);
    std::string s;
    for (char c : b) s += lowerChar(c);
    for (std::string_view ext : {".exe", ".com"}) {
        if (s.size() > ext.size() && s.compare(s.size() - ext.size(), ext.size(), ext) == 0) {
            s.resize(s.size() - ext.size());
            break;
        }
    }
    return s;
}

// The folder the program was started from, without following the link that names it: the
// stand-ins are links to one binary laid out in the program folder.
fs::path startFolder(Personality who, std::string_view argv0) {
    fs::path folder;
    // Only a name with a slash is resolved as a path; a bare name falls through to /proc/self/exe.
    if (argv0.find('/') != std::string_view::npos) {
        std::error_code ec;
        folder = fs::absolute(fs::path(std::string(argv0)), ec).parent_path();
    }
    if (folder.empty()) {
        std::error_code ec;
        fs::path self = fs::read_symlink("/proc/self/exe", ec);
        // If the link cannot be read, the current folder is used.
        folder = ec ? fs::current_path(ec) : self.parent_path();
    }
    // lha.exe lives in the program folder's Lha subfolder.
    if (who == Personality::Lha && sameName(folder.filename().string(), "Lha") &&
        !fs::exists(folder / "machine.ini"))
        folder = folder.parent_path();
    return folder;
}

}  // namespace

Personality personalityOf(std::string_view argv0) {
    const std::string b = baseName(argv0);
    if (b == "pkzip") return Personality::PkZip;
    if (b == "pkunzip") return Personality::PkUnzip;
    if (b == "lha") return Personality::Lha;
    return Personality::Unknown;
}

std::optional<Context> loadContext(Personality who, std::string_view argv0, std::ostream& out,
                                   std::ostream& err) {
    fs::path home;
    // A non-empty TESSARON_HOME overrides the start folder.
    if (const char* h = std::getenv("TESSARON_HOME"); h && *h) home = h;
    else home = startFolder(who, argv0);

    // Temporaries of a tool killed with the program are found through its journal there.
    platform::setTemporaryJournalFolder(home);
    std::vector<std::string> problems;  // machine.ini problems are the program's to report
    Context ctx{platform::Machine::load(home, problems), out, err};

    std::string cwd;
    // TESSARON_CWD is taken as a DOS path as it stands; otherwise the host folder is mapped to a
    // drive, and the tool stops if it lies on none.
    if (const char* c = std::getenv("TESSARON_CWD"); c && *c) {
        cwd = c;
    } else {
        std::error_code ec;
        fs::path here = fs::current_path(ec);
        // If current_path fails, the mapping is skipped and the message shows an empty path.
        auto dos = ec ? std::nullopt : ctx.machine.toDos(here);
        if (!dos) {
            err << "Current folder " << here.string() << " is on no drive of the machine\n";
            return std::nullopt;
        }
        cwd = *dos;
    }
    // Either source must name a directory the machine accepts, or loading fails.
    if (!ctx.machine.setCurrentDirectory(cwd)) {
        err << "Invalid current folder: " << cwd << "\n";
        return std::nullopt;
    }
    return ctx;
}

CommandLine splitArguments(const std::vector<std::string>& args) {
    CommandLine cl;
    for (const std::string& a : args) {
        // A leading - or / followed by at least one character makes a switch, stored without its
        // sign. A lone - or / is an operand, and empty arguments are dropped.
        if (a.size() >= 2 && (a[0] == '-' || a[0] == '/')) cl.switches.push_back(a.substr(1));
        else if (!a.empty()) cl.operands.push_back(a);
    }
    return cl;
}

std::string upperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

bool sameName(std::string_view a, std::string_view b) { return iequals(a, b); }

bool hasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool wildMatch(std::string_view pattern, std::string_view name) { return platform::dosMatch(pattern, name); }

std::pair<std::string, std::string> splitDosPath(std::string_view path) {
    std::size_t cut = path.find_last_of("\\/");
    // With no separator, a drive prefix such as A:NAME splits after the colon.
    if (cut == std::string_view::npos && path.size() >= 2 && path[1] == ':') cut = 1;
    if (cut == std::string_view::npos) return {std::string(), std::string(path)};
    std::string folder(path.substr(0, cut + 1));
    // A trailing forward slash in the folder becomes a backslash; slashes inside it stay.
    if (folder.back() == '/') folder.back() = '\\';
    return {folder, std::string(path.substr(cut + 1))};
}

std::string withDefaultExtension(std::string_view path, std::string_view ext) {
    auto [folder, name] = splitDosPath(path);
    if (name.empty() || name.find('.') != std::string::npos) return std::string(path);
    return std::string(path) + std::string(ext);
}

std::optional<std::string> extractionName(std::string_view entryName) {
    auto path = platform::entryPath(entryName);
    if (!path) return std::nullopt;
    // Keeps only the last component of the checked entry path, dropping any folders stored in the
    // entry.
    return namePart(*path);
}

std::string describeErrno(int e) {
    switch (e) {
    case ENOSPC:
    case EDQUOT: return "Disk full";
    case EACCES:
    case EPERM: return "Access denied";
    case EROFS: return "Disk is write-protected";
    case ENOENT: return "Path not found";
    // Other codes get the standard library's message text.
    default: return std::generic_category().message(e);
    }
}

// The label links the batch's failure reports back to the line waiting to print.
void ExtractedFiles::add(std::unique_ptr<platform::AtomicFile> file, std::string label, std::string line) {
    batch_.add(std::move(file), label);
    waiting_.push_back({std::move(label), std::move(line)});
}

int ExtractedFiles::flush() {
    // Everything handed over since the last flush is in place unless named here, also
    // what the batch committed on its own when it was full.
    std::map<std::string, int> failures;
    // For a repeated label, emplace keeps the first error.
    for (const platform::AtomicBatch::Failure& f : batch_.flush()) failures.emplace(f.label, f.error);
    int status = 0;
    // Lines print in the order they were added. The status is the highest value failed_ returns,
    // or 0 when nothing failed.
    for (const Waiting& w : waiting_) {
        auto it = failures.find(w.label);
        if (it == failures.end()) out_ << w.line;
        else status = std::max(status, failed_(w.label, it->second));
    }
    // Clearing ensures each line is printed or reported only once.
    waiting_.clear();
    return status;
}

}  // namespace tess::dos
