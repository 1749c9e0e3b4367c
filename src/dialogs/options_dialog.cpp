/*
 * Covers two things: ApplyBackupLimits and OptionsDialogModel. ApplyBackupLimits trims surplus
 * backups to new maxima, grows or compacts the slot records, stores the maxima and then moves the
 * backup folders. OptionsDialogModel copies the editable options out of st.opt when it is built,
 * and its setters change only that copy, some with checks and messages. showIcons and showFolders
 * are the exception: they write st.opt at once, which is why cancel() puts them back. ok() runs
 * the checks (password, surplus, compressor path, host drives) before anything is applied. Then
 * ApplyOptions writes the copy back, the options are saved, Restore.bat is rewritten if needed, a
 * rescue update is offered and the schedule is applied.
 */
#include "dialogs/options_dialog.h"

#include <algorithm>
#include <system_error>

#include "custom/custom_part.h"
#include "dialogs/sage_dialog.h"
#include "dialogs/startup_dialog.h"
#include "operations/backup_move.h"
#include "operations/backup.h"
#include "operations/catalogue_commands.h"
#include "options/host_drives.h"
#include "options/rescue_batch.h"
#include "options/rescue_disk.h"
#include "platform/dos_tools.h"
#include "platform/files.h"
#include "services/runner.h"
#include "settings/catalogue.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

constexpr const char* kCrLf = "\r\n";

// The scheduled kinds in the order of the dialog's lists.
constexpr BackupKind kScheduledKinds[3] = {BackupKind::All, BackupKind::SystemFiles, BackupKind::CustomFiles};

int scheduledKindIndex(BackupKind kind) {
    for (int i = 0; i < 3; ++i)
        if (kScheduledKinds[i] == kind) return i;
    // Any kind not in the list selects the second entry.
    return 1;  // SystemFiles, the default
}

// A network folder: a UNC path, or a folder on a drive the machine calls remote.
bool networkFolder(const ProgramState& st, const std::string& folder) {
    if (folder.rfind("\\\\", 0) == 0) return true;
    if (folder.size() < 2 || folder[1] != ':') return false;
    // The drive letter is uppercased before the lookup. A letter the machine does not know is not
    // treated as a network drive.
    const platform::Drive* d = st.machine.drive(static_cast<char>(std::toupper(static_cast<unsigned char>(folder[0]))));
    return d && d->type == platform::DriveType::Remote;
}

std::string twoCrLf() { return std::string(kCrLf) + kCrLf; }

}  // namespace

// --- ApplyBackupLimits ----------------------------------------------------------

BackupMoveResult ApplyBackupLimits(ProgramState& st, int newSys, int newCust, const std::string& newSysPath,
                                   const std::string& newCustPath, bool sync2Bak) {
    // The counts are refreshed first, so each surplus is measured against the catalogue as it
    // stands now.
    countBackupParts(st);
    bool listChanged = false;

    // Oldest first: positions from the end of the order list, which a deletion
    // shortens only behind the walk.
    auto deleteSurplus = [&](int surplus, bool systemPart) {
        // Positions are 1-based for Delete_Backup. Locked backups, and those without that part,
        // are skipped, so locks can leave some surplus in place. For example, with 5 in order and
        // a surplus of 2, the walk goes 5, 4, 3, ... until two have been deleted.
        for (int p = static_cast<int>(st.cat.order.size()); p >= 1 && surplus > 0; --p) {
            const BackupRecord& rec = st.cat.records[static_cast<std::size_t>(st.cat.order[static_cast<std::size_t>(p - 1)])];
            const bool has = systemPart ? rec.hasSystemPart() : rec.hasCustomPart();
            const bool locked = systemPart ? rec.Lock : rec.LockCust;
            if (!has || locked) continue;
            Delete_Backup(st, p, systemPart, !systemPart);
            --surplus;
            listChanged = true;
        }
    };
    if (newSys < st.cat.systemCount) deleteSurplus(st.cat.systemCount - newSys, true);
    // Counted again after the system deletions, so the custom surplus is measured on the catalogue
    // as it now is.
    countBackupParts(st);
    if (newCust < st.cat.customCount) deleteSurplus(st.cat.customCount - newCust, false);

    // Both totals are clamped, because they bound indexes into the slot records.
    const int oldTotal = std::clamp<int>(st.opt.totalSlots, 0, kMaxSlots);
    const int newTotal = std::clamp(newSys + newCust, 0, kMaxSlots);
    if (newTotal > oldTotal) {
        // With an old total of 10 and a new one of 12, slots 11 and 12 become empty records marked
        // unused in the settings.
        for (int s = oldTotal + 1; s <= newTotal; ++s) {
            st.cat.records[static_cast<std::size_t>(s)] = BackupRecord{};
            st.ini.write(bakSection(s), "Used", false);
        }
    } else if (newTotal < oldTotal) {
        // Records above the new total would no longer be read: bring them down first.
        st.opt.usedBak = static_cast<std::int16_t>(st.cat.order.size());
        Bak_Compact(st);
        listChanged = true;
    }
    st.opt.maxBak = static_cast<std::int16_t>(newSys);
    st.opt.maxBakCust = static_cast<std::int16_t>(newCust);
    st.opt.totalSlots = static_cast<std::int16_t>(newTotal);
    // The list listener is called only when entries were deleted or compacted.
    if (listChanged && st.listChanged) st.listChanged(st);

    // The folders move last, after the limits have been stored, and the caller decides what to do
    // with the outcome.
    return moveBackupFolders(st, st.ui, newSysPath, newCustPath, sync2Bak);
}

// --- the dialog -------------------------------------------------------------------

OptionsDialogModel::OptionsDialogModel(ProgramState& st) : st_(st), ui_(st.ui) {
    const OptionsRecord& o = st.opt;
    useFile_ = o.useFile;
    useGroup_ = o.useGroup;
    // The stored maxima are clamped to the sliders' ranges.
    maxBak_ = std::clamp<int>(o.maxBak, kSliderMin, kSliderMaxBak);
    maxBakCust_ = std::clamp<int>(o.maxBakCust, kSliderMin, kSliderMaxBakCust);
    for (int i = 1; i <= 5; ++i) newPath_[static_cast<std::size_t>(i)] = o.paths[static_cast<std::size_t>(i)];
    compType_ = o.compType;
    useAlt_ = o.useAlt;
    custRestAll_ = o.custRestAll;
    // The boxes run their handlers as they are filled: the synchronised custom
    // folder and maximum follow the system ones.
    setCustSync(o.sync2Bak);
    setCustSyncMax(o.sync2BakMax);
    password_ = o.password;
    savePswd_ = o.savePswd;
    useStoredDir_ = o.useStoredDir;
    // The stored overwrite value is mapped to the dialog's button choice.
    overwrite_ = overwriteButtonOf(o.overwrite);
    compression_ = std::clamp<int>(o.compression, 0, 9);
    schedIndex_ = scheduledKindIndex(o.schedBak);
    showSplash_ = o.showSplash;
    savedShowIcons_ = o.showIcons;
    savedShowFolders_ = o.showFolders;
    schedule_ = InitScheduleChecks(st);
    // The locked counts must be known before any maximum is checked against them.
    CountLockedBackups();
    // From here on, setters act as user actions: the ones that check loading_ show their messages
    // and clear the sync flags.
    loading_ = false;
}

std::string OptionsDialogModel::title() const { return Res(ui_, sid::OptionsTitle); }

std::string OptionsDialogModel::tabCaption(OptionsTab t) const {
    switch (t) {
    case OptionsTab::System: return Res(ui_, sid::OptTabSystem);
    case OptionsTab::Custom: return Res(ui_, sid::OptTabCustom);
    case OptionsTab::Backup: return Res(ui_, sid::BackupBaseName);
    case OptionsTab::Restore: return Res(ui_, sid::RestoreCaption);
    case OptionsTab::Schedule: return Res(ui_, sid::OptTabSchedule);
    case OptionsTab::Other: return Res(ui_, sid::OptTabOther);
    }
    return {};
}

std::string OptionsDialogModel::whatsThis(OptionsFrame f) const {
    // Frames map to consecutive string ids starting at WhatsThisOptCompType.
    return Res(ui_, sid::WhatsThisOptCompType + static_cast<int>(f));
}

// --- files and groups ---------------------------------------------------------------

std::string OptionsDialogModel::fileCaption(Ui& ui, int n) { return Res(ui, sid::PopFileSystemDat + n - 1); }

int OptionsDialogModel::firstFile(FileGroup g) {
    // Files 1-2, 3-6 and 7-8 form the first three groups. The last entry's range, 0..-1, holds no
    // file, so a loop from first to last runs zero times.
    static constexpr int first[kFileGroups + 1] = {0, 1, 3, 7, 0};
    return first[g];
}

int OptionsDialogModel::lastFile(FileGroup g) {
    static constexpr int last[kFileGroups + 1] = {0, 2, 6, 8, -1};
    return last[g];
}

FileGroup OptionsDialogModel::groupOf(int n) { return n <= 2 ? RegistryFiles : n <= 6 ? WinFiles : DosFiles; }

bool OptionsDialogModel::fileChecked(FileSide side, int n) const {
    // A number outside 1..kSystemFiles reads as unchecked.
    return n >= 1 && n <= kSystemFiles && useFile_[side][static_cast<std::size_t>(n)];
}

void OptionsDialogModel::setFileChecked(FileSide side, int n, bool on) {
    if (n >= 1 && n <= kSystemFiles) useFile_[side][static_cast<std::size_t>(n)] = on;
}

bool OptionsDialogModel::fileEnabled(FileSide side, int n) const {
    // A file is enabled only when its group is both checked and enabled.
    return n >= 1 && n <= kSystemFiles && groupChecked(side, groupOf(n)) && groupEnabled(groupOf(n));
}

bool OptionsDialogModel::groupChecked(FileSide side, FileGroup g) const { return useGroup_[side][g]; }

void OptionsDialogModel::setGroupChecked(FileSide side, FileGroup g, bool on) {
    // Groups disabled on NT keep their value.
    if (!groupEnabled(g)) return;
    useGroup_[side][g] = on;
}

bool OptionsDialogModel::groupEnabled(FileGroup g) const { return g == CustomFiles || !st_.env.isNT; }

void OptionsDialogModel::setAllCustom(bool on) {
    custRestAll_ = on;
    // The message appears only when the user turns the option off, not while the dialog is
    // loading.
    if (on || loading_) return;
    ui_.message(Res(ui_, sid::RestoreSomeCustom1) + kCrLf + Res(ui_, sid::RestoreSomeCustom2),
                Res(ui_, sid::RestoreSomeCustomTitle), Buttons::Ok, Icon::Information);
}

// --- compression and paths -------------------------------------------------------------


const std::string& OptionsDialogModel::pathOf(BrowseTarget t) const {
    switch (t) {
    case BrowseTarget::Compressor: return newPath(compType_ == CompressionType::Pkzip ? PathZip : PathLha);
    case BrowseTarget::SystemPath: return newPath(PathBak);
    case BrowseTarget::AltPath: return newPath(PathAlt);
    case BrowseTarget::CustomPath: return newPath(PathCust);
    }
    return newPath(PathBak);
}

FolderBrowseModel OptionsDialogModel::browser(BrowseTarget t) const {
    FolderBrowseModel b;
    switch (t) {
    case BrowseTarget::SystemPath: b.title = Res(ui_, sid::BrowseBackupPath); break;
    case BrowseTarget::Compressor:
        b.title = Res(ui_, compType_ == CompressionType::Pkzip ? sid::BrowsePkZipPath : sid::BrowseLhaPath);
        break;
    case BrowseTarget::AltPath: b.title = Res(ui_, sid::BrowseAltPath); break;
    case BrowseTarget::CustomPath: b.title = Res(ui_, sid::BrowseCustomPath); break;
    }
    b.statusCaption = Res(ui_, sid::BrowseSelectedPath);
    b.startFolder = pathOf(t);
    // Only the system path and the compressor folder get the network and tool checks.
    const bool checked = t == BrowseTarget::SystemPath || t == BrowseTarget::Compressor;
    const bool zip = compType_ == CompressionType::Pkzip;
    // The status callback holds pointers to the state and the Ui, so it must not outlive them.
    ProgramState* st = &st_;
    Ui* ui = &ui_;
    b.status = [st, ui, t, checked, zip](const std::optional<std::string>& folder,
                                         const std::string& shown) -> FolderBrowseModel::Status {
        if (!folder) return {shown + Res(*ui, sid::BrowseNotOnMachine), false};
        if (!checked || folder->size() < 2) return {*folder, true};
        if (networkFolder(*st, *folder)) return {*folder + Res(*ui, sid::BrowseNotAllowed), false};
        if (t != BrowseTarget::Compressor) return {*folder, true};
        // A missing tool is reported in the status line, but the folder can still be chosen.
        const bool found = !toolProgram(st->machine, addBackslash(*folder), platform::dosTool(platform::packerFor(zip)).exe).empty();
        const int id = zip ? (found ? sid::BrowsePkFound : sid::BrowseNoPk) : (found ? sid::BrowseLhaFound : sid::BrowseNoLha);
        return {*folder + Res(*ui, id), true};
    };
    return b;
}

void OptionsDialogModel::browse(BrowseTarget t) {
    const FolderBrowseModel b = browser(t);
    const std::optional<std::string> folder = ui_.browseFolder(b);
    // A cancelled or empty choice changes nothing.
    if (!folder || folder->empty()) return;
    // The browser refuses these already; a Ui that does not is not obeyed.
    if (!b.status(folder, *folder).okEnabled) return;
    folderChosen(t, *folder);
}

void OptionsDialogModel::folderChosen(BrowseTarget t, const std::string& folder) {
    const std::string path = addBackslash(folder);
    switch (t) {
    case BrowseTarget::SystemPath:
        newPath_[PathBak] = path;
        // While synced, the custom folder follows the system one.
        if (custSync_) newPath_[PathCust] = path;
        break;
    case BrowseTarget::Compressor:
        newPath_[compType_ == CompressionType::Pkzip ? PathZip : PathLha] = path;
        CheckCompressionPath(false);
        break;
    case BrowseTarget::AltPath: newPath_[PathAlt] = path; break;
    case BrowseTarget::CustomPath:
        newPath_[PathCust] = path;
        // A custom folder different from the system one ends the sync. Choosing the same folder
        // keeps it.
        if (!iequals(newPath_[PathCust], newPath_[PathBak])) custSync_ = false;
        break;
    }
}

bool OptionsDialogModel::CheckCompressionPath(bool showCancel) {
    const bool zip = compType_ == CompressionType::Pkzip;
    const std::string folder = newPath_[zip ? PathZip : PathLha];
    // If the tool is found, nothing is said.
    if (!toolProgram(st_.machine, folder, platform::dosTool(platform::packerFor(zip)).exe).empty()) return true;
    const std::string name = Res(ui_, zip ? sid::ToolNamePkware : sid::ToolNameLha);
    const std::string text = Res(ui_, sid::CantFindToolFiles, {{"|1", name}}) + kCrLf + folder;
    const std::string title = name + Res(ui_, sid::PathErrorSuffix);
    // Without a Cancel button the message only informs, and the result is true.
    if (!showCancel) {
        ui_.message(text, title, Buttons::Ok, Icon::Critical);
        return true;
    }
    return ui_.message(text, title, Buttons::OkCancel, Icon::Critical, true) != Answer::Cancel;
}

bool OptionsDialogModel::CheckHostDrives() {
    // Only the backup and compressor folders are checked for host-only drives.
    const std::string text = hostOnlyWarning(st_, {newPath_[PathBak], newPath_[PathZip], newPath_[PathLha]});
    return text.empty() ||
           ui_.message(text, Res(ui_, sid::HostDriveTitle), Buttons::OkCancel, Icon::Exclamation) != Answer::Cancel;
}

// --- maxima -------------------------------------------------------------------------------

void OptionsDialogModel::CountLockedBackups() {
    lockedSys_ = lockedCust_ = 0;
    // Only used records among slots 1..totalSlots are counted.
    for (int s = 1; s <= std::clamp<int>(st_.opt.totalSlots, 0, kMaxSlots); ++s) {
        const BackupRecord& rec = st_.cat.records[static_cast<std::size_t>(s)];
        if (!rec.Used) continue;
        if (rec.Lock && rec.hasSystemPart()) ++lockedSys_;
        if (rec.LockCust && rec.hasCustomPart()) ++lockedCust_;
    }
}

namespace {

// A maximum at or below the locked backups of its kind: said, and locked + 1 instead.
int withinLocks(Ui& ui, int value, int locked, int ceiling, int line1, int line2, int title) {
    value = std::clamp(value, kSliderMin, ceiling);
    // With 3 locked and a value of 2, the message names 2 (3-2+1) and the value 2, and the result
    // is 4, capped at the ceiling. A value of 4 passes unchanged.
    if (value > locked) return value;
    ui.message(Res(ui, line1, {{"|1", std::to_string(locked - value + 1)}}) + kCrLf +
                   Res(ui, line2, {{"|1", std::to_string(value)}}),
               Res(ui, title), Buttons::Ok, Icon::Exclamation);
    return std::min(locked + 1, ceiling);
}

}  // namespace

void OptionsDialogModel::setMaxBak(int value) {
    maxBak_ = withinLocks(ui_, value, lockedSys_, kSliderMaxBak, sid::MaxSystemLimit1, sid::MaxSystemLimit2,
                          sid::MaxSystemLimitTitle);
    // byUser is false here, so the sync stays on.
    if (custSyncMax_) custSliderChanged(maxBak_, false);
}

void OptionsDialogModel::setMaxBakCust(int value) { custSliderChanged(value, true); }

void OptionsDialogModel::custSliderChanged(int value, bool byUser) {
    // Moving the custom slider by hand ends the sync, except while loading.
    if (byUser && !loading_) custSyncMax_ = false;
    maxBakCust_ = withinLocks(ui_, value, lockedCust_, kSliderMaxBakCust, sid::MaxCustomLimit1,
                              sid::MaxCustomLimit2, sid::MaxCustomLimitTitle);
}

void OptionsDialogModel::setCustSync(bool on) {
    custSync_ = on;
    if (on) newPath_[PathCust] = newPath_[PathBak];
}

void OptionsDialogModel::setCustSyncMax(bool on) {
    custSyncMax_ = on;
    if (on) custSliderChanged(maxBak_, false);
}

// --- custom-file options ----------------------------------------------------------------------

void OptionsDialogModel::setPassword(const std::string& text) {
    // Retyping the same text does not call for verification.
    if (text == password_) return;
    password_ = text;
    passwordChanged_ = true;
}

void OptionsDialogModel::setSavePassword(bool on) {
    // The warning appears only when the user turns saving off. Answering Yes turns it off, and No
    // keeps it on.
    if (on || loading_ || !savePswd_) {
        savePswd_ = on;
        return;
    }
    const std::string text = Res(ui_, sid::PasswordWarning1) + kCrLf + Res(ui_, sid::PasswordWarning2) + twoCrLf() +
                             Res(ui_, sid::PasswordWarning3) + twoCrLf() + Res(ui_, sid::PasswordWarning4);
    savePswd_ = ui_.message(text, Res(ui_, sid::PasswordWarningTitle), Buttons::YesNo, Icon::Exclamation) != Answer::Yes;
}

bool OptionsDialogModel::CheckPassword() {
    // An unchanged or empty password needs no verification.
    if (!passwordChanged_ || password_.empty()) return true;
    const std::optional<std::string> typed = ui_.prompt(PromptMode::VerifyPassword, {});
    // Cancelling the prompt stops OK, with nothing applied.
    if (!typed) return false;
    if (*typed != password_) {
        // On a mismatch the Custom tab is brought forward and the password field asked for focus.
        tab_ = OptionsTab::Custom;
        passwordFocusWanted = true;
        ui_.message(Res(ui_, sid::PasswordNotCorrect, {{"|1", kCrLf}}), Res(ui_, sid::PasswordErrorTitle), Buttons::Ok,
                    Icon::Exclamation);
        return false;
    }
    // A password is verified once per change.
    passwordChanged_ = false;
    return true;
}

std::vector<std::string> OptionsDialogModel::compressionLevels() const {
    std::vector<std::string> out;
    for (int level = 0; level <= 9; ++level) {
        const std::string digit = std::to_string(level);
        int id = 0;
        // Levels 0, 1, 6 and 9 get a named label with the digit filled in, and the others show the
        // digit alone.
        if (level == 0) id = sid::CompressionNone;
        if (level == 1) id = sid::CompressionFastest;
        if (level == 6) id = sid::CompressionDefault;
        if (level == 9) id = sid::CompressionSlowest;
        out.push_back(id ? Res(ui_, id, {{"|1", digit}}) : digit);
    }
    return out;
}

void OptionsDialogModel::setCompression(int level) { compression_ = std::clamp(level, 0, 9); }

std::vector<std::string> OptionsDialogModel::backupKinds() const {
    return {Res(ui_, sid::KindAllFiles), Res(ui_, sid::KindSystemFilesOnly), Res(ui_, sid::KindCustomFilesOnly)};
}

void OptionsDialogModel::setBackupKind(int index) { schedIndex_ = std::clamp(index, 0, 2); }

// --- Schedule and Other pages -------------------------------------------------------------------

void OptionsDialogModel::setAddTo(int index, bool on) {
    switch (index) {
    case 0:
        // The System Agent box changes only when the agent is available.
        if (schedule_.systemAgentAvailable) schedule_.systemAgent = on;
        break;
    case 1: schedule_.startUp = on; break;
    case 2: schedule_.desktop = on; break;
    default: break;
    }
}

void OptionsDialogModel::openSage() {
    if (schedule_.systemAgentAvailable) OpenSageDialog(st_, ui_);
}

void OptionsDialogModel::openStartUpOptions() { OpenStartUpOptionsDialog(st_, ui_); }

bool OptionsDialogModel::showIcons() const { return st_.opt.showIcons; }
void OptionsDialogModel::setShowIcons(bool on) { st_.opt.showIcons = on; }
bool OptionsDialogModel::showFolders() const { return st_.opt.showFolders; }
void OptionsDialogModel::setShowFolders(bool on) { st_.opt.showFolders = on; }

void OptionsDialogModel::selectFiles() {
    if (onEditGroups) onEditGroups();
}

// --- OK and Cancel ------------------------------------------------------------------------------------

std::optional<Message> OptionsDialogModel::surplusQuestion() {
    // Counts the backups against the dialog's maxima, not the stored ones.
    countBackupParts(st_);
    const int sysSurplus = st_.cat.systemCount - maxBak_;
    const int custSurplus = st_.cat.customCount - maxBakCust_;
    std::string text;
    if (sysSurplus > 0) {
        text = Res(ui_, sid::SurplusSystem1) + std::to_string(maxBak_) +
               Res(ui_, sid::SurplusSystem2, {{"|1", std::to_string(st_.cat.systemCount)}}) + kCrLf +
               Res(ui_, sid::SurplusSystem3, {{"|1", std::to_string(sysSurplus)}});
    }
    if (custSurplus > 0) {
        if (!text.empty()) text += twoCrLf();
        text += Res(ui_, sid::SurplusCustom1) + std::to_string(maxBakCust_) +
                Res(ui_, sid::SurplusCustom2, {{"|1", std::to_string(st_.cat.customCount)}}) + kCrLf +
                Res(ui_, sid::SurplusCustom3, {{"|1", std::to_string(custSurplus)}});
    }
    if (text.empty()) return std::nullopt;
    text += twoCrLf() + Res(ui_, sid::ContinueAnyway);
    // Only the custom maximum lowered: the title counts the custom backups.
    const int count = sysSurplus > 0 ? sysSurplus : custSurplus;
    return Message{text, Res(ui_, sid::DeleteBackupsTitle, {{"|1", std::to_string(count)}}), Buttons::YesNo,
                   Icon::Exclamation};
}

void OptionsDialogModel::ApplyOptions() {
    OptionsRecord& o = st_.opt;
    const std::string oldSysPath = o.paths[PathBak];
    // This must be checked before the move, which may take the old folder's files away.
    const bool hadRestoreBatch = platform::fileExists(st_.machine, oldSysPath + "Restore.bat");
    const bool sync = custSync_ && iequals(newPath_[PathBak], newPath_[PathCust]);
    move_ = ApplyBackupLimits(st_, maxBak_, maxBakCust_, newPath_[PathBak], newPath_[PathCust], sync);
    // The move stores the two folders when every file arrived; after a failure or a
    // No both stay as they were, with their files.
    if (move_.outcome == MoveOutcome::NothingToMove) {
        o.paths[PathBak] = newPath_[PathBak];
        o.paths[PathCust] = newPath_[PathCust];
        o.sync2Bak = sync;
    }

    o.useFile = useFile_;
    o.useGroup = useGroup_;
    o.maxBak = static_cast<std::int16_t>(maxBak_);
    o.maxBakCust = static_cast<std::int16_t>(maxBakCust_);
    o.totalSlots = static_cast<std::int16_t>(maxBak_ + maxBakCust_);
    o.custRestAll = custRestAll_;
    const bool compChanged = compType_ != o.compType;
    o.compType = compType_;

    const bool sysChanged = !sameDosFolder(st_, oldSysPath, o.paths[PathBak]);
    offerRescue_ = o.rescue && sysChanged;
    // The compressor folders are compared before they are assigned below, so this order must stay.
    // For example, a changed PKZIP folder alone sets rewriteBatch_ when Restore.bat existed.
    rewriteBatch_ = hadRestoreBatch && (sysChanged || !sameDosFolder(st_, newPath_[PathZip], o.paths[PathZip]) ||
                                        !sameDosFolder(st_, newPath_[PathLha], o.paths[PathLha]));

    o.paths[PathZip] = newPath_[PathZip];
    o.paths[PathAlt] = newPath_[PathAlt];
    o.paths[PathLha] = newPath_[PathLha];

    o.useAlt = useAlt_;
    o.sync2BakMax = custSyncMax_;
    o.password = password_;
    o.savePswd = savePswd_;
    o.useStoredDir = useStoredDir_;
    o.compression = static_cast<std::int16_t>(compression_);
    o.overwrite = overwriteValueOf(overwrite_);
    // schedIndex_ is kept within 0..2 by setBackupKind, so the lookup stays in range.
    o.schedBak = kScheduledKinds[schedIndex_];
    o.showSplash = showSplash_;
    // The archive extension of the next backup's name follows the compressor.
    if (compChanged) New_Name(st_);
}

bool OptionsDialogModel::ok() {
    // Each check can stop OK before anything has been applied or saved.
    if (!CheckPassword()) return false;
    if (auto q = surplusQuestion(); q && ui_.message(*q) != Answer::Yes) return false;
    if (!CheckCompressionPath(true)) return false;
    if (!CheckHostDrives()) return false;

    // onBusy brackets only the apply, save and batch rewrite.
    if (onBusy) onBusy(true);
    ApplyOptions();
    Options_Save(st_);
    // The move wrote it already when it took the backups along.
    if (rewriteBatch_ && !move_.restoreBatchWritten) WriteRestoreBatchReported(st_);
    if (onBusy) onBusy(false);

    // The rescue update is offered only when rescue is on and the system folder really changed.
    if (offerRescue_ &&
        ui_.message(Res(ui_, sid::RescueShouldBeUpdated) + twoCrLf() + Res(ui_, sid::UpdateRescueNow),
                    Res(ui_, sid::UpdateRescueTitle), Buttons::YesNo, Icon::Question) == Answer::Yes)
        UpdateRescueDisk(st_, ui_);
    ApplySchedule(st_, ui_, schedule_);
    return true;
}

void OptionsDialogModel::cancel() {
    // These two were written to st.opt live, so cancelling puts back the values taken at
    // construction.
    st_.opt.showIcons = savedShowIcons_;
    st_.opt.showFolders = savedShowFolders_;
    DiscardScheduleChanges(st_);
}

void OpenOptions(ProgramState& st) {
    OptionsDialogModel model(st);
    // A dialog closed without OK runs cancel.
    if (!st.ui.optionsDialog(model)) model.cancel();
}

}  // namespace tess
