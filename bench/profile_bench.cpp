// Profile files: a settings file of 99 groups x 200 entries saved in one batch,
// read back key by key, and single unbatched writes to it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/profile.h"

namespace fs = std::filesystem;
using tess::platform::Drive;
using tess::platform::DriveType;
using tess::platform::Machine;
using tess::platform::ProfileFiles;

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Groups below 10 get a leading zero: 7 gives "Custom07", 42 gives "Custom42".
std::string group(int g) { return "Custom" + std::string(g < 10 ? "0" : "") + std::to_string(g); }

}  // namespace

int main() {
    std::string tmpl = (fs::temp_directory_path() / "tessaron-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return 1;
    const fs::path root(buf.data());
    // The single fixed drive C: is the temporary root, so "C:\Tessaron.ini" is root/Tessaron.ini,
    // which the size report at the end reads.
    Machine m(root, {Drive{'C', root, DriveType::Fixed, ""}}, "C:\\WINDOWS", false);
    const std::string file = "C:\\Tessaron.ini";
    const int groups = 99, entries = 200;

    double saveMs = 0, loadMs = 0;
    long replacements = 0;
    {
        // Each phase makes a new ProfileFiles, so nothing one instance holds carries over into the
        // next timing.
        ProfileFiles p(m);
        auto t0 = std::chrono::steady_clock::now();
        {
            // The batch closes at the end of the inner scope, before saveMs is taken, so the work
            // it does on closing is inside the time. It covers 99 x 202 = 19,998 writeString
            // calls.
            ProfileFiles::Batch batch(p);
            for (int g = 1; g <= groups; ++g) {
                p.writeString(file, group(g), "Name", "Group " + std::to_string(g));
                p.writeString(file, group(g), "NumFiles", std::to_string(entries));
                for (int i = 1; i <= entries; ++i)
                    p.writeString(file, group(g), "File" + std::to_string(i),
                                  "C:\\SOME FOLDER\\SUB" + std::to_string(i) + "\\*.DOC>|");
            }
        }
        saveMs = msSince(t0);
        replacements = p.writesPerformed();
    }
    long found = 0;
    {
        ProfileFiles p(m);
        auto t0 = std::chrono::steady_clock::now();
        for (int g = 1; g <= groups; ++g) {
            // Each pass can count 99 x 201 = 19,899 values. Both load passes add to found, so the
            // printed total is 39,798 when every value is there.
            found += !p.getString(file, group(g), "Name", "", 128).empty();
            for (int i = 1; i <= entries; ++i)
                found += !p.getString(file, group(g), "File" + std::to_string(i), "", 128).empty();
        }
        loadMs = msSince(t0);
    }
    double batchLoadMs = 0;
    {
        ProfileFiles p(m);
        auto t0 = std::chrono::steady_clock::now();
        // The batch is still open when batchLoadMs is taken and closes only at the end of the
        // scope, so its closing is not timed.
        ProfileFiles::Batch batch(p);  // the file is checked on disk once
        for (int g = 1; g <= groups; ++g) {
            found += !p.getString(file, group(g), "Name", "", 128).empty();
            for (int i = 1; i <= entries; ++i)
                found += !p.getString(file, group(g), "File" + std::to_string(i), "", 128).empty();
        }
        batchLoadMs = msSince(t0);
    }
    double singleMs = 0;
    const int singles = 100;
    {
        ProfileFiles p(m);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < singles; ++i) p.writeString(file, "General", "NextBak", std::to_string(i));
        // The average over 100 writes to the same key, each without a batch.
        singleMs = msSince(t0) / singles;
    }
    std::printf("file: %ju bytes, %d groups x %d entries\n",
                static_cast<std::uintmax_t>(fs::file_size(root / "Tessaron.ini")), groups, entries);
    std::printf("save in one batch: %.1f ms (%ld replacement)\n", saveMs, replacements);
    std::printf("load key by key:   %.1f ms (%ld values)\n", loadMs, found);
    std::printf("load in a batch:   %.1f ms\n", batchLoadMs);
    std::printf("one unbatched write (parse once, replace + fsync): %.2f ms\n", singleMs);
    fs::remove_all(root);
    return 0;
}
