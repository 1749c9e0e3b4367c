// How long the event loop goes unserved while an operation runs through the
// program's windows on the GUI thread: a system backup of the demo machine (the
// DOS tool stand-ins run as child processes) and a custom backup of one 256 MB
// file. A 5 ms precise timer stamps every loop iteration that serves it; the gaps
// between the stamps are reported (maximum, 99th percentile) with the total time.
// Given a number of small files, the custom backup is instead of a tree of that
// many 4 KB files in 100 folders beside 4 big files that make up the rest of the
// size, and the restore of that backup over the tree is measured too.
//
// Usage: gui_loop_bench [runs] [megabytes] [small files]   (default and most 9 runs,
// 256 MB, no small files; "gui_loop_bench 1 1024 10000" is the 1 GB case; offscreen
// unless QT_QPA_PLATFORM says otherwise; the DOS tool stand-in is taken from the
// build tree, or from $TESSARON_DOS_TOOL)
//
// With TESSARON_BENCH_STALLS=<ms> set, every gap longer than that is sampled while it
// lasts (every 10 ms): the GUI thread's scheduler state, its kernel stack and its user
// stack go to stderr, to say what the thread was doing (addresses of the program
// itself are offsets for addr2line -f -C -e gui_loop_bench).

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "custom/custom_archives.h"
#include "custom/custom_part.h"
#include "gui/frm_main.h"
#include "gui/qt_ui.h"
#include "operations/backup.h"
#include "operations/main_window.h"
#include "operations/startup.h"
#include "platform/machine.h"
#include "settings/state.h"
#include "support/bench_machine.h"

namespace fs = std::filesystem;

namespace {

struct Sample {
    double totalMs = 0;
    double maxGapMs = 0;
    double p99GapMs = 0;
    std::size_t ticks = 0;
    bool ok = false;
};

// The stall sampler: the GUI thread's user stack, taken by a signal it handles.
constexpr int kFrames = 48;
void* gStack[kFrames];
std::atomic<int> gDepth{-1};

void takeStack(int) { gDepth = backtrace(gStack, kFrames); }

std::string readWhole(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Samples the GUI thread while its ticks stay away longer than `after` ms.
class StallSampler {
public:
    StallSampler(std::atomic<qint64>& lastTick, const QElapsedTimer& clock, int afterMs)
        : lastTick_(lastTick), clock_(clock), afterNs_(static_cast<qint64>(afterMs) * 1000000),
          gui_(pthread_self()), guiTid_(static_cast<pid_t>(::syscall(SYS_gettid))) {
        if (afterMs <= 0) return;
        struct sigaction sa {};
        sa.sa_handler = takeStack;
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR2, &sa, nullptr);
        backtrace(gStack, 1);  // loads the unwinder before any signal
        watcher_ = std::thread([this] { watch(); });
    }
    ~StallSampler() {
        stop_ = true;
        if (watcher_.joinable()) watcher_.join();
    }

private:
    void watch() {
        const std::string task = "/proc/self/task/" + std::to_string(guiTid_) + "/";
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const qint64 since = clock_.nsecsElapsed() - lastTick_.load();
            if (since < afterNs_) continue;
            const std::string stat = readWhole(task + "stat");
            const std::size_t close = stat.rfind(')');
            const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
            std::string kernel = readWhole(task + "stack");
            gDepth = -1;
            pthread_kill(gui_, SIGUSR2);
            for (int i = 0; i < 50 && gDepth.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
            std::fprintf(stderr, "stall at %.1f ms, %.1f ms long so far, state %c\n",
                         static_cast<double>(lastTick_.load()) / 1e6, static_cast<double>(since) / 1e6, state);
            if (!kernel.empty()) std::fprintf(stderr, "  kernel:\n%s", kernel.c_str());
            const int depth = gDepth.load();
            if (depth > 0) {
                char** names = backtrace_symbols(gStack, depth);
                for (int i = 0; i < depth && names; ++i) std::fprintf(stderr, "  %s\n", names[i]);
                std::free(names);
            }
        }
    }
    std::atomic<qint64>& lastTick_;
    const QElapsedTimer& clock_;
    qint64 afterNs_;
    pthread_t gui_;
    pid_t guiTid_;
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

// Runs op with the gap timer going; the gaps include the one before the first
// tick and after the last.
Sample measure(const std::string& what, const std::function<bool()>& op) {
    std::vector<double> gaps;
    QElapsedTimer clock;
    std::atomic<qint64> last{0};
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(static_cast<double>(now - last) / 1e6);
        last = now;
    });
    clock.start();
    tick.start();
    Sample s;
    {
        const char* stalls = std::getenv("TESSARON_BENCH_STALLS");
        if (stalls) std::fprintf(stderr, "measuring %s\n", what.c_str());
        const StallSampler sampler(last, clock, stalls ? std::atoi(stalls) : 0);
        s.ok = op();
    }
    const qint64 end = clock.nsecsElapsed();
    tick.stop();
    gaps.push_back(static_cast<double>(end - last) / 1e6);
    s.totalMs = static_cast<double>(end) / 1e6;
    s.ticks = gaps.size();
    std::sort(gaps.begin(), gaps.end());
    s.maxGapMs = gaps.back();
    s.p99GapMs = gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)];
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* what, const std::vector<Sample>& runs) {
    std::vector<double> total, maxGap, p99;
    std::size_t failed = 0;
    for (const auto& s : runs) {
        if (!s.ok) ++failed;
        total.push_back(s.totalMs);
        maxGap.push_back(s.maxGapMs);
        p99.push_back(s.p99GapMs);
    }
    const auto [minMax, maxMax] = std::minmax_element(maxGap.begin(), maxGap.end());
    std::printf("%s (%zu runs%s)\n", what, runs.size(), failed ? ", SOME FAILED" : "");
    std::printf("  longest gap   median %7.1f ms  (min %.1f, max %.1f)\n", median(maxGap), *minMax, *maxMax);
    std::printf("  99th pct gap  median %7.1f ms  (min %.1f, max %.1f)\n", median(p99),
                *std::min_element(p99.begin(), p99.end()), *std::max_element(p99.begin(), p99.end()));
    std::printf("  total time    median %7.1f ms  (min %.1f, max %.1f)\n", median(total),
                *std::min_element(total.begin(), total.end()), *std::max_element(total.begin(), total.end()));
    std::fflush(stdout);
}

// Half repeated records, half random bytes: compressible like real binaries.
void writeBigFile(const fs::path& p, std::int64_t bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    std::mt19937 rng(12345);
    std::string block(1 << 20, '\0');
    for (std::int64_t done = 0; done < bytes; done += static_cast<std::int64_t>(block.size())) {
        for (std::size_t i = 0; i < block.size(); i += 4) {
            const std::uint32_t r = ((i / 512) % 2) ? rng() : static_cast<std::uint32_t>(i % 61) * 0x01010101u;
            std::memcpy(&block[i], &r, 4);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Both compressors' system backups share the 20 system slots of the catalogue.
    const int runs = std::clamp(argc > 1 ? std::atoi(argv[1]) : 9, 1, tess::kMaxBakCeiling / 2 - 1);
    const std::int64_t megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 256;
    const int smallFiles = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
    constexpr std::int64_t kSmallBytes = 4096;
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path tool = std::getenv("TESSARON_DOS_TOOL") ? fs::path(std::getenv("TESSARON_DOS_TOOL"))
                                                            : fs::canonical("/proc/self/exe").parent_path().parent_path() /
                                                                  "src" / "tessaron-dos";
    if (!fs::exists(tool)) {
        std::fprintf(stderr, "DOS tool stand-in not found: %s\n", tool.c_str());
        return 1;
    }
    const fs::path root = tess::bench::makeDemoMachine();
    if (root.empty()) return 1;
    if (smallFiles == 0) {
        writeBigFile(root / "c" / "BIG" / "BIG.BIN", megabytes << 20);
    } else {
        const std::int64_t big = std::max<std::int64_t>(1 << 20, ((megabytes << 20) - smallFiles * kSmallBytes) / 4);
        for (int i = 1; i <= 4; ++i) writeBigFile(root / "c" / "MIXED" / ("BIG" + std::to_string(i) + ".BIN"), big);
        std::mt19937 rng(7);
        std::string bytes(kSmallBytes, '\0');
        for (int i = 0; i < smallFiles; ++i) {
            for (std::size_t k = 0; k < bytes.size(); k += 4) {
                const std::uint32_t r = k < bytes.size() / 2 ? rng() : 0x20202020u;
                std::memcpy(&bytes[k], &r, 4);
            }
            const fs::path dir = root / "c" / "MIXED" / ("F" + std::to_string(i % 100));
            if (i < 100) fs::create_directories(dir);
            std::ofstream(dir / ("FILE" + std::to_string(i) + ".DAT"), std::ios::binary) << bytes;
        }
    }
    // Its write-back would otherwise compete with the first measured runs.
    ::sync();

    int argcQt = 1;
    QApplication app(argcQt, argv);
    tess::gui::QtUi ui;
    std::vector<std::string> problems;
    tess::platform::Machine machine = tess::platform::Machine::load(root / "prog", problems);
    tess::ProgramState st(machine, ui);
    st.dosToolPath = tool;
    st.unattended = false;
    if (!tess::startUp(st)) return 1;
    tess::bench::useDemoFolders(st);
    st.opt.maxBak = tess::kMaxBakCeiling;
    st.opt.maxBakCust = tess::kMaxBakCustCeiling;
    st.opt.totalSlots = tess::kMaxSlots;
    st.opt.overwrite = 2;
    st.opt.groups.clear();
    tess::clsCustom& big = st.opt.groups.Add();
    if (smallFiles == 0) {
        big.Name("Big file");
        big.Add("C:\\BIG\\BIG.BIN", false, false);
    } else {
        big.Name("Big and small files");
        big.Add("C:\\MIXED", true, false);
    }

    tess::MainWindow window(st);
    tess::New_Name(st);
    window.FillList();
    tess::gui::frmMain frm(window, ui);
    ui.setMainWindow(&frm);
    ui.setProgramState(&st);
    frm.show();

    int status = 0;
    QTimer::singleShot(0, [&] {
        std::printf("event-loop gaps on the GUI thread (%s platform, 5 ms timer)\n", qPrintable(app.platformName()));
        for (const auto comp : {tess::CompressionType::Lha, tess::CompressionType::Pkzip}) {
            st.opt.compType = comp;
            const bool lha = comp == tess::CompressionType::Lha;
            std::vector<Sample> samples;
            for (int r = 0; r < runs; ++r) {
                tess::New_Name(st);
                samples.push_back(measure(lha ? "system backup, LHA" : "system backup, PKZIP",
                                         [&] { return tess::StartBackup(st, tess::BackupKind::SystemFiles); }));
            }
            report(lha ? "system backup of the demo machine, LHA" : "system backup of the demo machine, PKZIP",
                   samples);
            if (std::any_of(samples.begin(), samples.end(), [](const Sample& s) { return !s.ok; })) status = 1;
        }
        std::vector<Sample> samples, restores;
        std::uintmax_t archive = 0;
        for (int r = 0; r < runs; ++r) {
            tess::New_Name(st);
            samples.push_back(
                measure("custom backup", [&] { return tess::StartBackup(st, tess::BackupKind::CustomFiles); }));
            if (smallFiles > 0 && !st.cat.order.empty()) {
                // The whole custom part back over the tree it came from.
                const int slot = st.cat.order.front();
                tess::Set_CustFileInfoRest2All(st, slot);
                const int number = tess::backupNumberOf(st.cat.records[static_cast<std::size_t>(slot)]);
                restores.push_back(measure("custom restore", [&] { return tess::restoreCustomList(st, number); }));
            }
        }
        for (const auto& e : fs::directory_iterator(root / "c" / "BACKUP"))
            if (e.path().filename().string().rfind("Cust", 0) == 0) archive = e.file_size();
        const std::string files = smallFiles == 0 ? "one " + std::to_string(megabytes) + " MB file"
                                                  : std::to_string(megabytes) + " MB in 4 big and " +
                                                        std::to_string(smallFiles) + " small files";
        const std::string what = "custom backup of " + files + " (archive " + std::to_string(archive) + " bytes)";
        report(what.c_str(), samples);
        if (!restores.empty()) report(("custom restore of " + files).c_str(), restores);
        for (const auto* v : {&samples, &restores})
            if (std::any_of(v->begin(), v->end(), [](const Sample& s) { return !s.ok; })) status = 1;
        QCoreApplication::exit(status);
    });
    status = app.exec();
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
