/*
 * FirstRunModel holds the fields of the first-run or describe-again dialog: the system folder,
 * floppy folder, Windows directory and machine folder. takeFrom prefills them from an existing
 * machine, and the text getters return resource strings for the dialog. save trims the fields and
 * expands home in the folders, builds a MachineDescription and checks it. It shows one message for
 * the problem the check reports and writes the machine ini only when the check passes, returning
 * false on any failure.
 */
#include "operations/first_run.h"

#include "platform/machine.h"
#include "platform/machine_description.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"
#include "util/ui.h"

namespace tess {

namespace fs = std::filesystem;

// machineFolder starts at the platform default; the other fields keep their defaults until
// takeFrom or the user fills them.
FirstRunModel::FirstRunModel(Ui& ui, fs::path programFolder)
    : machineFolder(platform::kDefaultMachineFolder), ui_(ui), programFolder_(std::move(programFolder)) {}

std::string FirstRunModel::driveYLine() const { return Res(ui_, sid::FirstRunDriveYLine); }
std::string FirstRunModel::machineFolderLine() const { return Res(ui_, sid::FirstRunMachineFolderLine); }
std::string FirstRunModel::floppyLine() const { return Res(ui_, sid::FirstRunFloppyLine); }
std::string FirstRunModel::diskImageLine() const { return Res(ui_, sid::FirstRunDiskImageLine); }

std::string FirstRunModel::chooseImageTitle(char letter) const {
    return Res(ui_, sid::FirstRunChooseImage, {{"|1", std::string(1, letter) + ":"}});
}

std::string FirstRunModel::imageFilter(char letter) const {
    // Letter 'A' gets the floppy image filter; every other letter gets the disk image filter.
    return Res(ui_, letter == 'A' ? sid::FirstRunFloppyImageFilter : sid::FirstRunDiskImageFilter);
}

std::string FirstRunModel::title() const { return Res(ui_, sid::FirstRunTitle); }

std::string FirstRunModel::intro() const {
    return Res(ui_, firstStart ? sid::FirstRunIntro : sid::DescribeAgainIntro, {{"|1", programFolder_.string()}});
}

// Nothing is taken when drive C is missing or hostOnly. The Windows directory and the machine
// folder are taken only when they are on C: and longer than three characters; e.g. "C:\WINDOWS" is
// accepted, while "C:\" and "D:\WIN" are not. The floppy folder is taken whenever drive A exists.
void FirstRunModel::takeFrom(const platform::Machine& machine) {
    const platform::Drive* c = machine.drive('C');
    if (!c || c->hostOnly) return;
    systemFolder = c->host.string();
    const std::string& dir = machine.windowsDirectory();
    if (dir.size() > 3 && (dir[0] == 'C' || dir[0] == 'c') && dir[1] == ':') windowsDir = dir;
    if (const platform::Drive* a = machine.drive('A')) floppyFolder = a->host.string();
    // The folder in use, named or by the default rule, so that saving unchanged keeps it.
    std::string inUse = machine.machineFolderDos();
    if (inUse.size() > 3 && (inUse[0] == 'C' || inUse[0] == 'c') && inUse[1] == ':') {
        // A trailing backslash is dropped, so "C:\TESS\" is stored as "C:\TESS".
        if (inUse.back() == '\\') inUse.pop_back();
        machineFolder = inUse;
    }
}

bool FirstRunModel::save() {
    platform::MachineDescription d;
    d.systemDrive = platform::expandHome(trimAll(systemFolder));
    d.floppyDrive = platform::expandHome(trimAll(floppyFolder));
    d.windowsDir = trimAll(windowsDir);
    d.machineFolder = trimAll(machineFolder);
    int problem = 0;
    // The default arguments name the system drive and the Windows directory; the cases whose
    // messages name something else replace them.
    ResArgs args{{"|1", d.systemDrive.string()}, {"|2", d.windowsDir}};
    std::string why;
    switch (platform::checkDescription(d, &why)) {
        case platform::DescriptionProblem::None: break;
        case platform::DescriptionProblem::NoSystemFolder: problem = sid::FirstRunNoSystemFolder; break;
        case platform::DescriptionProblem::NoWindowsFolder: problem = sid::FirstRunNoWindowsFolder; break;
        case platform::DescriptionProblem::NoFloppyFolder:
            problem = sid::FirstRunNoFloppyFolder;
            args = {{"|1", d.floppyDrive.string()}};
            break;
        case platform::DescriptionProblem::UnusableName: problem = sid::FirstRunUnusableName; break;
        case platform::DescriptionProblem::BadDiskImage:
            problem = sid::FirstRunBadDiskImage;
            args = {{"|1", d.systemDrive.string()}, {"|2", why}};
            break;
        case platform::DescriptionProblem::BadMachineFolder:
            problem = sid::FirstRunBadMachineFolder;
            args = {{"|1", d.machineFolder}};
            break;
    }
    // problem stays 0 when the check reports None.
    if (problem) {
        ui_.message(Res(ui_, problem, args), title(), Buttons::Ok, Icon::Exclamation);
        return false;
    }
    // An error value from writeMachineIni means the file was not written; its description goes
    // into the message.
    if (auto e = platform::writeMachineIni(programFolder_, d)) {
        ui_.message(Res(ui_, sid::FirstRunNotWritten, {{"|1", e->description}}), title(), Buttons::Ok,
                    Icon::Critical);
        return false;
    }
    return true;
}

}  // namespace tess
