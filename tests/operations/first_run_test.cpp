#include "operations/first_run.h"

#include <gtest/gtest.h>

#include "support/scripted_ui.h"
#include "support/temp_machine.h"

namespace tess {
namespace {

TEST(FirstRun, AProblemIsSaidAndNothingIsWrittenUntilTheFoldersAreRight) {
    test::TempMachine tm;
    const auto prog = tm.root() / "fresh";
    std::filesystem::create_directories(prog);
    tm.write("c98/Windows/WIN.INI", "[windows]\r\n");
    test::ScriptedUi ui;
    FirstRunModel model(ui, prog);
    EXPECT_NE(model.intro().find(prog.string()), std::string::npos);

    model.systemFolder = (tm.root() / "c95").string();
    EXPECT_FALSE(model.save());
    model.systemFolder = "  " + (tm.root() / "c98").string() + " ";  // blanks of a paste
    model.windowsDir = "C:\\WIN98";
    EXPECT_FALSE(model.save());
    model.windowsDir = "C:\\WINDOWS";
    model.floppyFolder = (tm.root() / "floppy").string();
    EXPECT_FALSE(model.save());
    ASSERT_EQ(ui.texts().size(), 3u);
    EXPECT_EQ(ui.texts()[0], "The folder of drive C: \"" + (tm.root() / "c95").string() +
                                 "\" does not exist. Name the host folder that holds the Windows drive.");
    EXPECT_NE(ui.texts()[1].find("There is no folder C:\\WIN98 in"), std::string::npos) << ui.texts()[1];
    EXPECT_NE(ui.texts()[2].find("The folder of drive A: \"" + (tm.root() / "floppy").string()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(prog / "machine.ini"));

    model.floppyFolder.clear();
    EXPECT_TRUE(model.save());
    const std::string ini = test::readHostFile(prog / "machine.ini");
    EXPECT_NE(ini.find("\r\nC = " + (tm.root() / "c98").string() + ", fixed\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\r\nPlatform = 9x\r\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("\r\nA = "), std::string::npos) << ini;
    EXPECT_EQ(ui.texts().size(), 3u);
}

}  // namespace
}  // namespace tess
