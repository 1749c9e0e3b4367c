// machine.ini: the drive map, the Windows folder and the environment overlay, and the
// path translations every later step relies on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_machine.h"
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
    (void)m.getEnv("winbootdir");
    (void)m.getEnv("TMP");
    // Looking a path up reads folders only; nothing on the host changes.
    for (const char* dos : {"C:\\WINDOWS\\WIN.INI", "\\MSDOS.SYS", "A:..\\X", "Z:\\"}) {
        auto host = m.toHost(dos);
        if (host) (void)m.toDos(*host);
    }
    (void)m.toHost(m.windowsDirectory());
    return 0;
}
