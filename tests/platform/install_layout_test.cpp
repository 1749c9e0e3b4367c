/*
 * Tests how the program picks its writable folder and where it finds its DOS tool, manual and
 * licence, for both a build and an installed package. chooseProgramFolder prefers TESSARON_HOME,
 * then a usable executable folder, then a tessaron folder in an absolute XDG data home or in
 * home's .local/share. It makes that last kind of folder owner-only when it first creates it. The
 * lookup tests copy the installed layout under a temporary root with under(), so that a file
 * placed there is found ahead of the real installed folders and the source tree.
 */
#include "platform/install_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::TempMachine;

// A copy of the installed folders under root, as an unpacked package lays them out.
fs::path under(const fs::path& root, const fs::path& installed) { return root / installed.relative_path(); }

// The rows go down the order of preference, and each later row drops the choice that the row
// before it took.
TEST(ProgramFolderChoice, FollowsHomeThenExecutableThenDataHome) {
    TempMachine tm;
    const fs::path exe = tm.root() / "bin";
    const std::string home = (tm.root() / "home").string();
    const std::string xdg = (tm.root() / "data").string();
    // Each row gives chooseProgramFolder's inputs: exeUsable says whether the executable's folder
    // may be used, and expected is the folder it should return.
    struct Case {
        const char* what;
        std::string tessaronHome;
        bool exeUsable;
        std::string xdgDataHome;
        std::string home;
        fs::path expected;
    } cases[] = {
        {"TESSARON_HOME wins", (tm.root() / "th").string(), false, xdg, home, tm.root() / "th"},
        {"a usable executable folder", "", true, xdg, home, exe},
        {"installed: XDG_DATA_HOME", "", false, xdg, home, tm.root() / "data" / "tessaron"},
        {"installed: relative XDG_DATA_HOME is ignored", "", false, "rel/data", home,
         tm.root() / "home" / ".local" / "share" / "tessaron"},
        {"installed: no XDG_DATA_HOME", "", false, "", home, tm.root() / "home" / ".local" / "share" / "tessaron"},
        {"nowhere to go", "", false, "", "", fs::path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing both candidate folders before each row means a row that lands on one must
        // create it again, so created is checked afresh.
        fs::remove_all(tm.root() / "data");
        fs::remove_all(tm.root() / "home");
        const ProgramFolder pf = chooseProgramFolder(c.tessaronHome, exe, c.exeUsable, c.xdgDataHome, c.home);
        EXPECT_EQ(pf.folder, c.expected);
        // created is expected only when neither TESSARON_HOME nor the executable folder was taken
        // and a folder was found; for example, "nowhere to go" expects an empty path and therefore
        // false.
        const bool madeHere = c.tessaronHome.empty() && !c.exeUsable && !c.expected.empty();
        EXPECT_EQ(pf.created, madeHere);
        if (madeHere) {
            EXPECT_TRUE(fs::is_directory(c.expected));
            // Only the permission bits are compared: the owner gets read, write and execute, and
            // group and others get nothing.
            EXPECT_EQ(fs::status(c.expected).permissions() & fs::perms::all, fs::perms::owner_all);
        }
    }
}

// The second call finds the folder that the first call made, so it reports created as false but
// returns the same path.
TEST(ProgramFolderChoice, OnlyTheFirstStartMakesTheFolder) {
    TempMachine tm;
    const std::string xdg = (tm.root() / "data").string();
    EXPECT_TRUE(chooseProgramFolder("", tm.root() / "bin", false, xdg, "").created);
    const ProgramFolder again = chooseProgramFolder("", tm.root() / "bin", false, xdg, "");
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.folder, tm.root() / "data" / "tessaron");
}

TEST(InstallLayout, FindsTheToolBesideTheProgramThenInTheInstalledFolder) {
    TempMachine tm;
    const InstallFolders inst = installFolders();
    const fs::path root = tm.root() / "pkg";
    // bin and tools keep their installed positions relative to each other, only moved under root.
    const fs::path bin = under(root, inst.binaries);
    const fs::path tools = under(root, inst.tools);
    fs::create_directories(bin);

    // Nothing anywhere: the executable's folder, where a build puts it.
    if (!fs::exists(inst.tools / "tessaron-dos")) {
        // This check runs only when the tool is not really installed on this host, since an
        // installed copy would be found instead of bin.
        EXPECT_EQ(dosToolFolder(bin), bin);
    }
    test::writeHostFile(tools / "tessaron-dos", "tool");
    // With only the packaged copy present, the tools folder is returned, and it is compared in
    // lexically normal form.
    EXPECT_EQ(dosToolFolder(bin), tools.lexically_normal());
    test::writeHostFile(bin / "tessaron-dos", "tool");
    // A copy beside the executable is preferred over the tools folder.
    EXPECT_EQ(dosToolFolder(bin), bin);
}

TEST(InstallLayout, FindsTheManualInstalledElseInTheSourceTree) {
    TempMachine tm;
    const InstallFolders inst = installFolders();
    const fs::path root = tm.root() / "pkg";
    const fs::path bin = under(root, inst.binaries);
    fs::create_directories(bin);

    // The manual in the source tree is the fallback when no installed manual has an index.html.
    const fs::path source = fs::path(TESSARON_SOURCE_DIR) / "docs" / "manual";
    const bool installed = fs::exists(inst.manual / "index.html");
    EXPECT_EQ(manualFolder(bin), installed ? inst.manual : source.lexically_normal());
    // Whichever folder is chosen must really hold the index page.
    EXPECT_TRUE(fs::exists(manualFolder(bin) / "index.html"));

    // A manual in the unpacked copy is then preferred over both the installed manual and the
    // source one.
    test::writeHostFile(under(root, inst.manual) / "index.html", "<html></html>");
    EXPECT_EQ(manualFolder(bin), under(root, inst.manual).lexically_normal());
}

// The licence the About box names: the package's copyright file where the package
// put it, else the source tree's LICENSE.
TEST(InstallLayout, FindsTheLicenceTheProgramShipsWith) {
    TempMachine tm;
    const InstallFolders inst = installFolders();
    const fs::path root = tm.root() / "pkg";
    const fs::path bin = under(root, inst.binaries);
    fs::create_directories(bin);

    const fs::path installed = inst.manual.parent_path() / "copyright";
    const fs::path source = fs::path(TESSARON_SOURCE_DIR) / "LICENSE";
    EXPECT_EQ(licenceFile(bin), fs::exists(installed) ? installed : source.lexically_normal());
    EXPECT_TRUE(fs::is_regular_file(licenceFile(bin)));

    const fs::path unpacked = under(root, inst.manual.parent_path()) / "copyright";
    test::writeHostFile(unpacked, "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n");
    // Only the unpacked file's location matters here, not its contents.
    EXPECT_EQ(licenceFile(bin), unpacked.lexically_normal());
    // The package ships it there (its prefix is /usr).
    const fs::path prefix = inst.binaries.parent_path();
    const std::string shipped = "/usr/" + installed.lexically_relative(prefix).string();
    const std::string files = test::readHostFile(fs::path(TESSARON_SOURCE_DIR) / "packaging" / "package-files.txt");
    // The trailing newline stops a longer listed path that merely begins with shipped from
    // matching.
    EXPECT_NE(files.find(shipped + "\n"), std::string::npos) << shipped;
}

}  // namespace
}  // namespace tess::platform
