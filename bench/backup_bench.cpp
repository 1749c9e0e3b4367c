// Whole-process time of a system backup and of a restore of the demo machine, per
// compressor: staging, one compressor run per file, the listing check, the record;
// then unpacking every file and copying it back (registry files as "~" copies).
//
// Usage: backup_bench [runs]   (the DOS tool stand-in is taken from beside the
// program in the build tree, or from $TESSARON_DOS_TOOL)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "operations/backup.h"
#include "operations/startup.h"
#include "platform/machine.h"
#include "settings/state.h"
#include "support/bench_machine.h"
#include "util/console_ui.h"

namespace fs = std::filesystem;

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Takes the vector by copy, so sorting leaves the caller's samples alone. With an even count it
// gives the upper middle: {40, 10, 30, 20} sorts to {10, 20, 30, 40} and yields 30. With no
// samples it gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // A count that atoi cannot read gives 0 and is raised to 1, so there is at least one run; with
    // no argument there are 5.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The environment variable wins. Otherwise the tool is looked for under src, two folders above
    // the running program, which is found through /proc/self/exe.
    fs::path tool = std::getenv("TESSARON_DOS_TOOL") ? fs::path(std::getenv("TESSARON_DOS_TOOL"))
                                                      : fs::canonical("/proc/self/exe").parent_path().parent_path() /
                                                            "src" / "tessaron-dos";
    if (!fs::exists(tool)) {
        std::fprintf(stderr, "DOS tool stand-in not found: %s\n", tool.c_str());
        return 1;
    }
    std::printf("system backup and restore of the demo machine, median of %d runs\n", runs);
    std::printf("%-6s %12s %12s %14s\n", "tool", "backup ms", "restore ms", "archive bytes");
    // Each compressor gets its own freshly made demo machine, which is removed again after its
    // row, so no archive or catalogue entry of one is seen by the other.
    for (const auto comp : {tess::CompressionType::Lha, tess::CompressionType::Pkzip}) {
        const fs::path root = tess::bench::makeDemoMachine();
        if (root.empty()) return 1;
        std::vector<std::string> problems;
        tess::platform::Machine machine = tess::platform::Machine::load(root / "prog", problems);
        // Everything the interface writes gathers here and is shown only when a backup or restore
        // fails.
        std::ostringstream sink;
        tess::ConsoleUi ui(sink);
        tess::ProgramState st(machine, ui);
        st.dosToolPath = tool;
        st.unattended = false;
        if (!tess::startUp(st)) return 1;
        tess::bench::useDemoFolders(st);
        st.opt.compType = comp;
        st.opt.maxBak = 20;
        std::vector<double> backup, restore;
        std::uintmax_t bytes = 0;
        for (int r = 0; r < runs; ++r) {
            // Called before the timer starts, so its cost stays out of the backup figure.
            tess::New_Name(st);
            auto t0 = std::chrono::steady_clock::now();
            if (!tess::StartBackup(st, tess::BackupKind::SystemFiles)) {
                std::fprintf(stderr, "backup failed:\n%s\n", sink.str().c_str());
                return 1;
            }
            backup.push_back(msSince(t0));
            // The first slot in the catalogue's order is the one sized and restored, and at()
            // throws on an empty catalogue. The size is overwritten each run, so the printed bytes
            // are the last run's.
            const int slot = st.cat.order.at(0);
            bytes = fs::file_size(root / "c" / "BACKUP" / st.cat.records.at(static_cast<std::size_t>(slot)).Name);
            // Set before the restore timer starts, so choosing the slot is not counted.
            st.main.selectedSlot = slot;
            t0 = std::chrono::steady_clock::now();
            if (!tess::Click_cmdRestore(st)) {
                std::fprintf(stderr, "restore failed:\n%s\n", sink.str().c_str());
                return 1;
            }
            restore.push_back(msSince(t0));
        }
        std::printf("%-6s %12.1f %12.1f %14ju\n", comp == tess::CompressionType::Lha ? "LHA" : "PKZIP", median(backup),
                    median(restore), bytes);
        fs::remove_all(root);
    }
    return 0;
}
