#pragma once
// DOSBox without a display, for tests that run real DOS programs: drive letters mounted on
// host folders, batch lines run from the autoexec section, DOSBox gone when they are done.
// Also where our own 16-bit DOS programs were built.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tess::test {

namespace fs = std::filesystem;

// Why DOS programs cannot run here (DOSBox or our DOS programs missing), or empty.
std::string dosboxMissing();

// Our DOS program (PKUNZIP.EXE, LHA.EXE) as the build made it.
fs::path dos16Program(const std::string& name);

struct DosBoxRun {
    int status = -1;       // DOSBox's exit status; 124 when it was stopped by the time limit
    double seconds = 0;    // wall-clock time of the run
    std::string log;       // what DOSBox printed on the host side
};

// Mounts each drive (A: as a floppy; a file as a floppy image, or one larger than a
// floppy as a hard-disk image of whole 16-head, 63-sector cylinders) and runs the lines as the
// autoexec batch, then quits.
// DOSBox does not redirect the output of a whole batch file: lines that should leave a
// trace redirect their own output to a file on a mounted drive.
DosBoxRun runDosBox(const std::map<char, fs::path>& drives, const std::vector<std::string>& lines,
                    int timeoutSeconds = 300);

// Batch lines that run `command` with its output in `outFile` and then write the error
// level it left (0 to 9) as the lines "EL0" up to "EL<n>" to `levelFile` (a new file).
std::vector<std::string> withErrorLevel(const std::string& command, const std::string& outFile,
                                        const std::string& levelFile);

// The error level written by withErrorLevel's lines, or -1 when there is none.
int errorLevelIn(const std::string& text);

// A host file looked up by a DOS-style relative path whose letters may differ in case from
// the host name (DOS programs in DOSBox create upper-case names).
fs::path findNoCase(const fs::path& folder, const std::string& rel);

// Bytes like a registry file: names, small binary records, noise and repeats of earlier
// stretches (so the compressors find both matches and incompressible runs).
std::string mixedBytes(unsigned seed, std::size_t size);

}  // namespace tess::test
