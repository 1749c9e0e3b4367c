/*
 * Tests Run_DOS and Run_Process on a temporary machine, where executable shell scripts act as the
 * programs that are started. The test binary is set as st.dosToolPath. When the runner starts it
 * as pkzip.exe, pkunzip.exe or lha.exe, its static initializer logs what it was given and exits
 * before any test runs. The tests cover the command-line length limit, programs that cannot start,
 * redirection, whether output is shown, waiting despite cancel, and programs left running and then
 * collected.
 */
#include "services/runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "services/fixture.h"

namespace tess {
namespace {

using test::readHostFile;
using test::ServicesTest;

// Started by the runner as the DOS tool stand-in, this test program records what
// it was handed (in tool.log of TESSARON_HOME) and prints one listing line.
const bool kServedAsTool = [] {
    // argv is read from /proc/self/cmdline, where arguments are separated by NULs, because this
    // runs during static initialization, before main has argc and argv.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> argv;
    for (std::string a; std::getline(in, a, '\0');) argv.push_back(a);
    const char* home = std::getenv("TESSARON_HOME");
    // A normal test run has a different argv[0], or no TESSARON_HOME, so the lambda returns false
    // and the tests run as usual.
    if (argv.empty() || !home ||
        (argv[0] != "pkzip.exe" && argv[0] != "pkunzip.exe" && argv[0] != "lha.exe"))
        return false;
    // The runner points TESSARON_HOME at the program folder, which is where toolLog reads
    // tool.log. The log is opened to append.
    std::ofstream log(std::string(home) + "/tool.log", std::ios::binary | std::ios::app);
    log << "argv0=" << argv[0] << "\n";
    for (std::size_t i = 1; i < argv.size(); ++i) log << "arg=" << argv[i] << "\n";
    const char* cwd = std::getenv("TESSARON_CWD");
    log << "cwd=" << (cwd ? cwd : "<unset>") << "\n";
    log << "hostcwd=" << std::filesystem::current_path().string() << "\n";
    char c;
    // Reading one byte returns 0 only at end of input, so "empty" shows the runner gave the tool
    // no input.
    log << "stdin=" << (::read(0, &c, 1) == 0 ? "empty" : "data") << "\n";
    log.close();
    std::cout << "listing " << argv[0] << std::endl;
    // _Exit ends the process at once, so neither destructors nor the test framework run.
    std::_Exit(0);
}();

// This is the running test binary, so the runner starts this same program again as the DOS tool.
std::string selfExe() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

const std::string kNotFound = "The system cannot find the file specified.";
const std::string kExecuting = ", executing the following command:\n\n";

class RunnerTest : public ServicesTest {
protected:
    RunnerTest() {
        // In a process that runs the tests, the initializer must have returned false.
        EXPECT_FALSE(kServedAsTool);
        st.dosToolPath = selfExe();
        // Runs and leaves a mark in the current folder.
        putFile("T/X.EXE", "#!/bin/sh\n: > ran\n", true);
        putFile("T/EXIT3.EXE", "#!/bin/sh\nexit 3\n", true);
        // A line that names C:\WINDOWS\COMMAND.COM finds it here, while a missing interpreter path
        // such as C:\DOS\COMMAND.COM fails.
        putFile("WINDOWS/COMMAND.COM", "MZ");
    }
    std::string toolLog() const { return readHostFile(tm.program() / "tool.log"); }
    void clearToolLog() const { std::filesystem::remove(tm.program() / "tool.log"); }
};

TEST_F(RunnerTest, LineLengthAfterCommandComIsLimitedTo126) {
    ASSERT_TRUE(st.machine.setCurrentDirectory("C:\\"));
    std::filesystem::create_directories(onC("Program Files/Tessaron Backups"));
    std::filesystem::create_directories(onC("PKWARE"));
    std::filesystem::create_directories(onC("LHA"));
    st.opt.paths[PathBak] = "C:\\Program Files\\Tessaron Backups\\";
    st.opt.paths[PathZip] = "C:\\PKWARE\\";
    st.opt.paths[PathLha] = "C:\\LHA\\";
    struct Case {
        std::string interpreter;
        std::size_t tail;  // characters after "command.com"
        CompressionType compType;
        bool runs;
        std::string compressorShort;
    };
    const Case cases[] = {
        {"command.com", 126, CompressionType::Pkzip, true, ""},
        {"C:\\WINDOWS\\COMMAND.COM", 126, CompressionType::Pkzip, true, ""},
        {"command.com", 127, CompressionType::Pkzip, false, "C:\\PKWARE\\"},
        {"C:\\WINDOWS\\COMMAND.COM", 127, CompressionType::Lha, false, "C:\\LHA\\"},
        {"Command.Com", 130, CompressionType::Pkzip, false, "C:\\PKWARE\\"},
    };
    for (const auto& c : cases) {
        std::string line = c.interpreter + " /c C:\\T\\X.EXE ";
        // The fixed text after the interpreter, " /c C:\T\X.EXE ", is 15 characters. For a tail of
        // 126, 111 letters are added, so the line is exactly 126 characters past "command.com".
        const std::size_t used = line.size() - c.interpreter.size();
        line += std::string(c.tail - used, 'a');
        SCOPED_TRACE(line);
        std::filesystem::remove(onC("ran"));
        ui.messages.clear();
        st.opt.compType = c.compType;
        EXPECT_EQ(Run_DOS(st, line, WindowStyle::Hidden), c.runs);
        EXPECT_EQ(std::filesystem::exists(onC("ran")), c.runs);
        if (c.runs) {
            EXPECT_TRUE(ui.messages.empty());
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1u);
        const auto& m = ui.messages[0];
        // The excess is the tail minus 126, so 127 gives 1 and 130 gives 4. The backup path is
        // shown in its short form. The compression path shown is PathZip for Pkzip and PathLha for
        // Lha.
        EXPECT_EQ(m.text, "You have exceeded the max DOS command-line limit by " + std::to_string(c.tail - 126) +
                              " characters.\nPick a shorter path for your Backup or Compression path.\n\n"
                              "Backup Path:  C:\\PROGRA~1\\TESSAR~1\\\nCompression Path:  " +
                              c.compressorShort);
        EXPECT_EQ(m.title, "Tessaron Error");
        EXPECT_EQ(m.icon, Icon::Critical);
        EXPECT_EQ(m.buttons, Buttons::Ok);
    }

    // Unattended: refused without a word.
    ui.messages.clear();
    st.unattended = true;
    // 15 plus 124 is 139 characters, so the line is over the limit. In an unattended run it is
    // refused without any message.
    EXPECT_FALSE(Run_DOS(st, "command.com /c C:\\T\\X.EXE " + std::string(124, 'a'), WindowStyle::Hidden));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(RunnerTest, ProgramThatCannotStartFailsWithTheCommandLine) {
    // Neither of these files can be run here: DATA.EXE has no execute permission and DOS.EXE is a
    // DOS program. Each is reported with its own DOS path.
    putFile("T/DATA.EXE", "plain text\n");            // no execute permission
    putFile("T/DOS.EXE", "MZ\x90\x00\x03\x00", true);  // a DOS program, not runnable here
    struct Case {
        std::string line;
        std::string description;
    };
    const Case cases[] = {
        {"command.com /c C:\\NOPE\\PKZIP.EXE -v C:\\B.ZIP", kNotFound},
        {"C:\\NOPE.EXE -v", kNotFound},
        {"command.com /c NOPE", kNotFound},
        {"C:\\DOS\\COMMAND.COM /c C:\\T\\X.EXE", kNotFound},  // the interpreter is missing
        {"command.com /c C:\\T\\DATA.EXE", "C:\\T\\DATA.EXE is not a program this host can run"},
        {"command.com /c C:\\T\\DOS.EXE a b", "C:\\T\\DOS.EXE is not a program this host can run"},
        {"command.com /c C:\\T\\X.EXE >", "The syntax of the command is incorrect"},
        {"command.com /c C:\\T\\X.EXE > C:\\NODIR\\OUT.TXT", "The system cannot find the path specified."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ui.messages.clear();
        EXPECT_FALSE(Run_DOS(st, c.line, WindowStyle::Hidden));
        ASSERT_EQ(ui.messages.size(), 1u);
        // Each message is the cause, then kExecuting, then the line exactly as it was given.
        EXPECT_EQ(ui.messages[0].text, c.description + kExecuting + c.line);
        EXPECT_EQ(ui.messages[0].title, "Tessaron Error");
        EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
        EXPECT_EQ(ui.messages[0].buttons, Buttons::Ok);
    }
    // None of these lines started X.EXE, not even the two that name it with a bad redirection,
    // because they are refused before anything starts.
    EXPECT_FALSE(std::filesystem::exists(onC("ran")));

    ui.messages.clear();
    st.unattended = true;
    EXPECT_FALSE(Run_DOS(st, "command.com /c C:\\NOPE.EXE", WindowStyle::Hidden));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(RunnerTest, ExitCodeIsNotJudgedAndOutputIsRedirected) {
    putFile("T/ECHO.EXE", "#!/bin/sh\necho \"out $*\"\necho err >&2\nexit 3\n", true);
    ASSERT_TRUE(st.machine.setCurrentDirectory("C:\\T"));
    // EXIT3 ends with code 3, yet Run_DOS returns true: only failing to start counts as a failure.
    EXPECT_TRUE(Run_DOS(st, "command.com /c C:\\T\\EXIT3.EXE", WindowStyle::Normal));
    EXPECT_TRUE(Run_DOS(st, "C:\\T\\EXIT3.EXE", WindowStyle::Hidden));
    // Relative program and output file resolve against the current folder.
    EXPECT_TRUE(Run_DOS(st, "command.com /c ECHO \"a b\" > RES.TMP", WindowStyle::Hidden));
    EXPECT_EQ(readHostFile(onC("T/RES.TMP")), "out a b\n");
    EXPECT_TRUE(Run_DOS(st, "command.com /c ECHO.EXE c>>C:\\T\\RES.TMP", WindowStyle::Hidden));
    EXPECT_EQ(readHostFile(onC("T/RES.TMP")), "out a b\nout c\n");
    // The first word is the program and the rest are its arguments. ">" empties RES.TMP first, so
    // only this run's line remains.
    EXPECT_TRUE(Run_DOS(st, "command.com /c ECHO C:\\T\\ECHO.EXE d > RES.TMP", WindowStyle::Hidden));
    // Direct mode hands ">" over as an argument: RES.TMP stays as it is.
    EXPECT_TRUE(Run_DOS(st, "C:\\T\\ECHO.EXE e > RES.TMP", WindowStyle::Hidden));
    EXPECT_EQ(readHostFile(onC("T/RES.TMP")), "out C:\\T\\ECHO.EXE d\n");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(RunnerTest, OnlyAVisibleWindowShowsWhatAProgramPrints) {
    putFile("T/ECHO.EXE", "#!/bin/sh\necho \"shown $*\"\n", true);
    // Our own standard output stands for the program's window.
    const std::filesystem::path seen = onC("T/SCREEN.TXT");
    // Buffered output is flushed first, so none of it lands in SCREEN.TXT.
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int screen = ::open(seen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(screen, 0);
    dup2(screen, STDOUT_FILENO);
    const bool hidden = Run_DOS(st, "command.com /c C:\\T\\ECHO.EXE hidden", WindowStyle::Hidden);
    const bool visible = Run_DOS(st, "command.com /c C:\\T\\ECHO.EXE normal", WindowStyle::Normal);
    dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(screen);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(visible);
    // Only the Normal run printed to standard output, while the Hidden run's output was thrown
    // away.
    EXPECT_EQ(readHostFile(seen), "shown normal\n");
}

TEST_F(RunnerTest, DosToolsAreHandedToTheStandIn) {
    putFile("TOOLS/PKZIP.EXE", "MZ");
    putFile("PROG/PKUNZIP.EXE", "MZ");
    putFile("PROG/LHA/LHA.EXE", "MZ");
    ASSERT_TRUE(st.machine.setCurrentDirectory("C:\\TOOLS\\"));
    // Every logged run ends with these lines. TESSARON_CWD is the DOS current folder, the host
    // folder is its host path, and the tool gets no input.
    const std::string common = "cwd=C:\\TOOLS\\\nhostcwd=" + onC("TOOLS").string() + "\nstdin=empty\n";
    struct Case {
        std::string line;
        std::string log;
    };
    const Case cases[] = {
        {"C:\\WINDOWS\\COMMAND.COM /c pkzip -en -a -whs -P- C:\\B\\BACKUP00.ZIP \"C:\\MY DIR\\WIN.INI\"",
         "argv0=pkzip.exe\narg=-en\narg=-a\narg=-whs\narg=-P-\narg=C:\\B\\BACKUP00.ZIP\narg=C:\\MY DIR\\WIN.INI\n"},
        {"command.com /c C:\\PROG\\PKUNZIP.EXE -o -Jhrs C:\\B\\BACKUP00.ZIP WIN.INI",
         "argv0=pkunzip.exe\narg=-o\narg=-Jhrs\narg=C:\\B\\BACKUP00.ZIP\narg=WIN.INI\n"},
        {"COMMAND.COM /C C:\\PROG\\LHA\\LHA.EXE e /a1 /c1 /m1 C:\\B\\BACKUP01.LZH USER.DAT",
         "argv0=lha.exe\narg=e\narg=/a1\narg=/c1\narg=/m1\narg=C:\\B\\BACKUP01.LZH\narg=USER.DAT\n"},
        {"C:\\B\\PKZIP.EXE", ""},  // not there: nothing is started
        // Our DOS set has no PKZIP: beside a PKUNZIP.EXE the name is served all the same.
        {"C:\\PROG\\PKZIP.EXE -v x.zip", "argv0=pkzip.exe\narg=-v\narg=x.zip\n"},
        {"C:\\PROG\\LHA\\lha.exe l x.lzh > out", "argv0=lha.exe\narg=l\narg=x.lzh\narg=>\narg=out\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        clearToolLog();
        ui.messages.clear();
        // A case with an empty log expects nothing to start, Run_DOS to return false and one
        // message to appear. Any other case expects success and no message.
        EXPECT_EQ(Run_DOS(st, c.line, WindowStyle::Hidden), !c.log.empty());
        EXPECT_EQ(toolLog(), c.log.empty() ? "" : c.log + common);
        EXPECT_EQ(ui.messages.size(), c.log.empty() ? 1u : 0u);
    }

    // The listing goes into the file named after ">", or after ">>" appended.
    const std::string list = "command.com /c PKZIP.EXE -v C:\\B\\BACKUP00.ZIP >";
    EXPECT_TRUE(Run_DOS(st, list + " C:\\WINDOWS\\TEMP\\ZipRes.tmp", WindowStyle::Hidden));
    EXPECT_TRUE(Run_DOS(st, list + "> C:\\WINDOWS\\TEMP\\ZipRes.tmp", WindowStyle::Hidden));
    // ">" empties the file and ">>" appends to it. So the file holds two listings after the first
    // two runs and one after the third.
    EXPECT_EQ(readHostFile(onC("WINDOWS/TEMP/ZipRes.tmp")), "listing pkzip.exe\nlisting pkzip.exe\n");
    EXPECT_TRUE(Run_DOS(st, list + " C:\\WINDOWS\\TEMP\\ZipRes.tmp", WindowStyle::Hidden));
    EXPECT_EQ(readHostFile(onC("WINDOWS/TEMP/ZipRes.tmp")), "listing pkzip.exe\n");

    // A stand-in that is not there is named in the message.
    ui.messages.clear();
    // When the tool program is missing, the message names both the DOS tool and the host path that
    // failed to start.
    st.dosToolPath = tm.root() / "missing" / "tessaron-dos";
    const std::string line = "command.com /c PKZIP.EXE -v X.ZIP";
    EXPECT_FALSE(Run_DOS(st, line, WindowStyle::Hidden));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The program that serves pkzip.exe cannot be started: " +
                                       st.dosToolPath.string() + kExecuting + line);
}

TEST_F(RunnerTest, RunDosWaitsToTheEndWhateverCancelSays) {
    putFile("T/SLOW.EXE", "#!/bin/sh\nsleep 1\n: > done\n", true);
    // The scripted UI cancels at the first event turn. Run_DOS still waits until SLOW.EXE has left
    // its "done" mark, and it returns true with st.mbCancel left set.
    ui.cancelAtEvent(1);
    EXPECT_TRUE(Run_DOS(st, "command.com /c C:\\T\\SLOW.EXE", WindowStyle::Hidden));
    EXPECT_TRUE(std::filesystem::exists(onC("done")));
    EXPECT_TRUE(st.mbCancel);
    // A one-second program cannot end within one step of at most 500 ms.
    EXPECT_GE(ui.eventCount, 2);
}

TEST_F(RunnerTest, RunProcess) {
    EXPECT_TRUE(Run_Process(st, "command.com /c C:\\T\\X.EXE", WindowStyle::Hidden));
    EXPECT_TRUE(std::filesystem::exists(onC("ran")));
    EXPECT_GE(ui.eventCount, 1);
    EXPECT_TRUE(ui.messages.empty());

    EXPECT_FALSE(Run_Process(st, "C:\\T\\NOPE.EXE", WindowStyle::Hidden));
    ASSERT_EQ(ui.messages.size(), 1u);
    // Whatever the cause of the failure, Run_Process shows this same text.
    EXPECT_EQ(ui.messages[0].text, "Error copying System Files!");
    EXPECT_EQ(ui.messages[0].title, "Tessaron Error");
    EXPECT_EQ(ui.messages[0].icon, Icon::Critical);

    ui.messages.clear();
    st.unattended = true;
    EXPECT_FALSE(Run_Process(st, "C:\\T\\NOPE.EXE", WindowStyle::Hidden));
    EXPECT_TRUE(ui.messages.empty());
}

std::string processState(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    std::getline(in, all);
    // The state letter comes after the last ')' and a space, because the command name in
    // parentheses may itself hold spaces or ')'. If there is no entry for the pid, the result is
    // empty.
    const auto close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? "" : all.substr(close + 2, 1);
}

template <class F>
bool eventually(F ready) {
    // This polls up to 3000 times at 10 ms intervals, about 30 seconds, before giving up.
    for (int i = 0; i < 3000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(RunnerTest, RunProcessStopsWaitingOnCancelAndLeavesTheProgramRunning) {
    // exec keeps the same pid for the sleep, so the pid in pid.tmp is the process left running.
    putFile("T/WAIT.EXE", "#!/bin/sh\necho $$ > pid.tmp\nexec sleep 60\n", true);
    ui.cancelAtEvent(1);
    // A cancel at the first event turn ends the wait after that one turn. Run_Process then returns
    // false without killing the program.
    EXPECT_FALSE(Run_Process(st, "C:\\T\\WAIT.EXE", WindowStyle::Hidden));
    EXPECT_EQ(ui.eventCount, 1);
    EXPECT_TRUE(ui.messages.empty());

    ASSERT_TRUE(eventually([&] { return readHostFile(onC("pid.tmp")).find('\n') != std::string::npos; }));
    const int pid = std::stoi(readHostFile(onC("pid.tmp")));
    // "S" means the process is asleep and still running as this process's child.
    EXPECT_TRUE(eventually([&] { return processState(pid) == "S"; }));  // asleep, still ours
    ::kill(pid, SIGKILL);
    // Nobody has waited on the killed child yet, so it stays a zombie ("Z") until reapLeftPrograms
    // collects it and its /proc entry disappears.
    ASSERT_TRUE(eventually([&] { return processState(pid) == "Z"; }));
    reapLeftPrograms();
    EXPECT_EQ(processState(pid), "");  // collected, no zombie left
}

}  // namespace
}  // namespace tess
