/*
 * Restores the selected backup. Click_cmdRestore adjusts the restore file groups to the list
 * filter, runs Restore1 and then puts the groups back. Restore1 has planRestore run every check
 * and question first (archives present, unpacker found, alternate folder, confirmation, registry
 * warning, custom-file choice, size measurement), then unpacks the selected system files one at a
 * time into the temporary folder, copies them into place and restores custom files. Everything
 * passes through ProgramState: callers set st.main.restoreChoice, st.work.selected marks the
 * files, and st.report counts results. ReStart_Check offers a restart once system files were
 * unpacked.
 */
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "custom/custom_part.h"
#include "operations/backup.h"
#include "operations/busy_scope.h"
#include "operations/custom_restore.h"
#include "operations/host_temp_folder.h"
#include "operations/startup.h"
#include "operations/system_files.h"
#include "platform/atomic_file.h"
#include "platform/dos_tools.h"
#include "platform/files.h"
#include "services/file_services.h"
#include "services/runner.h"
#include "settings/environment.h"
#include "settings/log.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

std::size_t u(int i) { return static_cast<std::size_t>(i); }

// Which parts are still to be restored; the checks clear a part once it cannot be restored.
struct Parts {
    bool system = false;
    bool custom = false;
};

// Reports missing archives; false when the restore must stop.
bool checkArchives(ProgramState& st, const BackupRecord& rec, const std::string& archive, Parts& parts) {
    const int choice = st.main.restoreChoice;
    std::string text;
    bool fatal = false, show = false;
    if (parts.system && !platform::fileExists(st.machine, archive)) {
        parts.system = false;
        // Every file that was to come from it counts as not restored, so that a run
        // without a user does not report the rest as the whole.
        selectSystemFilesToRestore(st, rec, false);
        // Adds the number of files selected from index 1 on, but at least one, so a missing
        // archive always counts as a failure: 3 selected adds 3, none adds 1.
        st.report.systemFailed +=
            std::max<int>(1, static_cast<int>(std::count(st.work.selected.begin() + 1, st.work.selected.end(), true)));
        text = Res(st.ui, sid::MissingSystemArchive) + "\n" + archive;
        show = true;
        // Fatal when a single entry was chosen or the list shows only system files, since nothing
        // else would then be restored.
        fatal = (choice >= 1 && choice <= kRecordEntries) || st.main.listFilter == ListFilter::System;
    }
    if (parts.custom) {
        const int number = backupNumberOf(rec);
        std::string missing;
        int drives = 0, absent = 0;
        // Each comma-separated drive letter has its own archive; "C, D," trims to C, D and an
        // empty entry, which is skipped, giving 2 drives.
        for (const auto& d : split(rec.CustDrives, ",")) {
            const std::string letter = trimAll(d);
            if (letter.empty()) continue;
            ++drives;
            const std::string path = customArchivePath(st, number, letter[0]);
            if (!platform::fileExists(st.machine, path)) {
                ++absent;
                missing += "\n" + path;
            }
        }
        if (absent > 0) {
            st.report.customFailed += absent;
            if (!text.empty()) text += "\n\n";
            text += Res(st.ui, sid::MissingCustomArchiveFiles) + missing;
            // The custom part is dropped only when every drive's archive is missing; the restore
            // then stops if the system part is gone too.
            if (absent == drives) {
                parts.custom = false;
                fatal = fatal || !parts.system;
            }
            // A partial custom loss is shown only when custRestAll is set or a system message is
            // already being shown.
            show = show || st.opt.custRestAll;
        }
    }
    if (fatal || show) {
        const std::string title = Res(st.ui, sid::MissingBackupsTitle);
        if (!noteIfUnattended(st, text, title)) st.ui.message(text, title, Buttons::Ok, Icon::Critical);
    }
    // Continues only if nothing fatal happened and some part remains.
    return !fatal && (parts.system || parts.custom);
}

std::string confirmationText(ProgramState& st, const BackupRecord& rec, const std::string& fileList) {
    const int choice = st.main.restoreChoice;
    std::string text;
    // A single choice names its file by indexing sysFiles with the choice, so it must be a
    // system-file slot there.
    if (choice == kRestoreBySwitches || choice == kRestoreSystemFiles)
        text = Res(st.ui, sid::RestoreFollowingFiles);
    else if (choice == kRestoreFurtherFiles)
        text = Res(st.ui, sid::RestoreAllCustomFiles);
    else
        text = Res(st.ui, sid::RestoreCaption) + Res(st.ui, sid::RestoreNameOpen) + st.sysFiles[u(choice)].name +
               Res(st.ui, sid::RestoreNameClose);
    text += Res(st.ui, sid::RestoreFrom, {{"|1", rec.Desc}}) + "\n";
    text += st.opt.useAlt ? Res(st.ui, sid::RestoreTo) + st.opt.paths[PathAlt] : Res(st.ui, sid::RestoreToDefault);
    // Only the two list-type choices append the file list.
    if (choice == kRestoreBySwitches || choice == kRestoreSystemFiles) text += fileList;
    return text;
}

bool askYes(ProgramState& st, const std::string& text, const std::string& title, Icon icon, bool noDefault = false) {
    return st.ui.message(text, title, Buttons::YesNo, icon, noDefault) == Answer::Yes;
}

// What a restore is to do, settled by its checks and questions.
struct RestorePlan {
    Parts parts;
    std::string archive;  // the system archive
    Compressor unpacker;
    std::string prefix;  // the command line's start (interpreter or none)
    WindowStyle style = WindowStyle::Hidden;  // the unpacker's window
};

// The list of what the confirmation names.
std::string restoreFileList(ProgramState& st, const BackupRecord& rec, const Parts& parts) {
    // The leading newline sets the list apart from the destination line above it.
    std::string fileList = "\n";
    if (parts.system)
        for (int i = 1; i <= kSystemFiles; ++i)
            if (st.work.selected[u(i)]) fileList += "\n" + st.sysFiles[u(i)].name;
    // Older records with further files also get the custom line when the custom group is on for
    // restore, even if the custom part itself is off.
    if (parts.custom || (st.opt.useGroup[FileSide::Restore][CustomFiles] && !rec.NewCust && rec.CustNum > 0))
        fileList += "\n" + Res(st.ui, st.opt.custRestAll || st.main.restoreChoice != kRestoreBySwitches
                                          ? sid::ListAllCustomFiles
                                          : sid::ListUserSelectedCustom);
    return fileList;
}

// The alternate folder when it is in use and missing, the confirmation and the
// registry warning; false when the user declined.
bool confirmRestore(ProgramState& st, const BackupRecord& rec, const Parts& parts) {
    const std::string fileList = restoreFileList(st, rec, parts);
    auto& altPath = st.opt.paths[PathAlt];
    // With a missing alternate folder the user may continue with the machine folder, which then
    // becomes the saved alternate path; declining stops.
    if (st.opt.useAlt && !platform::folderExists(st.machine, altPath)) {
        const std::string text = Res(st.ui, sid::InvalidAltPath, {{"|1", "\n" + altPath + "\n\n"}}) + "\n" +
                                 machineFolderOf(st.env) + "\n\n" + Res(st.ui, sid::ContinueWithRestore);
        if (!askYes(st, text, Res(st.ui, sid::PathErrorTitle), Icon::Exclamation, true)) return false;
        altPath = machineFolderOf(st.env);
        st.ini.write("General", "PathAlt", altPath);
    }
    if (st.unattended) return true;
    if (!askYes(st, confirmationText(st, rec, fileList), Res(st.ui, sid::RestoreCaption), Icon::Question))
        return false;
    // The registry warning appears only when the registry is selected, the system part remains and
    // files go to the Windows folder (no alternate, or an alternate equal to it ignoring case).
    const bool toWindows = !st.opt.useAlt || iequals(altPath, st.env.windowsFolder);
    if (st.work.registrySelected && parts.system && toWindows) {
        const std::string text = Res(st.ui, sid::RegistryOverwrite1) + "\n" + Res(st.ui, sid::RegistryOverwrite2) +
                                 "\n" + Res(st.ui, sid::RegistryOverwrite3) + "\n\n" + Res(st.ui, sid::AreYouSure);
        if (!askYes(st, text, Res(st.ui, sid::RestoreCaption), Icon::Exclamation)) return false;
    }
    return true;
}

// The checks and questions before anything is restored, the choice of custom
// files included; nothing when the restore does not start.
std::optional<RestorePlan> planRestore(ProgramState& st, int slot) {
    const BackupRecord rec = st.cat.records[u(slot)];
    RestorePlan plan;
    // The system part needs the record's system part and a filter other than custom; the custom
    // part needs a new-format record with drives and the custom group enabled for restore.
    plan.parts.system = rec.hasSystemPart() && st.main.listFilter != ListFilter::Custom;
    plan.parts.custom = st.opt.useGroup[FileSide::Restore][CustomFiles] && rec.NewCust && !rec.CustDrives.empty();
    plan.prefix = commandPrefix(st);
    plan.style = st.main.compressorWindow;

    // Work is initialised, older further files loaded and the restore data set before
    // checkArchives, which relies on the archive path and selection these produce.
    initSystemFileWork(st, FileSide::Restore);
    if (!rec.NewCust) loadFurtherFiles(st, rec);
    plan.archive = Set_Restore_Data(st, slot);
    if (!checkArchives(st, rec, plan.archive, plan.parts)) return std::nullopt;

    plan.unpacker = restoreUnpacker(st, plan.archive);
    if (plan.parts.system && plan.unpacker.program.empty()) {
        // Named as the packer of the archive's kind.
        const bool zip = plan.unpacker.exe == platform::dosTool(platform::DosTool::Pkunzip).exe;
        const char* exe = platform::dosTool(platform::packerFor(zip)).exe;
        st.ui.message(Res(st.ui, sid::CantFindCompressor, {{"|1", std::string(exe) + "\n"}}),
                      Res(st.ui, sid::CompressionPathErrorTitle), Buttons::Ok, Icon::Critical);
        return std::nullopt;
    }

    // Called with false before the confirmation so its list shows the selection, and again with
    // true after it; a false result there stops the restore.
    selectSystemFilesToRestore(st, rec, false);
    if (!confirmRestore(st, rec, plan.parts)) return std::nullopt;

    // A failed change to the temporary folder stops only a restore that has a system part.
    if (!Change_Dir(st, st.env.tempFolder) && plan.parts.system) {
        st.ui.message(Res(st.ui, sid::CantRestoreTo) + "\n" + st.env.tempFolder, Res(st.ui, sid::RestoreErrorTitle),
                      Buttons::Ok, Icon::Critical);
        return std::nullopt;
    }
    if (!selectSystemFilesToRestore(st, rec, true)) return std::nullopt;
    // Custom-only restores clear every selection so no system file is unpacked or copied.
    if (!plan.parts.system)
        for (int i = 1; i <= kRecordEntries; ++i) st.work.selected[u(i)] = false;

    st.work.customOnly = !plan.parts.system;
    st.skippedFiles.clear();
    if (plan.parts.custom) {
        CustomRestore1(st);
        if (st.mbCustCancel) return std::nullopt;
    }
    // Measuring also fills the per-file shares the progress display adds up.
    if (Calc_Percent(st, FileSide::Restore) == Measured::Stop) return std::nullopt;
    return plan;
}

// Unpacks the selected system files one by one into the temporary folder; the
// number unpacked, or nothing when the restore stops (failed or cancelled).
std::optional<int> unpackSystemPart(ProgramState& st, const RestorePlan& plan, const std::string& title) {
    // command.pif is copied into the temporary folder when that folder differs from the program
    // folder.
    const std::string pif = st.env.programFolder + "command.pif";
    if (!iequals(st.env.tempFolder, st.env.programFolder) && platform::fileExists(st.machine, pif)) {
        platform::claimStagedFile(st.machine, st.env.tempFolder + "command.pif");
        File_Copy(st, pif, st.env.tempFolder + "command.pif");
    }
    const auto& w = st.work;
    const std::string archiveShort = platform::shortPath(st.machine, plan.archive);
    const std::string caption = Res(st.ui, sid::RestoreCaption);
    float progress = 0;
    int unpacked = 0;
    for (int i = 1; i <= kRecordEntries; ++i) {
        if (!w.selected[u(i)]) continue;
        const SystemFile& f = st.sysFiles[u(i)];
        const std::string dest = (st.opt.useAlt ? st.opt.paths[PathAlt] : f.folder) + f.name;
        const std::string staged = st.env.tempFolder + f.stagingName;
        st.ui.statusFile(dest);
        // Shares accumulate and are capped at 100: shares 30, 30 and 45 give 30, 60, then 100.
        progress = std::min(100.0f, progress + w.share[FileSide::Restore][u(i)]);
        const std::string pct = percentText(progress);
        st.ui.statusProgress(static_cast<int>(progress + 0.5f));
        st.ui.statusCaption(title + " - " + pct + "%");
        st.main.caption = caption + " - " + pct + "%";
        st.ui.mainCaption(st.main.caption);
        // Any earlier staged copy is deleted first, so the existence check below proves this run
        // produced the file.
        platform::claimStagedFile(st.machine, staged);
        File_Delete(st, staged);
        const std::string cmd = plan.prefix + plan.unpacker.program + plan.unpacker.options + " " + archiveShort +
                                " " + f.stagingName;
        // The unpacker's exit code says nothing; the unpacked file does.
        if (!Run_DOS(st, cmd, plan.style) || !platform::fileExists(st.machine, staged)) {
            st.ui.message(Res(st.ui, sid::ErrorUncompressingFile) + dest, Res(st.ui, sid::TessaronError),
                          Buttons::Ok, Icon::Critical);
            return std::nullopt;
        }
        ++unpacked;
        // Processing events lets a cancel click take effect, checked after each file.
        st.ui.processEvents();
        if (st.mbCancel) return std::nullopt;
    }
    return unpacked;
}

}  // namespace

bool Click_cmdRestore(ProgramState& st) {
    BusyScope busy(st);
    return !busy.refused() && Click_cmdRestore(busy);
}

bool Click_cmdRestore(BusyScope& busy) {
    ProgramState& st = busy.state();
    auto& g = st.opt.useGroup[FileSide::Restore];
    // The groups are changed only for this restore; the saved copy is put back afterwards.
    const auto saved = g;
    if (st.main.listFilter == ListFilter::System) {
        g[CustomFiles] = false;
    } else {
        g[CustomFiles] = true;
        // The custom filter restores custom files alone by turning off the registry, Windows and
        // DOS groups.
        if (st.main.listFilter == ListFilter::Custom) g[RegistryFiles] = g[WinFiles] = g[DosFiles] = false;
    }
    const bool restored = Restore1(busy);
    // Stale files are removed whether or not the restore succeeded.
    removeStaleFiles(st, platform::ImageLeftovers::Skip);
    g = saved;
    return restored;
}

bool Restore1(BusyScope& busy) {
    ProgramState& st = busy.state();
    const int slot = st.main.selectedSlot;
    // Only an in-range slot holding a used record can be restored.
    if (slot < 1 || slot > kMaxSlots || !st.cat.records[u(slot)].Used) return false;
    st.report.clear();
    const HostTempFolder hostTemp(busy);
    const std::optional<RestorePlan> plan = planRestore(st, slot);
    if (!plan) return false;

    const std::string title = Res(st.ui, sid::RestoreStatus);
    busy.startOperation(title, StagedCopies::Removed);
    int unpacked = 0;
    if (plan->parts.system) {
        const std::optional<int> n = unpackSystemPart(st, *plan, title);
        if (!n) return false;
        unpacked = *n;
    }

    // When the alternate folder is the temporary folder, the staged copies are kept as the result,
    // and neither endOperation nor the restart question is reached.
    if (st.opt.useAlt && iequals(st.opt.paths[PathAlt], st.env.tempFolder)) {
        // Unpacked into the folder asked for: the staged files are the result.
        busy.keepStagedCopies();
        st.report.systemRestored = unpacked;
        if (plan->parts.custom) CustomRestore2(st);
        return true;
    }
    if (plan->parts.system) {
        st.ui.statusFile(Res(st.ui, sid::CopyingSystemFiles));
        TempData_Copy(st, FileSide::Restore);
    }
    if (plan->parts.custom) CustomRestore2(st);
    busy.endOperation();
    // A restart is offered only when attended and at least one system file was unpacked.
    if (!st.unattended && unpacked > 0) ReStart_Check(st);
    return true;
}

bool ReStart_Check(ProgramState& st) {
    // Restoring elsewhere than the Windows folder needs no restart.
    if (st.opt.useAlt && !iequals(st.opt.paths[PathAlt], st.env.windowsFolder)) return false;
    const std::string text = Res(st.ui, sid::RestartAsk1) + "\n" + Res(st.ui, sid::RestartAsk2) + "\n\n" +
                             Res(st.ui, sid::RestartAsk3);
    const std::string title = Res(st.ui, sid::RestartTitle);
    if (!askYes(st, text, title, Icon::Exclamation)) return false;
    const std::string& command = st.machine.restartCommand();
    // With no restart command the user is told the change takes effect at next start; a command
    // that returns non-zero reports failure and does not ask to close.
    if (command.empty()) {
        st.ui.message(Res(st.ui, sid::RestartAtNextStart), title, Buttons::Ok, Icon::Information);
    } else if (std::system(command.c_str()) != 0) {
        st.ui.message(Res(st.ui, sid::RestartCommandFailed) + "\n" + command, title, Buttons::Ok, Icon::Exclamation);
        return false;
    }
    // Both the message and successful command paths ask the program to close.
    st.work.closeRequested = true;
    return true;
}

}  // namespace tess
