/*
 * Works out the folders and file paths the program needs from the machine at start-up.
 * initEnvironment fills st.env, and GetTempDir reads its Windows, boot and program folders, so it
 * must run after initEnvironment. Folder values end in a backslash so that file names can be
 * appended and folders compared as text.
 */
#include "settings/environment.h"

#include "platform/files.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

std::string programFolderOf(const platform::Machine& m) { return addBackslash(m.programFolderDos()); }

std::string machineFolderOf(const Environment& e) {
    return e.machineFolder.empty() ? e.programFolder : e.machineFolder;
}

std::string windowsFolderOf(const platform::Machine& m) { return addBackslash(m.windowsDirectory()); }

// The backslash is added before the checks so that "system.dat" joins onto the folder correctly.
std::string bootFolderOf(const platform::Machine& m, const std::string& windowsFolder) {
    std::string boot = m.getEnv("winbootdir").value_or("");
    if (boot.empty()) return windowsFolder;
    boot = addBackslash(boot);
    if (!platform::folderExists(m, boot) || !platform::fileExists(m, boot + "system.dat")) return windowsFolder;
    return boot;
}

bool runningOnNT(const platform::Machine& m) { return m.isNT(); }

std::optional<std::string> GetTempDir(ProgramState& st) {
    const auto& m = st.machine;
    // Example: TMP "c:\windows" becomes "c:\windows\" and matches a Windows folder "C:\WINDOWS\"
    // without regard to case, so it is passed over.
    auto valid = [&](const std::string& candidate) {
        if (candidate.empty() || !platform::folderExists(m, candidate)) return false;
        std::string c = addBackslash(candidate);
        // Compared without regard to case: "C:\" and "c:\" are the same root.
        return !iequals(c, st.env.windowsFolder) && !iequals(c, st.env.bootFolder) && !iequals(c, "c:\\");
    };
    // Tried in this order, and the first valid one wins.
    const std::string candidates[] = {m.getEnv("TMP").value_or(""), m.getEnv("TEMP").value_or(""),
                                      st.env.programFolder};
    for (const auto& c : candidates)
        if (valid(c)) return addBackslash(c);
    // The last resort is "temp" under the Windows folder, created when missing; it is still
    // validated, so a failed creation leads to the fatal message.
    std::string winTemp = st.env.windowsFolder + "temp\\";
    if (!platform::folderExists(m, winTemp)) platform::createDirectory(m, winTemp);
    if (valid(winTemp)) return winTemp;

    st.ui.message(Res(st.ui, sid::NoTempDir1) + "\n\n" + Res(st.ui, sid::NoTempDir2) + "\n" +
                      Res(st.ui, sid::NoTempDir3),
                  Res(st.ui, sid::FatalErrorTitle), Buttons::Ok, Icon::Critical);
    return std::nullopt;
}

void initEnvironment(ProgramState& st) {
    auto& e = st.env;
    e.programFolder = programFolderOf(st.machine);
    e.machineFolder = addBackslash(st.machine.machineFolderDos());
    e.windowsFolder = windowsFolderOf(st.machine);
    e.bootFolder = bootFolderOf(st.machine, e.windowsFolder);
    e.isNT = runningOnNT(st.machine);
    e.settingsFile = e.programFolder + "Tessaron.ini";
    e.helpFile = e.programFolder + "Tessaron.hlp";
    e.versionText = kVersionText;
    // Example: major 5 and minor 1 give 5 + 1/100, about 5.01 as a float; this stays unambiguous
    // only while the minor number is below 100.
    e.versionNumber = static_cast<float>(kVersionMajor) + static_cast<float>(kVersionMinor) / 100.0f;
}

}  // namespace tess
