// The real program on a real X server: a system backup made with the keyboard
// through the main window's menu ends as an archive and a catalogue record.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "operations/startup.h"
#include "platform/machine.h"
#include "settings/state.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

namespace tess {
namespace {

namespace fs = std::filesystem;

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Waits for the one visible window (the splash has gone by then), remembers its
// idle caption, presses Alt+A then B, waits for the archive and the caption to
// come back, and leaves by Alt+A then X; the program's exit status is the driver's.
constexpr const char* kDriver = R"sh(set -u
"$EXE" & pid=$!
for i in $(seq 300); do
  ids=$(xdotool search --onlyvisible --name Tessaron 2>/dev/null || true)
  [ -n "$ids" ] && [ "$(echo "$ids" | wc -l)" -eq 1 ] && break
  sleep 0.1
done
[ -n "$ids" ] || { echo "no window"; kill $pid; exit 71; }
wid=$ids
sleep 0.5
idle=$(xdotool getwindowname "$wid")
xdotool windowfocus --sync "$wid"
xdotool key alt+a
sleep 0.3
xdotool key b
for i in $(seq 600); do
  [ -f "$ARCHIVE" ] && [ "$(xdotool getwindowname "$wid")" = "$idle" ] && break
  sleep 0.1
done
[ -f "$ARCHIVE" ] || { echo "no archive"; kill $pid; exit 72; }
# A key pressed while the window is still settling can be lost: ask again.
for try in 1 2 3; do
  xdotool windowfocus --sync "$wid" 2>/dev/null
  xdotool key alt+a
  sleep 0.3
  xdotool key x
  for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null || break
done
kill -0 $pid 2>/dev/null && { echo "still running after Exit"; kill $pid; exit 73; }
wait $pid
)sh";

TEST(WindowOnX, SystemBackupThroughTheActionMenu) {
    if (!have("xvfb-run") || !have("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
    test::TempMachine tm;  // only for its throw-away folder
    const fs::path demo = tm.root() / "demo";
    fs::copy(fs::path(TESSARON_SOURCE_DIR) / "examples" / "demo", demo, fs::copy_options::recursive);
    fs::create_directories(demo / "a");
    fs::create_directories(demo / "c" / "WINDOWS" / "TEMP");
    const fs::path home = demo / "c" / "Program Files" / "Tessaron";
    const fs::path archive = home / "Backup00.lzh";
    const fs::path driver = tm.root() / "driver.sh";
    std::ofstream(driver) << kDriver;

    // The test runner's offscreen platform must not reach the program; the X and font
    // libraries keep caches to the end, which the leak checker would report.
    const std::string cmd = "cd '" + home.string() + "' && env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 TESSARON_HOME='" +
                            home.string() + "' EXE='" + TESSARON_EXE + "' ARCHIVE='" + archive.string() +
                            "' timeout 120 xvfb-run -a sh '" + driver.string() + "' > '" +
                            (tm.root() / "driver.log").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0)
        << "status " << rc << "\n" << test::readHostFile(tm.root() / "driver.log");
    ASSERT_TRUE(fs::exists(archive));
    EXPECT_GT(fs::file_size(archive), 0u);

    // The catalogue as the program reads it at its next start.
    std::vector<std::string> problems;
    platform::Machine machine = platform::Machine::load(home, problems);
    ASSERT_TRUE(problems.empty());
    test::ScriptedUi ui;
    ProgramState st(machine, ui);
    ASSERT_TRUE(startUp(st));
    ASSERT_EQ(st.cat.order.size(), 1u);
    const auto& rec = st.cat.records[st.cat.order[0]];
    EXPECT_FALSE(rec.Desc.empty());
    EXPECT_NE(test::readHostFile(home / "Tessaron.ini").find(rec.Desc), std::string::npos);
}

}  // namespace
}  // namespace tess
