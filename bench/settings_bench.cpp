// Loading and saving a large settings file: 99 groups of 200 entries and all 70
// catalogue slots in use.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/machine.h"
#include "platform/profile.h"
#include "settings/catalogue.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/console_ui.h"
#include "util/text.h"
#include "support/bench_machine.h"

namespace fs = std::filesystem;
using namespace tess;
using namespace tess::bench;

namespace {

constexpr int kRuns = 9;

// kRuns is odd, so the median is one middle value: with 9 sorted times it is index 4, the fifth.
double medianMs(const std::function<void()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        run();
        auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main() {
    std::string tmpl = (fs::temp_directory_path() / "tessaron-bench-XXXXXX").string();
    // The string's buffer is NUL-terminated and writable through data(), so mkdtemp fills in the
    // name in place.
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = tmpl;
    const fs::path prog = root / "prog";
    fs::create_directories(prog);
    std::vector<std::string> problems;
    // The problem list is not checked; the program folder is empty.
    platform::Machine machine = platform::Machine::load(prog, problems);
    std::ostringstream sink;
    // Messages go into a string stream instead of the terminal.
    ConsoleUi ui(sink);

    // The settings file.
    {
        // Options_Load comes before writeLargeSettings because the header requires options to be
        // loaded first. The scope ends before the file size is read, so that state is gone by
        // then.
        ProgramState st(machine, ui);
        prepareSettings(st);
        if (!Options_Load(st)) return 1;
        writeLargeSettings(st);
    }
    const auto size = fs::file_size(prog / "Tessaron.ini");

    int failures = 0;
    // Each run builds a new ProgramState, so no run reuses another run's loaded options. A failed
    // load or a group count other than kMaxGroups counts as a failure.
    const double loadMs = medianMs([&] {
        ProgramState st(machine, ui);
        prepareSettings(st);
        if (!Options_Load(st) || st.opt.groups.Count() != colCustom::kMaxGroups) ++failures;
    });
    const double catalogueMs = medianMs([&] {
        ProgramState st(machine, ui);
        prepareSettings(st);
        Options_Load(st);
        Bak_Info_Load(st);
        if (st.cat.order.size() != static_cast<std::size_t>(kMaxSlots)) ++failures;
    });

    // One state serves all nine saves. The difference in the write counter, divided by kRuns,
    // gives the average number of file writes per save.
    ProgramState st(machine, ui);
    prepareSettings(st);
    Options_Load(st);
    const long writesBefore = st.profiles.writesPerformed();
    const double saveMs = medianMs([&] { Options_Save(st); });
    const double writesPerSave = static_cast<double>(st.profiles.writesPerformed() - writesBefore) / kRuns;

    std::printf("settings file: %ju bytes, %d groups x 200 entries, %d catalogue slots\n",
                static_cast<std::uintmax_t>(size), colCustom::kMaxGroups, kMaxSlots);
    std::printf("Options_Load:                 %8.2f ms (median of %d)\n", loadMs, kRuns);
    std::printf("Options_Load + Bak_Info_Load: %8.2f ms (median of %d)\n", catalogueMs, kRuns);
    std::printf("Options_Save:                 %8.2f ms (median of %d)\n", saveMs, kRuns);
    std::printf("file writes per Options_Save: %.2f\n", writesPerSave);
    if (failures) std::printf("check failed in %d run(s)\n", failures);

    std::error_code ec;
    fs::remove_all(root, ec);
    // Any failed check makes the exit status 1, after the folder is removed.
    return failures ? 1 : 0;
}
