// The real program killed (SIGKILL) in the middle of a backup or a restore: the next
// start leaves no file of ours behind, and every file it was replacing is either the
// old or the new one. A move of the backup folders killed after any of its steps is
// finished or undone by the next start of the real program.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "operations/startup.h"
#include "operations/backup_move.h"
#include "options/rescue_batch.h"
#include "platform/atomic_file.h"
#include "platform/child_processes.h"
#include "settings/catalogue.h"
#include "settings/state.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

namespace tess {
namespace {

namespace fs = std::filesystem;

// Xorshift32 bytes: the same size and seed always give the same string, so an old and a new copy
// can be told apart and compared.
std::string noise(std::size_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    // Or-ing in 1 keeps the state non-zero, since xorshift stays at zero forever once there.
    std::uint32_t x = seed | 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each byte is the low eight bits of the state after one step.
        c = static_cast<char>(x);
    }
    return s;
}

// The program in its own process group, so that its DOS tools can be killed with it.
pid_t startProgram(const fs::path& home, const std::vector<std::string>& args) {
    // Both the child and the parent call setpgid, so the group exists before the parent can send a
    // signal to -pid, whichever of them runs first.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::setenv("TESSARON_HOME", home.c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        // Input from /dev/null means no prompt can wait; stderr goes to stderr.txt in the program
        // folder, which the tests read for messages and failure context.
        const std::string devnull = "/dev/null";
        std::freopen(devnull.c_str(), "r", stdin);
        std::freopen((home / "stderr.txt").c_str(), "w", stderr);
        // execv wants char* but does not write through it, so the const_casts only satisfy the
        // signature; argv[0] is the executable path.
        std::vector<char*> argv{const_cast<char*>(TESSARON_EXE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TESSARON_EXE, argv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    return pid;
}

// Blocks until the child ends; a child ended by a signal, such as SIGKILL, gives -1.
int waitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file below root whose name is one of our temporaries or journals.
std::vector<std::string> ourFiles(const fs::path& root) {
    std::vector<std::string> out;
    // Iterating without an error_code, so an unreadable folder throws and fails the test.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        // Only the ".tessaron-" prefix counts; a user's file such as KEEP.TMP never matches.
        if (name.rfind(".tessaron-", 0) == 0) out.push_back(it->path().string());
    }
    return out;
}

// A missing folder gives an empty loop through the error_code, so the answer is false.
bool anyTemporaryIn(const fs::path& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // The size check comes before substr, so a name shorter than four characters never reaches
        // it. ".tessaron-x.tmp" matches; ".tessaron-journal" does not.
        if (name.rfind(".tessaron-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp") return true;
    }
    return false;
}

// Compares lowercased names with lowerName, which callers pass in lower case: "SYSTEM.DAT" on disk
// matches "system.dat".
bool hasFile(const fs::path& folder, const std::string& lowerName) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string n = e.path().filename().string();
        for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (n == lowerName) return true;
    }
    return false;
}

// What /proc says of a process: its state letter and its parent; nullopt when gone.
struct ProcInfo {
    char state = 0;
    pid_t parent = 0;
};
// A process that is gone leaves no stat file, so the text is empty and no ')' is found, giving
// nullopt.
std::optional<ProcInfo> procInfo(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself hold spaces or ')', so the fields are read after
    // the last ')': first the state letter, then the parent pid.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    ProcInfo p;
    long parent = 0;
    if (!(fields >> p.state >> parent)) return std::nullopt;
    p.parent = static_cast<pid_t>(parent);
    return p;
}

// A zombie ('Z') or dead ('X') process counts as ended, so a killed child not yet reaped is not
// taken as running.
bool runs(pid_t pid) {
    const auto p = procInfo(pid);
    return p && p->state != 'Z' && p->state != 'X';
}

// Scans every numeric /proc entry for a running process whose parent is the given pid.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        // Only all-digit names reach stol, so it cannot throw here; a process that ends between
        // listing and reading yields nullopt and is skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (const auto p = procInfo(pid); p && p->parent == parent && runs(pid)) out.push_back(pid);
    }
    return out;
}

bool endsWithin(pid_t pid, int milliseconds) {
    // Polls about once a millisecond, up to milliseconds times; the wall time can be longer, since
    // each sleep lasts at least its length.
    for (int i = 0; i < milliseconds && runs(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !runs(pid);
}


class KilledRun : public ::testing::Test {
protected:
    test::TempMachine tm;
    // 24 << 20 is 25,165,824 bytes, big enough that archiving takes long enough to be caught
    // half-way; the two seeds give different old and new contents.
    const std::string bigOld = noise(24 << 20, 1), bigNew = noise(24 << 20, 2);
    // A null content means noise: SYSTEM.DAT gets 6 << 20, that is 6 MiB, written in the
    // constructor.
    const char* files[8][2] = {
        {"c/WINDOWS/SYSTEM.DAT", nullptr},           {"c/WINDOWS/USER.DAT", "user registry"},
        {"c/MSDOS.SYS", "[Options]\r\n"},            {"c/WINDOWS/PROTOCOL.INI", "[ndis]\r\n"},
        {"c/WINDOWS/SYSTEM.INI", "[boot]\r\n"},      {"c/WINDOWS/WIN.INI", "[windows]\r\n"},
        {"c/AUTOEXEC.BAT", "@echo off\r\n"},         {"c/CONFIG.SYS", "files=40\r\n"},
    };

    // KEEP.TMP and NOTES.TXT are the user's files with temporary-looking names in
    // temporary-looking places; the checks later require them untouched.
    KilledRun() {
        for (auto& f : files) tm.write(f[0], f[1] ? f[1] : noise(6 << 20, 3));
        tm.write("c/DATA/BIG.BIN", bigOld);
        tm.write("c/DATA/KEEP.TMP", "the user's");
        tm.write("c/WINDOWS/TEMP/NOTES.TXT", "the user's");
        fs::create_directories(tm.drive('C') / "BAK");
        tm.write("prog/Tessaron.ini",
                 "[General]\r\nPathBak=C:\\BAK\\\r\nCompression=0\r\n[Custom]\r\nGroups=1\r\n[Custom01]\r\n"
                 "Name=Data\r\nNumFiles=1\r\nFile1=C:\\DATA\\BIG.BIN\r\n");
    }

    // Starts the program, waits until ready() holds and kills it (or its whole group).
    void killWhen(const std::vector<std::string>& args, const std::function<bool()>& ready, bool group) {
        const pid_t pid = startProgram(tm.program(), args);
        bool reached = false;
        // Up to 60000 polls a millisecond apart. The loop stops early if the program ends on its
        // own; WNOHANG reaps it then.
        for (int i = 0; i < 60000 && !reached; ++i) {
            reached = ready();
            if (!reached) {
                int status = 0;
                if (::waitpid(pid, &status, WNOHANG) == pid) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // A negative pid sends SIGKILL to the whole process group, so the DOS tool started by the
        // program dies too; with group false only the program is killed.
        if (reached) ::kill(group ? -pid : pid, SIGKILL);
        waitFor(pid);
        // Asserted only after the child is reaped, so a failure never leaves the program running.
        ASSERT_TRUE(reached) << test::readHostFile(tm.program() / "stderr.txt");
        // Tools that outlive the program finish on their own.
        for (int i = 0; i < 30000 && ::kill(-pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The next start of the program, with no command: it clears what the killed one left.
    void startAgain() {
        // Started with no arguments; a clean start must exit 0 after clearing what the killed run
        // left.
        const pid_t pid = startProgram(tm.program(), {});
        EXPECT_EQ(waitFor(pid), 0) << test::readHostFile(tm.program() / "stderr.txt");
    }

    void expectNothingOfOursAndNothingLost() {
        // No file with our prefix anywhere under the machine root, not even in a subfolder.
        EXPECT_EQ(ourFiles(tm.root()), std::vector<std::string>{});
        // The staged copy of SYSTEM.DAT in WINDOWS\TEMP is gone.
        EXPECT_FALSE(hasFile(tm.drive('C') / "WINDOWS" / "TEMP", "system.dat"));
        EXPECT_FALSE(fs::exists(tm.drive('C') / "BAK" / "Cust00C.tmp"));
        EXPECT_EQ(tm.read("c/DATA/KEEP.TMP"), "the user's");
        EXPECT_EQ(tm.read("c/WINDOWS/TEMP/NOTES.TXT"), "the user's");
        const std::string ini = tm.read("prog/Tessaron.ini");
        EXPECT_NE(ini.find("PathBak=C:\\BAK\\\r\n"), std::string::npos) << ini;
        // The settings file still ends in CRLF, so it was not left cut in the middle of a line.
        EXPECT_EQ(ini.substr(ini.size() - 2), "\r\n");
    }
};

TEST_F(KilledRun, BackupKilledWhileStagingOrWritingArchivesLeavesNothing) {
    const fs::path bak = tm.drive('C') / "BAK", temp = tm.drive('C') / "WINDOWS" / "TEMP";
    struct Point {
        const char* what;
        std::function<bool()> ready;
        // group false kills only the program, leaving its tool running, to check that the next
        // start also copes with a tool that outlived it.
        bool group;
    } points[] = {
        {"system files staged", [&] { return hasFile(temp, "system.dat"); }, true},
        {"system archive being written by the tool", [&] { return anyTemporaryIn(bak); }, true},
        {"program killed, its tool running on", [&] { return anyTemporaryIn(bak); }, false},
        {"custom archive being written",
         [&] { return tm.read("prog/stderr.txt").find("Drive C Status") != std::string::npos && anyTemporaryIn(bak); },
         true},
    };
    // All four points run one after another on the same machine.
    for (const Point& p : points) {
        SCOPED_TRACE(p.what);
        killWhen({"/a"}, p.ready, p.group);
        startAgain();
        expectNothingOfOursAndNothingLost();
        // Archives a run may have finished are removed, so the next point starts from the same
        // empty folder; remove of a missing file just returns false.
        for (const char* f : {"Backup00.lzh", "Cust00C.zip"}) std::filesystem::remove(bak / f);
    }
}

TEST_F(KilledRun, RestoreKilledWhileUnpackingOrCopyingLeavesTheOldOrTheNewFile) {
    // A complete backup named Good first, so there is something to restore.
    const pid_t made = startProgram(tm.program(), {"/s", "Good"});
    ASSERT_EQ(waitFor(made), 0) << test::readHostFile(tm.program() / "stderr.txt");
    const fs::path temp = tm.drive('C') / "WINDOWS" / "TEMP", windows = tm.drive('C') / "WINDOWS";
    // The backed-up registry, which must still be in place whatever moment the restore is killed.
    const std::string saved = tm.read("c/WINDOWS/SYSTEM.DAT");
    struct Point {
        const char* what;
        std::function<bool()> ready;
    } points[] = {
        {"the tool unpacking into the temporary folder", [&] { return anyTemporaryIn(temp); }},
        {"the registry copy being written", [&] { return anyTemporaryIn(windows); }},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.what);
        // WIN.INI is changed before each round, so a restore that got that far would visibly put
        // "[windows]\r\n" back.
        tm.write("c/WINDOWS/WIN.INI", "changed");
        killWhen({"/r", "Good"}, p.ready, true);
        startAgain();
        expectNothingOfOursAndNothingLost();
        const std::string win = tm.read("c/WINDOWS/WIN.INI");
        EXPECT_TRUE(win == "changed" || win == "[windows]\r\n") << win;
        // The registry is restored beside itself for Windows to swap in: whole or not at all.
        for (const auto& e : fs::directory_iterator(windows))
            if (e.path().filename().string().back() == '~') {
                EXPECT_EQ(test::readHostFile(e.path()), saved) << e.path();
            }
        // The live SYSTEM.DAT itself is never overwritten by the restore.
        EXPECT_EQ(tm.read("c/WINDOWS/SYSTEM.DAT"), saved);
    }
}

// Three backups with system and custom parts in one folder, "Same as System File
// Path" ticked; the new folder holds the user's own SetName.bat (let go with Yes) and
// a copy of one archive. The Options dialog's move of both kinds to C:\NEW\ runs in a
// process of its own, killed just after its n-th step (a file moved, the folders stored).
TEST(KilledMove, EveryStepIsFinishedOrUndoneByTheNextStartOfTheProgram) {
    const std::vector<std::string> files = {"Backup01.lzh", "Backup02.lzh", "Backup03.lzh", "Cust01C.zip",
                                            "Cust02C.zip",  "Cust03C.zip",  "SetName.bat"};
    // Over all steps, at least one kill must be undone, one finished, and one run must complete
    // unkilled.
    bool undone = false, finished = false, completed = false;
    // Each round kills one step later, on a fresh machine. The loop stops once a run completes
    // with no kill, because the move had fewer steps than the count.
    for (int step = 1; step <= 20 && !completed; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step));
        test::TempMachine tm;
        const fs::path bak = tm.drive('C') / "BAK", moved = tm.drive('C') / "NEW";
        fs::create_directories(bak);
        fs::create_directories(moved);
        // Both kinds of backup share C:\BAK\, and Sync2Bak ties the custom path to the system
        // path.
        tm.write("prog/Tessaron.ini",
                 "[General]\r\nPathBak=C:\\BAK\\\r\nPathCust=C:\\BAK\\\r\n[Custom]\r\nSync2Bak=True\r\n");
        std::map<std::string, std::string> contents;
        {
            test::ScriptedUi ui;
            ProgramState st(tm.machine(), ui);
            ASSERT_TRUE(startUp(st));
            for (int s = 1; s <= 3; ++s) {
                BackupRecord r;
                r.Used = r.NewCust = r.SysFiles = true;
                r.Name = "Backup0" + std::to_string(s) + ".lzh";
                r.Desc = "b" + std::to_string(s);
                r.Date = DateTime::fromFields(1999, 5, s, 12, 0);
                r.CustDrives = "C";
                // FileUse is indexed from 1 to kSystemFiles, so every system file is marked as in
                // the backup.
                for (int n = 1; n <= kSystemFiles; ++n) r.FileUse[n] = true;
                Bak_Record_Save(st, s, r);
            }
            for (const std::string& f : files) {
                // The seed grows with each file added, so no two archives share contents.
                contents[f] = f == "SetName.bat" ? "set tsname=Backup03\r\n"
                                                 : noise(4096, static_cast<std::uint32_t>(contents.size() + 7));
                test::writeHostFile(bak / f, contents[f]);
            }
            // Gives the folder a Restore.bat of the program's own, which is checked at the end in
            // the new folder.
            ASSERT_TRUE(WriteRestoreBatch(st));
        }
        const std::string usersSetName = "echo the user's\r\n";
        // The new folder already holds the user's own SetName.bat and an identical copy of
        // Cust01C.zip, so the move must handle files that are already there.
        test::writeHostFile(moved / "SetName.bat", usersSetName);
        test::writeHostFile(moved / "Cust01C.zip", contents["Cust01C.zip"]);
        // This process keeps no journal of its own there: the child would take it over.
        platform::setTemporaryJournalFolder({});

        const pid_t pid = ::fork();
        if (pid == 0) {
            test::ScriptedUi ui;
            ProgramState st(tm.machine(), ui);
            if (!startUp(st)) ::_exit(2);
            // The Yes lets the move replace the user's SetName.bat.
            ui.answer(Answer::Yes, "SetName.bat is already in C:\\NEW\\");
            int events = 0;
            // Each UI event counts as one step; at the step-th the child kills itself, so the kill
            // lands just after that step.
            ui.onEvents = [&] {
                if (++events == step) ::kill(::getpid(), SIGKILL);
            };
            // Both kinds go to the same new folder, the last argument being true.
            const BackupMoveResult r = moveBackupFolders(st, ui, "C:\\NEW\\", "C:\\NEW\\", true);
            ::_exit(r.outcome == MoveOutcome::Moved ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        // Not killed means the move ended within fewer events than step; it must then have exited
        // 0, and this is the last round.
        if (!killed) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            completed = true;
        } else {
            // A killed move must have left its journal in the program folder for the next start to
            // find.
            EXPECT_TRUE(fs::exists(tm.program() / kMoveJournalName));
        }

        // A plain start of the real program finishes or undoes the interrupted move.
        const pid_t again = startProgram(tm.program(), {});
        EXPECT_EQ(waitFor(again), 0);
        const std::string said = test::readHostFile(tm.program() / "stderr.txt");

        // One folder holds every file as it was, and the settings name it for both kinds.
        const std::string ini = tm.read("prog/Tessaron.ini");
        // Whether the move ended up done is read from PathBak; PathCust must then name the same
        // folder.
        const bool inNew = ini.find("PathBak=C:\\NEW\\\r\n") != std::string::npos;
        EXPECT_NE(ini.find(inNew ? "PathCust=C:\\NEW\\\r\n" : "PathCust=C:\\BAK\\\r\n"), std::string::npos) << ini;
        EXPECT_NE(ini.find(inNew ? "PathBak=C:\\NEW\\\r\n" : "PathBak=C:\\BAK\\\r\n"), std::string::npos) << ini;
        for (const std::string& f : files) {
            EXPECT_EQ(test::readHostFile((inNew ? moved : bak) / f), contents[f]) << f;
            if (inNew) {
                EXPECT_FALSE(fs::exists(bak / f)) << f;
            } else if (f == "Cust01C.zip") {
                EXPECT_EQ(test::readHostFile(moved / f), contents[f]) << "the copy that was there stays";
            } else if (f == "SetName.bat") {
                EXPECT_TRUE(!fs::exists(moved / f) || test::readHostFile(moved / f) == usersSetName)
                    << "the user's, or gone as the user allowed";
            } else {
                EXPECT_FALSE(fs::exists(moved / f)) << f;
            }
        }
        // The recovery removes the journal and leaves no temporaries.
        EXPECT_FALSE(fs::exists(tm.program() / kMoveJournalName));
        EXPECT_EQ(ourFiles(tm.root()), std::vector<std::string>{});
        if (inNew) {
            test::ScriptedUi ui;
            // After a finished move, the Restore.bat in the new folder is still recognised as the
            // program's own.
            EXPECT_TRUE(isOurRestoreBatch(ui, test::readHostFile(moved / "Restore.bat")));
        }
        // A run that was never killed must have moved everything and reports no recovery.
        if (!killed) {
            EXPECT_TRUE(inNew);
            EXPECT_EQ(said.find("moving the backup files"), std::string::npos) << said;
            continue;
        }
        EXPECT_NE(said.find("Tessaron stopped while it was moving the backup files to C:\\NEW\\."), std::string::npos)
            << said;
        EXPECT_NE(said.find(inNew ? "The move has now been finished."
                                  : "The move has been undone; the backup files are back in C:\\BAK\\."),
                  std::string::npos)
            << said;
        (inNew ? finished : undone) = true;

        // Choosing the new folder again now works, asking only about the user's file.
        if (!inNew) {
            test::ScriptedUi ui;
            ProgramState st(tm.machine(), ui);
            ASSERT_TRUE(startUp(st));
            const bool usersStillThere = fs::exists(moved / "SetName.bat");
            if (usersStillThere) ui.answer(Answer::Yes, "SetName.bat is already in C:\\NEW\\");
            EXPECT_EQ(moveBackupFolders(st, ui, "C:\\NEW\\", "C:\\NEW\\", true).outcome, MoveOutcome::Moved);
            EXPECT_EQ(ui.messages.size(), usersStillThere ? 1u : 0u);
            for (const std::string& f : files) EXPECT_EQ(test::readHostFile(moved / f), contents[f]) << f;
            // The journal folder is cleared again, as before the fork, so the next round's child
            // does not find one set by this process.
            platform::setTemporaryJournalFolder({});
        }
    }
    // At least one step count must exceed the move's events, or the move was never seen to
    // complete.
    EXPECT_TRUE(completed) << "the move ran to its end once no kill came";
    EXPECT_TRUE(undone);
    EXPECT_TRUE(finished);
}

// The program killed alone, as a crash ends it: the tool writing its archive must
// die with it, or it finishes later and puts that archive over the next backup's.
TEST_F(KilledRun, ToolDiesWithTheProgramAndTheNextBackupRestores) {
    const fs::path bak = tm.drive('C') / "BAK";
    // Started alone, not killed as a group, to stand for a crash.
    const pid_t pid = startProgram(tm.program(), {"/s", "Killed"});
    pid_t tool = 0;
    // Waits until an archive temporary is in BAK and the program has a running child, taken as the
    // tool writing it.
    for (int i = 0; i < 60000 && tool == 0; ++i) {
        if (anyTemporaryIn(bak))
            if (const auto tools = childrenOf(pid); !tools.empty()) tool = tools.front();
        int status = 0;
        if (tool == 0 && ::waitpid(pid, &status, WNOHANG) == pid) break;
        if (tool == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Read before the kill: the program keeps its running tools listed in .tessaron.tools, each
    // line starting with a pid and a space.
    const std::string listed = test::readHostFile(tm.program() / ".tessaron.tools");
    ::kill(pid, SIGKILL);
    waitFor(pid);
    ASSERT_NE(tool, 0) << test::readHostFile(tm.program() / "stderr.txt");
    EXPECT_NE(listed.find(std::to_string(tool) + " "), std::string::npos) << "the running tool is listed: " << listed;
    // Long enough for the tool to finish the archive, had it lived on.
    EXPECT_TRUE(endsWithin(tool, 60000));
    EXPECT_FALSE(fs::exists(bak / "Backup00.lzh")) << "a tool of the killed run finished its archive";

    // A new backup and a restore of it must both work after the crash.
    const pid_t made = startProgram(tm.program(), {"/s", "New"});
    ASSERT_EQ(waitFor(made), 0) << test::readHostFile(tm.program() / "stderr.txt");
    const std::string archive = test::readHostFile(bak / "Backup00.lzh");
    ASSERT_FALSE(archive.empty());
    tm.write("c/WINDOWS/WIN.INI", "changed");
    const pid_t restored = startProgram(tm.program(), {"/r", "New"});
    EXPECT_EQ(waitFor(restored), 0) << test::readHostFile(tm.program() / "stderr.txt");
    EXPECT_EQ(tm.read("c/WINDOWS/WIN.INI"), "[windows]\r\n");
    // The restore leaves the new archive unchanged, so no late tool overwrote it.
    EXPECT_EQ(test::readHostFile(bak / "Backup00.lzh"), archive);
    expectNothingOfOursAndNothingLost();
}

// Programs that a run now gone listed (the program killed before its tools could
// be told to die with it) are ended by the next start, and only those: a pid that
// another process has taken since, and a live program's tool, are left alone.
TEST_F(KilledRun, StartEndsOnlyTheToolsOfARunThatIsGone) {
    // Each sleeper gets its own process group, so killing -pid at the end removes it.
    auto sleeper = [] {
        const pid_t p = ::fork();
        if (p == 0) {
            ::setpgid(0, 0);
            ::execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(p, p);
        return p;
    };
    // A child that has already exited and been reaped; its pid stands for a starter that is gone.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    waitFor(gone);
    // This test process stands for a run that still runs, named by its pid and real start time.
    const auto me = platform::processStartTime(::getpid());
    ASSERT_TRUE(me.has_value());
    struct Row {
        const char* what;
        bool startTimeMatches;
        bool starterGone;
        bool ended;
        pid_t pid = 0;
    } rows[] = {
        {"a tool of a run that is gone", true, true, true},
        {"its pid taken by another process since", false, true, false},
        {"a tool of a run that still runs", true, false, false},
    };
    std::string list;
    for (Row& r : rows) {
        r.pid = sleeper();
        const auto started = platform::processStartTime(r.pid);
        ASSERT_TRUE(started.has_value());
        // Each line is tool pid, tool start time, starter pid and starter start time. Row two adds
        // 1 to the start time, as if the pid belonged to another process since. Gone rows name the
        // reaped child with start time 1.
        list += std::to_string(r.pid) + " " + std::to_string(*started + (r.startTimeMatches ? 0 : 1)) + " " +
                (r.starterGone ? std::to_string(gone) + " 1" : std::to_string(::getpid()) + " " + std::to_string(*me)) +
                "\n";
    }
    tm.write("prog/.tessaron.tools", list);

    // The next start must end only row one's sleeper.
    startAgain();
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        int status = 0;
        // WNOHANG reaping tells whether the start ended the sleeper, without blocking on a live
        // one.
        const bool ended = ::waitpid(r.pid, &status, WNOHANG) == r.pid;
        EXPECT_EQ(ended, r.ended);
        if (ended) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            ::kill(-r.pid, SIGKILL);
            waitFor(r.pid);
        }
    }
    const std::string left = tm.read("prog/.tessaron.tools");
    // The ended tool's line is removed; the live run's tool stays listed.
    EXPECT_EQ(left.find(std::to_string(rows[0].pid) + " "), std::string::npos) << left;
    EXPECT_NE(left.find(std::to_string(rows[2].pid) + " "), std::string::npos) << left;
}

}  // namespace
}  // namespace tess
