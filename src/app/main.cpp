// tessaron: start-up up to the catalogue, then the main window when there is a
// display, else the command-line backup or restore without one; "--rescue" makes
// the rescue diskette without a window.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>

#include "gui/frm_first_run.h"
#include "gui/frm_main.h"
#include "gui/qt_ui.h"
#include "operations/backup.h"
#include "operations/busy_scope.h"
#include "operations/command_line_args.h"
#include "operations/first_run.h"
#include "operations/main_window.h"
#include "operations/startup.h"
#include "operations/unattended.h"
#include "dialogs/machine_paths.h"
#include "options/startup_options.h"
#include "platform/display.h"
#include "platform/install_layout.h"
#include "platform/instance_lock.h"
#include "platform/local_time.h"
#include "platform/start_again.h"
#include "platform/machine.h"
#include "services/crash_filter.h"
#include "settings/log.h"
#include "settings/state.h"
#include "util/console_ui.h"
#include "util/res.h"
#include "util/string_ids.h"


namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
std::atomic<bool>* gCancelFlag = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "the Ctrl+C handler sets the cancel flag");

// Ctrl+C cancels the countdown, and a running backup at its next file.
extern "C" void onInterrupt(int) {
    gInterrupted = 1;
    if (gCancelFlag) gCancelFlag->store(true);
}

void catchInterrupt() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
}

void note(tess::Ui& ui, int id) { std::cerr << "tessaron: " << tess::Res(ui, id) << std::endl; }

tess::platform::Machine loadMachine(tess::Ui& ui, const fs::path& prog) {
    std::vector<std::string> problems;
    tess::platform::Machine m = tess::platform::Machine::load(prog, problems);
    for (const auto& p : problems)
        ui.message(p, tess::Res(ui, tess::sid::MachineError), tess::Buttons::Ok, tess::Icon::Exclamation);
    return m;
}

// The first-start page, on a new program folder or when asked for. The exit status
// when the run ends here, else nothing (the machine may have been described anew).
std::optional<int> describeMachine(tess::Ui& ui, tess::gui::QtUi* windowUi, const fs::path& prog, bool firstStart,
                                   bool setup, bool display, int argc, tess::platform::Machine& machine) {
    tess::FirstRunModel firstRun(ui, prog);
    firstRun.firstStart = firstStart;
    firstRun.takeFrom(machine);
    if (windowUi && tess::gui::frmFirstRun(firstRun, ui).exec() == QDialog::Accepted) {
        machine = loadMachine(ui, prog);
        if (!tess::checkMachine(ui, machine)) return 1;
        return std::nullopt;
    }
    if (setup) {
        if (!windowUi) note(ui, tess::sid::NeedsDisplay);
        return windowUi ? 0 : 1;
    }
    // Going on would store the default machine's options (no system files)
    // before the user has described the real machine.
    ui.message(tess::Res(ui, tess::sid::FirstStartHere, {{"|1", prog.string()}}) + "\n" +
                   tess::Res(ui, tess::sid::FirstRunAgain),
               tess::Res(ui, tess::sid::NoteTitle), tess::Buttons::Ok, tess::Icon::Information);
    return display || argc <= 1 ? 0 : 1;
}

// Another copy holds the program folder: says so, where a scheduled run keeps its outcomes too.
int refuseSecondCopy(tess::Ui& ui, const fs::path& prog) {
    std::string exe = tess::platform::executablePath().string();
    const std::string text = tess::Res(ui, tess::sid::SecondCopy1) + "\"" + exe + "\"\n" +
                             tess::Res(ui, tess::sid::SecondCopy2) + "\n\n" +
                             tess::Res(ui, tess::sid::SecondCopy3) + "\n" + tess::Res(ui, tess::sid::SecondCopy4);
    const std::string title = tess::Res(ui, tess::sid::AlreadyRunningTitle);
    tess::appendToLog(prog, title + ": " + text);
    ui.message(text, title, tess::Buttons::Ok, tess::Icon::Critical);
    return 3;
}

int runInWindow(tess::ProgramState& st, tess::MainWindow& window, tess::gui::QtUi& windowUi, QApplication& app,
                const char* argv0) {
    tess::Ui& ui = st.ui;
    // A command-line backup runs inside the window, which starts minimised.
    tess::gui::frmMain frm(window, ui);
    if (const fs::path manual = tess::platform::manualFolder(); !manual.empty()) frm.manualFolders = {manual.string()};
    windowUi.setMainWindow(&frm);
    windowUi.setProgramState(&st);
    frm.closeSplash = [&windowUi] { windowUi.releaseSplash(); };
    windowUi.onStatusCloseRequested = [&st] { tess::closeWhileBusy(st); };
    frm.showPlaced();
    app.exec();
    ui.attachCancelFlag(nullptr);
    if (frm.commands().startAgain) {
        const std::string why = tess::platform::startProgramAgain(argv0);
        ui.message(tess::Res(ui, tess::sid::StartAgainFailed, {{"|1", why}}), tess::Res(ui, tess::sid::TessaronError),
                   tess::Buttons::Ok, tess::Icon::Exclamation);
        return 1;
    }
    if (auto outcome = frm.unattendedOutcome()) return tess::exitStatus(*outcome);
    return 0;
}

// A command-line backup without a display: the countdown and the run on the console.
int runBackupOnConsole(tess::ProgramState& st) {
    gCancelFlag = &st.mbCancel;
    catchInterrupt();
    tess::UnattendedHooks hooks;
    hooks.cancelled = [] { return gInterrupted != 0; };
    hooks.waitOneSecond = [] {
        for (int i = 0; i < 10 && !gInterrupted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    hooks.show = [](const std::string& caption) { std::cerr << caption << std::endl; };
    tess::RunOutcome outcome = tess::runCommandLineBackup(st, hooks);
    gCancelFlag = nullptr;
    return tess::exitStatus(outcome);
}

}  // namespace

int main(int argc, char** argv) {
    tess::platform::pinLocalTimeZone();
    if (auto info = tess::infoSwitch(argc, argv); info != tess::InfoSwitch::None) {
        std::cout << tess::infoText(info);
        return 0;
    }
    // The first-start page again, for a machine described "Later" or changed since.
    const bool setup = argc == 2 && std::string_view(argv[1]) == "--setup";
    // The rescue diskette without a window, whatever display there is.
    const bool rescue = argc == 2 && std::string_view(argv[1]) == "--rescue";
    const bool display = !rescue && tess::platform::haveVisibleDisplay();
    std::unique_ptr<QApplication> app;
    std::unique_ptr<tess::gui::QtUi> windowUi;
    tess::ConsoleUi consoleUi(std::cerr);
    if (display) {
        app = std::make_unique<QApplication>(argc, argv);
        windowUi = std::make_unique<tess::gui::QtUi>();
    }
    tess::Ui& ui = windowUi ? static_cast<tess::Ui&>(*windowUi) : consoleUi;

    const tess::platform::ProgramFolder folder = tess::platform::chooseProgramFolder();
    fs::path prog = folder.folder;
    std::error_code ec;
    if (prog.empty() || !fs::is_directory(prog, ec)) {
        ui.message(tess::Res(ui, tess::sid::NoProgramFolder, {{"|1", prog.string()}}),
                   tess::Res(ui, tess::sid::FatalErrorTitle), tess::Buttons::Ok, tess::Icon::Critical);
        return 2;
    }
    tess::installCrashFilter(prog);
    if (auto crash = tess::takeRecordedCrash(prog))
        ui.message(*crash, tess::Res(ui, tess::sid::TessaronError), tess::Buttons::Ok, tess::Icon::Critical);

    if (!tess::checkProgramFolder(ui, prog)) return 1;
    tess::platform::Machine machine = loadMachine(ui, prog);
    if (!tess::checkMachine(ui, machine)) return 1;
    if (folder.created || setup)
        if (auto status = describeMachine(ui, windowUi.get(), prog, folder.created, setup, display, argc, machine))
            return *status;

    if (setup) argc = 1;  // the page was the whole request: the window opens as usual

    tess::platform::InstanceLock lock(prog);
    if (!lock.held()) return refuseSecondCopy(ui, prog);
    tess::placeDosTools(prog, tess::platform::dosToolFolder());

    tess::ProgramState st(machine, ui);
    st.shortcuts.target = tess::platform::executablePath();
    if (!tess::startUp(st)) return 1;
    tess::MovePathsToMachine(st, !display);
    tess::placeMachinePrograms(st, tess::platform::dosToolFolder());
    tess::ComputeShortcutPaths(st, st.env.isNT, st.env.isNT);
    if (rescue) return tess::exitStatus(tess::runCommandLineRescue(st));

    tess::MainWindow window(st);
    tess::New_Name(st);
    tess::CommandLineRequest request =
        tess::readCommandLine(st, tess::joinArguments(argc, const_cast<const char* const*>(argv)));
    // Shown while the list fills; the window's first activation closes it. Runs from
    // the command line go without it.
    if (windowUi && st.opt.showSplash && !st.main.commandLineBackup && !request.restore) {
        windowUi->showSplash(st.env.versionText);
        QCoreApplication::processEvents();
    }
    window.FillList();

    if (request.bad && !display) return 2;

    if (request.restore) {
        tess::RunOutcome outcome = tess::runCommandLineRestore(st, request.name);
        return tess::exitStatus(outcome);
    }

    if (display) return runInWindow(st, window, *windowUi, *app, argv[0]);
    if (st.main.commandLineBackup) return runBackupOnConsole(st);
    std::cerr << "tessaron: " << tess::Res(ui, tess::sid::NeedsDisplay) << '\n';
    return 0;
}
