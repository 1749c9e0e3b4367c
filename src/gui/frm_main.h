#pragma once
// The main window: a view over the MainWindow model. Every control is mapped to a
// MainCommand; after each command the window shows the model again. While an
// operation runs the commands are refused and closing asks to cancel it.
// Action > Describe the Machine... shows the first-start page; once it is saved the
// window closes with commands().startAgain set, and main starts the program again.

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "operations/main_commands.h"
#include "operations/unattended.h"
#include "util/help_pages.h"

class QAction;
class QEventLoop;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tess {
class MainWindow;
class Ui;
struct ProgramState;
}  // namespace tess

namespace tess::gui {

// Toolbar buttons, in their order.
enum class ToolButton { Options, Backup, Select, Restore, Delete, Rescue, Help, Exit };
constexpr int kToolButtons = 8;

// Columns of the backup list.
enum class ListColumn { Name = 0, Date = 1, Type = 2 };

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    frmMain(MainWindow& model, Ui& ui, QWidget* parent = nullptr);
    ~frmMain() override;

    MainCommands& commands() { return commands_; }

    // Closes the splash window; the first activation calls it.
    std::function<void()> closeSplash;
    // Folders (host paths) searched for the manual's pages, in order.
    std::vector<std::string> manualFolders;
    // A browser or help viewer can show the manual; without one a message names the page.
    std::function<bool()> htmlViewer;

    // Shows the window at its stored placement, minimised for an unattended run.
    void showPlaced();
    // The command-line backup, run inside the window; its outcome once it ran.
    void runUnattended();
    std::optional<RunOutcome> unattendedOutcome() const { return outcome_; }

    // Controls, for the tests and the screenshots.
    QAction* toolAction(ToolButton b) const { return tools_[static_cast<std::size_t>(b)]; }
    QToolButton* toolButton(ToolButton b) const;
    QMenu* actionMenu() const { return actionMenu_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QMenu* helpMenu() const { return helpMenu_; }
    QMenu* selectMenu() const { return selectMenu_; }
    QTreeWidget* list() const { return list_; }
    QTabBar* tabs() const { return tabs_; }
    QLineEdit* nameBox() const { return nameBox_; }
    // Builds the backup list's pop-up menu for the selected row (not shown).
    std::unique_ptr<QMenu> buildRestorePopup();
    // Shows the model again (list, menus, toolbar, name box).
    void refresh();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildBody();
    void openListPopup(QTreeWidgetItem* item, QPoint viewportPos);
    void showHints(QMenu* menu);
    void windowCommand(MainCommand c, int arg);
    void commandDone(MainCommand c);
    void applyBusy();
    void fillList();
    void fillSelectMenu();
    void updateToolbar();
    void updateMenus();
    void layoutBody();
    void openManual(HelpContext context);
    void firstActivation();
    void saveAtExit();
    QAction* command(QMenu* menu, int textId, int hintIndex, MainCommand c, int arg = 0);

    MainWindow& model_;
    ProgramState& st_;
    Ui& ui_;
    MainCommands commands_;

    QMenu* actionMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* selectMenu_ = nullptr;
    QAction* lockAction_ = nullptr;
    QAction* rescueAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* machineAction_ = nullptr;
    std::array<QAction*, 2> viewToolbar_{};
    QAction* viewFlat_ = nullptr;
    QAction* viewStatus_ = nullptr;
    QAction* viewSave_ = nullptr;
    std::array<QAction*, 8> sortBy_{};
    std::array<QAction*, kToolButtons> tools_{};
    QToolBar* toolbar_ = nullptr;
    QGroupBox* fraBackupName_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLineEdit* nameBox_ = nullptr;
    QGroupBox* fraPrevBackup_ = nullptr;
    QWidget* tabPane_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QTreeWidget* list_ = nullptr;

    bool filling_ = false;
    bool activated_ = false;
    bool widthsLoaded_ = false;
    bool closing_ = false;
    bool busyShown_ = false;
    QPointer<QWidget> focusBefore_;
    QPointer<QWidget> restoreFocus_;
    std::vector<int> orderBefore_;
    QString savedStatus_;
    QEventLoop* countdownWait_ = nullptr;
    std::optional<RunOutcome> outcome_;
};

}  // namespace tess::gui
