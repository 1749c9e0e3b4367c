/*
 * Tests the file services on a temporary machine through a scripted UI: copying, copying with
 * retry, deleting, changing attributes and making folders. A failure either asks a question
 * through the UI or, when st.unattended is set, says nothing. File_Copy and File_CopyOver set
 * st.copyError only when the answer is Cancel. Each message's exact text, title, buttons and icon
 * are checked, so any change to their wording must be made here too.
 */
#include "services/file_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/files.h"
#include "services/fixture.h"

namespace tess {
namespace {

using test::readHostFile;
using test::ScriptedUi;
using test::ServicesTest;

// This is the text that follows every failure caused by a missing folder.
const std::string kPathNotFound = "The system cannot find the path specified.";

// C:\FILE.TXT is a file, so nothing can be copied below it.
const std::string kBadDst = "C:\\FILE.TXT\\X.TXT";

// Every test starts with C:\SRC.TXT holding "new" and with C:\FILE.TXT, which kBadDst uses as a
// false parent folder.
class FileServicesTest : public ServicesTest {
protected:
    FileServicesTest() {
        putFile("SRC.TXT", "new");
        putFile("FILE.TXT", "a file");
    }
};

// All three copy forms create or overwrite the destination. A successful copy asks nothing and
// leaves copyError false.
TEST_F(FileServicesTest, CopyReplacesTheDestination) {
    putFile("OLD.TXT", "old contents");
    File_Copy(st, "C:\\SRC.TXT", "C:\\OLD.TXT");
    File_CopyOver(st, "C:\\SRC.TXT", "C:\\WINDOWS\\SRC.TXT");
    EXPECT_EQ(File_CopyRetry(st, "C:\\SRC.TXT", "C:\\A.TXT"), 0);
    EXPECT_EQ(readHostFile(onC("OLD.TXT")), "new");
    EXPECT_EQ(readHostFile(onC("WINDOWS/SRC.TXT")), "new");
    EXPECT_EQ(readHostFile(onC("A.TXT")), "new");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(st.copyError);
}

TEST_F(FileServicesTest, FailedCopyAsksOkOrCancel) {
    struct Case {
        bool unattended;
        bool flagBefore;
        std::optional<Answer> answer;
        bool flagAfter;
    };
    // OK leaves copyError as it was, and Cancel sets it. An unattended run asks nothing and leaves
    // the flag false.
    const Case cases[] = {
        {false, false, Answer::Ok, false},
        {false, true, Answer::Ok, true},  // OK leaves the flag as it is
        {false, false, Answer::Cancel, true},
        {true, false, std::nullopt, false},
    };
    using Copy = std::function<void(ProgramState&, const std::string&, const std::string&)>;
    const struct {
        Copy copy;
        std::string tail;  // after the destination
    } kinds[] = {
        {File_Copy, "\n\n" + kPathNotFound},
        {File_CopyOver, ""},  // the copy call's own failure comes without its description
    };
    for (const auto& k : kinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "tail=" << k.tail.size() << " unattended=" << c.unattended
                                            << " flag=" << c.flagBefore);
            ui.messages.clear();
            st.unattended = c.unattended;
            st.copyError = c.flagBefore;
            // ui.answer queues the reply for the next question. The unattended case queues none,
            // because no question may be asked.
            if (c.answer) ui.answer(*c.answer);
            k.copy(st, "C:\\SRC.TXT", kBadDst);
            EXPECT_EQ(st.copyError, c.flagAfter);
            if (c.unattended) {
                EXPECT_TRUE(ui.messages.empty());
                continue;
            }
            ASSERT_EQ(ui.messages.size(), 1u);
            const auto& m = ui.messages[0];
            // File_Copy adds a blank line and the system's description. File_CopyOver stops right
            // after the destination.
            EXPECT_EQ(m.text, "Can not copy file:\nC:\\SRC.TXT\nTo:  " + kBadDst + k.tail);
            EXPECT_EQ(m.title, "Disk Error");
            EXPECT_EQ(m.buttons, Buttons::OkCancel);
            EXPECT_EQ(m.icon, Icon::Exclamation);
            // The second button, Cancel, is the default.
            EXPECT_TRUE(m.defaultSecond);
        }
    }
}

TEST_F(FileServicesTest, FailedCopyKeepsTheOldDestination) {
    putFile("OLD.TXT", "old contents");
    ui.answer(Answer::Ok);
    // The source is missing, so the copy fails before the existing destination is touched, and the
    // message gives the missing-file text.
    File_Copy(st, "C:\\MISSING.TXT", "C:\\OLD.TXT");
    EXPECT_EQ(readHostFile(onC("OLD.TXT")), "old contents");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("The system cannot find the file specified."), std::string::npos);
}

// Runs an action when a question is asked, before it is answered.
class FixingUi : public ScriptedUi {
public:
    using ScriptedUi::message;
    std::function<void()> onQuestion;
    // The hook runs before the scripted answer is returned. This lets a test remove the cause of a
    // failure between the question and the retry.
    Answer message(const Message& m) override {
        if (onQuestion) onQuestion();
        return ScriptedUi::message(m);
    }
};

// This test builds its own state because ProgramState must be given the FixingUi.
TEST(FileCopyRetryTest, YesRetriesTheSameCopy) {
    test::TempMachine tm;
    FixingUi ui;
    ProgramState st(tm.machine(), ui);
    test::writeHostFile(tm.drive('C') / "SRC.TXT", "data");
    // Creating OUT while the question is shown makes the retried copy succeed. So one question,
    // answered Yes, leads to a result of 0.
    ui.onQuestion = [&] { std::filesystem::create_directory(tm.drive('C') / "OUT"); };
    ui.answer(Answer::Yes);
    EXPECT_EQ(File_CopyRetry(st, "C:\\SRC.TXT", "C:\\OUT\\X.TXT"), 0);
    EXPECT_EQ(readHostFile(tm.drive('C') / "OUT" / "X.TXT"), "data");
    ASSERT_EQ(ui.messages.size(), 1u);
    const auto& m = ui.messages[0];
    // Unlike File_Copy, the source here follows "file:" after two spaces rather than a newline.
    EXPECT_EQ(m.text, "Can not copy file:  C:\\SRC.TXT\nTo:  C:\\OUT\\X.TXT\n\n" + kPathNotFound +
                          "\n\nTry to copy again?");
    EXPECT_EQ(m.title, "File Copy Error");
    EXPECT_EQ(m.buttons, Buttons::YesNo);
    EXPECT_EQ(m.icon, Icon::Exclamation);
}

TEST_F(FileServicesTest, CopyRetryNoOrUnattendedGivesTheErrorNumber) {
    ui.answer(Answer::Yes);
    ui.answer(Answer::No);
    // Yes retries and fails again, then No stops with the copy's error number, 3. That makes two
    // questions in all.
    EXPECT_EQ(File_CopyRetry(st, "C:\\SRC.TXT", kBadDst), 3);
    EXPECT_EQ(ui.messages.size(), 2u);

    ui.messages.clear();
    st.unattended = true;
    // An unattended run returns the same number at once and asks nothing.
    EXPECT_EQ(File_CopyRetry(st, "C:\\SRC.TXT", kBadDst), 3);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FileServicesTest, DeleteClearsAttributesAndIgnoresMissingFiles) {
    putFile("WINDOWS/LOCKED.DAT", "x");
    // A false result from setAttributes means there was no error.
    ASSERT_FALSE(platform::setAttributes(st.machine, "C:\\WINDOWS\\LOCKED.DAT",
                                         platform::AttrReadOnly | platform::AttrHidden | platform::AttrSystem));
    // The read-only, hidden and system attributes are cleared first, so the locked file can still
    // be deleted.
    File_Delete(st, "C:\\WINDOWS\\LOCKED.DAT");
    EXPECT_FALSE(std::filesystem::exists(onC("WINDOWS/LOCKED.DAT")));
    File_Delete(st, "C:\\WINDOWS\\MISSING.DAT");
    // A missing file and a folder are both passed over silently, and the folder stays in place.
    File_Delete(st, "C:\\WINDOWS");  // a folder is not a file
    EXPECT_TRUE(std::filesystem::is_directory(onC("WINDOWS")));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FileServicesTest, CopiesAndDeletionsAreWaitedForInTheEventLoop) {
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"copy", [&] { File_Copy(st, "C:\\SRC.TXT", "C:\\B.TXT"); }},
        {"copy over", [&] { File_CopyOver(st, "C:\\SRC.TXT", "C:\\C.TXT"); }},
        {"copy with retry", [&] { EXPECT_EQ(File_CopyRetry(st, "C:\\SRC.TXT", "C:\\D.TXT"), 0); }},
        {"delete", [&] { File_Delete(st, "C:\\B.TXT"); }},
    };
    for (const auto& c : cases) {
        int served = 0;
        // onEvents counts the event-loop turns served during one call. Each operation must serve
        // at least one.
        ui.onEvents = [&] { ++served; };
        c.run();
        EXPECT_GE(served, 1) << c.what;
    }
    ui.onEvents = nullptr;
    EXPECT_FALSE(std::filesystem::exists(onC("B.TXT")));
    EXPECT_EQ(readHostFile(onC("C.TXT")), "new");
    EXPECT_EQ(readHostFile(onC("D.TXT")), "new");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FileServicesTest, AttributesAreClearedAndPutBack) {
    putFile("IO.SYS", "x");
    // The archive bit is included as well, to check that the returned old value keeps it.
    const std::uint32_t rhs = platform::AttrReadOnly | platform::AttrHidden | platform::AttrSystem;
    ASSERT_FALSE(platform::setAttributes(st.machine, "C:\\IO.SYS", rhs | platform::AttrArchive));
    // FileAttr_Set returns the old attributes and clears read-only, hidden and system. Passing
    // that value to FileAttr_Reset puts them back.
    const std::uint32_t old = FileAttr_Set(st, "C:\\IO.SYS");
    EXPECT_EQ(old & (rhs | platform::AttrArchive), rhs | platform::AttrArchive);
    EXPECT_EQ(*platform::getAttributes(st.machine, "C:\\IO.SYS") & rhs, 0u);
    FileAttr_Reset(st, "C:\\IO.SYS", old);
    EXPECT_EQ(*platform::getAttributes(st.machine, "C:\\IO.SYS") & rhs, rhs);
    EXPECT_TRUE(ui.messages.empty());

    // On a missing file it returns 0 and reports the problem under the title "File Error".
    EXPECT_EQ(FileAttr_Set(st, "C:\\NOPE.SYS"), 0u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "SetAttr for file: C:\\NOPE.SYS\nThe system cannot find the file specified.");
    EXPECT_EQ(ui.messages[0].title, "File Error");
    EXPECT_EQ(ui.messages[0].icon, Icon::Exclamation);
}

TEST_F(FileServicesTest, DirMake) {
    // A trailing backslash is accepted. Only one level is made, so a missing parent fails, and the
    // message names the path without its trailing backslash.
    Dir_Make(st, "C:\\BACKUP\\");
    EXPECT_TRUE(std::filesystem::is_directory(onC("BACKUP")));
    Dir_Make(st, "C:\\BACKUP\\SUB");
    EXPECT_TRUE(std::filesystem::is_directory(onC("BACKUP/SUB")));
    EXPECT_TRUE(ui.messages.empty());

    Dir_Make(st, "C:\\NOPE\\SUB\\");  // one level only
    EXPECT_FALSE(std::filesystem::exists(onC("NOPE")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Error creating directory:\nC:\\NOPE\\SUB\n\n" + kPathNotFound);
    EXPECT_EQ(ui.messages[0].title, "Disk Error");
    EXPECT_EQ(ui.messages[0].icon, Icon::Exclamation);
    EXPECT_EQ(ui.messages[0].buttons, Buttons::Ok);

    ui.messages.clear();
    st.unattended = true;
    Dir_Make(st, "C:\\NOPE\\SUB\\");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FileServicesTest, RegistryFlushAlwaysSucceedsSilently) {
    EXPECT_TRUE(Registry_Flush(st));
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace tess
