// The restore batch and the rescue diskette under DOS. The program, run headless, makes a
// real system backup on a throw-away machine whose tool folders hold our DOS PKUNZIP.EXE and
// LHA.EXE; then the system files are damaged and DOSBox runs the batch files the program
// wrote, with drive C: (and A:) mounted on the machine's drive folders.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

#include "operations/startup.h"
#include "options/rescue_disk.h"
#include "settings/state.h"
#include "support/dosbox.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

namespace tess::test {
namespace {

// The eight system files (host path below the machine root) and their contents.
std::map<std::string, std::string> systemFiles() {
    std::map<std::string, std::string> f;
    f["c/WINDOWS/SYSTEM.DAT"] = mixedBytes(11, 2'500'000);
    f["c/WINDOWS/USER.DAT"] = mixedBytes(12, 400'000);
    f["c/MSDOS.SYS"] = "[Paths]\r\nWinDir=C:\\WINDOWS\r\nWinBootDir=C:\\WINDOWS\r\n[Options]\r\nBootGUI=1\r\n";
    f["c/WINDOWS/PROTOCOL.INI"] = "[ndishlp$]\r\nDriverName=ndishlp$\r\n";
    f["c/WINDOWS/SYSTEM.INI"] = "[boot]\r\nshell=Explorer.exe\r\n[386Enh]\r\n";
    f["c/WINDOWS/WIN.INI"] = "[windows]\r\nload=\r\nrun=\r\n";
    f["c/AUTOEXEC.BAT"] = "@echo off\r\nSET TEMP=C:\\WINDOWS\\TEMP\r\n";
    f["c/CONFIG.SYS"] = "files=40\r\nbuffers=30\r\n";
    return f;
}

std::vector<std::string> crlfSplit(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class DosRestore : public ::testing::TestWithParam<int> {
protected:
    TempMachine tm;
    std::map<std::string, std::string> originals = systemFiles();
    std::string extractor;  // the DOS path Restore.bat should run

    void SetUp() override {
        const std::string why = dosboxMissing();
        if (!why.empty()) GTEST_SKIP() << why;
        for (const auto& [path, bytes] : originals) tm.write(path, bytes);
        // Backups and tools on the machine's own drive, where DOS finds them.
        fs::create_directories(tm.drive('C') / "TESSARON" / "BACKUP");
        fs::create_directories(tm.drive('C') / "TESSARON" / "LHA");
        fs::copy_file(dos16Program("PKUNZIP.EXE"), tm.drive('C') / "TESSARON" / "PKUNZIP.EXE");
        fs::copy_file(dos16Program("LHA.EXE"), tm.drive('C') / "TESSARON" / "LHA" / "LHA.EXE");
        tm.write("c/TESSARON/PKZIP.EXE", "only the host runs the compressor");
        tm.write("prog/Tessaron.ini", "[General]\r\nPathBak=C:\\TESSARON\\BACKUP\\\r\nPathZip=C:\\TESSARON\\\r\n"
                                      "PathLha=C:\\TESSARON\\LHA\\\r\nCompType=" + std::to_string(GetParam()) + "\r\n");
        extractor = GetParam() == 0 ? "C:\\TESSARON\\LHA\\LHA.EXE e /a1 /c1 /m1 " : "C:\\TESSARON\\PKUNZIP.EXE -o -Jhrs ";
    }

    int runProgram(const std::string& args) {
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TESSARON_HOME='" +
                                tm.program().string() + "' '" + TESSARON_EXE + "' " + args + " >/dev/null 2>&1 </dev/null";
        const int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    // A backup by the program, then every system file damaged and CONFIG.SYS gone.
    void backUpAndDamage() {
        ASSERT_EQ(runProgram("/s Before the damage"), 0);
        const std::string archive = GetParam() == 0 ? "Backup00.lzh" : "Backup00.zip";
        ASSERT_TRUE(fs::exists(findNoCase(tm.drive('C'), "TESSARON/BACKUP/" + archive)));
        for (const auto& [path, bytes] : originals) tm.write(path, "damaged");
        fs::remove(tm.root() / "c/CONFIG.SYS");
    }

    // Restore.bat as the program wrote it, made to run unattended: its two pauses become
    // remarks, and each extraction line leaves its output and a failed error level in a log.
    void unattendedRestoreBatch() {
        const fs::path bat = findNoCase(tm.drive('C'), "TESSARON/BACKUP/Restore.bat");
        const auto lines = crlfSplit(readHostFile(bat));
        std::string out;
        int pauses = 0, extractions = 0;
        for (const auto& l : lines) {
            if (lower(l) == "pause") {
                ++pauses;
                out += "rem " + l + "\r\n";
            } else if (l.rfind(extractor, 0) == 0) {
                ++extractions;
                out += l + " >> C:\\RESTORE.LOG\r\nif errorlevel 1 echo FAILED " + l.substr(l.rfind(' ') + 1) +
                       " >> C:\\RESTORE.LOG\r\n";
            } else {
                out += l + "\r\n";
            }
        }
        EXPECT_EQ(pauses, 2);
        EXPECT_EQ(extractions, 8) << "each system file is extracted by " << extractor << "\n" << readHostFile(bat);
        writeHostFile(bat, out);
    }

    void expectRestored() {
        const std::string log = readHostFile(findNoCase(tm.drive('C'), "RESTORE.LOG"));
        EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
        for (const auto& [path, bytes] : originals) {
            const std::string got = readHostFile(findNoCase(tm.root(), path));
            EXPECT_EQ(got.size(), bytes.size()) << path << "\n" << log;
            EXPECT_TRUE(got == bytes) << path << " was not restored\n" << log;
        }
        // Only what was there before, no temporary files left beside the restored ones.
        for (const char* folder : {"c", "c/WINDOWS"}) {
            for (const auto& e : fs::directory_iterator(tm.root() / folder)) {
                const std::string name = e.path().filename().string();
                EXPECT_NE(name.substr(0, 2), "TS") << name << " left in " << folder;
            }
        }
    }
};

TEST_P(DosRestore, RestoreBatchPutsBackTheSystemFiles) {
    backUpAndDamage();
    unattendedRestoreBatch();
    const DosBoxRun r = runDosBox({{'C', tm.drive('C')}}, {"c:", "cd \\TESSARON\\BACKUP", "call RESTORE.BAT"});
    std::cout << "[ DOSBOX   ] " << r.seconds << " s\n";
    ASSERT_EQ(r.status, 0) << r.log;
    expectRestored();
}

// The diskette's own start: AUTOEXEC.BAT sets the path to A:\ and asks; the answer "n" runs
// N.BAT from there, which changes to the backup folder and runs "restore rescue". ("y" would
// first run SYS, which DOSBox does not have.)
TEST_P(DosRestore, RescueDisketteRestoresTheNewestBackup) {
    backUpAndDamage();
    {
        ScriptedUi ui;
        ProgramState st(tm.machine(), ui);
        st.dosToolPath = TESSARON_DOS_TOOL;
        ASSERT_TRUE(startUp(st));
        ASSERT_EQ(WriteStartupFiles(st, ui, false), 0);
    }
    ASSERT_TRUE(fs::exists(findNoCase(tm.drive('A'), "N.BAT")));
    unattendedRestoreBatch();
    const DosBoxRun r = runDosBox({{'A', tm.drive('A')}, {'C', tm.drive('C')}}, {"a:", "call AUTOEXEC.BAT", "call n"});
    std::cout << "[ DOSBOX   ] " << r.seconds << " s\n";
    ASSERT_EQ(r.status, 0) << r.log;
    expectRestored();
}

INSTANTIATE_TEST_SUITE_P(Archivers, DosRestore, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Lha" : "Pkzip"; });

}  // namespace
}  // namespace tess::test
