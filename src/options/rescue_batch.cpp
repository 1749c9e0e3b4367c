#include "options/rescue_batch.h"

#include <algorithm>

#include "platform/dos_tools.h"
#include "platform/files.h"
#include "platform/floppy_image.h"
#include "services/long_work.h"
#include "services/runner.h"
#include "settings/catalogue.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

// How the batch files are written, for COMMAND.COM of DOS 7 on the rescue diskette:
// - every line ends in CR LF, the last one included (crlfLinesOf relies on it);
// - every folder and program is named by its short 8.3 path (the machine's own
//   short names), so that no name needs quotes; a program the machine cannot name
//   stands alone, found through the current folder and PATH;
// - %1 is the backup name typed after RESTORE, or "rescue" from the diskette's
//   AUTOEXEC.BAT ("restore rescue"), or nothing; it is compared inside quotes so
//   that an empty %1 still makes a valid IF. It is kept in %tsname% (SetName.bat
//   sets it to the newest backup), the file found in %tsfile%; both are cleared
//   at :end;
// - DOS keeps the first eight letters of a label: ours differ within them.

namespace tess {

namespace {

// The slots of the system-file table, as initSystemFiles fills them.
enum SystemFileSlot {
    NoSystemFile = 0,
    SystemDat = 1,
    UserDat,
    MsdosSys,
    ProtocolIni,
    SystemIni,
    WinIni,
    AutoexecBat,
    ConfigSys
};

std::string shortFolder(ProgramState& st, const std::string& folder) {
    std::string s = platform::shortPath(st.machine, folder);
    return s.empty() ? s : addBackslash(s);
}

std::string shortProgram(ProgramState& st, const std::string& folder, const char* exe) {
    std::string s = platform::shortPath(st.machine, folder + exe);
    return s.empty() ? std::string(exe) : s;
}

bool writeLines(ProgramState& st, const std::string& dosFile, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text.append(l).append("\r\n");
    // A backup folder in an image is written through the image's own writer. Either
    // replacement ends in syncs that wait for the disk: the window is served meanwhile.
    if (platform::imagePathOf(st.machine, dosFile))
        return valueOffWindowThread(st, [&] { return !platform::writeFile(st.machine, dosFile, text); });
    auto host = st.machine.toHost(dosFile);
    if (!host) return false;
    return valueOffWindowThread(st, [&] { return !platform::writeFileAtomic(*host, text); });
}

std::string res(ProgramState& st, int id) { return Res(st.ui, id); }

}  // namespace

void WriteExtractCommands(ProgramState& st, std::vector<std::string>& lines, CompressionType type) {
    const std::string b = shortFolder(st, st.opt.paths[PathBak]);
    const platform::DosTool tool = platform::unpackerFor(type == CompressionType::Pkzip);
    const std::string program = shortProgram(st, toolFolder(st, tool), platform::dosTool(tool).exe);
    const std::string options = std::string(platform::toolSwitches(tool, platform::ToolJob::Extract)) + " ";
    // Folder by folder: the Windows folder, the registry's folder, the root of C:.
    static const SystemFileSlot kGroups[3][3] = {{UserDat, SystemIni, WinIni},
                                                 {SystemDat, ProtocolIni, NoSystemFile},
                                                 {MsdosSys, AutoexecBat, ConfigSys}};
    for (int g = 0; g < 3; ++g) {
        if (g < 2) {
            const int anchor = kGroups[g][0];
            const std::string folder = platform::shortPath(st.machine, st.sysFiles[anchor].folder);
            lines.push_back(folder.substr(0, 2));
            lines.push_back("cd " + stripBackslash(folder));
        } else {
            lines.push_back("c:");
            lines.push_back("cd\\");
        }
        for (int slot : kGroups[g]) {
            if (slot == NoSystemFile) continue;
            const std::string& name = st.sysFiles[slot].name;
            lines.push_back("attrib -s -h -r " + name);
            lines.push_back(program + options + b + "%tsfile% " + name);
        }
    }
}

namespace {

// The opening box and the closing lines hold no folder: every Restore.bat we write
// starts and ends with them, whatever folders it names.
std::vector<std::string> restoreBatchHead(Ui& ui) {
    const std::string stars = "echo  " + std::string(45, '*');
    const std::string blankBox = "echo  *" + std::string(43, ' ') + "*";
    return {
        "@echo off",
        "cls",
        "echo.",
        stars,
        blankBox,
        "echo  *" + std::string(9, ' ') + Res(ui, sid::BatRestoreProgram) + std::string(9, ' ') + "*",
        blankBox,
        stars,
        "echo.",
        "echo.",
    };
}

std::vector<std::string> restoreBatchTail(Ui& ui) {
    return {
        ":showhelp",
        "echo.",
        "echo " + Res(ui, sid::BatUsage),
        "echo.",
        "echo " + Res(ui, sid::BatExample),
        "echo   " + Res(ui, sid::BatBlankName),
        "echo   " + Res(ui, sid::BatNoExtension),
        "echo.",
        "",
        ":end",
        "set tsname=",
        "set tsfile=",
    };
}

std::vector<std::string> crlfLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return {};  // every line of ours ends in CR LF
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

}  // namespace

std::vector<std::string> restoreBatchLines(ProgramState& st) {
    const std::string b = shortFolder(st, st.opt.paths[PathBak]);
    const std::string q = "\"";
    std::vector<std::string> l = restoreBatchHead(st.ui);
    l.insert(l.end(), {
        "if " + q + "%1" + q + "==" + q + "?" + q + " goto showhelp",
        "if " + q + "%1" + q + "==" + q + "-?" + q + " goto showhelp",
        "if " + q + "%1" + q + "==" + q + "rescue" + q + " goto setname",
        "if " + q + "%1" + q + "==" + q + q + " goto setname",
        "",
        "set tsname=%1",
        "goto checkfile",
        "",
        ":setname",
        "call setname.bat",
        "",
        ":checkfile",
        "set tsfile=%tsname%.lzh",
        "if exist " + b + "%tsfile% goto fileok",
        "set tsfile=%tsname%.zip",
        "if exist " + b + "%tsfile% goto fileok",
        "echo " + res(st, sid::BatCantFindBackup) + b + "%tsname% .lzh or .zip",
        "goto showhelp",
        "",
        ":fileok",
        "echo.",
        "echo " + res(st, sid::BatRestoreFrom) + b + "%tsfile%",
        "echo.",
        "echo.",
        "echo " + res(st, sid::BatPressCtrlC),
        "pause",
        "echo.",
        "echo " + res(st, sid::BatWillOverwrite),
        "echo " + res(st, sid::BatLastChance),
        "pause",
        "if %tsfile%==%tsname%.zip goto usezip",
        "",
    });
    WriteExtractCommands(st, l, CompressionType::Lha);
    l.insert(l.end(), {"goto done", "", ":usezip"});
    WriteExtractCommands(st, l, CompressionType::Pkzip);
    l.insert(l.end(), {
        "",
        ":done",
        "cls",
        "echo.",
        "echo.",
        "echo.",
        "if not " + q + "%1" + q + "==" + q + "rescue" + q + " goto norescue",
        "echo " + res(st, sid::BatRemoveRescueDisk),
        "echo.",
        ":norescue",
        "echo " + res(st, sid::BatRestartComputer),
        "echo.",
        "echo.",
        "goto end",
        "",
    });
    const std::vector<std::string> tail = restoreBatchTail(st.ui);
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
}

bool isOurRestoreBatch(Ui& ui, const std::string& text) {
    const std::vector<std::string> lines = crlfLinesOf(text);
    const std::vector<std::string> head = restoreBatchHead(ui), tail = restoreBatchTail(ui);
    if (lines.size() < head.size() + tail.size()) return false;
    return std::equal(head.begin(), head.end(), lines.begin()) &&
           std::equal(tail.rbegin(), tail.rend(), lines.rbegin());
}

bool isOurSetNameBatch(Ui& ui, const std::string& text) {
    const std::vector<std::string> lines = crlfLinesOf(text);
    if (lines.size() != 1 || lines[0].rfind(kSetNamePrefix, 0) != 0) return false;
    const std::string name = lines[0].substr(std::string(kSetNamePrefix).size());
    return isBackupFileName(ui, name) && extension(name).empty();
}

bool WriteRestoreBatch(ProgramState& st) {
    return writeLines(st, st.opt.paths[PathBak] + "Restore.bat", restoreBatchLines(st));
}

bool Make_BAT_SetName(ProgramState& st, const std::string& backupFile) {
    return writeLines(st, st.opt.paths[PathBak] + "SetName.bat",
                      {kSetNamePrefix + nameWithoutExtension(namePart(backupFile))});
}

}  // namespace tess
