/*
 * Moves configured folders that lie inside the host program folder on a host-only drive to the
 * same relative places under the machine folder. The move runs once: any value under the ini key
 * stops later passes. New folders are created first and the backup and custom paths go through
 * ApplyBackupLimits. The options are then saved and a Restore.bat left in the old backup folder is
 * rewritten. The result is logged and, unless headless, shown.
 */
#include "options/machine_paths.h"

#include <array>

#include "options/options_dialog.h"
#include "options/rescue_batch.h"
#include "options/rescue_disk.h"
#include "platform/dos_programs.h"
#include "platform/files.h"
#include "services/log.h"
#include "settings/environment.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"
#include "util/ui.h"

namespace tess {

namespace {

constexpr const char* kDoneKey = "MachineFolder";

// The place in the machine folder of a path inside the host program folder;
// empty for any other path.
std::string onMachine(const ProgramState& st, const std::string& path, const std::string& machineFolder) {
    // For example, with the host program folder /home/u/tess and the machine folder C:\TESS\, a
    // path mapping to /home/u/tess/bak/sys becomes C:\TESS\bak\sys\.
    if (!st.machine.onHostOnlyDrive(path)) return {};
    const auto host = st.machine.toHost(path);
    if (!host) return {};
    const auto rel = host->lexically_normal().lexically_relative(st.machine.programFolderHost());
    // An empty result means no relative path could be formed, and a leading ".." means the path
    // lies outside the program folder.
    if (rel.empty() || *rel.begin() == "..") return {};
    std::string out = machineFolder;
    for (const auto& part : rel)
        if (part != "." && !part.empty()) out += part.string() + "\\";
    return out;
}

}  // namespace

void MovePathsToMachine(ProgramState& st, bool headless) {
    const std::string mf = machineFolderOf(st.env);
    // Nothing happens on NT, without a machine folder, or when the machine folder itself is on a
    // host-only drive.
    if (st.env.isNT || mf.empty() || st.machine.onHostOnlyDrive(mf)) return;
    if (!st.ini.read("General", kDoneKey, std::string()).empty()) return;

    auto& paths = st.opt.paths;
    std::array<std::string, 6> wanted;
    bool any = false;
    for (int i = PathBak; i <= PathCust; ++i) {
        wanted[static_cast<std::size_t>(i)] = onMachine(st, paths[static_cast<std::size_t>(i)], mf);
        any = any || !wanted[static_cast<std::size_t>(i)].empty();
    }
    if (!any) {
        // The key is written even when no path qualifies, so the scan is not repeated.
        st.ini.write("General", kDoneKey, mf);
        return;
    }

    std::vector<std::string> moved, kept;
    // A folder that cannot be made keeps its old place.
    for (int i = PathBak; i <= PathCust; ++i) {
        std::string& w = wanted[static_cast<std::size_t>(i)];
        if (w.empty()) continue;
        if (auto e = platform::createFolders(st.machine, w)) {
            kept.push_back("    " + paths[static_cast<std::size_t>(i)] + " - " + e->description);
            w.clear();
        }
    }
    const std::string oldBak = paths[PathBak];
    const std::string oldCust = paths[PathCust];
    const std::string newBak = wanted[PathBak].empty() ? oldBak : wanted[PathBak];
    const std::string newCust = wanted[PathCust].empty() ? oldCust : wanted[PathCust];
    // Checked before any move, because the batch file is looked for in the old backup folder.
    const bool hadBatch = platform::fileExists(st.machine, oldBak + "Restore.bat");
    // ApplyBackupLimits decides the system and custom folders; a folder it does not move keeps its
    // old path and is listed as kept.
    const BackupLimitsResult r = ApplyBackupLimits(st, st.opt.maxBak, st.opt.maxBakCust, newBak, newCust);
    if (!r.systemPathMoved) {
        kept.push_back("    " + oldBak);
        wanted[PathBak].clear();
    }
    if (!r.customPathMoved) {
        kept.push_back("    " + oldCust);
        wanted[PathCust].clear();
    }
    for (int i = PathBak; i <= PathCust; ++i) {
        const std::string& w = wanted[static_cast<std::size_t>(i)];
        if (w.empty()) continue;
        moved.push_back("    " + paths[static_cast<std::size_t>(i)] + "  ->  " + w);
        paths[static_cast<std::size_t>(i)] = w;
    }
    // Sync stays on only while both folders are still the same path.
    st.opt.sync2Bak = st.opt.sync2Bak && iequals(paths[PathBak], paths[PathCust]);
    Options_Save(st);
    // Restore.bat names the backup folder and the unpacker: the old one is stale.
    if (hadBatch && !iequals(paths[PathBak], oldBak) && WriteRestoreBatchReported(st))
        platform::deleteFile(st.machine, oldBak + "Restore.bat");
    // Written even when some folders were kept, so those are not tried again.
    st.ini.write("General", kDoneKey, mf);

    std::string text;
    if (!moved.empty()) {
        text = Res(st.ui, sid::PathsMovedToMachine, {{"|1", mf}});
        for (const auto& l : moved) text += "\n" + l;
        // The hint to remake the rescue diskette appears only with the rescue option on and the
        // backup folder moved.
        if (st.opt.rescue && !wanted[PathBak].empty()) text += "\n\n" + Res(st.ui, sid::RemakeRescueDisk);
    }
    if (!kept.empty()) {
        if (!text.empty()) text += "\n\n";
        text += Res(st.ui, sid::PathsNotMoved);
        for (const auto& l : kept) text += "\n" + l;
    }
    const std::string title = Res(st.ui, sid::PathsMovedTitle);
    // A headless run only notes the text in the log; otherwise appendToLog is used and the message
    // is shown, with an exclamation icon when anything was kept.
    if (headless) {
        logNote(st, title + ": " + text);
    } else {
        appendToLog(st, title + ": " + text);
        st.ui.message(text, title, Buttons::Ok, kept.empty() ? Icon::Information : Icon::Exclamation);
    }
}

}  // namespace tess
