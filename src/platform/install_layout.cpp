/*
 * Finds where the program's parts lie on the host, from the install folders fixed at build time
 * and the running executable's own folder. The overloads without arguments read /proc/self/exe and
 * the environment, then pass the results to the overloads that take folders, which do all the
 * choosing. Candidate folders are tried in order by firstWith, which returns the first one holding
 * a named entry. besideInstalledBinaries maps an install folder onto a moved copy of the install
 * by taking its path relative to the binary folder. chooseProgramFolder may create the per-user
 * data folder, and it reports this through ProgramFolder::created.
 */
#include "platform/install_layout.h"

#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <system_error>

// Set by the build for this file only: the install folders and the source tree.
#ifndef TESSARON_INSTALL_BINDIR
#define TESSARON_INSTALL_BINDIR "/usr/local/bin"
#endif
#ifndef TESSARON_INSTALL_TOOLDIR
#define TESSARON_INSTALL_TOOLDIR "/usr/local/libexec/tessaron"
#endif
#ifndef TESSARON_INSTALL_MANUALDIR
#define TESSARON_INSTALL_MANUALDIR "/usr/local/share/doc/tessaron/manual"
#endif
#ifndef TESSARON_SOURCE_MANUALDIR
#define TESSARON_SOURCE_MANUALDIR ""
#endif

namespace tess::platform {

namespace {

// The entry whose presence marks a folder as the tool folder in dosToolFolder.
constexpr const char* kDosToolName = "tessaron-dos";

// An unset variable becomes an empty string, which chooseProgramFolder reads as unset.
std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The error_code overload reports failures through ec instead of throwing, so a missing path on
// either side simply counts as a different folder.
bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// An installed folder as reached from the executable's folder: the prefix is the
// parent of the binary folder.
fs::path besideInstalledBinaries(const fs::path& executableFolder, const fs::path& installed) {
    // Without a known executable folder there is no relocated candidate; firstWith skips the empty
    // path.
    if (executableFolder.empty()) return {};
    const fs::path bindir(TESSARON_INSTALL_BINDIR);
    // Example: with a binary folder of /usr/local/bin and a manual folder of
    // /usr/local/share/doc/tessaron/manual, the relative part is ../share/doc/tessaron/manual, so
    // an executable in /opt/t/bin gives /opt/t/bin/../share/doc/tessaron/manual.
    return executableFolder / installed.lexically_relative(bindir);
}

// Errors from exists count as absence. The result is lexically normalised, which folds the ".."
// left by besideInstalledBinaries, so /opt/t/bin/../share becomes /opt/t/share.
fs::path firstWith(std::initializer_list<fs::path> folders, const fs::path& entry) {
    std::error_code ec;
    for (const fs::path& f : folders)
        if (!f.empty() && fs::exists(f / entry, ec)) return f.lexically_normal();
    return {};
}

}  // namespace

fs::path executablePath() {
    std::error_code ec;
    // Linux only: the link names the executable's real file, so callers that take its parent_path
    // get the folder it actually lies in.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

InstallFolders installFolders() {
    return {TESSARON_INSTALL_BINDIR, TESSARON_INSTALL_TOOLDIR, TESSARON_INSTALL_MANUALDIR};
}

// Checked in order, and the first that applies wins: an explicit home (made absolute against the
// current folder), then a usable executable folder, then the XDG data folder.
ProgramFolder chooseProgramFolder(const std::string& tessaronHome, const fs::path& executableFolder,
                                  bool executableFolderUsable, const std::string& xdgDataHome,
                                  const std::string& home) {
    std::error_code ec;
    if (!tessaronHome.empty()) return {fs::absolute(tessaronHome, ec), false};
    if (!executableFolder.empty() && executableFolderUsable) return {executableFolder, false};

    fs::path dataHome;
    // Relative values are invalid by the XDG rules and are ignored.
    if (!xdgDataHome.empty() && fs::path(xdgDataHome).is_absolute())
        dataHome = xdgDataHome;
    else if (!home.empty())
        dataHome = fs::path(home) / ".local" / "share";
    else
        return {};
    const fs::path folder = dataHome / "tessaron";
    // An existing folder is returned with created false, so only the start that makes the folder
    // sees true.
    if (fs::is_directory(folder, ec)) return {folder, false};
    // Also fails when a non-folder already has this name; the caller then gets an empty folder.
    if (!fs::create_directories(folder, ec) || ec) return {};
    // Private: the folder will hold the settings, which may include a password.
    fs::permissions(folder, fs::perms::owner_all, ec);
    return {folder, true};
}

ProgramFolder chooseProgramFolder() {
    // An unknown executable gives an empty folder here, which is never usable.
    const fs::path exeFolder = executablePath().parent_path();
    // A folder of the program's own (the build tree, an unpacked copy) keeps its
    // settings beside it; the system binary folder must not, even for root.
    const bool usable = !exeFolder.empty() && ::access(exeFolder.c_str(), W_OK) == 0 &&
                        !sameFolder(exeFolder, TESSARON_INSTALL_BINDIR);
    return chooseProgramFolder(envValue("TESSARON_HOME"), exeFolder, usable, envValue("XDG_DATA_HOME"),
                               envValue("HOME"));
}

// Candidates in order: the executable's own folder, the install tool folder as reached from the
// executable, then the absolute install tool folder.
fs::path dosToolFolder(const fs::path& executableFolder) {
    const fs::path installed(TESSARON_INSTALL_TOOLDIR);
    fs::path found = firstWith(
        {executableFolder, besideInstalledBinaries(executableFolder, installed), installed}, kDosToolName);
    // The fallback may not hold the tool, and it is empty when the executable is unknown.
    return found.empty() ? executableFolder : found;
}

fs::path dosToolFolder() { return dosToolFolder(executablePath().parent_path()); }

// Unlike dosToolFolder, the executable's own folder is not a candidate, and the fallback is an
// empty path rather than a guess.
fs::path manualFolder(const fs::path& executableFolder) {
    const fs::path installed(TESSARON_INSTALL_MANUALDIR);
    return firstWith({besideInstalledBinaries(executableFolder, installed), installed,
                      fs::path(TESSARON_SOURCE_MANUALDIR)},
                     "index.html");
}

fs::path manualFolder() { return manualFolder(executablePath().parent_path()); }

fs::path licenceFile(const fs::path& executableFolder) {
    const fs::path docs = fs::path(TESSARON_INSTALL_MANUALDIR).parent_path();
    if (fs::path f = firstWith({besideInstalledBinaries(executableFolder, docs), docs}, "copyright"); !f.empty())
        return f / "copyright";
    const fs::path sourceManual(TESSARON_SOURCE_MANUALDIR);
    // The source tree root is taken as two levels above its manual folder; for a manual folder of
    // /src/t/doc/manual, LICENSE is looked for in /src/t.
    if (fs::path f = firstWith({sourceManual.empty() ? fs::path() : sourceManual / ".." / ".."}, "LICENSE");
        !f.empty())
        return f / "LICENSE";
    // Returned even when absent, so callers always get a path to name.
    return docs / "copyright";
}

fs::path licenceFile() { return licenceFile(executablePath().parent_path()); }

}  // namespace tess::platform
