#pragma once
// The group editor in restore mode as a plain model: the backup's archives as
// scanned, one folder level of an archive, the entries the user chose to restore,
// the restore options, and the restore file patterns built at OK. The window
// (Ui::groupEditorDialog) only shows it and calls these operations.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "custom/custom_archives.h"
#include "custom/entry_list.h"
#include "custom/entry_rows.h"
#include "services/long_work.h"
#include "settings/overwrite_choice.h"
#include "settings/state.h"
#include "util/folder_browse.h"

namespace tess {

class RestorePickModel : public EntryList {
public:
    struct DriveRoot {
        std::string root;  // "C:\"
        bool archiveExists = false;
    };
    struct Row {
        std::string text;
        bool subdirs = false;
    };

    // The backup in catalogue slot `slot`; optionsAllowed offers the restore options.
    RestorePickModel(ProgramState& st, int slot, bool optionsAllowed);

    // Opening: scans the backup and pre-fills the list with the entries flagged for
    // restore (DefaultRestore). Once only: a window that opened the model while
    // showing the scan leaves nothing for its caller to do.
    void open();
    bool opened() const { return opened_; }

    // --- What is shown
    std::string title;     // "Select Custom Files from:  <backup>"
    int BakNum = -1;
    std::vector<DriveRoot> drives;
    BackupScan scanned;

    // --- Scanning
    void scan();
    bool scanning() const { return scanning_; }
    std::string scanLabel;  // "Scanning backup from Drive  C"
    int scanPercent = 0;
    // Called after each listed entry while a scan runs (the window's progress bar).
    std::function<void(RestorePickModel&)> onScanProgress;
    // The scan panel's Cancel: asks, and stops the scan on Yes. True when stopped.
    bool requestStopScan();
    // Closing while a scan runs only stops it.
    void stopScan() { scanAbort_ = true; }

    // --- Explorer item of a drive's archive: one level below a folder ("C:\DATA").
    // Files come from what the scan kept; a drive whose scan was stopped is read
    // from its archive.
    std::vector<std::string> subFolders(const std::string& folder, bool stopAtFirst = false) const;
    std::vector<std::string> files(const std::string& folder) const;

    // --- The list of files to restore, sorted by text
    const std::vector<Row>& rows() const { return rows_.rows(); }
    // Adds a row; its 1-based index, or 0 when refused (no drive path, or listed).
    int AddFile(const std::string& path, bool subdir = false);
    // Many rows at once as the pane lists them: a folder ends in "\", anything else
    // is taken as a file without looking again. Work that grows long shows its
    // progress in the status window, and its Cancel leaves the list as it was. The
    // index of the last row added, or 0.
    int addPaths(const std::vector<std::string>& paths);
    // How long adding many rows goes unseen before the status window shows it.
    std::chrono::milliseconds progressAfter = LongWork::kUnseen;
    // 1-based; the row the keyboard goes on with (EntryRows::remove), or 0.
    int removeRows(std::vector<int> indexes) override;
    // The new value is the opposite of the first row's; folder rows only.
    void toggleSubdirs(const std::vector<int>& indexes);
    void toggleSubdirs(const std::vector<int>& selected, int focused) override {
        toggleSubdirs(focusFirst(selected, focused));
    }
    // F2: refused when shorter than three characters, not a drive path, or the
    // text of another row. The row's new index, or 0 when refused.
    int renameRow(int index, const std::string& text) override;
    void DefaultRestore();
    bool isFolderRow(const Row& r) const;
    // Folder (a folder, or everything in one), pattern, or file.
    RowKind kindOf(const Row& r) const;

    // --- The list as the window shows it
    std::size_t rowCount() const override { return rows_.size(); }
    Shown shownRow(int index) const override;
    bool hasRestoreMarks() const override { return false; }
    bool takesHostFiles() const override { return false; }
    int addPicks(const std::string& folder, const std::vector<Pick>& picks) override;
    int addFolder(const std::string& folder, bool subdirs) override { return AddFile(folder, subdirs); }
    int addPaneItems(const std::vector<PaneItem>& items) override;
    int addWildcard(int focused) override;

    // --- Restore options (shown when optionsAllowed)
    bool optionsAllowed = false;
    int overwrite = OverwriteAsk;  // an OverwriteRule
    OverwriteButton overwriteButton() const { return overwriteButtonOf(static_cast<std::int16_t>(overwrite)); }
    void setOverwriteButton(OverwriteButton b) { overwrite = overwriteValueOf(b); }
    bool useAlt = false;
    std::string altPath;
    bool useStoredDir = true;
    // The Browse button of the alternate path: a folder on one of the machine's drives.
    FolderBrowseModel altPathBrowser() const;
    // Shows the browser through the Ui; true when a folder was taken.
    bool browseAltPath();

    // --- OK
    std::vector<std::string> restoreSpecs() const;
    CustomRestoreOverride overrides() const;

private:
    bool namesFolder(const std::string& path) const;
    std::optional<Row> prepare(const std::string& path, bool subdir, const EntryRows<Row>::Batch& batch,
                               bool listed = false) const;
    ProgramState& st_;
    int slot_;
    EntryRows<Row> rows_;
    std::vector<std::string> folderKeys_;  // the scan's folders in capitals, sorted
    std::atomic<bool> scanAbort_{false};
    bool scanning_ = false;
    bool opened_ = false;
};

// Takes over the group editor's result as the restore list and its options as the
// overriding ones.
void Set_CustFileInfoRest2(ProgramState& st, const RestorePickModel& model);

}  // namespace tess
