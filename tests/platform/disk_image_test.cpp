// Drives served from the FAT partitions of hard-disk images ("fixed-image"):
// images made here with an MBR written by the test and mformat at each offset,
// read back through mtools.

#include "platform/disk_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>

#include "platform/files.h"
#include "platform/floppy_image.h"
#include "platform/machine.h"
#include "support/disk_images.h"
#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::PartitionSpec;
using test::TempMachine;

// 100 MB: FAT16 primary 1, extended 2 holding FAT12 (5) and FAT32 (6), Linux 3.
const std::vector<PartitionSpec> kLayout = {
    {0x06, 2048, 32768, false, "FAT16P"},
    {0x05, 36864, 124000, false, ""},
    {0x83, 170000, 2000, false, ""},
    {0x01, 36864 + 63, 8192, true, "FAT12L"},
    {0x0C, 45120 + 63, 80000, true, "FAT32L"},
};
constexpr std::uint32_t kDiskSectors = 204800;

// machine.ini of the test machine with drive lines added after its own (line 5 on).
std::vector<std::string> loadProblems(TempMachine& tm, const std::string& drives) {
    std::string ini = tm.read("prog/machine.ini");
    const std::size_t old = ini.find("\r\n[Windows]");
    const std::size_t after = ini.find("\r\n", ini.find("Z = /")) + 2;
    ini = ini.substr(0, after) + drives + ini.substr(old + 2);
    tm.write("prog/machine.ini", ini);
    std::vector<std::string> problems;
    tm.machine() = Machine::load(tm.program(), problems);
    return problems;
}

TEST(DiskImage, PartitionsAreNumberedAsLinuxNumbersThem) {
    TempMachine tm;
    const fs::path disk = tm.root() / "disk.img";
    test::makeMbrDisk(disk, kDiskSectors, kLayout);
    const auto parts = mbrPartitions(disk, std::int64_t(kDiskSectors) * 512);
    std::vector<std::pair<int, std::int64_t>> got;
    for (const auto& p : parts) got.emplace_back(p.number, p.offset / 512);
    const std::vector<std::pair<int, std::int64_t>> want = {{1, 2048}, {3, 170000}, {5, 36927}, {6, 45183}};
    EXPECT_EQ(got, want);

    std::string why;
    EXPECT_EQ(locateFatPartition(disk, 0, why)->number, 1);
    EXPECT_EQ(locateFatPartition(disk, 6, why)->offset, 45183 * 512);
    EXPECT_FALSE(locateFatPartition(disk, 3, why));
    EXPECT_EQ(why, "holds no FAT file system in partition 3");
}

// Each drive sees its own file system: labels, files written through the
// platform layer land in that partition only, with long names beside real 8.3
// entries; free space and attributes come from the partition.
TEST(DiskImage, EachDriveServesItsOwnPartitionOfARawOrFixedVhdImage) {
    TempMachine tm;
    const fs::path raw = tm.root() / "disk.img";
    test::makeMbrDisk(raw, kDiskSectors, kLayout);
    const bool vhd = test::haveProgram("qemu-img");
    const fs::path fixedVhd = tm.root() / "disk.vhd";
    if (vhd) {
        const auto [out, status] =
            test::shell("qemu-img convert -f raw -O vpc -o subformat=fixed '" + raw.string() + "' '" +
                        fixedVhd.string() + "'");
        ASSERT_EQ(status, 0) << out;
        std::int64_t data = 0;
        EXPECT_EQ(diskImageFormat(fixedVhd, &data), DiskImageFormat::FixedVhd);
        EXPECT_GE(data, std::int64_t(kDiskSectors) * 512);
    }
    for (const fs::path& image : {raw, fixedVhd}) {
        if (image == fixedVhd && !vhd) continue;
        SCOPED_TRACE(image.filename().string());
        // The image path is relative to the program folder.
        const auto problems = loadProblems(tm, "D = ../" + image.filename().string() + ", fixed-image\r\n"
                                               "E = ../" + image.filename().string() + ", fixed-image, partition=5\r\n"
                                               "F = " + image.string() + ", fixed-image, partition=6, DATA\r\n");
        ASSERT_TRUE(problems.empty()) << problems.front();
        const Machine& m = tm.machine();
        EXPECT_EQ(driveType(m, "D:\\"), DriveType::Fixed);
        EXPECT_EQ(volumeLabel(m, "D:\\"), "FAT16P");
        EXPECT_EQ(volumeLabel(m, "E:\\"), "FAT12L");
        EXPECT_EQ(volumeLabel(m, "F:\\"), "FAT32L");
        EXPECT_FALSE(m.toHost("D:\\X.TXT")) << "no host path inside an image";

        ASSERT_FALSE(createDirectory(m, "E:\\Program Files"));
        ASSERT_FALSE(writeFile(m, "E:\\Program Files\\Long Name Here.txt", "in the FAT12 partition"));
        ASSERT_FALSE(writeFile(m, "F:\\WIN.INI", "[windows]\r\n"));
        ASSERT_FALSE(setAttributes(m, "F:\\WIN.INI", AttrReadOnly | AttrHidden));
        EXPECT_EQ(getAttributes(m, "F:\\WIN.INI"), AttrReadOnly | AttrHidden);
        EXPECT_TRUE(fileExists(m, "E:\\PROGRA~1\\LONGNA~1.TXT"));
        EXPECT_FALSE(fileExists(m, "D:\\Program Files\\Long Name Here.txt"));
        EXPECT_FALSE(fileExists(m, "F:\\Program Files\\Long Name Here.txt"));
        EXPECT_GT(freeSpace(m, "F:\\"), 30'000'000);
        EXPECT_LT(freeSpace(m, "E:\\"), 4'200'000);

        // The oracle: mtools on the partition's offset, apart from the program.
        const std::string fat12 = test::mtoolsImage(image, (36864 + 63) * 512);
        auto [dir, st] = test::shell(std::string(test::kMtoolsEnv) + "mdir " + fat12 + " '::/Program Files'");
        EXPECT_EQ(st, 0) << dir;
        EXPECT_NE(dir.find("LONGNA~1 TXT        22 "), std::string::npos) << dir;
        EXPECT_NE(dir.find("Long Name Here.txt"), std::string::npos) << dir;
        auto [text, st2] = test::shell(std::string(test::kMtoolsEnv) + "mtype " + fat12 +
                                       " '::/Program Files/Long Name Here.txt'");
        EXPECT_EQ(text, "in the FAT12 partition");

        ASSERT_FALSE(copyFile(m, "F:\\WIN.INI", "D:\\WIN.BAK", false));
        std::vector<FindEntry> found;
        ASSERT_FALSE(findFiles(m, "D:\\*.BAK", found));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].size, 11);
        EXPECT_EQ(getAttributes(m, "D:\\WIN.BAK"), AttrReadOnly | AttrHidden | AttrArchive);
        ASSERT_TRUE(deleteFile(m, "D:\\WIN.BAK")) << "read-only, as copied";
        ASSERT_FALSE(setAttributes(m, "D:\\WIN.BAK", AttrNormal));
        ASSERT_FALSE(deleteFile(m, "D:\\WIN.BAK"));
        EXPECT_FALSE(fileExists(m, "D:\\WIN.BAK"));
    }
}

// On an image the 8.3 names are the ones its directory entries hold: mtools gave
// ~1 to the entry made first, which is not the name sorting would compute.
TEST(DiskImage, ShortPathsAreTheNamesInTheDirectoryEntries) {
    TempMachine tm;
    const fs::path image = tm.root() / "whole.img";
    test::makeSuperfloppy(image, 20480, "WHOLE");
    const auto problems = loadProblems(tm, "D = " + image.string() + ", fixed-image\r\n");
    ASSERT_TRUE(problems.empty()) << problems.front();
    const Machine& m = tm.machine();
    ASSERT_FALSE(createDirectory(m, "D:\\Program Zeta"));
    ASSERT_FALSE(createDirectory(m, "D:\\Program Alpha"));
    ASSERT_FALSE(createDirectory(m, "D:\\Program Alpha\\Backup Files"));
    EXPECT_EQ(shortPath(m, "D:\\Program Alpha\\Backup Files\\"), "D:\\PROGRA~2\\BACKUP~1\\");
    EXPECT_EQ(shortPath(m, "d:\\program zeta"), "D:\\PROGRA~1");
    EXPECT_EQ(shortPath(m, "D:\\"), "D:\\");
    EXPECT_EQ(shortPath(m, "D:\\Program Beta"), "");
    auto [dir, st] = test::shell(std::string(test::kMtoolsEnv) + "mdir " + test::mtoolsImage(image, 0) + " ::/");
    EXPECT_NE(dir.find("PROGRA~2     <DIR>"), std::string::npos) << dir;
    EXPECT_NE(dir.find("Program Alpha"), std::string::npos) << dir;
}

// Listings of an image folder are kept for a moment, but never past a change: one
// made here, one a DOS tool's process made (told as the runner tells), and one made
// from outside without a word.
TEST(DiskImage, AKeptListingNeverHidesAChange) {
    TempMachine tm;
    const fs::path image = tm.root() / "kept.img";
    test::makeSuperfloppy(image, 20480, "KEPT");
    const auto problems = loadProblems(tm, "D = " + image.string() + ", fixed-image\r\n");
    ASSERT_TRUE(problems.empty()) << problems.front();
    const Machine& m = tm.machine();
    const std::string spec = test::mtoolsImage(image, 0);
    const fs::path host = tm.root() / "host.txt";
    {
        std::ofstream(host) << "from outside";
    }
    auto outsideCopy = [&](const std::string& name) {
        return test::shell(std::string(test::kMtoolsEnv) + "mcopy " + spec + " '" + host.string() + "' '::/" +
                           name + "'")
            .second;
    };
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"Ours.txt", [&] { ASSERT_FALSE(writeFile(m, "D:\\Ours.txt", "ours")); }},
        {"Tool.txt",
         [&] {
             imageWriterStarting();
             ASSERT_EQ(outsideCopy("Tool.txt"), 0);
             imageWriterEnded();
         }},
        {"Outside.txt",
         [&] {
             // Later than the file system's clock step, so that the image's time moves.
             ::usleep(60'000);
             ASSERT_EQ(outsideCopy("Outside.txt"), 0);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fileExists(m, "D:\\" + name));
        EXPECT_FALSE(fileExists(m, "D:\\" + name)) << "asked twice, the second from what was kept";
        change();
        EXPECT_TRUE(fileExists(m, "D:\\" + name));
    }
}

// A full partition gives the disk-full error and keeps the old file whole: the
// new one is written under a temporary name that goes again.
TEST(DiskImage, FullPartitionKeepsTheOldFile) {
    TempMachine tm;
    const fs::path image = tm.root() / "small.img";
    test::makeSuperfloppy(image, 4096, "SMALL");
    const auto problems = loadProblems(tm, "D = " + image.string() + ", fixed-image\r\n");
    ASSERT_TRUE(problems.empty()) << problems.front();
    const Machine& m = tm.machine();
    ASSERT_FALSE(writeFile(m, "D:\\Old File.txt", "the old contents"));
    const auto e = writeFile(m, "D:\\Old File.txt", std::string(3 << 20, 'x'));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 112);
    EXPECT_EQ(e->description, "There is not enough space on the disk.");
    const std::string spec = test::mtoolsImage(image, 0);
    EXPECT_EQ(test::shell(std::string(test::kMtoolsEnv) + "mtype " + spec + " '::/Old File.txt'").first,
              "the old contents");
    const std::string dir = test::shell(std::string(test::kMtoolsEnv) + "mdir -a " + spec + " ::/").first;
    EXPECT_EQ(dir.find("~TS"), std::string::npos) << dir;
    EXPECT_GT(freeSpace(m, "D:\\"), 1'900'000) << "the space of the failed copy is free again";
}

// While an emulator holds the image (qemu-io here, with QEMU's own locks) the
// drive is refused for reading and writing; once it lets go the drive works.
TEST(DiskImage, AnImageARunningEmulatorHoldsIsRefused) {
    if (!test::haveProgram("qemu-io")) GTEST_SKIP() << "needs qemu-io (qemu-utils)";
    TempMachine tm;
    const fs::path image = tm.root() / "held.img";
    test::makeSuperfloppy(image, 4096, "HELD");
    const auto problems = loadProblems(tm, "D = " + image.string() + ", fixed-image\r\n");
    ASSERT_TRUE(problems.empty()) << problems.front();
    const Machine& m = tm.machine();
    ASSERT_FALSE(writeFile(m, "D:\\A.TXT", "before"));

    const fs::path done = tm.root() / "emulator.done";
    std::system(("(qemu-io -f raw -c 'sleep 4000' '" + image.string() + "'; touch '" + done.string() +
                 "') >/dev/null 2>&1 &")
                    .c_str());
    // Until the emulator holds its lock; a read takes none, so the emulator is
    // not kept from starting meanwhile.
    bool held = false;
    for (int i = 0; i < 200 && !held; ++i) {
        std::vector<FindEntry> probe;
        held = findFiles(m, "D:\\A.TXT", probe).has_value();
        if (!held) ::usleep(20'000);
    }
    ASSERT_TRUE(held) << "qemu-io never held the image";
    const auto e = writeFile(m, "D:\\B.TXT", "during");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32);
    EXPECT_NE(e->description.find("a running emulator holds " + image.string()), std::string::npos) << e->description;
    // The holder is named, with a pid that is that qemu-io on this image.
    const std::string named = ": qemu-io (pid ";
    const std::size_t at = e->description.find(named);
    ASSERT_NE(at, std::string::npos) << e->description;
    const std::string pid = std::to_string(std::strtol(e->description.c_str() + at + named.size(), nullptr, 10));
    EXPECT_EQ(e->description.substr(at + named.size(), pid.size() + 2), pid + ").") << e->description;
    std::string cmdline = test::readHostFile("/proc/" + pid + "/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    EXPECT_NE(cmdline.find("qemu-io"), std::string::npos) << cmdline;
    EXPECT_NE(cmdline.find(image.string()), std::string::npos) << cmdline;
    std::vector<FindEntry> found;
    const auto listed = findFiles(m, "D:\\*.*", found);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->code, 32);

    for (int i = 0; i < 300 && !fs::exists(done); ++i) ::usleep(20'000);
    ASSERT_TRUE(fs::exists(done));
    EXPECT_FALSE(fileExists(m, "D:\\B.TXT")) << "nothing was written while it was held";
    EXPECT_FALSE(writeFile(m, "D:\\B.TXT", "after"));
    EXPECT_TRUE(fileExists(m, "D:\\B.TXT"));
}

TEST(DiskImage, BadEntriesNameTheirLine) {
    TempMachine tm;
    test::makeMbrDisk(tm.root() / "disk.img", kDiskSectors, kLayout);
    test::writeHostFile(tm.root() / "zeros.img", std::string(1 << 20, '\0'));
    const bool qemu = test::haveProgram("qemu-img");
    if (qemu) test::shell("qemu-img create -q -f qcow2 '" + (tm.root() / "disk.qcow2").string() + "' 64M");
    const std::string x = tm.root().string();
    struct Case {
        std::string entry;
        std::string said;
    } cases[] = {
        {"D = " + x + "/gone.img, fixed-image", "drive D: is the image " + x + "/gone.img, which does not exist"},
        {"D = " + x + "/disk.img, fixed-image, partition=9", "which has no partition 9"},
        {"D = " + x + "/disk.img, fixed-image, partition=3",
         "which holds no FAT file system in partition 3"},
        {"D = " + x + "/disk.img, fixed-image, partition=two", "must be a number from 1 up, not \"two\""},
        {"D = " + x + ", fixed, partition=1", "partition= belongs to a fixed-image drive, not to drive D:"},
        {"D = " + x + "/zeros.img, fixed-image", "holds neither a partition table nor a FAT file system"},
        {"D = " + x, "is the image " + x + ", which is not a file"},
        // Served through QEMU: its blank disk is what is refused, or the missing FUSE.
        {"D = " + x + "/disk.qcow2, fixed-image",
         test::qemuServingUnavailable().empty() ? "which holds neither a partition table nor a FAT file system"
                                                : "which is a qcow2 image, served through QEMU"},
    };
    cases[6].entry += ", fixed-image";
    for (const Case& c : cases) {
        if (c.entry.find("qcow2") != std::string::npos && !qemu) continue;
        SCOPED_TRACE(c.entry);
        TempMachine t;
        const auto problems = loadProblems(t, c.entry + "\r\n");
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("machine.ini, line 5: "), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(c.said), std::string::npos) << problems[0];
        EXPECT_FALSE(t.machine().drive('D')) << "the drive is left out";
    }
}

}  // namespace
}  // namespace tess::platform
