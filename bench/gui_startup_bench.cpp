// Start of the real program up to its first painted main window, with the large
// settings file (99 groups of 200 entries, 70 catalogue slots) on a demo machine:
// the time from before fork() to the moment the first frame was drawn and flushed,
// which the program prints when TESSARON_FIRST_PAINT_EXIT is set.
//
// Usage: gui_startup_bench [runs]   (default 15; needs a display, e.g. xvfb-run -a;
// the program is taken from the build tree, or from $TESSARON_EXE)

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "operations/startup.h"
#include "platform/machine.h"
#include "settings/state.h"
#include "support/bench_machine.h"
#include "util/console_ui.h"

namespace fs = std::filesystem;

namespace {

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds from before the start to the first paint; negative on failure.
double runOnce(const fs::path& exe, const fs::path& prog, const fs::path& errLog) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const long long t0 = nowNs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::FILE* err = std::fopen(errLog.c_str(), "a");
        if (err) ::dup2(::fileno(err), 2);
        ::setenv("TESSARON_HOME", prog.c_str(), 1);
        ::setenv("TESSARON_FIRST_PAINT_EXIT", "1", 1);
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[256];
    pollfd p{out[0], POLLIN, 0};
    // A window that never paints (a message box waiting for an answer) ends the run.
    while (::poll(&p, 1, 20000) > 0) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.find('\n', text.find("first-paint")) != std::string::npos) break;
    }
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            ::usleep(2000);
        }
    }
    const auto at = text.find("first-paint ");
    if (at == std::string::npos) return -1;
    return static_cast<double>(std::atoll(text.c_str() + at + 12) - t0) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "no display: run under xvfb-run -a\n");
        return 1;
    }
    // The program takes offscreen and minimal for no display unless told otherwise.
    ::setenv("TESSARON_FORCE_GUI", "1", 1);
    const fs::path exe = std::getenv("TESSARON_EXE")
                             ? fs::path(std::getenv("TESSARON_EXE"))
                             : fs::canonical("/proc/self/exe").parent_path().parent_path() / "src" / "tessaron";
    if (!fs::exists(exe)) {
        std::fprintf(stderr, "program not found: %s\n", exe.c_str());
        return 1;
    }
    const fs::path root = tess::bench::makeDemoMachine();
    if (root.empty()) return 1;
    {
        std::vector<std::string> problems;
        tess::platform::Machine machine = tess::platform::Machine::load(root / "prog", problems);
        std::ostringstream sink;
        tess::ConsoleUi ui(sink);
        tess::ProgramState st(machine, ui);
        if (!tess::startUp(st)) {
            std::fprintf(stderr, "start-up failed:\n%s\n", sink.str().c_str());
            return 1;
        }
        tess::bench::useDemoFolders(st);
        tess::bench::writeLargeSettings(st);
    }
    const fs::path errLog = root / "stderr.txt";

    // The first run fills the page cache and the font cache; it is reported apart.
    const double cold = runOnce(exe, root / "prog", errLog);
    std::vector<double> ms;
    int failures = cold < 0;
    for (int i = 0; i < runs; ++i) {
        const double t = runOnce(exe, root / "prog", errLog);
        if (t < 0)
            ++failures;
        else
            ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("start to first painted main window, %zu groups file, %d slots (platform %s)\n",
                static_cast<std::size_t>(99), 70,
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "default");
    if (!ms.empty())
        std::printf("first run %.1f ms; then median %.1f ms, min %.1f, max %.1f over %zu runs\n", cold,
                    ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
    if (failures) {
        std::printf("%d run(s) showed no main window; program output:\n", failures);
        std::fflush(stdout);
        std::system(("cat '" + errLog.string() + "'").c_str());
    }
    fs::remove_all(root);
    return failures ? 1 : 0;
}
