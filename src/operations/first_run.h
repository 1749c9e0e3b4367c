#pragma once
// The first start in a new program folder (or later "tessaron --setup" or the main
// window's menu, filled from the machine described then): the user
// names the host folders of the Windows 9x machine's drive C: (a folder or a disk
// image file, with its Windows folder), if there is one its diskette drive A: (a
// folder or a floppy image file),
// and the program folder on the machine; saving checks them and writes machine.ini,
// keeping the comments of the one there. "~" names the home folder.

#include <filesystem>
#include <string>

namespace tess {

namespace platform {
class Machine;
}
class Ui;

class FirstRunModel {
public:
    FirstRunModel(Ui& ui, std::filesystem::path programFolder);

    std::string title() const;
    std::string intro() const;
    // One line each: what drive Y: is, what the program folder on the machine is for,
    // that A: may be a floppy image.
    std::string driveYLine() const;
    std::string machineFolderLine() const;
    std::string floppyLine() const;
    // That C: may be a disk image.
    std::string diskImageLine() const;

    // The file chooser of a drive's image: its title and its filter (Qt's
    // "Name (*.a *.b);;..." form): disk images for C:, floppy images for A:.
    std::string chooseImageTitle(char letter) const;
    std::string imageFilter(char letter) const;

    // Fills the fields from the machine described now: C:'s host folder, the Windows
    // folder when it lies on C:, A:'s folder or floppy image, and the program folder on
    // the machine in use (named or by the default rule) when it lies on C:. The default
    // machine (no C:) leaves them.
    void takeFrom(const platform::Machine& machine);
    // The first start in this program folder; the intro of a later call says nothing of it.
    bool firstStart = true;

    std::string systemFolder;  // host folder of C:, or the disk image holding it
    std::string windowsDir = "C:\\WINDOWS";
    std::string floppyFolder;  // host folder or floppy image of A:, empty for none
    std::string machineFolder;  // DOS folder on C:, proposed as C:\TESSARON

    // Checks the folders and writes machine.ini; a problem is shown and the
    // answer is false, so that the page stays open.
    bool save();

private:
    Ui& ui_;
    std::filesystem::path programFolder_;
};

}  // namespace tess
