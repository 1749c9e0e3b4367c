#include "operations/backup.h"

#include <algorithm>
#include <optional>

#include "custom/custom_part.h"
#include "operations/busy_scope.h"
#include "operations/select_dialog.h"
#include "operations/startup.h"
#include "operations/system_files.h"
#include "options/host_drives.h"
#include "options/rescue_batch.h"
#include "options/rescue_disk.h"
#include "platform/atomic_file.h"
#include "platform/dos_tools.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "services/file_services.h"
#include "services/long_work.h"
#include "services/runner.h"
#include "settings/environment.h"
#include "settings/log.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

void systemSwitches(ProgramState& st, bool on) {
    for (int g = kFirstSystemGroup; g <= kLastSystemGroup; ++g)
        st.opt.useGroup[FileSide::Backup][static_cast<std::size_t>(g)] = on;
}

// The paths the backup writes to; false when the user declined their reset.
bool checkPaths(ProgramState& st, bool customEntries) {
    auto& paths = st.opt.paths;
    const bool wantsCustom = st.opt.useGroup[FileSide::Backup][CustomFiles] && customEntries;
    const bool badSystem = !platform::folderExists(st.machine, paths[PathBak]);
    const bool badCustom = wantsCustom && !platform::folderExists(st.machine, paths[PathCust]);
    if (!badSystem && !badCustom) return true;
    std::string notes;
    if (badSystem) notes = Res(st.ui, sid::InvalidSystemPathNote) + paths[PathBak];
    if (badCustom)
        notes += (notes.empty() ? "" : "\n") + Res(st.ui, sid::InvalidCustomPathNote) + paths[PathCust];
    const std::string newPath = badSystem ? machineFolderOf(st.env) : paths[PathBak];
    const std::string text = Res(st.ui, sid::InvalidBackupPaths, {{"|1", notes + "\n\n"}}) + "\n" + newPath +
                             "\n\n" + Res(st.ui, sid::ContinueWithBackup);
    if (st.ui.message(text, Res(st.ui, sid::PathErrorTitle), Buttons::YesNo, Icon::Exclamation, true) != Answer::Yes)
        return false;
    platform::ProfileFiles::Batch batch(st.profiles);
    if (badSystem) {
        paths[PathBak] = machineFolderOf(st.env);
        // Unlike the host program folder, the machine's may not be there yet.
        platform::createFolders(st.machine, paths[PathBak]);
        st.ini.write("General", "PathBak", paths[PathBak]);
    }
    if (badCustom) {
        paths[PathCust] = paths[PathBak];
        st.ini.write("General", "PathCust", paths[PathCust]);
    }
    return true;
}

// Said once, before the first system backup: later ones would only repeat it.
void warnFirstBackupOnHostDrive(ProgramState& st) {
    for (int slot : st.cat.order)
        if (st.cat.records[static_cast<std::size_t>(slot)].hasSystemPart()) return;
    const std::string text = hostOnlyWarning(st);
    if (text.empty()) return;
    const std::string title = Res(st.ui, sid::HostDriveTitle);
    if (!noteIfUnattended(st, text, title)) st.ui.message(text, title, Buttons::Ok, Icon::Exclamation);
}

void showProgress(ProgramState& st, const std::string& title, const std::string& captionBase, float progress) {
    const std::string pct = percentText(progress);
    st.ui.statusProgress(std::clamp(static_cast<int>(progress + 0.5f), 0, 100));
    st.ui.statusCaption(title + " - " + pct + "%");
    st.main.caption = captionBase + " - " + pct + "%";
    st.ui.mainCaption(st.main.caption);
}

void removeArchives(ProgramState& st, const std::string& systemArchive, const std::string& drives, int number) {
    if (!systemArchive.empty()) File_Delete(st, systemArchive);
    for (const auto& d : split(drives, ","))
        if (!d.empty()) File_Delete(st, customArchivePath(st, number, d[0]));
}

// The number may have been taken since the name was made (an archive put in the
// folder, a saved copy of the settings): the backup moves on to a free one, keeping
// a name the user typed.
bool takeFreeNumber(ProgramState& st) {
    const int free = freeBackupNumber(st, st.opt.nextBak);
    if (free < 0) {
        st.ui.message(Res(st.ui, sid::NoFreeBackupNumber) + "\n" + Res(st.ui, sid::DeleteABackupToFreeANumber),
                      Res(st.ui, sid::BackupErrorTitle), Buttons::Ok, Icon::Critical);
        return false;
    }
    if (free == st.opt.nextBak) return true;
    const std::string desc = st.main.bakDesc;
    const bool typed = desc != st.main.defaultName;
    st.opt.nextBak = static_cast<std::int16_t>(free);
    New_Name(st);
    if (typed) st.main.bakDesc = desc;
    return true;
}

// What a backup is to write, settled before anything is written.
struct BackupPlan {
    Compressor compressor;
    std::string prefix;  // the command line's start (interpreter or none)
    WindowStyle style = WindowStyle::Hidden;  // the compressor's window
    std::vector<CustomEntry> entries;
    bool systemPart = false;
    std::string archive;       // the system archive
    std::string archiveShort;  // the same, as the compressor is given it
};

// The checks before anything is written, each with its message; nothing when the
// backup does not start.
std::optional<BackupPlan> planBackup(ProgramState& st) {
    BackupPlan plan;
    plan.compressor = backupCompressor(st);
    plan.prefix = commandPrefix(st);
    plan.style = st.main.compressorWindow;
    plan.entries = entriesForChoice(st.opt.groups, st.main.groupChoice);

    initSystemFileWork(st, FileSide::Backup);
    selectSystemFiles(st, FileSide::Backup);
    if (const std::string folder = missingSystemFileFolder(st, FileSide::Backup); !folder.empty()) {
        st.ui.message(Res(st.ui, sid::SystemFolderMissing, {{"|1", folder}}), Res(st.ui, sid::BackupErrorTitle),
                      Buttons::Ok, Icon::Critical);
        return std::nullopt;
    }
    const bool wantsSystem = std::any_of(st.work.selected.begin(), st.work.selected.end(), [](bool b) { return b; });
    if (!lockCheck(st, wantsSystem, st.opt.useGroup[FileSide::Backup][CustomFiles] && !plan.entries.empty()))
        return std::nullopt;
    if (!takeFreeNumber(st)) return std::nullopt;
    const Measured measured = Calc_Percent(st, FileSide::Backup);
    if (measured == Measured::Stop) return std::nullopt;
    plan.systemPart = measured == Measured::GoOn;

    if (plan.systemPart && plan.compressor.program.empty()) {
        st.ui.message(Res(st.ui, sid::CantFindCompressor, {{"|1", plan.compressor.path + "\n"}}),
                      Res(st.ui, sid::CompressionPathErrorTitle), Buttons::Ok, Icon::Critical);
        return std::nullopt;
    }
    if (!checkPaths(st, !plan.entries.empty())) return std::nullopt;
    if (plan.systemPart) warnFirstBackupOnHostDrive(st);

    const std::string& bakPath = st.opt.paths[PathBak];
    plan.archive = bakPath + st.main.archiveName;
    std::string shortBak = platform::shortPath(st.machine, bakPath);
    shortBak = shortBak.empty() ? bakPath : addBackslash(shortBak);
    plan.archiveShort = shortBak + st.main.archiveName;
    File_Delete(st, plan.archive);
    File_Delete(st, bakPath + "Lhtmp000.lzh");
    return plan;
}

// Stages the selected system files and compresses them one by one into the
// archive. False when the backup stops: refused, failed or cancelled.
bool writeSystemPart(ProgramState& st, const BackupPlan& plan, const std::string& title) {
    auto& w = st.work;
    if (w.registrySelected) {
        st.ui.statusFile(Res(st.ui, sid::PreparingRegistryFiles));
        Registry_Flush(st);
    }
    st.ui.statusFile(Res(st.ui, sid::CopyingFiles));
    if (!TempData_Copy(st, FileSide::Backup)) return false;
    Change_Dir(st, st.env.programFolder);
    const std::string base = Res(st.ui, sid::BackupBaseName);
    float progress = 0;
    for (int i = 1; i <= kRecordEntries; ++i) {
        if (!w.selected[static_cast<std::size_t>(i)]) continue;
        const SystemFile& f = st.sysFiles[static_cast<std::size_t>(i)];
        const std::string full = f.folder + f.name;
        st.ui.statusFile(full);
        progress = std::min(100.0f, progress + w.share[FileSide::Backup][static_cast<std::size_t>(i)]);
        showProgress(st, title, base, progress);
        const std::string staged = st.env.tempFolder + f.stagingName;
        if (platform::fileExists(st.machine, staged)) {
            const Compressor& c = plan.compressor;
            const std::string cmd = plan.prefix + c.program + c.options + " " + plan.archiveShort + " " +
                                    platform::shortPath(st.machine, staged);
            if (!Run_DOS(st, cmd, plan.style) &&
                st.ui.message(Res(st.ui, sid::ErrorCompressingFile) + full, Res(st.ui, sid::TessaronError),
                              Buttons::OkCancel, Icon::Critical, true) != Answer::Ok)
                return false;
        }
        st.ui.processEvents();
        if (st.mbCancel) return false;
    }
    if (!platform::fileExists(st.machine, plan.archive)) {
        st.ui.message(Res(st.ui, sid::CantFindBackupFile) + "\n" + plan.archive, Res(st.ui, sid::BackupErrorTitle),
                      Buttons::Ok, Icon::Critical);
        return false;
    }
    return archiveCheck(st, plan.archive);
}

// A custom part that gave nothing to keep, and no system part to keep instead.
void reportNothingMade(ProgramState& st, const CustomPartResult& custom) {
    if (!st.skippedFiles.empty()) st.ui.skippedFiles(st.skippedFiles);
    if (custom.diskFull)
        st.ui.message(Res(st.ui, sid::CustomArchiveNotWritten) + "\n" + st.opt.paths[PathCust] + "\n\n" +
                          Res(st.ui, sid::ZipSkipDiskFull),
                      Res(st.ui, sid::BackupErrorTitle), Buttons::Ok, Icon::Critical);
    else if (st.main.nothingToDoReport)
        st.ui.message(Res(st.ui, sid::NothingToDo), Res(st.ui, sid::NoFilesTitle), Buttons::Ok, Icon::Critical);
}

// The restore batch files and the catalogue record of the archives written; without
// a record they are removed again.
bool recordBackup(BusyScope& busy, const BackupPlan& plan, const std::string& drives) {
    ProgramState& st = busy.state();
    if (plan.systemPart) {
        Make_BAT_SetName(st, st.main.archiveName);
        if (!platform::fileExists(st.machine, st.opt.paths[PathBak] + "Restore.bat")) WriteRestoreBatchReported(st);
    }
    const int number = st.opt.nextBak;
    {
        // The number, the order and the record go to the settings file in one
        // replacement, whose sync waits for the disk: the window is served meanwhile.
        platform::ProfileFiles::Batch catalogue(st.profiles);
        advanceBackupNumber(st);
        // Bak_Info_Save renames for the next backup; the record takes the current names.
        if (Bak_Info_Save(st, drives, plan.systemPart) < 1) {
            removeArchives(st, plan.systemPart ? plan.archive : std::string(), drives, number);
            return false;
        }
        runOffWindowThread(st, [&catalogue] { catalogue.commit(); }, [] {});
    }
    busy.endOperation();
    if (!st.skippedFiles.empty()) st.ui.skippedFiles(st.skippedFiles);
    return true;
}

bool runBackup(BusyScope& busy) {
    ProgramState& st = busy.state();
    st.report.clear();
    const std::optional<BackupPlan> plan = planBackup(st);
    if (!plan) return false;

    const std::string title = Res(st.ui, sid::BackupStatus);
    busy.startOperation(title, StagedCopies::Removed);
    if (plan->systemPart) {
        if (!writeSystemPart(st, *plan, title)) {
            File_Delete(st, plan->archive);
            return false;
        }
    } else {
        st.work.missing.fill(false);
    }

    st.skippedFiles.clear();
    const CustomPartResult custom = CustomBackup(st, st.opt.nextBak, plan->entries);
    const bool nothingArchived = custom.status == CustomPartStatus::NothingArchived;
    if (custom.status == CustomPartStatus::Cancelled || (nothingArchived && !plan->systemPart)) {
        if (plan->systemPart) File_Delete(st, plan->archive);
        busy.endOperation();
        if (nothingArchived) reportNothingMade(st, custom);
        return false;
    }
    // The system part alone is still worth keeping, but it is not what was asked for.
    if (nothingArchived && st.opt.useGroup[FileSide::Backup][CustomFiles] && !plan->entries.empty()) {
        st.report.customPartFailed = true;
        std::string text = Res(st.ui, sid::CustomPartNotMade);
        if (custom.diskFull) text += "\n" + st.opt.paths[PathCust] + "\n" + Res(st.ui, sid::ZipSkipDiskFull);
        noteIfUnattended(st, text, Res(st.ui, sid::BackupErrorTitle));
    }
    return recordBackup(busy, *plan, custom.status == CustomPartStatus::Done ? custom.drives : std::string());
}

}  // namespace

bool StartBackup(ProgramState& st, BackupKind kind) {
    BusyScope busy(st);
    return !busy.refused() && StartBackup(busy, kind);
}

bool StartBackup(BusyScope& busy, BackupKind kind) {
    ProgramState& st = busy.state();
    auto& g = st.opt.useGroup[FileSide::Backup];
    const auto saved = g;
    if (kind == BackupKind::Scheduled) kind = st.main.scheduledKind;
    bool ok = true;
    switch (kind) {
    case BackupKind::All: g[CustomFiles] = true; break;
    case BackupKind::SystemFiles: g[CustomFiles] = false; break;
    case BackupKind::CustomFiles:
        g[CustomFiles] = true;
        systemSwitches(st, false);
        break;
    case BackupKind::UserSelected: {
        g[CustomFiles] = true;
        st.mbCancel = false;
        st.main.includeSystem = false;
        SelectDialogModel model(st);
        if (st.ui.selectDialog(model))
            model.backup();
        else
            model.close();
        if (st.mbCancel) {
            ok = false;
            break;
        }
        st.main.groupChoice = kGroupsMarkedUse;
        if (!st.main.includeSystem) systemSwitches(st, false);
        break;
    }
    case BackupKind::CommandLineGroups:
        g[CustomFiles] = true;
        st.main.groupChoice = kGroupsMarkedUse;
        if (!st.main.includeSystem) systemSwitches(st, false);
        break;
    default: ok = false; break;  // None, or a scheduled kind that names no kind of its own
    }
    const bool made = ok && runBackup(busy);
    removeStaleFiles(st, platform::ImageLeftovers::Skip);
    g = saved;
    st.main.groupChoice = kAllGroups;
    return made;
}

void New_Name(ProgramState& st) {
    // "NextBak" may name a number still taken: edited by hand, or reset while the
    // archives and a saved copy of the settings stayed.
    const int free = freeBackupNumber(st, st.opt.nextBak);
    if (free >= 0) st.opt.nextBak = static_cast<std::int16_t>(free);
    const int number = std::clamp<int>(st.opt.nextBak, 0, 99);
    st.main.defaultName = Res(st.ui, sid::BackupBaseName) + twoDigits(number);
    const bool zip = st.opt.compType == CompressionType::Pkzip;
    st.main.archiveName = st.main.defaultName + platform::dosTool(platform::packerFor(zip)).archiveExt;
    st.main.bakDesc = st.main.defaultName;
}

}  // namespace tess
