/*
 * Builds a throw-away machine under a fresh temporary folder. machine.ini in prog maps C: and A:
 * to the host folders c and a, and Z: to the host root; the platform::Machine is then loaded from
 * that file. The constructor creates the root before writing and loading the ini, which relies on
 * root_ being declared before machine_. The destructor removes the whole tree. Free helpers read
 * and write host files byte for byte and turn LF line ends into CR LF.
 */
#include "support/temp_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace tess::test {

namespace {
fs::path makeRoot() {
    // A name that fits 8.3 is its own short name: the DOS paths of this machine then
    // stay the same while other tests create and remove folders beside it.
    std::string tmpl = (fs::temp_directory_path() / "tsXXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so the template is copied into a writable
    // NUL-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    return fs::path(buf.data());
}

platform::Machine loadMachine(const fs::path& prog) {
    std::vector<std::string> problems;
    auto m = platform::Machine::load(prog, problems);
    // Load problems fail the test without stopping it, and the machine is returned anyway.
    for (const auto& p : problems) ADD_FAILURE() << p;
    return m;
}

platform::Machine prepare(const fs::path& root, bool nt, const std::string& extraIni) {
    fs::create_directories(root / "prog");
    fs::create_directories(root / "c" / "WINDOWS" / "TEMP");
    fs::create_directories(root / "a");
    std::ostringstream ini;
    // Every line ends in CR LF, and extraIni is appended verbatim after the Environment section.
    ini << "[Drives]\r\n"
        << "C = " << (root / "c").string() << ", fixed, WIN98\r\n"
        << "A = " << (root / "a").string() << ", removable\r\n"
        << "Z = /, fixed\r\n"
        << "[Windows]\r\nDirectory = C:\\WINDOWS\r\nPlatform = " << (nt ? "nt" : "9x") << "\r\n"
        << "[Environment]\r\nTMP = C:\\WINDOWS\\TEMP\r\nTEMP =\r\nwinbootdir = C:\\WINDOWS\r\n"
        << extraIni;
    writeHostFile(root / "prog" / "machine.ini", ini.str());
    return loadMachine(root / "prog");
}
}  // namespace

TempMachine::TempMachine(bool nt, const std::string& extraIni)
    : root_(makeRoot()), machine_(prepare(root_, nt, extraIni)) {}

TempMachine::~TempMachine() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, ec);
}

fs::path TempMachine::drive(char letter) const {
    // 'C' and 'c' both give root/c, the folder that prepare created.
    return root_ / std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
}

void TempMachine::write(const fs::path& rel, const std::string& bytes) const {
    writeHostFile(root_ / rel, bytes);
}

std::string TempMachine::read(const fs::path& rel) const { return readHostFile(root_ / rel); }

void TempMachine::reload() { machine_ = loadMachine(program()); }

std::string readHostFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeHostFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string crlfLines(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        // A CR goes before every LF: "a\nb" gives "a\r\nb". An LF that already follows a CR still
        // gets another one.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace tess::test
