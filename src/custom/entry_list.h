#pragma once
// The group editor's entry list as its window sees it, in either mode: the files a
// custom group backs up (CustomGroupsModel) or the files picked to restore from a
// backup (RestorePickModel). The window shows the rows and hands each command on;
// what a command does to the list is decided behind this interface. Also the
// format in which the available pane's rows are dragged onto the list.
// Row indexes are 1-based; commands that add or move rows return the row the
// keyboard goes on with, or 0.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tess {

// Icon kinds of the entry list.
enum class RowKind { Folder, Pattern, File, MissingFile };

// A row of the available pane: its DOS path, and whether it is a folder.
struct PaneItem {
    std::string path;
    bool folder = false;

    bool operator==(const PaneItem&) const = default;
};

// Drag format of the pane's rows: one row a line, "D|" for a folder or "F|" for a
// file, then the DOS path. Lines without either mark are skipped on reading.
std::string encodePaneItems(const std::vector<PaneItem>& items);
std::vector<PaneItem> decodePaneItems(std::string_view data);

class EntryList {
public:
    struct Shown {
        std::string text;
        bool subdirs = false;
        bool restore = false;
        RowKind kind = RowKind::File;
    };
    // A row of the pane's current folder, by name.
    struct Pick {
        std::string name;
        bool folder = false;
    };

    virtual ~EntryList() = default;

    virtual std::size_t rowCount() const = 0;
    virtual Shown shownRow(int index) const = 0;
    // The "Restore" column and its command belong to the group's list only.
    virtual bool hasRestoreMarks() const = 0;
    // Files dropped from the desktop's file manager are taken.
    virtual bool takesHostFiles() const = 0;

    // The chosen rows of a listed folder ("C:\DATA\"), as the pane listed them.
    virtual int addPicks(const std::string& folder, const std::vector<Pick>& picks) = 0;
    // The pane's folder itself, with or without its subfolders.
    virtual int addFolder(const std::string& folder, bool subdirs) = 0;
    // Rows dragged from the pane.
    virtual int addPaneItems(const std::vector<PaneItem>& items) = 0;
    // Host paths dropped from the desktop; refused when takesHostFiles is false.
    virtual int dropHostPaths(const std::vector<std::string>& hostPaths);
    // The wildcard prompt, pre-filled with the focused row's text.
    virtual int addWildcard(int focused) = 0;
    virtual int removeRows(std::vector<int> indexes) = 0;
    // The new value is the opposite of the focused row's when that row is selected,
    // else of the first selected row's.
    virtual void toggleSubdirs(const std::vector<int>& selected, int focused) = 0;
    virtual void toggleRestore(const std::vector<int>& selected, int focused);
    // F2: the row's new index, or 0 when the text is refused.
    virtual int renameRow(int index, const std::string& text) = 0;

    // The selection with the focused row first when it is selected: commands that
    // take their new value from the first row follow the row the user is on.
    static std::vector<int> focusFirst(std::vector<int> selected, int focused);
};

}  // namespace tess
