// The demo machine on a hard-disk image, as scripts/demo-image makes it: the real
// program (headless) backs up and restores its system files inside the image, a
// restore killed at any moment leaves a file system fsck.fat finds sound and no file
// half written, and DOSBox, with the raw disk imgmounted, runs the Restore.bat the
// program wrote. mtools and fsck.fat, apart from the program, read the image.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "support/disk_images.h"
#include "support/dosbox.h"
#include "support/temp_machine.h"

extern char** environ;

namespace tess::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kOffset = 2048 * 512;
const fs::path kTree = fs::path(TESSARON_SOURCE_DIR) / "examples" / "demo" / "c";

// The DOS files of the demo tree, as paths in the image and on the host.
const char* const kChanged[] = {"WINDOWS/WIN.INI", "WINDOWS/SYSTEM.INI", "AUTOEXEC.BAT", "CONFIG.SYS"};

std::string programCommand(const fs::path& home, const std::string& args) {
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TESSARON_HOME='" + home.string() + "' '" +
           std::string(TESSARON_EXE) + "' " + args + " >/dev/null 2>&1 </dev/null";
}

int runProgram(const fs::path& home, const std::string& args) {
    const int rc = std::system(programCommand(home, args).c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class DemoImage : public ::testing::Test {
protected:
    TempMachine tm;  // only for its throw-away folder
    fs::path image, home;

    void SetUp() override {
        for (const char* p : {"mformat", "fsck.fat"})
            if (!haveProgram(p)) GTEST_SKIP() << "needs " << p;
        image = tm.root() / "demo98.img";
        home = tm.root() / "prog";
        const auto [out, status] = shell("'" + std::string(TESSARON_SOURCE_DIR) + "/scripts/demo-image' '" +
                                         image.string() + "' '" + home.string() + "' 2>&1");
        ASSERT_EQ(status, 0) << out;
    }

    std::string mtools(const std::string& command) {
        const auto [out, status] = shell(std::string(kMtoolsEnv) + command + " 2>&1");
        EXPECT_EQ(status, 0) << command << "\n" << out;
        return out;
    }
    std::string spec() const { return mtoolsImage(image, kOffset); }
    std::string get(const std::string& mpath) { return mtools("mtype " + spec() + " '::/" + mpath + "'"); }
    void put(const std::string& mpath, const std::string& bytes) {
        writeHostFile(tm.root() / "put.tmp", bytes);
        mtools("mcopy -o " + spec() + " '" + (tm.root() / "put.tmp").string() + "' '::/" + mpath + "'");
    }
    std::string original(const std::string& path) { return readHostFile(kTree / path); }
    void damage() {
        for (const char* p : kChanged) put(p, "broken\r\n");
    }
    std::string everyEntry() { return mtools("mdir -/ -a -b " + spec() + " ::/"); }

    // fsck.fat -n on the partition: nothing worse than lost clusters.
    void expectSoundFileSystem() {
        const fs::path part = tm.root() / "part.img";
        const auto [cut, cutStatus] = shell("dd if='" + image.string() + "' of='" + part.string() +
                                            "' bs=512 skip=2048 status=none 2>&1");
        ASSERT_EQ(cutStatus, 0) << cut;
        const auto [out, status] = shell("fsck.fat -n '" + part.string() + "' 2>&1");
        fs::remove(part);
        if (status == 0) return;
        const std::regex benign(R"(fsck\.fat .*|Reclaimed \d+ unused clusters? \(.*\)\.|Leaving filesystem unchanged\.|)"
                                R"(.*: \d+ files, \d+/\d+ clusters|Free cluster summary wrong.*|\s*)");
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) EXPECT_TRUE(std::regex_match(line, benign)) << line << "\n" << out;
    }
};

TEST_F(DemoImage, BackUpChangeAndRestoreInsideTheImage) {
    ASSERT_EQ(runProgram(home, "/s Before the change"), 0);
    EXPECT_TRUE(fs::exists(home / "backups" / "Backup00.lzh"));
    damage();
    ASSERT_EQ(runProgram(home, "/r Before the change"), 0);
    for (const char* p : kChanged) EXPECT_EQ(get(p), original(p)) << p;
    // The registry pair waits for Windows' next start, beside the old one.
    EXPECT_EQ(get("WINDOWS/SYSTEM.DA~"), original("WINDOWS/SYSTEM.DAT"));
    EXPECT_NE(get("WINDOWS/WININIT.INI").find("[rename]"), std::string::npos);
    // Long names and the short names beside them stay as they were.
    const std::string data = mtools("mdir -a " + spec() + " ::/DATA");
    EXPECT_NE(data.find("LETTER~1 TXT"), std::string::npos) << data;
    EXPECT_NE(data.find("Letters to Grandma.txt"), std::string::npos) << data;
    expectSoundFileSystem();
}

// Killed (SIGKILL, its tools with it) at several moments after a restore began to
// write into the image: each time every file is either the damaged one or the
// restored one, and fsck.fat finds nothing worse than lost clusters. The next start
// removes what the killed runs left under temporary names, and its own restore
// completes.
TEST_F(DemoImage, AKilledRestoreLeavesEveryFileWhole) {
    ASSERT_EQ(runProgram(home, "/s Before the change"), 0);
    const std::string command = "exec " + programCommand(home, "/r Before the change");
    auto modified = [&] {
        struct stat st {};
        ::stat(image.c_str(), &st);
        return std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    int caughtWriting = 0;
    for (const int ms : {0, 15, 60, 200}) {
        SCOPED_TRACE("killed " + std::to_string(ms) + " ms after its first write");
        damage();
        const auto before = modified();
        pid_t pid = 0;
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        int status = 0;
        bool ended = false;
        while (!ended && modified() == before) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) ::usleep(2000);
        }
        if (!ended) {
            ::usleep(static_cast<useconds_t>(ms) * 1000);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            caughtWriting += WIFSIGNALED(status) ? 1 : 0;
        }
        for (const char* p : kChanged) {
            const std::string got = get(p);
            EXPECT_TRUE(got == "broken\r\n" || got == original(p)) << p << " is neither old nor new:\n" << got;
        }
        expectSoundFileSystem();
    }
    EXPECT_GT(caughtWriting, 0) << "no run was killed while it wrote";
    // One such entry whatever the kills caught: a writer that is gone.
    pid_t gone = 99999;
    while (::kill(gone, 0) == 0) --gone;
    put("WINDOWS/~TS" + std::to_string(gone) + ".TMP", "left by a killed run");

    damage();
    ASSERT_EQ(runProgram(home, "/r Before the change"), 0);
    const std::string after = everyEntry();
    EXPECT_EQ(after.find("~TS"), std::string::npos) << after;
    for (const char* p : kChanged) EXPECT_EQ(get(p), original(p)) << p;
    expectSoundFileSystem();
}

// DOSBox mounts the raw disk as its drive C: and the backup folder (a host folder,
// drive D: of the machine) and runs the Restore.bat the program wrote there, with our
// own 16-bit LHA doing the extraction.
TEST_F(DemoImage, DosBoxRestoresIntoTheImgmountedDisk) {
    if (const std::string why = dosboxMissing(); !why.empty()) GTEST_SKIP() << why;
    const fs::path d = home / "backups";
    fs::create_directories(d / "LHA");
    fs::copy_file(dos16Program("LHA.EXE"), d / "LHA" / "LHA.EXE");
    fs::copy_file(dos16Program("PKUNZIP.EXE"), d / "PKUNZIP.EXE");
    writeHostFile(home / "Tessaron.ini", "[General]\r\nPathBak=D:\\\r\nPathLha=D:\\LHA\\\r\nPathZip=D:\\\r\nCompType=0\r\n");
    ASSERT_EQ(runProgram(home, "/s Before the change"), 0);
    damage();

    // Made to run unattended: its pauses become remarks.
    const fs::path bat = findNoCase(d, "Restore.bat");
    std::string text = readHostFile(bat);
    ASSERT_FALSE(text.empty());
    text = std::regex_replace(text, std::regex("(^|\r\n)pause", std::regex::icase), "$1rem pause");
    writeHostFile(bat, text);

    const DosBoxRun r = runDosBox({{'C', image}, {'D', d}}, {"d:", "cd \\", "call RESTORE.BAT"});
    ASSERT_EQ(r.status, 0) << r.log;
    for (const char* p : kChanged) EXPECT_EQ(get(p), original(p)) << p << "\n" << text;
    // fsck.fat is not asked here: DOSBox's own FAT writer leaves over-long cluster
    // chains behind files it rewrote at the same size, which is DOSBox's doing.
}

}  // namespace
}  // namespace tess::test
