#include "services/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/child_processes.h"
#include "platform/dos_tools.h"
#include "platform/files.h"
#include "platform/floppy_image.h"
#include "platform/install_layout.h"
#include "services/command_line.h"
#include "settings/log.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace fs = std::filesystem;
using platform::SysError;

namespace {

// The DOS command tail holds at most this many characters after "command.com".
constexpr std::size_t kMaxDosTail = 126;
constexpr std::chrono::milliseconds kWaitStep{500};

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// What is actually started for a command line.
struct Launch {
    fs::path exe;
    std::vector<std::string> argv;
    bool tool = false;             // one of the DOS tool stand-ins
    std::vector<std::string> env;  // empty: the program's own environment
    std::optional<fs::path> cwd;
    Fd out;  // redirected standard output
    bool hidden = false;  // no window: output that is not redirected goes nowhere
};

SysError fileNotFound() { return platform::sysErrorFromErrno(ENOENT); }
SysError pathNotFound() { return platform::sysErrorFromErrno(ENOTDIR); }

bool isRegularFile(const fs::path& p) {
    struct stat sb {};
    return ::stat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

bool isFolder(const fs::path& p) {
    struct stat sb {};
    return ::stat(p.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

struct Program {
    std::string dos;
    fs::path host;
};

// Our DOS set has no PKZIP: where a PKUNZIP.EXE lies, the name is served all the same.
std::optional<Program> pkzipBesidePkunzip(const platform::Machine& m, const std::string& word) {
    const std::string name = namePart(word);
    const std::string pkzip = platform::dosTool(platform::DosTool::Pkzip).exe;
    if (!iequals(name, pkzip) && !iequals(name, nameWithoutExtension(pkzip))) return std::nullopt;
    const std::string folder = word.substr(0, word.size() - name.size());
    auto unzip = m.toHost(folder + platform::dosTool(platform::DosTool::Pkunzip).exe);
    if (!unzip || !isRegularFile(*unzip)) return std::nullopt;
    return Program{folder + pkzip, *unzip};
}

// As the interpreter looks a program up: a name without extension is tried as
// .com, .exe and .bat (and finally as given, for host programs without one).
std::optional<Program> resolveProgram(const platform::Machine& m, const std::string& word) {
    if (trimAll(word).empty()) return std::nullopt;
    std::vector<std::string> candidates;
    if (extension(namePart(word)).empty())
        for (const char* ext : {".com", ".exe", ".bat"}) candidates.push_back(word + ext);
    candidates.push_back(word);
    for (const auto& c : candidates) {
        auto host = m.toHost(c);
        if (host && isRegularFile(*host)) return Program{c, *host};
    }
    return pkzipBesidePkunzip(m, word);
}

std::optional<std::string> dosToolName(const Program& p) {
    for (const platform::DosToolInfo& tool : platform::kDosTools)
        if (iequals(namePart(p.dos), tool.exe) || iequals(p.host.filename().string(), tool.exe)) return tool.exe;
    return std::nullopt;
}

std::vector<std::string> toolEnvironment(const ProgramState& st) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view v = *e;
        if (v.starts_with("TESSARON_HOME=") || v.starts_with("TESSARON_CWD=")) continue;
        env.emplace_back(v);
    }
    env.push_back("TESSARON_HOME=" + st.machine.programFolderHost().string());
    env.push_back("TESSARON_CWD=" + st.machine.currentDirectory());
    return env;
}

// Opens the file of "> FILE" on the machine. The descriptor stays above the
// standard ones so that handing it over as standard output cannot clash.
std::optional<SysError> openRedirect(const platform::Machine& m, const std::string& dos, bool append,
                                     Fd& out) {
    auto host = m.toHost(dos);
    if (!host) return pathNotFound();
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    int fd = ::open(host->c_str(), flags, 0666);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT && !isFolder(host->parent_path())) return pathNotFound();
        return platform::sysErrorFromErrno(e);
    }
    if (fd <= STDERR_FILENO) {
        const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int e = errno;
        ::close(fd);
        if (high < 0) return platform::sysErrorFromErrno(e);
        fd = high;
    }
    out = Fd(fd);
    return std::nullopt;
}

SysError notRunnable(ProgramState& st, const std::string& dosProgram) {
    return SysError{193, Res(st.ui, sid::ProgramCannotRun, {{"|1", dosProgram}})};
}

// Works out what to start. A line without a program (a bare "command.com /c")
// gives an empty exe: there is nothing to run.
std::optional<SysError> prepare(ProgramState& st, const std::string& cmd, Launch& l) {
    std::string problem;
    auto cl = parseCommandLine(cmd, &problem);
    if (!cl) return SysError{87, Res(st.ui, sid::CommandSyntaxError)};
    const platform::Machine& m = st.machine;
    // The bare interpreter name is served here; a path must name an existing file.
    if (cl->viaInterpreter && cl->interpreter.find_first_of("\\/:") != std::string::npos &&
        !platform::fileExists(m, cl->interpreter))
        return fileNotFound();

    std::optional<Program> prog;
    if (!cl->words.empty()) {
        prog = resolveProgram(m, cl->words.front());
        if (!prog) return fileNotFound();
        if (auto tool = dosToolName(*prog)) {
            l.exe = dosToolExecutable(st);
            l.tool = true;
            l.argv.push_back(*tool);
            l.env = toolEnvironment(st);
        } else {
            l.exe = prog->host;
            l.argv.push_back(prog->host.string());
        }
        l.argv.insert(l.argv.end(), cl->words.begin() + 1, cl->words.end());
    }
    if (auto cwd = m.toHost(m.currentDirectory()); cwd && isFolder(*cwd)) l.cwd = *cwd;
    if (!cl->redirect.empty())
        if (auto e = openRedirect(m, cl->redirect, cl->append, l.out)) return e;
    return std::nullopt;
}

// The child's side of spawn: only calls that are safe between fork and exec. Its
// own process group keeps the terminal's Ctrl+C for this program; the death signal
// (checked against the starter, which may have died before it was set) makes sure
// that no program outlives this one and goes on writing.
[[noreturn]] void execChild(const Launch& l, char* const* argv, char* const* envp, pid_t starter, int errPipe) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != starter) ::_exit(127);
    // A program gets the default signal handling, whatever the window toolkit set.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD}) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int err = 0;
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) err = errno;
    if (!err && l.out.get() >= 0 && ::dup2(l.out.get(), STDOUT_FILENO) < 0) err = errno;
    if (!err && l.out.get() < 0 && l.hidden) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) err = errno;
    }
    if (!err && l.cwd && ::chdir(l.cwd->c_str()) != 0) err = errno;
    if (!err) {
        ::execve(l.exe.c_str(), argv, envp);
        err = errno;
    }
    while (::write(errPipe, &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Reports a program that cannot be executed at once, as posix_spawn did (no
// hanging child): the child writes its errno to a pipe that exec closes.
int spawn(Launch& l, pid_t& pid) {
    std::vector<char*> argv;
    for (auto& a : l.argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : l.env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* const* env = l.env.empty() ? environ : envp.data();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    const pid_t starter = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return e;
    }
    if (child == 0) {
        ::close(fds[0]);
        execChild(l, argv.data(), env, starter, fds[1]);
    }
    // Set from both sides, so that it holds whichever runs first.
    ::setpgid(child, child);
    ::close(fds[1]);
    int err = 0;
    ssize_t n = 0;
    while ((n = ::read(fds[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    if (n == static_cast<ssize_t>(sizeof err)) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return err ? err : ENOEXEC;
    }
    pid = child;
    return 0;
}

SysError spawnError(ProgramState& st, const Launch& l, int rc) {
    if (l.tool && (rc == ENOENT || rc == EACCES || rc == ENOEXEC))
        return SysError{2, Res(st.ui, sid::DosToolMissing, {{"|1", l.argv.front()}, {"|2", l.exe.string()}})};
    if (rc == EACCES || rc == ENOEXEC) {
        auto dos = st.machine.toDos(l.exe);
        return notRunnable(st, dos ? *dos : l.exe.string());
    }
    return platform::sysErrorFromErrno(rc);
}

// Starts the command line; pid stays 0 when there was nothing to run.
std::optional<SysError> start(ProgramState& st, const std::string& cmd, WindowStyle style, pid_t& pid) {
    pid = 0;
    Launch l;
    if (auto e = prepare(st, cmd, l)) return e;
    l.hidden = style == WindowStyle::Hidden;
    if (l.exe.empty()) return std::nullopt;
    platform::imageWriterStarting();
    if (int rc = spawn(l, pid)) {
        pid = 0;
        return spawnError(st, l, rc);
    }
    platform::recordChild(st.machine.programFolderHost(), pid);
    return std::nullopt;
}

// True once the process has ended and been collected.
bool collected(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r == 0) return false;
        if (errno == EINTR) continue;
        return true;  // ECHILD: nothing left to wait for
    }
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// One wait of at most 500 ms; true when the process ended within it.
bool waitStep(pid_t pid, int& pidfd) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + kWaitStep;
    for (;;) {
        if (collected(pid)) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
                ::close(pidfd);
                pidfd = -1;
            }
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
}

enum class WaitEnd { Ended, Cancelled };

WaitEnd waitFor(ProgramState& st, pid_t pid, bool stopOnCancel) {
    int pidfd = openPidfd(pid);
    WaitEnd end = WaitEnd::Ended;
    for (;;) {
        // With a process descriptor the Ui waits inside its own event loop and is
        // woken by the exit itself; without one, the old steps.
        bool ended = false;
        if (pidfd >= 0) {
            st.ui.waitForExit(pidfd, static_cast<int>(kWaitStep.count()));
            ended = collected(pid);
        } else {
            ended = waitStep(pid, pidfd);
        }
        st.ui.processEvents();
        if (ended) break;
        if (stopOnCancel && st.mbCancel) {
            end = WaitEnd::Cancelled;
            break;
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    // A DOS tool may have written an image drive from its own process.
    platform::imageWriterEnded();
    return end;
}

// Programs a cancelled Run_Process left running, with the program folder that
// lists them; collected by later runs.
struct LeftProgram {
    pid_t pid = 0;
    fs::path folder;
};
std::mutex& leftMutex() {
    static std::mutex m;
    return m;
}
std::vector<LeftProgram>& leftPrograms() {
    static std::vector<LeftProgram> v;
    return v;
}

std::string shortForm(const ProgramState& st, const std::string& path) {
    return platform::shortPath(st.machine, path);
}

void showLineTooLong(ProgramState& st, std::size_t excess) {
    const std::string& compressor =
        st.opt.paths[st.opt.compType == CompressionType::Pkzip ? PathZip : PathLha];
    std::string text = Res(st.ui, sid::DosLineTooLong, {{"|1", std::to_string(excess)}});
    text += "\n" + Res(st.ui, sid::PickShorterPath) + "\n\n";
    text += Res(st.ui, sid::DosLinePaths, {{"|1", shortForm(st, st.opt.paths[PathBak]) + "\n"}});
    text += shortForm(st, compressor);
    const std::string title = Res(st.ui, sid::TessaronError);
    if (!noteIfUnattended(st, text, title)) st.ui.message(text, title, Buttons::Ok, Icon::Critical);
}

}  // namespace

const std::string& toolFolder(const ProgramState& st, platform::DosTool tool) {
    return st.opt.paths[tool == platform::DosTool::Lha ? PathLha : PathZip];
}

std::string toolProgram(const platform::Machine& m, const std::string& folder, const std::string& exe) {
    std::string program = platform::shortPath(m, folder + exe);
    if (!program.empty() || !iequals(exe, platform::dosTool(platform::DosTool::Pkzip).exe)) return program;
    const std::string unzip = platform::shortPath(m, folder + platform::dosTool(platform::DosTool::Pkunzip).exe);
    if (unzip.empty()) return {};
    return unzip.substr(0, unzip.size() - namePart(unzip).size()) + toUpper(platform::dosTool(platform::DosTool::Pkzip).exe);
}

fs::path dosToolExecutable(const ProgramState& st) {
    if (!st.dosToolPath.empty()) return st.dosToolPath;
    return platform::dosToolFolder() / "tessaron-dos";
}

void reapLeftPrograms() {
    std::lock_guard lock(leftMutex());
    std::erase_if(leftPrograms(), [](const LeftProgram& p) {
        if (!collected(p.pid)) return false;
        platform::forgetChild(p.folder, p.pid);
        return true;
    });
}

bool Run_DOS(ProgramState& st, const std::string& cmd, WindowStyle windowStyle) {
    reapLeftPrograms();
    if (auto n = interpreterTailLength(cmd); n && *n > kMaxDosTail) {
        showLineTooLong(st, *n - kMaxDosTail);
        return false;
    }
    pid_t pid = 0;
    if (auto e = start(st, cmd, windowStyle, pid)) {
        const std::string text = e->description + Res(st.ui, sid::ExecutingCommand) + "\n\n" + cmd;
        const std::string title = Res(st.ui, sid::TessaronError);
        if (!noteIfUnattended(st, text, title)) st.ui.message(text, title, Buttons::Ok, Icon::Critical);
        return false;
    }
    if (pid > 0) {
        waitFor(st, pid, false);
        platform::forgetChild(st.machine.programFolderHost(), pid);
    }
    return true;
}

bool Run_Process(ProgramState& st, const std::string& cmd, WindowStyle windowStyle) {
    reapLeftPrograms();
    pid_t pid = 0;
    if (start(st, cmd, windowStyle, pid)) {
        const std::string text = Res(st.ui, sid::ErrorCopyingSystemFiles);
        const std::string title = Res(st.ui, sid::TessaronError);
        if (!noteIfUnattended(st, text, title)) st.ui.message(text, title, Buttons::Ok, Icon::Critical);
        return false;
    }
    if (pid > 0) {
        if (waitFor(st, pid, true) == WaitEnd::Cancelled) {
            std::lock_guard lock(leftMutex());
            leftPrograms().push_back({pid, st.machine.programFolderHost()});
        } else {
            platform::forgetChild(st.machine.programFolderHost(), pid);
        }
    }
    return !st.mbCancel;
}

}  // namespace tess
