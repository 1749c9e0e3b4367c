// Wiring of the group editor: the pane reaches the explorer, buttons, keys, pop-up
// menus and drops reach the model, and the bars are kept. What the models decide
// is tested without a display.

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

#include "custom/custom_part.h"
#include "custom/explorer.h"
#include "custom/zip_archive.h"
#include "custom/custom_groups_model.h"
#include "custom/restore_pick_model.h"
#include "gui/frm_cust_files2.h"
#include "gui/frm_splash.h"
#include "gui/frm_status.h"
#include "gui/sliced_fill.h"
#include "gui/qt_ui.h"
#include "gui/support/qt_program.h"
#include "gui/support/when_modal.h"
#include "settings/state.h"
#include "support/pe_file.h"
#include "support/temp_machine.h"

using namespace tess;
using namespace tess::gui;

namespace {

struct Program : test::QtProgram {
    Program() {
        st.opt.groups.clear();
        st.opt.groups.Add().Name("Custom Files");
        st.opt.groups.Add().Name("Mail");
        st.opt.groups.Item(2)->Add("C:\\MAIL\\", false, false);
        test::writeHostFile(tm.drive('C') / "DATA" / "A.TXT", "a");
        test::writeHostFile(tm.drive('C') / "DATA" / "B.TXT", "b");
        std::filesystem::create_directories(tm.drive('C') / "DATA" / "SUB");
    }
};

QStringList entryTexts(frmCustFiles2& w) {
    QStringList out;
    for (int i = 0; i < w.ListView2()->topLevelItemCount(); ++i) out << w.ListView2()->topLevelItem(i)->text(0);
    return out;
}

QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
}

QTreeWidgetItem* rootNamed(frmCustFiles2& w, const QString& part) {
    for (int i = 0; i < w.TreeView1()->topLevelItemCount(); ++i)
        if (w.TreeView1()->topLevelItem(i)->text(0).contains(part)) return w.TreeView1()->topLevelItem(i);
    return nullptr;
}

// Opens C:\DATA in the pane (its subfolders may arrive from a reading aside).
void openData(frmCustFiles2& w) {
    QTreeWidgetItem* c = rootNamed(w, "C:");
    QVERIFY(c);
    c->setExpanded(true);
    QTRY_VERIFY(childNamed(c, "DATA"));
    w.TreeView1()->setCurrentItem(childNamed(c, "DATA"));
}

// Backup 1 in slot 1 with the archive of C:\DATA on drive C:.
void makeBackup(Program& p) {
    std::filesystem::create_directories(p.tm.drive('C') / "BACKUP");
    test::writeHostFile(p.tm.drive('C') / "DATA" / "SUB" / "C.TXT", "c");
    p.st.opt.paths[PathCust] = "C:\\BACKUP\\";
    ZipArchive zip(p.tm.machine());
    zip.archiveFile = customArchivePath(p.st, 1, 'C');
    zip.filesToProcess = "C:\\DATA\\*\r";
    zip.processSubfolders = true;
    QCOMPARE(zip.compress(), ZipArchive::Result::Done);
    BackupRecord& r = p.st.cat.records[1];
    r.Used = true;
    r.Name = "Backup01";
    r.Desc = "Backup01";
    r.NewCust = true;
    r.CustDrives = "C";
}

QStringList listTexts(frmCustFiles2& w) {
    QStringList out;
    for (int i = 0; i < w.ListView1()->count(); ++i) out << w.ListView1()->item(i)->text();
    return out;
}

void selectListRows(frmCustFiles2& w, const QStringList& names) {
    w.ListView1()->clearSelection();
    for (int i = 0; i < w.ListView1()->count(); ++i)
        if (names.contains(w.ListView1()->item(i)->text())) w.ListView1()->item(i)->setSelected(true);
}

// Acts on the next pop-up menu once it is open. Gives up after five seconds.
void whenPopup(std::function<void(QMenu*)> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (++*tries <= 500 && (!menu || !menu->isVisible())) return;
        timer->stop();
        timer->deleteLater();
        if (menu) act(menu);
    });
    timer->start(10);
}

QWidget* focused() { return QApplication::focusWidget(); }

// The offscreen platform leaves no window active once a pop-up menu or a dialog
// has closed; a desktop gives the activation back. The focus is still where the
// keys left it: `from`.
bool backFrom(QWidget& window, QWidget* from) {
    if (!QApplication::activeWindow()) {
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) return false;
    }
    if (QApplication::focusWidget() != from) qWarning() << "focus on" << QApplication::focusWidget();
    return QApplication::focusWidget() == from;
}

// Tab until `target` has the focus; false when a whole round passes without it.
bool tabTo(QWidget* target) {
    for (int i = 0; i < 40 && focused() != target; ++i) QTest::keyClick(focused(), Qt::Key_Tab);
    return focused() == target;
}

}  // namespace

class GroupEditorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(icons); }
    void paneIsLazyAndListsTheOpenedFolder();
    void paneListsAFolderReadInTheBackground();
    void paneOpensNodesReadInTheBackground();
    void manyRowsArriveInSlicesAndKeepWhatIsChosen();
    void buttonsAndKeysReachTheEntries();
    void keyboardAloneAddsAndRemovesEntries();
    void popupMenusCallTheirCommands();
    void dropsFromThePaneAndTheDesktop();
    void groupsAndOkWriteTheProgramGroups();
    void barsAreKeptWithSaveOnExit();
    void restoreModeHasNoGroupControls();
    void restoreModeScansInViewAndClosingStopsTheScan();
    void detailedIconsByTypeAndProgramHeader();
};

void GroupEditorTest::paneIsLazyAndListsTheOpenedFolder() {
    Program p;
    CustomGroupsModel model(p.st);
    frmCustFiles2 w(model, p.ui, p.st);
    // C:, Z: as the machine has them; nothing below them is read yet.
    QCOMPARE(w.TreeView1()->topLevelItemCount(), 2);
    QCOMPARE(w.TreeView1()->topLevelItem(0)->text(0), QString("WIN98 (C:)"));
    for (int i = 0; i < w.TreeView1()->topLevelItemCount(); ++i) {
        QCOMPARE(w.TreeView1()->topLevelItem(i)->childCount(), 0);
        QVERIFY(w.explorer().unread(w.TreeView1()->topLevelItem(i)->data(0, Qt::UserRole).toInt()));
    }
    openData(w);
    QStringList listed;
    for (int i = 0; i < w.ListView1()->count(); ++i) listed << w.ListView1()->item(i)->text();
    QCOMPARE(listed, QStringList({"..", "SUB", "A.TXT", "B.TXT"}));
    // Backspace opens the parent, a double click on a folder opens it.
    w.ListView1()->setFocus();
    QTest::keyClick(w.ListView1(), Qt::Key_Backspace);
    QVERIFY(w.TreeView1()->currentItem()->text(0).contains("C:"));
    openData(w);
    emit w.ListView1()->itemDoubleClicked(w.ListView1()->item(1));
    QCOMPARE(w.TreeView1()->currentItem()->text(0), QString("SUB"));
}

void GroupEditorTest::paneListsAFolderReadInTheBackground() {
    Program p;
    CustomGroupsModel model(p.st);
    frmCustFiles2 w(model, p.ui, p.st);
    w.listInBackground = true;
    openData(w);
    // The rows show once the reading has ended, without another event from the user.
    QTRY_COMPARE(listTexts(w), QStringList({"..", "SUB", "A.TXT", "B.TXT"}));
    selectListRows(w, {"A.TXT"});
    w.AddFiles();
    QCOMPARE(entryTexts(w), QStringList({"C:\\DATA\\A.TXT"}));
    // Opening another folder and coming back reads again.
    w.ListView1()->setFocus();
    QTest::keyClick(w.ListView1(), Qt::Key_Backspace);
    QTRY_VERIFY(listTexts(w).contains("DATA"));
    openData(w);
    QTRY_COMPARE(listTexts(w), QStringList({"..", "SUB", "A.TXT", "B.TXT"}));
}

void GroupEditorTest::paneOpensNodesReadInTheBackground() {
    Program p;
    std::filesystem::create_directories(p.tm.drive('C') / "OTHER" / "DEEP");
    CustomGroupsModel model(p.st);
    frmCustFiles2 w(model, p.ui, p.st);
    w.listInBackground = true;
    QTreeWidgetItem* c = rootNamed(w, "C:");
    QTreeWidgetItem* z = rootNamed(w, "Z:");
    QVERIFY(c && z);
    const int cNode = c->data(0, Qt::UserRole).toInt();
    c->setExpanded(true);
    // Nothing shows before the window's event loop takes the reading in.
    QCOMPARE(c->childCount(), 0);
    QCOMPARE(w.explorer().expanding(), cNode);
    // A newer opening wins: C: closes again, still unread.
    z->setExpanded(true);
    QVERIFY(!c->isExpanded());
    QTRY_VERIFY(z->childCount() > 0);
    QCOMPARE(c->childCount(), 0);
    QVERIFY(w.explorer().unread(cNode));
    QCOMPARE(c->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // Opened again, its folders show when they arrive.
    c->setExpanded(true);
    QTRY_VERIFY(childNamed(c, "DATA") && childNamed(c, "OTHER"));
    QVERIFY(!w.explorer().unread(cNode));
    // A folder opened from the list is chosen once its node's subfolders arrive.
    w.TreeView1()->setCurrentItem(childNamed(c, "OTHER"));
    QTRY_COMPARE(listTexts(w), QStringList({"..", "DEEP"}));
    QCOMPARE(childNamed(c, "OTHER")->childCount(), 0);
    emit w.ListView1()->itemDoubleClicked(w.ListView1()->item(1));
    QTRY_COMPARE(w.TreeView1()->currentItem()->text(0), QString("DEEP"));
    QCOMPARE(w.TreeView1()->currentItem()->parent(), childNamed(c, "OTHER"));
}

void GroupEditorTest::manyRowsArriveInSlicesAndKeepWhatIsChosen() {
    Program p;
    const int n = 3 * SlicedFill::kRowsPerSlice;
    const std::filesystem::path many = p.tm.drive('C') / "MANY";
    std::filesystem::create_directories(many);
    for (int i = 0; i < n; ++i) std::ofstream(many / ("F" + std::to_string(100000 + i) + ".TXT"));
    CustomGroupsModel model(p.st);
    frmCustFiles2 w(model, p.ui, p.st);
    QTreeWidgetItem* c = rootNamed(w, "C:");
    QVERIFY(c);
    c->setExpanded(true);
    QVERIFY(childNamed(c, "MANY"));
    w.TreeView1()->setCurrentItem(childNamed(c, "MANY"));
    // The first slice shows at once, the rest arrive from the event loop.
    QVERIFY(w.ListView1()->count() > 0);
    QVERIFY(w.ListView1()->count() <= SlicedFill::kRowsPerSlice);
    QVERIFY(w.filling());

    // Ctrl+A while rows arrive chooses those to come: adding takes every file.
    QTest::keyClick(w.ListView1(), Qt::Key_A, Qt::ControlModifier);
    w.AddFiles();
    QCOMPARE(static_cast<int>(model.rowCount()), n);
    QVERIFY(w.ListView2()->topLevelItemCount() <= SlicedFill::kRowsPerSlice);
    QTRY_VERIFY(!w.filling());
    QCOMPARE(w.ListView1()->count(), n + 1);  // and ".."
    QCOMPARE(w.ListView1()->selectedItems().size(), n + 1);
    QCOMPARE(w.ListView2()->topLevelItemCount(), n);

    // The rows chosen and the focus row are chosen again as the list refills.
    QTreeWidgetItem* last = w.ListView2()->topLevelItem(n - 1);
    w.ListView2()->setCurrentItem(last);
    w.ListView2()->topLevelItem(0)->setSelected(true);
    w.button("cmdSubDir")->click();
    QVERIFY(w.filling());
    QTRY_VERIFY(!w.filling());
    QList<int> chosen;
    for (QTreeWidgetItem* item : w.ListView2()->selectedItems()) chosen << w.ListView2()->indexOfTopLevelItem(item);
    std::sort(chosen.begin(), chosen.end());
    QCOMPARE(chosen, QList<int>({0, n - 1}));
    QCOMPARE(w.ListView2()->currentItem(), w.ListView2()->topLevelItem(n - 1));

    // Rows chosen one by one do not stand for the rows to come.
    w.ListView2()->clearSelection();
    w.button("cmdSubDir")->click();
    QVERIFY(w.filling());
    const int shown = w.ListView2()->topLevelItemCount();
    for (int i = 0; i < shown; ++i) w.ListView2()->topLevelItem(i)->setSelected(true);
    QTest::keyClick(w.ListView2(), Qt::Key_Delete);
    QCOMPARE(static_cast<int>(model.rowCount()), n - shown);
    // Ctrl+A while the entry list fills, then Delete: every entry goes.
    w.button("cmdSubDir")->click();
    QVERIFY(w.filling());
    QTest::keyClick(w.ListView2(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.ListView2(), Qt::Key_Delete);
    QCOMPARE(static_cast<int>(model.rowCount()), 0);
    QTRY_VERIFY(!w.filling());
    QCOMPARE(w.ListView2()->topLevelItemCount(), 0);
}

void GroupEditorTest::buttonsAndKeysReachTheEntries() {
    Program p;
    CustomGroupsModel model(p.st);
    frmCustFiles2 w(model, p.ui, p.st);
    openData(w);
    selectListRows(w, {"..", "SUB", "A.TXT"});
    w.button("cmdAddFolders")->click();
    QCOMPARE(entryTexts(w), QStringList({"C:\\DATA\\A.TXT", "C:\\DATA\\SUB\\"}));
    QCOMPARE(w.ListView2()->headerItem()->columnCount(), 3);

    w.ItemsSelectAll(true);
    w.button("cmdSubDir")->click();
    QCOMPARE(w.ListView2()->topLevelItem(0)->text(1), QString(" "));  // a file keeps no mark
    QCOMPARE(w.ListView2()->topLevelItem(1)->text(1), QString("X"));
    w.ItemsSelectAll(true);
    w.button("cmdAuto")->click();
    QCOMPARE(w.ListView2()->topLevelItem(0)->text(2), QString("X"));
    QCOMPARE(model.rows()[0].restore, true);

    // Ctrl+A and Delete in the entry list.
    w.ListView2()->clearSelection();
    QTest::keyClick(w.ListView2(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(w.ListView2()->selectedItems().size(), 2);
    w.ListView2()->topLevelItem(0)->setSelected(false);
    QTest::keyClick(w.ListView2(), Qt::Key_Delete);
    QCOMPARE(entryTexts(w), QStringList({"C:\\DATA\\A.TXT"}));

    // F2: a text already in the group is refused, a new one is taken.
    model.AddFile("C:\\DATA\\B.TXT");
    frmCustFiles2 again(model, p.ui, p.st);
    again.show();
    QTreeWidgetItem* first = again.ListView2()->topLevelItem(0);
    again.ListView2()->setCurrentItem(first);
    QTest::keyClick(again.ListView2(), Qt::Key_F2);
    QVERIFY(again.ListView2()->findChild<QLineEdit*>());  // the in-place editor is open
    first->setText(0, "C:\\DATA\\B.TXT");
    QTRY_COMPARE(entryTexts(again), QStringList({"C:\\DATA\\A.TXT", "C:\\DATA\\B.TXT"}));
    first = again.ListView2()->topLevelItem(0);
    first->setText(0, "C:\\DATA\\C.TXT");
    QTRY_COMPARE(entryTexts(again), QStringList({"C:\\DATA\\B.TXT", "C:\\DATA\\C.TXT"}));
}

// Everything a drag or the mouse does has a key: the pane is walked with the
// arrows, rows are added with the access key of "Add from Available", Enter and the
// pop-up menus' keys, and the entries are flagged, removed and kept by keys alone.
void GroupEditorTest::keyboardAloneAddsAndRemovesEntries() {
    Program p;
    CustomGroupsModel model(p.st);
    frmCustFiles2 w(model, p.ui, p.st);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(focused(), static_cast<QWidget*>(w.TreeView1()));

    // Alt+G reaches the groups; the arrows choose one.
    QTest::keyClick(&w, Qt::Key_G, Qt::AltModifier);
    QCOMPARE(focused(), static_cast<QWidget*>(w.cboGroup()));
    QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(entryTexts(w), QStringList({"C:\\MAIL\\"}));
    QTest::keyClick(focused(), Qt::Key_Up);
    QCOMPARE(entryTexts(w), QStringList());

    // The tree: the arrows walk it, Enter opens a drive without closing the window.
    QVERIFY(tabTo(w.TreeView1()));
    QTest::keyClick(focused(), Qt::Key_Home);
    QVERIFY(w.TreeView1()->currentItem()->text(0).contains("C:"));
    QTest::keyClick(focused(), Qt::Key_Return);
    QVERIFY(w.isVisible());
    QVERIFY(w.TreeView1()->currentItem()->isExpanded());
    for (int i = 0; i < 20 && w.TreeView1()->currentItem()->text(0) != "DATA"; ++i)
        QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(w.TreeView1()->currentItem()->text(0), QString("DATA"));
    // Shift+F10: the tree's menu; its key A adds the folder.
    QString opened;
    whenPopup([&](QMenu* m) {
        opened = m->objectName();
        QTest::keyClick(m, Qt::Key_A);
    });
    QTest::keyClick(focused(), Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(opened, QString("mnuCTree"));
    QVERIFY(backFrom(w, w.TreeView1()));
    QCOMPARE(entryTexts(w), QStringList({"C:\\DATA\\"}));

    // The file list: the last two rows, then Alt+A ("Add from Available").
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), static_cast<QWidget*>(w.ListView1()));
    QCOMPARE(listTexts(w), QStringList({"..", "SUB", "A.TXT", "B.TXT"}));
    QTest::keyClick(focused(), Qt::Key_End);
    QTest::keyClick(focused(), Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&w, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(entryTexts(w), QStringList({"C:\\DATA\\", "C:\\DATA\\A.TXT", "C:\\DATA\\B.TXT"}));
    // Enter on a folder row opens it, as a double click does; Backspace goes back.
    QVERIFY(tabTo(w.ListView1()));
    QTest::keyClick(focused(), Qt::Key_Home);
    QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(w.ListView1()->currentItem()->text(), QString("SUB"));
    QTest::keyClick(focused(), Qt::Key_Return);
    QVERIFY(w.isVisible());
    QCOMPARE(w.TreeView1()->currentItem()->text(0), QString("SUB"));
    QTest::keyClick(focused(), Qt::Key_Backspace);
    QCOMPARE(w.TreeView1()->currentItem()->text(0), QString("DATA"));
    // The Menu key's twin on the list: SUB by the menu's Add.
    QTest::keyClick(focused(), Qt::Key_Home);
    QTest::keyClick(focused(), Qt::Key_Down);
    whenPopup([&](QMenu* m) {
        opened = m->objectName();
        QTest::keyClick(m, Qt::Key_A);
    });
    QTest::keyClick(focused(), Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(opened, QString("mnuCList"));
    QVERIFY(backFrom(w, w.ListView1()));
    QCOMPARE(entryTexts(w).size(), 4);
    QVERIFY(entryTexts(w).contains("C:\\DATA\\SUB\\"));

    // A wildcard by its access key; the prompt takes the typed text.
    QString typedInto;
    test::whenModal<QDialog>([&](QDialog* d) {
        d->activateWindow();
        if (!QTest::qWaitForWindowActive(d)) return;
        QWidget* box = QApplication::focusWidget();
        typedInto = box ? box->objectName() : QString();
        QTest::keyClicks(box, "C:\\DATA\\*.TXT");
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::keyClick(&w, Qt::Key_W, Qt::AltModifier);
    QTRY_COMPARE(typedInto, QString("txtWildcard"));
    QTRY_COMPARE(entryTexts(w).size(), 5);
    QVERIFY(entryTexts(w).contains("C:\\DATA\\*.TXT"));
    QVERIFY(backFrom(w, w.ListView1()));

    // The entry list: Ctrl+A and Alt+S mark the folders, Delete removes the
    // selected row and the next row takes its place, Alt+T removes as well.
    QVERIFY(tabTo(w.ListView2()));
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(model.rows()[0].subdirs, true);
    QCOMPARE(model.rows()[1].subdirs, false);  // a file keeps no mark
    QVERIFY(tabTo(w.ListView2()));
    QTest::keyClick(focused(), Qt::Key_Home);
    QTest::keyClick(focused(), Qt::Key_Down);
    const QString second = entryTexts(w)[1], third = entryTexts(w)[2];
    QTest::keyClick(focused(), Qt::Key_Delete);
    QCOMPARE(entryTexts(w).size(), 4);
    QVERIFY(!entryTexts(w).contains(second));
    QCOMPARE(w.ListView2()->currentItem()->text(0), third);
    QVERIFY(w.ListView2()->currentItem()->isSelected());
    QTest::keyClick(focused(), Qt::Key_Delete);
    QVERIFY(!entryTexts(w).contains(third));
    QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier);
    QTRY_COMPARE(entryTexts(w).size(), 2);

    // Enter takes the default button: OK keeps the group.
    const QStringList kept = entryTexts(w);
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(w.result(), static_cast<int>(QDialog::Accepted));
    QStringList saved;
    for (const auto& e : p.st.opt.groups.Item(1)->entries()) saved << QString::fromStdString(e.file);
    QCOMPARE(saved, kept);
}

void GroupEditorTest::popupMenusCallTheirCommands() {
    Program p;
    CustomGroupsModel model(p.st);
    frmCustFiles2 w(model, p.ui, p.st);
    openData(w);
    auto captions = [](QMenu& m) {
        QStringList out;
        for (QAction* a : m.actions())
            if (!a->isSeparator() && a->isVisible()) out << a->text();
        return out;
    };
    auto trigger = [](QMenu& m, const QString& text) {
        for (QAction* a : m.actions())
            if (a->text() == text) return a->trigger(), true;
        return false;
    };
    auto tree = w.popupMenu(w.TreeView1());
    // Every item has an access key of its own within its menu.
    QCOMPARE(captions(*tree), QStringList({"&Add Folder", "Add Folder with &Subdirs", "&Refresh"}));
    QVERIFY(trigger(*tree, "Add Folder with &Subdirs"));
    QCOMPARE(entryTexts(w), QStringList({"C:\\DATA\\"}));
    QCOMPARE(w.ListView2()->topLevelItem(0)->text(1), QString("X"));

    auto list = w.popupMenu(w.ListView1());
    QCOMPARE(captions(*list), QStringList({"&Add", "&Select All", "Select &None"}));
    QVERIFY(trigger(*list, "&Select All"));
    QCOMPARE(w.ListView1()->selectedItems().size(), 4);
    QVERIFY(trigger(*list, "&Add"));
    QCOMPARE(entryTexts(w).size(), 4);  // the folder, two files and SUB

    auto entries = w.popupMenu(w.ListView2());
    QCOMPARE(captions(*entries), QStringList({"&Select All", "Select &None", "Add &Wildcard", "&Include SubDirs",
                                              "Add to &Restore List", "&Delete"}));
    // Every item tells what it does when the pointer rests on it.
    for (QMenu* m : {tree.get(), list.get(), entries.get()}) {
        QVERIFY(m->toolTipsVisible());
        for (QAction* a : m->actions())
            if (!a->isSeparator()) QVERIFY2(!a->toolTip().isEmpty() && a->toolTip() != a->text(), qPrintable(a->text()));
    }
    QVERIFY(trigger(*entries, "&Select All"));
    QVERIFY(trigger(*entries, "&Delete"));
    QCOMPARE(entryTexts(w).size(), 0);
}

void GroupEditorTest::dropsFromThePaneAndTheDesktop() {
    Program p;
    CustomGroupsModel model(p.st);
    frmCustFiles2 w(model, p.ui, p.st);
    openData(w);

    QMimeData pane;
    pane.setData("application/x-tessaron-dos-paths", "D|C:\\DATA\\SUB\nF|C:\\DATA\\A.TXT");
    QVERIFY(w.dropOnEntries(&pane));
    QCOMPARE(entryTexts(w), QStringList({"C:\\DATA\\A.TXT", "C:\\DATA\\SUB\\"}));

    // The list offers to take host files on entering; the drop reaches the same place.
    QMimeData desktop;
    desktop.setUrls({QUrl::fromLocalFile(QString::fromStdString((p.tm.drive('C') / "DATA" / "B.TXT").string()))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &desktop, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(w.ListView2()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &desktop, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(w.ListView2()->viewport(), &drop);
    if (!drop.isAccepted()) QVERIFY(w.dropOnEntries(&desktop));  // no drag manager target offscreen
    QCOMPARE(entryTexts(w), QStringList({"C:\\DATA\\A.TXT", "C:\\DATA\\B.TXT", "C:\\DATA\\SUB\\"}));

    // A file that no drive maps is refused with a message.
    QString said;
    auto* timer = new QTimer(&w);
    QObject::connect(timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text();
            box->accept();
        }
    });
    timer->start(20);
    platform::Machine noZ(p.tm.program(), {{'C', p.tm.drive('C'), platform::DriveType::Fixed, ""}}, "C:\\WINDOWS", false);
    ProgramState other(noZ, p.ui);
    other.opt.groups.Add();
    CustomGroupsModel otherModel(other);
    frmCustFiles2 otherWindow(otherModel, p.ui, other);
    QMimeData outside;
    outside.setUrls({QUrl::fromLocalFile("/etc/hostname")});
    QVERIFY(otherWindow.dropOnEntries(&outside));
    timer->stop();
    QCOMPARE(said, QString("/etc/hostname lies on no drive of the machine and cannot be added."));
    QCOMPARE(otherWindow.ListView2()->topLevelItemCount(), 0);

    // Text of another kind is not taken.
    QMimeData text;
    text.setText("C:\\DATA\\B.TXT");
    QVERIFY(!w.dropOnEntries(&text));
}

void GroupEditorTest::groupsAndOkWriteTheProgramGroups() {
    Program p;
    CustomGroupsModel model(p.st);
    frmCustFiles2 w(model, p.ui, p.st);
    QCOMPARE(w.cboGroup()->count(), 2);
    QCOMPARE(w.cboGroup()->itemText(1), QString("Group 02 - Mail"));
    w.cboGroup()->setCurrentIndex(1);
    QCOMPARE(entryTexts(w), QStringList({"C:\\MAIL\\"}));
    w.button("cmdCGDelete")->click();
    QCOMPARE(w.cboGroup()->count(), 1);
    QCOMPARE(p.st.opt.groups.Count(), 2);  // nothing before OK
    w.button("cmdOK")->click();
    QCOMPARE(p.st.opt.groups.Count(), 1);
    QCOMPARE(w.result(), int(QDialog::Accepted));
}

void GroupEditorTest::barsAreKeptWithSaveOnExit() {
    Program p;
    for (bool save : {false, true}) {
        p.st.opt.saveOnExit = save;
        CustomGroupsModel model(p.st);
        {
            frmCustFiles2 w(model, p.ui, p.st);
            w.resize(900, 700);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.Splitter()->setSizes({400, 450});
            w.Splitter2()->setSizes({330, 300});
            w.button("cmdCancel")->click();
        }
        const std::string left = p.st.ini.readText("Custom", "SplitterLeft", "");
        QCOMPARE(left.empty(), !save);
        QCOMPARE(p.st.ini.readText("Settings", "CustFiles2", "").empty(), !save);
    }
    CustomGroupsModel model(p.st);
    frmCustFiles2 w(model, p.ui, p.st);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY2(std::abs(w.Splitter()->sizes().at(0) - 400) <= 2, qPrintable(QString::number(w.Splitter()->sizes().at(0))));
}

void GroupEditorTest::restoreModeHasNoGroupControls() {
    Program p;
    p.st.cat.records[1].Used = true;
    p.st.cat.records[1].Desc = "Backup03";
    p.st.cat.records[1].CustDrives = "C";
    makeBackup(p);
    RestorePickModel model(p.st, 1, true);
    model.open();
    model.AddFile("C:\\DATA\\A.TXT");
    frmCustFiles2 w(model, p.ui, p.st);
    QVERIFY(!w.cboGroup());
    QVERIFY(!w.button("cmdAuto"));
    QCOMPARE(w.ListView2()->headerItem()->columnCount(), 2);
    QCOMPARE(entryTexts(w), QStringList({"C:\\DATA\\A.TXT"}));
    QCOMPARE(w.TreeView1()->topLevelItem(0)->text(0), QString("C:"));
    w.show();
    QPushButton* options = w.button("cmdOptions");
    QVERIFY(options);
    options->click();
    QCOMPARE(options->text(), QString("<< &File List"));
    QVERIFY(w.findChild<QWidget*>("fraOptions")->isVisible());
    w.findChild<QRadioButton*>("optOverwrite2")->click();
    QCOMPARE(model.overwrite, 1);
    if (qEnvironmentVariableIsSet("TESSARON_DRAW_DIR"))
        w.grab().save(qEnvironmentVariable("TESSARON_DRAW_DIR") + "/frmCustFiles2Options.png");
}

void GroupEditorTest::restoreModeScansInViewAndClosingStopsTheScan() {
    Program p;
    makeBackup(p);
    p.st.opt.groups.Item(1)->Add("C:\\DATA\\A.TXT", false, true);
    {
        // Closing while the scan runs only stops it; the window goes when it has ended.
        RestorePickModel model(p.st, 1, true);
        frmCustFiles2 w(model, p.ui, p.st);
        int ticks = 0;
        bool panelShown = false, okEnabled = true;
        model.onScanProgress = [&](RestorePickModel&) {
            if (++ticks > 1) return;
            panelShown = w.picScan()->isVisible();
            if (qEnvironmentVariableIsSet("TESSARON_DRAW_DIR"))
                w.grab().save(qEnvironmentVariable("TESSARON_DRAW_DIR") + "/frmCustFiles2Scan.png");
            okEnabled = w.button("cmdOK")->isEnabled();
            QTest::keyClick(&w, Qt::Key_Escape);
            QVERIFY(model.scanning());
        };
        w.show();
        QTRY_VERIFY(model.opened() && !w.isVisible());
        QVERIFY(panelShown);
        QVERIFY(!okEnabled);
        QVERIFY(ticks <= 2);  // the drive's start and at most its first entry
        QVERIFY(model.scanned.cancelled);
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }
    RestorePickModel model(p.st, 1, true);
    frmCustFiles2 w(model, p.ui, p.st);
    w.show();
    QTRY_VERIFY(model.opened() && !model.scanning());
    QVERIFY(!w.picScan()->isVisible());
    QVERIFY(w.button("cmdOK")->isEnabled());
    QCOMPARE(entryTexts(w), QStringList({"C:\\DATA\\A.TXT"}));  // flagged for restore
    QTreeWidgetItem* c = w.TreeView1()->topLevelItem(0);
    c->setExpanded(true);
    QTreeWidgetItem* data = childNamed(c, "DATA");
    QVERIFY(data);
    w.TreeView1()->setCurrentItem(data);
    QCOMPARE(listTexts(w), QStringList({"..", "SUB", "A.TXT", "B.TXT"}));

    // F2 renames a row in restore mode too; a text already listed puts it back.
    selectListRows(w, {"B.TXT"});
    w.button("cmdAddFolders")->click();
    QCOMPARE(entryTexts(w), QStringList({"C:\\DATA\\A.TXT", "C:\\DATA\\B.TXT"}));
    QTreeWidgetItem* first = w.ListView2()->topLevelItem(0);
    w.ListView2()->setCurrentItem(first);
    QTest::keyClick(w.ListView2(), Qt::Key_F2);
    QVERIFY(w.ListView2()->findChild<QLineEdit*>());
    first->setText(0, "C:\\DATA\\B.TXT");
    QTRY_COMPARE(entryTexts(w), QStringList({"C:\\DATA\\A.TXT", "C:\\DATA\\B.TXT"}));
    w.ListView2()->topLevelItem(0)->setText(0, "C:\\DATA\\SUB");
    QTRY_COMPARE(entryTexts(w), QStringList({"C:\\DATA\\B.TXT", "C:\\DATA\\SUB\\"}));
    w.button("cmdOK")->click();
    QCOMPARE(w.result(), int(QDialog::Accepted));
}

void GroupEditorTest::detailedIconsByTypeAndProgramHeader() {
    Program p;
    p.st.opt.showIcons = true;
    const auto data = p.tm.drive('C') / "DATA";
    std::string dos(64, '\0');
    dos[0] = 'M';
    dos[1] = 'Z';
    std::string win = dos;
    win[60] = 64;
    win += "PE";
    test::writeHostFile(data / "DOSPROG.EXE", dos);
    test::writeHostFile(data / "WINPROG.EXE", win);
    test::writeHostFile(data / "NOTE.TXT", "text");
    // Two Windows programs with icons of their own, drawn in two colours.
    for (const auto& [name, colour] : {std::pair{"RED.EXE", Qt::red}, std::pair{"BLUE.EXE", Qt::blue}}) {
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(colour);
        QByteArray ico;
        QBuffer buffer(&ico);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "ICO"));
        test::writeHostFile(data / name, test::peProgram({{16, ico.mid(6 + 16).toStdString()}}));
    }
    CustomGroupsModel model(p.st);
    frmCustFiles2 w(model, p.ui, p.st);
    openData(w);
    auto image = [](frmCustFiles2& win, const QString& name) {
        for (int i = 0; i < win.ListView1()->count(); ++i)
            if (win.ListView1()->item(i)->text() == name) return win.ListView1()->item(i)->icon().pixmap(16).toImage();
        return QImage();
    };
    QVERIFY(!image(w, "A.TXT").isNull());
    QCOMPARE(image(w, "A.TXT"), image(w, "NOTE.TXT"));  // one icon per type
    QVERIFY(image(w, "DOSPROG.EXE") != image(w, "WINPROG.EXE"));
    QVERIFY(image(w, "WINPROG.EXE") != image(w, "A.TXT"));
    QCOMPARE(image(w, "RED.EXE").pixelColor(8, 8), QColor(Qt::red));
    QCOMPARE(image(w, "BLUE.EXE").pixelColor(8, 8), QColor(Qt::blue));

    // Without "ShowIcons" every file has the one file icon.
    p.st.opt.showIcons = false;
    frmCustFiles2 plain(model, p.ui, p.st);
    openData(plain);
    QCOMPARE(image(plain, "WINPROG.EXE"), image(plain, "A.TXT"));
    QCOMPARE(image(plain, "DOSPROG.EXE"), image(plain, "A.TXT"));
}

QTEST_MAIN(GroupEditorTest)
#include "group_editor_test.moc"
