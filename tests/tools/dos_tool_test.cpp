// The DOS tool stand-ins run as the program runs them: the real tessaron-dos binary started
// under the names pkzip.exe, pkunzip.exe and lha.exe, in a throw-away machine.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "dos/crc16.h"
#include "dos/dos_args.h"
#include "platform/atomic_file.h"
#include "platform/files.h"
#include "operations/system_files.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
namespace pf = tess::platform;
using tess::test::readHostFile;
using tess::test::TempMachine;
using tess::test::writeHostFile;

// Hidden, read-only and system together: the attributes extraction gives back only when asked (-J
// for PKUNZIP, /a for LHA). Attributes are compared through this mask, with the archive bit added
// where the test keeps it too.
constexpr std::uint32_t kHRS = pf::AttrHidden | pf::AttrReadOnly | pf::AttrSystem;

// status stays -1 when runTool finds no host folder and never starts the tool. Otherwise it is the
// exit code, or 128 plus the signal number for a killed child, which is what lets expectNoFault
// tell a crash from a refusal.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Starts the tool as the runner does: argv[0] names the tool, the host current directory is
// the folder of the DOS current folder, TESSARON_HOME and TESSARON_CWD say the rest.
// openFiles, when given, is the number of files the tool may hold open.
ToolRun runTool(TempMachine& tm, const std::string& argv0, const std::string& cwdDos,
            const std::vector<std::string>& args, rlim_t openFiles = 0) {
    ToolRun r;
    auto cwdHost = tm.machine().toHost(cwdDos);
    // Without a host folder the run records a failure and returns status -1, so the callers'
    // status checks fail as well.
    if (!cwdHost) {
        ADD_FAILURE() << "no host folder for " << cwdDos;
        return r;
    }
    // Output goes to files in the machine root rather than to pipes, so waitpid can block with
    // nobody draining the child. Both files are truncated on every run, so only the latest run is
    // read back.
    const std::string outPath = (tm.root() / "tool.out").string();
    const std::string errPath = (tm.root() / "tool.err").string();
    const std::string home = tm.program().string();
    // argv is built before fork. argvStore owns the strings and argv only points into them, ending
    // with the null entry execv needs, so argvStore must stay alive until execv.
    std::vector<std::string> argvStore{argv0};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // In the child, any setup failure exits 126 and a failed execv exits 127. Both are below
        // 128, so they read as plain failures rather than as signals.
        if (chdir(cwdHost->c_str()) != 0) _exit(126);
        setenv("TESSARON_HOME", home.c_str(), 1);
        setenv("TESSARON_CWD", cwdDos.c_str(), 1);
        const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0) _exit(126);
        // The limit is set in the child only, so just the tool is constrained. Zero keeps the
        // inherited limit, and DosToolBatches passes 64.
        if (openFiles > 0) {
            const struct rlimit limit {openFiles, openFiles};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
        }
        // Standard output and error now go to the two files opened above.
        dup2(o, 1);
        dup2(e, 2);
        // TESSARON_DOS_TOOL is the path of the single binary, while argv[0] carries the tool name.
        // The binary therefore chooses its personality from that name, not from its own path.
        execv(TESSARON_DOS_TOOL, argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A child killed by SIGSEGV (11) gives 139. The output files are read whatever the status.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = readHostFile(outPath);
    r.err = readHostFile(errPath);
    return r;
}

std::string upper(std::string s) {
    // The cast to unsigned char keeps toupper defined for bytes above 0x7F, which the name tests
    // use.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string describe(const ToolRun& r) { return "status " + std::to_string(r.status) + "\n" + r.out + r.err; }

// A damaged archive may make the tool fail, never crash.
void expectNoFault(const ToolRun& r) {
    // Any status of 128 or more came from a signal (see runTool). Sanitizer reports in standard
    // error count as faults even when the exit status is small.
    EXPECT_LT(r.status, 128) << describe(r);
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

bool hostHas(const char* program) {
    // command -v exits 0 only when the shell finds the program, so an optional host program is
    // probed without running it.
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Output is discarded, and callers compare the raw system() result only with 0.
int shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

std::string iniText() {
    // Sixty CRLF-terminated sections, identical on every call, so extracted bytes can be compared
    // against a fresh call.
    std::string s;
    for (int i = 0; i < 60; ++i)
        s += "[Section" + std::to_string(i) + "]\r\nload=\r\nrun=C:\\WINDOWS\\PROG" + std::to_string(i) + ".EXE\r\n";
    return s;
}

// Registry-like: a header, repeated key blocks and some noise.
std::string registryBytes(unsigned seed, std::size_t size = 180000) {
    // The fixed seed makes the bytes repeatable, so registryBytes(7) and registryBytes(11) each
    // give the same data on every run. Whole blocks are appended until size is reached, so the
    // result can exceed size by up to one block.
    std::mt19937 rng(seed);
    std::string s = "CREG\x00\x00\x01\x00";
    while (s.size() < size) {
        s += "RGKN";
        // Key names repeat from 500 values, while the 40 bytes after each name are random.
        s += "HKEY_LOCAL_MACHINE\\Software\\Tessaron\\Key" + std::to_string(rng() % 500);
        for (int i = 0; i < 40; ++i) s += static_cast<char>(rng());
    }
    return s;
}

std::time_t mtimeOf(const fs::path& p) {
    struct stat st {};
    // A failed stat gives -1, so a missing file fails the comparison with any stored time.
    return ::stat(p.c_str(), &st) == 0 ? st.st_mtime : -1;
}

void setMtime(const fs::path& p, std::time_t t) {
    // UTIME_OMIT leaves the access time alone, and only the modification time becomes t. The
    // ASSERT returns from this helper only, not from the calling test.
    struct timespec ts[2] = {{0, UTIME_OMIT}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    // Only the top level is listed, by name, and folders count too, which the entry count in
    // DosToolDamage relies on.
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// How one archiver is driven: the command lines the program writes.
struct Kind {
    const char* label;
    const char* ext;
    std::string packer, unpacker;
    std::vector<std::string> addSwitches, extractSwitches;
    std::vector<std::string> listArgs;  // before the archive
    // Passed to listingEntries: whether the entry name is the last word of a listing line (true
    // for ZIP, false for LHA).
    bool nameIsLastWord;
    const char* oracle;  // host program testing the archive, or null
    // Run with the quoted archive path appended; exit 0 means the host program accepts the
    // archive.
    const char* oracleTest;

    // Adds from C:\WINDOWS\TEMP, so a bare file name such as WIN.INI resolves in that folder.
    ToolRun add(TempMachine& tm, const std::string& archive, const std::string& file) const {
        auto a = addSwitches;
        a.push_back(archive);
        a.push_back(file);
        return runTool(tm, packer, "C:\\WINDOWS\\TEMP", a);
    }
    // An empty name leaves the entry argument out, which extracts every entry.
    ToolRun extract(TempMachine& tm, const std::string& cwd, const std::string& archive,
                const std::string& name) const {
        auto a = extractSwitches;
        a.push_back(archive);
        if (!name.empty()) a.push_back(name);
        return runTool(tm, unpacker, cwd, a);
    }
    // Listing runs the packer name (pkzip -v, lha l) from the same folder as add.
    ToolRun list(TempMachine& tm, const std::string& archive) const {
        auto a = listArgs;
        a.push_back(archive);
        return runTool(tm, packer, "C:\\WINDOWS\\TEMP", a);
    }
};

// Lets GoogleTest print a parameter by its label instead of its raw bytes.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.label; }

// -Jhrs makes PKUNZIP give back hidden, read-only and system, and Info-ZIP's unzip -t is the
// outside check.
const Kind kZip{"Zip", ".ZIP", "pkzip.exe", "pkunzip.exe", {"-en", "-a", "-whs", "-P-"}, {"-o", "-Jhrs"},
                {"-v"}, true, "unzip", "unzip -t"};
// LHA is one program for both directions. /a1 gives back attributes (see MaskingOnExtraction), and
// lhasa t is the outside check.
const Kind kLha{"Lha", ".LZH", "lha.exe", "lha.exe", {"a", "/a1"}, {"e", "/a1", "/c1", "/m1"},
                {"l"}, false, "lhasa", "lhasa t"};

// A machine with the system files staged in C:\WINDOWS\TEMP as the backup leaves them there.
class DosToolTest : public ::testing::TestWithParam<Kind> {
protected:
    // attrs starts as the attributes SetUp applies and is replaced by what the host actually kept,
    // masked to kHRS and the archive bit.
    struct Staged {
        std::string name;  // staging name, as the program passes it
        std::string bytes;
        std::time_t mtime;
        std::uint32_t attrs;
    };

    void SetUp() override {
        fs::create_directories(tm.drive('C') / "BACKUP");
        fs::create_directories(tm.drive('C') / "RESTORE");
        // Three files: plain text, a large binary, and one with hidden, read-only and system
        // together. Each has its own mtime, so a swapped time between entries is caught.
        staged = {{"Win.ini", iniText(), 981173106, 0},
                  // Large enough to be deflated in several blocks, as a real one is.
                  {"System.dat", registryBytes(7, 700000), 915148800, pf::AttrArchive},
                  {"Msdos.sys", "[Paths]\r\nWinDir=C:\\WINDOWS\r\n", 1000000000, kHRS}};
        for (auto& s : staged) {
            const fs::path p = tm.drive('C') / "WINDOWS" / "TEMP" / s.name;
            writeHostFile(p, s.bytes);
            setMtime(p, s.mtime);
            // setAttributes gives a false value on success. The read-back below then replaces
            // attrs with what this host really stores, so hosts without extended attributes
            // compare against less.
            ASSERT_FALSE(pf::setAttributes(tm.machine(), temp(s.name), s.attrs));
            // What this host keeps of them (hidden and system need extended attributes).
            s.attrs = *pf::getAttributes(tm.machine(), temp(s.name)) & (kHRS | pf::AttrArchive);
        }
    }

    static std::string temp(const std::string& name) { return "C:\\WINDOWS\\TEMP\\" + name; }
    // archive() and archiveHost() name the same file, once as the tool sees it and once as the
    // test reads it, with the extension from the parameter.
    std::string archive() const { return std::string("C:\\BACKUP\\SYS00") + GetParam().ext; }
    fs::path archiveHost() const { return tm.drive('C') / "BACKUP" / (std::string("SYS00") + GetParam().ext); }
    fs::path restored(const std::string& name) const { return tm.drive('C') / "RESTORE" / name; }

    // Adds the staged files one call at a time, each by its short DOS path as the program passes
    // it. The archive therefore holds them in staged order, which the listing check in the
    // round-trip test expects.
    void addAll() {
        for (const auto& s : staged) {
            ToolRun r = GetParam().add(tm, archive(), pf::shortPath(tm.machine(), temp(s.name)));
            ASSERT_EQ(r.status, 0) << describe(r);
        }
    }

    void expectOracleAccepts() {
        const Kind& k = GetParam();
        // Called last in each test, so the earlier checks have already run. Without the host
        // program the test ends as skipped.
        if (!hostHas(k.oracle)) GTEST_SKIP() << k.oracle << " is not installed";
        EXPECT_EQ(shell(std::string(k.oracleTest) + " '" + archiveHost().string() + "'"), 0);
    }

    TempMachine tm;
    std::vector<Staged> staged;
};

TEST_P(DosToolTest, RoundTripKeepsBytesTimesAndAttributes) {
    const Kind& k = GetParam();
    addAll();
    ToolRun listing = k.list(tm, archive());
    ASSERT_EQ(listing.status, 0) << describe(listing);
    // Entries are stored in upper case and in the order they were added.
    EXPECT_EQ(tess::listingEntries(listing.out, k.nameIsLastWord),
              (std::vector<std::string>{"WIN.INI", "SYSTEM.DAT", "MSDOS.SYS"}))
        << listing.out;

    // expected grows by one name per extraction, so the folder comparison proves that naming one
    // entry extracts only that entry.
    std::set<std::string> expected;
    for (const auto& s : staged) {
        ToolRun r = k.extract(tm, "C:\\RESTORE", archive(), s.name);
        ASSERT_EQ(r.status, 0) << describe(r);
        expected.insert(upper(s.name));
        EXPECT_EQ(filesIn(tm.drive('C') / "RESTORE"), expected) << "only the named entry is extracted";
        const fs::path out = restored(upper(s.name));
        EXPECT_EQ(readHostFile(out), s.bytes) << s.name;
        EXPECT_EQ(mtimeOf(out), s.mtime) << s.name;
        // The DOS path keeps the staging case while the host file is upper case, so this lookup
        // relies on the machine matching names without regard to case.
        EXPECT_EQ(*pf::getAttributes(tm.machine(), "C:\\RESTORE\\" + s.name) & (kHRS | pf::AttrArchive), s.attrs)
            << s.name;
    }
    expectOracleAccepts();
}

TEST_P(DosToolTest, AddingAgainReplacesTheEntryAndKeepsTheOthers) {
    const Kind& k = GetParam();
    addAll();
    // Different bytes and a later time than the first Win.ini, so a replacement shows in both.
    const std::string newer = "[windows]\r\nload=NEW.EXE\r\n";
    writeHostFile(tm.drive('C') / "WINDOWS" / "TEMP" / "Win.ini", newer);
    setMtime(tm.drive('C') / "WINDOWS" / "TEMP" / "Win.ini", 1100000000);
    // A lower-case path for a file stored as WIN.INI: the entry must match and be replaced rather
    // than added beside it.
    ToolRun r = k.add(tm, archive(), "c:\\windows\\temp\\WIN.INI");
    ASSERT_EQ(r.status, 0) << describe(r);

    ToolRun listing = k.list(tm, archive());
    auto names = tess::listingEntries(listing.out, k.nameIsLastWord);
    // Sorted because only the set of names is checked; where the replaced entry ends up in the
    // archive is left open.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"MSDOS.SYS", "SYSTEM.DAT", "WIN.INI"})) << listing.out;

    // An existing file is replaced under its own name, whatever the case of the entry.
    writeHostFile(restored("Win.ini"), "old");
    // The empty name extracts all three entries over the existing mixed-case Win.ini.
    ASSERT_EQ(k.extract(tm, "C:\\RESTORE", archive(), "").status, 0);
    EXPECT_EQ(filesIn(tm.drive('C') / "RESTORE"), (std::set<std::string>{"Win.ini", "SYSTEM.DAT", "MSDOS.SYS"}));
    EXPECT_EQ(readHostFile(restored("Win.ini")), newer);
    EXPECT_EQ(mtimeOf(restored("Win.ini")), 1100000000);
    EXPECT_EQ(readHostFile(restored("SYSTEM.DAT")), staged[1].bytes);
    expectOracleAccepts();
}

TEST_P(DosToolTest, ShortPathArgumentsResolve) {
    const Kind& k = GetParam();
    // Long names with spaces are reachable only by their short forms, as a DOS program sees them.
    // The ASSERT pins the short names the rest of the test spells out.
    const fs::path folder = tm.drive('C') / "Program Files" / "Tessaron Backup";
    writeHostFile(folder / "Staged Win.ini", iniText());
    fs::create_directories(folder / "Restore Here");
    ASSERT_EQ(pf::shortPath(tm.machine(), "C:\\Program Files\\Tessaron Backup\\Staged Win.ini"),
              "C:\\PROGRA~1\\TESSAR~1\\STAGED~1.INI");

    const std::string archive = std::string("C:\\PROGRA~1\\TESSAR~1\\SYS01") + k.ext;
    // The archive lands in the long-named folder, and its entry is stored under the short name.
    ToolRun r = k.add(tm, archive, "C:\\PROGRA~1\\TESSAR~1\\STAGED~1.INI");
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(fs::exists(folder / (std::string("SYS01") + k.ext)));
    EXPECT_EQ(tess::listingEntries(k.list(tm, archive).out, k.nameIsLastWord), std::vector<std::string>{"STAGED~1.INI"});

    // Extraction from a short-named folder with a lower-case entry name must match the stored name
    // regardless of case and create the file under the stored short name.
    r = k.extract(tm, "C:\\PROGRA~1\\TESSAR~1\\RESTOR~1", archive, "staged~1.ini");
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(readHostFile(folder / "Restore Here" / "STAGED~1.INI"), iniText());
}

// Mistakes of use fail with a message and leave nothing behind.
TEST_P(DosToolTest, MistakesFailWithAMessage) {
    const Kind& k = GetParam();
    addAll();
    // Snapshot of the archive, compared at the end to show that no case rewrote it.
    const auto before = readHostFile(archiveHost());
    struct Case {
        const char* what;
        std::function<ToolRun()> run;
    };
    // Five misuses. For the unknown switch the first argument is the valid command word (e for
    // LHA, -o for PKUNZIP), so /?! is the only thing wrong.
    const Case cases[] = {
        {"name not in the archive", [&] { return k.extract(tm, "C:\\RESTORE", archive(), "NOTHERE.TXT"); }},
        {"missing archive",
         [&] { return k.extract(tm, "C:\\RESTORE", std::string("C:\\BACKUP\\NONE") + k.ext, ""); }},
        {"missing file to add", [&] { return k.add(tm, archive(), "C:\\WINDOWS\\TEMP\\NOTHERE.TXT"); }},
        {"unknown switch",
         [&] { return runTool(tm, k.unpacker, "C:\\RESTORE", {k.packer == "lha.exe" ? "e" : "-o", "/?!", archive()}); }},
        {"unknown drive", [&] { return k.add(tm, std::string("Q:\\SYS00") + k.ext, temp("Win.ini")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun r = c.run();
        EXPECT_NE(r.status, 0) << describe(r);
        expectNoFault(r);
        EXPECT_FALSE(r.err.empty());
    }
    // After all five cases nothing was extracted, the archive is byte for byte as before, and the
    // failed extraction did not create the missing archive.
    EXPECT_TRUE(filesIn(tm.drive('C') / "RESTORE").empty());
    EXPECT_EQ(readHostFile(archiveHost()), before);
    EXPECT_FALSE(fs::exists(tm.drive('C') / "BACKUP" / (std::string("NONE") + k.ext)));
}

// Test names end in the label (Zip or Lha) instead of an index.
INSTANTIATE_TEST_SUITE_P(Archivers, DosToolTest, ::testing::Values(kZip, kLha),
                         [](const auto& info) { return std::string(info.param.label); });

// -J names the attributes PKUNZIP gives back; without it hidden, read-only and system are
// masked. LHA gives them back with /a.
TEST(DosToolAttributes, MaskingOnExtraction) {
    // kept is the attribute set the switches should give back. The expectation is source & kept,
    // so a host that cannot store hidden or system still passes, while switches that give back too
    // much fail.
    struct Case {
        const Kind* kind;
        std::vector<std::string> switches;
        std::uint32_t kept;
    };
    const Case cases[] = {
        {&kZip, {"-o"}, 0},
        {&kZip, {"-o", "-Jhrs"}, kHRS},
        {&kZip, {"-o", "-Jr"}, pf::AttrReadOnly},
        {&kZip, {"-o", "-Jhs"}, pf::AttrHidden | pf::AttrSystem},
        {&kLha, {"e", "/c1"}, 0},
        {&kLha, {"e", "/a1", "/c1", "/m1"}, kHRS},
    };
    for (const Case& c : cases) {
        // A fresh machine per case, so no attribute or archive carries over into the next case.
        TempMachine tm;
        // The last switch is what tells the cases apart in the trace.
        SCOPED_TRACE(std::string(c.kind->label) + " " + c.switches.back());
        fs::create_directories(tm.drive('C') / "OUT");
        writeHostFile(tm.drive('C') / "WINDOWS" / "TEMP" / "MSDOS.SYS", "[Options]\r\n");
        ASSERT_FALSE(pf::setAttributes(tm.machine(), "C:\\WINDOWS\\TEMP\\MSDOS.SYS", kHRS));
        const std::uint32_t source = *pf::getAttributes(tm.machine(), "C:\\WINDOWS\\TEMP\\MSDOS.SYS") & kHRS;
        const std::string archive = std::string("C:\\SYS") + c.kind->ext;
        ASSERT_EQ(c.kind->add(tm, archive, "C:\\WINDOWS\\TEMP\\MSDOS.SYS").status, 0);

        auto args = c.switches;
        args.push_back(archive);
        ToolRun r = runTool(tm, c.kind->unpacker, "C:\\OUT", args);
        ASSERT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(*pf::getAttributes(tm.machine(), "C:\\OUT\\MSDOS.SYS") & kHRS, source & c.kept);
    }
}

TEST(DosToolNames, PersonalityFollowsTheNameStartedUnder) {
    TempMachine tm;
    writeHostFile(tm.drive('C') / "WINDOWS" / "TEMP" / "WIN.INI", "x");
    // The archive is made under the upper-case name PKZIP.EXE.
    ASSERT_EQ(runTool(tm, "PKZIP.EXE", "C:\\WINDOWS\\TEMP", {"C:\\A.ZIP", "WIN.INI"}).status, 0);
    // A lower-case bare name and a mixed-case name behind a host directory must both select
    // PKUNZIP. C:\A has no extension and must still find A.ZIP.
    for (const char* name : {"pkunzip", "/some/where/PkUnzip.Exe"}) {
        ToolRun r = runTool(tm, name, "C:\\WINDOWS\\TEMP", {"-v", "C:\\A"});  // default extension
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(tess::listingEntries(r.out, true), std::vector<std::string>{"WIN.INI"}) << name;
    }
    // Under the binary's own name no personality is chosen, so the run must fail with a message.
    ToolRun r = runTool(tm, "tessaron-dos", "C:\\WINDOWS\\TEMP", {"-v", "C:\\A.ZIP"});
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(r.err.empty());
}

// ---------------------------------------------------------------------------------------
// Damaged archives

using Bytes = std::string;

// Little-endian helpers over a byte string. at() throws on an offset past the end, so a damage
// aimed at a wrong offset ends the test with an exception instead of writing out of bounds.
std::uint32_t get32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    // Assembles from the highest byte down: bytes 78 56 34 12 give 0x12345678.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
    return v;
}
unsigned get16(const Bytes& b, std::size_t at) {
    return static_cast<unsigned char>(b.at(at)) | (static_cast<unsigned char>(b.at(at + 1)) << 8);
}
void put16(Bytes& b, std::size_t at, unsigned v) {
    b.at(at) = static_cast<char>(v & 0xFF);
    b.at(at + 1) = static_cast<char>((v >> 8) & 0xFF);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    // Low half first, at the lower offset.
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Offsets of the local and central headers of a ZIP written without data descriptors.
struct ZipLayout {
    // Offsets in file order, so index 1 is the second entry in both lists.
    std::vector<std::size_t> local, central;
};
ZipLayout zipLayout(const Bytes& z) {
    ZipLayout l;
    std::size_t at = 0;
    // Each local header is 30 fixed bytes, then the name (length at +26), the extra field (+28)
    // and the compressed data (size at +18). The walk stops at the first offset without the local
    // header signature, which after the last entry is the central directory. This needs the sizes
    // in the local header, hence no data descriptors.
    while (at + 30 <= z.size() && get32(z, at) == 0x04034b50) {
        l.local.push_back(at);
        at += 30 + get16(z, at + 26) + get16(z, at + 28) + get32(z, at + 18);
    }
    // The end-of-central-directory record is found from the end, and its field at +16 gives where
    // the central directory starts.
    const std::size_t eocd = z.rfind(std::string("PK\x05\x06", 4));
    // Each central header is 46 fixed bytes, followed by the name, extra and comment, whose
    // lengths sit at +28, +30 and +32.
    for (at = get32(z, eocd + 16); at + 46 <= z.size() && get32(z, at) == 0x02014b50;
         at += 46 + get16(z, at + 28) + get16(z, at + 30) + get16(z, at + 32))
        l.central.push_back(at);
    return l;
}

// Offsets of the headers of an LZH archive (level 0/1 headers).
std::vector<std::size_t> lzhHeaders(const Bytes& a) {
    std::vector<std::size_t> at;
    std::size_t p = 0;
    // Byte 0 of a header is its length after the first two bytes. The next header is therefore
    // that length, plus 2, plus the compressed size at +7 further on: a length of 30 and 100 data
    // bytes put it 132 bytes later. A zero byte ends the archive, as lzhWith writes it.
    while (p < a.size() && a[p] != 0) {
        at.push_back(p);
        p += static_cast<unsigned char>(a[p]) + 2 + get32(a, p + 7);
    }
    return at;
}
void fixLzhChecksum(Bytes& a, std::size_t at) {
    unsigned sum = 0;
    // The checksum is the low byte of the sum of the header bytes after the length and checksum
    // bytes. It must be recomputed after editing a header, or the header check refuses the archive
    // before the damage under test is reached.
    for (std::size_t i = at + 2; i < at + 2 + static_cast<unsigned char>(a[at]); ++i)
        sum += static_cast<unsigned char>(a[i]);
    a[at + 1] = static_cast<char>(sum & 0xFF);
}

// what labels the trace, kind chooses the archiver, and apply edits the archive bytes in place.
struct Damage {
    const char* what;
    const Kind* kind;
    std::function<void(Bytes&)> apply;
};

Bytes garbage() {
    // Seed 3 gives the same 5000 bytes on every run, so a failure reproduces.
    std::mt19937 rng(3);
    Bytes g(5000, '\0');
    for (char& c : g) c = static_cast<char>(rng());
    return g;
}

// The second entry (SYSTEM.DAT) is the one damaged where a damage concerns one entry.
const Damage kDamages[] = {
    {"zip truncated", &kZip, [](Bytes& z) { z.resize(z.size() / 2); }},
    {"zip garbage", &kZip, [](Bytes& z) { z = garbage(); }},
    {"zip bad crc", &kZip,
     [](Bytes& z) {
         // 100 bytes into the second entry's data: the headers still parse, and only decompression
         // or the CRC check can notice.
         const std::size_t at = zipLayout(z).local.at(1);
         z.at(at + 30 + get16(z, at + 26) + get16(z, at + 28) + 100) ^= 0x55;
     }},
    {"zip unknown method", &kZip,
     [](Bytes& z) {
         const auto l = zipLayout(z);
         // The method is at +8 in the local header and +10 in the central one. Both are changed so
         // the two headers agree, and only the method itself is left to refuse.
         put16(z, l.local.at(1) + 8, 19);  // 99 would announce AES
         put16(z, l.central.at(1) + 10, 19);
     }},
    {"zip absurd size", &kZip,
     [](Bytes& z) {
         const auto l = zipLayout(z);
         // The uncompressed size is at +22 locally and +24 centrally. A value near the 32-bit
         // limit must be refused, not allocated for.
         put32(z, l.local.at(1) + 22, 0xFFFFFF00u);
         put32(z, l.central.at(1) + 24, 0xFFFFFF00u);
     }},
    {"zip bad central header", &kZip,
     [](Bytes& z) { put16(z, zipLayout(z).central.at(0) + 28, 0xFFFF); }},
    {"lzh truncated", &kLha, [](Bytes& a) { a.resize(a.size() / 2); }},
    {"lzh garbage", &kLha, [](Bytes& a) { a = garbage(); }},
    {"lzh bad crc", &kLha,
     [](Bytes& a) {
         const std::size_t at = lzhHeaders(a).at(1);
         // 50 bytes before the end of the second entry's data, inside its compressed stream.
         a.at(at + static_cast<unsigned char>(a[at]) + 2 + get32(a, at + 7) - 50) ^= 0x55;
     }},
    {"lzh unknown method", &kLha,
     [](Bytes& a) {
         const std::size_t at = lzhHeaders(a).at(1);
         // Byte 5 is the digit of the method name (-lh?-), so the method becomes unknown. The
         // checksum is recomputed so that only the method is wrong.
         a.at(at + 5) = 'z';
         fixLzhChecksum(a, at);
     }},
    {"lzh absurd size", &kLha,
     [](Bytes& a) {
         const std::size_t at = lzhHeaders(a).at(1);
         // The original size at +11 is set absurdly large, with the checksum recomputed so the
         // header itself still passes.
         put32(a, at + 11, 0xFFFFFF00u);
         fixLzhChecksum(a, at);
     }},
    {"lzh bad header checksum", &kLha, [](Bytes& a) { a.at(1) ^= 0x33; }},
};

// Extraction from a damaged archive fails with a message; whatever is in the target folder
// afterwards is either the earlier file or an entry extracted whole, never a partial file.
TEST(DosToolDamage, DamagedArchivesFailCleanly) {
    // The same contents for every damage, each in a fresh machine.
    const std::string win = iniText(), sys = registryBytes(11);
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        TempMachine tm;
        const Kind& k = *d.kind;
        writeHostFile(tm.drive('C') / "WINDOWS" / "TEMP" / "WIN.INI", win);
        writeHostFile(tm.drive('C') / "WINDOWS" / "TEMP" / "SYSTEM.DAT", sys);
        const std::string archive = std::string("C:\\SYS") + k.ext;
        const fs::path host = tm.drive('C') / (std::string("SYS") + k.ext);
        // Bare names resolve in C:\WINDOWS\TEMP, where add runs. WIN.INI goes in first, so
        // SYSTEM.DAT is entry 1, the one the single-entry damages aim at.
        ASSERT_EQ(k.add(tm, archive, "WIN.INI").status, 0);
        ASSERT_EQ(k.add(tm, archive, "SYSTEM.DAT").status, 0);
        Bytes bytes = readHostFile(host);
        d.apply(bytes);
        // bytes keeps the damaged archive, so a refused addition can be compared against it.
        writeHostFile(host, bytes);

        fs::create_directories(tm.drive('C') / "OUT");
        // An earlier file in the target shows whether a failed extraction replaced it with a
        // partial one.
        writeHostFile(tm.drive('C') / "OUT" / "WIN.INI", "earlier");
        ToolRun r = k.extract(tm, "C:\\OUT", archive, "");
        EXPECT_NE(r.status, 0) << describe(r);
        EXPECT_FALSE(r.err.empty());
        expectNoFault(r);
        // Any name besides the two entries, such as a left-over temporary file, counts as a
        // failure.
        for (const std::string& name : filesIn(tm.drive('C') / "OUT")) {
            const Bytes got = readHostFile(tm.drive('C') / "OUT" / name);
            if (name == "WIN.INI") {
                EXPECT_TRUE(got == "earlier" || got == win) << name;
            } else if (name == "SYSTEM.DAT") {
                EXPECT_EQ(got, sys) << name;
            } else {
                ADD_FAILURE() << "unexpected file " << name;
            }
        }

        // Listing and adding never crash; a refused addition leaves the archive as it was.
        expectNoFault(k.list(tm, archive));
        ToolRun add = k.add(tm, archive, "WIN.INI");
        expectNoFault(add);
        // Only a refused addition is compared; one that succeeds may rewrite the archive.
        if (add.status != 0) {
            EXPECT_EQ(readHostFile(host), bytes);
        }
        // filesIn counts folders too. With WINDOWS and OUT made above, the archive brings the
        // count to three, so a fourth entry is something the tool left behind.
        EXPECT_EQ(filesIn(tm.drive('C')).count(std::string("SYS") + k.ext), 1u);
        EXPECT_EQ(filesIn(tm.drive('C')).size(), 3u) << "no temporary file left beside the archive";
    }
}

// ---------------------------------------------------------------------------------------
// Names that would leave the extraction folder

Bytes le16(unsigned v) { return Bytes{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// Little-endian pieces for headers built by hand: le32(0x12345678) gives 78 56 34 12.
Bytes le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// Writes each entry stored (-lh0-), so the compressed and original sizes are both the data size.
// The name is copied as raw bytes, followed by the CRC-16 of the data.
Bytes lzhWith(const std::vector<std::pair<std::string, Bytes>>& entries) {
    Bytes out;
    for (const auto& [name, data] : entries) {
        Bytes h = "-lh0-" + le32(static_cast<std::uint32_t>(data.size())) +
                  le32(static_cast<std::uint32_t>(data.size())) + le16(0) + le16(0x2821) + Bytes(1, 0x20) +
                  Bytes(1, 0) + Bytes(1, static_cast<char>(name.size())) + name +
                  le16(tess::lzh::crc16(data.data(), data.size()));
        // The header checksum as fixLzhChecksum computes it: the low byte of the sum of h.
        unsigned sum = 0;
        for (char c : h) sum += static_cast<unsigned char>(c);
        // Each entry is the length byte, the checksum byte and h, then the data. The trailing zero
        // byte ends the archive.
        out += Bytes(1, static_cast<char>(h.size())) + Bytes(1, static_cast<char>(sum & 0xFF)) + h + data;
    }
    return out + Bytes(1, '\0');
}

// ZIP_FL_ENC_RAW stores each name as its exact bytes. zip_source_buffer with freep 0 borrows the
// data, which stays alive in entries until zip_close writes the file. The ASSERTs end only this
// helper.
void writeZipWith(const fs::path& path, const std::vector<std::pair<std::string, Bytes>>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

TEST(DosToolNames, EntriesNeverLeaveTheTargetFolder) {
    // Parent steps with both separators, an absolute host path, a rooted DOS path, a
    // drive-qualified path and a drive-relative name, beside one ordinary entry.
    const std::vector<std::pair<std::string, Bytes>> entries = {
        {"..\\..\\EVIL1.TXT", "1"}, {"../EVIL2.TXT", "2"}, {"/tmp/EVIL3.TXT", "3"}, {"\\EVIL4.TXT", "4"},
        {"C:\\EVIL5.TXT", "5"},     {"C:EVIL6.TXT", "6"},  {"GOOD.TXT", "good"},
    };
    for (const Kind* k : {&kZip, &kLha}) {
        SCOPED_TRACE(k->label);
        TempMachine tm;
        const fs::path deep = tm.drive('C') / "OUT" / "DEEP";
        fs::create_directories(deep);
        const fs::path archive = tm.drive('C') / (std::string("EVIL") + k->ext);
        if (k == &kZip) writeZipWith(archive, entries);
        else writeHostFile(archive, lzhWith(entries));
        // /tmp/EVIL3.TXT lies outside the machine, so it must be absent beforehand for the later
        // check to mean anything.
        ASSERT_FALSE(fs::exists("/tmp/EVIL3.TXT"));

        ToolRun r = k->extract(tm, "C:\\OUT\\DEEP", std::string("C:\\EVIL") + k->ext, "");
        // Refused names make the extraction fail, yet GOOD.TXT must still be written.
        EXPECT_NE(r.status, 0) << describe(r);
        expectNoFault(r);
        EXPECT_EQ(readHostFile(deep / "GOOD.TXT"), "good");
        // Naming an entry by its last component must not extract it either.
        r = k->extract(tm, "C:\\OUT\\DEEP", std::string("C:\\EVIL") + k->ext, "EVIL1.TXT");
        EXPECT_NE(r.status, 0) << describe(r);

        std::vector<std::string> evil;
        // Walks the whole machine for anything whose name starts with EVIL, except the archive
        // itself.
        for (const auto& e : fs::recursive_directory_iterator(tm.root()))
            if (e.path().filename().string().rfind("EVIL", 0) == 0 && e.path() != archive)
                evil.push_back(e.path().string());
        // The streamed message is evaluated only on failure, when evil is not empty, so front()
        // has an element.
        EXPECT_TRUE(evil.empty()) << evil.front();
        EXPECT_FALSE(fs::exists("/tmp/EVIL3.TXT"));
        EXPECT_FALSE(fs::exists("/EVIL4.TXT"));
    }
}

std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) out[e.path().filename().string()] = readHostFile(e.path());
    return out;
}

// A DOS tool sees each file by its short name: case variants, non-UTF-8 bytes and a "\"
// in a host name give five distinct names, and each comes back to its own file.
TEST(DosToolNames, EveryFileKeepsItsOwnNameAndBytes) {
    const std::map<std::string, std::string> files = {{"REPORT.TXT", "upper"},   {"report.txt", "lower"},
                                                      {"Report.Txt", "mixed"},   {"caf\xe9.txt", "latin-1"},
                                                      {"back\\slash.txt", "backslash"}};
    for (const Kind* k : {&kZip, &kLha}) {
        SCOPED_TRACE(k->label);
        TempMachine tm;
        const fs::path src = tm.drive('C') / "SRC", out = tm.drive('C') / "OUT";
        for (const auto& [n, data] : files) writeHostFile(src / n, data);
        fs::create_directories(out);
        const std::string archive = std::string("C:\\NAMES") + k->ext;
        // *.* adds every file in SRC, each under the short name the machine gives it.
        ToolRun r = k->add(tm, archive, "C:\\SRC\\*.*");
        ASSERT_EQ(r.status, 0) << describe(r);

        std::map<std::string, std::string> byShortName;
        for (const auto& [n, data] : files) byShortName[pf::shortNameOf(src, n)] = data;
        // Equal sizes prove that the five host names got five different short names.
        ASSERT_EQ(byShortName.size(), files.size());
        auto listed = tess::listingEntries(k->list(tm, archive).out, k->nameIsLastWord);
        std::sort(listed.begin(), listed.end());
        std::vector<std::string> shortNames;
        for (const auto& [n, data] : byShortName) shortNames.push_back(n);
        // The listing holds exactly those short names.
        EXPECT_EQ(listed, shortNames);

        // Back over the files they came from: each gets its own bytes, nothing new appears.
        for (const auto& [n, data] : files) writeHostFile(src / n, "changed");
        // Extracting into C:\SRC must resolve each short name to the host file it came from; a
        // mix-up would give one file another's bytes.
        r = k->extract(tm, "C:\\SRC", archive, "");
        ASSERT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(contentsOf(src), files);

        // Into an empty folder, under the names the tool stored.
        r = k->extract(tm, "C:\\OUT", archive, "");
        ASSERT_EQ(r.status, 0) << describe(r);
        // OUT has no host names to resolve to, so files are created under the short names.
        EXPECT_EQ(contentsOf(out), byShortName);
    }
}

// Names another program stored come back exactly, case variants as separate files; a name
// a FAT drive cannot hold is refused by the rule the program's own restore applies.
TEST(DosToolNames, StoredNamesAreCreatedExactlyOrRefused) {
    // Names a FAT drive can hold: case variants, a Latin-1 byte, its UTF-8 form, and a long name
    // with a space.
    const std::vector<std::pair<std::string, Bytes>> kept = {
        {"REPORT.TXT", "upper"}, {"report.txt", "lower"},        {"Report.Txt", "mixed"},
        {"caf\xe9.txt", "latin-1"}, {"caf\xc3\xa9.txt", "utf-8"}, {"Long Name.text", "long"}};
    // Device names, a reserved character, a trailing dot or blank, and a control byte: each must
    // be refused by name.
    const std::vector<std::pair<std::string, Bytes>> refused = {
        {"CON", "c"}, {"lpt1.txt", "l"}, {"a<b.txt", "a"}, {"dot.", "d"}, {"blank ", "b"}, {"ctl\x01.txt", "x"}};
    auto entries = kept;
    entries.insert(entries.end(), refused.begin(), refused.end());
    for (const Kind* k : {&kZip, &kLha}) {
        SCOPED_TRACE(k->label);
        TempMachine tm;
        const fs::path out = tm.drive('C') / "OUT";
        fs::create_directories(out);
        const fs::path archive = tm.drive('C') / (std::string("FOREIGN") + k->ext);
        if (k == &kZip) writeZipWith(archive, entries);
        else writeHostFile(archive, lzhWith(entries));

        const std::string archiveDos = std::string("C:\\FOREIGN") + k->ext;
        ToolRun listing = k->list(tm, archiveDos);
        // The listing shows both byte forms of the name unchanged.
        EXPECT_NE(listing.out.find("caf\xe9.txt"), std::string::npos) << listing.out;
        EXPECT_NE(listing.out.find("caf\xc3\xa9.txt"), std::string::npos) << listing.out;

        ToolRun r = k->extract(tm, "C:\\OUT", archiveDos, "");
        EXPECT_EQ(r.status, 1) << describe(r);  // a warning: some names were refused
        expectNoFault(r);
        // Only the kept names reach OUT, each with its own bytes, and the case variants stay
        // separate files.
        EXPECT_EQ(contentsOf(out), (std::map<std::string, std::string>(kept.begin(), kept.end())));
        // Each refused name gets its own line in standard error. Matching up to the newline keeps
        // one name from matching as the prefix of a longer one.
        for (const auto& [n, data] : refused)
            EXPECT_NE(r.err.find("Unsafe name skipped: " + n + "\n"), std::string::npos) << n << "\n" << r.err;
    }
}

// A host file a DOS program would open as a device is not stored.
TEST(DosToolNames, DeviceNamesAreNotStored) {
    for (const Kind* k : {&kZip, &kLha}) {
        SCOPED_TRACE(k->label);
        TempMachine tm;
        writeHostFile(tm.drive('C') / "SRC" / "con.txt", "device");
        writeHostFile(tm.drive('C') / "SRC" / "PLAIN.TXT", "plain");
        const std::string archive = std::string("C:\\DEV") + k->ext;
        ToolRun r = k->add(tm, archive, "C:\\SRC\\*.*");
        // Status 1 is a warning: the archive is still written with the other file.
        EXPECT_EQ(r.status, 1) << describe(r);
        // The skipped file is named by its DOS path, the upper-case short form of con.txt.
        EXPECT_NE(r.err.find("Unsafe name skipped: C:\\SRC\\CON.TXT"), std::string::npos) << r.err;
        EXPECT_EQ(tess::listingEntries(k->list(tm, archive).out, k->nameIsLastWord),
                  std::vector<std::string>{"PLAIN.TXT"});
    }
}

// ---------------------------------------------------------------------------------------
// Extraction of many files, committed to disk in batches

std::string smallFile(int i) { return "[File" + std::to_string(i) + "]\r\nKey=" + std::string(static_cast<std::size_t>(i % 97), 'x') + "\r\n"; }

// More files than one batch commits at once (a tool that may hold 64 files open commits 16
// at a time): each is in place with its bytes and named in the tool's output, and a second
// run over them (overwriting) gives the same result.
TEST(DosToolBatches, ManyFilesComeBackWholeAndAgainOverThemselves) {
    // 40 files is more than the 16 a batch commits when 64 files may be open, so at least three
    // batches run.
    constexpr int kFiles = 40;
    for (const Kind* k : {&kZip, &kLha}) {
        SCOPED_TRACE(k->label);
        TempMachine tm;
        std::map<std::string, std::string> files;
        for (int i = 0; i < kFiles; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%04d.INI", i);
            files[name] = smallFile(i);
            writeHostFile(tm.drive('C') / "SRC" / name, files[name]);
        }
        const std::string archive = std::string("C:\\MANY") + k->ext;
        ASSERT_EQ(k->add(tm, archive, "C:\\SRC\\*.*").status, 0);
        const fs::path out = tm.drive('C') / "OUT";
        fs::create_directories(out);
        // The second run finds every file present with other bytes, so it checks overwriting
        // through batches.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "into an empty folder" : "over the files of the first run");
            auto args = k->extractSwitches;
            args.push_back(archive);
            // 64 is the open-file limit runTool sets in the child.
            ToolRun r = runTool(tm, k->unpacker, "C:\\OUT", args, 64);
            ASSERT_EQ(r.status, 0) << describe(r);
            EXPECT_EQ(contentsOf(out), files);
            std::size_t reported = 0;
            // Each name must appear followed by a newline, that is, as a line of its own. The bool
            // adds as 0 or 1.
            for (const auto& [name, bytes] : files) reported += r.out.find(name + "\n") != std::string::npos;
            EXPECT_EQ(reported, files.size()) << r.out;
            // Changes every file, so the second run must write all of them again.
            for (const auto& [name, bytes] : files) writeHostFile(out / name, "changed");
        }
    }
}

// A file whose batched commit fails is not reported as extracted but as not written, with
// the status the tool gives that; the others of its batch are in place and reported.
TEST(DosToolBatches, AFileThatCannotBePutInPlaceIsReportedAsNotWritten) {
    TempMachine tm;
    const fs::path c = tm.drive('C');
    fs::create_directories(c / "OUT" / "GONE");
    std::ostringstream out;
    std::vector<std::pair<std::string, int>> failed;
    // The callback gets the label and errno of a file whose commit failed, and returns the status
    // flush then gives; 50 is a marker value the test looks for.
    tess::dos::ExtractedFiles files(out, [&](const std::string& label, int error) {
        failed.emplace_back(label, error);
        return 50;
    });
    // Each file is written through an AtomicFile and handed over unplaced; add takes ownership of
    // it.
    auto written = [](const fs::path& p, const std::string& bytes) {
        auto f = std::make_unique<pf::AtomicFile>(p);
        EXPECT_TRUE(f->write(bytes.data(), bytes.size()));
        return f;
    };
    files.add(written(c / "OUT" / "A.TXT", "a"), "C:\\OUT\\A.TXT", " Inflating: A.TXT\n");
    files.add(written(c / "OUT" / "GONE" / "B.TXT", "b"), "C:\\OUT\\GONE\\B.TXT", " Inflating: B.TXT\n");
    files.add(written(c / "OUT" / "C.TXT", "c"), "C:\\OUT\\C.TXT", " Inflating: C.TXT\n");
    // holds reports a path that is still pending in the batch.
    EXPECT_TRUE(files.holds(c / "OUT" / "A.TXT"));
    EXPECT_EQ(out.str(), "") << "nothing is reported before it is in place";
    // Removing GONE makes B.TXT's commit fail with ENOENT, while A.TXT and C.TXT can still be put
    // in place.
    fs::remove_all(c / "OUT" / "GONE");

    // flush returns the status the callback gave.
    EXPECT_EQ(files.flush(), 50);
    // Only files put in place are reported, in the order they were added.
    EXPECT_EQ(out.str(), " Inflating: A.TXT\n Inflating: C.TXT\n");
    EXPECT_EQ(failed, (std::vector<std::pair<std::string, int>>{{"C:\\OUT\\GONE\\B.TXT", ENOENT}}));
    EXPECT_EQ(readHostFile(c / "OUT" / "A.TXT"), "a");
    EXPECT_EQ(readHostFile(c / "OUT" / "C.TXT"), "c");
    // A second flush has nothing left and gives 0.
    EXPECT_EQ(files.flush(), 0) << "a failure is reported once";
}

// ---------------------------------------------------------------------------------------
// ZIP archives Info-ZIP made in ways the stand-in itself never writes

TEST(DosToolForeignZip, InfoZipArchivesAreReadAndKeptWhole) {
    // Both Info-ZIP programs are needed: zip makes the archives and unzip checks them after the
    // tool's addition.
    if (!hostHas("zip") || !hostHas("unzip")) GTEST_SKIP() << "Info-ZIP is not installed";
    struct Case {
        const char* what;
        const char* zipOptions;
        bool toPipe;  // a zip written to a pipe has data descriptors
        std::vector<std::string> unzipSwitches;
    };
    const Case cases[] = {
        {"deflated", "-q", false, {"-o"}},
        {"stored", "-q -0", false, {"-o"}},
        {"encrypted", "-q -P secret", false, {"-o", "-ssecret"}},
        {"data descriptors", "-q", true, {"-o"}},
        {"zip64 fields", "-q -fz", false, {"-o"}},
    };
    const std::string text = iniText(), binary = registryBytes(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempMachine tm;
        const fs::path src = tm.drive('C') / "SRC", out = tm.drive('C') / "OUT";
        writeHostFile(src / "WIN.INI", text);
        writeHostFile(src / "SYSTEM.DAT", binary);
        writeHostFile(src / "NEW.TXT", "added later\r\n");
        fs::create_directories(out);
        const fs::path archive = tm.drive('C') / "FOREIGN.ZIP";
        // With a pipe, the archive name - makes zip write to standard output, and cat stores the
        // result.
        const std::string into = c.toPipe ? "- WIN.INI SYSTEM.DAT | cat > '" + archive.string() + "'"
                                          : "'" + archive.string() + "' WIN.INI SYSTEM.DAT";
        // The subshell keeps the cd to zip's own command.
        ASSERT_EQ(shell("(cd '" + src.string() + "' && zip " + c.zipOptions + " " + into + ")"), 0);

        auto args = c.unzipSwitches;
        args.push_back("C:\\FOREIGN.ZIP");
        ToolRun r = runTool(tm, "pkunzip.exe", "C:\\OUT", args);
        ASSERT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(contentsOf(out), (std::map<std::string, std::string>{{"WIN.INI", text}, {"SYSTEM.DAT", binary}}));

        // Adding copies the entries there byte for byte, whatever their layout.
        r = kZip.add(tm, "C:\\FOREIGN.ZIP", "C:\\SRC\\NEW.TXT");
        ASSERT_EQ(r.status, 0) << describe(r);
        // unzip -t checks every entry, old and new, with -P supplying the password for the
        // encrypted case.
        EXPECT_EQ(shell("unzip -P secret -tq '" + archive.string() + "'"), 0);
        // The new entry follows the two copied ones.
        EXPECT_EQ(tess::listingEntries(kZip.list(tm, "C:\\FOREIGN.ZIP").out, true),
                  (std::vector<std::string>{"WIN.INI", "SYSTEM.DAT", "NEW.TXT"}));
    }
    // A wrong or missing password: the entries are reported and not written.
    TempMachine tm;
    writeHostFile(tm.drive('C') / "SRC" / "WIN.INI", text);
    fs::create_directories(tm.drive('C') / "OUT");
    const fs::path archive = tm.drive('C') / "ENC.ZIP";
    // One encrypted entry, then two runs: one with a wrong password and one with none.
    ASSERT_EQ(shell("cd '" + (tm.drive('C') / "SRC").string() + "' && zip -q -P secret '" + archive.string() + "' WIN.INI"), 0);
    for (const std::vector<std::string>& sw : {std::vector<std::string>{"-o", "-swrong"}, std::vector<std::string>{"-o"}}) {
        auto args = sw;
        args.push_back("C:\\ENC.ZIP");
        ToolRun r = runTool(tm, "pkunzip.exe", "C:\\OUT", args);
        EXPECT_NE(r.status, 0) << describe(r);
        EXPECT_NE(r.err.find("WIN.INI"), std::string::npos) << r.err;
        // Neither run leaves a file, not even an empty or partial WIN.INI.
        EXPECT_TRUE(filesIn(tm.drive('C') / "OUT").empty());
    }
}

}  // namespace
