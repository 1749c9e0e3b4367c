#pragma once
// The main window as a model: what the Qt window shows (the backup list of each
// tab in each sort order, header arrows, icons, enabled commands, the Lock item,
// toolbar captions, the custom-group drop-down entries) and the decisions behind
// its commands. The window only displays this and forwards its events.

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace tess {

struct ProgramState;

// Small icons of the list items ("blank", "lock", "locks", "lockc").
enum class ListIcon { Blank, Lock, LockS, LockC };
const char* iconKey(ListIcon icon);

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

    // --- sorting and tabs ----------------------------------------------------
    int sortColumn() const;
    bool sortAscending() const;
    void mnuViewSortBy_Click(int index);
    void columnClick(int column);
    void SetSortCheck();
    const std::array<bool, 8>& sortChecks() const { return sortChecks_; }
    int listFilter() const;
    // True when the list was refilled (another tab than the current one).
    bool tabClick(int index);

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
    // Entries of the "select" drop-down: 1..4 fixed, 5 separator (empty), then one
    // per custom group.
    std::vector<std::string> SetCustMenu() const;
    // Kind started by drop-down entry `index`, setting the group choice for a group
    // entry; 0 when the entry starts nothing.
    int dropDownKind(int index);
    // Kind started by the Backup command on the current tab.
    int backupKind() const;
    // Kind started by Action > Backup submenu entry 0..3.
    static int submenuKind(int index);
    // Menu hints, 0..32 (missing ones are empty).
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

    void sortRows();
};

// The backup list of the current tab, without a window (used by the model and
// by the unattended run to find a backup by its description).
std::vector<ListRow> listRows(ProgramState& st);

}  // namespace tess
