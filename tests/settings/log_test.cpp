// The log of what no window shows: time stamps, rotation, and the messages the
// file services and the runner hold back while the program runs unattended.

#include <gtest/gtest.h>

#include <regex>

#include "operations/catalogue_commands.h"
#include "platform/log_file.h"
#include "services/file_services.h"
#include "services/fixture.h"
#include "services/runner.h"
#include "settings/log.h"

namespace tess::test {
namespace {

using LogTest = ServicesTest;

TEST_F(LogTest, NotesCarryTheTimeAndKeepTheirLinesTogether) {
    testing::internal::CaptureStderr();
    // The note reaches stderr as given, and reaches the log with a time stamp.
    logNote(st, "Disk Error: Can not copy file:\nC:\\A.TXT");
    logNote(st, "second");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Disk Error: Can not copy file:\nC:\\A.TXT\n"), std::string::npos) << err;

    const std::string log = tm.read("prog/Tessaron.log");
    // A stamp is a day, a three-letter month, a year, the time and two spaces. Later lines of the
    // same note are indented by four spaces rather than stamped.
    const std::regex entry(R"(\d\d-[A-Z][a-z]{2}-\d{4} \d\d:\d\d:\d\d  )");
    const std::regex whole(R"(^\d\d-\w{3}-\d{4} \d\d:\d\d:\d\d  Disk Error: Can not copy file:\n    C:\\A\.TXT\n)"
                           R"(\d\d-\w{3}-\d{4} \d\d:\d\d:\d\d  second\n$)");
    EXPECT_TRUE(std::regex_search(log, whole)) << log;
}

TEST_F(LogTest, AFullLogIsMovedAsideOnce) {
    const fs::path file = tm.root() / "test.log";
    const std::string line(40, 'x');
    // The limit is 100 bytes. Two 41-byte lines make 82, which fits without rotation.
    for (int i = 0; i < 2; ++i) ASSERT_FALSE(platform::appendLog(file, line + "\n", 100));
    EXPECT_FALSE(fs::exists(tm.root() / "test.log.1")) << "82 bytes fit";
    const std::string third = std::string(20, 't') + "\n";  // 103 bytes would not fit
    // 82 + 21 = 103 would pass 100, so the full file becomes test.log.1 and the new text starts a
    // fresh test.log.
    ASSERT_FALSE(platform::appendLog(file, third, 100));
    EXPECT_EQ(readHostFile(tm.root() / "test.log.1"), line + "\n" + line + "\n");
    EXPECT_EQ(readHostFile(file), third);
    // The next rotation replaces the older file: never more than two.
    ASSERT_FALSE(platform::appendLog(file, std::string(99, 'y') + "\n", 100));
    EXPECT_EQ(readHostFile(tm.root() / "test.log.1"), third);
    EXPECT_EQ(readHostFile(file), std::string(99, 'y') + "\n");
    std::size_t files = 0;
    for (auto& e : fs::directory_iterator(tm.root())) files += e.path().filename().string().rfind("test.log", 0) == 0;
    EXPECT_EQ(files, 2u);
}

TEST_F(LogTest, MessagesHeldBackWhileUnattendedAreLogged) {
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string expected;  // part of the logged message
    };
    // Each case triggers one message that would normally be a message box. The line-too-long case
    // builds a command of 26 + 124 = 150 characters, which is reported as 13 over.
    const Case cases[] = {
        {"copy", [&] { File_Copy(st, "C:\\NONE.TXT", "C:\\DEST.TXT"); },
         "Disk Error: Can not copy file:\nC:\\NONE.TXT\nTo:  C:\\DEST.TXT"},
        {"retry copy", [&] { File_CopyRetry(st, "C:\\NONE.TXT", "C:\\DEST.TXT"); },
         "File Copy Error: Can not copy file:  C:\\NONE.TXT"},
        {"folder", [&] { Dir_Make(st, "C:\\NO\\SUCH\\"); }, "Disk Error: Error creating directory:\nC:\\NO\\SUCH"},
        {"line too long",
         [&] { Run_DOS(st, "command.com /c C:\\T\\X.EXE " + std::string(124, 'a'), WindowStyle::Hidden); },
         "Tessaron Error: You have exceeded the max DOS command-line limit by 13 characters."},
        {"missing archive",
         [&] {
             BackupRecord& r = st.cat.records[1];
             r.Used = true;
             r.Name = "Backup07.lzh";
             r.Desc = "Gone";
             st.cat.order = {1};
             // The archive of the only listed record is not in the backup folder, so the check
             // reports it by its description.
             Bak_Info_Check(st);
         },
         "Gone - "},
        {"no program", [&] { Run_DOS(st, "command.com /c C:\\NOPE.EXE", WindowStyle::Hidden); },
         ", executing the following command:\n\ncommand.com /c C:\\NOPE.EXE"},
    };
    // When unattended, each message goes to stderr and to the log, and no box is shown.
    st.unattended = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(tm.program() / "Tessaron.log");
        testing::internal::CaptureStderr();
        c.run();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_NE(err.find(c.expected), std::string::npos) << err;
        std::string logged = tm.read("prog/Tessaron.log");
        // The log indents the later lines of a message.
        std::string indented = std::regex_replace(c.expected, std::regex("\n"), "\n    ");
        EXPECT_NE(logged.find(indented), std::string::npos) << logged;
    }
    // With a user there, the message box says it and the log stays as it was.
    st.unattended = false;
    fs::remove(tm.program() / "Tessaron.log");
    ui.answer(Answer::Ok);
    File_Copy(st, "C:\\NONE.TXT", "C:\\DEST.TXT");
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_FALSE(fs::exists(tm.program() / "Tessaron.log"));
}

}  // namespace
}  // namespace tess::test
