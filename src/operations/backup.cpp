#include "operations/backup.h"

#include <algorithm>

#include "custom/custom_part.h"
#include "operations/select_dialog.h"
#include "operations/startup.h"
#include "operations/system_files.h"
#include "options/host_drives.h"
#include "options/rescue_batch.h"
#include "options/rescue_disk.h"
#include "platform/dos_tools.h"
#include "platform/files.h"
#include "platform/floppy_image.h"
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

using Row = std::array<bool, 5>;

Row saveRow(const ProgramState& st, int op) {
    Row r{};
    for (int c = 1; c <= 4; ++c) r[static_cast<std::size_t>(c)] = st.opt.useGroup[op][c];
    return r;
}

void restoreRow(ProgramState& st, int op, const Row& r) {
    for (int c = 1; c <= 4; ++c) st.opt.useGroup[op][c] = r[static_cast<std::size_t>(c)];
}

void systemSwitches(ProgramState& st, bool on) {
    for (int c = 1; c <= 3; ++c) st.opt.useGroup[1][c] = on;
}

// The paths the backup writes to; false when the user declined their reset.
bool checkPaths(ProgramState& st, bool customEntries) {
    auto& paths = st.opt.paths;
    // A folder in a floppy image is reached through mtools only; the compressors and
    // the ZIP component write host files and cannot put an archive there.
    auto inImage = [&](const std::string& p) { return platform::imagePathOf(st.machine, p).has_value(); };
    const bool wantsCustom = st.opt.useGroup[1][4] && customEntries;
    const bool systemInImage = inImage(paths[PathBak]);
    const bool customInImage = wantsCustom && inImage(paths[PathCust]);
    const bool badSystem = systemInImage || !platform::folderExists(st.machine, paths[PathBak]);
    const bool badCustom = wantsCustom && (customInImage || !platform::folderExists(st.machine, paths[PathCust]));
    if (!badSystem && !badCustom) return true;
    auto imageCause = [&](const std::string& p) {
        const bool disk = p.size() >= 2 && st.machine.isDiskImage(p[0]);
        return "\n" + Res(st.ui, disk ? sid::BackupPathInDiskImage : sid::BackupPathInImage);
    };
    std::string notes;
    if (badSystem)
        notes = Res(st.ui, sid::InvalidSystemPathNote) + paths[PathBak] +
                (systemInImage ? imageCause(paths[PathBak]) : "");
    if (badCustom)
        notes += (notes.empty() ? "" : "\n") + Res(st.ui, sid::InvalidCustomPathNote) + paths[PathCust] +
                 (customInImage ? imageCause(paths[PathCust]) : "");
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

bool runBackup(ProgramState& st) {
    const std::string title = Res(st.ui, sid::BackupStatus);
    st.report.clear();

    const Compressor c = backupCompressor(st);
    const std::string prefix = commandPrefix(st);
    const int style = st.main.compressorWindow;
    const auto entries = entriesForChoice(st.opt.groups, st.main.groupChoice);

    initSystemFileWork(st, kOpBackup);
    selectSystemFiles(st, kOpBackup);
    if (const std::string folder = missingSystemFileFolder(st, kOpBackup); !folder.empty()) {
        st.ui.message(Res(st.ui, sid::SystemFolderMissing, {{"|1", folder}}), Res(st.ui, sid::BackupErrorTitle),
                      Buttons::Ok, Icon::Critical);
        return false;
    }
    const bool wantsSystem = std::any_of(st.work.selected.begin(), st.work.selected.end(), [](bool b) { return b; });
    if (!lockCheck(st, wantsSystem, st.opt.useGroup[1][4] && !entries.empty())) return false;
    if (!takeFreeNumber(st)) return false;
    const int calc = Calc_Percent(st, kOpBackup);
    if (calc == 2) return false;
    const bool sysPart = calc == 0;

    if (sysPart && c.program.empty()) {
        st.ui.message(Res(st.ui, sid::CantFindCompressor, {{"|1", c.path + "\n"}}),
                      Res(st.ui, sid::CompressionPathErrorTitle), Buttons::Ok, Icon::Critical);
        return false;
    }
    if (!checkPaths(st, !entries.empty())) return false;
    if (sysPart) warnFirstBackupOnHostDrive(st);

    const std::string& bakPath = st.opt.paths[PathBak];
    const std::string archive = bakPath + st.main.archiveName;
    std::string shortBak = platform::shortPath(st.machine, bakPath);
    shortBak = shortBak.empty() ? bakPath : addBackslash(shortBak);
    const std::string archiveShort = shortBak + st.main.archiveName;
    File_Delete(st, archive);
    File_Delete(st, bakPath + "Lhtmp000.lzh");

    Disable_Stuff(st);
    if (!st.unattended) {
        st.ui.statusOpen();
        st.ui.statusCaption(title);
    }
    st.mbCancel = false;
    float progress = 0;
    st.ui.statusProgress(0);
    const std::string base = Res(st.ui, sid::BackupBaseName);
    auto& w = st.work;

    if (sysPart) {
        if (w.registrySelected) {
            st.ui.statusFile(Res(st.ui, sid::PreparingRegistryFiles));
            Registry_Flush(st);
        }
        st.ui.statusFile(Res(st.ui, sid::CopyingFiles));
        if (!TempData_Copy(st, kOpBackup)) {
            Clean_Up(st, true);
            return false;
        }
        Change_Dir(st, st.env.programFolder);
        for (int i = 1; i <= kRecordEntries; ++i) {
            if (!w.selected[static_cast<std::size_t>(i)]) continue;
            const SystemFile& f = st.sysFiles[static_cast<std::size_t>(i)];
            const std::string full = f.folder + f.name;
            st.ui.statusFile(full);
            progress = std::min(100.0f, progress + w.share[1][static_cast<std::size_t>(i)]);
            showProgress(st, title, base, progress);
            const std::string staged = st.env.tempFolder + f.stagingName;
            if (platform::fileExists(st.machine, staged)) {
                const std::string cmd = prefix + c.program + c.options + " " + archiveShort + " " +
                                        platform::shortPath(st.machine, staged);
                if (!Run_DOS(st, cmd, style) &&
                    st.ui.message(Res(st.ui, sid::ErrorCompressingFile) + full, Res(st.ui, sid::TessaronError),
                                  Buttons::OkCancel, Icon::Critical, true) != Answer::Ok) {
                    Clean_Up(st, true);
                    File_Delete(st, archive);
                    return false;
                }
            }
            st.ui.processEvents();
            if (st.mbCancel) {
                Clean_Up(st, true);
                File_Delete(st, archive);
                return false;
            }
        }
        if (!platform::fileExists(st.machine, archive)) {
            st.ui.message(Res(st.ui, sid::CantFindBackupFile) + "\n" + archive, Res(st.ui, sid::BackupErrorTitle),
                          Buttons::Ok, Icon::Critical);
            Clean_Up(st, true);
            return false;
        }
        if (!archiveCheck(st, archive)) {
            Clean_Up(st, true);
            File_Delete(st, archive);
            return false;
        }
    } else {
        w.missing.fill(false);
    }

    st.skippedFiles.clear();
    const CustomPartResult custom = CustomBackup(st, st.opt.nextBak, entries);
    if (custom.status == 1 || (custom.status == 2 && !sysPart)) {
        Clean_Up(st, true);
        if (sysPart) File_Delete(st, archive);
        if (custom.status == 2) {
            if (!st.skippedFiles.empty()) st.ui.skippedFiles(st.skippedFiles);
            if (custom.diskFull)
                st.ui.message(Res(st.ui, sid::CustomArchiveNotWritten) + "\n" + st.opt.paths[PathCust] + "\n\n" +
                                  Res(st.ui, sid::ZipSkipDiskFull),
                              Res(st.ui, sid::BackupErrorTitle), Buttons::Ok, Icon::Critical);
            else if (st.main.nothingToDoReport)
                st.ui.message(Res(st.ui, sid::NothingToDo), Res(st.ui, sid::NoFilesTitle), Buttons::Ok,
                              Icon::Critical);
        }
        return false;
    }
    const std::string drives = custom.status == 0 ? custom.drives : std::string();
    // The system part alone is still worth keeping, but it is not what was asked for.
    if (custom.status == 2 && st.opt.useGroup[1][4] && !entries.empty()) {
        st.report.customPartFailed = true;
        std::string text = Res(st.ui, sid::CustomPartNotMade);
        if (custom.diskFull) text += "\n" + st.opt.paths[PathCust] + "\n" + Res(st.ui, sid::ZipSkipDiskFull);
        noteIfUnattended(st, text, Res(st.ui, sid::BackupErrorTitle));
    }

    if (sysPart) {
        Make_BAT_SetName(st, st.main.archiveName);
        if (!platform::fileExists(st.machine, bakPath + "Restore.bat")) WriteRestoreBatchReported(st);
    }
    const int number = st.opt.nextBak;
    advanceBackupNumber(st);
    // Bak_Info_Save renames for the next backup; the record takes the current names.
    if (Bak_Info_Save(st, drives, sysPart) < 1) {
        removeArchives(st, sysPart ? archive : std::string(), drives, number);
        Clean_Up(st, true);
        return false;
    }
    Clean_Up(st, true);
    if (!st.skippedFiles.empty()) st.ui.skippedFiles(st.skippedFiles);
    return true;
}

}  // namespace

bool StartBackup(ProgramState& st, int kind) {
    const Row saved = saveRow(st, 1);
    if (kind == 4) kind = st.main.scheduledKind;
    auto& g = st.opt.useGroup[1];
    bool ok = true;
    switch (kind) {
    case 1: g[4] = true; break;
    case 2: g[4] = false; break;
    case 3:
        g[4] = true;
        systemSwitches(st, false);
        break;
    case 5: {
        g[4] = true;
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
        st.main.groupChoice = -1;
        if (!st.main.includeSystem) systemSwitches(st, false);
        break;
    }
    case 6:
        g[4] = true;
        st.main.groupChoice = -1;
        if (!st.main.includeSystem) systemSwitches(st, false);
        break;
    default: ok = false; break;
    }
    const bool made = ok && runBackup(st);
    removeStaleFiles(st);
    restoreRow(st, 1, saved);
    st.main.groupChoice = 0;
    return made;
}

void New_Name(ProgramState& st) {
    // "NextBak" may name a number still taken: edited by hand, or reset while the
    // archives and a saved copy of the settings stayed.
    const int free = freeBackupNumber(st, st.opt.nextBak);
    if (free >= 0) st.opt.nextBak = static_cast<std::int16_t>(free);
    const int number = std::clamp<int>(st.opt.nextBak, 0, 99);
    st.main.defaultName = Res(st.ui, sid::BackupBaseName) + twoDigits(number);
    st.main.archiveName = st.main.defaultName + platform::dosTool(platform::packerFor(st.opt.compType == 1)).archiveExt;
    st.main.bakDesc = st.main.defaultName;
}

void Disable_Stuff(ProgramState& st) {
    if (st.main.busy) return;
    st.main.busy = true;
    if (st.busyChanged) st.busyChanged(st);
}

void Clean_Up(ProgramState& st, bool deleteTemp) {
    st.ui.statusClose();
    if (deleteTemp) TempData_Delete(st);
    releaseStagedCopies(st);
    st.main.caption = Res(st.ui, sid::ProductName);
    st.ui.mainCaption(st.main.caption);
    // A command's BusyScope ends the busy state itself, after the operation's last step.
    if (st.main.busyScope || !st.main.busy) return;
    st.main.busy = false;
    if (st.busyChanged) st.busyChanged(st);
}

}  // namespace tess
