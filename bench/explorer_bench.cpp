// The group editor's pane: listing a folder of many files (beside `ls -l`), and
// scanning a custom archive of many entries into the backup tree.
//
//   explorer_bench [files] [entries]     default: 10000 files, 100000 entries

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "custom/explorer.h"
#include "custom/restore_pick_model.h"
#include "settings/state.h"
#include "support/bench_machine.h"
#include "util/console_ui.h"
#include "util/text.h"

namespace fs = std::filesystem;
using namespace tess;

namespace {

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    // Neither count is checked: an argument atoi cannot read gives 0 files or entries.
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int entries = argc > 2 ? std::atoi(argv[2]) : 100000;
    // The process id in the folder name keeps runs side by side apart; the whole tree is removed
    // at the end.
    const fs::path root = fs::temp_directory_path() / ("explorer_bench_" + std::to_string(::getpid()));
    const fs::path c = root / "c";
    fs::create_directories(c / "BIG");
    fs::create_directories(c / "BACKUP");
    fs::create_directories(root / "prog");
    // Describes the machine that Machine::load reads below: drive C is the folder c, a fixed
    // drive, with Windows in C:\WINDOWS, and lines end in CR LF.
    std::ofstream(root / "prog" / "machine.ini") << "[Drives]\r\nC = " << c.string()
                                                 << ", fixed\r\n[Windows]\r\nDirectory = C:\\WINDOWS\r\nPlatform = 9x\r\n";
    // Each file holds only its own number, so the listing figure depends on the count of entries,
    // not their size.
    for (int i = 0; i < files; ++i) std::ofstream(c / "BIG" / ("Document number " + std::to_string(i) + ".txt")) << i;

    std::vector<std::string> problems;
    platform::Machine machine = platform::Machine::load(root / "prog", problems);
    ConsoleUi ui(std::cerr);
    ProgramState st(machine, ui);
    st.opt.paths[PathCust] = "C:\\BACKUP\\";

    // A folder of many files, listed as the pane lists it.
    CExplorer ex(true, true);
    CComputer::Init(st, ex, kEditDisplayType);
    // Setting up the pane and expanding the first root stay outside the timing; only Select on
    // C:\BIG is measured.
    ex.Expand(ex.roots()[0]);
    const int big = ex.GetNodeFromPath("C:\\BIG");
    auto t0 = std::chrono::steady_clock::now();
    ex.Select(big);
    const double listMs = since(t0);
    t0 = std::chrono::steady_clock::now();
    // The ls -l figure includes starting a shell. Its listing is thrown away, and a non-zero
    // result marks the row as failed.
    const int lsRc = std::system(("ls -l '" + (c / "BIG").string() + "' > /dev/null").c_str());
    const double lsMs = since(t0);
    std::printf("folder of %d files: list %.1f ms (%zu entries); ls -l %.1f ms%s\n", files, listMs,
                ex.entries().size(), lsMs, lsRc == 0 ? "" : " (failed)");

    // A custom archive of many entries in 100 folders, scanned into the backup tree.
    const fs::path zipPath = c / "BACKUP" / "Cust01C.zip";
    // Built before the timer starts, so only reading it back is measured.
    bench::makeLargeCustomBackup(st, zipPath, entries);
    RestorePickModel model(st, 1, false);
    // This figure covers the scan, building the backup tree from it, and expanding its root and
    // C:\DATA.
    t0 = std::chrono::steady_clock::now();
    model.scan();
    CExplorer tree(true, false);
    CBackup::Init(model, st, tree);
    tree.Expand(tree.roots()[0]);
    const int data = tree.GetNodeFromPath("C:\\DATA");
    tree.Expand(data);
    const double scanMs = since(t0);
    t0 = std::chrono::steady_clock::now();
    // Listing one folder, F7 under DATA, is timed apart from the scan.
    tree.Select(tree.GetNodeFromPath("C:\\DATA\\F7"));
    const double folderMs = since(t0);
    std::printf("archive of %d entries: scan into the tree %.1f ms (%zu folders, %zu under DATA); "
                "one folder listed %.1f ms (%zu files)\n",
                entries, scanMs, model.scanned.folders.size(), tree.node(data).children.size(), folderMs,
                tree.entries().size());
    t0 = std::chrono::steady_clock::now();
    // Also counts starting a shell; errors are discarded along with the listing.
    const int unzipRc = std::system(("unzip -l '" + zipPath.string() + "' > /dev/null 2>&1").c_str());
    std::printf("unzip -l of the same archive: %.1f ms%s\n", since(t0), unzipRc == 0 ? "" : " (failed)");

    std::error_code ec;
    // The error_code form keeps a failed clean-up from throwing after the results are printed.
    fs::remove_all(root, ec);
    return 0;
}
