// Extraction with entries written ahead on worker threads: whatever the archive,
// the user sees the same notifications in the same order, and the disk ends in the
// same state, as when one thread does everything. Damaged deflate data is found
// both in entries inflated whole and in entries streamed.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "custom/fixture.h"
#include "custom/zip_archive.h"

namespace tess::test {
namespace {

// Every notification the user would see, in order, answered from a script. With
// `aside`, work is run on a thread of its own, as the main window runs it, calling
// meanwhile here every millisecond; then every notice and question must still come on
// this thread, and the files below `watched` must not change here, only aside.
struct Recorder : ZipEvents {
    ZipArchive* zip = nullptr;
    const std::thread::id home = std::this_thread::get_id();
    bool elsewhere = false;  // a notice came on another thread
    bool aside = false;
    std::function<std::map<std::string, std::string>()> watched;
    std::map<std::string, std::string> lastSeen;  // as the work aside left them
    bool changedHere = false;
    void here() { elsewhere = elsewhere || std::this_thread::get_id() != home; }
    std::vector<std::string> log;
    std::map<std::string, int> overwriteAnswers;  // by file; others No
    std::vector<std::string> passwords;           // typed in turn; then Cancel
    int abortAtStart = 0;                         // the n-th fileStarting aborts
    int starts = 0;
    int lastPercent = 0;
    bool percentWentBack = false;

    void runAside(const std::function<void()>& job, const std::function<void()>& meanwhile) override {
        here();
        if (watched && watched() != lastSeen) changedHere = true;
        if (!aside) {
            job();
        } else {
            std::atomic<bool> done{false};
            std::thread t([&] {
                job();
                done = true;
            });
            while (!done) {
                if (meanwhile) meanwhile();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            t.join();
        }
        if (watched) lastSeen = watched();
    }
    void fileStarting(const std::string& f) override {
        here();
        log.push_back("start " + f);
        if (++starts == abortAtStart) zip->abort();
    }
    void progress(const ZipProgress& p) override {
        here();
        if (p.percent < lastPercent) percentWentBack = true;
        lastPercent = p.percent;
    }
    int passwordNeeded(const std::string& f, std::string& typed) override {
        here();
        log.push_back("password " + f);
        if (passwords.empty()) return kPasswordCancel;
        typed = passwords.front();
        passwords.erase(passwords.begin());
        return kPasswordRetry;
    }
    int overwriteQuery(const std::string& f) override {
        here();
        log.push_back("overwrite " + f);
        const auto a = overwriteAnswers.find(f);
        return a == overwriteAnswers.end() ? kOverwriteNo : a->second;
    }
    void skippedFile(const std::string& f, SkipReason r) override {
        here();
        log.push_back("skip " + f + " " + std::to_string(static_cast<int>(r)));
    }
    void writtenFileFailed(const std::string& f, SkipReason r) override {
        here();
        log.push_back("failed " + f + " " + std::to_string(static_cast<int>(r)));
    }
};

class ZipExtractTest : public CustomTest {
protected:
    fs::path out() const { return onDrive('C', "OUT"); }
    fs::path outside() const { return tm.root() / "outside"; }

    // Files (contents), links and leftovers below a folder.
    static std::map<std::string, std::string> tree(const fs::path& root) {
        std::map<std::string, std::string> t;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const std::string rel = fs::relative(it->path(), root).string();
            if (it->is_symlink()) t[rel] = "-> " + fs::read_symlink(it->path()).string();
            else if (it->is_regular_file()) t[rel] = readHostFile(it->path());
        }
        return t;
    }
};

// The local header and the central record of the entry `name` in the archive's bytes.
std::pair<std::size_t, std::size_t> headersOf(const std::string& zip, const std::string& name) {
    const std::size_t local = zip.find(std::string("PK\3\4", 4));
    std::size_t at = local, central = std::string::npos;
    for (; at != std::string::npos; at = zip.find(std::string("PK\3\4", 4), at + 4))
        if (zip.compare(at + 30, name.size(), name) == 0) break;
    for (std::size_t c = zip.find(std::string("PK\1\2", 4)); c != std::string::npos; c = zip.find(std::string("PK\1\2", 4), c + 4))
        if (zip.compare(c + 46, name.size(), name) == 0) central = c;
    EXPECT_NE(at, std::string::npos) << name;
    EXPECT_NE(central, std::string::npos) << name;
    return {at, central};
}

unsigned get16At(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::string bytesOf(int i, std::size_t size) {
    std::mt19937 rng(static_cast<unsigned>(i));
    std::string s(size, '\0');
    for (std::size_t k = 0; k < size; ++k) s[k] = static_cast<char>((k / 64) % 2 ? 'a' + rng() % 26 : 'x');
    return s;
}

TEST_F(ZipExtractTest, WorkersChangeNothingTheUserSees) {
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* password = nullptr;            // the archive's
        std::string given;                         // the component's password setting
        std::vector<std::string> typed;            // answers to the password question
        int overwrite = 2;
        std::map<std::string, int> answers;        // overwrite answers by file
        int abortAtStart = 0;
        std::function<void(const fs::path& out, const fs::path& outside)> before;  // what stands there first
        std::function<void(std::string& zip)> spoil;  // damage done to the archive
    };
    std::vector<std::pair<std::string, std::string>> many, cancel, withLinks, large;
    for (int i = 0; i < 120; ++i)
        many.push_back({"F" + std::to_string(i % 5) + "/N" + std::to_string(i) + ".TXT", bytesOf(i, 100 + i * 37)});
    for (int i = 0; i < 40; ++i) withLinks.push_back({"OK/N" + std::to_string(i) + ".TXT", bytesOf(i, 3000)});
    withLinks.insert(withLinks.begin() + 10, {"LINK/A.TXT", "a"});
    withLinks.insert(withLinks.begin() + 20, {"LINK/SUB/B.TXT", "b"});
    large = {{"BIG.DAT", bytesOf(7, 9 << 20)}, {"A.TXT", "a"}, {"SUB/B.TXT", "b"}};
    // In the extraction folder itself, which is there from the start: written ahead
    // before the first question.
    std::vector<std::pair<std::string, std::string>> forty;
    for (int i = 0; i < 40; ++i) forty.push_back({"N" + std::to_string(i) + ".TXT", bytesOf(i, 2000)});

    std::vector<Case> cases;
    auto add = [&](const std::string& what, const std::vector<std::pair<std::string, std::string>>& entries) -> Case& {
        cases.emplace_back();
        cases.back().what = what;
        cases.back().entries = entries;
        return cases.back();
    };
    add("many entries", many);
    add("one large entry", large);
    {
        Case& c = add("a wrong password, then a wrong one typed, then the right one", forty);
        c.password = "right";
        c.given = "wrong";
        c.typed = {"bad", "right"};
    }
    add("no password typed", forty).password = "right";
    {
        Case& c = add("asked: No for one, Yes for another", many);
        c.overwrite = 0;
        c.answers = {{"C:\\OUT\\F1\\N6.TXT", kOverwriteYes}};
        c.before = [](const fs::path& out, const fs::path&) {
            writeHostFile(out / "F1/N6.TXT", "old six");
            writeHostFile(out / "F3/N48.TXT", "old forty-eight");
        };
    }
    add("cancelled part-way", many).abortAtStart = 60;
    {
        // D\SUB is looked at while free; the entry before it makes it a folder.
        std::vector<std::pair<std::string, std::string>> clash{{"D/SUB/F.TXT", "f"}, {"D/SUB", "file in the way"}};
        clash.insert(clash.end(), forty.begin(), forty.end());
        add("a folder made where a file written ahead goes", clash).before = [](const fs::path& out, const fs::path&) {
            fs::create_directories(out / "D");
        };
    }
    {
        // SMALL.TXT is inflated whole, LARGE.TXT (over a megabyte) streamed: in each,
        // one CRC that does not match, and then deflate data that cannot be read.
        std::vector<std::pair<std::string, std::string>> damaged = forty;
        damaged.insert(damaged.begin() + 5, {"SMALL.TXT", bytesOf(1, 20000)});
        damaged.insert(damaged.begin() + 15, {"LARGE.TXT", bytesOf(2, 1500000)});
        for (const bool crc : {true, false})
            add(crc ? "a wrong CRC" : "deflate data that cannot be read", damaged).spoil = [crc](std::string& zip) {
                for (const char* name : {"SMALL.TXT", "LARGE.TXT"}) {
                    const auto [local, central] = headersOf(zip, name);
                    if (crc) {
                        zip[local + 14] = static_cast<char>(zip[local + 14] ^ 1);
                        zip[central + 16] = static_cast<char>(zip[central + 16] ^ 1);
                    } else {
                        // A final block of the reserved type 3.
                        zip[local + 30 + get16At(zip, local + 26) + get16At(zip, local + 28)] = '\xff';
                    }
                }
            };
    }
    {
        // An entry whose raw data is read without libzip, at a local header that is not one.
        std::vector<std::pair<std::string, std::string>> unheaded = forty;
        unheaded.insert(unheaded.begin() + 5, {"SMALL.TXT", bytesOf(1, 20000)});
        add("a local header that is not one", unheaded).spoil = [](std::string& zip) {
            zip[headersOf(zip, "SMALL.TXT").first] = 'X';
        };
    }
    {
        // M and M\SUB are made by the extraction; the file M\SUB must still find its folder.
        std::vector<std::pair<std::string, std::string>> clash{{"M/SUB/X.TXT", "x"}, {"M/SUB", "file in the way"}};
        clash.insert(clash.end(), forty.begin(), forty.end());
        add("a file named as a folder made here", clash);
    }
    {
        // In a folder the extraction makes, the second A.TXT comes after the first was
        // committed (more than a batch of files later): it is asked about all the same.
        std::vector<std::pair<std::string, std::string>> twice{{"NEW/A.TXT", "one"}};
        for (int i = 0; i < 4200; ++i) twice.push_back({"NEW/N" + std::to_string(i) + ".TXT", "n"});
        twice.push_back({"NEW/B.TXT", "two"});
        Case& c = add("the same name twice in a folder made here", twice);
        c.overwrite = 0;
        c.answers = {{"C:\\OUT\\NEW\\A.TXT", kOverwriteYes}};
        c.spoil = [](std::string& zip) {
            const auto [local, central] = headersOf(zip, "NEW/B.TXT");
            zip[local + 30 + 4] = 'A';
            zip[central + 46 + 4] = 'A';
        };
    }
    add("links planted for a folder and for a file", withLinks).before = [](const fs::path& out,
                                                                            const fs::path& outside) {
        fs::create_directory_symlink(outside, out / "LINK");
        writeHostFile(outside / "N5.TXT", "not to be touched");
        fs::create_directories(out / "OK");
        fs::create_symlink(outside / "N5.TXT", out / "OK/N5.TXT");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeZip(archive(9, 'C'), c.entries, c.password);
        if (c.spoil) {
            std::string bytes = readHostFile(archive(9, 'C'));
            c.spoil(bytes);
            writeHostFile(archive(9, 'C'), bytes);
        }
        // One thread; workers; workers with the whole extraction put aside.
        std::vector<std::string> logs[3];
        std::map<std::string, std::string> trees[3], outsides[3];
        for (int run = 0; run < 3; ++run) {
            fs::remove_all(out());
            fs::remove_all(outside());
            fs::create_directories(out());
            fs::create_directories(outside());
            if (c.before) c.before(out(), outside());
            ZipArchive zip(tm.machine());
            Recorder ev;
            ev.zip = &zip;
            ev.overwriteAnswers = c.answers;
            ev.passwords = c.typed;
            ev.abortAtStart = c.abortAtStart;
            zip.setEvents(&ev);
            zip.archiveFile = "C:\\BACKUP\\Cust09C.zip";
            zip.extractFolder = "C:\\OUT";
            zip.filesToProcess = "*\r";
            zip.overwrite = c.overwrite;
            zip.password = c.given;
            zip.threads = run == 0 ? 1 : 4;
            ev.aside = run == 2;
            ev.watched = [&] { return tree(out()); };
            ev.lastSeen = tree(out());
            const ZipArchive::Result r = zip.extract();
            if (tree(out()) != ev.lastSeen) ev.changedHere = true;
            EXPECT_FALSE(ev.elsewhere) << run;
            EXPECT_FALSE(ev.changedHere) << run << ": files written on the owner's thread";
            // From aside the cancel may come only after the last entry.
            if (run < 2 || !c.abortAtStart) {
                EXPECT_EQ(r, c.abortAtStart ? ZipArchive::Result::Aborted : ZipArchive::Result::Done) << run;
            }
            EXPECT_FALSE(ev.percentWentBack) << run;
            logs[run] = ev.log;
            trees[run] = tree(out());
            outsides[run] = tree(outside());
            for (const auto& [name, bytes] : trees[run])
                EXPECT_EQ(name.find(".tessaron-"), std::string::npos) << "left behind: " << name;
        }
        EXPECT_EQ(logs[1], logs[0]);
        EXPECT_EQ(trees[1], trees[0]);
        EXPECT_EQ(outsides[1], outsides[0]);
        EXPECT_EQ(outsides[2], outsides[0]);
        if (c.abortAtStart) {
            // A cancel told from aside reaches the work a little later: more whole files.
            const std::map<std::string, std::string> all(c.entries.begin(), c.entries.end());
            for (const auto& [name, bytes] : trees[0]) EXPECT_TRUE(trees[2].count(name)) << name;
            for (const auto& [name, bytes] : trees[2]) EXPECT_EQ(all.at(name), bytes) << name;
            ASSERT_GE(logs[2].size(), logs[0].size());
            const std::vector<std::string> head(logs[2].begin(), logs[2].begin() + static_cast<long>(logs[0].size()));
            EXPECT_EQ(head, logs[0]);
        } else {
            EXPECT_EQ(logs[2], logs[0]);
            EXPECT_EQ(trees[2], trees[0]);
        }

        // What the one thread did is right in itself.
        const auto& t = trees[0];
        if (c.what == "many entries" || c.what == "one large entry" ||
            c.what == "a wrong password, then a wrong one typed, then the right one") {
            ASSERT_EQ(t.size(), c.entries.size());
            for (const auto& [name, bytes] : c.entries) EXPECT_EQ(t.at(name), bytes) << name;
        }
        if (c.what == "a wrong password, then a wrong one typed, then the right one") {
            const std::vector<std::string> head(logs[0].begin(), logs[0].begin() + 4);
            EXPECT_EQ(head, (std::vector<std::string>{"start C:\\OUT\\N0.TXT", "password C:\\OUT\\N0.TXT",
                                                      "password C:\\OUT\\N0.TXT", "start C:\\OUT\\N1.TXT"}));
        }
        if (c.what == "no password typed") {
            EXPECT_TRUE(t.empty());
            EXPECT_EQ(std::count_if(logs[0].begin(), logs[0].end(),
                                    [](const std::string& l) { return l.rfind("skip ", 0) == 0 && l.back() == '5'; }),
                      40);
        }
        if (c.what == "asked: No for one, Yes for another") {
            EXPECT_EQ(t.at("F1/N6.TXT"), c.entries[6].second);
            EXPECT_EQ(t.at("F3/N48.TXT"), "old forty-eight");
            std::vector<std::string> asked;
            for (const std::string& l : logs[0])
                if (l.rfind("overwrite ", 0) == 0 || l.rfind("skip ", 0) == 0) asked.push_back(l);
            EXPECT_EQ(asked, (std::vector<std::string>{"overwrite C:\\OUT\\F1\\N6.TXT", "overwrite C:\\OUT\\F3\\N48.TXT",
                                                       "skip C:\\OUT\\F3\\N48.TXT 7"}));
        }
        if (c.what == "cancelled part-way") {
            EXPECT_EQ(t.size(), 59u);  // those before the cancel, each whole
            for (const auto& [name, bytes] : c.entries)
                if (t.count(name)) {
                    EXPECT_EQ(t.at(name), bytes) << name;
                }
        }
        if (c.what == "a folder made where a file written ahead goes") {
            EXPECT_EQ(t.at("D/SUB/F.TXT"), "f");
            EXPECT_NE(std::find(logs[0].begin(), logs[0].end(), "skip C:\\OUT\\D\\SUB 4"), logs[0].end());
        }
        if (c.what == "a wrong CRC" || c.what == "deflate data that cannot be read") {
            // Skipped for a bad CRC (2) or as corrupted (6); nothing of them is left.
            const std::string reason = c.what == "a wrong CRC" ? " 2" : " 6";
            for (const std::string name : {"SMALL.TXT", "LARGE.TXT"}) {
                EXPECT_NE(std::find(logs[0].begin(), logs[0].end(), "skip C:\\OUT\\" + name + reason), logs[0].end())
                    << name;
                EXPECT_EQ(t.count(name), 0u) << name;
            }
            EXPECT_EQ(t.size(), c.entries.size() - 2);
        }
        if (c.what == "a local header that is not one") {
            EXPECT_NE(std::find(logs[0].begin(), logs[0].end(), "skip C:\\OUT\\SMALL.TXT 6"), logs[0].end());
            EXPECT_EQ(t.count("SMALL.TXT"), 0u);
            ASSERT_EQ(t.size(), c.entries.size() - 1);
            for (const auto& [name, bytes] : forty) EXPECT_EQ(t.at(name), bytes) << name;
        }
        if (c.what == "a file named as a folder made here") {
            EXPECT_EQ(t.at("M/SUB/X.TXT"), "x");
            EXPECT_NE(std::find(logs[0].begin(), logs[0].end(), "skip C:\\OUT\\M\\SUB 4"), logs[0].end());
            EXPECT_EQ(t.size(), c.entries.size() - 1);
        }
        if (c.what == "the same name twice in a folder made here") {
            std::vector<std::string> asked;
            for (const std::string& l : logs[0])
                if (l.rfind("overwrite ", 0) == 0 || l.rfind("skip ", 0) == 0 || l.rfind("failed ", 0) == 0)
                    asked.push_back(l);
            EXPECT_EQ(asked, std::vector<std::string>{"overwrite C:\\OUT\\NEW\\A.TXT"});
            EXPECT_EQ(t.at("NEW/A.TXT"), "two");
            EXPECT_EQ(t.size(), c.entries.size() - 1);
        }
        if (c.what == "links planted for a folder and for a file") {
            EXPECT_EQ(outsides[0], (std::map<std::string, std::string>{{"N5.TXT", "not to be touched"}}));
            // Skipped as links out of the folder (reason 10), not as damage.
            for (const char* f : {"skip C:\\OUT\\LINK\\A.TXT 10", "skip C:\\OUT\\LINK\\SUB\\B.TXT 10",
                                  "skip C:\\OUT\\OK\\N5.TXT 10"})
                EXPECT_NE(std::find(logs[0].begin(), logs[0].end(), f), logs[0].end()) << f;
            EXPECT_EQ(t.at("OK/N6.TXT"), bytesOf(6, 3000));
        }
    }
}

}  // namespace
}  // namespace tess::test
