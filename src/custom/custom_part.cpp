/*
 * Backs up and restores custom file entries as one ZIP archive per drive, named from the backup
 * number and drive letter in the custom folder, and deletes a backup's archives. MainZipEvents
 * answers the component during both directions, counting started, skipped and failed files and
 * feeding the status window, and sharing st.mbCancel with the window so that Cancel aborts the
 * component. Backup and restore both group their work by drive letter, switching archives when the
 * letter changes, and go through an image staging view so image drives are read or written via
 * host copies. Restore temporarily swaps in override options and always puts them back.
 */
#include "custom/custom_part.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "custom/custom_archives.h"
#include "platform/atomic_file.h"
#include "platform/files.h"
#include "platform/image_stage.h"
#include "services/file_services.h"
#include "services/long_work.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace pf = tess::platform;

namespace {

char upperLetter(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

// ---------------------------------------------------------------------------------
// Names

std::string customArchivePath(const ProgramState& st, int number, char drive) {
    // Example: number 3 and drive 'c' give the custom folder plus "Cust03C.zip".
    return st.opt.paths[PathCust] + "Cust" + twoDigits(number) + std::string(1, upperLetter(drive)) + ".zip";
}

int backupNumberOf(const BackupRecord& r) { return backupNumberInName(r.Name); }

std::string checkDriveList(const ProgramState& st, int number, const std::string& drives) {
    std::string kept;
    // Parts are trimmed and only the first character picks the archive; "C, D" with only the C
    // archive present gives "C".
    for (const std::string& d : split(drives, ",")) {
        const std::string letter = trimAll(d);
        if (letter.empty() || !pf::fileExists(st.machine, customArchivePath(st, number, letter[0]))) continue;
        if (!kept.empty()) kept += ",";
        kept += letter;
    }
    return kept;
}

// ---------------------------------------------------------------------------------
// Notifications

MainZipEvents::MainZipEvents(ProgramState& st, ZipArchive& zip, std::string operationCaption)
    : st_(st), zip_(zip), caption_(std::move(operationCaption)) {}

// Every notification runs through here, so the component is aborted as soon as the window sets
// mbCancel.
bool MainZipEvents::cancelled() {
    if (st_.mbCancel) zip_.abort();
    return st_.mbCancel;
}

// The file is counted before the cancel check, so each announced file enters filesWritten unless
// it is later skipped. processEvents lets the window handle Cancel, which is checked again
// afterwards.
void MainZipEvents::fileStarting(const std::string& file) {
    ++started_;
    lastStarted_ = file;
    if (cancelled()) return;
    // The status window shortens the path to its own width, by whole folders.
    st_.ui.statusFile(file);
    st_.ui.processEvents();
    cancelled();
}

void MainZipEvents::filesStarted(const std::vector<std::string>& files) {
    // Told from the event loop, which the window is served by already: the last file
    // alone is shown.
    if (files.empty()) return;
    started_ += static_cast<long>(files.size());
    lastStarted_ = files.back();
    if (cancelled()) return;
    st_.ui.statusFile(files.back());
}

void MainZipEvents::progress(const ZipProgress& p) {
    if (cancelled()) return;
    const std::string pct = twoDigits(p.percent);
    st_.ui.statusProgress(p.percent);
    st_.ui.statusCaption(Res(st_.ui, sid::DriveStatus, {{"|1", std::string(1, drive)}, {"|2", pct}}));
    st_.ui.mainCaption(caption_ + " - " + pct + "%");
    // When every file is processed at 100%, the status line shows the copying message.
    if (p.filesTotal == p.filesProcessed && p.percent == 100) st_.ui.statusFile(Res(st_.ui, sid::CopyingZipFile));
    st_.ui.processEvents();
    cancelled();
}

// The prompt runs once per events object; its answer and password serve every later file. Outside
// a restore the component is always told to cancel.
int MainZipEvents::passwordNeeded(const std::string&, std::string& newPassword) {
    if (!restoreRunning) return kPasswordCancel;
    if (passwordAnswer_ == 0) {
        st_.ui.beep();
        auto typed = st_.ui.prompt(PromptMode::Password, std::string());
        passwordAnswer_ = typed ? kPasswordRetry : kPasswordCancel;
        if (typed) password_ = *typed;
    }
    newPassword = password_;
    return passwordAnswer_;
}

void MainZipEvents::destinationName(const std::string& stored, std::string& dest) {
    if (flatten) dest = namePart(stored);
}

// A "to all" answer is remembered and returned without asking. Choosing Cancel and then declining
// the confirmation asks about the same file again; confirming sets mbCancel, aborts and skips this
// file.
int MainZipEvents::overwriteQuery(const std::string& file) {
    if (overwriteDecision_ >= 0) return overwriteDecision_;
    const std::string title = Res(st_.ui, sid::OverwriteFileTitle);
    const std::string text = Res(st_.ui, sid::OverwriteFileAsk, {{"|1", "\n\n" + file + "\n\n"}});
    for (;;) {
        st_.ui.beep();
        switch (st_.ui.reply(title, text)) {
        case Reply::Yes: return kOverwriteYes;
        case Reply::No: return kOverwriteNo;
        case Reply::YesToAll: return overwriteDecision_ = kOverwriteYesToAll;
        case Reply::NoToAll: return overwriteDecision_ = kOverwriteNoToAll;
        case Reply::Cancel:
            if (st_.ui.message(Res(st_.ui, sid::CancelRestoreAsk), Res(st_.ui, sid::CancelRestoreTitle), Buttons::YesNo,
                               Icon::Exclamation, true) == Answer::Yes) {
                st_.mbCancel = true;
                zip_.abort();
                return kOverwriteNo;
            }
            break;
        }
    }
}

// The matching announced file is subtracted from the written count once, then forgotten so a
// second notice does not subtract again. Exists and UpToDate are not failures. Other reasons pick
// their message by offset from ZipSkipNotFound by the reason's value.
void MainZipEvents::skippedFile(const std::string& file, SkipReason reason) {
    // The component announces each file before it writes it and names it again when
    // it skips it.
    if (!lastStarted_.empty() && file == lastStarted_) {
        ++startedSkipped_;
        lastStarted_.clear();
    }
    if (reason != SkipReason::Exists && reason != SkipReason::UpToDate) ++failed_;
    if (reason == SkipReason::DiskFull) diskFull_ = true;
    std::string text;
    if (reason == SkipReason::DiskFull) text = Res(st_.ui, sid::ZipSkipDiskFull);
    else if (reason == SkipReason::LinkOutside)
        text = Res(st_.ui, sid::ZipSkipCannotOpen) + "\n    " + Res(st_.ui, sid::ZipSkipLinkOutside);
    else text = Res(st_.ui, sid::ZipSkipNotFound + static_cast<int>(reason));
    if (!st_.skippedFiles.empty()) st_.skippedFiles += "\n";
    st_.skippedFiles += file + "\n    " + text;
}

// Counts the file as not written even when it is not the last announced one; clearing lastStarted_
// first keeps skippedFile from subtracting it twice.
void MainZipEvents::writtenFileFailed(const std::string& file, SkipReason reason) {
    ++startedSkipped_;
    if (file == lastStarted_) lastStarted_.clear();
    skippedFile(file, reason);
}

void MainZipEvents::runAside(const std::function<void()>& job, const std::function<void()>& meanwhile) {
    runOffWindowThread(st_, job, [this] { zip_.abort(); }, meanwhile);
}

// ---------------------------------------------------------------------------------
// Writing

CustomPartResult CustomBackup(ProgramState& st, int number, const std::vector<CustomEntry>& entries) {
    CustomPartResult result;
    // Nothing happens when custom files are not part of backups; the default result goes back.
    if (!st.opt.useGroup[FileSide::Backup][CustomFiles]) return result;

    // A backup of one group is named after it while it carries the default name.
    const int choice = st.main.groupChoice;
    if (choice > 0 && st.main.bakDesc == st.main.defaultName) {
        if (const clsCustom* g = st.opt.groups.Item(choice)) {
            st.main.bakDesc = g->Name() == Res(st.ui, sid::CustomFiles)
                                  ? Res(st.ui, sid::CustomGroupN, {{"|1", twoDigits(choice)}})
                                  : g->Name();
        }
    }

    // Files on image drives are read from a host copy, taken out for all entries at once.
    pf::ImageStage stage(st.machine);
    ZipArchive zip(stage.machine());
    MainZipEvents events(st, zip, Res(st.ui, sid::BackupBaseName));
    zip.setEvents(&events);
    zip.compressionLevel = st.opt.compression;
    zip.password = st.opt.password;
    st.mbCancel = false;

    // Each drive's archive is built under a working name and takes its final name
    // only when both passes are done; a file already there is another backup's and
    // is never replaced. A backup folder in an image gets the archive from a host
    // file written in the staging view.
    std::string drives, plain, subfolders, finalPath, workPath;
    std::vector<std::string> written;
    char current = 0;
    auto hostOf = [&](const std::string& dos) { return stage.machine().toHost(dos); };
    auto removeHost = [&](const std::string& dos) {
        std::error_code ec;
        if (auto h = hostOf(dos)) std::filesystem::remove(*h, ec);
    };
    // A list holds paths separated by "\r"; empty lists and passes after a cancel are skipped.
    auto pass = [&](const std::string& list, bool withSubfolders) {
        if (list.empty() || st.mbCancel) return;
        zip.filesToProcess = list;
        zip.processSubfolders = withSubfolders;
        st.ui.statusFile(Res(st.ui, sid::PreparingToProcessFiles));
        st.ui.processEvents();
        zip.compress();
    };
    // The files without subfolders go first, then those with. The working archive is removed on
    // cancel. Otherwise, if it exists, it is moved to the final name; an error with code 112 is
    // reported as a full disk, any other as a file that cannot be opened, and the working file is
    // removed. Only moved archives enter written.
    auto finishDrive = [&] {
        pass(plain, false);
        pass(subfolders, true);
        const auto work = hostOf(workPath);
        std::error_code ec;
        if (st.mbCancel) {
            removeHost(workPath);
        } else if (work && std::filesystem::exists(*work, ec)) {
            std::optional<pf::SysError> e;
            events.runAside([&] { e = stage.placeNew(workPath, finalPath); }, {});
            if (e) {
                events.skippedFile(finalPath, e->code == 112 ? SkipReason::DiskFull : SkipReason::CannotOpen);
                removeHost(workPath);
            } else {
                written.push_back(finalPath);
            }
        }
        if (work) pf::releaseStagedFile(*work);
    };

    std::vector<pf::ImageStage::Pattern> patterns;
    // A folder entry becomes "folder\*.*". Entries with an empty file are skipped here and in the
    // loop below alike, which keeps patterns[next] paired with its entry.
    for (const CustomEntry& e : entries) {
        std::string path = e.file;
        if (path.empty()) continue;
        if (pf::folderExists(st.machine, path)) path = addBackslash(path) + "*.*";
        patterns.push_back({path, e.subdir, std::nullopt});
    }
    events.runAside([&] { stage.takeOut(patterns); }, {});

    std::size_t next = 0;
    for (const CustomEntry& e : entries) {
        if (e.file.empty()) continue;
        const pf::ImageStage::Pattern& pattern = patterns[next++];
        const std::string& path = pattern.dos;
        if (pattern.error) {
            events.skippedFile(path, pattern.error->code == 112 ? SkipReason::DiskFull : SkipReason::CannotOpen);
            continue;
        }
        const char d = upperLetter(path[0]);
        // A new archive is started each time the drive letter changes; the previous drive's
        // archive is finished first, and a stale working file is removed before the component
        // writes to it.
        if (d != current) {
            if (current != 0) finishDrive();
            if (st.mbCancel) break;
            plain.clear();
            subfolders.clear();
            current = d;
            events.drive = d;
            if (!drives.empty()) drives += ",";
            drives += d;
            finalPath = customArchivePath(st, number, d);
            workPath = pathWithoutExtension(finalPath) + ".tmp";
            stage.readyNewFile(workPath);
            if (const auto work = hostOf(workPath)) pf::claimStagedFile(*work);
            removeHost(workPath);
            zip.archiveFile = workPath;
        }
        (e.subdir ? subfolders : plain) += path + "\r";
        if (st.mbCancel) break;
    }
    if (!st.mbCancel && current != 0) finishDrive();
    zip.filesToProcess.clear();

    if (st.mbCancel) {
        if (const auto work = hostOf(workPath)) pf::releaseStagedFile(*work);
        // A cancelled backup keeps none of the archives it wrote.
        for (const std::string& w : written) pf::deleteFile(st.machine, w);
        result.status = CustomPartStatus::Cancelled;
        return result;
    }
    // Only the archives written now belong to this backup.
    std::string made;
    // A drive counts only when its archive was written in this run; checkDriveList then confirms
    // the file still exists. Nothing left means NothingArchived.
    for (const std::string& d : split(drives, ",")) {
        const bool wrote = std::any_of(written.begin(), written.end(), [&](const std::string& w) {
            return iequals(w, customArchivePath(st, number, d[0]));
        });
        if (wrote) made += (made.empty() ? "" : ",") + d;
    }
    result.drives = checkDriveList(st, number, made);
    result.status = result.drives.empty() ? CustomPartStatus::NothingArchived : CustomPartStatus::Done;
    result.diskFull = events.diskFull();
    return result;
}

// ---------------------------------------------------------------------------------
// Restoring

bool restoreCustomList(ProgramState& st, int number) {
    // Each spec is "X:\" plus a pattern relative to that drive's root.
    const std::vector<std::string> specs = st.main.custRestoreList;
    if (specs.empty()) return true;

    OptionsRecord& o = st.opt;
    CustomRestoreOverride& ov = st.main.custOverride;
    const bool overridden = ov.active;
    const bool savedStoredDir = o.useStoredDir, savedUseAlt = o.useAlt;
    const std::int16_t savedOverwrite = o.overwrite;
    const std::string savedAlt = o.paths[PathAlt];
    // The current options are saved above and, with an active override, replaced for this run
    // only; they are put back below, and the override is switched off either way.
    if (overridden) {
        o.useStoredDir = ov.useStoredDir;
        o.overwrite = ov.overwrite;
        o.useAlt = ov.useAlt;
        o.paths[PathAlt] = ov.pathAlt;
    }

    // Files for image drives are written to a host copy and put into the image after.
    pf::ImageStage stage(st.machine);
    ZipArchive zip(stage.machine());
    MainZipEvents events(st, zip, Res(st.ui, sid::RestoreCaption));
    zip.setEvents(&events);
    // The archive is read through the program's machine while files are written through the
    // staging view.
    zip.readArchiveOn(st.machine);
    events.flatten = o.useAlt && !o.useStoredDir;
    events.restoreRunning = true;
    st.mbCancel = false;
    zip.overwrite = o.overwrite;
    zip.password = o.password;

    std::string list;
    char current = 0;
    // A target folder that cannot be prepared is reported as skipped, with code 112 as a full
    // disk, and nothing is extracted into it.
    auto extract = [&] {
        if (auto e = stage.prepareTarget(zip.extractFolder))
            events.skippedFile(zip.extractFolder, e->code == 112 ? SkipReason::DiskFull : SkipReason::CannotOpen);
        else zip.extract();
    };
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const std::string& s = specs[i];
        if (s.size() < 3) continue;
        const char d = upperLetter(s[0]);
        if (d != current) {
            if (current != 0 && !list.empty()) {
                zip.filesToProcess = list;
                extract();
            }
            list.clear();
            current = d;
            events.drive = d;
            zip.archiveFile = customArchivePath(st, number, d);
            zip.extractFolder = o.useAlt ? o.paths[PathAlt] : std::string(1, d) + ":\\";
        }
        // The drive part is cut off: "C:\DATA\*.INI" becomes "DATA\*.INI" in archive C's list;
        // specs shorter than three characters are ignored.
        list += s.substr(3) + "\r";
        if (st.mbCancel) break;
    }
    zip.filesToProcess = list;
    if (!st.mbCancel && !list.empty()) extract();
    zip.filesToProcess.clear();
    // What was restored for image drives goes into them now, even after a cancel:
    // the files written so far are whole and are counted as restored.
    std::vector<pf::ImageStage::Failure> unplaced;
    events.runAside([&] { unplaced = stage.putBack(); }, {});
    for (const pf::ImageStage::Failure& f : unplaced)
        events.writtenFileFailed(f.dosPath, f.error.code == 112 ? SkipReason::DiskFull : SkipReason::CannotOpen);
    st.report.customRestored += events.filesWritten();
    st.report.customFailed += events.filesFailed();

    if (overridden) {
        o.useStoredDir = savedStoredDir;
        o.overwrite = savedOverwrite;
        o.useAlt = savedUseAlt;
        o.paths[PathAlt] = savedAlt;
    }
    ov.active = false;
    // A cancelled restore returns false without showing the skipped files.
    if (st.mbCancel) return false;
    if (!st.skippedFiles.empty()) st.ui.skippedFiles(st.skippedFiles);
    return true;
}

// Example: CustDrives "C,D" gives "C:\*" and "D:\*", which restore everything from both archives.
// An out-of-range slot leaves the list empty.
void Set_CustFileInfoRest2All(ProgramState& st, int slot) {
    st.main.custRestoreList.clear();
    if (slot < 1 || slot > kMaxSlots) return;
    for (const std::string& d : split(st.cat.records[static_cast<std::size_t>(slot)].CustDrives, ",")) {
        const std::string letter = trimAll(d);
        if (!letter.empty()) st.main.custRestoreList.push_back(std::string(1, upperLetter(letter[0])) + ":\\*");
    }
}

// ---------------------------------------------------------------------------------
// Deleting

void deleteCustomArchives(ProgramState& st, int slot) {
    // Nothing is deleted for an out-of-range slot or a record whose name gives no backup number.
    if (slot < 1 || slot > kMaxSlots) return;
    const int number = backupNumberOf(st.cat.records[static_cast<std::size_t>(slot)]);
    if (number < 0) return;
    const std::string folder = st.opt.paths[PathCust];
    const std::string prefix = "Cust" + twoDigits(number);
    for (const pf::FindEntry& e : pf::findFiles(st.machine, folder + prefix + "*.zip")) {
        if (e.attributes & pf::AttrDirectory) continue;
        // Only this backup's archives: the prefix, one drive letter, ".zip".
        if (e.name.size() != prefix.size() + 5 || !iequals(e.name.substr(0, prefix.size()), prefix)) continue;
        File_Delete(st, folder + e.name);
    }
}

}  // namespace tess
