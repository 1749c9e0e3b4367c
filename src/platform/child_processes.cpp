/*
 * Keeps, per program folder, a list of the programs this process started, so that a later run can
 * kill whatever a dead starter left running. Each entry pairs a pid with its start time from
 * /proc/<pid>/stat, and the starter's pid with the starter's own start time, so a pid reused by
 * another process is never taken for the listed one. recordChild, forgetChild and
 * endChildrenOfDeadRuns each read the whole list, change it and rewrite it under one mutex shared
 * by the threads of this process. readStat supplies all the process state these decisions use.
 */
#include "platform/child_processes.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/files.h"

namespace tess::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kListName = ".tessaron.tools";
// A SIGKILLed process ends at once; this only bounds a wait on a stuck kernel.
constexpr std::chrono::seconds kEndWait{10};

// The three /proc stat fields the code needs; started is in clock ticks since boot, as the kernel
// gives it.
struct ProcStat {
    char state = 0;
    pid_t group = 0;
    std::uint64_t started = 0;
};

// /proc/<pid>/stat: after the name in parentheses (which may hold anything) come
// the state (field 3), ..., the process group (field 5), ..., the start time (22).
std::optional<ProcStat> readStat(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last ')' is taken, so a name that itself holds ')' or blanks still leaves only the
    // numeric fields after it.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // After the name, field n sits at index n-3: f[0] is the state (field 3), f[2] the group
    // (field 5), f[19] the start time (field 22); fewer than 20 words means a short or damaged
    // line.
    if (f.size() < 20 || f[0].size() != 1) return std::nullopt;
    ProcStat s;
    s.state = f[0][0];
    long long group = 0;
    unsigned long long started = 0;
    if (std::from_chars(f[2].data(), f[2].data() + f[2].size(), group).ec != std::errc()) return std::nullopt;
    if (std::from_chars(f[19].data(), f[19].data() + f[19].size(), started).ec != std::errc()) return std::nullopt;
    s.group = static_cast<pid_t>(group);
    s.started = started;
    return s;
}

// Z is a zombie and X or x a dead task; none of these writes anything more, so they count as not
// running.
bool runs(const ProcStat& s) { return s.state != 'Z' && s.state != 'X' && s.state != 'x'; }

std::mutex& listMutex() {
    static std::mutex m;
    return m;
}

// Computed once on first use and reused; a start time of 0 stands in when /proc cannot give one.
ChildEntry self() {
    static const ChildEntry me = [] {
        ChildEntry e;
        e.pid = ::getpid();
        e.started = processStartTime(e.pid).value_or(0);
        return e;
    }();
    return me;
}

std::vector<ChildEntry> readList(const fs::path& file) {
    std::vector<ChildEntry> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        long long pid = 0, starter = 0;
        unsigned long long started = 0, starterStarted = 0;
        // A line needs all four numbers and positive pids; any other line is skipped without
        // failing the rest, and a missing file gives an empty list.
        if (!(words >> pid >> started >> starter >> starterStarted) || pid <= 0 || starter <= 0) continue;
        out.push_back({static_cast<pid_t>(pid), started, static_cast<pid_t>(starter), starterStarted});
    }
    return out;
}

void writeList(const fs::path& file, const std::vector<ChildEntry>& entries) {
    // An empty list removes the file rather than writing an empty one, so no file and no entries
    // mean the same.
    if (entries.empty()) {
        ::unlink(file.c_str());
        return;
    }
    std::string text;
    for (const ChildEntry& e : entries)
        text += std::to_string(e.pid) + " " + std::to_string(e.started) + " " + std::to_string(e.starter) + " " +
                std::to_string(e.starterStarted) + "\n";
    // A list that cannot be written only loses the clean-up after a crash; the
    // programs themselves still die with their starter.
    (void)writeFileAtomic(file, text, WriteMode::DefaultPermissions);
}

// Both the starter's pid and its start time must match, so an entry left by an earlier run that
// had the same pid is not treated as this process's.
bool isMine(const ChildEntry& e, pid_t pid) {
    const ChildEntry me = self();
    return e.pid == pid && e.starter == me.pid && e.starterStarted == me.started;
}

// True only while pid names a running process that started at `started`; a later process that took
// the pid has another start time.
bool stillTheSame(pid_t pid, std::uint64_t started) {
    const auto s = readStat(pid);
    return s && runs(*s) && s->started == started;
}

}  // namespace

std::optional<std::uint64_t> processStartTime(pid_t pid) {
    const auto s = readStat(pid);
    if (!s || !runs(*s)) return std::nullopt;
    return s->started;
}

// With no /proc entry, signal 0 only probes for the pid: ESRCH means there is none, while EPERM or
// any other error counts as not ended.
bool processEnded(pid_t pid) {
    if (pid <= 0) return true;
    if (const auto s = readStat(pid)) return !runs(*s);
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

void recordChild(const fs::path& folder, pid_t pid) {
    if (folder.empty() || pid <= 0) return;
    const auto started = processStartTime(pid);
    // Ended already (or never ran): nothing could outlive this program.
    if (!started) return;
    std::lock_guard lock(listMutex());
    const fs::path file = folder / kListName;
    std::vector<ChildEntry> entries = readList(file);
    // Any older entry for this pid, from whatever starter, is dropped first, so the pid is listed
    // once and with its current start time.
    std::erase_if(entries, [&](const ChildEntry& e) { return e.pid == pid; });
    const ChildEntry me = self();
    entries.push_back({pid, *started, me.pid, me.started});
    writeList(file, entries);
}

void forgetChild(const fs::path& folder, pid_t pid) {
    if (folder.empty() || pid <= 0) return;
    std::lock_guard lock(listMutex());
    const fs::path file = folder / kListName;
    std::vector<ChildEntry> entries = readList(file);
    const auto before = entries.size();
    // Only this process's own entry for the pid goes, and the file is rewritten only when
    // something was removed.
    std::erase_if(entries, [&](const ChildEntry& e) { return isMine(e, pid); });
    if (entries.size() != before) writeList(file, entries);
}

std::vector<ChildEntry> listedChildren(const fs::path& folder) {
    std::lock_guard lock(listMutex());
    return readList(folder / kListName);
}

int endChildrenOfDeadRuns(const fs::path& folder) {
    if (folder.empty()) return 0;
    std::lock_guard lock(listMutex());
    const fs::path file = folder / kListName;
    std::vector<ChildEntry> entries = readList(file);
    if (entries.empty()) return 0;
    std::vector<ChildEntry> kept;
    std::vector<ChildEntry> killed;
    for (const ChildEntry& e : entries) {
        // An entry whose starter still runs as listed stays, whether or not its program still
        // runs.
        if (stillTheSame(e.starter, e.starterStarted)) {
            kept.push_back(e);
            continue;
        }
        const auto s = readStat(e.pid);
        if (!s || !runs(*s) || s->started != e.started) continue;  // gone, or the pid is another's now
        // Its own group holds whatever it started in turn.
        if (s->group == e.pid) ::kill(-e.pid, SIGKILL);
        else ::kill(e.pid, SIGKILL);
        killed.push_back(e);
    }
    // One deadline serves all kills, so the whole wait lasts at most kEndWait however many were
    // killed, polling every 5 ms until the start time no longer matches.
    const auto deadline = std::chrono::steady_clock::now() + kEndWait;
    for (const ChildEntry& e : killed)
        while (stillTheSame(e.pid, e.started) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Killed, vanished and reused entries are all dropped; only those whose starter lives are
    // written back.
    writeList(file, kept);
    // Counts each signal sent, including any process still not gone when the deadline passed.
    return static_cast<int>(killed.size());
}

}  // namespace tess::platform
