// The custom part of a backup and its full restore, beside Info-ZIP `zip -r -6` and
// `unzip -o`, on generated trees:
//
//   mixed  5,000 files, about 150 MB of text and binary in nested folders
//   small  5,000 files of about 1 KB in nested folders
//   large  one 256 MB file
//   flat   5,000, 10,000 and 20,000 small files in one folder (restore must grow linearly)
//   tiny   20,000 files of 600 bytes in one folder
//
//   custom_bench [mixed|small|large|flat|tiny ...]     default: all of them
//
// Each restore runs into an empty folder and then again over the files it made; as ours
// makes its files lasting, Info-ZIP is also shown followed by sync.
//
// Each phase runs the program's own backup and restore code in a fresh process (this
// program started again), so its wall time, user and system time and peak memory are
// its own; Info-ZIP runs the same way on the same tree.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "custom/custom_archives.h"
#include "custom/custom_part.h"
#include "platform/atomic_file.h"
#include "platform/local_time.h"
#include "settings/state.h"
#include "util/console_ui.h"

namespace fs = std::filesystem;
using namespace tess;

namespace {

struct Phase {
    double wall = 0, user = 0, sys = 0;
    long peakKiB = 0;
    bool ok = false;
};

double seconds(const struct timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; }

// Runs fn in a child process: its wall, user and system time, peak resident size and success.
// fn should exec: a forked child counts the parent's resident pages as its own.
Phase inChild(const std::function<bool()>& fn) {
    // Each phase pays for its own writes only, not for the trees and archives before it
    // (a restore makes its files lasting, which writes whatever else is waiting).
    ::sync();
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) _exit(fn() ? 0 : 1);
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    Phase p;
    p.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    p.user = seconds(ru.ru_utime);
    p.sys = seconds(ru.ru_stime);
    p.peakKiB = ru.ru_maxrss;
    p.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return p;
}

Phase runTool(const fs::path& dir, const std::vector<std::string>& argv) {
    return inChild([&] {
        if (::chdir(dir.c_str()) != 0) return false;
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        return false;
    });
}

// Words for the text files: compressible, but not trivially so.
std::string textBlock(std::mt19937& rng, std::size_t size) {
    static const char* words[] = {"backup", "restore", "system", "registry", "custom", "archive", "folder",
                                  "window", "driver",  "config", "startup",  "device", "memory",  "volume",
                                  "sector", "cluster", "entry",  "value",    "string", "number"};
    std::string s;
    s.reserve(size + 16);
    std::uniform_int_distribution<int> w(0, 19), n(0, 99999);
    while (s.size() < size) {
        s += words[w(rng)];
        s += (n(rng) % 11 == 0) ? "=" + std::to_string(n(rng)) + "\r\n" : " ";
    }
    s.resize(size);
    return s;
}

std::string binaryBlock(std::mt19937& rng, std::size_t size) {
    std::string s(size, '\0');
    // Half random bytes, half repeated records: partly compressible like real binaries.
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(((i / 512) % 2) ? (rng() & 0xff) : (i % 61));
    return s;
}

void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// `files` files in `folderCount` nested folders (1: all in the tree's root), sizes
// drawn around `average` bytes (or all of it, when `fixed`), six in ten text.
void makeTree(const fs::path& root, int files, std::int64_t average, std::size_t folderCount, bool fixed = false) {
    std::mt19937 rng(12345);
    std::vector<fs::path> folders{root};
    for (int i = 0; folders.size() < folderCount; ++i) {
        fs::path parent = folders[static_cast<std::size_t>(rng()) % folders.size()];
        if (std::distance(parent.begin(), parent.end()) > std::distance(root.begin(), root.end()) + 5) parent = root;
        folders.push_back(parent / ("Folder " + std::to_string(i)));
    }
    for (const auto& f : folders) fs::create_directories(f);
    std::exponential_distribution<double> sizeDist(1.0 / static_cast<double>(average));
    for (int i = 0; i < files; ++i) {
        const auto drawn = static_cast<std::size_t>(std::min<double>(sizeDist(rng), static_cast<double>(average) * 20));
        const std::size_t size = fixed ? static_cast<std::size_t>(average) : drawn;
        const bool text = rng() % 10 < 6;
        const fs::path p = folders[static_cast<std::size_t>(rng()) % folders.size()] /
                           ((text ? "note" : "data") + std::to_string(i) + (text ? ".txt" : ".bin"));
        writeFile(p, text ? textBlock(rng, size) : binaryBlock(rng, size));
    }
}

// One file of `bytes`, text and binary stretches of a megabyte in turn.
void makeLargeFile(const fs::path& root, std::int64_t bytes) {
    fs::create_directories(root);
    std::mt19937 rng(777);
    std::ofstream out(root / "large.dat", std::ios::binary);
    for (std::int64_t at = 0, n = 0; at < bytes; at += 1 << 20, ++n)
        out << (n % 2 ? binaryBlock(rng, 1 << 20) : textBlock(rng, 1 << 20));
}

std::int64_t treeBytes(const fs::path& root) {
    std::int64_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) n += static_cast<std::int64_t>(e.file_size());
    return n;
}

std::int64_t sizeOf(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : static_cast<std::int64_t>(n);
}

void printHeader() {
    std::printf("%-22s %8s %8s %6s  %13s %13s  %10s %10s\n", "phase", "ours s", "IZ s", "ratio", "ours user/sys",
                "IZ user/sys", "peak ours", "peak IZ");
}

void printRow(const std::string& what, const Phase& ours, const Phase& theirs) {
    std::printf("%-22s %8.2f %8.2f %6.2f  %6.2f/%6.2f %6.2f/%6.2f  %7ld KiB %7ld KiB%s\n", what.c_str(), ours.wall,
                theirs.wall, theirs.wall > 0 ? ours.wall / theirs.wall : 0.0, ours.user, ours.sys, theirs.user,
                theirs.sys, ours.peakKiB, theirs.peakKiB, (ours.ok && theirs.ok) ? "" : "  (a run failed)");
}

// One phase of ours on the tree below base, in the process it runs in.
bool ourPhase(const std::string& phase, const fs::path& base) {
    if (phase == "idle") return true;  // the process alone: its libraries, before any work
    const fs::path c = base / "c";
    platform::Machine machine(base / "prog", {platform::Drive{'C', c, platform::DriveType::Fixed, ""}}, "C:\\WINDOWS",
                              false);
    // As the program's start-up does: temporaries are journalled in the program folder.
    platform::keepTemporaryJournal(machine);
    std::ostream quiet(nullptr);
    ConsoleUi ui(quiet);
    ProgramState st(machine, ui);
    st.opt.paths[PathCust] = "C:\\BACKUP\\";
    st.opt.useGroup[FileSide::Backup][CustomFiles] = true;
    st.opt.compression = 6;
    st.opt.overwrite = 2;
    if (phase == "backup") return CustomBackup(st, 1, {{"C:\\TREE", true, false}}).status == CustomPartStatus::Done;
    st.opt.useAlt = true;
    st.opt.useStoredDir = true;
    st.opt.paths[PathAlt] = "C:\\OURS\\";
    st.main.custRestoreList = {"C:\\*"};
    return restoreCustomList(st, 1) && st.skippedFiles.empty();
}

Phase runOurs(const std::string& phase, const fs::path& base) {
    return inChild([&] {
        ::execl("/proc/self/exe", "custom_bench", "--phase", phase.c_str(), base.c_str(), static_cast<char*>(nullptr));
        return false;
    });
}

// Backs up and restores the tree C:\TREE made by `make`, and Info-ZIP the same.
void runCase(const fs::path& base, const std::string& label, const std::function<void(const fs::path&)>& make) {
    const fs::path c = base / "c";
    fs::remove_all(base);
    fs::create_directories(c / "BACKUP");
    fs::create_directories(base / "prog");
    make(c / "TREE");
    std::printf("\n%s: %.1f MB\n", label.c_str(), static_cast<double>(treeBytes(c / "TREE")) / 1e6);
    printHeader();
    std::fflush(stdout);

    const Phase ourBackup = runOurs("backup", base);
    const Phase theirBackup = runTool(c, {"zip", "-r", "-6", "-q", (base / "infozip.zip").string(), "TREE"});
    printRow("backup / zip -r -6", ourBackup, theirBackup);
    const std::int64_t ourSize = sizeOf(c / "BACKUP" / "Cust01C.zip"), theirSize = sizeOf(base / "infozip.zip");
    std::printf("%-22s %10lld B / %10lld B = %.4f\n", "  archive size", static_cast<long long>(ourSize),
                static_cast<long long>(theirSize),
                theirSize > 0 ? static_cast<double>(ourSize) / static_cast<double>(theirSize) : 0.0);

    fs::create_directories(c / "OURS");
    fs::create_directories(base / "theirs");
    const Phase ourRestore = runOurs("restore", base);
    const Phase theirRestore = runTool(base / "theirs", {"unzip", "-o", "-q", (base / "infozip.zip").string()});
    printRow("restore / unzip -o", ourRestore, theirRestore);
    // Our restore leaves every file on disk when it ends; unzip leaves that to the
    // kernel. The same made lasting, for comparison:
    fs::create_directories(base / "theirs-synced");
    const Phase theirSynced = runTool(base / "theirs-synced", {"sh", "-c", "unzip -o -q \"$0\" && sync",
                                                               (base / "infozip.zip").string()});
    printRow("  unzip -o, then sync", ourRestore, theirSynced);
    const Phase ourAgain = runOurs("restore", base);
    const Phase theirAgain = runTool(base / "theirs-synced", {"sh", "-c", "unzip -o -q \"$0\" && sync",
                                                              (base / "infozip.zip").string()});
    printRow("over them / unzip+sync", ourAgain, theirAgain);
    if (treeBytes(c / "OURS" / "TREE") != treeBytes(c / "TREE"))
        std::printf("  restored tree differs in size from the original!\n");
    std::fflush(stdout);
    fs::remove_all(base);
}

bool wanted(int argc, char** argv, const char* name) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    tess::platform::pinLocalTimeZone();
    if (argc == 4 && std::strcmp(argv[1], "--phase") == 0) return ourPhase(argv[2], argv[3]) ? 0 : 1;
    char tmpl[] = "/tmp/custom-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const fs::path base = fs::path(tmpl) / "run";
    // Peak memory starts from what a process holds before any work; theirs is a small C
    // program, ours links libstdc++ and libzip (with libcrypto).
    const Phase idle = runOurs("idle", base), zipIdle = runTool(tmpl, {"sh", "-c", "zip -v >/dev/null"}),
                unzipIdle = runTool(tmpl, {"sh", "-c", "unzip -v >/dev/null"});
    std::printf("before any work: ours %ld KiB, zip %ld KiB, unzip %ld KiB\n", idle.peakKiB, zipIdle.peakKiB,
                unzipIdle.peakKiB);

    if (wanted(argc, argv, "mixed"))
        runCase(base, "mixed: 5000 files in 100 folders",
                [](const fs::path& t) { makeTree(t, 5000, 40'000, 100); });
    if (wanted(argc, argv, "small"))
        runCase(base, "small: 5000 files of about 1 KB in 100 folders",
                [](const fs::path& t) { makeTree(t, 5000, 1'000, 100); });
    if (wanted(argc, argv, "large"))
        runCase(base, "large: one 256 MB file", [](const fs::path& t) { makeLargeFile(t, 256 << 20); });
    if (wanted(argc, argv, "flat"))
        for (int n : {5000, 10000, 20000})
            runCase(base, "flat: " + std::to_string(n) + " files of about 1 KB in one folder",
                    [n](const fs::path& t) { makeTree(t, n, 1'000, 1); });
    if (wanted(argc, argv, "tiny"))
        runCase(base, "tiny: 20000 files of 600 bytes in one folder",
                [](const fs::path& t) { makeTree(t, 20000, 600, 1, true); });
    fs::remove_all(tmpl);
    return 0;
}
