// What a restore says about the files it could not put in place: a registry file
// whose copy fails gets no restart entry, nor does the other one (Windows would
// pair it with the wrong registry), and an earlier restore's entry does not
// survive to install the wrong registry.

#include <gtest/gtest.h>

#include <algorithm>

#include "operations/backup_fixture.h"
#include "operations/unattended.h"

namespace tess::test {
namespace {

// The fixture makes one system backup, then overwrites all eight system files so that a restore
// can be seen.
class RestoreOutcome : public SystemMachineTest {
protected:
    void SetUp() override {
        SystemMachineTest::SetUp();
        ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
        for (int i = 1; i <= 8; ++i) tm.write(kSysFiles[i].host, "changed");
    }
    std::string wininit() { return tm.read("c/WINDOWS/Wininit.ini"); }
    // A folder where the "~" copy of a registry file has to go: its copy cannot be made.
    void blockCopy(const std::string& name = "System.da~") {
        // Any entry with exactly this name is removed first, then a folder takes its place. A
        // folder with the staged name makes copying the registry file to that name fail.
        for (auto& e : fs::directory_iterator(tm.drive('C') / "WINDOWS"))
            if (e.path().filename().string() == name) fs::remove_all(e.path());
        fs::create_directory(tm.drive('C') / "WINDOWS" / name);
    }
    void blockSystemCopy() { blockCopy(); }
};

// These are the Wininit.ini rename lines that put each staged "~" copy in place of its registry
// file at the next start.
constexpr const char* kSystemEntry = "C:\\WINDOWS\\System.dat=C:\\WINDOWS\\System.da~";
constexpr const char* kUserEntry = "C:\\WINDOWS\\User.dat=C:\\WINDOWS\\User.da~";

TEST_F(RestoreOutcome, UnattendedCopyFailureWithdrawsTheRenameEntryAndFails) {
    // The first run succeeds and queues both entries. That gives the second, failing run an
    // earlier restore's entries that it has to withdraw.
    ASSERT_EQ(runCommandLineRestore(*st, "Backup00"), RunOutcome::Made);
    ASSERT_NE(wininit().find(kSystemEntry), std::string::npos) << wininit();
    ASSERT_NE(wininit().find(kUserEntry), std::string::npos) << wininit();
    EXPECT_EQ(st->report.systemRestored, 8);

    blockSystemCopy();
    // Unattended runs report on stderr, so it is captured to check the texts.
    testing::internal::CaptureStderr();
    const RunOutcome outcome = runCommandLineRestore(*st, "Backup00");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome, RunOutcome::Failed);
    EXPECT_EQ(exitStatus(outcome), 1);
    EXPECT_TRUE(ui.messages.empty()) << "no window while unattended";

    EXPECT_EQ(wininit().find("System.dat="), std::string::npos) << wininit();
    EXPECT_EQ(wininit().find("User.dat="), std::string::npos) << "half a registry pair is never queued";
    EXPECT_FALSE(fs::exists(tm.drive('C') / "WINDOWS" / "User.da~")) << "its staged copy goes too";
    EXPECT_EQ(readDos(kSysFiles[6].dos), sampleContent(6)) << "the other files are restored";
    // Both registry files count as failed, so 8 - 2 = 6 system files are restored.
    EXPECT_EQ(st->report.systemFailed, 2);
    EXPECT_EQ(st->report.systemRestored, 6);

    // Each text has to appear both on stderr and in Tessaron.log.
    for (const std::string& text :
         {std::string("Disk Error: Can not copy file:\nC:\\WINDOWS\\TEMP\\System.dat\nTo:  C:\\WINDOWS\\System.da~"),
          std::string("C:\\WINDOWS\\User.dat is not installed at the machine's next start: the other registry file "
                      "could not be restored with it"),
          std::string("Not restored: 2 system file(s) and 0 custom file(s).")}) {
        EXPECT_NE(err.find(text), std::string::npos) << err;
        std::string logged = text;
        // In the log, continuation lines are indented by four spaces. Each '\n' becomes "\n    ",
        // and the search resumes 5 characters on, past the inserted text: "a\nb" becomes "a\n
        // b".
        for (std::size_t at = 0; (at = logged.find('\n', at)) != std::string::npos; at += 5) logged.replace(at, 1, "\n    ");
        EXPECT_NE(tm.read("prog/Tessaron.log").find(logged), std::string::npos) << tm.read("prog/Tessaron.log");
    }
}

TEST_F(RestoreOutcome, CopyFailureWithAUserIsShownAndWritesNoEntry) {
    blockSystemCopy();
    // An interactive restore works on the selected record, so a slot is chosen first.
    st->main.selectedSlot = st->cat.order.at(0);
    ui.answer(Answer::Yes, "Restore the following file(s)");
    ui.answer(Answer::Yes, "Are you sure!");
    ui.answer(Answer::Ok, "Can not copy file:\nC:\\WINDOWS\\TEMP\\System.dat\nTo:  C:\\WINDOWS\\System.da~");
    ui.answer(Answer::No, "Do you wish to restart now?");
    ASSERT_TRUE(Click_cmdRestore(*st));
    ui.verifyDone();
    EXPECT_EQ(wininit().find("System.dat="), std::string::npos) << wininit();
    EXPECT_EQ(wininit().find("User.dat="), std::string::npos) << wininit();
    EXPECT_EQ(st->report.systemFailed, 2);
    const auto shown = ui.texts();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& t) {
        // rfind with position 0 returning 0 is a starts-with test.
        return t.rfind("C:\\WINDOWS\\User.dat is not installed at the machine's next start", 0) == 0;
    }));
    // No log is written because the user was shown every message.
    EXPECT_FALSE(fs::exists(tm.program() / "Tessaron.log")) << "a user saw it";
}

// Whichever of the two fails, the other is neither queued nor left staged.
TEST_F(RestoreOutcome, RegistryFilesAreQueuedBothOrNeither) {
    for (const char* blocked : {"System.da~", "User.da~"}) {
        SCOPED_TRACE(blocked);
        // Wininit.ini is emptied on each pass, so entries from an earlier pass cannot hide a
        // missing withdrawal.
        tm.write("c/WINDOWS/Wininit.ini", "");
        blockCopy(blocked);
        testing::internal::CaptureStderr();
        EXPECT_EQ(runCommandLineRestore(*st, "Backup00"), RunOutcome::Failed);
        // The captured output is only collected here to end the capture; it is not checked.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(wininit().find("System.dat="), std::string::npos) << wininit();
        EXPECT_EQ(wininit().find("User.dat="), std::string::npos) << wininit();
        for (const char* staged : {"System.da~", "User.da~"}) {
            // The blocked name is a folder the test made itself, so only the other registry file's
            // staged copy is checked for removal.
            if (std::string(staged) != blocked) {
                EXPECT_FALSE(fs::exists(tm.drive('C') / "WINDOWS" / staged)) << staged;
            }
        }
        EXPECT_EQ(st->report.systemFailed, 2);
        // The blocking folder is removed so the next pass starts with both names free.
        fs::remove_all(tm.drive('C') / "WINDOWS" / blocked);
    }
}

}  // namespace
}  // namespace tess::test
