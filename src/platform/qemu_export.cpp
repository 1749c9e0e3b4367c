#include "platform/qemu_export.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/child_processes.h"
#include "platform/lock_holder.h"
#include "platform/program_output.h"

namespace tess::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDaemon = "qemu-storage-daemon";
constexpr const char* kUnmounter = "fusermount3";

const char* driverOf(DiskImageFormat f) {
    switch (f) {
        case DiskImageFormat::DynamicVhd: return "vpc";
        case DiskImageFormat::Vhdx: return "vhdx";
        case DiskImageFormat::Vdi: return "vdi";
        case DiskImageFormat::Vmdk: return "vmdk";
        case DiskImageFormat::Qcow2: return "qcow2";
        case DiskImageFormat::Raw:
        case DiskImageFormat::FixedVhd: break;
    }
    return "raw";
}

// QEMU's option syntax: a comma in a value is written twice.
std::string optionValue(const std::string& v) {
    std::string out;
    for (char c : v) {
        out += c;
        if (c == ',') out += ',';
    }
    return out;
}

// A name for the image that stays the same in every process of the run.
std::string keyOf(const fs::path& image) {
    std::error_code ec;
    fs::path canon = fs::weakly_canonical(image, ec);
    if (ec) canon = image;
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : canon.string()) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// Mount points in /proc/self/mountinfo (field 5) write a blank, tab, newline and
// backslash as a backslash and three octal digits.
std::string unescapeMount(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::strtol(oct.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool mounted(const fs::path& point) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string id, parent, dev, root, where;
        if (f >> id >> parent >> dev >> root >> where && unescapeMount(where) == point.string()) return true;
    }
    return false;
}

void unmount(const fs::path& point) {
    if (!mounted(point)) return;
    runProgram({kUnmounter, "-u", "-z", point.string()});
    if (mounted(point)) ::umount2(point.c_str(), MNT_DETACH);
}

std::optional<pid_t> readPid(const fs::path& file) {
    std::ifstream in(file);
    long pid = 0;
    if (!(in >> pid) || pid <= 0) return std::nullopt;
    return static_cast<pid_t>(pid);
}

bool isDaemon(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string first;
    std::getline(in, first, '\0');
    return !processEnded(pid) && fs::path(first).filename().string() == kDaemon;
}

struct Owner {
    pid_t pid = 0;
    std::uint64_t started = 0;
};

std::optional<Owner> readOwner(const fs::path& file) {
    std::ifstream in(file);
    Owner o;
    long pid = 0;
    if (!(in >> pid >> o.started) || pid <= 0) return std::nullopt;
    o.pid = static_cast<pid_t>(pid);
    return o;
}

bool ownerRuns(const Owner& o) {
    const auto started = processStartTime(o.pid);
    return started && *started == o.started;
}

struct Paths {
    fs::path raw, pid, owner, log;
};

Paths pathsOf(const fs::path& folder, const std::string& key) {
    return {folder / (key + ".raw"), folder / (key + ".pid"), folder / (key + ".owner"), folder / (key + ".log")};
}

// The daemons this process started are its children: each is collected once it
// has ended, and only those (another pid may belong to a child of the runner).
struct Children {
    std::mutex mutex;
    std::vector<pid_t> pids;
    void add(pid_t pid) {
        std::lock_guard lock(mutex);
        pids.push_back(pid);
    }
    void collectEnded() {
        std::lock_guard lock(mutex);
        std::erase_if(pids, [](pid_t pid) {
            // One seen ending may still be taking its threads down: it is waited for.
            const int flags = processEnded(pid) ? 0 : WNOHANG;
            pid_t r;
            while ((r = ::waitpid(pid, nullptr, flags)) < 0 && errno == EINTR) {}
            return r == pid || (r < 0 && errno == ECHILD);
        });
    }
};

// Never destroyed: the exports are stopped at exit, after statics made later are gone.
Children& children() {
    static Children& c = *new Children;
    return c;
}

// Ends the daemon (SIGTERM lets it unmount its export) and removes the entry.
void endExport(const Paths& p) {
    if (const auto pid = readPid(p.pid); pid && isDaemon(*pid)) {
        ::kill(*pid, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!processEnded(*pid) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!processEnded(*pid)) ::kill(*pid, SIGKILL);
    }
    children().collectEnded();
    unmount(p.raw);
    std::error_code ec;
    for (const fs::path& f : {p.raw, p.pid, p.owner, p.log}) fs::remove(f, ec);
}

// Starts the daemon as a child of this process, in a session of its own (a Ctrl+C
// at the terminal is not for it), with its output in `log`. It gets SIGTERM when the
// thread that started it ends, which is when this process dies, kill -9 included:
// it then unmounts its export and ends, and no daemon outlives the run. (The run
// starts its daemons from the thread that reads machine.ini, which lives as long.)
// The pid, or -1 with errno.
pid_t startDaemon(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& v : a) argv.push_back(v.data());
    argv.push_back(nullptr);
    std::string program = findOnPath(args.front());
    if (program.empty()) program = args.front();
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return -1;
    const pid_t starter = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec.
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != starter) ::_exit(127);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) ::sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::dup2(out, STDERR_FILENO) < 0)
            ::_exit(127);
        // Nothing else of ours stays open in it: a lock or a pipe of this process
        // would otherwise live as long as the daemon.
        ::close_range(STDERR_FILENO + 1, ~0U, 0);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    const int e = errno;
    ::close(out);
    if (child < 0) errno = e;
    else children().add(child);
    return child;
}

// The exports of the run are looked at and changed by one process at a time.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) {
        fd_ = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

bool ensureFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    return fs::is_directory(folder, ec);
}

// The exports this process started, stopped at exit by the process that started
// them (never by a forked child that exits).
struct Started {
    std::mutex mutex;
    pid_t owner = ::getpid();
    std::vector<std::string> keys;
    ~Started() {
        if (::getpid() == owner) stopAll();
    }
    void stopAll() {
        std::vector<std::string> mine;
        {
            std::lock_guard lock(mutex);
            mine.swap(keys);
        }
        if (mine.empty()) return;
        const fs::path folder = exportFolder();
        FolderLock lock(folder);
        for (const std::string& k : mine) endExport(pathsOf(folder, k));
    }
};

Started& started() {
    static Started s;
    return s;
}

int removeStaleLocked(const fs::path& folder) {
    int cleaned = 0;
    std::error_code ec;
    std::vector<std::string> keys;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const fs::path name = e.path().filename();
        if (name.extension() == ".raw") keys.push_back(name.stem().string());
    }
    for (const std::string& k : keys) {
        const Paths p = pathsOf(folder, k);
        const auto owner = readOwner(p.owner);
        const auto pid = readPid(p.pid);
        const bool daemonRuns = pid && isDaemon(*pid);
        const bool ownerAlive = owner && ownerRuns(*owner);
        // Being started right now: the owner file is written last, under the lock.
        if (ownerAlive && daemonRuns && mounted(p.raw)) continue;
        endExport(p);
        ++cleaned;
    }
    return cleaned;
}

}  // namespace

bool servedThroughQemu(DiskImageFormat f) { return f != DiskImageFormat::Raw && f != DiskImageFormat::FixedVhd; }

fs::path exportFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime && fs::is_directory(runtime, ec)) return fs::path(runtime) / "tessaron-exports";
    return fs::temp_directory_path(ec) / ("tessaron-exports-" + std::to_string(::getuid()));
}

int removeStaleExports() {
    const fs::path folder = exportFolder();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    FolderLock lock(folder);
    return removeStaleLocked(folder);
}

void stopRawExports() { started().stopAll(); }

void releaseRawExport(const fs::path& image) {
    const std::string key = keyOf(image);
    Started& mine = started();
    {
        std::lock_guard g(mine.mutex);
        if (std::erase(mine.keys, key) == 0) return;
    }
    const fs::path folder = exportFolder();
    FolderLock lock(folder);
    endExport(pathsOf(folder, key));
}

std::optional<fs::path> rawExport(const fs::path& image, DiskImageFormat f, std::string& why) {
    const fs::path folder = exportFolder();
    if (!ensureFolder(folder)) {
        why = "is a " + std::string(diskImageFormatName(f)) + " image, and the folder " + folder.string() +
              " for serving it cannot be made";
        return std::nullopt;
    }
    Started& mine = started();
    FolderLock lock(folder);
    removeStaleLocked(folder);
    const std::string key = keyOf(image);
    const Paths p = pathsOf(folder, key);
    // Served already in this run (by this process or the one that started us).
    if (mounted(p.raw)) return p.raw;

    const std::string kind = "is a " + std::string(diskImageFormatName(f)) + " image, served through QEMU";
    if (findOnPath(kDaemon).empty()) {
        why = kind + ", but " + kDaemon + " is missing: install the package qemu-system-common";
        return std::nullopt;
    }
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
        why = kind + " over FUSE, but /dev/fuse cannot be opened (" + std::strerror(errno) +
              "): install the package fuse3, and give this system a FUSE device";
        return std::nullopt;
    }
    ::close(fuse);
    if (::getuid() != 0 && findOnPath(kUnmounter).empty()) {
        why = kind + " over FUSE, but " + kUnmounter + " is missing: install the package fuse3";
        return std::nullopt;
    }

    std::error_code ec;
    for (const fs::path& old : {p.pid, p.owner}) fs::remove(old, ec);
    { std::ofstream(p.raw, std::ios::trunc); }
    const bool writable = ::access(image.c_str(), W_OK) == 0;
    const std::string ro = writable ? "" : ",read-only=on";
    const pid_t daemon = startDaemon({kDaemon,
                       "--blockdev", "driver=file,node-name=tessfile,locking=on,filename=" +
                                         optionValue(fs::absolute(image).string()) + ro,
                       "--blockdev", std::string("driver=") + driverOf(f) + ",node-name=tessdisk,file=tessfile" + ro,
                       "--export", "type=fuse,id=tessexport,node-name=tessdisk,mountpoint=" +
                                       optionValue(p.raw.string()) + ",writable=" + (writable ? "on" : "off"),
                       "--pidfile", p.pid.string()},
                      p.log);
    const int startError = errno;
    // Up once the export is mounted and the pid file written (after the mount).
    bool up = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (daemon > 0 && std::chrono::steady_clock::now() < until) {
        if (readPid(p.pid) == daemon && mounted(p.raw)) {
            up = true;
            break;
        }
        // Ended: QEMU refused the image.
        if (const pid_t w = ::waitpid(daemon, nullptr, WNOHANG); w == daemon || (w < 0 && processEnded(daemon)))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!up) {
        if (daemon > 0 && !processEnded(daemon)) ::kill(daemon, SIGKILL);
        if (daemon > 0) while (::waitpid(daemon, nullptr, 0) < 0 && errno == EINTR) {}
        std::ifstream in(p.log);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string output = daemon > 0 ? text.str() : std::string(kDaemon) + ": " + std::strerror(startError);
        endExport(p);
        std::string line = output.substr(0, output.find('\n'));
        // "qemu-storage-daemon: --blockdev ...: Failed to get ... lock": the reason is last.
        if (line.rfind(kDaemon, 0) == 0 && line.rfind(": ") != std::string::npos)
            line = line.substr(line.rfind(": ") + 2);
        if (output.find("lock") != std::string::npos) {
            const auto holder = lockHolder(image);
            why = "a running emulator holds" + (holder ? ": " + *holder : std::string()) + " (" + line + ")";
        } else {
            why = kind + ", which QEMU refused: " + (line.empty() ? "no reason given" : line);
        }
        return std::nullopt;
    }
    {
        const auto me = processStartTime(::getpid()).value_or(0);
        std::ofstream out(p.owner, std::ios::trunc);
        out << ::getpid() << ' ' << me << '\n';
    }
    std::lock_guard g(mine.mutex);
    mine.keys.push_back(key);
    return p.raw;
}

}  // namespace tess::platform
