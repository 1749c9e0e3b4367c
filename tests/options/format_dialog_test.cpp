// The format dialog that stands in for SHFormatDrive: which folders it refuses to
// empty, what Start does to a folder drive, and the value it answers.

#include <gtest/gtest.h>

#include "operations/backup_fixture.h"
#include "options/format_dialog.h"
#include "platform/floppy.h"

namespace tess::test {
namespace {

using platform::Drive;
using platform::DriveType;
using platform::FormatRefusal;

// In each case drive A is mapped to the given folder and type; C sits at r/c, D at r/data/d and Z
// at "/". For example, r/c equals C's folder and gives SameAsDrive with 'C'. r/data holds D's
// folder and gives HoldsDrive with 'D'. r/d/../c/x resolves inside C, and r/progs is not inside
// prog.
TEST(FormatTarget, DangerousFoldersAreRefused) {
    const fs::path r = "/srv/t";
    const fs::path home = r / "home" / "me";
    const fs::path prog = r / "prog";
    struct Case {
        fs::path a;
        DriveType type;
        FormatRefusal want;
        // otherDrive names the drive the refusal concerns, or 0 when there is none.
        char other;
    } cases[] = {
        {r / "floppy", DriveType::Removable, FormatRefusal::None, 0},
        {r / "floppy", DriveType::Fixed, FormatRefusal::NotRemovable, 0},
        {"/", DriveType::Removable, FormatRefusal::HostRoot, 0},
        {home, DriveType::Removable, FormatRefusal::HomeFolder, 0},
        {r / "home", DriveType::Removable, FormatRefusal::HomeFolder, 0},
        {home / "floppy", DriveType::Removable, FormatRefusal::None, 0},
        {prog, DriveType::Removable, FormatRefusal::ProgramFolder, 0},
        {prog / "a", DriveType::Removable, FormatRefusal::ProgramFolder, 0},
        {r, DriveType::Removable, FormatRefusal::HomeFolder, 0},
        {r / "progs", DriveType::Removable, FormatRefusal::None, 0},
        {r / "c", DriveType::Removable, FormatRefusal::SameAsDrive, 'C'},
        {r / "c" / "floppy", DriveType::Removable, FormatRefusal::InsideDrive, 'C'},
        {r / "d" / ".." / "c" / "x", DriveType::Removable, FormatRefusal::InsideDrive, 'C'},
        {r / "data", DriveType::Removable, FormatRefusal::HoldsDrive, 'D'},
    };
    // "/" is refused as HostRoot even though Z sits there, and r counts as HomeFolder even though
    // it also holds prog and both drives.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.string());
        platform::Machine m(prog,
                            {Drive{'A', c.a, c.type, ""}, Drive{'C', r / "c", DriveType::Fixed, ""},
                             Drive{'D', r / "data" / "d", DriveType::Fixed, ""}, Drive{'Z', "/", DriveType::Fixed, ""}},
                            "C:\\WINDOWS", false);
        const auto check = platform::checkFormatTarget(m, 'A', home);
        EXPECT_EQ(c.want, check.refusal);
        EXPECT_EQ(c.other, check.otherDrive);
    }
    // When the machine has no drive A at all, the result is UnknownDrive.
    platform::Machine noA(prog, {Drive{'C', r / "c", DriveType::Fixed, ""}}, "C:\\WINDOWS", false);
    EXPECT_EQ(FormatRefusal::UnknownDrive, platform::checkFormatTarget(noA, 'A', home).refusal);
}

class FormatDialog : public SystemMachineTest {
protected:
    void SetUp() override {
        SystemMachineTest::SetUp();
        tm.write("c/IO.SYS", "io");
        tm.write("c/COMMAND.COM", "command");
    }
    // Only the read-only, hidden and system bits are compared.
    std::uint32_t attrs(const std::string& dos) {
        return platform::getAttributes(tm.machine(), dos).value_or(0xFFFF) &
               (platform::AttrReadOnly | platform::AttrHidden | platform::AttrSystem);
    }
};

// The default kind copies only the system files. The result is FormatCancelled until start()
// succeeds and 6 afterwards. Existing files stay, and the read-only IO.SYS is replaced but keeps
// its three attributes.
TEST_F(FormatDialog, SystemFilesOnlyKeepsTheDisketteAndAnswersSix) {
    tm.write("a/LETTER.TXT", "keep me");
    // An older system file on the diskette is read-only, hidden and system.
    tm.write("a/IO.SYS", "old io");
    ASSERT_FALSE(platform::setAttributes(tm.machine(), "A:\\IO.SYS",
                                         platform::AttrReadOnly | platform::AttrHidden | platform::AttrSystem));
    FormatDialogModel m(*st, 'A');
    EXPECT_EQ("Format A:", m.title());
    EXPECT_EQ("Drive A: is the host folder:", m.whereLabel());
    EXPECT_EQ(tm.drive('A').string(), m.where());
    EXPECT_EQ(FormatKind::SystemFilesOnly, m.kind);
    EXPECT_EQ(FormatCancelled, m.result());
    ASSERT_TRUE(m.canStart());
    ASSERT_TRUE(m.start());
    EXPECT_EQ(6, m.result());
    EXPECT_TRUE(m.finished());
    EXPECT_EQ("keep me", readDos("A:\\LETTER.TXT"));
    EXPECT_EQ("io", readDos("A:\\IO.SYS"));
    // MSDOS.SYS on the diskette matches the copy on C:.
    EXPECT_EQ(tm.read("c/MSDOS.SYS"), readDos("A:\\MSDOS.SYS"));
    EXPECT_EQ(platform::AttrReadOnly | platform::AttrHidden | platform::AttrSystem, attrs("A:\\IO.SYS"));
    EXPECT_EQ(0u, attrs("A:\\COMMAND.COM"));
    // Drvspace.bin is not on this C:.
    EXPECT_EQ("The system files were copied.\nThese boot files are not on C:\\ and were not copied:\nc:\\Drvspace.bin",
              m.report());
}

TEST_F(FormatDialog, FullFormatEmptiesTheFolder) {
    tm.write("a/SUB/DEEP.TXT", "x");
    tm.write("a/LETTER.TXT", "x");
    FormatDialogModel m(*st, 'A');
    m.kind = FormatKind::Full;
    // A folder is asked for by what it holds; No erases nothing.
    ui.answer(Answer::No, "2 file(s) and 1 folder(s) will be erased.");
    EXPECT_FALSE(m.start());
    ui.verifyDone();
    EXPECT_EQ(FormatCancelled, m.result());
    EXPECT_TRUE(fs::exists(tm.drive('A') / "SUB" / "DEEP.TXT"));
    // The last message is the question just answered No.
    const Message& q = ui.messages.back();
    EXPECT_EQ(q.title, "Full Format");
    EXPECT_EQ(q.buttons, Buttons::YesNo);
    EXPECT_TRUE(q.defaultSecond) << "No unless the user says otherwise";
    EXPECT_NE(q.text.find((tm.drive('A')).string()), std::string::npos) << q.text;
    ui.answer(Answer::Yes, "2 file(s) and 1 folder(s) will be erased.");
    ASSERT_TRUE(m.start());
    ui.verifyDone();
    EXPECT_EQ(6, m.result());
    EXPECT_FALSE(fs::exists(tm.drive('A') / "SUB"));
    EXPECT_FALSE(fs::exists(tm.drive('A') / "LETTER.TXT"));
    // After the folder is emptied, the system files are copied onto it as well.
    EXPECT_TRUE(platform::fileExists(tm.machine(), "A:\\IO.SYS"));
    EXPECT_EQ(0u, m.report().find("Format complete. The system files were copied."));
    // Empty now: formatted again without a question.
    fs::remove_all(tm.drive('A'));
    fs::create_directories(tm.drive('A'));
    // A folder that is already empty is formatted without the question.
    EXPECT_TRUE(m.start());
    // A folder that vanished is a drive without a diskette.
    fs::remove_all(tm.drive('A'));
    // A new model on a folder that no longer exists reports FormatError instead of creating the
    // folder.
    FormatDialogModel gone(*st, 'A');
    EXPECT_FALSE(gone.start());
    EXPECT_EQ(FormatError, gone.result());
    EXPECT_EQ("The format failed:\nThe device is not ready.", gone.report());
}

TEST_F(FormatDialog, ARefusedDriveOffersNoStart) {
    // Drive C: may never be formatted: it is a fixed drive.
    FormatDialogModel m(*st, 'C');
    EXPECT_FALSE(m.canStart());
    EXPECT_FALSE(m.start());
    // A refused drive answers FormatNotAllowed and leaves its files in place.
    EXPECT_EQ(FormatNotAllowed, m.result());
    EXPECT_EQ("Drive C: is not a removable drive in machine.ini, so it is not formatted.", m.report());
    EXPECT_TRUE(fs::exists(tm.drive('C') / "IO.SYS"));
}

}  // namespace
}  // namespace tess::test
