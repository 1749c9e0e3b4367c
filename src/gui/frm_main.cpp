/*
 * Builds the main window over MainWindow and routes every user action through commands_.run. The
 * command layer calls back windowCommand for the few actions the window does itself, and
 * commandDone afterwards, which refreshes the window. refresh pulls the name box, drop-down menu,
 * list, toolbar and busy state from the model. The busyChanged hook on ProgramState drives
 * applyBusy, which disables controls and moves the focus around an operation. Geometry is worked
 * out in twips by layoutMain and converted to pixels. While filling_ is set, the list and tab
 * signal handlers do nothing, so refills don't read as user actions.
 */
#include "gui/frm_main.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStatusTipEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWhatsThis>

#include "gui/accessible_names.h"
#include "gui/app_icons.h"
#include "gui/frm_first_run.h"
#include "gui/help_key.h"
#include "gui/qt_text.h"
#include "dialogs/options_dialog.h"
#include "operations/first_run.h"
#include "operations/main_layout.h"
#include "operations/main_window.h"
#include "operations/popup_menu.h"
#include "gui/window_placement.h"
#include "settings/settings_store.h"
#include "services/crash_filter.h"
#include "settings/state.h"
#include "platform/help_viewer.h"
#include "util/help_pages.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess::gui {

namespace {

// Integer division truncates, so twips(px(t)) can come back smaller than t; geometry converted
// both ways may lose up to one pixel's worth.
int px(int twips) { return twips / kTwipsPerPixel; }
int twips(int pixels) { return pixels * kTwipsPerPixel; }
// Each field is converted on its own, so the right edge can differ by a pixel from px(left +
// width).
QRect rectPx(const TwipsRect& r) { return QRect(px(r.left), px(r.top), px(r.width), px(r.height)); }

// A menu taller than the screen scrolls instead of opening more columns, which
// long group names push off the screen.
class ScrollingMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // A nonzero hint turns scrolling on for menus using this style.
        if (hint == QStyle::SH_Menu_Scrollable) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Toolbar icons by button; the drop-down shares the backup picture.
constexpr const char* kToolIcons[kToolButtons] = {"options", "backup", "backup", "restore",
                                                  "delete",  "rescue", "help",   "exit"};

// Every RowPicture value has its own icon name; the return after the switch gives "system" to any
// value outside the enumeration.
const char* pictureIcon(RowPicture p) {
    switch (p) {
    case RowPicture::Both: return "both";
    case RowPicture::System: return "system";
    case RowPicture::Custom: return "custom";
    case RowPicture::Locked: return "locked";
    case RowPicture::LockedSystem: return "lock-system";
    case RowPicture::LockedCustom: return "lock-custom";
    }
    return "system";
}

// The settings key under which the window's placement is loaded and saved.
constexpr const char* kPlacementKey = "Main";

}  // namespace

frmMain::frmMain(MainWindow& model, Ui& ui, QWidget* parent)
    : QMainWindow(parent), model_(model), st_(model.st), ui_(ui), commands_(model) {
    setWindowTitle(qs(Res(ui_, sid::ProductName)));
    setWindowIcon(icon("app"));
    setMinimumSize(px(kMainMinWidth), px(kMainMinHeight));
    resize(px(8400), px(6600));
    // The callbacks are set before the menus exist, so any command run later can reach the window.
    // `done` ignores its argument and refreshes through commandDone.
    commands_.windowCommand = [this](MainCommand c, int arg) { windowCommand(c, arg); };
    commands_.done = [this](MainCommand c, int) { commandDone(c); };
    commands_.openOptions = [this] { OpenOptions(st_); };
    // The page is filled from the current machine settings with firstStart off. It returns true
    // only when Save succeeded, since only then does the dialog accept.
    commands_.describeMachine = [this] {
        FirstRunModel page(ui_, st_.machine.programFolderHost());
        page.firstStart = false;
        page.takeFrom(st_.machine);
        return frmFirstRun(page, ui_, this).exec() == QDialog::Accepted;
    };
    // Cleared in the destructor, so state changes after the window is gone do not call into it.
    st_.busyChanged = [this](ProgramState&) { applyBusy(); };

    buildToolbar();
    buildMenus();
    buildBody();
    statusBar()->setSizeGripEnabled(true);

    // The toolbar takes no focus; F4 opens the "Select" button's drop-down, whose
    // backups of one group no menu holds, as F4 opens a drop-down list.
    auto* dropDown = new QShortcut(QKeySequence(Qt::Key_F4), this);
    connect(dropDown, &QShortcut::activated, this, [this] {
        // Nothing opens while Select is disabled. With the toolbar hidden the button is not
        // visible, so the same menu opens at the list's top-left corner instead.
        QAction* select = tools_[static_cast<std::size_t>(ToolButton::Select)];
        if (!select->isEnabled()) return;
        auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(select));
        if (button && button->isVisible()) button->showMenu();
        else selectMenu_->exec(list_->mapToGlobal(QPoint(0, 0)));
    });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] {
        // During a countdown Escape asks to close. In any case it ends a pending one-second wait
        // at once instead of letting it run out.
        if (commands_.countingDown) commands_.closeRequested();
        if (countdownWait_) countdownWait_->quit();
    });

    htmlViewer = [] { return platform::htmlViewerAvailable(); };
    // The help-key filter sees events for the whole application and is parented to this window, so
    // it goes away with it.
    qApp->installEventFilter(new HelpKey([this](HelpContext c) { openManual(c); }, this));

    // The placement is applied before the first refresh, so the layout is computed for the stored
    // size.
    loadPlacement(*this, st_, kPlacementKey);
    refresh();
    nameControls(*this);
    list_->setFocus();
}

frmMain::~frmMain() {
    st_.busyChanged = nullptr;
}

// Null when the action has no widget on the toolbar.
QToolButton* frmMain::toolButton(ToolButton b) const {
    return qobject_cast<QToolButton*>(toolbar_->widgetForAction(toolAction(b)));
}

// A hintIndex of -1 means the model's hint table has no entry; the caller then sets the status tip
// itself, as for the machine command.
QAction* frmMain::command(QMenu* menu, int textId, int hintIndex, MainCommand c, int arg) {
    QAction* a = menu->addAction(qs(Res(ui_, textId)));
    if (hintIndex >= 0) a->setStatusTip(qs(model_.hints()[static_cast<std::size_t>(hintIndex)]));
    connect(a, &QAction::triggered, this, [this, c, arg] { commands_.run(c, arg); });
    return a;
}

void frmMain::buildMenus() {
    actionMenu_ = menuBar()->addMenu(qs(Res(ui_, sid::MenuAction)));
    command(actionMenu_, sid::MenuActionOptions, hint::Options, MainCommand::Options)->setIcon(icon("options"));
    command(actionMenu_, sid::MenuActionBackup, hint::Backup, MainCommand::Backup)->setIcon(icon("backup"));
    command(actionMenu_, sid::MenuActionRestore, hint::Restore, MainCommand::Restore)->setIcon(icon("restore"));
    command(actionMenu_, sid::MenuActionDelete, hint::Delete, MainCommand::Delete)->setIcon(icon("delete"));
    rescueAction_ = command(actionMenu_, sid::MenuActionRescue, hint::Rescue, MainCommand::Rescue);
    rescueAction_->setIcon(icon("rescue"));
    // Rescue stays in the menu but is hidden on NT.
    rescueAction_->setVisible(!st_.env.isNT);
    lockAction_ = command(actionMenu_, sid::MenuActionLock, hint::Lock, MainCommand::Lock);
    lockAction_->setIcon(icon("lock"));
    actionMenu_->addSeparator();
    QMenu* files = actionMenu_->addMenu(qs(Res(ui_, sid::MenuActionBackupFiles)));
    files->menuAction()->setStatusTip(qs(model_.hints()[hint::BackupFiles]));
    // Four consecutive string ids and hints give the backup-file entries; each passes its index 0
    // to 3 as the command argument.
    for (int i = 0; i < 4; ++i)
        command(files, sid::MenuBackupAllFiles + i, hint::BackupFile0 + i, MainCommand::BackupFiles, i);
    actionMenu_->addSeparator();
    machineAction_ = command(actionMenu_, sid::MenuActionMachine, -1, MainCommand::DescribeMachine);
    machineAction_->setStatusTip(qs(Res(ui_, sid::HintMachine)));
    actionMenu_->addSeparator();
    exitAction_ = command(actionMenu_, sid::MenuActionExit, hint::Exit, MainCommand::Exit);

    viewMenu_ = menuBar()->addMenu(qs(Res(ui_, sid::MenuView)));
    viewToolbar_[0] = command(viewMenu_, sid::MenuViewToolbar, hint::ViewToolbar, MainCommand::ViewToolbar);
    viewToolbar_[1] = command(viewMenu_, sid::MenuViewToolbarText, hint::ViewToolbar + 1, MainCommand::ViewToolbarText);
    viewFlat_ = command(viewMenu_, sid::MenuViewFlatButtons, hint::ViewFlat, MainCommand::ViewFlatButtons);
    viewStatus_ = command(viewMenu_, sid::MenuViewStatusBar, hint::ViewStatus, MainCommand::ViewStatusBar);
    viewMenu_->addSeparator();
    QMenu* sort = viewMenu_->addMenu(qs(Res(ui_, sid::MenuViewSort)));
    sort->menuAction()->setStatusTip(qs(model_.hints()[hint::ViewSort]));
    // Separator places are skipped without using a string id or a hint. h advances only for real
    // entries, so the hints Sort0 onward are numbered without gaps. kIds holds 0 at the separator
    // places, 2 and 5. sortBy_ gets no action at those places, which is why later loops check each
    // entry for null.
    for (int i = 0, h = hint::Sort0; i < kSortMenuPlaces; ++i) {
        if (sortMenuSeparator(i)) {
            sort->addSeparator();
            continue;
        }
        static const int kIds[8] = {sid::MenuSortNameAsc, sid::MenuSortNameDesc, 0, sid::MenuSortDateAsc,
                                    sid::MenuSortDateDesc, 0, sid::MenuSortTypeAsc, sid::MenuSortTypeDesc};
        sortBy_[static_cast<std::size_t>(i)] = command(sort, kIds[i], h++, MainCommand::SortBy, i);
    }
    viewMenu_->addSeparator();
    viewSave_ = command(viewMenu_, sid::MenuViewSaveOnExit, hint::SaveOnExit, MainCommand::ViewSaveOnExit);
    for (QAction* a : {viewToolbar_[0], viewToolbar_[1], viewFlat_, viewStatus_, viewSave_}) a->setCheckable(true);
    for (QAction* a : sortBy_)
        if (a) a->setCheckable(true);

    helpMenu_ = menuBar()->addMenu(qs(Res(ui_, sid::MenuHelp)));
    command(helpMenu_, sid::MenuHelpOverview, hint::Overview, MainCommand::HelpOverview);
    command(helpMenu_, sid::MenuHelpTopics, hint::Topics, MainCommand::HelpTopics)->setIcon(icon("help"));
    command(helpMenu_, sid::MenuHelpWebPage, hint::WebPage, MainCommand::WebPage);
    helpMenu_->addSeparator();
    command(helpMenu_, sid::MenuHelpAbout, hint::About, MainCommand::About);

    // The status bar shows the hints while a menu is open and gets its text back after.
    for (QMenu* m : {actionMenu_, viewMenu_, helpMenu_}) {
        // The current message is saved on opening and put back one event-loop turn after closing,
        // so it comes after any status change the closing menu makes itself.
        connect(m, &QMenu::aboutToShow, this, [this] { savedStatus_ = statusBar()->currentMessage(); });
        connect(m, &QMenu::aboutToHide, this, [this] {
            QTimer::singleShot(0, this, [this] { statusBar()->showMessage(savedStatus_); });
        });
    }
}

void frmMain::buildToolbar() {
    toolbar_ = addToolBar(QStringLiteral("Toolbar1"));
    toolbar_->setObjectName(QStringLiteral("Toolbar1"));
    toolbar_->setMovable(false);
    // Without a context menu the toolbar offers no way to hide itself; View > Toolbar does that.
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->setWhatsThis(qs(Res(ui_, sid::WhatsThisToolbar)));
    selectMenu_ = new QMenu(this);
    selectMenu_->setObjectName(QStringLiteral("SelectMenu"));
    // setStyle does not take ownership, so the style is parented to the menu and deleted with it.
    auto* scrolling = new ScrollingMenuStyle;
    scrolling->setParent(selectMenu_);
    selectMenu_->setStyle(scrolling);
    static const MainCommand kCommands[kToolButtons] = {MainCommand::Options, MainCommand::Backup,
                                                        MainCommand::Backup,  MainCommand::Restore,
                                                        MainCommand::Delete,  MainCommand::Rescue,
                                                        MainCommand::HelpTopics, MainCommand::Exit};
    // Only Select gets the drop-down menu and no triggered connection. InstantPopup opens the menu
    // on any click, since the button runs no command of its own. Select and the button before it
    // share the Backup icon, and kCommands gives that button Backup.
    for (int i = 0; i < kToolButtons; ++i) {
        QAction* a = toolbar_->addAction(icon(kToolIcons[i]), qs(Res(ui_, sid::ToolbarOptions + i)));
        tools_[static_cast<std::size_t>(i)] = a;
        if (i == static_cast<int>(ToolButton::Select)) {
            a->setMenu(selectMenu_);
            if (auto* b = qobject_cast<QToolButton*>(toolbar_->widgetForAction(a)))
                b->setPopupMode(QToolButton::InstantPopup);
            continue;
        }
        const MainCommand c = kCommands[i];
        connect(a, &QAction::triggered, this, [this, c] { commands_.run(c); });
    }
}

void frmMain::buildBody() {
    // The body has no layout: layoutBody places every child by absolute geometry.
    auto* body = new QWidget(this);
    setCentralWidget(body);
    fraBackupName_ = new QGroupBox(qs(Res(ui_, sid::NextBackup)), body);
    nameLabel_ = new QLabel(qs(Res(ui_, sid::BackupNameLabel)), fraBackupName_);
    nameBox_ = new QLineEdit(fraBackupName_);
    nameLabel_->setBuddy(nameBox_);
    nameBox_->setWhatsThis(qs(Res(ui_, sid::WhatsThisName)));
    // textEdited fires only on user edits, so setting the text in refresh does not write back into
    // the state.
    connect(nameBox_, &QLineEdit::textEdited, this, [this](const QString& t) { st_.main.bakDesc = t.toStdString(); });
    nameBox_->installEventFilter(this);

    fraPrevBackup_ = new QGroupBox(qs(Res(ui_, sid::PreviousBackups)), body);
    tabs_ = new QTabBar(fraPrevBackup_);
    tabs_->setDrawBase(false);
    tabs_->setWhatsThis(qs(Res(ui_, sid::WhatsThisTabs)));
    const auto captions = model_.tabCaptions();
    // Caption 0 is not used: tabs 0 to 2 show captions 1 to 3, and a tab index plus one is the
    // filter passed to the Tab command.
    for (int t = 1; t <= 3; ++t) tabs_->addTab(qs(captions[static_cast<std::size_t>(t)]));
    tabPane_ = new QFrame(fraPrevBackup_);
    static_cast<QFrame*>(tabPane_)->setFrameShape(QFrame::StyledPanel);
    // Refills set the tab themselves and are ignored here. When the command refuses the change,
    // the tab goes back to the model's filter with signals blocked, so the reset does not run the
    // command again.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (filling_) return;
        if (!commands_.run(MainCommand::Tab, index + 1)) {
            const QSignalBlocker block(tabs_);
            tabs_->setCurrentIndex(tabPlace(model_.listFilter()));
        }
    });

    list_ = new QTreeWidget(fraPrevBackup_);
    list_->setObjectName(QStringLiteral("ListView1"));
    list_->setColumnCount(3);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setIconSize(QSize(16, 16));
    // With no edit triggers the rename editor opens only from code (windowCommand's Rename), never
    // from a click.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setWhatsThis(qs(Res(ui_, sid::WhatsThisList)));
    list_->header()->setSectionsClickable(true);
    list_->header()->setSortIndicatorShown(false);
    list_->header()->setStretchLastSection(false);
    list_->installEventFilter(this);
    connect(list_->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { commands_.run(MainCommand::ColumnClick, section + 1); });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (filling_) return;
        // -1 tells the model that no row is current.
        model_.selectRow(item ? list_->indexOfTopLevelItem(item) : -1);
        updateMenus();
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // A double click restores only when the row is selected, not merely current after a
        // Ctrl-click.
        if (item && item->isSelected()) commands_.run(MainCommand::Restore);
    });
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (filling_ || column != 0) return;
        const int row = list_->indexOfTopLevelItem(item);
        // The edit ended: the model decides, then the list shows its decision.
        const std::string text = item->text(0).toStdString();
        // The rename is applied one event-loop turn later because fillList deletes every item,
        // including the one whose signal is still being delivered. The text is copied first for
        // that reason.
        QTimer::singleShot(0, this, [this, row, text] {
            commands_.renameRow(row, text);
            fillList();
        });
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        openListPopup(list_->itemAt(pos), pos);
    });
}

// Pop-ups are refused while busy. A position outside the viewport, such as QPoint(-1, -1) from
// Shift+F10, is replaced by the centre of the item's rectangle. Clicking empty space clears the
// selection and gives the menu for no row.
void frmMain::openListPopup(QTreeWidgetItem* item, QPoint pos) {
    if (st_.main.busy) return;
    if (item) {
        list_->setCurrentItem(item);
        item->setSelected(true);
        if (!list_->viewport()->rect().contains(pos)) pos = list_->visualItemRect(item).center();
    } else {
        list_->clearSelection();
    }
    savedStatus_ = statusBar()->currentMessage();
    std::unique_ptr<QMenu> menu = buildRestorePopup();
    menu->exec(list_->viewport()->mapToGlobal(pos));
    // The menu's hints overwrote the status bar; the text from before the menu comes back.
    statusBar()->showMessage(savedStatus_);
}

void frmMain::showHints(QMenu* menu) {
    // A pop-up menu is a window of its own: its status tips stop there. Disabled
    // items have hints too (" - not available - "), which Qt never reports.
    menu->installEventFilter(this);
    connect(menu, &QMenu::hovered, this, [this](QAction* a) { statusBar()->showMessage(a->statusTip()); });
}

std::unique_ptr<QMenu> frmMain::buildRestorePopup() {
    // A current row deselected by Ctrl-click does not count: the model is told there is no row, so
    // the menu is built for empty space.
    if (QTreeWidgetItem* cur = list_->currentItem(); cur && !cur->isSelected()) model_.selectRow(-1);
    const RestorePopup pop = tess::buildRestorePopup(model_);
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("RestorePop"));
    showHints(menu.get());
    // Each entry takes its caption, visibility, enabled state and hint from the PopupItem. An
    // entry is made checkable only when the item is checked; the sort entries below are made
    // checkable in any case.
    auto add = [this](QMenu* m, const PopupItem& it, MainCommand c, int arg = 0, bool fileName = false) {
        QAction* a = m->addAction(fileName ? literal(it.caption) : qs(it.caption));
        a->setVisible(it.visible);
        a->setEnabled(it.enabled);
        a->setStatusTip(qs(it.hint));
        if (it.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        connect(a, &QAction::triggered, this, [this, c, arg] { commands_.run(c, arg); });
        return a;
    };
    if (pop.forItem) {
        QMenu* restore = menu->addMenu(qs(pop.restore.caption));
        showHints(restore);
        restore->menuAction()->setStatusTip(qs(pop.restore.hint));
        // The backup's own name heads the submenu as a disabled line.
        QAction* bak = restore->addAction(literal(pop.restoreBak.caption));
        bak->setEnabled(false);
        restore->addSeparator();
        // Eight file choices pass 1 to 8. The custom groups below pass popupRestoreChoice(true, k)
        // for k from 1 to 10, so both reach PopupRestore with arguments that do not clash.
        for (int i = 1; i <= 8; ++i) add(restore, pop.files[static_cast<std::size_t>(i)], MainCommand::PopupRestore, i);
        restore->addSeparator();
        add(restore, pop.custNew, MainCommand::PopupRestoreCustom);
        QMenu* cust = restore->addMenu(qs(pop.custMain.caption));
        showHints(cust);
        cust->menuAction()->setVisible(pop.custMain.visible);
        cust->menuAction()->setEnabled(pop.custMain.enabled);
        for (int k = 1; k <= 10; ++k)
            add(cust, pop.cust[static_cast<std::size_t>(k)], MainCommand::PopupRestore, popupRestoreChoice(true, k), true);
        cust->addSeparator();
        add(cust, pop.custAll, MainCommand::PopupRestore, popupRestoreCustAllChoice());
        restore->addSeparator();
        add(restore, pop.restoreAll, MainCommand::PopupRestore, popupRestoreAllChoice());
        add(menu.get(), pop.rename, MainCommand::Rename);
        add(menu.get(), pop.del, MainCommand::Delete);
        add(menu.get(), pop.lock, MainCommand::Lock);
    }
    QAction* whats = add(menu.get(), pop.whatsThis, MainCommand::WhatsThis);
    // What's This is offered only for the menu on empty space.
    whats->setVisible(!pop.forItem);
    menu->addSeparator();
    QMenu* sort = menu->addMenu(qs(pop.sort.caption));
    showHints(sort);
    sort->menuAction()->setStatusTip(qs(pop.sort.hint));
    for (int i = 0; i < kSortMenuPlaces; ++i) {
        if (sortMenuSeparator(i)) {
            sort->addSeparator();
            continue;
        }
        QAction* a = add(sort, pop.sortBy[static_cast<std::size_t>(i)], MainCommand::SortBy, i);
        a->setCheckable(true);
        // Each sort entry is checkable and shows the model's check, unchecked included.
        a->setChecked(pop.sortBy[static_cast<std::size_t>(i)].checked);
    }
    if (pop.forItem) {
        menu->addSeparator();
        add(menu.get(), pop.prop, MainCommand::Properties);
    }
    return menu;
}

// Only the commands listed here need the window; any other command reaching this point is ignored.
void frmMain::windowCommand(MainCommand c, int) {
    switch (c) {
    case MainCommand::Exit: close(); break;
    case MainCommand::Rename:
        // The editor opens once the command has ended and the list is enabled again.
        QTimer::singleShot(0, this, [this] {
            if (QTreeWidgetItem* item = list_->currentItem()) list_->editItem(item, 0);
        });
        break;
    case MainCommand::HelpOverview: openManual(HelpContext::Contents); break;
    case MainCommand::HelpTopics: openManual(HelpContext::MainWindow); break;
    // The web-page command opens the same local contents page as the overview.
    case MainCommand::WebPage: openManual(HelpContext::Contents); break;
    case MainCommand::About:
        ui_.message(commands_.aboutText(), Res(ui_, sid::AboutTitle), Buttons::Ok, Icon::Information);
        break;
    case MainCommand::WhatsThis: QWhatsThis::enterWhatsThisMode(); break;
    default: break;
    }
}

// The help page is split at '#'. For example, "main.html#list" gives the file "main.html" and the
// anchor "list". The first folder in manualFolders holding the file wins. When no viewer is
// available or the URL does not open, the path is shown in a message. When no folder has the file,
// a warning names it.
void frmMain::openManual(HelpContext context) {
    const QString page = qs(std::string(helpPage(context)));
    const QString file = page.section(QLatin1Char('#'), 0, 0);
    const QString anchor = page.section(QLatin1Char('#'), 1);
    for (const std::string& folder : manualFolders) {
        const QString path = qs(folder) + QLatin1Char('/') + file;
        if (QFileInfo::exists(path)) {
            QUrl url = QUrl::fromLocalFile(path);
            if (!anchor.isEmpty()) url.setFragment(anchor);
            if (!(htmlViewer && htmlViewer()) || !QDesktopServices::openUrl(url))
                ui_.message(Res(ui_, sid::NoBrowserForManual, {{"|1", path.toStdString()}}),
                            Res(ui_, sid::ManualTitle), Buttons::Ok, Icon::Information);
            return;
        }
    }
    ui_.message(Res(ui_, sid::ManualMissing, {{"|1", file.toStdString()}}), Res(ui_, sid::ManualTitle), Buttons::Ok,
                Icon::Exclamation);
}

void frmMain::commandDone(MainCommand c) {
    if (st_.work.closeRequested) {
        // The close waits one event-loop turn, until the command that asked for it has returned.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (c == MainCommand::ViewStatusBar) statusBar()->setVisible(st_.opt.view.viewStatusBar);
    // Refilling the list now would take away the name editor about to open.
    if (c == MainCommand::Rename) return;
    refresh();
}

// The order matters: the list must exist before updateToolbar lays out the body, and applyBusy
// comes last so it sees the filled menus.
void frmMain::refresh() {
    {
        const QSignalBlocker block(nameBox_);
        nameBox_->setText(qs(st_.main.bakDesc));
    }
    statusBar()->setVisible(st_.opt.view.viewStatusBar);
    fillSelectMenu();
    fillList();
    updateToolbar();
    applyBusy();
}

void frmMain::fillList() {
    // filling_ silences the tab and list handlers for the whole refill, including the tab reset
    // and the restored selection.
    filling_ = true;
    {
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(tabPlace(model_.listFilter()));
    }
    const auto captions = model_.columnCaptions();
    auto* header = list_->headerItem();
    for (int c = 1; c <= 3; ++c) {
        header->setText(c - 1, qs(captions[static_cast<std::size_t>(c)]));
        const HeaderImage img = model_.headerImage(c);
        const char* arrow = img == HeaderImage::ArrowUp     ? "arrow-up"
                            : img == HeaderImage::ArrowDown ? "arrow-down"
                                                            : "";
        header->setIcon(c - 1, *arrow ? icon(arrow) : QIcon());
        // The arrow's name is also stored on the header section, an empty string when the column
        // is not sorted.
        header->setData(c - 1, Qt::UserRole, QString::fromLatin1(arrow));
    }
    list_->clear();
    for (const ListRow& r : model_.rows()) {
        auto* item = new QTreeWidgetItem(list_, {qs(r.name), qs(r.date), qs(r.type)});
        // A screen reader reads the row as one: name, date, type.
        QStringList parts{qs(r.name), qs(r.date)};
        if (!r.type.empty()) parts << qs(r.type);
        // Empty types are left out, so a row reads "name, date" rather than ending in an empty
        // part.
        item->setData(0, Qt::AccessibleTextRole, parts.join(QStringLiteral(", ")));
        item->setIcon(0, icon(pictureIcon(model_.rowPicture(r))));
        // The row is editable only so that editItem can open the rename editor; no trigger opens
        // it by the user.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    if (model_.selectedRow() >= 0) {
        QTreeWidgetItem* item = list_->topLevelItem(model_.selectedRow());
        list_->setCurrentItem(item);
        item->setSelected(true);
    }
    filling_ = false;
    updateMenus();
}

// Entries are numbered from 1. The entry at kDropDownSeparator becomes a separator and its text is
// ignored; later entries keep their own numbers, so index still matches the model's numbering.
void frmMain::fillSelectMenu() {
    selectMenu_->clear();
    const auto entries = model_.SetCustMenu();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (index == kDropDownSeparator) {
            selectMenu_->addSeparator();
            continue;
        }
        QAction* a = selectMenu_->addAction(literal(entries[i]));
        connect(a, &QAction::triggered, this, [this, index] { commands_.run(MainCommand::SelectEntry, index); });
    }
}

void frmMain::updateToolbar() {
    const auto buttons = model_.toolbarButtons();
    const bool text = st_.opt.view.toolbarText;
    toolbar_->setToolButtonStyle(text ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    for (int i = 0; i < kToolButtons; ++i) {
        const ToolbarButton& b = buttons[static_cast<std::size_t>(i)];
        QAction* a = tools_[static_cast<std::size_t>(i)];
        a->setVisible(b.visible);
        a->setEnabled(b.enabled);
        a->setToolTip(qs(b.toolTip));
        if (QToolButton* w = toolButton(static_cast<ToolButton>(i))) {
            // Flat buttons use auto-raise, which draws a border only under the mouse.
            w->setAutoRaise(st_.opt.flatButtons);
            // With captions shown the button needs no tool tip.
            w->setToolTip(qs(b.toolTip));
        }
    }
    toolbar_->setVisible(st_.opt.view.viewToolbar);
    layoutBody();
}

// While busy every Action entry is disabled except Exit and Lock, and Lock follows the model.
// Places 2 and 3 of the Action menu are Restore and Delete, in the order buildMenus adds them;
// their state is then taken from the model.
void frmMain::updateMenus() {
    const bool busy = st_.main.busy;
    lockAction_->setText(qs(model_.lockCaption()));
    lockAction_->setStatusTip(qs(model_.lockHint()));
    lockAction_->setEnabled(model_.lockEnabled());
    for (QAction* a : actionMenu_->actions()) {
        if (a == exitAction_ || a->isSeparator()) continue;
        if (a == lockAction_) continue;
        a->setEnabled(!busy);
    }
    for (QMenu* m : {viewMenu_, helpMenu_})
        for (QAction* a : m->actions()) {
            a->setEnabled(!busy);
            if (a->menu())
                for (QAction* sub : a->menu()->actions()) sub->setEnabled(!busy);
        }
    actionMenu_->actions()[2]->setEnabled(model_.restoreEnabled());
    actionMenu_->actions()[3]->setEnabled(model_.deleteEnabled());
    viewToolbar_[0]->setChecked(st_.opt.view.viewToolbar);
    viewToolbar_[1]->setChecked(st_.opt.view.toolbarText);
    // Toolbar Text needs both an idle window and the model's consent.
    viewToolbar_[1]->setEnabled(!busy && model_.toolbarTextMenuEnabled());
    viewFlat_->setChecked(st_.opt.flatButtons);
    viewStatus_->setChecked(st_.opt.view.viewStatusBar);
    viewSave_->setChecked(st_.opt.saveOnExit);
    for (int i = 0; i < 8; ++i)
        if (QAction* a = sortBy_[static_cast<std::size_t>(i)]) a->setChecked(model_.sortChecks()[static_cast<std::size_t>(i)]);
    const auto buttons = model_.toolbarButtons();
    for (int i = 0; i < kToolButtons; ++i) tools_[static_cast<std::size_t>(i)]->setEnabled(buttons[static_cast<std::size_t>(i)].enabled);
    // Exit stays enabled on the toolbar whatever the model says, as it does in the Action menu.
    tools_[static_cast<std::size_t>(ToolButton::Exit)]->setEnabled(true);
}

void frmMain::applyBusy() {
    const bool busy = st_.main.busy;
    // The focus is saved and planned only when busy actually changes; refresh also calls this
    // function without a change.
    if (busy != busyShown_) {
        busyShown_ = busy;
        if (busy) {
            // Disabling the focused control moves the focus; it comes back when the command ends.
            QWidget* f = QApplication::focusWidget();
            // When the focus is outside this window, or nowhere, the list is remembered instead.
            focusBefore_ = f && f->window() == this ? f : list_;
            orderBefore_ = st_.cat.order;
        } else {
            // After an operation that changed the list, Enter there restores; after a
            // declined question the control that had the focus gets it back.
            const bool changed = st_.cat.order != orderBefore_;
            QWidget* back = changed || !focusBefore_ ? list_ : focusBefore_.data();
            restoreFocus_ = back;
        }
    }
    nameBox_->setEnabled(!busy);
    list_->setEnabled(!busy);
    tabs_->setEnabled(!busy);
    updateMenus();
    if (!busy) {
        setWindowTitle(qs(model_.caption()));
        unsetCursor();
    } else {
        setCursor(Qt::BusyCursor);
    }
    // Runs on every idle call, including each refresh, not only when an operation ends.
    if (!busy) model_.operationEnded();
    if (!busy && restoreFocus_) {
        // A control disabled or hidden meanwhile cannot take the focus, so the list gets it.
        QWidget* back = restoreFocus_->isEnabled() && restoreFocus_->isVisible() ? restoreFocus_.data() : list_;
        restoreFocus_ = nullptr;
        back->setFocus(Qt::OtherFocusReason);
    }
}

void frmMain::layoutBody() {
    QWidget* body = centralWidget();
    // A minimised window has no useful size to lay out.
    if (!body || isMinimized()) return;
    const int tabHeader = twips(tabs_->sizeHint().height());
    const MainLayout l = layoutMain(twips(body->width()), twips(body->height()), 0, 0, tabHeader);
    fraBackupName_->setGeometry(rectPx(l.backupName));
    // The design widths were measured for an 8-point font; a wider caption pushes
    // the name box right instead of being cut.
    QRect label = rectPx(l.nameLabel);
    // For example, a label designed 80 pixels wide with a size hint of 95 gets 15 pixels wider.
    // The box's left edge then moves 15 pixels right, keeping its right edge, so it is 15 pixels
    // narrower.
    const int wider = std::max(0, nameLabel_->sizeHint().width() - label.width());
    label.setWidth(label.width() + wider);
    nameLabel_->setGeometry(label);
    QRect box = rectPx(l.nameBox);
    box.setLeft(box.left() + wider);
    // The box keeps at least its natural height when the design height is smaller.
    nameBox_->setGeometry(box.x(), box.y(), box.width(), std::max(box.height(), nameBox_->sizeHint().height()));
    fraPrevBackup_->setGeometry(rectPx(l.prevBackup));
    const QRect strip = rectPx(l.tabStrip);
    tabs_->setGeometry(strip.x(), strip.y(), strip.width(), px(tabHeader));
    // The pane starts one pixel above the tabs' lower edge, so the tabs overlap its top border.
    tabPane_->setGeometry(strip.x(), strip.y() + px(tabHeader) - 1, strip.width(), strip.height() - px(tabHeader) + 1);
    list_->setGeometry(rectPx(l.list));
    // Before the window is shown the list has no real width to share out.
    if (!widthsLoaded_ && isVisible() && list_->width() > 0) {
        widthsLoaded_ = true;
        // The stored widths are read once, for the first real list width; after that, the user's
        // column widths stay.
        model_.loadColumnWidths(twips(list_->width()));
        for (int c = 1; c <= 3; ++c) list_->setColumnWidth(c - 1, px(model_.columnWidths[static_cast<std::size_t>(c)]));
    }
}

void frmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    layoutBody();
}

void frmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    layoutBody();
    // The rest runs on the first show only.
    if (activated_) return;
    activated_ = true;
    // The frame is known only now; a stored place must not leave it off the screen.
    QTimer::singleShot(0, this, [this] { keepFrameOnScreen(*this); });
    QTimer::singleShot(0, this, [this] { firstActivation(); });
}

void frmMain::firstActivation() {
    model_.firstActivation(closeSplash);
    refresh();
    // An unattended backup starts only after the first refresh, so the window shows the current
    // state during the countdown.
    if (st_.main.commandLineBackup) runUnattended();
}

void frmMain::showPlaced() {
    // A stored maximised state is already set on the window.
    if (st_.main.commandLineBackup)
        showMinimized();
    else
        show();
}

// countdownWait_ points at the local loop only while it runs, so Escape and a refused close can
// end the current second early. The window closes by itself when the backup was not due, was
// cancelled, or the window is minimised. The close is deferred by a short timer to a later
// event-loop turn.
void frmMain::runUnattended() {
    commands_.countingDown = st_.main.countdown;
    commands_.runCancelled = false;
    UnattendedHooks hooks;
    hooks.cancelled = [this] { return commands_.runCancelled; };
    hooks.waitOneSecond = [this] {
        QEventLoop wait;
        countdownWait_ = &wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec();
        countdownWait_ = nullptr;
    };
    hooks.show = [this](const std::string& caption) { setWindowTitle(qs(caption)); };
    outcome_ = runCommandLineBackup(st_, hooks);
    commands_.countingDown = false;
    const bool closeNow = *outcome_ == RunOutcome::NotDue || *outcome_ == RunOutcome::Cancelled || isMinimized();
    if (closeNow) QTimer::singleShot(1, this, &QWidget::close);
}

void frmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    if (!isMinimized()) layoutBody();
    // The model decides from the minimised state and the countdown whether restoring the window
    // opens the status window.
    if (model_.statusWantedOnRestore(isMinimized(), commands_.countingDown)) {
        ui_.statusOpen();
        ui_.statusCaption(Res(ui_, sid::BackupStatus));
    }
}

bool frmMain::eventFilter(QObject* o, QEvent* e) {
    if (auto* menu = qobject_cast<QMenu*>(o)) {
        // Status tips from menus are consumed and shown here, since a pop-up's tips would
        // otherwise stop at the menu window.
        if (e->type() == QEvent::StatusTip) {
            statusBar()->showMessage(static_cast<QStatusTipEvent*>(e)->tip());
            return true;
        }
        if (e->type() == QEvent::MouseMove) {
            QAction* a = menu->actionAt(static_cast<QMouseEvent*>(e)->position().toPoint());
            // Hovering a disabled entry shows its hint too, which Qt does not report as a status
            // tip.
            if (a && !a->isSeparator() && !a->isEnabled()) statusBar()->showMessage(a->statusTip());
        }
        return QMainWindow::eventFilter(o, e);
    }
    // The key that ends a name edit travels on to the list; it must not restore.
    // The editor lives until the event loop deletes it.
    if (o == nameBox_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Enter in the name box runs its own command and is consumed, so the dialog-style default
        // handling never sees it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            e->accept();
            commands_.run(MainCommand::NameBoxEnter);
            return true;
        }
    }
    // While a rename editor is open in the viewport, these keys belong to the editor.
    if (o == list_ && e->type() == QEvent::KeyPress && !list_->viewport()->findChild<QLineEdit*>()) {
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Delete: commands_.run(MainCommand::Delete); return true;
        case Qt::Key_F2: commands_.run(MainCommand::Rename); return true;
        case Qt::Key_F10:
            // Plain F10 is left to the default handling; only Shift+F10 opens the menu, at the
            // current item's centre through the off-view position.
            if (!(static_cast<QKeyEvent*>(e)->modifiers() & Qt::ShiftModifier)) break;
            openListPopup(list_->currentItem(), QPoint(-1, -1));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: commands_.run(MainCommand::Restore); return true;
        default: break;
        }
    }
    return QMainWindow::eventFilter(o, e);
}

// With TESSARON_FIRST_PAINT_EXIT set (bench/gui_startup_bench) the first frame,
// once drawn and flushed, prints the monotonic clock in nanoseconds and ends the
// event loop. Nothing else reads the variable.
void frmMain::paintEvent(QPaintEvent* e) {
    QMainWindow::paintEvent(e);
    // The flag is static, so the report happens once per process, not once per window.
    static bool reported = false;
    if (reported || !qEnvironmentVariableIsSet("TESSARON_FIRST_PAINT_EXIT")) return;
    reported = true;
    QTimer::singleShot(0, [] {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        std::printf("first-paint %lld\n", static_cast<long long>(ns.count()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

void frmMain::closeEvent(QCloseEvent* e) {
    // The command layer decides. A refusal also ends a pending countdown second, and the window
    // stays open.
    if (!commands_.closeRequested()) {
        if (countdownWait_) countdownWait_->quit();
        e->ignore();
        return;
    }
    // A close accepted twice saves and removes the crash filter only once.
    if (!closing_) {
        closing_ = true;
        saveAtExit();
        removeCrashFilter();
    }
    e->accept();
}

void frmMain::saveAtExit() {
    // With SaveOnExit off, neither the placement nor the columns are written.
    if (!st_.opt.saveOnExit) return;
    savePlacement(*this, st_, kPlacementKey);
    // Columns never laid out in a shown window (a minimised run) have nothing to tell.
    if (widthsLoaded_)
        for (int c = 1; c <= 3; ++c) model_.columnWidths[static_cast<std::size_t>(c)] = twips(list_->columnWidth(c - 1));
    model_.saveViewSettings();
}

}  // namespace tess::gui
