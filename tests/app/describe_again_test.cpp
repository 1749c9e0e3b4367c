// The real program on a real X server: Action > Describe the Machine... and Save and
// Start write machine.ini and start the program again in the same process, which
// opens its main window on the machine as now described.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_machine.h"

namespace tess {
namespace {

namespace fs = std::filesystem;

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Opens the page with Alt+A, M, saves it as filled with Enter, then waits for a main
// window of the same process again and leaves by Alt+A, X. Prints "again" once the
// second main window is up; the exit status is the program's.
constexpr const char* kDriver = R"sh(set -u
mainWindow() {
  for i in $(seq 300); do
    ids=$(xdotool search --onlyvisible --name '^Tessaron$' 2>/dev/null || true)
    [ -n "$ids" ] && [ "$(echo "$ids" | wc -l)" -eq 1 ] && { echo "$ids"; return 0; }
    sleep 0.1
  done
  return 1
}
"$EXE" & pid=$!
wid=$(mainWindow) || { echo "no window"; kill $pid; exit 71; }
sleep 0.5
page=
for try in 1 2 3; do
  xdotool windowfocus --sync "$wid" 2>/dev/null
  xdotool key alt+a
  sleep 0.3
  xdotool key m
  for i in $(seq 50); do
    page=$(xdotool search --onlyvisible --name 'Describe the Windows 9x machine' 2>/dev/null | head -n 1)
    [ -n "$page" ] && break
    sleep 0.1
  done
  [ -n "$page" ] && break
done
[ -n "$page" ] || { echo "no page"; kill $pid; exit 72; }
sleep 0.3
xdotool windowfocus --sync "$page" 2>/dev/null
xdotool key Return
for i in $(seq 100); do grep -q '^Y = \., fixed, host' "$INI" && break; sleep 0.1; done
grep -q '^Y = \., fixed, host' "$INI" || { echo "machine.ini not written"; kill $pid; exit 73; }
# The first window goes with the old process image; the new one comes with the new.
for i in $(seq 100); do xdotool search --onlyvisible --name '^Tessaron$' 2>/dev/null | grep -qx "$wid" || break; sleep 0.1; done
kill -0 $pid 2>/dev/null || { echo "ended instead of starting again"; wait $pid; exit 74; }
wid=$(mainWindow) || { echo "no window after the new start"; kill $pid; exit 75; }
echo again
sleep 0.5
for try in 1 2 3; do
  xdotool windowfocus --sync "$wid" 2>/dev/null
  xdotool key alt+a
  sleep 0.3
  xdotool key x
  for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null || break
done
kill -0 $pid 2>/dev/null && { echo "still running after Exit"; kill $pid; exit 76; }
wait $pid
)sh";

TEST(WindowOnX, DescribingTheMachineAgainStartsTheProgramAgain) {
    if (!have("xvfb-run") || !have("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
    test::TempMachine tm;  // only for its throw-away folder
    const fs::path demo = tm.root() / "demo";
    fs::copy(fs::path(TESSARON_SOURCE_DIR) / "examples" / "demo", demo, fs::copy_options::recursive);
    fs::create_directories(demo / "a");
    fs::create_directories(demo / "c" / "WINDOWS" / "TEMP");
    const fs::path home = demo / "c" / "Program Files" / "Tessaron";
    const fs::path ini = home / "machine.ini";
    const std::string before = test::readHostFile(ini);
    const fs::path driver = tm.root() / "driver.sh";
    std::ofstream(driver) << kDriver;

    const std::string cmd = "cd '" + home.string() + "' && env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 TESSARON_HOME='" +
                            home.string() + "' EXE='" + TESSARON_EXE + "' INI='" + ini.string() +
                            "' timeout 120 xvfb-run -a sh '" + driver.string() + "' > '" +
                            (tm.root() / "driver.log").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    const std::string log = test::readHostFile(tm.root() / "driver.log");
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << "status " << rc << "\n" << log;
    EXPECT_NE(log.find("again"), std::string::npos) << log;

    // Saved as filled: the same drives, the Windows folder, and the comments kept.
    const std::string after = test::readHostFile(ini);
    EXPECT_NE(after, before);
    for (const std::string& kept : {std::string("; The demo machine: a small Windows 98 tree"),
                                    "C = " + (demo / "c").lexically_normal().string() + ", fixed",
                                    "A = " + (demo / "a").lexically_normal().string() + ", removable",
                                    std::string("Directory = C:\\WINDOWS"), std::string("Platform = 9x")})
        EXPECT_NE(after.find(kept), std::string::npos) << kept << "\n" << after;
}

}  // namespace
}  // namespace tess
