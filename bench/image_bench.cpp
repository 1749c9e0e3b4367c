// Drives served from a raw hard-disk image beside the same drives as host folders:
//
//   custom  the custom backup of a generated tree (5,000 files, about 150 MB, in 100
//           folders) and its full restore into an empty folder of the same drive
//   system  a system backup and restore of the demo machine (PKZIP), backups on a
//           folder drive in both runs
//
//   image_bench [custom|system ...] [--files N]     default: both, 5,000 files
//
// Each line shows the folder time, the image time and their ratio. The tool stand-in
// is taken from beside the program in the build tree, or from $TESSARON_DOS_TOOL.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "custom/custom_archives.h"
#include "custom/custom_part.h"
#include "operations/backup.h"
#include "operations/startup.h"
#include "platform/local_time.h"
#include "platform/machine.h"
#include "settings/state.h"
#include "support/bench_machine.h"
#include "util/console_ui.h"

namespace fs = std::filesystem;
using namespace tess;

namespace {

const char* const kMtools = "HOME=/nonexistent MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 ";

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// `files` files of about `average` bytes in 100 nested folders, six in ten text.
void makeTree(const fs::path& root, int files, std::size_t average) {
    std::mt19937 rng(4242);
    std::vector<fs::path> folders{root};
    for (int i = 0; folders.size() < 100; ++i)
        folders.push_back(folders[rng() % folders.size()] / ("Folder " + std::to_string(i)));
    std::exponential_distribution<double> sizes(1.0 / static_cast<double>(average));
    for (int i = 0; i < files; ++i) {
        const auto size = static_cast<std::size_t>(std::min(sizes(rng), static_cast<double>(average) * 20));
        const bool text = rng() % 10 < 6;
        std::string bytes(size, '\0');
        for (std::size_t k = 0; k < size; ++k)
            bytes[k] = text ? static_cast<char>('a' + (rng() % 7 == 0 ? ' ' - 'a' : rng() % 26))
                            : static_cast<char>(((k / 512) % 2) ? (rng() & 0xff) : (k % 61));
        put(folders[rng() % folders.size()] / ((text ? "Note " : "data") + std::to_string(i) + (text ? ".txt" : ".bin")),
            bytes);
    }
}

// A raw image of `megabytes` holding one FAT32 file system with the contents of `from` at its root.
bool makeImage(const fs::path& image, int megabytes, const fs::path& from) {
    std::error_code ec;
    fs::remove(image, ec);
    if (!sh("truncate -s " + std::to_string(megabytes) + "M '" + image.string() + "'")) return false;
    if (!sh(std::string(kMtools) + "mformat -i '" + image.string() + "' -F -h 64 -s 32 -T " +
            std::to_string(megabytes * 2048) + " -v BENCH :: >/dev/null")) return false;
    for (const auto& e : fs::directory_iterator(from))
        if (!sh(std::string(kMtools) + "mcopy -s -m -i '" + image.string() + "' '" + e.path().string() + "' ::/"))
            return false;
    return true;
}

// tmp: the machine's temporary folder, where the system backup gathers its files.
platform::Machine load(const fs::path& prog, const std::string& drives, const std::string& tmp = "C:\\WINDOWS\\TEMP") {
    put(prog / "machine.ini", "[Drives]\r\n" + drives + "Z = /, fixed\r\n[Windows]\r\nDirectory = C:\\WINDOWS\r\n"
                              "Platform = 9x\r\n[Environment]\r\nwinbootdir = C:\\WINDOWS\r\nTMP = " + tmp + "\r\n");
    std::vector<std::string> problems;
    platform::Machine m = platform::Machine::load(prog, problems);
    for (const auto& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
    return m;
}

struct Times {
    double backup = -1, restore = -1;
};

// Backs up D:\TREE with its subfolders and restores it to D:\OURS.
Times customOn(const fs::path& base, const std::string& driveD) {
    platform::Machine machine =
        load(base / "prog", "C = " + (base / "c").string() + ", fixed\r\nD = " + driveD + "\r\n");
    std::ostringstream sink;
    ConsoleUi ui(sink);
    ProgramState st(machine, ui);
    st.opt.paths[PathCust] = "C:\\BACKUP\\";
    st.opt.useGroup[FileSide::Backup][CustomFiles] = true;
    st.opt.compression = 6;
    st.opt.overwrite = 2;
    Times t;
    auto t0 = std::chrono::steady_clock::now();
    if (CustomBackup(st, 1, {{"D:\\TREE", true, false}}).status != CustomPartStatus::Done) {
        std::fprintf(stderr, "custom backup failed: %s\n", st.skippedFiles.c_str());
        return t;
    }
    t.backup = secondsSince(t0);
    st.opt.useAlt = true;
    st.opt.useStoredDir = true;
    st.opt.paths[PathAlt] = "D:\\OURS\\";
    st.main.custRestoreList = {"D:\\*"};
    t0 = std::chrono::steady_clock::now();
    if (!restoreCustomList(st, 1) || !st.skippedFiles.empty()) {
        std::fprintf(stderr, "custom restore failed: %s\n", st.skippedFiles.c_str());
        return t;
    }
    t.restore = secondsSince(t0);
    fs::remove(base / "c" / "BACKUP" / "Cust01D.zip");
    return t;
}

void row(const char* what, double folder, double image) {
    std::printf("%-16s %10.2f %10.2f %8.2f%s\n", what, folder, image, folder > 0 ? image / folder : 0.0,
                folder < 0 || image < 0 ? "  (a run failed)" : "");
    std::fflush(stdout);
}

void customCase(int files) {
    char tmpl[] = "/tmp/image-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    const fs::path base = tmpl;
    fs::create_directories(base / "c" / "BACKUP");
    makeTree(base / "d" / "TREE", files, 30'000);
    fs::create_directories(base / "d" / "OURS");
    const fs::path image = base / "d.img";
    // Room for the tree and its restored copy.
    if (!makeImage(image, 1024, base / "d")) {
        std::fprintf(stderr, "could not make the image\n");
        return;
    }
    std::printf("\ncustom: %d files in 100 folders\n%-16s %10s %10s %8s\n", files, "phase", "folder s", "image s",
                "ratio");
    const Times folder = customOn(base, (base / "d").string() + ", fixed");
    const Times onImage = customOn(base, image.string() + ", fixed-image");
    row("backup", folder.backup, onImage.backup);
    row("restore", folder.restore, onImage.restore);
    fs::remove_all(base);
}

Times systemOn(const fs::path& root, bool image, const fs::path& tool) {
    if (image) {
        if (!makeImage(root / "c.img", 64, root / "c")) return {};
    }
    fs::create_directories(root / "b" / "BACKUP");
    fs::create_directories(root / "b" / "TEMP");
    put(root / "b" / "PKWARE" / "PKZIP.EXE", "stand-in");
    put(root / "b" / "PKWARE" / "PKUNZIP.EXE", "stand-in");
    put(root / "b" / "LHA" / "LHA.EXE", "stand-in");
    const std::string c = image ? (root / "c.img").string() + ", fixed-image" : (root / "c").string() + ", fixed";
    // The files are gathered, and the tools found, on a folder drive in both runs:
    // only the reading and writing of the machine's own files differ.
    platform::Machine machine =
        load(root / "prog", "B = " + (root / "b").string() + ", fixed\r\nC = " + c + "\r\n", "B:\\TEMP");
    std::ostringstream sink;
    ConsoleUi ui(sink);
    ProgramState st(machine, ui);
    st.dosToolPath = tool;
    if (!startUp(st)) return {};
    bench::useDemoFolders(st);
    st.opt.paths[PathBak] = "B:\\BACKUP\\";
    st.opt.paths[PathCust] = "B:\\BACKUP\\";
    st.opt.paths[PathZip] = "B:\\PKWARE\\";
    st.opt.paths[PathLha] = "B:\\LHA\\";
    st.opt.compType = CompressionType::Pkzip;
    Times t;
    New_Name(st);
    auto t0 = std::chrono::steady_clock::now();
    if (!StartBackup(st, BackupKind::SystemFiles)) {
        std::fprintf(stderr, "system backup failed:\n%s\n", sink.str().c_str());
        return t;
    }
    t.backup = secondsSince(t0);
    st.main.selectedSlot = st.cat.order.at(0);
    t0 = std::chrono::steady_clock::now();
    if (!Click_cmdRestore(st)) {
        std::fprintf(stderr, "system restore failed:\n%s\n", sink.str().c_str());
        return t;
    }
    t.restore = secondsSince(t0);
    return t;
}

void systemCase() {
    const fs::path tool = std::getenv("TESSARON_DOS_TOOL") ? fs::path(std::getenv("TESSARON_DOS_TOOL"))
                                                            : fs::canonical("/proc/self/exe").parent_path().parent_path() /
                                                                  "src" / "tessaron-dos";
    std::printf("\nsystem: the demo machine, PKZIP\n%-16s %10s %10s %8s\n", "phase", "folder s", "image s", "ratio");
    Times both[2];
    for (int image = 0; image < 2; ++image) {
        const fs::path root = bench::makeDemoMachine();
        if (root.empty()) return;
        both[image] = systemOn(root, image == 1, tool);
        fs::remove_all(root);
    }
    row("backup", both[0].backup, both[1].backup);
    row("restore", both[0].restore, both[1].restore);
}

}  // namespace

int main(int argc, char** argv) {
    platform::pinLocalTimeZone();
    int files = 5000;
    bool custom = false, system = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) files = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "custom") == 0) custom = true;
        else if (std::strcmp(argv[i], "system") == 0) system = true;
    }
    if (!custom && !system) custom = system = true;
    if (custom) customCase(files);
    if (system) systemCase();
    return 0;
}
