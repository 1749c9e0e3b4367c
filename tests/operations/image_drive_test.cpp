// A machine whose drive C: is the FAT partition of a hard-disk image, raw, fixed
// VHD, or (served by QEMU) qcow2 and dynamic VHD: the system files go into a backup
// and come back into the image, the registry pair through Wininit.ini inside the
// image. mtools, apart from the program, is the oracle (on QEMU's raw export of the
// formats it cannot read itself).

#include <gtest/gtest.h>

#include <algorithm>

#include "operations/backup_fixture.h"
#include "operations/unattended.h"
#include "platform/qemu_export.h"
#include "support/disk_images.h"

namespace tess::test {
namespace {

constexpr std::int64_t kOffset = 2048 * 512;

class ImageDrive : public ::testing::TestWithParam<const char*> {
protected:
    TempMachine tm;
    ScriptedUi ui;
    std::unique_ptr<ProgramState> st;
    fs::path image;
    fs::path served;  // the raw disk mtools reads: the image, or QEMU's export of it

    std::string format() const { return GetParam(); }
    bool throughQemu() const { return format() == "qcow2" || format() == "vpc"; }
    std::string mtools(const std::string& command) {
        const auto [out, status] = shell(std::string(kMtoolsEnv) + command);
        EXPECT_EQ(status, 0) << command << "\n" << out;
        return out;
    }
    std::string spec() const { return mtoolsImage(served, kOffset); }
    void put(const std::string& mpath, const std::string& bytes) {
        const fs::path host = tm.root() / "put.tmp";
        writeHostFile(host, bytes);
        mtools("mcopy -o " + spec() + " '" + host.string() + "' '::" + mpath + "'");
    }
    std::string get(const std::string& mpath) { return mtools("mtype " + spec() + " '::" + mpath + "'"); }

    void TearDown() override { platform::stopRawExports(); }

    void SetUp() override {
        if (format() != "raw" && !haveProgram("qemu-img")) GTEST_SKIP() << "needs qemu-img (qemu-utils)";
        if (throughQemu())
            if (const std::string why = qemuServingUnavailable(); !why.empty()) GTEST_SKIP() << why;
        const fs::path raw = tm.root() / "disk.img";
        image = served = raw;
        makeMbrDisk(raw, 131072, {{0x06, 2048, 65536, false, "WIN98"}});
        mtools("mmd " + spec() + " ::/WINDOWS");
        for (int i = 1; i <= 8; ++i) {
            std::string path = std::string(kSysFiles[i].host).substr(1);  // "/WINDOWS/SYSTEM.DAT"
            put(path, sampleContent(i));
        }
        mtools("mattrib +h +s +r " + spec() + " ::/MSDOS.SYS");
        if (format() == "fixed-vhd") {
            image = tm.root() / "disk.vhd";
            const auto [out, status] = shell("qemu-img convert -f raw -O vpc -o subformat=fixed '" + raw.string() +
                                             "' '" + image.string() + "'");
            ASSERT_EQ(status, 0) << out;
            fs::remove(raw);
        } else if (throughQemu()) {
            image = tm.root() / ("disk." + format());
            convertImage(raw, format(), image);
            fs::remove(raw);
        }
        tm.write("d/PKWARE/PKZIP.EXE", "stand-in");
        tm.write("d/PKWARE/PKUNZIP.EXE", "stand-in");
        tm.write("d/LHA/LHA.EXE", "stand-in");
        fs::create_directories(tm.root() / "d" / "BAK");
        fs::create_directories(tm.root() / "d" / "TEMP");
        start("D:\\TEMP");
    }

    // The machine with its temporary folder at `tmp`, and the program started on it.
    void start(const std::string& tmp) {
        tm.write("prog/machine.ini", "[Drives]\r\nC = ../" + image.filename().string() +
                                         ", fixed-image, partition=1\r\nD = " + (tm.root() / "d").string() +
                                         ", fixed\r\nA = " + tm.drive('A').string() +
                                         ", removable\r\nZ = /, fixed\r\n[Windows]\r\nDirectory = C:\\WINDOWS\r\n"
                                         "Platform = 9x\r\n[Environment]\r\nTMP = " + tmp + "\r\nTEMP =\r\n"
                                         "winbootdir = C:\\WINDOWS\r\n");
        tm.reload();
        ASSERT_TRUE(tm.machine().isDiskImage('C'));
        served = tm.machine().imageFile('C');
        EXPECT_EQ(served == image, !throughQemu());
        st = std::make_unique<ProgramState>(tm.machine(), ui);
        st->dosToolPath = TESSARON_DOS_TOOL;
        ASSERT_TRUE(startUp(*st));
        st->opt.paths[PathBak] = "D:\\BAK\\";
        st->opt.paths[PathZip] = "D:\\PKWARE\\";
        st->opt.paths[PathAlt] = "D:\\ALT\\";
        st->opt.paths[PathLha] = "D:\\LHA\\";
        st->opt.paths[PathCust] = "D:\\BAK\\";
        New_Name(*st);
    }
};

TEST_P(ImageDrive, SystemFilesRoundTripThroughTheImage) {
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    ui.verifyDone();
    EXPECT_TRUE(fs::exists(tm.root() / "d" / "BAK" / "Backup00.lzh"));
    EXPECT_TRUE(st->cat.records.at(static_cast<std::size_t>(st->cat.order.at(0))).hasSystemPart());

    put("/WINDOWS/WIN.INI", "broken");
    put("/CONFIG.SYS", "broken");
    testing::internal::CaptureStderr();
    const RunOutcome outcome = runCommandLineRestore(*st, "Backup00");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(outcome, RunOutcome::Made) << err;
    EXPECT_EQ(st->report.systemRestored, 8);
    EXPECT_EQ(get("/WINDOWS/WIN.INI"), sampleContent(6));
    EXPECT_EQ(get("/CONFIG.SYS"), sampleContent(8));
    // Windows swaps the registry pair in at its next start.
    EXPECT_EQ(get("/WINDOWS/SYSTEM.DA~"), sampleContent(1));
    EXPECT_EQ(get("/WINDOWS/USER.DA~"), sampleContent(2));
    const std::string wininit = get("/WINDOWS/WININIT.INI");
    EXPECT_NE(wininit.find("[rename]\r\nC:\\WINDOWS\\System.dat=C:\\WINDOWS\\System.da~\r\n"), std::string::npos)
        << wininit;
    EXPECT_NE(wininit.find("C:\\WINDOWS\\User.dat=C:\\WINDOWS\\User.da~\r\n"), std::string::npos) << wininit;
    const std::string attrs = mtools("mattrib " + spec() + " ::/MSDOS.SYS");
    EXPECT_NE(attrs.find("SHR"), std::string::npos) << attrs;
    // Nothing of the restore's work is left in the image.
    const std::string dir = mtools("mdir -a " + spec() + " ::/WINDOWS");
    EXPECT_EQ(dir.find("~TS"), std::string::npos) << dir;
}

// The compressors write host files: a backup folder inside the image is refused
// before anything is written, and says why.
TEST_P(ImageDrive, BackupFolderInsideTheImageIsRefused) {
    mtools("mmd " + spec() + " ::/BAK");
    st->opt.paths[PathBak] = "C:\\BAK\\";
    ui.answer(Answer::No, "C:\\BAK\\\nThat folder lies in a disk image, which the compressors cannot write into yet");
    EXPECT_FALSE(StartBackup(*st, BackupKind::SystemFiles));
    ui.verifyDone();
    const std::string dir = mtools("mdir -a " + spec() + " ::/BAK");
    EXPECT_EQ(dir.find("LZH"), std::string::npos) << dir;
    EXPECT_TRUE(st->cat.order.empty() ||
                !st->cat.records.at(static_cast<std::size_t>(st->cat.order.at(0))).hasSystemPart());
}

// With the temporary folder inside the image, the compressors read the staged
// copies there themselves, for both kinds of archive; the host's unzip and lha
// list what they packed.
TEST_P(ImageDrive, TheCompressorsReadTheStagedCopiesInTheImage) {
    mtools("mmd " + spec() + " ::/WINDOWS/TEMP");
    start("C:\\WINDOWS\\TEMP");
    for (const CompressionType compType : {CompressionType::Lha, CompressionType::Pkzip}) {
        const bool zip = compType == CompressionType::Pkzip;
        SCOPED_TRACE(zip ? "PKZIP" : "LHA");
        st->opt.compType = compType;
        New_Name(*st);
        const std::string name = st->main.archiveName;
        ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
        ui.verifyDone();
        const fs::path archive = tm.root() / "d" / "BAK" / name;
        ASSERT_TRUE(fs::exists(archive)) << name;
        const char* lister = zip ? "unzip -l" : "lha l";
        if (!haveProgram(zip ? "unzip" : "lha")) continue;
        const auto [listing, status] = shell(std::string(lister) + " '" + archive.string() + "' 2>&1");
        EXPECT_EQ(status, 0) << listing;
        std::string lower = listing;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        for (const char* f : {"system.dat", "user.dat", "msdos.sys", "win.ini", "config.sys"})
            EXPECT_NE(lower.find(f), std::string::npos) << f << "\n" << listing;
        const std::string temp = mtools("mdir -a " + spec() + " ::/WINDOWS/TEMP");
        EXPECT_EQ(temp.find("~TS"), std::string::npos) << temp;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageDrive, ::testing::Values("raw", "fixed-vhd", "qcow2", "vpc"),
                         [](const auto& info) {
                             const std::string f = info.param;
                             return f == "raw" ? "Raw" : f == "fixed-vhd" ? "FixedVhd" : f == "qcow2" ? "Qcow2" : "DynamicVhd";
                         });

}  // namespace
}  // namespace tess::test
