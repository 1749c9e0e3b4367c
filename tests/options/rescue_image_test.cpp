// The rescue diskette on a floppy image drive (machine.ini "removable-image"):
// what the program writes is read back with mtools and checked by fsck.fat.

#include <gtest/gtest.h>

#include "operations/backup_fixture.h"
#include "operations/unattended.h"
#include "options/format_dialog.h"
#include "options/rescue_disk.h"
#include "support/disk_images.h"

namespace tess::test {
namespace {

const std::string kMtools = "HOME=/nonexistent MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 ";

class RescueImage : public SystemMachineTest {
protected:
    fs::path image;
    fs::path bootSector;

    void SetUp() override {
        SystemMachineTest::SetUp();
        for (const char* f : {"IO.SYS", "COMMAND.COM", "DRVSPACE.BIN"}) tm.write(fs::path("c") / f, std::string("boot ") + f);
        tm.write("c/WINDOWS/COMMAND/SYS.COM", "tool SYS.COM");
        tm.write("c/WINDOWS/COMMAND/ATTRIB.EXE", "tool ATTRIB.EXE");
        image = tm.root() / "rescue.img";
        bootSector = tm.root() / "boot.bin";
        // A 512-byte sector whose text marker at bytes 62 to 75 is checked later, to show that the
        // program keeps this boot code when it formats the image.
        std::string sector(512, '\0');
        sector[0] = '\xEB';
        sector[1] = '\x3C';
        sector[2] = '\x90';
        sector.replace(62, 14, "OUR BOOT CODE!");
        sector[510] = '\x55';
        sector[511] = '\xAA';
        writeHostFile(bootSector, sector);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload does not throw when a test never created the image; adding write
        // back lets teardown delete an image a test made read-only.
        fs::permissions(image, fs::perms::owner_all, fs::perm_options::add, ec);
        SystemMachineTest::TearDown();
    }

    // A: becomes the image, with or without a boot sector.
    void useImage(bool withBootSector) {
        std::string ini = tm.read("prog/machine.ini");
        const std::size_t a = ini.find("A = ");
        // Replaces the whole "A = " line up to its CRLF; machine.ini must already hold such a
        // line, or find gives npos and replace throws std::out_of_range.
        ini.replace(a, ini.find("\r\n", a) - a, "A = " + image.string() + ", removable-image");
        if (withBootSector) ini += "[Boot]\r\nA = " + bootSector.string() + "\r\n";
        tm.write("prog/machine.ini", ini);
        // reload and start make the fixture rebuild its machine and state from the rewritten ini.
        tm.reload();
        start();
    }

    // shell returns output and exit status; these helpers keep only the output.
    std::string mdir() { return shell(kMtools + "mdir -a -i " + image.string() + " ::/").first; }
    std::string mtype(const std::string& name) {
        return shell(kMtools + "mtype -i " + image.string() + " ::/" + name).first;
    }
    std::string mattrib() { return shell(kMtools + "mattrib -i " + image.string() + " ::/*").first; }
};

TEST_F(RescueImage, CreationFormatsAMissingImageThatToolsReadBack) {
    useImage(true);
    ui.answer(Answer::Ok);
    std::string note, report;
    ui.onFormatDialog = [&](FormatDialogModel& m) {
        EXPECT_EQ("Drive A: is the floppy image:", m.whereLabel());
        EXPECT_EQ(image.string(), m.where());
        EXPECT_TRUE(m.fullForced());
        // The note is read before Start, so it describes the still-missing image; the report read
        // after Start describes the format's outcome.
        note = m.report();
        m.start();
        report = m.report();
        return m.result();
    };
    Click_cmdRescue(*st, ui);
    EXPECT_EQ("The image holds no diskette yet: Start formats it in full.", note);
    EXPECT_EQ("Format complete. The system files were copied.", report);
    EXPECT_EQ("Label Diskette:  Tessaron Rescue Disk", ui.messages.back().text);
    EXPECT_TRUE(st->opt.rescue);

    // 2880 sectors of 512 bytes make 1474560, the full 1.44 MB image.
    EXPECT_EQ(1474560u, fs::file_size(image));
    // fsck.fat with -n repairs nothing, so a zero exit status means the FAT it found needs no
    // repair.
    const auto [fsck, fsckStatus] = shell("fsck.fat -n " + image.string());
    EXPECT_EQ(0, fsckStatus) << fsck;

    const std::string dir = mdir();
    // mdir pads 8.3 names into name and extension columns, which is why each expected name holds
    // spaces.
    for (const char* name : {"IO       SYS", "MSDOS    SYS", "COMMAND  COM", "DRVSPACE BIN", "SYS      COM",
                             "ATTRIB   EXE", "AUTOEXEC BAT", "Y        BAT", "N        BAT", "RESCUE   INI"})
        EXPECT_NE(std::string::npos, dir.find(name)) << name << "\n" << dir;
    // Plain 8.3 entries: no long names beside them.
    EXPECT_EQ(std::string::npos, dir.find("Rescue.ini")) << dir;
    EXPECT_NE(std::string::npos, dir.find("TESSARON")) << dir;

    const std::string attrs = mattrib();
    // mattrib shows S, H and R only on the three boot files, and A alone on the files written as
    // plain files.
    for (const char* line : {"     SHR     ::/IO.SYS", "     SHR     ::/MSDOS.SYS", "     SHR     ::/DRVSPACE.BIN",
                             "  A          ::/COMMAND.COM", "  A          ::/AUTOEXEC.BAT", "  A          ::/N.BAT",
                             "  A          ::/RESCUE.INI", "  A          ::/SYS.COM"})
        EXPECT_NE(std::string::npos, attrs.find(line)) << line << "\n" << attrs;

    EXPECT_EQ(crlfLines("@echo off\nprompt $p$g\nsys c:\nn.bat\n"), mtype("Y.BAT"));
    EXPECT_EQ(crlfLines("@echo off\nprompt $p$g\nC:\ncd C:\\BACKUP~1\nrestore rescue\n"), mtype("N.BAT"));
    EXPECT_EQ(crlfLines("[General]\nApplication=Tessaron\nVersion=5.01\nBakPath=C:\\Backup Files\\\n"),
              mtype("RESCUE.INI"));
    EXPECT_EQ("tool SYS.COM", mtype("SYS.COM"));
    // find returning 0 means the file starts with these two lines.
    EXPECT_EQ(0u, mtype("AUTOEXEC.BAT").find("@echo off\r\ncls\r\n"));

    // The boot sector is ours, with the floppy's geometry filled in.
    const std::string head = readHostFile(image).substr(0, 512);
    EXPECT_EQ(std::string("\xEB\x3C\x90", 3), head.substr(0, 3));
    EXPECT_EQ("OUR BOOT CODE!", head.substr(62, 14));
    EXPECT_EQ(std::string("\x55\xAA", 2), head.substr(510, 2));
    // Bytes 19 and 20 read as a little-endian 16-bit count must be 2880, matching the image size
    // above.
    EXPECT_EQ(2880, static_cast<unsigned char>(head[19]) | (static_cast<unsigned char>(head[20]) << 8));
}

TEST_F(RescueImage, WithoutABootSectorTheImageIsSaidNotToBoot) {
    useImage(false);
    FormatDialogModel m(*st, 'A');
    m.kind = FormatKind::SystemFilesOnly;
    ASSERT_TRUE(m.start());
    // Without a [Boot] section the format still succeeds; only the report adds that the image is
    // not bootable.
    EXPECT_EQ(6, m.result());
    EXPECT_EQ("Format complete. The system files were copied.\nThe image is not bootable: machine.ini names no boot "
              "sector for it (section [Boot], A = a file of 512 bytes).",
              m.report());
    // Formatted now: the next one only copies the system files and keeps the rest.
    ASSERT_FALSE(platform::writeFile(st->machine, "A:\\LETTER.TXT", "keep"));
    // The image now holds a FAT diskette, so the second model does not force a full format, and
    // its Start must leave LETTER.TXT in place.
    FormatDialogModel again(*st, 'A');
    EXPECT_FALSE(again.fullForced());
    ASSERT_TRUE(again.start());
    EXPECT_EQ("keep", mtype("LETTER.TXT"));
    // A file that is no floppy image is not touched.
    writeHostFile(image, std::string(4096, 'x'));
    FormatDialogModel wrong(*st, 'A');
    EXPECT_FALSE(wrong.canStart());
    EXPECT_EQ(FormatNotAllowed, wrong.result());
    EXPECT_EQ(4096u, fs::file_size(image));
}

// An image that holds something other than nothing or a FAT diskette is wiped only
// after a question that names what it holds; No, the default, keeps it as it is.
TEST_F(RescueImage, ForeignImagesAreFormattedOnlyWhenConfirmed) {
    useImage(true);
    const std::size_t size = 1474560;
    // Builds an image of zeros with one marker at a given offset; each row below places the marker
    // that the model is expected to name as the text in holds.
    auto withMark = [&](std::size_t at, const std::string& mark) {
        std::string bytes(size, '\0');
        bytes.replace(at, mark.size(), mark);
        return bytes;
    };
    std::string data(size, '\0');
    unsigned x = 99;
    // A fixed seed gives the same non-zero bytes on every run, with none of the markers above, so
    // the model can only call them unknown data.
    for (char& c : data) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    struct Row {
        std::string bytes;
        const char* holds;
    };
    const Row rows[] = {
        {withMark(1080, "\x53\xEF"), "ext2/3/4"},
        {withMark(3, "NTFS    "), "NTFS"},
        {withMark(32769, "CD001"), "ISO 9660"},
        {data, "unknown data"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.holds);
        writeHostFile(image, r.bytes);
        FormatDialogModel m(*st, 'A');
        EXPECT_EQ(r.holds, m.foreign());
        EXPECT_EQ("The image holds " + std::string(r.holds) + ", not a diskette: Start asks before it formats it.",
                  m.report());
        // The queued No answers the question that must name the image path and its contents.
        ui.answer(Answer::No, image.string() + " holds " + r.holds + ", not a FAT diskette.");
        EXPECT_FALSE(m.start());
        // verifyDone checks that every queued answer was used, so the question was really asked.
        ui.verifyDone();
        EXPECT_EQ(Answer::No, ui.messages.back().defaultAnswer()) << "unattended, the default keeps the image";
        EXPECT_EQ(FormatCancelled, m.result());
        EXPECT_EQ("The image was left as it was: it holds " + std::string(r.holds) + ".", m.report());
        // EXPECT_TRUE on == avoids printing two 1.4 MB strings when the check fails.
        EXPECT_TRUE(readHostFile(image) == r.bytes) << "the image is untouched";
    }

    // Yes formats it.
    FormatDialogModel yes(*st, 'A');
    // The image still holds the last row's bytes, so the question names unknown data, and Yes lets
    // the format run.
    ui.answer(Answer::Yes, "unknown data");
    ASSERT_TRUE(yes.start());
    EXPECT_EQ(0, shell("fsck.fat -n " + image.string()).second);

    // Zeros only hold nothing to lose: no question.
    writeHostFile(image, std::string(size, '\0'));
    FormatDialogModel zeros(*st, 'A');
    EXPECT_EQ("", zeros.foreign());
    EXPECT_EQ("The image holds no diskette yet: Start formats it in full.", zeros.report());
    ASSERT_TRUE(zeros.start());
}

// When the rescue diskette is not made because of the image, the message says why.
TEST_F(RescueImage, NotCreatedSaysWhatIsWrongWithTheImage) {
    useImage(true);
    struct Row {
        std::string bytes;
        std::string cause;
    };
    std::string ext2(1474560, '\0');
    ext2[1080] = '\x53';
    ext2[1081] = '\xEF';
    const Row rows[] = {
        {std::string(700000, '\0'), "Drive A: is not formatted: " + image.string() + " is not a 1.44 MB floppy image."},
        {ext2, "The image was left as it was: it holds ext2/3/4."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cause);
        writeHostFile(image, r.bytes);
        ui.answer(Answer::Ok);
        ui.onFormatDialog = [&](FormatDialogModel& m) {
            // The No is queued only when the model reports foreign contents; the 700000-byte image
            // of zeros is refused for its size, without a question.
            if (!m.foreign().empty()) ui.answer(Answer::No, "Format it as a diskette anyway?");
            m.start();
            return m.result();
        };
        Click_cmdRescue(*st, ui);
        ui.verifyDone();
        EXPECT_EQ("Rescue Disk not created!\n" + r.cause, ui.messages.back().text);
        // Neither refusal may change a byte of the image.
        EXPECT_TRUE(readHostFile(image) == r.bytes);
    }
}

// The backup folder may be the floppy image itself: the DOS tool writes the
// archive into it, SetName.bat and Restore.bat go beside it, fsck.fat finds the
// diskette sound, and a restore reads the archive back from it.
TEST_F(RescueImage, SystemBackupOntoTheImageAndBack) {
    useImage(true);
    FormatDialogModel m(*st, 'A');
    ASSERT_TRUE(m.start());
    st->opt.paths[PathBak] = "A:\\";
    // New_Name picks the next backup name, so the archive is created as BACKUP00.
    New_Name(*st);
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    ui.verifyDone();
    const std::string dir = mdir();
    for (const char* name : {"BACKUP00 LZH", "SETNAME  BAT", "RESTORE  BAT"})
        EXPECT_NE(std::string::npos, dir.find(name)) << name << "\n" << dir;
    // No entry starting with ~TS may be left behind on the image.
    EXPECT_EQ(std::string::npos, dir.find("~TS")) << dir;
    EXPECT_EQ(0, shell("fsck.fat -n " + image.string()).second);

    // Overwrites one system file so that the restore has something to put back from the archive on
    // the image; stderr is captured to show why a restore failed.
    tm.write(kSysFiles[6].host, "broken");
    testing::internal::CaptureStderr();
    const RunOutcome outcome = runCommandLineRestore(*st, "Backup00");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(RunOutcome::Made, outcome) << err;
    EXPECT_EQ(sampleContent(6), readDos(kSysFiles[6].dos));
}

// A system archive that does not fit on the diskette: the backup names the files
// left out and that the disk may be full; declined, it leaves no archive and no
// temporary entry there; what the diskette held stays, and fsck.fat finds it sound.
TEST_F(RescueImage, ASystemBackupThatDoesNotFitLeavesNoArchive) {
    useImage(true);
    FormatDialogModel m(*st, 'A');
    ASSERT_TRUE(m.start());
    const std::string dir = mdir();
    const std::size_t at = dir.find(" bytes free");
    ASSERT_NE(std::string::npos, at) << dir;
    std::string digits;
    // Keeps only the digits of the line that ends in " bytes free", so a line such as "
    // 1,213,952 bytes free" gives 1213952, whatever separators mdir uses.
    for (char c : dir.substr(dir.rfind('\n', at) + 1, at - dir.rfind('\n', at) - 1))
        if (c >= '0' && c <= '9') digits += c;
    const long long free = std::stoll(digits);
    ASSERT_GT(free, 16384);
    // Fills all but 8192 bytes; the check above makes sure at least as much again is free, so the
    // filler always fits while the archive does not.
    std::string filler(static_cast<std::size_t>(free - 8192), 'F');
    writeHostFile(tm.root() / "FILLER.BIN", filler);
    ASSERT_EQ(0, shell(kMtools + "mcopy -i " + image.string() + " " + (tm.root() / "FILLER.BIN").string() + " ::/")
                     .second);
    st->opt.paths[PathBak] = "A:\\";
    New_Name(*st);
    // Declining the out-of-space question must end the backup with no archive and no temporary
    // entry on the image.
    ui.answer(Answer::No, "You may be out of disk space in:  A:\\");
    EXPECT_FALSE(StartBackup(*st, BackupKind::SystemFiles));
    ui.verifyDone();
    const std::string after = mdir();
    EXPECT_EQ(std::string::npos, after.find("BACKUP00")) << after;
    EXPECT_EQ(std::string::npos, after.find("~TS")) << after;
    // The filler that was already on the diskette must come back byte for byte.
    EXPECT_TRUE(filler == mtype("FILLER.BIN"));
    EXPECT_EQ(0, shell("fsck.fat -n " + image.string()).second);
}

TEST_F(RescueImage, UpdateOfAnImageAndOfAWriteProtectedOne) {
    useImage(true);
    ui.answer(Answer::Ok);
    ui.onFormatDialog = [](FormatDialogModel& m) {
        m.start();
        return m.result();
    };
    Click_cmdRescue(*st, ui);
    fs::create_directories(tm.drive('C') / "NEWBAK");
    st->opt.paths[PathBak] = "C:\\NEWBAK\\";
    ui.answer(Answer::Ok);
    UpdateRescueDisk(*st, ui);
    EXPECT_EQ("Tessaron Rescue Disk has been updated", ui.messages.back().text);
    EXPECT_EQ(crlfLines("@echo off\nprompt $p$g\nC:\ncd C:\\NEWBAK\nrestore rescue\n"), mtype("N.BAT"));
    // The update's temporary test file must not stay on the image.
    EXPECT_EQ(std::string::npos, mdir().find("~TEST"));

    // Removing host write permission on the image stands for a write-protected diskette.
    fs::permissions(image, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ui.answer(Answer::Ok);
    ui.answer(Answer::Cancel, "The media is write protected.");
    UpdateRescueDisk(*st, ui);
    EXPECT_EQ("Rescue Disk Error", ui.messages.back().title);

    // A blank image is a wrong diskette.
    fs::permissions(image, fs::perms::owner_write, fs::perm_options::add);
    // mformat gives a blank but sound 1.44 MB FAT image with no RESCUE.INI, which the update
    // treats as a wrong diskette; Cancel, then No, ends at the question to create a new one.
    ASSERT_EQ(0, shell(kMtools + "mformat -i " + image.string() + " -f 1440 ::").second);
    ui.answer(Answer::Ok);
    ui.answer(Answer::Cancel, "This is not a Tessaron Rescue Disk!");
    ui.answer(Answer::No);
    UpdateRescueDisk(*st, ui);
    EXPECT_EQ("Create a new Tessaron Rescue Disk now?", ui.messages.back().text);
}

}  // namespace
}  // namespace tess::test
