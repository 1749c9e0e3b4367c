#pragma once
// The backup list's pop-up menu ("RestorePop") as a model, its handlers, and the
// list-item comparison used for sorting.

#include <array>
#include <string>
#include <vector>

namespace tess {

class MainWindow;
class BusyScope;

struct PopupItem {
    std::string caption;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    std::string hint;
};

struct RestorePopup {
    bool forItem = false;  // a list item was selected when the menu opened
    PopupItem restore;     // "&Restore" submenu
    PopupItem restoreBak;  // the backup's file name
    std::array<PopupItem, 9> files;  // 1..8
    PopupItem custNew;               // "Custom..." (current format)
    PopupItem custMain;              // "Custom" submenu (older format)
    std::array<PopupItem, 11> cust;  // 1..10
    PopupItem custAll;
    PopupItem restoreAll;
    PopupItem rename, del, lock, whatsThis;
    PopupItem sort;
    std::array<PopupItem, 8> sortBy;  // 0..7; 2 and 5 are separators
    PopupItem prop;
    std::vector<std::string> hints;  // in menu order
};

// Builds the menu for the selected row of the window (none selected: only
// "What's This?" and the sort submenu).
RestorePopup buildRestorePopup(MainWindow& w);

// Restore choices of the restore submenu: file n (1..8), further file n (1..10)
// becomes slot 8 + n, "All" kRestoreSystemFiles, the further files' "All"
// kRestoreFurtherFiles.
int popupRestoreChoice(bool furtherFile, int n);
int popupRestoreAllChoice();
int popupRestoreCustAllChoice();
// Runs the restore of the selected backup with the given choice, under the
// command's busy scope (or, without one, a scope of its own).
bool popupRestore(MainWindow& w, BusyScope& busy, int choice);
bool popupRestore(MainWindow& w, int choice);

// How list-view items compare: as dates, as numbers, as text byte by byte, or as
// text without regard to case (also any value not named here).
enum class CompareAs { Date = 0, Number = 1, BinaryText = 2, Text = 3 };
// Negated when descending.
int compareListItems(CompareAs kind, const std::string& a, const std::string& b, bool ascending);

}  // namespace tess
