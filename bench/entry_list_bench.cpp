// Lists that take many items at once, each item checked against all before it: the
// group editor's entry list (a folder's files added from the pane), the restore list
// (paths added, folders known from the scan), the skipped-files text of a custom
// backup, and the catalogue's look for archives it does not list in backup folders
// that hold that many files (a tenth of them archives of ours) and for the next free
// backup number among them. Each figure is the best of the runs.
//
//   entry_list_bench [items] [runs]     default: 100000 items, 3 runs

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "custom/custom_archives.h"
#include "custom/custom_groups_model.h"
#include "custom/restore_pick_model.h"
#include "settings/catalogue.h"
#include "settings/state.h"
#include "util/console_ui.h"
#include "util/text.h"

namespace fs = std::filesystem;
using namespace tess;

namespace {

double best(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
    double out = 1e300;
    for (int r = 0; r < runs; ++r) {
        prepare();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        out = std::min(out, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int items = std::max(1, argc > 1 ? std::atoi(argv[1]) : 100000);
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
    const fs::path root = fs::temp_directory_path() / ("entry_list_bench_" + std::to_string(::getpid()));
    const fs::path c = root / "c";
    fs::create_directories(c / "MANY");
    fs::create_directories(root / "prog");
    std::ofstream(root / "prog" / "machine.ini") << "[Drives]\r\nC = " << c.string()
                                                 << ", fixed\r\n[Windows]\r\nDirectory = C:\\WINDOWS\r\nPlatform = 9x\r\n";
    std::vector<CustomGroupsModel::Pick> picks;
    std::vector<std::string> paths;
    for (int i = 0; i < items; ++i) {
        const std::string name = "Document number " + std::to_string(i) + ".txt";
        std::ofstream(c / "MANY" / name) << i;
        picks.push_back({name, false});
        paths.push_back("C:\\MANY\\" + name);
    }
    std::vector<std::string> problems;
    platform::Machine machine = platform::Machine::load(root / "prog", problems);
    ConsoleUi ui(std::cerr);
    ProgramState st(machine, ui);
    st.opt.groups.Add().Name("Bench");

    for (const int n : {items / 10, items}) {
        const std::vector<CustomGroupsModel::Pick> some(picks.begin(), picks.begin() + n);
        std::unique_ptr<CustomGroupsModel> edit;
        std::size_t rows = 0;
        const double ms = best(
            runs, [&] { edit = std::make_unique<CustomGroupsModel>(st); },
            [&] {
                edit->addFromFolder("C:\\MANY", some, false);
                rows = edit->rows().size();
            });
        std::printf("group editor: %d files of a folder added: best %.1f ms (%zu rows)\n", n, ms, rows);
    }

    {
        std::unique_ptr<RestorePickModel> restore;
        std::size_t rows = 0;
        const double ms = best(
            runs, [&] { restore = std::make_unique<RestorePickModel>(st, 0, false); },
            [&] {
                restore->addPaths(paths);
                rows = restore->rows().size();
            });
        std::printf("restore list: %d paths added: best %.1f ms (%zu rows)\n", items, ms, rows);
    }

    {
        ZipArchive zip(st.machine);
        std::size_t length = 0;
        const double ms = best(
            runs, [&] { st.skippedFiles.clear(); },
            [&] {
                MainZipEvents ev(st, zip, "Backup");
                for (const std::string& p : paths) ev.skippedFile(p, SkipReason::CannotOpen);
                length = st.skippedFiles.size();
            });
        std::printf("skipped files: %d noted: best %.1f ms (%zu characters)\n", items, ms, length);
    }

    {
        // Backup folders of many files: mostly the user's, every tenth one of our
        // archive names (numbers and drives repeat, as the names allow only so many).
        fs::create_directories(c / "BAK");
        fs::create_directories(c / "CUST");
        for (int i = 0; i < items; ++i) {
            if (i % 10 == 0) {
                const std::string two = twoDigits((i / 10) % 100);
                const char drive = static_cast<char>('C' + (i / 1000) % 20);
                std::ofstream(c / "CUST" / ("Cust" + two + drive + ".zip")) << i;
                std::ofstream(c / "BAK" / ("Backup" + two + ".lzh")) << i;
            } else {
                std::ofstream(c / "BAK" / ("Other file " + std::to_string(i) + ".dat")) << i;
                std::ofstream(c / "CUST" / ("Other file " + std::to_string(i) + ".dat")) << i;
            }
        }
        st.opt.paths[PathBak] = "C:\\BAK\\";
        st.opt.paths[PathCust] = "C:\\CUST\\";
        std::size_t unlisted = 0;
        const double ms = best(runs, [] {}, [&] { unlisted = unlistedArchives(st).size(); });
        std::printf("catalogue: backup folders of %d files each looked through: best %.1f ms (%zu unlisted archives)\n",
                    items, ms, unlisted);
        // Every number has archives there: the whole round is looked at.
        int free = 0;
        const double numberMs = best(runs, [] {}, [&] { free = freeBackupNumber(st, 0); });
        std::printf("catalogue: next free backup number among them: best %.1f ms (%d)\n", numberMs, free);
    }

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
