/*
 * Runs once per settings file, for each path slot from PathBak to PathCust. onMachine finds the
 * slot's place under the machine folder, and the folders are created there. The backup and custom
 * backup folders are then moved through ApplyBackupLimits, which stores them itself, while the
 * other slots are assigned directly. The options are saved and the outcome is reported. The done
 * key is written when there was nothing to move, or when the move ended Moved or NothingToMove.
 * Otherwise the whole step is tried again at the next start.
 */
#include "dialogs/machine_paths.h"

#include <array>

#include "operations/backup_move.h"
#include "dialogs/options_dialog.h"
#include "options/rescue_batch.h"
#include "options/rescue_disk.h"
#include "platform/files.h"
#include "settings/environment.h"
#include "settings/log.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"
#include "util/ui.h"

namespace tess {

namespace {

// Its value is the machine folder that the paths were moved into.
constexpr const char* kDoneKey = "MachineFolder";

// The place in the machine folder of a path inside the host program folder;
// empty for any other path.
std::string onMachine(const ProgramState& st, const std::string& path, const std::string& machineFolder) {
    if (!st.machine.onHostOnlyDrive(path)) return {};
    const auto host = st.machine.toHost(path);
    if (!host) return {};
    const auto rel = host->lexically_normal().lexically_relative(st.machine.programFolderHost());
    if (rel.empty() || *rel.begin() == "..") return {};
    std::string out = machineFolder;
    for (const auto& part : rel)
        if (part != "." && !part.empty()) out += part.string() + "\\";
    return out;
}

}  // namespace

void MovePathsToMachine(ProgramState& st, bool headless) {
    const std::string mf = machineFolderOf(st.env);
    if (st.env.isNT || mf.empty() || st.machine.onHostOnlyDrive(mf)) return;
    // A recorded value means the move has already run for this settings file.
    if (!st.ini.read("General", kDoneKey, std::string()).empty()) return;

    auto& paths = st.opt.paths;
    std::array<std::string, 6> wanted;
    bool any = false;
    for (int i = PathBak; i <= PathCust; ++i) {
        wanted[static_cast<std::size_t>(i)] = onMachine(st, paths[static_cast<std::size_t>(i)], mf);
        any = any || !wanted[static_cast<std::size_t>(i)].empty();
    }
    // Nothing lies in the host program folder, so the step is recorded as done straight away.
    if (!any) {
        st.ini.write("General", kDoneKey, mf);
        return;
    }

    std::vector<std::string> moved, kept;
    // A folder that cannot be made keeps its old place.
    for (int i = PathBak; i <= PathCust; ++i) {
        std::string& w = wanted[static_cast<std::size_t>(i)];
        if (w.empty()) continue;
        // A slot whose folder cannot be created is reported with the reason and cleared, so it
        // keeps its old path.
        if (auto e = platform::createFolders(st.machine, w)) {
            kept.push_back("    " + paths[static_cast<std::size_t>(i)] + " - " + e->description);
            w.clear();
        }
    }
    // The old paths are copied before the move overwrites them, for the report and for removing
    // the old Restore.bat.
    const std::string oldBak = paths[PathBak];
    const std::string oldCust = paths[PathCust];
    // A kind with nothing to move gets its old folder, so ApplyBackupLimits sees no change for it.
    const std::string newBak = wanted[PathBak].empty() ? oldBak : wanted[PathBak];
    const std::string newCust = wanted[PathCust].empty() ? oldCust : wanted[PathCust];
    // Both kinds move as one step, and the move stores the new folders itself.
    const bool sync = st.opt.sync2Bak && iequals(newBak, newCust);
    // The current maxima are passed unchanged, so only the folders move and no backup is deleted
    // for exceeding a limit.
    const BackupMoveResult r = ApplyBackupLimits(st, st.opt.maxBak, st.opt.maxBakCust, newBak, newCust, sync);
    // After a failed or refused move, both backup slots count as kept and are cleared, so they are
    // not listed as moved.
    if (r.outcome != MoveOutcome::Moved && r.outcome != MoveOutcome::NothingToMove) {
        for (int i : {int(PathBak), int(PathCust)}) {
            std::string& w = wanted[static_cast<std::size_t>(i)];
            if (!w.empty()) kept.push_back("    " + paths[static_cast<std::size_t>(i)]);
            w.clear();
        }
    }
    for (int i = PathBak; i <= PathCust; ++i) {
        const std::string& w = wanted[static_cast<std::size_t>(i)];
        if (w.empty()) continue;
        const bool byMove = i == PathBak || i == PathCust;
        moved.push_back("    " + (byMove ? (i == PathBak ? oldBak : oldCust) : paths[static_cast<std::size_t>(i)]) +
                        "  ->  " + w);
        // The tool folders are plain settings; the move stored the two backup folders.
        if (!byMove) paths[static_cast<std::size_t>(i)] = w;
    }
    Options_Save(st);
    // Restore.bat names the backup folder and the unpacker: the old one is stale.
    if (r.restoreBatchWritten && !iequals(paths[PathBak], oldBak))
        platform::deleteFile(st.machine, oldBak + "Restore.bat");
    // A move that failed is tried again at the next start.
    if (r.outcome == MoveOutcome::Moved || r.outcome == MoveOutcome::NothingToMove)
        st.ini.write("General", kDoneKey, mf);

    std::string text;
    if (!moved.empty()) {
        text = Res(st.ui, sid::PathsMovedToMachine, {{"|1", mf}});
        for (const auto& l : moved) text += "\n" + l;
        // The rescue disk note is added only when the backup folder itself moved.
        if (st.opt.rescue && !wanted[PathBak].empty()) text += "\n\n" + Res(st.ui, sid::RemakeRescueDisk);
    }
    if (!kept.empty()) {
        if (!text.empty()) text += "\n\n";
        text += Res(st.ui, sid::PathsNotMoved);
        for (const auto& l : kept) text += "\n" + l;
    }
    const std::string title = Res(st.ui, sid::PathsMovedTitle);
    // Headless runs only write a note to the log. Otherwise the text is also shown, with an
    // exclamation icon when anything was kept.
    if (headless) {
        logNote(st, title + ": " + text);
    } else {
        appendToLog(st, title + ": " + text);
        st.ui.message(text, title, Buttons::Ok, kept.empty() ? Icon::Information : Icon::Exclamation);
    }
}

}  // namespace tess
