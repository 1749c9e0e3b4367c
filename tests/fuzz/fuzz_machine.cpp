/*
 * Builds the throw-away machine that the fuzz targets share, and the helpers they use around it.
 * root() makes a temporary folder once per process and registers its removal at exit. machine()
 * lays out prog, c and a under that folder, writes a machine.ini mapping C:, A: and Z: onto them,
 * and loads it once, aborting on the first load problem. resetProgramFolder clears what one input
 * left behind. fail ends the run with abort so libFuzzer keeps the input.
 */
#include "fuzz_machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace tess::fuzz {

namespace {

// An 8.3 name is its own short name, so the DOS paths of the machine stay fixed.
fs::path makeRoot() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template is copied into a writable,
    // NUL-terminated buffer.
    std::string tmpl = (fs::temp_directory_path() / "tfXXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) fail("cannot create the temporary machine");
    return fs::path(buf.data());
}

// The error_code overload keeps a failed removal at exit from throwing.
void removeRoot() {
    std::error_code ec;
    fs::remove_all(root(), ec);
}

}  // namespace

const fs::path& root() {
    // The lambda runs on the first call only. The exit handler is registered once the folder
    // exists.
    static const fs::path r = [] {
        fs::path p = makeRoot();
        std::atexit(removeRoot);
        return p;
    }();
    return r;
}

fs::path programFolder() { return root() / "prog"; }

platform::Machine& machine() {
    // root() is called first, so the temporary folder and its exit handler exist before the layout
    // is written and loaded.
    static platform::Machine m = [] {
        const fs::path& r = root();
        fs::create_directories(r / "prog");
        fs::create_directories(r / "c" / "WINDOWS" / "TEMP");
        fs::create_directories(r / "a");
        writeFile(r / "prog" / "machine.ini",
                  "[Drives]\r\n"
                  "C = " + (r / "c").string() + ", fixed, WIN98\r\n"
                  "A = " + (r / "a").string() + ", removable\r\n"
                  "Z = /, fixed\r\n"
                  "[Windows]\r\nDirectory = C:\\WINDOWS\r\nPlatform = 9x\r\n"
                  "[Environment]\r\nTMP = C:\\WINDOWS\\TEMP\r\nTEMP =\r\nwinbootdir = C:\\WINDOWS\r\n");
        std::vector<std::string> problems;
        auto loaded = platform::Machine::load(r / "prog", problems);
        if (!problems.empty()) fail(problems.front().c_str());
        return loaded;
    }();
    return m;
}

void resetProgramFolder() {
    std::error_code ec;
    // With an error code, a missing or unreadable folder ends the loop without throwing;
    // machine.ini is kept so the loaded drive map stays valid.
    for (const auto& e : fs::directory_iterator(programFolder(), ec)) {
        if (e.path().filename() == "machine.ini") continue;
        fs::remove_all(e.path(), ec);
    }
}

void writeFile(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write into the temporary machine");
}

std::ostream& discard() {
    // A stream with no buffer sets badbit on each write, so everything written to it is dropped.
    static std::ostream sink(nullptr);
    return sink;
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    // abort rather than exit, so libFuzzer records the input as a crash.
    std::abort();
}

}  // namespace tess::fuzz
