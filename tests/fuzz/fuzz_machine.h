#pragma once
// What the fuzz targets share: one throw-away machine per process, made on first use
// under TMPDIR, so no input ever reaches a real file. libFuzzer ends a run without the
// atexit handlers at times; scripts/fuzz removes the TMPDIR it gives the targets.
// The folder holds prog/ (the program folder, with machine.ini), c/ (C:, with
// WINDOWS\TEMP) and a/ (A:).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace tess::fuzz {

namespace fs = std::filesystem;

const fs::path& root();
fs::path programFolder();

// The machine as loaded from prog/machine.ini, once.
platform::Machine& machine();

// Empties the program folder except machine.ini, so that files one input made
// (settings copies, the registry file) cannot change how the next one runs.
void resetProgramFolder();

void writeFile(const fs::path& p, std::string_view bytes);

// Where console output goes: nowhere.
std::ostream& discard();

// Aborts with a message on stderr; libFuzzer then saves the input as a crash.
[[noreturn]] void fail(const char* what);

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tess::fuzz
