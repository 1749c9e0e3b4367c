/*
 * Tests fitPath, which shortens a backslash path to a width measured by a given function. Folders
 * after the root give way, from the left, to one " ..." until the text fits. The file name is
 * never dropped, and text without folders is left alone.
 */
#include "util/fit_path.h"

#include <gtest/gtest.h>

namespace tess {
namespace {

// One pixel per character keeps the expected results readable.
int chars(const std::string& s) { return static_cast<int>(s.size()); }

TEST(FitPath, DropsWholeFoldersAfterTheRootUntilTheTextFits) {
    struct Case {
        const char* path;
        int width;
        const char* expected;
    };
    const std::string path = "C:\\WINDOWS\\SYSTEM\\DRIVERS\\VMM32.VXD";  // 35 characters
    // The 35 characters do not fit 34 plus the margin, so WINDOWS becomes " ..." (32 characters).
    // At 31, SYSTEM goes too (25 characters). At 24, DRIVERS also goes (17 characters).
    const Case cases[] = {
        {"C:\\WINDOWS\\SYSTEM\\DRIVERS\\VMM32.VXD", 35 + kFitMarginLabel, "C:\\WINDOWS\\SYSTEM\\DRIVERS\\VMM32.VXD"},
        {"C:\\WINDOWS\\SYSTEM\\DRIVERS\\VMM32.VXD", 34 + kFitMarginLabel, "C:\\ ...\\SYSTEM\\DRIVERS\\VMM32.VXD"},
        {"C:\\WINDOWS\\SYSTEM\\DRIVERS\\VMM32.VXD", 31 + kFitMarginLabel, "C:\\ ...\\DRIVERS\\VMM32.VXD"},
        {"C:\\WINDOWS\\SYSTEM\\DRIVERS\\VMM32.VXD", 24 + kFitMarginLabel, "C:\\ ...\\VMM32.VXD"},
        // Nothing left to drop: the file name stays even when too wide.
        {"C:\\WINDOWS\\SYSTEM\\DRIVERS\\VMM32.VXD", 5, "C:\\ ...\\VMM32.VXD"},
        {"C:\\AUTOEXEC.BAT", 5, "C:\\AUTOEXEC.BAT"},
        {"Copying Files...", 5, "Copying Files..."},
    };
    for (const Case& c : cases) {
        const std::string got = fitPath(c.path, c.width, kFitMarginLabel, chars);
        EXPECT_EQ(got, c.expected) << c.path << " in " << c.width;
        // Later drops widen the one gap instead of adding another marker.
        EXPECT_EQ(got.find(" ..."), got.rfind(" ...")) << "at most one \" ...\"";
    }
    // With width 29 and the other margin, the 32-character form is too wide but the 25-character
    // one fits.
    EXPECT_EQ(fitPath(path, 29, kFitMarginOther, chars), "C:\\ ...\\DRIVERS\\VMM32.VXD");
}

}  // namespace
}  // namespace tess
