#pragma once
// The options dialog without a display: a working copy of the options record that
// the six pages edit. Nothing but the two live view flags reaches the program until
// ok() succeeds; cancel() puts those two back. ok() validates, deletes surplus
// backups, moves the backup files when a folder changed (both kinds all or none), saves the
// settings, rewrites Restore.bat when needed, offers the rescue update and applies
// the Schedule page. Questions and messages go through the Ui.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "operations/backup_move.h"
#include "options/schedule.h"
#include "settings/options.h"
#include "settings/overwrite_choice.h"
#include "util/folder_browse.h"
#include "util/ui.h"

namespace tess {

struct ProgramState;
class Ui;

// The pages, in tab order.
enum class OptionsTab { System = 1, Custom, Backup, Restore, Schedule, Other };
constexpr int kOptionsTabs = 6;

// The Browse buttons; the numbers are those of the paths they edit, except the
// compressor button, which edits the PKZIP or the LHA folder by the compression type.
enum class BrowseTarget { SystemPath = 1, Compressor = 2, AltPath = 3, CustomPath = 5 };

// The frames that carry a "What's This?" text.
enum class OptionsFrame {
    CompType, MaxBak, BakPath,                          // System
    MaxBakCust, CustRestore, Password, CustBackup,      // Custom
    SchedKind, BackupCustom, BackupSystem,              // Backup
    RestoreCustom, RestoreSystem, AltPath,              // Restore
    AddTo,                                              // Schedule (its kind list shares SchedKind)
    Views, Splash,                                      // Other
};

constexpr int kSliderMaxBak = kMaxBakCeiling;       // 20
constexpr int kSliderMaxBakCust = kMaxBakCustCeiling;  // 50
constexpr int kSliderMin = 1;  // no maximum of none: a backup could never be kept

class OptionsDialogModel {
public:
    // Fills the working copy from the program options record, counts the locked
    // backups and reads the Schedule page's state.
    explicit OptionsDialogModel(ProgramState& st);

    std::string title() const;
    std::string tabCaption(OptionsTab t) const;
    std::string whatsThis(OptionsFrame f) const;

    // --- pages --------------------------------------------------------------
    OptionsTab tab() const { return tab_; }
    void ShowTab(OptionsTab t) { tab_ = t; }
    // Set when a failed password check asks the window to show the Custom page with
    // the whole password selected; the window clears it once done.
    bool passwordFocusWanted = false;

    // --- system files and groups --------------------------------------------
    static std::string fileCaption(Ui& ui, int n);  // 1..8
    static int firstFile(FileGroup g);
    static int lastFile(FileGroup g);
    static FileGroup groupOf(int n);
    bool fileChecked(FileSide side, int n) const;
    void setFileChecked(FileSide side, int n, bool on);
    // A file box is enabled while its group box is checked (its check mark stays).
    bool fileEnabled(FileSide side, int n) const;
    bool groupChecked(FileSide side, FileGroup g) const;
    void setGroupChecked(FileSide side, FileGroup g, bool on);
    // The system groups are disabled on Windows NT.
    bool groupEnabled(FileGroup g) const;
    bool allCustomChecked() const { return custRestAll_; }
    // Unchecking tells that the restore will ask which custom files to take.
    void setAllCustom(bool on);
    bool allCustomEnabled() const { return groupChecked(FileSide::Restore, CustomFiles); }

    // --- compression and paths ----------------------------------------------
    CompressionType compType() const { return compType_; }
    void setCompType(CompressionType type) { compType_ = type; }
    const std::string& newPath(PathIndex i) const { return newPath_[static_cast<std::size_t>(i)]; }
    // The path shown by a Browse button's label: the compressor button shows the
    // folder of the chosen compression type.
    const std::string& pathOf(BrowseTarget t) const;
    // Opens the folder browser for a button through the Ui.
    void browse(BrowseTarget t);
    // The browser of a button (title, status caption, start folder, live status).
    FolderBrowseModel browser(BrowseTarget t) const;
    // Stores a confirmed folder as the browse button's path, with its follow-ups.
    void folderChosen(BrowseTarget t, const std::string& folder);
    bool useAlt() const { return useAlt_; }
    void setUseAlt(bool on) { useAlt_ = on; }

    // --- maxima ---------------------------------------------------------------
    int maxBak() const { return maxBak_; }
    int maxBakCust() const { return maxBakCust_; }
    // The user moved a slider. A value at or below the locked count is refused with
    // a message and the slider springs back to locked + 1.
    void setMaxBak(int value);
    void setMaxBakCust(int value);
    int lockedSystem() const { return lockedSys_; }
    int lockedCustom() const { return lockedCust_; }
    void CountLockedBackups();

    bool custSync() const { return custSync_; }
    void setCustSync(bool on);
    bool custSyncMax() const { return custSyncMax_; }
    void setCustSyncMax(bool on);

    // --- custom-file options ------------------------------------------------
    OverwriteButton overwrite() const { return overwrite_; }
    void setOverwrite(OverwriteButton b) { overwrite_ = b; }
    bool useStoredDir() const { return useStoredDir_; }
    void setUseStoredDir(bool on) { useStoredDir_ = on; }
    const std::string& password() const { return password_; }
    void setPassword(const std::string& text);
    bool savePassword() const { return savePswd_; }
    // Unchecking asks first; No keeps it checked.
    void setSavePassword(bool on);
    // True when the password was not changed, is empty, or was typed again alike.
    bool CheckPassword();
    std::vector<std::string> compressionLevels() const;  // index = level
    int compression() const { return compression_; }
    void setCompression(int level);

    // --- scheduled kind (both lists show one choice) -----------------------------
    std::vector<std::string> backupKinds() const;  // All, SystemFiles, CustomFiles
    int backupKind() const { return schedIndex_; }  // index in that list
    void setBackupKind(int index);

    // --- Schedule page ----------------------------------------------------------
    const ScheduleChecks& schedule() const { return schedule_; }
    void setAddTo(int index, bool on);  // 0 System Agent, 1 StartUp folder, 2 Desktop
    void openSage();
    void openStartUpOptions();

    // --- Other page -------------------------------------------------------------
    bool showSplash() const { return showSplash_; }
    void setShowSplash(bool on) { showSplash_ = on; }
    // These two change the program at once; cancel() restores them.
    bool showIcons() const;
    void setShowIcons(bool on);
    bool showFolders() const;
    void setShowFolders(bool on);

    // "Select..." and "Select Files...": the group editor, opened by the window.
    std::function<void()> onEditGroups;
    void selectFiles();

    // Wanted around the long part of OK (busy pointer).
    std::function<void(bool busy)> onBusy;

    // --- closing -------------------------------------------------------------------
    // The OK button: true when everything was applied and the dialog may close.
    bool ok();
    void cancel();

    // The compressor of the chosen type is in its folder; without it the message
    // (OK, or OK and Cancel). False when the user chose Cancel.
    bool CheckCompressionPath(bool showCancel);
    // The new backup or tool folders lie on a drive only the host has: says so (OK
    // and Cancel). False when the user chose Cancel.
    bool CheckHostDrives();
    // The "Delete N Backups" question for the sliders, or nullopt when no backups go.
    std::optional<Message> surplusQuestion();
    // Applies the working copy to the options record (ApplyBackupLimits first).
    void ApplyOptions();

    bool rewriteRestoreBatch() const { return rewriteBatch_; }
    bool offerRescueUpdate() const { return offerRescue_; }
    // What the last OK did with the backup files.
    const BackupMoveResult& backupMove() const { return move_; }

private:
    void custSliderChanged(int value, bool byUser);

    ProgramState& st_;
    Ui& ui_;
    OptionsTab tab_ = OptionsTab::System;
    decltype(OptionsRecord::useFile) useFile_;
    decltype(OptionsRecord::useGroup) useGroup_;
    bool custRestAll_ = false;
    CompressionType compType_ = CompressionType::Lha;
    std::array<std::string, 6> newPath_;
    bool useAlt_ = false;
    int maxBak_ = 5;
    int maxBakCust_ = 5;
    int lockedSys_ = 0;
    int lockedCust_ = 0;
    bool custSync_ = true;
    bool custSyncMax_ = true;
    OverwriteButton overwrite_ = OverwriteButton::Ask;
    bool useStoredDir_ = true;
    std::string password_;
    bool passwordChanged_ = false;
    bool savePswd_ = true;
    int compression_ = 6;
    int schedIndex_ = 1;
    ScheduleChecks schedule_;
    bool showSplash_ = true;
    bool savedShowIcons_ = true;
    bool savedShowFolders_ = true;
    bool loading_ = true;
    bool rewriteBatch_ = false;
    bool offerRescue_ = false;
    BackupMoveResult move_;
};

// Deletes the surplus backups for the new maxima, resizes the catalogue (compacted
// first, so that no record lies above the new total) and moves the backup files to
// the new folders (moveBackupFolders: both kinds all or none).
BackupMoveResult ApplyBackupLimits(ProgramState& st, int newSys, int newCust, const std::string& newSysPath,
                                   const std::string& newCustPath, bool sync2Bak);

// Opens the options dialog from the main window.
void OpenOptions(ProgramState& st);

}  // namespace tess
