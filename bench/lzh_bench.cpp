// LZH -lh5-: our compression and decompression beside gzip -6 and lhasa's decoder, on a mixed
// corpus made at run time (INI and batch text, a binary registry-like file, C++ header text).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dos/lzh_archive.h"
#include "dos/lzh_codec.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

namespace {

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The stream is a temporary, so it is flushed and closed when this statement ends; the gzip
// command and addFile read the file right after the call.
void writeFile(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The generator has a fixed seed, so every run compresses the same text. Each round adds a section
// header, then 8 - (rng() % 8) key lines, which is between one and eight, then the same three
// batch lines. The resize below may cut the last round in the middle of a line.
Bytes iniAndBatch(std::size_t n) {
    std::mt19937 rng(1);
    const char* keys[] = {"device", "shell", "load", "run", "Path", "DefaultPrinter", "TEMP", "ScreenSaveActive"};
    const char* vals[] = {"C:\\WINDOWS\\HIMEM.SYS", "Explorer.exe", "", "C:\\PROGRA~1\\TESSARON\\TESS.EXE /s",
                          "1", "HP LaserJet 4,winspool,LPT1:", "C:\\WINDOWS\\TEMP", "0"};
    std::string s;
    while (s.size() < n) {
        s += "[Section" + std::to_string(rng() % 400) + "]\r\n";
        for (unsigned k = rng() % 8; k < 8; ++k) s += std::string(keys[rng() % 8]) + "=" + vals[rng() % 8] + "\r\n";
        s += "@echo off\r\nif exist %tsfile% goto found\r\nlha.exe e /a1 /c1 /m1 %tsfile% C:\\WINDOWS\\ WIN.INI\r\n";
    }
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

// Fixed-size cells holding key names, class ids and binary values, much of it zero filled.
Bytes registryLike(std::size_t n) {
    // Each cell is name.size() + 16 + 0..95 zero bytes. For "Software" (8 bytes) that gives 24 to
    // 119 bytes. The name goes at offset 8, so at least 8 zero bytes follow it.
    std::mt19937 rng(2);
    Bytes b;
    const std::string names[] = {"Software", "Microsoft", "Windows", "CurrentVersion", "Explorer", "Shell Folders",
                                 "{645FF040-5081-101B-9F08-00AA002F954E}", "InprocServer32", "ThreadingModel"};
    while (b.size() < n) {
        const std::string& name = names[rng() % std::size(names)];
        Bytes cell(name.size() + 16 + rng() % 96, 0);
        std::copy(name.begin(), name.end(), cell.begin() + 8);
        // Two times in three a header byte stays zero; otherwise it gets a random byte. Bytes 4 to
        // 7 always stay zero.
        for (int k = 0; k < 4; ++k) cell[k] = static_cast<std::uint8_t>(rng() % 3 ? 0 : rng());
        // One cell in four gets random bytes after its name, which gives the corpus stretches that
        // barely compress.
        if (rng() % 4 == 0)
            for (std::size_t k = 8 + name.size(); k < cell.size(); ++k) cell[k] = static_cast<std::uint8_t>(rng());
        b.insert(b.end(), cell.begin(), cell.end());
    }
    b.resize(n);
    return b;
}

Bytes sourceText(std::size_t n) {
    Bytes b;
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code form ends the walk quietly when the folder is missing or unreadable, where
    // the other form would throw.
    for (auto it = fs::recursive_directory_iterator("/usr/include/c++/12", ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    // Sorted by path, so the input does not depend on the order in which the directory is listed.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        b.insert(b.end(), std::istreambuf_iterator<char>(in), {});
        // The last file read can go past n; the resize at the end trims it.
        if (b.size() >= n) break;
    }
    if (b.size() < n / 2) {  // no compiler headers here: repeat our own INI text instead
        const Bytes t = iniAndBatch(n);
        b.insert(b.end(), t.begin(), t.end());
    }
    // Example with n = 4,000,000: 1,000,000 header bytes is under n/2, so 4,000,000 INI bytes are
    // appended, and the result is cut back to 4,000,000.
    b.resize(std::min(b.size(), n));
    return b;
}

// Best of three runs of a shell command (which redirects its own output), in seconds;
// negative when it failed.
double timeCommand(const std::string& cmd) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        // Wrapping the command in a subshell sends stderr to /dev/null without disturbing the
        // redirections inside cmd. A nonzero exit on any of the three runs returns -1 at once, so
        // no partial best is reported. Each time includes the shell's own start-up.
        if (std::system(("(" + cmd + ") 2>/dev/null").c_str()) != 0) return -1;
        best = std::min(best, secondsSince(t0));
    }
    return best;
}

}  // namespace

int main() {
    std::string tmpl = (fs::temp_directory_path() / "tessaron-lzh-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp needs a writable, NUL-terminated buffer ending in XXXXXX and replaces those
    // characters in place, so the real path is read back from buf.
    if (!mkdtemp(buf.data())) return 1;
    const fs::path root(buf.data());
    // Each tool is looked up once through the shell. When a tool is absent, its columns stay at -1
    // and print as -1 or 0.0.
    const bool lhasa = std::system("command -v lha >/dev/null 2>&1") == 0;
    const bool gzip = std::system("command -v gzip >/dev/null 2>&1") == 0;

    struct Item {
        const char* name;
        Bytes data;
    };
    std::vector<Item> corpus = {
        {"ini+batch text", iniAndBatch(300000)},
        {"registry-like", registryLike(2000000)},
        {"C++ headers", sourceText(4000000)},
    };

    std::printf("%-15s %9s %9s %7s %8s %8s %9s %7s %8s %8s\n", "input", "bytes", "lh5", "ratio", "comp", "decomp",
                "gzip -6", "lh5/gz", "gz comp", "lhasa t");
    std::printf("%-15s %9s %9s %7s %8s %8s %9s %7s %8s %8s\n", "", "", "bytes", "", "MB/s", "MB/s", "bytes", "",
                "MB/s", "MB/s");
    for (const auto& item : corpus) {
        // Megabytes here are 10^6 bytes, so the rates are decimal MB/s.
        const double mb = static_cast<double>(item.data.size()) / 1e6;
        Bytes packed;
        double comp = 1e9, decomp = 1e9;
        for (int i = 0; i < 3; ++i) {
            auto t0 = Clock::now();
            packed = tess::lzh::compress(item.data);
            comp = std::min(comp, secondsSince(t0));
            t0 = Clock::now();
            // The decoder is given the original length. Every one of the three rounds is checked,
            // so a mismatch in any round stops the benchmark with status 1.
            const Bytes back = tess::lzh::decompress(tess::lzh::Method::Lh5, packed, item.data.size());
            decomp = std::min(decomp, secondsSince(t0));
            if (back != item.data) {
                std::printf("%s: round trip FAILED\n", item.name);
                return 1;
            }
        }
        // input.bin and input.gz are overwritten for each corpus item.
        const fs::path plain = root / "input.bin";
        writeFile(plain, item.data);
        long gzSize = -1;
        double gzTime = -1;
        if (gzip) {
            gzTime = timeCommand("gzip -6 -c " + plain.string() + " > " + (root / "input.gz").string());
            gzSize = static_cast<long>(fs::file_size(root / "input.gz"));
        }
        double lhasaTime = -1;
        const fs::path archive = root / "INPUT.LZH";
        // Removed first so the archive is made anew for each item and not left from the item
        // before.
        fs::remove(archive);
        std::string error;
        // The lhasa test runs only when lha was found and the archive was built. The error text is
        // not printed.
        if (lhasa && tess::lzh::addFile(archive, "INPUT.BIN", plain, 0x20, 0x2A8C, 0, error))
            lhasaTime = timeCommand("lha t " + archive.string() + " >/dev/null");
        // Example: 300,000 bytes packed to 60,000 prints 20.0%. The lh5/gz column is packed size
        // over gzip size, so a value under 100% means ours is smaller; with no gzip it prints 0.0.
        std::printf("%-15s %9zu %9zu %6.1f%% %8.1f %8.1f %9ld %6.1f%% %8.1f %8.1f\n", item.name, item.data.size(),
                    packed.size(), 100.0 * static_cast<double>(packed.size()) / static_cast<double>(item.data.size()),
                    mb / comp, mb / decomp, gzSize,
                    gzSize > 0 ? 100.0 * static_cast<double>(packed.size()) / static_cast<double>(gzSize) : 0.0,
                    gzTime > 0 ? mb / gzTime : 0.0, lhasaTime > 0 ? mb / lhasaTime : 0.0);
    }
    std::printf("(comp/decomp: our -lh5- in memory; gzip and lhasa timed as whole commands, best of 3;\n"
                " lhasa t decodes the same -lh5- data and checks its CRC)\n");
    fs::remove_all(root);
    return 0;
}
