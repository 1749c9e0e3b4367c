// Drives on images in the formats only QEMU reads: qemu-img makes them from a raw
// disk built here, the program reaches them through qemu-storage-daemon's raw
// export, and qemu-img plus mtools, apart from the program, read the result.

#include "platform/qemu_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/child_processes.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "support/disk_images.h"
#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::TempMachine;

constexpr std::int64_t kOffset = 2048 * 512;

std::string mtools(const std::string& command) {
    const auto [out, status] = test::shell(std::string(test::kMtoolsEnv) + command);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// machine.ini with drive D: on `image` (line 5).
std::vector<std::string> loadWithD(TempMachine& tm, const fs::path& image, const std::string& extra = {}) {
    std::string ini = tm.read("prog/machine.ini");
    const std::size_t after = ini.find("\r\n", ini.find("Z = /")) + 2;
    ini.insert(after, "D = " + image.string() + ", fixed-image" + extra + "\r\n");
    tm.write("prog/machine.ini", ini);
    std::vector<std::string> problems;
    tm.machine() = Machine::load(tm.program(), problems);
    return problems;
}

std::string readDos(const Machine& m, const std::string& dos) {
    HostReadable r(m, dos);
    if (!r.path()) return "<unreadable>";
    return test::readHostFile(*r.path());
}

// A 64 MB disk with a FAT16 partition 1 holding one file with a long name.
fs::path makeRawDisk(const fs::path& folder) {
    const fs::path raw = folder / "disk.img";
    test::makeMbrDisk(raw, 131072, {{0x06, 2048, 65536, false, "VMDISK"}});
    test::writeHostFile(folder / "put.tmp", "from the host\r\n");
    mtools("mcopy " + test::mtoolsImage(raw, kOffset) + " '" + (folder / "put.tmp").string() +
           "' '::/Long Name Here.txt'");
    return raw;
}

class QemuServing : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = test::qemuServingUnavailable(); !why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override { stopRawExports(); }
};

class QemuFormats : public QemuServing, public ::testing::WithParamInterface<const char*> {};

// Read and written through QEMU; what was written is in the image as QEMU itself
// converts it back to raw, and the export is gone once stopped.
TEST_P(QemuFormats, FilesRoundTripThroughTheImage) {
    TempMachine tm;
    const fs::path raw = makeRawDisk(tm.root());
    const fs::path image = tm.root() / (std::string("disk.") + GetParam());
    test::convertImage(raw, GetParam(), image);
    fs::remove(raw);

    const auto problems = loadWithD(tm, image);
    ASSERT_TRUE(problems.empty()) << problems.front();
    const Machine& m = tm.machine();
    ASSERT_TRUE(m.isDiskImage('D'));
    const fs::path served = m.imageFile('D');
    EXPECT_NE(served, image) << "mtools reads QEMU's raw export, not the image file";
    EXPECT_EQ(m.imageOffset('D'), kOffset);
    EXPECT_EQ(readDos(m, "D:\\Long Name Here.txt"), "from the host\r\n");
    EXPECT_EQ(readDos(m, "D:\\LONGNA~1.TXT"), "from the host\r\n");
    ASSERT_FALSE(writeFile(m, "D:\\Written By Us.txt", "into the image"));

    stopRawExports();
    std::error_code ec;
    EXPECT_FALSE(fs::exists(served, ec)) << "the mount point is removed";
    const fs::path back = tm.root() / "back.img";
    const auto [out, status] =
        test::shell("qemu-img convert -O raw '" + image.string() + "' '" + back.string() + "'");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(mtools("mtype " + test::mtoolsImage(back, kOffset) + " '::/Written By Us.txt'"), "into the image");
    const auto [check, rc] = test::shell("qemu-img check '" + image.string() + "' 2>&1");
    EXPECT_TRUE(rc == 0 || check.find("not support") != std::string::npos) << check;
}

INSTANTIATE_TEST_SUITE_P(Formats, QemuFormats, ::testing::Values("qcow2", "vpc", "vhdx", "vdi", "vmdk"),
                         [](const auto& info) { return std::string(info.param); });

// An emulator holding the image (qemu-io with QEMU's locks) keeps the drive out,
// and says so; once it lets go the drive loads.
TEST_F(QemuServing, AnImageAnEmulatorHoldsIsRefused) {
    if (!test::haveProgram("qemu-io")) GTEST_SKIP() << "needs qemu-io (qemu-utils)";
    TempMachine tm;
    const fs::path image = tm.root() / "held.qcow2";
    test::convertImage(makeRawDisk(tm.root()), "qcow2", image);
    const fs::path done = tm.root() / "emulator.done";
    const fs::path up = tm.root() / "emulator.up";
    std::system(("(qemu-io -f qcow2 -c 'sleep 3000' '" + image.string() + "' & sleep 0.5; touch '" + up.string() +
                 "'; wait; touch '" + done.string() + "') >/dev/null 2>&1 &")
                    .c_str());
    for (int i = 0; i < 300 && !fs::exists(up); ++i) ::usleep(10'000);
    const auto problems = loadWithD(tm, image);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("line 5: drive D: is the image " + image.string() + ", which a running emulator holds"),
              std::string::npos)
        << problems[0];
    EXPECT_NE(problems[0].find("holds: qemu-io (pid "), std::string::npos) << problems[0];
    EXPECT_FALSE(tm.machine().drive('D'));

    for (int i = 0; i < 500 && !fs::exists(done); ++i) ::usleep(10'000);
    ASSERT_TRUE(fs::exists(done));
    tm.reload();
    EXPECT_TRUE(tm.machine().isDiskImage('D'));
}

// A run killed with its daemon still serving, and a daemon killed under its
// mount: the next start ends the one and unmounts the other, and serves again.
TEST_F(QemuServing, TheNextStartCleansUpAfterAKill) {
    TempMachine tm;
    const fs::path image = tm.root() / "disk.qcow2";
    test::convertImage(makeRawDisk(tm.root()), "qcow2", image);
    ASSERT_TRUE(loadWithD(tm, image).empty());
    const fs::path served = tm.machine().imageFile('D');
    const fs::path base = served.parent_path() / served.stem();
    auto pidOf = [&] {
        std::ifstream in(base.string() + ".pid");
        long pid = 0;
        in >> pid;
        return static_cast<pid_t>(pid);
    };

    // The owner is gone (a pid of another process, started at another time).
    const pid_t daemon = pidOf();
    ASSERT_GT(daemon, 0);
    test::writeHostFile(base.string() + ".owner", "1 1\n");
    EXPECT_EQ(removeStaleExports(), 1);
    for (int i = 0; i < 300 && ::kill(daemon, 0) == 0; ++i) ::usleep(10'000);
    EXPECT_NE(::kill(daemon, 0), 0) << "the daemon was ended";
    std::error_code ec;
    EXPECT_FALSE(fs::exists(served, ec));

    // The daemon dies and leaves a dead FUSE mount behind.
    stopRawExports();
    tm.reload();
    ASSERT_TRUE(tm.machine().isDiskImage('D'));
    ::kill(pidOf(), SIGKILL);
    for (int i = 0; i < 300 && fs::exists(served, ec); ++i) ::usleep(10'000);
    std::ifstream probe(served);
    EXPECT_FALSE(probe.good()) << "the mount is dead";
    tm.reload();
    ASSERT_TRUE(tm.machine().isDiskImage('D')) << "served again after cleaning up";
    EXPECT_EQ(readDos(tm.machine(), "D:\\Long Name Here.txt"), "from the host\r\n");
}

// A run killed outright (kill -9) takes its daemon with it: the daemon ends within
// moments and its export is unmounted; what is left of the entry goes at the next start.
TEST_F(QemuServing, TheDaemonEndsWhenTheRunIsKilled) {
    TempMachine tm;
    const fs::path image = tm.root() / "disk.qcow2";
    test::convertImage(makeRawDisk(tm.root()), "qcow2", image);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t run = ::fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
        ::close(ready[0]);
        std::string why;
        const auto raw = rawExport(image, DiskImageFormat::Qcow2, why);
        const std::string said = raw ? raw->string() : "refused: " + why;
        if (::write(ready[1], said.data(), said.size()) < 0) ::_exit(1);
        ::close(ready[1]);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    std::string served;
    char buf[4096];
    for (ssize_t n; (n = ::read(ready[0], buf, sizeof buf)) > 0;) served.append(buf, static_cast<std::size_t>(n));
    ::close(ready[0]);
    auto mountedAt = [](const std::string& point) {
        return test::readHostFile("/proc/self/mountinfo").find(" " + point + " ") != std::string::npos;
    };
    if (served.rfind("refused", 0) == 0 || served.empty()) {
        ::kill(run, SIGKILL);
        ::waitpid(run, nullptr, 0);
        FAIL() << served;
    }
    ASSERT_TRUE(mountedAt(served)) << served;
    std::ifstream pidFile(fs::path(served).replace_extension(".pid"));
    long daemon = 0;
    pidFile >> daemon;
    ASSERT_GT(daemon, 0);
    ASSERT_FALSE(processEnded(static_cast<pid_t>(daemon)));

    ASSERT_EQ(::kill(run, SIGKILL), 0);
    ASSERT_EQ(::waitpid(run, nullptr, 0), run);
    for (int i = 0; i < 200 && (!processEnded(static_cast<pid_t>(daemon)) || mountedAt(served)); ++i)
        ::usleep(10'000);
    EXPECT_TRUE(processEnded(static_cast<pid_t>(daemon))) << "the daemon outlived the run";
    EXPECT_FALSE(mountedAt(served)) << "the export is still mounted";
    EXPECT_EQ(removeStaleExports(), 1);
    EXPECT_FALSE(fs::exists(served));
}

// Without the daemon the drive is refused with the package to install.
TEST_F(QemuServing, AMissingDaemonNamesItsPackage) {
    TempMachine tm;
    const fs::path image = tm.root() / "disk.vdi";
    test::convertImage(makeRawDisk(tm.root()), "vdi", image);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", tm.root().c_str(), 1);
    const auto problems = loadWithD(tm, image);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("which is a VDI image, served through QEMU, but qemu-storage-daemon is missing: "
                               "install the package qemu-system-common"),
              std::string::npos)
        << problems[0];
}

}  // namespace
}  // namespace tess::platform
