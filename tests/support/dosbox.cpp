/*
 * Runs DOS programs in DOSBox with no window and prepares and reads the files such tests use.
 * runDosBox writes a dosbox.conf into a fresh temporary folder, with mount lines for the drives
 * followed by the caller's batch lines and "exit", runs DOSBox under timeout, and collects its
 * status, run time and log before deleting the folder. withErrorLevel and errorLevelIn form a
 * pair: the first makes batch lines that write EL0 to ELn markers, and the second reads the
 * highest one back. dosboxMissing, findNoCase and mixedBytes support the tests around these runs.
 */
#include "support/dosbox.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "support/temp_machine.h"

namespace tess::test {

namespace {
// Empty PATH entries are skipped rather than read as the current folder; a program counts only
// when it is executable.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((fs::path(d) / program).c_str(), X_OK) == 0) return true;
    return false;
}
}  // namespace

// Checks run in order, so the first thing missing is what gets reported.
std::string dosboxMissing() {
    if (!onPath("dosbox")) return "dosbox is not installed (scripts/setup installs it)";
#ifndef TESSARON_DOS16_DIR
    return "bcc was not found when the build was configured: no DOS programs were built";
#else
    for (const char* p : {"PKUNZIP.EXE", "LHA.EXE"})
        if (!fs::exists(dos16Program(p))) return std::string("the build made no ") + p;
    return {};
#endif
}

fs::path dos16Program(const std::string& name) {
#ifdef TESSARON_DOS16_DIR
    return fs::path(TESSARON_DOS16_DIR) / name;
#else
    // Without the build setting, the path never exists, and dosboxMissing reports the DOS programs
    // as missing.
    return fs::path("/nonexistent") / name;
#endif
}

DosBoxRun runDosBox(const std::map<char, fs::path>& drives, const std::vector<std::string>& lines,
                    int timeoutSeconds) {
    DosBoxRun r;
    // mkdtemp replaces the XXXXXX in place, so it needs a writable NUL-terminated copy. If it
    // fails, the result keeps status -1, an empty log and zero seconds.
    std::string tmpl = (fs::temp_directory_path() / "dosboxXXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return r;
    const fs::path work(buf.data());
    std::ostringstream conf;
    // surface output and dummy SDL drivers: no window, no sound; cycles=max runs as fast as
    // the host allows.
    conf << "[sdl]\noutput=surface\n[dosbox]\nmemsize=16\n[cpu]\ncycles=max\n"
         << "[mixer]\nnosound=true\n[autoexec]\n";
    for (const auto& [letter, folder] : drives) {
        std::error_code ec;
        // A hard-disk image: whole cylinders of 16 heads and 63 sectors of 512 bytes.
        if (fs::is_regular_file(folder) && fs::file_size(folder, ec) > 2'949'120)
            conf << "imgmount " << letter << ' ' << folder.string() << " -size 512,63,16,"
                 << fs::file_size(folder, ec) / (512 * 63 * 16) << '\n';
        else if (fs::is_regular_file(folder)) conf << "imgmount " << letter << ' ' << folder.string() << " -t floppy\n";
        else conf << "mount " << letter << ' ' << folder.string() << (letter == 'A' ? " -t floppy" : "") << '\n';
    }
    for (const auto& l : lines) conf << l << '\n';
    // The final exit ends DOSBox after the last batch line instead of leaving it at a prompt until
    // the time limit.
    conf << "exit\n";
    writeHostFile(work / "dosbox.conf", conf.str());
    // HOME points into the temporary folder, so anything DOSBox keeps under HOME is removed with
    // it. timeout ends a run that is over the limit with status 124.
    const std::string cmd = "cd '" + work.string() + "' && HOME='" + work.string() +
                            "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " +
                            std::to_string(timeoutSeconds) + " dosbox -conf dosbox.conf -exit >dosbox.log 2>&1 </dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.log = readHostFile(work / "dosbox.log");
    std::error_code ec;
    // Cleanup errors are ignored so that they cannot hide the result of the run.
    fs::remove_all(work, ec);
    return r;
}

std::vector<std::string> withErrorLevel(const std::string& command, const std::string& outFile,
                                        const std::string& levelFile) {
    std::vector<std::string> lines{command + " > " + outFile};
    // IF ERRORLEVEL n is true for the level n and above, so the highest line written is the
    // level. The shell opens a redirection even when the condition is false: ">" would empty
    // the file, ">>" leaves it as it is.
    for (int n = 0; n <= 9; ++n)
        lines.push_back("IF ERRORLEVEL " + std::to_string(n) + " ECHO EL" + std::to_string(n) + " >> " + levelFile);
    return lines;
}

int errorLevelIn(const std::string& text) {
    int level = -1;
    // Only a single digit after each "EL" is read, and the highest one found wins.
    for (auto at = text.find("EL"); at != std::string::npos; at = text.find("EL", at + 2))
        if (at + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 2])))
            level = std::max(level, text[at + 2] - '0');
    return level;
}

fs::path findNoCase(const fs::path& folder, const std::string& rel) {
    fs::path at = folder;
    std::stringstream parts(rel);
    for (std::string part; std::getline(parts, part, '/');) {
        fs::path next = at / part;
        // An exact name is used as it is. Otherwise every entry whose name matches ignoring case
        // is taken, so the last match in directory order wins. When nothing matches, the path
        // continues under the name as given and will not exist.
        if (!fs::exists(next) && fs::is_directory(at)) {
            for (const auto& e : fs::directory_iterator(at)) {
                const std::string n = e.path().filename().string();
                if (n.size() == part.size() &&
                    std::equal(n.begin(), n.end(), part.begin(), [](char a, char b) {
                        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
                    }))
                    next = e.path();
            }
        }
        at = next;
    }
    return at;
}

std::string mixedBytes(unsigned seed, std::size_t size) {
    // std::mt19937 is fully specified, so one seed gives the same bytes on every platform.
    std::mt19937 rng(seed);
    const char* const words[] = {"HKEY_LOCAL_MACHINE", "Software", "Microsoft", "Windows", "CurrentVersion",
                                 "RGKN", "C:\\WINDOWS\\SYSTEM", "\x01\x7f\xfe\x80"};
    std::string s = "CREG";
    s.reserve(size + 400);
    while (s.size() < size) {
        // About half the steps add a word, three in ten add 1 to 40 random bytes, and two in ten
        // copy 3 to 302 bytes from up to 30,000 bytes back. substr stops at the end of the string,
        // so a copy may be shorter than asked for.
        const unsigned k = rng() % 10;
        if (k < 5) {
            s += words[rng() % 8];
        } else if (k < 8) {
            for (unsigned n = 1 + rng() % 40; n; --n) s += static_cast<char>(rng());
        } else {
            const std::size_t back = 1 + rng() % std::min<std::size_t>(s.size(), 30000);
            s += s.substr(s.size() - back, 3 + rng() % 300);
        }
    }
    // The last step may run past size; truncation makes the length exact, and a size below 4 cuts
    // into "CREG".
    s.resize(size);
    return s;
}

}  // namespace tess::test
