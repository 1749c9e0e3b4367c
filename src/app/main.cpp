// tessaron: start-up up to the catalogue; the windows need a display.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "operations/startup.h"
#include "platform/instance_lock.h"
#include "platform/machine.h"
#include "settings/state.h"
#include "util/console_ui.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace fs = std::filesystem;

namespace {

fs::path executablePath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

fs::path programFolder() {
    if (const char* home = std::getenv("TESSARON_HOME"); home && *home) return fs::absolute(home);
    return executablePath().parent_path();
}

bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    tess::ConsoleUi ui(std::cerr);

    fs::path prog = programFolder();
    std::error_code ec;
    if (prog.empty() || !fs::is_directory(prog, ec)) {
        ui.message(tess::Res(ui, tess::sid::NoProgramFolder, {{"|1", prog.string()}}),
                   tess::Res(ui, tess::sid::FatalErrorTitle), tess::Buttons::Ok, tess::Icon::Critical);
        return 2;
    }

    std::vector<std::string> problems;
    tess::platform::Machine machine = tess::platform::Machine::load(prog, problems);
    for (const auto& p : problems)
        ui.message(p, tess::Res(ui, tess::sid::MachineError), tess::Buttons::Ok, tess::Icon::Exclamation);

    tess::platform::InstanceLock lock(prog);
    if (!lock.held()) {
        std::string exe = executablePath().string();
        ui.message(tess::Res(ui, tess::sid::SecondCopy1) + "\"" + exe + "\"\n" +
                       tess::Res(ui, tess::sid::SecondCopy2) + "\n\n" +
                       tess::Res(ui, tess::sid::SecondCopy3) + "\n" +
                       tess::Res(ui, tess::sid::SecondCopy4),
                   tess::Res(ui, tess::sid::AlreadyRunningTitle), tess::Buttons::Ok, tess::Icon::Critical);
        return 3;
    }

    tess::ProgramState st(machine, ui);
    if (!tess::startUp(st)) return 1;

    if (!haveDisplay()) {
        std::cerr << "tessaron: " << tess::Res(ui, tess::sid::NeedsDisplay) << '\n';
        return 0;
    }
    std::cerr << "tessaron: " << tess::Res(ui, tess::sid::NoMainWindow) << '\n';
    return 0;
}
