// The demo machine that the README's run command works on: a backup and a restore
// through the real program and its DOS tools.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_machine.h"

namespace tess {
namespace {

namespace fs = std::filesystem;

int run(const fs::path& home, const std::string& args) {
    // Display variables are unset so the program runs without a window. The quotes keep a path
    // with spaces, such as Program Files, as one argument. Output is dropped and input comes from
    // /dev/null, so nothing can wait on a terminal.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TESSARON_HOME='" + home.string() + "' '" +
                            std::string(TESSARON_EXE) + "' " + args + " >/dev/null 2>&1 </dev/null";
    const int rc = std::system(cmd.c_str());
    // A run ended by a signal gives -1, which no expected exit status matches.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(DemoMachine, BacksUpAndRestoresItsSystemFiles) {
    test::TempMachine tm;  // only for its throw-away folder
    const fs::path demo = tm.root() / "demo";
    fs::copy(fs::path(TESSARON_SOURCE_DIR) / "examples" / "demo", demo, fs::copy_options::recursive);
    fs::create_directories(demo / "a");
    fs::create_directories(demo / "c" / "WINDOWS" / "TEMP");
    // TESSARON_HOME names the program folder inside the demo's drive C, and the backup archive is
    // looked for there too.
    const fs::path home = demo / "c" / "Program Files" / "Tessaron";
    const fs::path win = demo / "c" / "WINDOWS" / "WIN.INI";
    // Kept so that after the damage the restored WIN.INI can be compared byte for byte.
    const std::string original = test::readHostFile(win);

    ASSERT_EQ(run(home, "/s Before the change"), 0);
    const fs::path archive = home / "Backup00.lzh";
    ASSERT_TRUE(fs::exists(archive));
    // The archive's own test by the host's lha runs only where that tool is installed; without it
    // the check is skipped and the test still passes.
    if (std::system("command -v lha >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("lha t '" + archive.string() + "' >/dev/null 2>&1").c_str()), 0);
    }

    // WIN.INI is damaged so that the restore of the same description has something to put back.
    test::writeHostFile(win, "[windows]\r\nbroken\r\n");
    ASSERT_EQ(run(home, "/r Before the change"), 0);
    EXPECT_EQ(test::readHostFile(win), original);
    // The restore also leaves a Wininit.ini with a [rename] section, the Windows 9x way to replace
    // files at the next start.
    EXPECT_NE(test::readHostFile(demo / "c" / "WINDOWS" / "Wininit.ini").find("[rename]"), std::string::npos);
}

}  // namespace
}  // namespace tess
