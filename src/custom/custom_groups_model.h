#pragma once
// The group editor in edit mode as a plain model: a working copy of the custom
// groups, the group commands with their limits, the entry list of the current
// group with its "Subdirs" and "Restore" marks, and OK, which replaces the
// program-wide groups and saves the settings once. Nothing reaches the
// program-wide groups before OK. Also the editor's bar positions, shared by both
// modes.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "custom/entry_list.h"
#include "custom/entry_rows.h"
#include "services/long_work.h"
#include "settings/custom_group.h"

namespace tess {

struct ProgramState;

class CustomGroupsModel : public EntryList {
public:
    struct Row {
        std::string text;
        bool subdirs = false;
        bool restore = false;
        RowKind kind = RowKind::File;
    };

    explicit CustomGroupsModel(ProgramState& st);

    // --- Groups of the working copy
    const colCustom& groups() const { return work_; }
    // "Group 01 - Name", one per group.
    std::vector<std::string> groupCaptions() const;
    int currentGroup() const { return current_; }  // 1-based, 0 none
    // Stores the list into the current group and shows group n.
    void selectGroup(int n);
    // cmdCGAdd, cmdCGEdit, cmdCGDelete. True when the groups changed.
    bool addGroup();
    bool renameGroup();
    bool deleteGroup();

    // --- Entries of the current group, sorted by text
    const std::vector<Row>& rows() const { return rows_.rows(); }
    // Adds an entry; its 1-based index, or 0 when refused (no drive path, or listed).
    // asFolder: the path is added as a folder even when it does not exist.
    int AddFile(const std::string& path, bool subdir = false, bool asFolder = false);
    // Many entries at once (below): work that grows long shows its progress in the
    // status window, and its Cancel leaves the list as it was.
    // Adds the chosen rows of a listed folder ("C:\DATA\") as the pane listed them
    // (not looked up again); folders with the subfolder flag when withSubdirs. The
    // index of the last row added, or 0.
    int addFromFolder(const std::string& folder, const std::vector<Pick>& picks, bool withSubdirs);
    // Files dropped from the desktop, as host paths: each is added by its DOS path;
    // one that no drive maps is refused with a message. The last row added, or 0.
    int dropHostPaths(const std::vector<std::string>& hostPaths) override;
    // Items dragged from the available pane: the pane listed them, so they are not
    // looked up again.
    int addPaneItems(const std::vector<PaneItem>& items) override;
    // How long adding many rows goes unseen before the status window shows it.
    std::chrono::milliseconds progressAfter = LongWork::kUnseen;
    // The wildcard prompt, pre-filled with the focused row's text.
    int addWildcard(int focused) override;
    // 1-based; the row the keyboard goes on with (EntryRows::remove), or 0.
    int removeRows(std::vector<int> indexes) override;
    // New value: the opposite of the focused row when it is selected, else of the
    // first selected row; Subdirs changes folder rows only.
    void toggleSubdirs(const std::vector<int>& selected, int focused) override;
    void toggleRestore(const std::vector<int>& selected, int focused) override;
    // F2: refused when shorter than three characters, not a drive path, or the
    // text of another row. The row's new index, or 0 when refused.
    int renameRow(int index, const std::string& text) override;
    int indexOf(const std::string& text) const;  // 1-based, 0 when not listed

    // --- The list as the window shows it
    std::size_t rowCount() const override { return rows_.size(); }
    Shown shownRow(int index) const override;
    bool hasRestoreMarks() const override { return true; }
    bool takesHostFiles() const override { return true; }
    int addPicks(const std::string& folder, const std::vector<Pick>& picks) override {
        return addFromFolder(folder, picks, false);
    }
    int addFolder(const std::string& folder, bool subdirs) override { return AddFile(folder, subdirs, true); }

    // --- OK: replaces the program-wide groups, rebuilds the group menu, saves once.
    void OK();
    std::function<void()> refreshGroupMenu;

private:
    struct Candidate {
        std::string path;
        bool subdir = false;
        bool asFolder = false;
        bool listed = false;  // listed by the pane a moment ago: it exists, as a folder or a file
    };
    void store();
    void load();
    RowKind kindOf(const std::string& text) const;
    // The row AddFile would add, or nullopt when refused (listed in the list or the batch).
    std::optional<Row> prepare(const std::string& path, bool subdir, bool asFolder,
                               const EntryRows<Row>::Batch& batch, bool listed = false) const;
    int addMany(const std::vector<Candidate>& items);
    ProgramState& st_;
    colCustom work_;
    int current_ = 0;
    EntryRows<Row> rows_;
};

// The editor's bar positions in twips: "SplitterLeft" (the tree's width) and
// "Splitter2Top" (the height of the available pane) of section "Custom".
struct EditorBars {
    int left = 0;
    int top = 2535;
};
constexpr int kMinPaneWidth = 2500;   // tree and file list
constexpr int kMinPaneAbove = 1630;   // available pane
constexpr int kMinPaneBelow = 2600;   // entry list and buttons
EditorBars loadEditorBars(ProgramState& st, int defaultLeft);
// Written only when "SaveOnExit" is set.
void saveEditorBars(ProgramState& st, const EditorBars& bars);
// The nearest positions that leave each pane its minimum in an area of the given size.
EditorBars clampEditorBars(EditorBars bars, int width, int height);

}  // namespace tess
