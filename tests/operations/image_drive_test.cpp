// A machine whose drive C: is the FAT partition of a hard-disk image, raw, fixed
// VHD, or (served by QEMU) qcow2 and dynamic VHD: the system files go into a backup
// and come back into the image, the registry pair through Wininit.ini inside the
// image. mtools, apart from the program, is the oracle (on QEMU's raw export of the
// formats it cannot read itself).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "operations/backup_fixture.h"
#include "operations/backup_move.h"
#include "operations/catalogue_commands.h"
#include "operations/unattended.h"
#include "platform/qemu_export.h"
#include "support/disk_images.h"

namespace tess::test {
namespace {

// This is the byte offset of the partition: start sector 2048, as made in SetUp, times 512-byte
// sectors. spec() and expectSoundPartition rely on it.
constexpr std::int64_t kOffset = 2048 * 512;

// The fixture is parameterised by an image format name, and every test below runs once per format.
class ImageDrive : public ::testing::TestWithParam<const char*> {
protected:
    TempMachine tm;
    ScriptedUi ui;
    std::unique_ptr<ProgramState> st;
    fs::path image;
    fs::path served;  // the raw disk mtools reads: the image, or QEMU's export of it

    std::string format() const { return GetParam(); }
    // These two formats are converted with qemu-img and read through QEMU, so served differs from
    // image after start.
    bool throughQemu() const { return format() == "qcow2" || format() == "vpc"; }
    // Commands run with the kMtoolsEnv prefix, and a non-zero status fails the test while the
    // output is still returned.
    std::string mtools(const std::string& command) {
        const auto [out, status] = shell(std::string(kMtoolsEnv) + command);
        EXPECT_EQ(status, 0) << command << "\n" << out;
        return out;
    }
    // spec() is rebuilt on each call because start() replaces served.
    std::string spec() const { return mtoolsImage(served, kOffset); }
    // The bytes go to one reused host scratch file, and mcopy -o then overwrites the target inside
    // the image.
    void put(const std::string& mpath, const std::string& bytes) {
        const fs::path host = tm.root() / "put.tmp";
        writeHostFile(host, bytes);
        mtools("mcopy -o " + spec() + " '" + host.string() + "' '::" + mpath + "'");
    }
    std::string get(const std::string& mpath) { return mtools("mtype " + spec() + " '::" + mpath + "'"); }

    // Stopping the raw exports here keeps a QEMU export from outliving the test.
    void TearDown() override { platform::stopRawExports(); }

    void SetUp() override {
        // Raw needs nothing extra, every other format needs qemu-img to convert it, and the QEMU
        // formats also need serving.
        if (format() != "raw" && !haveProgram("qemu-img")) GTEST_SKIP() << "needs qemu-img (qemu-utils)";
        if (throughQemu())
            if (const std::string why = qemuServingUnavailable(); !why.empty()) GTEST_SKIP() << why;
        const fs::path raw = tm.root() / "disk.img";
        // Both paths start at the raw file; the conversions below point image at the converted
        // file.
        image = served = raw;
        makeMbrDisk(raw, 131072, {{0x06, 2048, 65536, false, "WIN98"}});
        mtools("mmd " + spec() + " ::/WINDOWS");
        // Indices 1 to 8 of kSysFiles are written with sampleContent(i). The tests rely on 1 being
        // SYSTEM.DAT, 2 USER.DAT, 6 WIN.INI, 7 AUTOEXEC.BAT and 8 CONFIG.SYS.
        for (int i = 1; i <= 8; ++i) {
            std::string path = std::string(kSysFiles[i].host).substr(1);  // "/WINDOWS/SYSTEM.DAT"
            put(path, sampleContent(i));
        }
        // MSDOS.SYS is made hidden, system and read-only so a restore must bring those attributes
        // back; the "SHR" check verifies this.
        mtools("mattrib +h +s +r " + spec() + " ::/MSDOS.SYS");
        // A fixed VHD is read directly. The raw file is removed after each conversion so only the
        // converted image can serve as C:.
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
        // These are the compressor folders and the backup and temporary folders on D: that start()
        // points the options at.
        tm.write("d/PKWARE/PKZIP.EXE", "stand-in");
        tm.write("d/PKWARE/PKUNZIP.EXE", "stand-in");
        tm.write("d/LHA/LHA.EXE", "stand-in");
        fs::create_directories(tm.root() / "d" / "BAK");
        fs::create_directories(tm.root() / "d" / "TEMP");
        start("D:\\TEMP");
    }

    // The machine with its temporary folder at `tmp`, and the program started on it.
    void start(const std::string& tmp) {
        // C: is partition 1 of the image, named relative to prog with "../". TMP is set to tmp and
        // TEMP is left empty.
        tm.write("prog/machine.ini", "[Drives]\r\nC = ../" + image.filename().string() +
                                         ", fixed-image, partition=1\r\nD = " + (tm.root() / "d").string() +
                                         ", fixed\r\nA = " + tm.drive('A').string() +
                                         ", removable\r\nZ = /, fixed\r\n[Windows]\r\nDirectory = C:\\WINDOWS\r\n"
                                         "Platform = 9x\r\n[Environment]\r\nTMP = " + tmp + "\r\nTEMP =\r\n"
                                         "winbootdir = C:\\WINDOWS\r\n");
        tm.reload();
        ASSERT_TRUE(tm.machine().isDiskImage('C'));
        // served is the file the machine reads C: from: the image itself, or a separate raw export
        // for qcow2 and vpc.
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
        // New_Name runs after the paths are set, so the next archive name is worked out against
        // the chosen backup folder.
        New_Name(*st);
    }
};

TEST_P(ImageDrive, SystemFilesRoundTripThroughTheImage) {
    // The system backup goes to the host folder D:\BAK as Backup00.lzh.
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    ui.verifyDone();
    EXPECT_TRUE(fs::exists(tm.root() / "d" / "BAK" / "Backup00.lzh"));
    EXPECT_TRUE(st->cat.records.at(static_cast<std::size_t>(st->cat.order.at(0))).hasSystemPart());

    // Two system files are damaged so the restore's effect is visible.
    put("/WINDOWS/WIN.INI", "broken");
    put("/CONFIG.SYS", "broken");
    // stderr is captured so the restore's output can be shown if it fails.
    testing::internal::CaptureStderr();
    const RunOutcome outcome = runCommandLineRestore(*st, "Backup00");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(outcome, RunOutcome::Made) << err;
    // All eight files from kSysFiles 1 to 8 are counted as restored.
    EXPECT_EQ(st->report.systemRestored, 8);
    EXPECT_EQ(get("/WINDOWS/WIN.INI"), sampleContent(6));
    EXPECT_EQ(get("/CONFIG.SYS"), sampleContent(8));
    // Windows swaps the registry pair in at its next start.
    EXPECT_EQ(get("/WINDOWS/SYSTEM.DA~"), sampleContent(1));
    EXPECT_EQ(get("/WINDOWS/USER.DA~"), sampleContent(2));
    // WININIT.INI inside the image carries the rename entries for the .da~ copies written above.
    const std::string wininit = get("/WINDOWS/WININIT.INI");
    EXPECT_NE(wininit.find("[rename]\r\nC:\\WINDOWS\\System.dat=C:\\WINDOWS\\System.da~\r\n"), std::string::npos)
        << wininit;
    EXPECT_NE(wininit.find("C:\\WINDOWS\\User.dat=C:\\WINDOWS\\User.da~\r\n"), std::string::npos) << wininit;
    const std::string attrs = mtools("mattrib " + spec() + " ::/MSDOS.SYS");
    EXPECT_NE(attrs.find("SHR"), std::string::npos) << attrs;
    // Nothing of the restore's work is left in the image.
    const std::string dir = mtools("mdir -a " + spec() + " ::/WINDOWS");
    // No entry containing "~TS" may remain in the WINDOWS folder.
    EXPECT_EQ(dir.find("~TS"), std::string::npos) << dir;
}

// fsck.fat -n on a copy of the partition: nothing to repair.
void expectSoundPartition(const fs::path& served, const fs::path& scratch) {
    // dd cuts out the partition by skipping 2048 sectors and copying 65536, which matches the
    // layout from SetUp. fsck.fat -n only checks, and an exit status of 0 means nothing to repair.
    const auto [cut, cutStatus] = shell("dd if='" + served.string() + "' of='" + scratch.string() +
                                        "' bs=512 skip=2048 count=65536 status=none 2>&1");
    ASSERT_EQ(cutStatus, 0) << cut;
    const auto [out, status] = shell("fsck.fat -n '" + scratch.string() + "' 2>&1");
    // The scratch copy is removed before the status is checked, so a failure leaves no file
    // behind.
    fs::remove(scratch);
    EXPECT_EQ(status, 0) << out;
}

// The backup folder inside the image: the system archive (written by the DOS
// tool), the custom archive, Restore.bat and SetName.bat go there; numbering sees
// what the folder holds; a restore reads both archives from it; a delete takes them
// out again. mtools and fsck.fat, apart from the program, read the image.
TEST_P(ImageDrive, BackupsKeptInsideTheImage) {
    if (!haveProgram("fsck.fat")) GTEST_SKIP() << "needs fsck.fat (dosfstools)";
    mtools("mmd " + spec() + " ::/BAK ::/DATA");
    put("/DATA/Letter to Grandma.txt", "dear grandma\r\n");
    // A BACKUP00.LZH unknown to the catalogue makes numbering skip to 01.
    put("/BAK/BACKUP00.LZH", "an archive the catalogue does not know");
    // Both the system and custom archives now go to C:\BAK inside the image.
    st->opt.paths[PathBak] = st->opt.paths[PathCust] = "C:\\BAK\\";
    st->opt.groups.clear();
    st->opt.groups.Add().Add("C:\\DATA\\*.*", false, true);
    New_Name(*st);
    ASSERT_TRUE(StartBackup(*st, BackupKind::All));
    ui.verifyDone();
    const BackupRecord& made = st->cat.records.at(static_cast<std::size_t>(st->cat.order.at(0)));
    EXPECT_EQ(made.Name, "Backup01.lzh") << "number 00 is taken by the archive in the folder";
    EXPECT_TRUE(made.hasSystemPart());
    EXPECT_EQ(made.CustDrives, "C");
    std::string dir = mtools("mdir -a " + spec() + " ::/BAK");
    // These are the 8.3 names as mdir lists them, with name and extension padded apart.
    for (const char* name : {"BACKUP01 LZH", "CUST01C  ZIP", "RESTORE  BAT", "SETNAME  BAT"})
        EXPECT_NE(dir.find(name), std::string::npos) << name << "\n" << dir;
    EXPECT_EQ(dir.find("~TS"), std::string::npos) << dir;
    EXPECT_EQ(dir.find("TMP"), std::string::npos) << dir;
    // SetName.bat carries the new backup's name.
    EXPECT_NE(get("/BAK/SETNAME.BAT").find("set tsname=Backup01"), std::string::npos);
    EXPECT_NE(get("/BAK/RESTORE.BAT").find("C:\\BAK\\"), std::string::npos) << get("/BAK/RESTORE.BAT");
    // The custom archive is copied out and listed only when the host has unzip.
    if (haveProgram("unzip")) {
        const fs::path copy = tm.root() / "cust.zip";
        mtools("mcopy -n " + spec() + " ::/BAK/CUST01C.ZIP '" + copy.string() + "'");
        const auto [listing, status] = shell("unzip -l '" + copy.string() + "' 2>&1");
        EXPECT_EQ(status, 0) << listing;
        EXPECT_NE(listing.find("DATA/Letter to Grandma.txt"), std::string::npos) << listing;
    }
    expectSoundPartition(served, tm.root() / "part.img");

    put("/WINDOWS/WIN.INI", "broken");
    put("/DATA/Letter to Grandma.txt", "changed");
    st->opt.overwrite = 2;  // custom files replace what is there, unasked
    testing::internal::CaptureStderr();
    const RunOutcome outcome = runCommandLineRestore(*st, "Backup01");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(outcome, RunOutcome::Made) << err;
    EXPECT_EQ(get("/WINDOWS/WIN.INI"), sampleContent(6));
    EXPECT_EQ(get("/DATA/Letter to Grandma.txt"), "dear grandma\r\n");
    // The partition is checked again after the restore has written into the image.
    expectSoundPartition(served, tm.root() / "part.img");

    // Deleting the catalogue's backup 1 removes its two archives, while the unknown BACKUP00
    // stays.
    Delete_Backup(*st, 1, true, true);
    dir = mtools("mdir -a " + spec() + " ::/BAK");
    EXPECT_EQ(dir.find("BACKUP01"), std::string::npos) << dir;
    EXPECT_EQ(dir.find("CUST01C"), std::string::npos) << dir;
    EXPECT_NE(dir.find("BACKUP00 LZH"), std::string::npos) << "not ours, kept\n" << dir;
    expectSoundPartition(served, tm.root() / "part.img");
}

// With the temporary folder inside the image, the compressors read the staged
// copies there themselves, for both kinds of archive; the host's unzip and lha
// list what they packed.
TEST_P(ImageDrive, TheCompressorsReadTheStagedCopiesInTheImage) {
    mtools("mmd " + spec() + " ::/WINDOWS/TEMP");
    // The machine is restarted with its temporary folder inside the image.
    start("C:\\WINDOWS\\TEMP");
    for (const CompressionType compType : {CompressionType::Lha, CompressionType::Pkzip}) {
        const bool zip = compType == CompressionType::Pkzip;
        SCOPED_TRACE(zip ? "PKZIP" : "LHA");
        st->opt.compType = compType;
        New_Name(*st);
        // The name is read right after New_Name, before the backup, to locate the archive on D:.
        const std::string name = st->main.archiveName;
        ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
        ui.verifyDone();
        const fs::path archive = tm.root() / "d" / "BAK" / name;
        ASSERT_TRUE(fs::exists(archive)) << name;
        const char* lister = zip ? "unzip -l" : "lha l";
        // Without the host lister the listing is skipped; the archive's presence was already
        // checked.
        if (!haveProgram(zip ? "unzip" : "lha")) continue;
        const auto [listing, status] = shell(std::string(lister) + " '" + archive.string() + "' 2>&1");
        EXPECT_EQ(status, 0) << listing;
        std::string lower = listing;
        // The listing is lowercased so names match whichever case the archiver stored.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        for (const char* f : {"system.dat", "user.dat", "msdos.sys", "win.ini", "config.sys"})
            EXPECT_NE(lower.find(f), std::string::npos) << f << "\n" << listing;
        const std::string temp = mtools("mdir -a " + spec() + " ::/WINDOWS/TEMP");
        EXPECT_EQ(temp.find("~TS"), std::string::npos) << temp;
    }
}

// Backups move from a host folder into the image and back out again, each time
// whole, and a restore reads them where they are.
TEST_P(ImageDrive, BackupsMoveIntoTheImageAndOut) {
    mtools("mmd " + spec() + " ::/BAK ::/DATA");
    put("/DATA/NOTE.TXT", "a note\r\n");
    st->opt.groups.clear();
    st->opt.groups.Add().Add("C:\\DATA\\NOTE.TXT", false, true);
    ASSERT_TRUE(StartBackup(*st, BackupKind::All));
    ui.verifyDone();
    const fs::path hostBak = tm.root() / "d" / "BAK";
    ASSERT_TRUE(fs::exists(hostBak / "Backup00.lzh"));
    ASSERT_TRUE(fs::exists(hostBak / "Cust00C.zip"));
    // The archive bytes are kept to compare after each move. EXPECT_TRUE with == avoids printing
    // binary data on failure.
    const std::string system = readHostFile(hostBak / "Backup00.lzh");

    // This moves the backups into the image at C:\BAK\.
    const BackupMoveResult in = moveBackupFolders(*st, ui, "C:\\BAK\\", "C:\\BAK\\", false);
    ui.verifyDone();
    ASSERT_EQ(in.outcome, MoveOutcome::Moved);
    // The backup path option follows the move.
    EXPECT_EQ(st->opt.paths[PathBak], "C:\\BAK\\");
    std::string dir = mtools("mdir -a " + spec() + " ::/BAK");
    for (const char* name : {"BACKUP00 LZH", "CUST00C  ZIP", "SETNAME  BAT"})
        EXPECT_NE(dir.find(name), std::string::npos) << name << "\n" << dir;
    EXPECT_EQ(dir.find("~TS"), std::string::npos) << dir;
    EXPECT_FALSE(fs::exists(hostBak / "Backup00.lzh"));
    EXPECT_FALSE(fs::exists(hostBak / "Cust00C.zip"));
    EXPECT_TRUE(get("/BAK/BACKUP00.LZH") == system) << "moved whole";

    put("/WINDOWS/WIN.INI", "broken");
    put("/DATA/NOTE.TXT", "changed");
    st->opt.overwrite = 2;
    testing::internal::CaptureStderr();
    // The restore reads both archives from their new place inside the image.
    const RunOutcome outcome = runCommandLineRestore(*st, "Backup00");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(outcome, RunOutcome::Made) << err;
    EXPECT_EQ(get("/WINDOWS/WIN.INI"), sampleContent(6));
    EXPECT_EQ(get("/DATA/NOTE.TXT"), "a note\r\n");

    // This moves the backups back out to the host folder D:\BAK\, still whole.
    const BackupMoveResult out = moveBackupFolders(*st, ui, "D:\\BAK\\", "D:\\BAK\\", false);
    ui.verifyDone();
    ASSERT_EQ(out.outcome, MoveOutcome::Moved);
    EXPECT_TRUE(readHostFile(hostBak / "Backup00.lzh") == system);
    EXPECT_TRUE(fs::exists(hostBak / "Cust00C.zip"));
    dir = mtools("mdir -a " + spec() + " ::/BAK");
    EXPECT_EQ(dir.find("BACKUP00"), std::string::npos) << dir;
    EXPECT_EQ(dir.find("CUST00C"), std::string::npos) << dir;
}

// With the machine's temporary folder inside the image, a restore stages on the
// host: the files come back into the image and nothing staged is left, neither in
// the image's temporary folder nor on the host.
TEST_P(ImageDrive, ARestoreWithTheTemporaryFolderInsideTheImage) {
    mtools("mmd " + spec() + " ::/WINDOWS/TEMP");
    start("C:\\WINDOWS\\TEMP");
    // The temporary folder is stored with a trailing backslash.
    ASSERT_EQ(st->env.tempFolder, "C:\\WINDOWS\\TEMP\\");
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    ui.verifyDone();
    put("/WINDOWS/WIN.INI", "broken");
    put("/AUTOEXEC.BAT", "broken");
    testing::internal::CaptureStderr();
    const RunOutcome outcome = runCommandLineRestore(*st, "Backup00");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(outcome, RunOutcome::Made) << err;
    EXPECT_EQ(st->report.systemRestored, 8);
    EXPECT_EQ(get("/WINDOWS/WIN.INI"), sampleContent(6));
    EXPECT_EQ(get("/AUTOEXEC.BAT"), sampleContent(7));
    EXPECT_EQ(get("/WINDOWS/SYSTEM.DA~"), sampleContent(1));
    // After the restore, the temporary folder is the machine's own again.
    EXPECT_EQ(st->env.tempFolder, "C:\\WINDOWS\\TEMP\\") << "the machine's own again";
    const std::string temp = mtools("mdir -a " + spec() + " ::/WINDOWS/TEMP");
    // None of the eight system file names may remain in the image's temporary folder.
    for (const char* name : {"SYSTEM   DAT", "USER     DAT", "MSDOS    SYS", "PROTOCOL INI", "SYSTEM   INI",
                             "WIN      INI", "AUTOEXEC BAT", "CONFIG   SYS"})
        EXPECT_EQ(temp.find(name), std::string::npos) << name << "\n" << temp;
    std::error_code ec;
    // The host staging folder is named from this process's id with a "-run" suffix; it must exist
    // and be empty.
    const fs::path staging = fs::temp_directory_path() / ("tessaron-stage-" + std::to_string(::getpid()) + "-run");
    ASSERT_TRUE(fs::is_directory(staging, ec)) << "staged on the host";
    EXPECT_TRUE(fs::is_empty(staging, ec)) << "the staged copies went";
}

// Each of the four formats gets a readable test name, with vpc named DynamicVhd.
INSTANTIATE_TEST_SUITE_P(Formats, ImageDrive, ::testing::Values("raw", "fixed-vhd", "qcow2", "vpc"),
                         [](const auto& info) {
                             const std::string f = info.param;
                             return f == "raw" ? "Raw" : f == "fixed-vhd" ? "FixedVhd" : f == "qcow2" ? "Qcow2" : "DynamicVhd";
                         });

}  // namespace
}  // namespace tess::test
