#pragma once
// The first start in a new program folder: the user names the host folders of the
// Windows 9x machine's drive C: (with its Windows folder) and, if there is one, of
// its diskette drive A:; saving checks them and writes machine.ini.

#include <filesystem>
#include <string>

namespace tess {

class Ui;

class FirstRunModel {
public:
    FirstRunModel(Ui& ui, std::filesystem::path programFolder);

    std::string title() const;
    std::string intro() const;

    std::string systemFolder;  // host folder of C:
    std::string windowsDir = "C:\\WINDOWS";
    std::string floppyFolder;  // host folder of A:, empty for none

    // Checks the folders and writes machine.ini; a problem is shown and the
    // answer is false, so that the page stays open.
    bool save();

private:
    Ui& ui_;
    std::filesystem::path programFolder_;
};

}  // namespace tess
