/*
 * Tests the first-run page model, FirstRunModel. Each test sets its text fields: system folder,
 * Windows directory, diskette folder and machine folder. It then calls save(), which checks them,
 * reports each problem through the scripted UI and writes machine.ini in the program folder only
 * once every field passes. The written file is then read back, as text or through
 * platform::Machine::load, to confirm what reached the machine. The tests cover host folders, disk
 * images, paths under the home folder, and describing an existing machine again through takeFrom.
 * In that last case, entries the page never asks about must survive the save.
 */
#include "operations/first_run.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/machine.h"
#include "platform/qemu_export.h"
#include "support/disk_images.h"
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
    // The model is built on the scripted UI and the empty program folder. Its intro names that
    // folder so the user sees where machine.ini will go.
    FirstRunModel model(ui, prog);
    EXPECT_NE(model.intro().find(prog.string()), std::string::npos);

    // No c95 folder exists, so this first save fails on drive C: itself, giving texts()[0].
    model.systemFolder = (tm.root() / "c95").string();
    EXPECT_FALSE(model.save());
    // The blanks around the path are tolerated: the ini checked below holds the path without them.
    model.systemFolder = "  " + (tm.root() / "c98").string() + " ";  // blanks of a paste
    // Only Windows/WIN.INI exists under c98, so C:\WIN98 is not found there and the second save
    // fails on the Windows directory.
    model.windowsDir = "C:\\WIN98";
    EXPECT_FALSE(model.save());
    model.windowsDir = "C:\\WINDOWS";
    // With C: and the Windows directory right, the missing floppy folder is the one problem left
    // for the third save.
    model.floppyFolder = (tm.root() / "floppy").string();
    EXPECT_FALSE(model.save());
    // Each failed save adds exactly one text, so three saves give three messages in order.
    ASSERT_EQ(ui.texts().size(), 3u);
    EXPECT_EQ(ui.texts()[0], "The folder of drive C: \"" + (tm.root() / "c95").string() +
                                 "\" does not exist. Name the host folder that holds the Windows drive.");
    EXPECT_NE(ui.texts()[1].find("There is no folder C:\\WIN98 in"), std::string::npos) << ui.texts()[1];
    EXPECT_NE(ui.texts()[2].find("The folder of drive A: \"" + (tm.root() / "floppy").string()), std::string::npos);
    // None of the failed saves may have left a partial machine.ini behind.
    EXPECT_FALSE(std::filesystem::exists(prog / "machine.ini"));

    // An empty diskette field means no A: drive at all, which is checked below by the absence of
    // an "A = " line.
    model.floppyFolder.clear();
    EXPECT_TRUE(model.save());
    const std::string ini = test::readHostFile(prog / "machine.ini");
    EXPECT_NE(ini.find("\r\nC = " + (tm.root() / "c98").string() + ", fixed\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\r\nPlatform = 9x\r\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("\r\nA = "), std::string::npos) << ini;
    // The successful save adds no further message.
    EXPECT_EQ(ui.texts().size(), 3u);
}

// C: may be a disk image: it is refused, with the machine's reason, until it holds
// a FAT partition with the Windows folder, then written as a fixed-image drive.
TEST(FirstRun, ADiskImageIsDriveCOnceItHoldsTheWindowsFolder) {
    test::TempMachine tm;
    const auto prog = tm.root() / "fresh";
    std::filesystem::create_directories(prog);
    // One MiB of zero bytes holds neither a partition table nor a FAT, which gives the first
    // refusal reason.
    test::writeHostFile(tm.root() / "blank.img", std::string(1 << 20, '\0'));
    const auto disk = tm.root() / "win98.img";
    // The disk has 131072 sectors and one partition starting at sector 2048 with 65536 sectors,
    // but no WINDOWS folder yet, so it is refused second.
    test::makeMbrDisk(disk, 131072, {{0x06, 2048, 65536, false, "WIN98"}});
    // mtools addresses the partition at byte offset 2048 * 512, where makeMbrDisk placed it.
    const std::string spec = test::mtoolsImage(disk, 2048 * 512);
    test::ScriptedUi ui;
    FirstRunModel model(ui, prog);
    // The file filter for C: offers hard-disk formats such as qcow2 and vmdk, while the one for A:
    // offers .ima and no qcow2.
    EXPECT_NE(model.imageFilter('C').find("*.qcow2"), std::string::npos);
    EXPECT_NE(model.imageFilter('C').find("*.vmdk"), std::string::npos);
    EXPECT_NE(model.imageFilter('A').find("*.ima"), std::string::npos);
    EXPECT_EQ(model.imageFilter('A').find("*.qcow2"), std::string::npos);

    model.systemFolder = (tm.root() / "blank.img").string();
    EXPECT_FALSE(model.save());
    model.systemFolder = disk.string();
    EXPECT_FALSE(model.save());
    ASSERT_EQ(ui.texts().size(), 2u);
    EXPECT_NE(ui.texts()[0].find("The disk image \"" + (tm.root() / "blank.img").string() + "\" cannot be drive C:."),
              std::string::npos)
        << ui.texts()[0];
    EXPECT_NE(ui.texts()[0].find("holds neither a partition table nor a FAT file system"), std::string::npos)
        << ui.texts()[0];
    EXPECT_NE(ui.texts()[1].find("There is no folder C:\\WINDOWS in"), std::string::npos) << ui.texts()[1];
    EXPECT_FALSE(std::filesystem::exists(prog / "machine.ini"));

    std::vector<std::filesystem::path> images{disk};
    // An empty reason means QEMU can serve images, and only then is a qcow2 copy tested as well.
    const bool qemu = test::qemuServingUnavailable().empty();
    // The WINDOWS folder is made in the raw image before conversion, so the qcow2 copy holds it
    // too.
    ASSERT_EQ(test::shell(std::string(test::kMtoolsEnv) + "mmd " + spec + " ::/WINDOWS").second, 0);
    if (qemu) {
        images.push_back(tm.root() / "win98.qcow2");
        test::convertImage(disk, "qcow2", images.back());
    }
    for (const auto& image : images) {
        SCOPED_TRACE(image.string());
        model.systemFolder = image.string();
        EXPECT_TRUE(model.save());
        const std::string ini = test::readHostFile(prog / "machine.ini");
        // A disk image is written as kind "fixed-image", unlike the "fixed" kind of a host folder.
        EXPECT_NE(ini.find("\r\nC = " + image.string() + ", fixed-image\r\n"), std::string::npos) << ini;
        EXPECT_EQ(ini.find("\r\nTMP = "), std::string::npos) << "staging stays on the host: " << ini;
        std::vector<std::string> problems;
        // The written ini must load without problems and report C: as a disk image.
        const auto m = platform::Machine::load(prog, problems);
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_TRUE(m.isDiskImage('C'));
    }
    EXPECT_EQ(ui.texts().size(), 2u);
    // This ends any raw exports the loaded machines started for the qcow2 image.
    platform::stopRawExports();
}

TEST(FirstRun, HomeFolderImageFloppyAndTheProgramFolderOnTheMachine) {
    test::TempMachine tm;
    const auto prog = tm.root() / "fresh";
    std::filesystem::create_directories(prog);
    tm.write("home/vm/c/WINDOWS/WIN.INI", "[windows]\r\n");
    // HOME is saved and then pointed into the temporary tree so that "~/vm/c" resolves there; it
    // is restored before the machine is loaded.
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", (tm.root() / "home").c_str(), 1);
    test::ScriptedUi ui;
    FirstRunModel model(ui, prog);
    // Before any input, the machine folder is proposed on drive C:.
    EXPECT_EQ(model.machineFolder, "C:\\TESSARON");  // proposed on the boot drive
    for (const std::string& line : {model.driveYLine(), model.machineFolderLine(), model.floppyLine()})
        EXPECT_FALSE(line.empty());
    model.systemFolder = "~/vm/c";
    model.floppyFolder = "~/vm/rescue.img";  // made by the first format
    model.machineFolder = "D:\\TESSARON";
    // The only error is the machine folder on D:, and its message names that folder.
    EXPECT_FALSE(model.save());
    ASSERT_EQ(ui.texts().size(), 1u);
    EXPECT_NE(ui.texts()[0].find("D:\\TESSARON"), std::string::npos) << ui.texts()[0];
    model.machineFolder = "C:\\Tools\\Tessaron";
    EXPECT_TRUE(model.save());
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");

    std::vector<std::string> problems;
    platform::Machine m = platform::Machine::load(prog, problems);
    EXPECT_TRUE(problems.empty());
    // The saved drive paths are the expanded home paths, so the load after HOME is restored still
    // finds them.
    EXPECT_EQ(m.drive('C')->host, tm.root() / "home" / "vm" / "c");
    EXPECT_TRUE(m.isImage('A'));
    EXPECT_EQ(m.drive('A')->host, tm.root() / "home" / "vm" / "rescue.img");
    // machineFolderDos returns the folder with a trailing backslash.
    EXPECT_EQ(m.machineFolderDos(), "C:\\Tools\\Tessaron\\");
}

// Described again later (the menu, --setup): the page starts from machine.ini as it
// is, and saving it keeps what it did not ask about.
TEST(FirstRun, ALaterDescriptionStartsFromTheMachineAndKeepsWhatItDidNotAsk) {
    test::TempMachine tm;
    std::filesystem::create_directories(tm.root() / "d");
    // A D: drive is added before the Z: line, and ProgramFolder and Restart entries before
    // Platform; the page asks about none of these.
    std::string ini = test::readHostFile(tm.program() / "machine.ini");
    ini.insert(ini.find("Z = /"), "D = " + (tm.root() / "d").string() + ", fixed, DATA\r\n");
    ini.insert(ini.find("Platform ="), "ProgramFolder = C:\\TOOLS\\TESS\r\nRestart = virsh reboot win98\r\n");
    test::writeHostFile(tm.program() / "machine.ini", ini);
    // The reload makes tm.machine() reflect the edited file before takeFrom reads it.
    tm.reload();

    test::ScriptedUi ui;
    FirstRunModel model(ui, tm.program());
    // With firstStart false, the intro drops its "first start" wording but still names the program
    // folder.
    model.firstStart = false;
    // takeFrom fills every field from the loaded machine, including the machine folder taken from
    // ProgramFolder.
    model.takeFrom(tm.machine());
    EXPECT_EQ(model.systemFolder, tm.drive('C').string());
    EXPECT_EQ(model.windowsDir, "C:\\WINDOWS");
    EXPECT_EQ(model.floppyFolder, tm.drive('A').string());
    EXPECT_EQ(model.machineFolder, "C:\\TOOLS\\TESS");
    const std::string intro = model.intro();
    EXPECT_EQ(intro.find("first start"), std::string::npos) << intro;
    EXPECT_NE(intro.find(tm.program().string()), std::string::npos) << intro;

    // Without the diskette drive now: A: goes, D: and the restart command stay.
    model.floppyFolder.clear();
    // The save rewrites machine.ini, so the reload below shows what it kept and what it dropped.
    ASSERT_TRUE(model.save());
    tm.reload();
    const platform::Machine& m = tm.machine();
    EXPECT_EQ(m.drive('A'), nullptr);
    ASSERT_NE(m.drive('D'), nullptr);
    EXPECT_EQ(m.drive('D')->host, tm.root() / "d");
    EXPECT_EQ(m.drive('D')->label, "DATA");
    EXPECT_EQ(m.drive('C')->host, tm.drive('C'));
    EXPECT_EQ(m.restartCommand(), "virsh reboot win98");
    EXPECT_EQ(m.machineFolderDos(), "C:\\TOOLS\\TESS\\");
    EXPECT_FALSE(m.isNT());
    // This save succeeded without producing any message.
    EXPECT_TRUE(ui.texts().empty());

    // The default machine has no C: to start from: the fields stay as proposed.
    const auto fresh = tm.root() / "fresh";
    std::filesystem::create_directories(fresh);
    std::vector<std::string> problems;
    // Loading an empty folder yields the default machine, which has no C: drive.
    const platform::Machine defaultMachine = platform::Machine::load(fresh, problems);
    FirstRunModel first(ui, fresh);
    first.takeFrom(defaultMachine);
    EXPECT_EQ(first.systemFolder, "");
    EXPECT_EQ(first.floppyFolder, "");
    EXPECT_EQ(first.machineFolder, "C:\\TESSARON");
    // The new model keeps its default firstStart, so its intro speaks of the first start.
    EXPECT_NE(first.intro().find("first start"), std::string::npos);
}

}  // namespace
}  // namespace tess
