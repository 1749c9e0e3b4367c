#pragma once
// A throw-away machine in a temporary folder: a program folder with machine.ini
// and drive folders C: and A:, plus helpers to read and write host files.

#include <filesystem>
#include <string>

#include "platform/machine.h"

namespace tess::test {

namespace fs = std::filesystem;

class TempMachine {
public:
    // nt: Platform = nt instead of 9x. extraIni is appended to machine.ini.
    explicit TempMachine(bool nt = false, const std::string& extraIni = {});
    ~TempMachine();
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;

    const fs::path& root() const { return root_; }
    fs::path program() const { return root_ / "prog"; }
    fs::path drive(char letter) const;  // host folder of a drive
    platform::Machine& machine() { return machine_; }

    // Host helpers relative to the root.
    void write(const fs::path& rel, const std::string& bytes) const;
    std::string read(const fs::path& rel) const;

    // Machine reloaded from machine.ini (after a test changed it).
    void reload();

private:
    fs::path root_;
    platform::Machine machine_;
};

// Reads a whole host file; empty when missing.
std::string readHostFile(const fs::path& p);
void writeHostFile(const fs::path& p, const std::string& bytes);

// The text with every line end made CR LF, as the program writes files for DOS.
std::string crlfLines(const std::string& lf);

}  // namespace tess::test
