/*
 * Moves the fixed system files and the further files between their folders and the temporary
 * folder for a backup or a restore. The per-slot work flags in st.work (slots 1 to kRecordEntries)
 * are filled by initSystemFileWork, or by Set_Restore_Data and loadFurtherFiles. selectSystemFiles
 * or selectSystemFilesToRestore narrow them into a selection, Calc_Percent sizes it, and
 * TempData_Copy copies it. archiveCheck compares a made archive with that selection, and
 * Bak_Info_Save turns the result into a catalogue record.
 */
#include "operations/system_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "operations/backup.h"
#include "operations/catalogue_commands.h"
#include "operations/cust_files_dialog.h"
#include "platform/atomic_file.h"
#include "platform/dos_tools.h"
#include "platform/file_compare.h"
#include "platform/files.h"
#include "services/file_services.h"
#include "services/long_work.h"
#include "services/runner.h"
#include "settings/catalogue.h"
#include "settings/log.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

// Further files follow the fixed system files and run up to kRecordEntries.
constexpr int kFirstFurther = kSystemFiles + 1;

// Slot ranges of the file groups.
constexpr int kGroupFirst[kFileGroups + 1] = {0, 1, 3, 7, 9};
constexpr int kGroupLast[kFileGroups + 1] = {0, 2, 6, 8, kRecordEntries};

std::size_t u(int i) { return static_cast<std::size_t>(i); }

// path joins the tool's folder and exe name, program is how toolProgram launches it from that
// folder, and options are the tool's switches for this job, which callers such as archiveCheck
// append after program.
Compressor makeCompressor(ProgramState& st, platform::DosTool tool, platform::ToolJob job) {
    const std::string& folder = toolFolder(st, tool);
    Compressor c;
    c.exe = platform::dosTool(tool).exe;
    c.path = folder + c.exe;
    c.program = toolProgram(st.machine, folder, c.exe);
    c.options = platform::toolSwitches(tool, job);
    return c;
}

// "###,###,###,##0"
std::string grouped(std::int64_t n) {
    // Groups the magnitude and puts the sign back at the end; a comma goes before each digit whose
    // remaining count is a multiple of three, so 1234567 gives 1,234,567.
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string shortFolder(ProgramState& st, const std::string& folder) {
    // The result goes into DOS commands and Wininit.ini keys; with no short form the folder is
    // kept as given, with no backslash added.
    std::string s = platform::shortPath(st.machine, folder);
    return s.empty() ? folder : addBackslash(s);
}

// A restore problem the copy service has not reported itself.
void report(ProgramState& st, const std::string& text) {
    const std::string title = Res(st.ui, sid::DiskErrorTitle);
    if (!noteIfUnattended(st, text, title)) st.ui.message(text, title, Buttons::Ok, Icon::Exclamation);
}

void switchOffFurther(ProgramState& st, int from) {
    auto& w = st.work;
    // The start never falls below the first further slot, so fixed files keep their restore flags;
    // a record with 3 further files passes 12 and clears slots 12 to kRecordEntries.
    for (int i = std::max(from, kFirstFurther); i <= kRecordEntries; ++i) {
        w.configured[FileSide::Restore][u(i)] = false;
        w.exists[FileSide::Restore][u(i)] = false;
    }
}

}  // namespace

std::string percentText(float percent) {
    // Clamps to 0-100, rounds and pads to two digits: 7.4 gives "07", 250 gives "100".
    int p = static_cast<int>(std::lround(std::clamp(percent, 0.0f, 100.0f)));
    return p < 10 ? "0" + std::to_string(p) : std::to_string(p);
}

Compressor backupCompressor(ProgramState& st) {
    // The packer follows the current option; packerFor is told only whether it is Pkzip.
    return makeCompressor(st, platform::packerFor(st.opt.compType == CompressionType::Pkzip), platform::ToolJob::Pack);
}

Compressor listingCompressor(ProgramState& st) {
    return makeCompressor(st, platform::packerFor(st.opt.compType == CompressionType::Pkzip), platform::ToolJob::List);
}

Compressor restoreUnpacker(ProgramState& st, const std::string& archive) {
    // The unpacker is chosen by the archive's own extension, not by the current compression
    // option.
    const bool zip = iequals(extension(archive), "zip");
    return makeCompressor(st, platform::unpackerFor(zip), platform::ToolJob::Extract);
}

std::string commandPrefix(const ProgramState& st) {
    return st.main.viaInterpreter ? st.commandInterpreter + " /c " : std::string();
}

void initSystemFileWork(ProgramState& st, FileSide side) {
    auto& w = st.work;
    // Only fixed slots can start configured, from the side's useFile flags; for a further slot the
    // expression is false whatever useFile[0] holds. Existence is set here only for the backup
    // side, from sysFileExists; Set_Restore_Data supplies the restore side.
    for (int i = 1; i <= kRecordEntries; ++i) {
        const bool fixed = i <= kSystemFiles;
        w.configured[side][u(i)] = fixed && st.opt.useFile[side][u(fixed ? i : 0)];
        if (side == FileSide::Backup) w.exists[FileSide::Backup][u(i)] = fixed && st.sysFileExists[u(i)];
        w.size[side][u(i)] = 0;
        w.share[side][u(i)] = 0;
        w.selected[u(i)] = false;
        w.missing[u(i)] = false;
    }
    w.missing[0] = false;
    w.registrySelected = false;
}

void selectSystemFiles(ProgramState& st, FileSide side) {
    auto& w = st.work;
    // A slot is selected when it is configured and present; then every slot of a switched-off
    // group is dropped, and registrySelected marks System.dat or User.dat.
    for (int i = 1; i <= kRecordEntries; ++i)
        w.selected[u(i)] = w.configured[side][u(i)] && w.exists[side][u(i)];
    for (int g = RegistryFiles; g <= CustomFiles; ++g)
        if (!st.opt.useGroup[side][u(g)])
            for (int i = kGroupFirst[g]; i <= kGroupLast[g]; ++i) w.selected[u(i)] = false;
    w.registrySelected = w.selected[1] || w.selected[2];
}

std::string missingSystemFileFolder(ProgramState& st, FileSide side) {
    auto& w = st.work;
    // Returns the first folder of a configured slot in a switched-on system group that does not
    // exist, or an empty string when all exist.
    for (int g = kFirstSystemGroup; g <= kLastSystemGroup; ++g) {
        if (!st.opt.useGroup[side][u(g)]) continue;
        for (int i = kGroupFirst[g]; i <= kGroupLast[g]; ++i) {
            const std::string& folder = st.sysFiles[u(i)].folder;
            if (w.configured[side][u(i)] && !platform::folderExists(st.machine, folder)) return folder;
        }
    }
    return {};
}

std::string Set_Restore_Data(ProgramState& st, int slot) {
    // Takes the restore side's presence and sizes from the record; the returned path is the backup
    // folder joined with the record's name.
    const BackupRecord& rec = st.cat.records[u(slot)];
    for (int i = 1; i <= kRecordEntries; ++i) {
        st.work.exists[FileSide::Restore][u(i)] = rec.FileUse[u(i)];
        st.work.size[FileSide::Restore][u(i)] = rec.FileSize[u(i)];
    }
    return st.opt.paths[PathBak] + rec.Name;
}

void loadFurtherFiles(ProgramState& st, const BackupRecord& rec) {
    // CustNum is clamped to 0..kMaxFurtherFiles, and slots past it are reset to an empty
    // SystemFile so that no further file of an earlier record stays behind; TempData_Delete and
    // releaseStagedCopies skip their empty staging names.
    const int count = std::clamp<int>(rec.CustNum, 0, kMaxFurtherFiles);
    for (int k = 1; k <= kMaxFurtherFiles; ++k) {
        SystemFile& f = st.sysFiles[u(kSystemFiles + k)];
        if (k <= count) {
            f.folder = folderPart(rec.CustName[u(k)]);
            f.name = namePart(rec.CustName[u(k)]);
            f.stagingName = rec.ZipName[u(k)];
        } else {
            f = SystemFile{};
        }
    }
}

bool selectSystemFilesToRestore(ProgramState& st, const BackupRecord& rec, bool olderStep) {
    // choice is kRestoreBySwitches, kRestoreSystemFiles, kRestoreFurtherFiles or a single slot
    // number. A record with NewCust set counts no further files here. Returns false only when the
    // further-files dialog leaves mbCustCancel set.
    auto& w = st.work;
    const int choice = st.main.restoreChoice;
    const int count = rec.NewCust ? 0 : std::clamp<int>(rec.CustNum, 0, kMaxFurtherFiles);
    const int lastFurther = kSystemFiles + count;
    // The further-slot configuration is rebuilt only with olderStep. Each branch switches off the
    // slots beyond the record's count, and the last branch switches off all further slots.
    if (olderStep) {
        bool anyIncluded = false;
        for (int i = kFirstFurther; i <= lastFurther; ++i)
            anyIncluded = anyIncluded || w.exists[FileSide::Restore][u(i)];
        const bool furtherChoice =
            choice == kRestoreFurtherFiles || (choice >= kFirstFurther && choice <= kRecordEntries);
        if (choice == kRestoreBySwitches && st.opt.useGroup[FileSide::Restore][CustomFiles] && anyIncluded) {
            if (st.opt.custRestAll) {
                for (int i = kFirstFurther; i <= lastFurther; ++i) w.configured[FileSide::Restore][u(i)] = true;
            } else {
                // Set before the dialog: unless it is cleared while the dialog runs, the restore
                // stops here with false.
                st.mbCustCancel = true;
                CustFilesDialogModel model(st);
                if (st.ui.custFilesDialog(model)) model.ok();
                if (st.mbCustCancel) return false;
            }
            switchOffFurther(st, lastFurther + 1);
        } else if (furtherChoice) {
            for (int i = kFirstFurther; i <= lastFurther; ++i) w.configured[FileSide::Restore][u(i)] = true;
            switchOffFurther(st, lastFurther + 1);
        } else {
            switchOffFurther(st, kFirstFurther);
        }
    }
    // A single-slot choice such as 10 selects slot 10 only; under every choice the record must
    // still hold the file.
    for (int i = 1; i <= kRecordEntries; ++i) {
        bool start;
        if (choice == kRestoreBySwitches) start = w.configured[FileSide::Restore][u(i)];
        else if (choice == kRestoreSystemFiles) start = i <= kSystemFiles;
        else if (choice == kRestoreFurtherFiles) start = i >= kFirstFurther;
        else start = i == choice;
        w.selected[u(i)] = start && w.exists[FileSide::Restore][u(i)];
    }
    if (choice == kRestoreBySwitches)
        for (int g = RegistryFiles; g <= CustomFiles; ++g)
            if (!st.opt.useGroup[FileSide::Restore][u(g)])
                for (int i = kGroupFirst[g]; i <= kGroupLast[g]; ++i) w.selected[u(i)] = false;
    w.registrySelected = w.selected[1] || w.selected[2];
    return true;
}

Measured Calc_Percent(ProgramState& st, FileSide side) {
    auto& w = st.work;
    // For a backup, each selected file's current length is measured and clamped to the int32
    // range; a restore uses the sizes from the record.
    int n = 0;
    std::int64_t total = 0;
    for (int i = 1; i <= kRecordEntries; ++i) {
        if (!w.selected[u(i)]) continue;
        ++n;
        if (side == FileSide::Backup) {
            const SystemFile& f = st.sysFiles[u(i)];
            auto len = platform::fileLength(st.machine, f.folder + f.name).value_or(0);
            w.size[FileSide::Backup][u(i)] = static_cast<std::int32_t>(std::clamp<std::int64_t>(len, 0, INT32_MAX));
        }
        total += w.size[side][u(i)];
    }
    if (total == 0) {
        // With nothing in the system part, the custom group, when switched on, may still carry the
        // run. Otherwise the run stops, with a message when nothingToDoReport asks for one.
        if (st.opt.useGroup[side][CustomFiles]) return Measured::NoSystemPart;
        if (st.main.nothingToDoReport)
            st.ui.message(Res(st.ui, sid::NothingToDo), Res(st.ui, sid::NoFilesTitle), Buttons::Ok, Icon::Critical);
        return Measured::Stop;
    }
    // The staged copies of the whole selection must fit in the temporary folder.
    const std::int64_t free = platform::freeSpace(st.machine, st.env.tempFolder);
    if (free < total) {
        std::string text = Res(st.ui, sid::TempNoSpace, {{"|1", st.env.tempFolder}}) + "\n" +
                           Res(st.ui, sid::FreeSpaceBytes, {{"|1", grouped(free)}}) + "\n" +
                           Res(st.ui, sid::RequiredSpaceBytes, {{"|1", grouped(total)}}) + "\n\n" +
                           Res(st.ui, sid::FreeDiskSpace);
        st.ui.message(text, Res(st.ui, sid::NoFreeSpaceTitle), Buttons::Ok, Icon::Critical);
        return Measured::Stop;
    }
    // Each selected file gets 1 plus its size's part of the remaining 100 - n, so the shares add
    // up to 100: sizes 300 and 100 give 1 + 98 * 0.75 = 74.5 and 25.5.
    for (int i = 1; i <= kRecordEntries; ++i)
        if (w.selected[u(i)])
            w.share[side][u(i)] = 1.0f + static_cast<float>(100 - n) * static_cast<float>(w.size[side][u(i)]) /
                                             static_cast<float>(total);
    return Measured::GoOn;
}

bool TempData_Copy(ProgramState& st, FileSide side) {
    // A backup stages every selected file in the temporary folder. A restore copies the staged
    // files to their folders or to the alternative path and checks each copy's contents. Returns
    // false only after the copy service failed; other failures are counted in st.report and the
    // loop goes on.
    auto& w = st.work;
    st.copyError = false;
    const bool alt = st.opt.useAlt;
    const std::string& altPath = st.opt.paths[PathAlt];
    const std::string wininit = st.env.windowsFolder + "Wininit.ini";
    // Windows installs System.dat and User.dat only as a pair from one backup: the
    // rename entries are written once every registry file of this restore is in
    // place, and none when one of them is not.
    struct Queued {
        std::string key;     // the registry file, as the entry names it
        std::string staged;  // its "~" copy
    };
    std::vector<Queued> queued;
    bool registryFailed = false;
    // The copies, the comparisons and the syncs of Wininit.ini wait for the disk:
    // they run aside while the window is served.
    auto dropEntry = [&](const std::string& key) {
        return valueOffWindowThread(st, [&] { return st.profiles.deleteKey(wininit, "rename", key); });
    };
    auto dropQueued = [&] {
        for (const Queued& q : queued) {
            File_Delete(st, q.staged);
            report(st, Res(st.ui, sid::RegistryPairNotQueued, {{"|1", q.key}}));
            ++st.report.systemFailed;
        }
        queued.clear();
    };
    for (int i = 1; i <= kRecordEntries; ++i) {
        if (!w.selected[u(i)]) continue;
        const SystemFile& f = st.sysFiles[u(i)];
        const std::string staged = st.env.tempFolder + f.stagingName;
        if (side == FileSide::Backup) {
            // Claimed before an old staged copy is deleted and refilled; releaseStagedCopies gives
            // it back.
            platform::claimStagedFile(st.machine, staged);
            File_Delete(st, staged);
            const std::string source = f.folder + f.name;
            // The source's attributes are read before the copy and put on the staged copy.
            const auto attrs = platform::getAttributes(st.machine, source).value_or(platform::AttrNormal);
            File_Copy(st, source, staged);
            if (st.copyError) return false;
            if (platform::fileExists(st.machine, staged)) FileAttr_Reset(st, staged, attrs);
            continue;
        }
        std::string dest = (alt ? altPath : f.folder) + f.name;
        const bool ownFolder = !alt || iequals(altPath, f.folder);
        // Only System.dat and User.dat restored into their own folder wait for the next start; at
        // an alternative path they are copied like any other file.
        const bool atNextStart = ownFolder && i <= 2;
        std::string key;
        if (atNextStart) {
            // The copy gets a name ending in ~, so System.dat lands as System.da~ and the live
            // file is not overwritten.
            dest.back() = '~';
            key = shortFolder(st, f.folder) + f.name;
            // Whatever an earlier restore left pending is superseded: should this
            // copy fail, Windows must not install that older registry instead.
            File_Delete(st, dest);
            if (!dropEntry(key)) {
                report(st, Res(st.ui, sid::RenameEntryStays, {{"|1", key}, {"|2", wininit}}));
                ++st.report.systemFailed;
                registryFailed = true;
                continue;
            }
        }
        std::uint32_t attrs;
        // An existing target's attributes come from FileAttr_Set before it is overwritten; a new
        // target takes the staged copy's attributes.
        if (platform::fileExists(st.machine, dest))
            attrs = FileAttr_Set(st, dest);
        else
            attrs = platform::getAttributes(st.machine, staged).value_or(platform::AttrNormal);
        const bool copied = File_Copy(st, staged, dest);
        // A failed copy service ends the whole restore, but the partial ~ file and every queued
        // registry copy are removed first.
        if (st.copyError) {
            ++st.report.systemFailed;
            if (atNextStart) File_Delete(st, dest);
            dropQueued();
            return false;
        }
        // A copy that was made but differs is reported here; a registry file that fails this way
        // stops both rename entries.
        if (!copied || !valueOffWindowThread(st, [&] { return platform::sameContents(st.machine, staged, dest); })) {
            if (copied) report(st, Res(st.ui, sid::CopyDiffers, {{"|1", "\n" + staged + "\n"}}) + dest);
            ++st.report.systemFailed;
            if (atNextStart) {
                File_Delete(st, dest);
                registryFailed = true;
            }
            continue;
        }
        FileAttr_Reset(st, dest, attrs);
        if (atNextStart) {
            queued.push_back({key, dest});
            continue;
        }
        ++st.report.systemRestored;
    }
    // One failed registry file withdraws the other, queued one, and each is counted as failed; the
    // function still returns true.
    if (registryFailed) {
        dropQueued();
        return true;
    }
    // The entries are written only for copies known to be complete; should one of
    // them not be written, the other is taken back.
    std::vector<std::string> written;
    for (const Queued& q : queued) {
        std::string value = q.key;
        // The value is the key with its last character replaced, e.g. ...\System.dat becomes
        // ...\System.da~.
        value.back() = '~';
        if (valueOffWindowThread(st, [&] { return st.profiles.writeString(wininit, "rename", q.key, value); })) {
            written.push_back(q.key);
            continue;
        }
        report(st, Res(st.ui, sid::RenameEntryNotWritten, {{"|1", q.key}, {"|2", wininit}}));
        // Entries already written are deleted and every queued copy is removed, so neither
        // registry file is installed alone.
        for (const std::string& k : written) dropEntry(k);
        for (const Queued& other : queued) File_Delete(st, other.staged);
        st.report.systemFailed += static_cast<int>(queued.size());
        return true;
    }
    st.report.systemRestored += static_cast<int>(queued.size());
    return true;
}

void TempData_Delete(ProgramState& st) {
    // Deletes the staged copies of the selected slots; command.pif goes too unless the temporary
    // folder is the program folder.
    for (int i = 1; i <= kRecordEntries; ++i)
        if (st.work.selected[u(i)] && !st.sysFiles[u(i)].stagingName.empty())
            File_Delete(st, st.env.tempFolder + st.sysFiles[u(i)].stagingName);
    if (!iequals(st.env.tempFolder, st.env.programFolder)) File_Delete(st, st.env.tempFolder + "command.pif");
}

void releaseStagedCopies(ProgramState& st) {
    // Releases every slot that has a staging name, selected or not, and then command.pif.
    for (int i = 1; i <= kRecordEntries; ++i)
        if (!st.sysFiles[u(i)].stagingName.empty())
            platform::releaseStagedFile(st.machine, st.env.tempFolder + st.sysFiles[u(i)].stagingName);
    platform::releaseStagedFile(st.machine, st.env.tempFolder + "command.pif");
}

bool Change_Dir(ProgramState& st, const std::string& folder) { return st.machine.setCurrentDirectory(folder); }

bool lockCheck(ProgramState& st, bool systemPart, bool customPart) {
    // A part is full when its count has reached its maximum, and it then needs an unlocked backup
    // holding that part. For example, maxBak 5 with five system backups, all locked, gives
    // UnlockSystemToCreate and false.
    countBackupParts(st);
    // A part this backup does not write needs no room.
    const bool sysFull = systemPart && st.cat.systemCount >= st.opt.maxBak;
    const bool custFull = customPart && st.cat.customCount >= st.opt.maxBakCust;
    if (!sysFull && !custFull) return true;
    bool sysFree = false, custFree = false;
    for (int slot : st.cat.order) {
        const BackupRecord& r = st.cat.records[u(slot)];
        if (!r.Used) continue;
        sysFree = sysFree || (r.hasSystemPart() && !r.Lock);
        custFree = custFree || (r.hasCustomPart() && !r.LockCust);
    }
    std::string notes;
    if (sysFull && !sysFree) notes = Res(st.ui, sid::UnlockSystemToCreate);
    if (custFull && !custFree) notes += (notes.empty() ? "" : "\n") + Res(st.ui, sid::UnlockCustomToCreate);
    if (notes.empty()) return true;
    st.ui.message(notes, Res(st.ui, sid::BackupErrorTitle), Buttons::Ok, Icon::Exclamation);
    return false;
}

std::vector<std::string> listingEntries(const std::string& listing, bool lastWord) {
    // Names come from the table between the first two lines that start with "-----", taking each
    // line's last word when lastWord is set and its first word otherwise. Without a closing line
    // the table runs to the end; with no opening line the result is empty.
    std::vector<std::string> names;
    std::istringstream in(listing);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("-----", 0) == 0) {
            if (inTable) break;
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        auto words = tokenize(line);
        if (!words.empty()) names.push_back(lastWord ? words.back() : words.front());
    }
    return names;
}

bool archiveCheck(ProgramState& st, const std::string& archivePath) {
    // The listing tool's output is redirected into ZipRes.tmp in the temporary folder and read
    // back through its host path.
    const Compressor c = listingCompressor(st);
    const std::string listFile = shortFolder(st, st.env.tempFolder) + "ZipRes.tmp";
    const std::string cmd = commandPrefix(st) + c.program + c.options + " " +
                            platform::shortPath(st.machine, archivePath) + " > " + listFile;
    platform::claimStagedFile(st.machine, listFile);
    // When the tool can't run or leaves no file, the archive is accepted unchecked.
    if (!Run_DOS(st, cmd, st.main.compressorWindow)) {
        platform::releaseStagedFile(st.machine, listFile);
        return true;
    }
    auto host = st.machine.toHost(listFile);
    if (!host || !platform::fileExists(st.machine, listFile)) {
        platform::releaseStagedFile(st.machine, listFile);
        return true;
    }
    std::string listing;
    {
        std::ifstream in(*host, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        listing = ss.str();
    }
    File_Delete(st, listFile);
    platform::releaseStagedFile(st.machine, listFile);
    const auto names = listingEntries(listing, st.opt.compType == CompressionType::Pkzip);

    auto& w = st.work;
    std::string missingList;
    bool anyFound = false, anyMissing = false;
    for (int i = 1; i <= kRecordEntries; ++i) {
        if (!w.selected[u(i)]) continue;
        const std::string& staging = st.sysFiles[u(i)].stagingName;
        const bool found = std::any_of(names.begin(), names.end(),
                                       [&](const std::string& n) { return iequals(n, staging); });
        if (found) {
            anyFound = true;
        } else {
            anyMissing = true;
            w.missing[u(i)] = true;
            missingList += "\n" + st.sysFiles[u(i)].name;
        }
    }
    if (!anyMissing) return true;
    // When no selected file is found at all, the marks are cleared and the archive is accepted.
    // When only some are missing, their marks stay set for Bak_Info_Save and the user decides.
    if (!anyFound) {
        w.missing.fill(false);
        return true;
    }
    const std::string text = Res(st.ui, sid::FilesMissingFromBackup) + missingList + "\n\n" +
                             Res(st.ui, sid::OutOfDiskSpaceIn) + st.opt.paths[PathBak] + "\n" +
                             Res(st.ui, sid::FilesMayBeOpen) + "\n\n" + Res(st.ui, sid::UseBackupAnyway);
    return st.ui.message(text, Res(st.ui, sid::BackupErrorTitle), Buttons::YesNo, Icon::Exclamation, true) ==
           Answer::Yes;
}

void advanceBackupNumber(ProgramState& st) {
    // Numbers run 0..99 and wrap: 99 gives 0, 41 gives 42, and a negative value gives 1. A
    // negative answer from freeBackupNumber keeps next.
    const int next = st.opt.nextBak >= 99 ? 0 : std::max<int>(st.opt.nextBak, 0) + 1;
    // With every number taken the next backup is refused when it is about to start.
    // The backup folders are listed whole: the window is served meanwhile.
    const int free = valueOffWindowThread(st, [&] { return freeBackupNumber(st, next); });
    const int number = free < 0 ? next : free;
    st.opt.nextBak = static_cast<std::int16_t>(number);
    st.ini.write("General", "NextBak", number);
}

int Bak_Info_Save(ProgramState& st, const std::string& drives, bool sysFiles) {
    // Room is made before a slot is taken; a return of 0 means no slot was free and nothing was
    // saved.
    makeRoom(st, sysFiles, !drives.empty());
    const int slot = Get_Next_Index(st);
    if (slot < 1) return 0;
    BackupRecord rec;
    rec.Used = true;
    const std::string& file = st.main.archiveName;
    // Without system files the last four characters are cut, so x.zip becomes x; a name shorter
    // than four characters stays whole.
    rec.Name = sysFiles || file.size() < 4 ? file : file.substr(0, file.size() - 4);
    rec.Desc = st.main.bakDesc;
    rec.Date = DateTime::now();
    rec.Lock = false;
    rec.LockCust = false;
    rec.SysFiles = sysFiles;
    rec.NewCust = true;
    rec.CustDrives = drives;
    rec.CustNum = 0;
    for (int i = 1; i <= kSystemFiles; ++i) {
        // A fixed file counts as saved only when it is selected and archiveCheck did not mark it
        // missing; NewCust set with CustNum 0 gives the record no further files.
        rec.FileUse[u(i)] = st.work.selected[u(i)] && !st.work.missing[u(i)];
        rec.FileSize[u(i)] = st.work.size[FileSide::Backup][u(i)];
    }
    Bak_Record_Save(st, slot, rec);
    st.cat.records[u(slot)] = rec;
    if (st.listChanged) st.listChanged(st);
    New_Name(st);
    return slot;
}

}  // namespace tess
