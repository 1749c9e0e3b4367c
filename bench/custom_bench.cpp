// The custom part of a backup and its full restore, beside Info-ZIP `zip -r -6` and
// `unzip -o`, on one generated tree (mixed text and binary files in nested folders).
//
//   custom_bench [files] [megabytes]     default: 5000 files, 200 MB
//
// Each phase runs in a child process, so its peak memory is its own; the tree is
// also run at a quarter of its size to show whether the peak follows the tree.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "custom/custom_archives.h"
#include "custom/custom_part.h"
#include "settings/state.h"
#include "util/console_ui.h"

namespace fs = std::filesystem;
using namespace tess;

namespace {

struct Phase {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// Runs fn in a child process; its time, peak resident size and success.
Phase inChild(const std::function<bool()>& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) _exit(fn() ? 0 : 1);
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    Phase p;
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    p.peakKiB = ru.ru_maxrss;
    p.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return p;
}

Phase runTool(const std::string& dir, const std::vector<std::string>& argv) {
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
    std::uniform_int_distribution<int> b(0, 255);
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(((i / 512) % 2) ? b(rng) : (i % 61));
    return s;
}

// A tree of `files` files totalling about `bytes` in nested folders.
void makeTree(const fs::path& root, int files, std::int64_t bytes) {
    std::mt19937 rng(12345);
    std::vector<fs::path> folders{root};
    for (int i = 0; folders.size() < static_cast<std::size_t>(std::max(8, files / 50)); ++i) {
        fs::path parent = folders[static_cast<std::size_t>(rng()) % folders.size()];
        if (std::distance(parent.begin(), parent.end()) > std::distance(root.begin(), root.end()) + 5) parent = root;
        folders.push_back(parent / ("Folder " + std::to_string(i)));
    }
    for (const auto& f : folders) fs::create_directories(f);
    const std::int64_t average = bytes / files;
    std::exponential_distribution<double> sizeDist(1.0 / static_cast<double>(average));
    for (int i = 0; i < files; ++i) {
        const auto size = static_cast<std::size_t>(std::min<double>(sizeDist(rng), static_cast<double>(average) * 20));
        const bool text = rng() % 10 < 6;
        const fs::path p = folders[static_cast<std::size_t>(rng()) % folders.size()] /
                           ((text ? "note" : "data") + std::to_string(i) + (text ? ".txt" : ".bin"));
        std::ofstream(p, std::ios::binary) << (text ? textBlock(rng, size) : binaryBlock(rng, size));
    }
}

std::int64_t treeBytes(const fs::path& root) {
    std::int64_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) n += static_cast<std::int64_t>(e.file_size());
    return n;
}

struct Row {
    std::string what;
    Phase ours, theirs;
    std::int64_t ourSize = 0, theirSize = 0;
};

void printRow(const Row& r) {
    std::printf("%-26s %8.2f s %8.2f s %7.2f  %9ld KiB %9ld KiB%s\n", r.what.c_str(), r.ours.seconds, r.theirs.seconds,
                r.theirs.seconds > 0 ? r.ours.seconds / r.theirs.seconds : 0.0, r.ours.peakKiB, r.theirs.peakKiB,
                (r.ours.ok && r.theirs.ok) ? "" : "  (a run failed)");
    if (r.ourSize > 0)
        std::printf("%-26s %10lld B %10lld B %7.4f\n", "  archive size", static_cast<long long>(r.ourSize),
                    static_cast<long long>(r.theirSize),
                    r.theirSize > 0 ? static_cast<double>(r.ourSize) / static_cast<double>(r.theirSize) : 0.0);
}

std::vector<Row> runSize(const fs::path& base, int files, std::int64_t bytes, const std::string& label) {
    const fs::path c = base / "c";
    fs::remove_all(base);
    fs::create_directories(c / "BACKUP");
    fs::create_directories(base / "prog");
    makeTree(c / "TREE", files, bytes);
    std::printf("\n%s: %d files, %.1f MB\n", label.c_str(), files, static_cast<double>(treeBytes(c / "TREE")) / 1e6);

    platform::Machine machine(base / "prog", {platform::Drive{'C', c, platform::DriveType::Fixed, ""}}, "C:\\WINDOWS",
                              false);
    std::ostream quiet(nullptr);
    ConsoleUi ui(quiet);
    ProgramState st(machine, ui);
    st.opt.paths[PathCust] = "C:\\BACKUP\\";
    st.opt.useGroup[1][4] = true;
    st.opt.compression = 6;
    st.opt.overwrite = 2;

    std::vector<Row> rows;
    Row b{"backup (ours / zip -r -6)", {}, {}, 0, 0};
    b.ours = inChild([&] { return CustomBackup(st, 1, {{"C:\\TREE", true, false}}).status == 0; });
    b.theirs = runTool(c.string(), {"zip", "-r", "-6", "-q", (base / "infozip.zip").string(), "TREE"});
    b.ourSize = fs::exists(c / "BACKUP" / "Cust01C.zip") ? static_cast<std::int64_t>(fs::file_size(c / "BACKUP" / "Cust01C.zip")) : 0;
    b.theirSize = fs::exists(base / "infozip.zip") ? static_cast<std::int64_t>(fs::file_size(base / "infozip.zip")) : 0;
    rows.push_back(b);

    fs::create_directories(c / "OURS");
    fs::create_directories(base / "theirs");
    Row r{"restore (ours / unzip -o)", {}, {}, 0, 0};
    r.ours = inChild([&] {
        st.opt.useAlt = true;
        st.opt.useStoredDir = true;
        st.opt.paths[PathAlt] = "C:\\OURS\\";
        st.main.custRestoreList = {"C:\\*"};
        return restoreCustomList(st, 1) && st.skippedFiles.empty();
    });
    r.theirs = runTool((base / "theirs").string(), {"unzip", "-o", "-q", (base / "infozip.zip").string()});
    rows.push_back(r);
    const bool same = treeBytes(c / "OURS" / "TREE") == treeBytes(c / "TREE");
    if (!same) std::printf("  restored tree differs in size from the original!\n");
    fs::remove_all(base);
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::max(10, std::atoi(argv[1])) : 5000;
    const std::int64_t mb = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    char tmpl[] = "/tmp/custom-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const fs::path base = fs::path(tmpl) / "run";

    std::printf("%-26s %10s %10s %7s  %13s %13s\n", "phase", "ours", "Info-ZIP", "ratio", "peak ours", "peak Info-ZIP");
    for (const auto& [n, bytes, label] :
         std::vector<std::tuple<int, std::int64_t, std::string>>{{files / 4, mb * 1000000 / 4, "quarter tree"},
                                                                 {files, mb * 1000000, "full tree"}}) {
        for (const Row& r : runSize(base, n, bytes, label)) printRow(r);
    }
    fs::remove_all(tmpl);
    return 0;
}
