// The registry file (REGEDIT4 text): reading values, and writes that must read back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_machine.h"
#include "platform/registry.h"

using namespace tess;

namespace {
// The key that all reads and writes of the program's values below use.
const std::string kKey = "HKEY_LOCAL_MACHINE\\Software\\Corvane\\Tessaron\\CurrentVersion";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::fs::path file = fuzz::root() / "Tessaron.reg";
    fuzz::writeFile(file, fuzz::bytes(data, size));
    platform::RegistryFile reg(file);

    (void)reg.readString(kKey, "Path");
    (void)reg.readString(kKey, "");
    (void)reg.readString("HKEY_CURRENT_USER\\X\\", "a");

    // Backslashes and embedded quotes must be escaped in the file for the value to read back
    // unchanged.
    const std::string value = "C:\\Program Files\\\"Tessaron\"";
    // Both a named value and the default value (empty name) are tried. A refused write is skipped;
    // an accepted one must read back the same.
    for (const std::string name : {"Path", ""}) {
        if (!reg.writeString(kKey, name, value)) continue;
        if (reg.readString(kKey, name) != value) fuzz::fail("a written value does not read back");
    }
    (void)reg.deleteValue(kKey, "Path");
    return 0;
}
