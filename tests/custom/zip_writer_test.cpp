// Writing custom archives: deflated on several threads against the same archives
// deflated by libzip on one (same entries in the same order with the same central
// records but for where and how large their data is, each reading back to its file,
// accepted by Info-ZIP and 7-Zip with and without a password), and an archive that
// finds no room.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "custom/parallel_deflate.h"
#include "custom/zip_archive.h"
#include "fixture.h"

namespace tess::test {
namespace {

std::string textBytes(std::size_t n, unsigned seed) {
    static const char* words[] = {"REGEDIT", "SYSTEM.INI", "[boot]", "shell=", "C:\\WINDOWS", "device=", "\r\n"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) s += std::string(words[rng() % 7]) + (rng() % 3 ? " " : "");
    s.resize(n);
    return s;
}

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

struct Entry {
    std::string name;
    zip_uint64_t size, crc;
    zip_uint16_t method;
};

std::vector<Entry> entriesOf(const fs::path& archive, const std::string& password = {}) {
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    EXPECT_NE(z, nullptr) << archive;
    if (!z) return {};
    if (!password.empty()) zip_set_default_password(z, password.c_str());
    std::vector<Entry> out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        out.push_back({st.name, st.size, st.crc, st.comp_method});
        // Reading the whole entry checks its deflate data against its CRC.
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        EXPECT_NE(f, nullptr) << st.name;
        if (!f) continue;
        std::string bytes(st.size + 1, '\0');
        EXPECT_EQ(zip_fread(f, bytes.data(), bytes.size()), static_cast<zip_int64_t>(st.size)) << st.name;
        zip_fclose(f);
    }
    zip_discard(z);
    return out;
}

// The central directory's records, each without the fields that depend on the
// deflater (compressed size) and on the entries before it (offset); with them gone,
// two archives of the same files written the same way must agree.
std::vector<std::string> centralRecordsOf(const std::string& zip) {
    auto get16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(zip[at])) | static_cast<unsigned>(static_cast<unsigned char>(zip[at + 1])) << 8; };
    auto get32 = [&](std::size_t at) { return get16(at) | get16(at + 2) << 16; };
    const std::size_t end = zip.rfind(std::string("PK\5\6", 4));
    EXPECT_NE(end, std::string::npos);
    if (end == std::string::npos) return {};
    std::vector<std::string> out;
    std::size_t at = get32(end + 16);
    for (unsigned n = get16(end + 10); n > 0 && at + 46 <= zip.size(); --n) {
        EXPECT_EQ(zip.compare(at, 4, std::string("PK\1\2", 4)), 0);
        const std::size_t len = 46 + get16(at + 28) + get16(at + 30) + get16(at + 32);
        std::string r = zip.substr(at, len);
        r.replace(20, 4, 4, '\0');  // compressed size
        r.replace(42, 4, 4, '\0');  // local header offset
        out.push_back(r);
        at += len;
    }
    return out;
}

class ParallelDeflateTest : public CustomTest {
protected:
    // Writes C:\DATA into archive `name` with the given number of deflating threads.
    ZipArchive::Result write(const std::string& name, unsigned workers, int level, const std::string& password = {}) {
        ZipArchive zip(tm.machine());
        zip.archiveFile = "C:\\BACKUP\\" + name;
        zip.filesToProcess = "C:\\DATA\\*.*\r";
        zip.processSubfolders = true;
        zip.compressionLevel = level;
        zip.password = password;
        zip.threads = workers;
        return zip.compress();
    }
    fs::path at(const std::string& name) const { return onDrive('C', "BACKUP/" + name); }

    // Small files of every kind, each one deflate block.
    void smallFiles() {
        for (int i = 0; i < 40; ++i)
            put('C', "DATA/SUB" + std::to_string(i % 4) + "/F" + std::to_string(i) + (i % 2 ? ".TXT" : ".BIN"),
                i % 2 ? textBytes(static_cast<std::size_t>(i) * 997, static_cast<unsigned>(i))
                      : randomBytes(static_cast<std::size_t>(i) * 131, static_cast<unsigned>(i)));
        put('C', "DATA/EMPTY.TXT", "");
        put('C', "DATA/BLOCK.TXT", textBytes(256 * 1024, 99));  // exactly one block
    }
};

TEST_F(ParallelDeflateTest, WholeFilesGiveTheEntriesLibzipWritesAlone) {
    smallFiles();
    for (int level : {1, 6, 9}) {
        SCOPED_TRACE(level);
        const std::string one = "ONE" + std::to_string(level) + ".ZIP", many = "MANY" + std::to_string(level) + ".ZIP";
        ASSERT_EQ(write(one, 1, level), ZipArchive::Result::Done);
        ASSERT_EQ(write(many, 3, level), ZipArchive::Result::Done);
        // Same order, names, sizes, CRCs, methods, times, attributes, versions and flags;
        // only the deflate data (another deflater's) may differ, and it reads back to
        // each file (entriesOf reads every entry against its CRC).
        const auto records = centralRecordsOf(readHostFile(at(many)));
        EXPECT_EQ(records, centralRecordsOf(readHostFile(at(one))));
        EXPECT_EQ(records.size(), 42u);
        EXPECT_EQ(entriesOf(at(many)).size(), 42u);
        if (haveTool("unzip")) {
            EXPECT_EQ(runQuiet("unzip -t '" + at(many).string() + "'"), 0);
        }
        if (haveTool("7z")) {
            EXPECT_EQ(runQuiet("7z t '" + at(many).string() + "'"), 0);
        }
    }
}

TEST_F(ParallelDeflateTest, LargeFilesSplitIntoBlocksStayOneStreamThatToolsAccept) {
    smallFiles();
    // Text and random stretches in turn, so that blocks meet in both.
    std::string large;
    for (unsigned i = 0; large.size() < 1'300'000; ++i) large += i % 2 ? randomBytes(70'000, i) : textBytes(170'000, i);
    put('C', "DATA/LARGE.DAT", large);
    put('C', "DATA/Z/LAST.TXT", textBytes(300'000, 7));

    for (const std::string password : {"", "Pass word"}) {
        SCOPED_TRACE(password);
        const std::string one = password.empty() ? "ONE.ZIP" : "ONEP.ZIP", many = password.empty() ? "MANY.ZIP" : "MANYP.ZIP";
        ASSERT_EQ(write(one, 1, 6, password), ZipArchive::Result::Done);
        ASSERT_EQ(write(many, 2, 6, password), ZipArchive::Result::Done);
        const auto a = entriesOf(at(one), password), b = entriesOf(at(many), password);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].name, b[i].name);
            EXPECT_EQ(a[i].size, b[i].size);
            EXPECT_EQ(a[i].crc, b[i].crc) << a[i].name;
            EXPECT_EQ(a[i].method, b[i].method) << a[i].name;
        }
        // Cut into blocks, the large file's stream costs under one per cent beside the one
        // stream libzip deflates it into (the other files, no longer deflated by zlib,
        // are left out of the comparison).
        auto compressed = [&](const std::string& name) {
            int err = 0;
            zip_t* z = zip_open(at(name).c_str(), ZIP_RDONLY, &err);
            zip_stat_t st;
            const bool found = z && zip_stat(z, "DATA/LARGE.DAT", 0, &st) == 0;
            if (z) zip_discard(z);
            return found ? static_cast<double>(st.comp_size) : 0.0;
        };
        ASSERT_GT(compressed(one), 0.0);
        EXPECT_NEAR(compressed(many) / compressed(one), 1.0, 0.01);
    }
    if (haveTool("unzip")) {
        EXPECT_EQ(runQuiet("unzip -t '" + at("MANY.ZIP").string() + "'"), 0);
        EXPECT_EQ(runQuiet("cd '" + tm.root().string() + "' && unzip -p '" + at("MANY.ZIP").string() +
                           "' DATA/LARGE.DAT | cmp -s - '" + onDrive('C', "DATA/LARGE.DAT").string() + "'"),
                  0);
    }
    // Info-ZIP cannot read AES; 7-Zip checks the encrypted one.
    if (haveTool("7z")) {
        EXPECT_EQ(runQuiet("7z t -p'Pass word' '" + at("MANYP.ZIP").string() + "'"), 0);
        EXPECT_NE(runQuiet("7z t -pwrong '" + at("MANYP.ZIP").string() + "'"), 0);
    }
}

// Reports the start of each file and can change the tree at that moment.
struct Watch : ZipEvents {
    std::function<void(const std::string&)> onStart;
    std::vector<std::pair<std::string, SkipReason>> skipped;
    long lastProcessed = 0;
    void fileStarting(const std::string& f) override {
        if (onStart) onStart(f);
    }
    void progress(const ZipProgress& p) override { lastProcessed = p.filesProcessed; }
    void skippedFile(const std::string& f, SkipReason r) override { skipped.emplace_back(f, r); }
};

TEST_F(ParallelDeflateTest, AFileGoneBeforeItsTurnIsSkippedAndTheRestWritten) {
    // The first file starts while the last lies far beyond what the threads read ahead.
    put('C', "DATA/A.TXT", "first");
    for (int i = 0; i < 16; ++i) put('C', "DATA/M" + std::to_string(10 + i) + ".BIN", randomBytes(256 * 1024, static_cast<unsigned>(i)));
    put('C', "DATA/Z.TXT", "last");
    ZipArchive zip(tm.machine());
    Watch w;
    w.onStart = [&](const std::string& f) {
        if (f == "C:\\DATA\\A.TXT") fs::remove(onDrive('C', "DATA/Z.TXT"));
    };
    zip.setEvents(&w);
    zip.archiveFile = "C:\\BACKUP\\GONE.ZIP";
    zip.filesToProcess = "C:\\DATA\\*.*\r";
    zip.threads = 2;
    ASSERT_EQ(zip.compress(), ZipArchive::Result::Done);
    ASSERT_EQ(w.skipped.size(), 1u);
    EXPECT_EQ(w.skipped[0], std::make_pair(std::string("C:\\DATA\\Z.TXT"), SkipReason::CannotOpen));
    const auto got = entriesOf(at("GONE.ZIP"));
    ASSERT_EQ(got.size(), 17u);
    EXPECT_EQ(got.front().name, "DATA/A.TXT");
    EXPECT_EQ(w.lastProcessed, 17);
}

TEST_F(ParallelDeflateTest, AnArchiveThatFindsNoRoomIsReportedAndTheOldOneKept) {
    put('C', "DATA/SMALL.TXT", "kept");
    ASSERT_EQ(write("FULL.ZIP", 0, 6), ZipArchive::Result::Done);
    const std::string before = get('C', "BACKUP/FULL.ZIP");
    put('C', "DATA/BIG.BIN", randomBytes(900'000, 5));
    // The child may write files of at most 300,000 bytes: the new archive cannot be.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit{300'000, 300'000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ZipArchive zip(tm.machine());
        Watch w;
        zip.setEvents(&w);
        zip.archiveFile = "C:\\BACKUP\\FULL.ZIP";
        zip.filesToProcess = "C:\\DATA\\BIG.BIN\r";
        zip.compressionLevel = 0;
        const bool full = zip.compress() == ZipArchive::Result::ArchiveError && w.skipped.size() == 1 &&
                          w.skipped[0].second == SkipReason::DiskFull;
        ::_exit(full ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(get('C', "BACKUP/FULL.ZIP"), before);
    for (const auto& e : fs::directory_iterator(onDrive('C', "BACKUP"))) EXPECT_EQ(e.path().filename(), "FULL.ZIP");
}

// Runs each job on a thread of its own, as the main window does, calling meanwhile
// here once before the job begins and then every millisecond; notes on which thread
// each notice arrives.
struct Aside : ZipEvents {
    std::thread::id home = std::this_thread::get_id();
    bool elsewhere = false;  // a notice came on another thread
    long oneByOne = 0, batches = 0;
    std::vector<std::string> started;
    std::vector<std::pair<std::string, SkipReason>> skipped;
    ZipProgress last{};
    std::function<void()> onMeanwhile;
    void here() { elsewhere = elsewhere || std::this_thread::get_id() != home; }
    void fileStarting(const std::string& f) override {
        here();
        ++oneByOne;
        started.push_back(f);
    }
    void filesStarted(const std::vector<std::string>& files) override {
        here();
        ++batches;
        started.insert(started.end(), files.begin(), files.end());
    }
    void progress(const ZipProgress& p) override {
        here();
        last = p;
    }
    void skippedFile(const std::string& f, SkipReason r) override {
        here();
        skipped.emplace_back(f, r);
    }
    void runAside(const std::function<void()>& job, const std::function<void()>& meanwhile) override {
        here();
        std::atomic<bool> go{false}, done{false};
        std::thread t([&] {
            while (!go) std::this_thread::yield();
            job();
            done = true;
        });
        do {
            if (meanwhile) {
                meanwhile();
                if (onMeanwhile) onMeanwhile();
            }
            go = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (!done);
        t.join();
    }
};

TEST_F(ParallelDeflateTest, TheArchiveIsWrittenAsideAndItsNoticesComeOnTheOwnersThread) {
    smallFiles();
    put('C', "DATA/LARGE.DAT", textBytes(1'300'000, 11));  // several blocks
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        const std::string name = "ASIDE" + std::to_string(threads) + ".ZIP";
        ZipArchive zip(tm.machine());
        Aside a;
        zip.setEvents(&a);
        zip.archiveFile = "C:\\BACKUP\\" + name;
        zip.filesToProcess = "C:\\DATA\\*.*\r";
        zip.processSubfolders = true;
        zip.threads = threads;
        ASSERT_EQ(zip.compress(), ZipArchive::Result::Done);
        EXPECT_FALSE(a.elsewhere);
        EXPECT_TRUE(a.skipped.empty());
        // Every file announced once, in the archive's order, and told in batches.
        std::vector<std::string> expected;
        for (const Entry& e : entriesOf(at(name))) {
            std::string dos = "C:\\" + e.name;
            std::replace(dos.begin(), dos.end(), '/', '\\');
            expected.push_back(dos);
        }
        EXPECT_EQ(expected.size(), 43u);
        EXPECT_EQ(a.started, expected);
        EXPECT_EQ(a.oneByOne, 0);
        EXPECT_GE(a.batches, 1);
        EXPECT_EQ(a.last.percent, 100);
        EXPECT_EQ(a.last.filesProcessed, 43);
    }
}

TEST_F(ParallelDeflateTest, CancelWhileTheArchiveIsWrittenAsideKeepsTheEarlierOne) {
    smallFiles();
    ASSERT_EQ(write("KEPT.ZIP", 1, 6), ZipArchive::Result::Done);
    const std::string before = get('C', "BACKUP/KEPT.ZIP");
    put('C', "DATA/NEW.TXT", textBytes(300'000, 5));
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        ZipArchive zip(tm.machine());
        Aside a;
        a.onMeanwhile = [&] { zip.abort(); };  // Cancel pressed while the archive is written
        zip.setEvents(&a);
        zip.archiveFile = "C:\\BACKUP\\KEPT.ZIP";
        zip.filesToProcess = "C:\\DATA\\*.*\r";
        zip.processSubfolders = true;
        zip.threads = threads;
        EXPECT_EQ(zip.compress(), ZipArchive::Result::Aborted);
        EXPECT_FALSE(a.elsewhere);
        EXPECT_TRUE(a.skipped.empty());
        EXPECT_EQ(get('C', "BACKUP/KEPT.ZIP"), before);
        for (const auto& e : fs::directory_iterator(onDrive('C', "BACKUP"))) EXPECT_EQ(e.path().filename(), "KEPT.ZIP");
    }
}

TEST(ParallelDeflateEngine, MissingAndShrunkFilesFailWithoutHanging) {
    const fs::path dir = fs::temp_directory_path() / ("pdeflate-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    writeHostFile(dir / "short", textBytes(300'000, 3));
    char buf[4096];
    std::int64_t taken = 0;
    {
        ParallelDeflate d({{(dir / "missing").string(), 10}, {(dir / "short").string(), 300'000}}, 6, 2);
        EXPECT_EQ(d.begin(0), ENOENT);
        EXPECT_EQ(d.read(0, buf, sizeof buf, taken), -1);
        EXPECT_EQ(d.failure(), ENOENT);
    }
    {
        // Listed at 900,000 bytes, it holds 300,000 when read: the second block fails.
        ParallelDeflate d({{(dir / "short").string(), 900'000}}, 6, 2);
        ASSERT_EQ(d.begin(0), 0);
        std::int64_t n = 0;
        while ((n = d.read(0, buf, sizeof buf, taken)) > 0) {
        }
        EXPECT_EQ(n, -1);
        EXPECT_EQ(d.failure(), EIO);
        EXPECT_FALSE(d.finished(0));
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tess::test
