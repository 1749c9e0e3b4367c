// machine.ini: the drive map, the Windows folder and the environment overlay, and the
// path translations every later step relies on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "platform/files.h"
#include "platform/machine.h"

using namespace tess;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A program folder of its own: the shared one keeps its machine.ini.
    static const fuzz::fs::path folder = [] {
        fuzz::fs::path p = fuzz::root() / "mini";
        fuzz::fs::create_directories(p);
        return p;
    }();
    fuzz::writeFile(folder / "machine.ini", fuzz::bytes(data, size));

    std::vector<std::string> problems;
    platform::Machine m = platform::Machine::load(folder, problems);

    char previous = 0;
    for (const auto& d : m.drives()) {
        if (d.letter < 'A' || d.letter > 'Z' || d.letter <= previous)
            fuzz::fail("drive letters not unique upper-case letters in order");
        previous = d.letter;
        if (!d.host.is_absolute()) fuzz::fail("drive folder not absolute");
    }
    if (!m.drives().empty() && m.currentDirectory().empty()) fuzz::fail("no current folder");

    (void)m.programFolderDos();
    // The folders start-up takes from this file, as DOS paths of any shape. Looking a path
    // up reads folders only; nothing on the host changes.
    std::vector<std::string> paths{m.windowsDirectory(), "C:\\WINDOWS\\WIN.INI", "\\MSDOS.SYS", "A:..\\X"};
    for (const char* name : {"winbootdir", "TMP", "TEMP"})
        if (auto v = m.getEnv(name)) paths.push_back(*v);
    for (const std::string& dos : paths) {
        if (auto host = m.toHost(dos)) (void)m.toDos(*host);
        (void)platform::shortPath(m, dos);
    }
    // A relative Windows folder is taken from the current folder before the change.
    const auto windows = m.toHost(m.windowsDirectory());
    if (m.setCurrentDirectory(m.windowsDirectory())) {
        if (m.toHost(m.currentDirectory()) != windows)
            fuzz::fail("the current folder is not the folder it was set to");
        (void)m.toHost("..\\SYSTEM.INI");
    }
    return 0;
}
