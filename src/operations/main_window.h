#pragma once
// The main window as a model: what the Qt window shows (the backup list of each
// tab in each sort order, header arrows, icons, enabled commands, the Lock item,
// toolbar captions, the custom-group drop-down entries) and the decisions behind
// its commands. The window only displays this and forwards its events.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "settings/options.h"

namespace tess {

struct ProgramState;

// Small icons of the list items ("blank", "lock", "locks", "lockc").
enum class ListIcon { Blank, Lock, LockS, LockC };
const char* iconKey(ListIcon icon);

// The picture of a row: the parts the backup holds, or its lock on the current tab.
enum class RowPicture { Both, System, Custom, Locked, LockedSystem, LockedCustom };

// The "Sort By" menu's places: the sort orders by their index of
// mnuViewSortBy_Click, with separators between the columns.
constexpr int kSortMenuPlaces = 8;
constexpr bool sortMenuSeparator(int place) { return place == 2 || place == 5; }

// Indexes of the menu items' hints in MainWindow::hints(), in menu order.
namespace hint {
enum MenuHint : int {
    Options = 1, Backup, Restore, Delete, Rescue, Lock, BackupFiles, BackupFile0, Exit = 12,
    ViewToolbar = 14, ViewFlat = 16, ViewStatus, ViewSort, Sort0, SaveOnExit = 25,
    Overview = 27, Topics, WebPage, About
};
constexpr int kCount = 33;
}  // namespace hint

// Header images ("arrowup", "arrowdn").
enum class HeaderImage { None, ArrowUp, ArrowDown };

struct ListRow {
    int position = 0;  // position in the order list (the item's tag), 1-based
    int slot = 0;      // catalogue slot
    std::string name;  // description
    std::string date;
    std::string type;  // "S", "C", "S/C" on the All tab, empty elsewhere
    ListIcon icon = ListIcon::Blank;
};

// Toolbar buttons in order, by key.
struct ToolbarButton {
    std::string key;
    std::string caption;
    std::string toolTip;
    bool enabled = true;
    bool visible = true;
};

enum SortColumn { SortName = 1, SortDate = 2, SortType = 3 };

// The entry of the "select" drop-down (1-based) that is a separator: the kinds of
// backup above it, the custom groups below.
constexpr int kDropDownSeparator = 5;

class MainWindow {
public:
    // Hooks itself into the program: st.listChanged refills the list.
    explicit MainWindow(ProgramState& st);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    ProgramState& st;

    // --- the backup list ---------------------------------------------------
    void FillList();
    const std::vector<ListRow>& rows() const { return rows_; }
    int selectedRow() const { return selected_; }  // -1 none
    const ListRow* selected() const;
    // A click on a row (or -1 for none): selects it and runs LockMenu.
    void selectRow(int row);
    int rowOfSlot(int slot) const;  // -1 when not shown
    HeaderImage headerImage(int column) const;  // column 1..3
    std::array<std::string, 4> columnCaptions() const;  // 1..3
    std::array<std::string, 4> tabCaptions() const;     // 1..3

    // Whether the backup in `slot` counts as locked on the current tab.
    bool isLocked(int slot) const;
    void LockMenu(int slot);
    RowPicture rowPicture(const ListRow& row) const;
    // Sets the icon of the row of `slot` from the current locks.
    void refreshRowIcon(int slot);
    // Replaces a row's text; re-sorts when sorted by name.
    void setRowText(int row, const std::string& text);

    // Enabled commands and the Lock item.
    bool restoreEnabled() const { return !rows_.empty() && !busy(); }
    bool deleteEnabled() const { return !rows_.empty() && !busy(); }
    bool lockEnabled() const { return !rows_.empty() && !busy(); }
    const std::string& lockCaption() const { return lockCaption_; }
    const std::string& lockHint() const { return lockHint_; }

    // While an operation runs the list, toolbar and name box are disabled and the
    // caption is the operation's.
    bool busy() const;
    std::string caption() const;
    // A scheduled backup that started minimised shows its status window the first
    // time the window is restored while the backup itself runs (not during the
    // countdown before it). True once: the window opens the status window then.
    bool statusWantedOnRestore(bool minimized, bool countingDown);
    // The next unattended operation shows its status window on restoring again.
    void operationEnded() { statusShownOnRestore_ = false; }

    // --- sorting and tabs ----------------------------------------------------
    int sortColumn() const;
    bool sortAscending() const;
    void mnuViewSortBy_Click(int index);
    void columnClick(int column);
    void SetSortCheck();
    const std::array<bool, 8>& sortChecks() const { return sortChecks_; }
    ListFilter listFilter() const;
    // A click on tab `number` (1 All, 2 System, 3 Custom, as ListFilter numbers them).
    // True when the list was refilled (another tab than the current one).
    bool tabClick(int number);

    // --- view flags ------------------------------------------------------------
    void toggleToolbar();
    void toggleToolbarText();
    void toggleFlatButtons();
    void toggleStatusBar();
    void toggleSaveOnExit();  // written at once
    bool toolbarTextMenuEnabled() const;
    std::vector<ToolbarButton> toolbarButtons() const;
    // Column widths in twips, 1..3.
    void loadColumnWidths(int listWidth);
    std::array<int, 4> columnWidths{};
    // At exit: the view settings when "SaveOnExit" is set.
    void saveViewSettings();

    // --- menus -------------------------------------------------------------------
    // Entries of the "select" drop-down: 1..4 fixed, kDropDownSeparator (empty), then
    // one per custom group.
    std::vector<std::string> SetCustMenu() const;
    // Kind started by drop-down entry `index`, setting the group choice for a group
    // entry; None when the entry starts nothing.
    BackupKind dropDownKind(int index);
    // Kind started by the Backup command on the current tab.
    BackupKind backupKind() const;
    // Kind started by Action > Backup submenu entry 0..3; None for any other.
    static BackupKind submenuKind(int index);
    // Menu hints by hint::MenuHint, hint::kCount of them (missing ones are empty).
    const std::vector<std::string>& hints() const { return hints_; }

    // --- start ---------------------------------------------------------------------
    bool loading = true;
    // Missing-backup check, closing the splash, ZipMagic warning. Runs once.
    void firstActivation(const std::function<void()>& closeSplash = {});

private:
    std::vector<ListRow> rows_;
    int selected_ = -1;
    std::array<bool, 8> sortChecks_{};
    std::string lockCaption_;
    std::string lockHint_;
    std::vector<std::string> hints_;
    int storedWidths_[4] = {};
    bool statusShownOnRestore_ = false;

    void sortRows();
};

// The place (0-based) of a list filter's tab in the tab strip.
constexpr int tabPlace(ListFilter f) { return static_cast<int>(f) - 1; }

// The backup list of the current tab, without a window (used by the model and
// by the unattended run to find a backup by its description).
std::vector<ListRow> listRows(ProgramState& st);

}  // namespace tess
