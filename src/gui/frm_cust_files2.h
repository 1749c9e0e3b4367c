#pragma once
// "Select Custom Files": the group editor over CustomGroupsModel (edit mode) or
// RestorePickModel (restore mode). The available pane mirrors a CExplorer
// (CComputer or CBackup); the entry list mirrors the model's rows. Entries come
// from the pane by button, double click, pop-up menu or drag and drop, and from
// the desktop's file manager by dropping files. In restore mode the backup is
// scanned once the window shows, with the scan panel in place of the file list;
// closing then only stops the scan. The placement "CustFiles2" and the bar
// positions are saved on closing when "SaveOnExit" is set.

#include <QDialog>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "custom/entry_list.h"

class QComboBox;
class QHBoxLayout;
class QMenu;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QMimeData;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QCheckBox;
class QRadioButton;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QTimer;

namespace tess {
class CExplorer;
class CustomGroupsModel;
class RestorePickModel;
class Ui;
struct ProgramState;
}  // namespace tess

namespace tess::gui {

class DetailedIcons;
class SlicedFill;

class frmCustFiles2 : public QDialog {
    Q_OBJECT
public:
    // Edit mode.
    frmCustFiles2(CustomGroupsModel& model, Ui& ui, ProgramState& st, QWidget* parent = nullptr);
    // Restore mode; the model has been opened (scanned and pre-filled).
    frmCustFiles2(RestorePickModel& model, Ui& ui, ProgramState& st, QWidget* parent = nullptr);
    ~frmCustFiles2() override;

    bool editMode() const { return edit_ != nullptr; }
    QTreeWidget* TreeView1() const { return tree_; }
    QListWidget* ListView1() const { return list_; }
    QTreeWidget* ListView2() const { return entries_; }
    QComboBox* cboGroup() const { return cboGroup_; }
    QSplitter* Splitter() const { return splitter_; }
    QSplitter* Splitter2() const { return splitter2_; }
    QPushButton* button(const char* name) const;
    CExplorer& explorer() { return *explorer_; }

    // The public operations the pop-up menus call.
    void AddFiles();
    void AddFolders(bool bSubDirs);
    void RefreshTree();
    void MainSelectAll(bool on);
    void ItemsSelectAll(bool on);
    void cmdAuto_Click();
    void cmdDelete_Click();
    void cmdSubDir_Click();
    void cmdWildCard_Click();
    // Drops onto the entry list (the pane's own rows, or host files).
    bool dropOnEntries(const QMimeData* mime);

    // The pop-up menus (Tree, List, List2), built for the tests and shown on right click.
    std::unique_ptr<QMenu> popupMenu(QWidget* on);

    void done(int result) override;

    // Restore mode: scans the backup with the scan panel in place of the file list
    // (run once the window shows, when its model has not been opened).
    void scanBackup();
    QWidget* picScan() const { return picScan_; }

    // Rows of the file list or the entry list are still arriving: many rows are put
    // in slices between which the window is served; what is chosen meanwhile holds
    // for the rows to come when every row shown is chosen.
    bool filling() const;

    // A folder of the machine is read on a thread of its own and its rows show when
    // the reading is done, so that a folder of many files leaves the window free; an
    // opened node's subfolders too, shown when they arrive (a newer opening wins).
    bool listInBackground = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    frmCustFiles2(Ui& ui, ProgramState& st, QWidget* parent);
    void build();
    QPushButton* makeButton(QWidget* parent, int text, const char* name, char key = 0);
    void buildPane();
    void buildScanPanel();
    QHBoxLayout* buildGroupRow();
    void buildEntryList();
    void buildRestoreOptions(QWidget* lower);
    void setTabOrderByLayout();
    void connectViews();
    void sizeWindow();
    std::string currentFolder() const;
    // The pane's chosen rows (not "..") with `folder` put before each name.
    std::vector<PaneItem> selectedPaneItems(const std::string& folder) const;
    void fillRoots();
    void fillChildren(QTreeWidgetItem* item);
    void showChildren(QTreeWidgetItem* item);
    void showNode(QTreeWidgetItem* item);
    void showEntries();
    void clearList();
    void addListRows(int from, int to);
    void takeReading();
    // The entry list again from the model, in slices; the focus row and the rows
    // chosen (1-based) are chosen as they arrive.
    void fillEntries(int focusRow = 0, std::vector<int> chosen = {});
    void addEntryRows(int from, int to, int focusRow, const std::vector<int>& chosen);
    void fillGroups();
    std::vector<int> selectedRows() const;
    int focusedRow() const;
    void openListRow(QListWidgetItem* row);
    // The pop-up menu of a view at `pos` (viewport), or at its current row when
    // `pos` lies outside it (a key asked for the menu).
    void showPopup(QWidget* on, QPoint pos);
    QMimeData* paneMime() const;
    void layoutBars();
    void setScanShown(bool on);

    Ui& ui_;
    ProgramState& st_;
    EntryList* model_ = nullptr;  // the entry list of either mode
    CustomGroupsModel* edit_ = nullptr;
    RestorePickModel* restore_ = nullptr;
    std::unique_ptr<CExplorer> explorer_;
    std::unique_ptr<DetailedIcons> icons_;
    QGroupBox* fraSelect_ = nullptr;
    QGroupBox* fraCustFiles_ = nullptr;
    QGroupBox* fraOptions_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QListWidget* list_ = nullptr;
    QStackedWidget* listStack_ = nullptr;
    QWidget* picScan_ = nullptr;
    QLabel* lblScan_ = nullptr;
    QProgressBar* pgbScan_ = nullptr;
    bool unloadForm_ = false;  // closing was asked for during a scan
    QTreeWidget* entries_ = nullptr;
    QComboBox* cboGroup_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QSplitter* splitter2_ = nullptr;
    QCheckBox* chkAltPath_ = nullptr;
    QCheckBox* chkCUseStoredDir_ = nullptr;
    QLabel* lblAltPath_ = nullptr;
    QRadioButton* optOverwrite_[3] = {};
    bool filling_ = false;
    QPoint dragStart_;
    bool shown_ = false;
    QTimer* readPoll_ = nullptr;
    SlicedFill* paneFill_ = nullptr;   // rows of the file list
    SlicedFill* entryFill_ = nullptr;  // rows of the entry list
    bool paneAll_ = false;             // every row of the file list chosen by the user
    bool entriesAll_ = false;          // every row of the entry list chosen by the user
    bool choosing_ = false;            // the window chooses rows itself
    QTreeWidgetItem* expandingItem_ = nullptr;  // the node whose subfolders are being read
    QString openChild_;                         // the folder to choose once they arrive
};

// Edits the custom groups in the group editor; OK replaces and saves them.
// refreshGroupMenu rebuilds the main window's group menu. True on OK.
bool editGroups(ProgramState& st, Ui& ui, QWidget* parent, std::function<void()> refreshGroupMenu = {});

}  // namespace tess::gui
