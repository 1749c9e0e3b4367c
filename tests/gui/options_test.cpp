// Wiring of the options dialog: its pages, keys and buttons reach the model, and
// the Qt Ui opens it. What the model decides is tested without a display.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "gui/frm_browse_folder.h"
#include "gui/frm_options.h"
#include "gui/frm_password.h"
#include "gui/qt_ui.h"
#include "gui/support/qt_program.h"
#include "gui/support/when_modal.h"
#include "dialogs/options_dialog.h"
#include "settings/state.h"
#include "support/crontab_stand_in.h"
#include "support/temp_machine.h"

using namespace tess;
using namespace tess::gui;

namespace {

using test::whenModal;

// A program on a throw-away machine with the LHA tool where its path points.
struct Program : test::QtProgram {
    test::CrontabStandIn cron{tm.root() / "cron"};
    test::TemporaryHome home{tm.root()};

    // Every test starts from this state: the LHA tool exists on disk, six path entries are set,
    // and every file group and system file is chosen on both sides.
    Program() {
        // Written in the folder that the "C:\LHA\" entry names, so the folder browser reports "Lha
        // found" there.
        tm.write("c/LHA/LHA.EXE", "tool");
        // Entry 0 is empty. With the first compression type chosen, lblPath(2) shows entry 4
        // ("C:\LHA\"). With Pkzip it shows entry 2 ("C:\PKWARE\").
        st.opt.paths = {"", "C:\\BAK\\", "C:\\PKWARE\\", "C:\\ALT\\", "C:\\LHA\\", "C:\\BAK\\"};
        for (FileSide side : kFileSides) {
            for (int g = RegistryFiles; g <= CustomFiles; ++g) st.opt.useGroup[side][g] = true;
            // Files are counted from 1 to kSystemFiles inclusive, so index 0 of each useFile row
            // is left as it was.
            for (int n = 1; n <= kSystemFiles; ++n) st.opt.useFile[side][n] = true;
        }
    }
};

// The mnemonic letter of a caption, or 0.
QChar mnemonicOf(const QString& text) {
    // Only the first '&' counts. "&Backup" gives 'b', and a trailing '&' gives a null QChar, which
    // callers treat as no mnemonic.
    const int i = text.indexOf('&');
    return i >= 0 && i + 1 < text.size() ? text[i + 1].toLower() : QChar();
}

}  // namespace

// QTEST_MAIN runs each private slot as its own case. Each slot builds its own Program, so no state
// passes between them.
class OptionsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void pagesAndMnemonics();
    void controlsReachTheModel();
    void escapeCancelsAndEnterAccepts();
    void enterInThePasswordConfirmsIt();
    void whatsThisOnEveryFrame();
    void qtUiOpensTheDialog();
    void folderBrowserShowsTheStatusOfItsFolder();
};

void OptionsWindowTest::pagesAndMnemonics() {
    Program p;
    OptionsDialogModel model(p.st);
    frmOptions w(model, p.ui);
    QTabWidget* tabs = w.TabStrip1();
    QCOMPARE(tabs->count(), 6);
    QStringList captions;
    // tabText returns a copy, so remove('&') strips the marker only for this comparison.
    for (int i = 0; i < 6; ++i) captions << tabs->tabText(i).remove('&');
    QCOMPARE(captions, (QStringList{"System", "Custom", "Backup", "Restore", "Schedule", "Other"}));

    // No letter serves two controls that can be reached at once.
    QString tabLetters;
    for (int i = 0; i < 6; ++i) {
        const QChar c = mnemonicOf(tabs->tabText(i));
        QVERIFY2(!c.isNull() && !tabLetters.contains(c), qPrintable(tabs->tabText(i)));
        tabLetters += c;
    }
    // Tab letters work from any page, so each page starts from them. Buttons on different pages
    // may repeat a letter because only one page shows at a time.
    for (int i = 0; i < 6; ++i) {
        QString taken = tabLetters;
        QWidget* page = tabs->widget(i);
        QCOMPARE(page->objectName(), QString("picTab%1").arg(i));
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
            const QChar c = mnemonicOf(b->text());
            if (c.isNull()) continue;
            QVERIFY2(!taken.contains(c), qPrintable(b->text()));
            taken += c;
        }
    }

    // Both directions are checked: picking a tab in the widget updates the model, and showTab
    // moves the widget. Index 3 is Restore and index 5 is Other.
    tabs->setCurrentIndex(3);
    QCOMPARE(model.tab(), OptionsTab::Restore);
    w.showTab(OptionsTab::Other);
    QCOMPARE(tabs->currentIndex(), 5);
}

void OptionsWindowTest::controlsReachTheModel() {
    Program p;
    OptionsDialogModel model(p.st);
    frmOptions w(model, p.ui);
    w.show();

    w.showTab(OptionsTab::Backup);
    QVERIFY(w.chkBFileName(1)->isEnabled());
    // Turning off the registry group disables file boxes 1 and 2 but leaves their checks as they
    // were.
    w.chkBFileType(1)->click();
    QVERIFY(!model.groupChecked(FileSide::Backup, RegistryFiles));
    QVERIFY(!w.chkBFileName(1)->isEnabled() && !w.chkBFileName(2)->isEnabled());
    QVERIFY(w.chkBFileName(1)->isChecked());
    w.chkBFileName(5)->click();
    QVERIFY(!model.fileChecked(FileSide::Backup, 5));

    // The index reaches the model unchanged and is mirrored in the second backup-type combo box.
    w.cboBakType()->setCurrentIndex(2);
    QCOMPARE(model.backupKind(), 2);
    QCOMPARE(w.cboBakType2()->currentIndex(), 2);

    w.showTab(OptionsTab::System);
    QVERIFY(w.optCompType(0)->isChecked());
    QCOMPARE(w.lblPath(2)->toolTip(), QString("C:\\LHA\\"));
    w.optCompType(1)->click();
    QCOMPARE(model.compType(), CompressionType::Pkzip);
    QCOMPARE(w.lblPath(2)->toolTip(), QString("C:\\PKWARE\\"));

    w.showTab(OptionsTab::Custom);
    // With the sync box checked, moving sldMaxBak carries the custom slider and both labels along.
    // Moving the custom slider by itself clears the sync box, and the model takes its 30.
    QVERIFY(w.chkCustSyncMax()->isChecked());
    w.sldMaxBak()->setValue(9);
    QCOMPARE(w.lblMaxBak()->text(), QString("9"));
    QCOMPARE(w.sldMaxBakCust()->value(), 9);
    QCOMPARE(w.lblMaxBakCust()->text(), QString("9"));
    w.sldMaxBakCust()->setValue(30);
    QVERIFY(!w.chkCustSyncMax()->isChecked());
    QCOMPARE(model.maxBakCust(), 30);

    w.optOverwrite(2)->click();
    QCOMPARE(model.overwrite(), OverwriteButton::Never);
    w.cboCompression()->setCurrentIndex(3);
    QCOMPARE(model.compression(), 3);

    w.showTab(OptionsTab::Other);
    // Checkboxes write into the program state as soon as they change. cancel() puts back the value
    // held before.
    w.chkIcons()->click();
    QCOMPARE(p.st.opt.showIcons, false);
    model.cancel();
    QCOMPARE(p.st.opt.showIcons, true);

    // Both select buttons reach the model's onEditGroups hook, one call per click.
    int edits = 0;
    model.onEditGroups = [&] { ++edits; };
    w.cmdSelect(0)->click();
    w.cmdSelect(1)->click();
    QCOMPARE(edits, 2);
}

// Each block builds a fresh model and dialog over the same state.
void OptionsWindowTest::escapeCancelsAndEnterAccepts() {
    Program p;
    {
        OptionsDialogModel model(p.st);
        frmOptions w(model, p.ui);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.sldMaxBak()->setValue(12);
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        // The 12 set on the slider is dropped by Escape, so the starting value remains.
        QCOMPARE(p.st.opt.maxBak, 5);
    }
    {
        OptionsDialogModel model(p.st);
        frmOptions w(model, p.ui);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // OK is the default button, so Return in the combo box reaches it. QTRY_COMPARE keeps
        // processing events until the result turns Accepted or the wait times out.
        QVERIFY(w.cmdOK()->isDefault());
        w.sldMaxBak()->setValue(12);
        w.chkSplash()->click();
        w.cboBakType()->setFocus();
        QTest::keyClick(w.cboBakType(), Qt::Key_Return);
        QTRY_COMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(p.st.opt.maxBak, 12);
        QCOMPARE(p.st.opt.showSplash, false);
    }
}

void OptionsWindowTest::enterInThePasswordConfirmsIt() {
    Program p;
    OptionsDialogModel model(p.st);
    frmOptions w(model, p.ui);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.showTab(OptionsTab::Custom);
    w.txtPassword()->setFocus();
    QTest::keyClicks(w.txtPassword(), "secret");
    QString boxTitle;
    // Each handler is queued before the action that opens its modal window, because that action
    // does not return until the window closes. The inner handler catches the error box that the
    // prompt's OK opens.
    whenModal<frmPassword>([&](frmPassword* prompt) {
        prompt->txtPassword()->setText("secreT");
        whenModal<QMessageBox>([&](QMessageBox* box) {
            boxTitle = box->windowTitle();
            box->accept();
        });
        prompt->cmdOK()->click();
    });
    // Moving to System and back through model.ShowTab checks that the model can move the window to
    // Custom.
    w.showTab(OptionsTab::System);
    model.ShowTab(OptionsTab::Custom);
    // Return here opens the frmPassword prompt handled above, not OK.
    QTest::keyClick(w.txtPassword(), Qt::Key_Return);
    QCOMPARE(boxTitle, QString("Password Error"));
    QVERIFY2(w.isVisible(), "Enter there does not press OK");
    QCOMPARE(w.TabStrip1()->currentIndex(), 1);
    QCOMPARE(w.txtPassword()->selectedText(), QString("secret"));
}

void OptionsWindowTest::whatsThisOnEveryFrame() {
    Program p;
    OptionsDialogModel model(p.st);
    frmOptions w(model, p.ui);
    const auto frames = w.findChildren<QGroupBox*>();
    QVERIFY(frames.size() >= 14);
    for (QGroupBox* g : frames) QVERIFY2(!g->whatsThis().isEmpty(), qPrintable(g->title()));
    QVERIFY(!w.chkSplash()->whatsThis().isEmpty());
    // This hint gives the title bar its help button, through which these What's This texts are
    // reached.
    QVERIFY(w.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

void OptionsWindowTest::qtUiOpensTheDialog() {
    Program p;
    {
        OptionsDialogModel model(p.st);
        // Cancel makes optionsDialog return false, and the block ends this model before a second
        // is made.
        whenModal<frmOptions>([](frmOptions* w) { w->cmdCancel()->click(); });
        QVERIFY(!p.ui.optionsDialog(model));
    }
    OptionsDialogModel model(p.st);
    whenModal<frmOptions>([](frmOptions* w) {
        w->chkAltPath()->click();
        w->cmdOK()->click();
    });
    QVERIFY(p.ui.optionsDialog(model));
    QVERIFY(p.st.opt.useAlt);
}

void OptionsWindowTest::folderBrowserShowsTheStatusOfItsFolder() {
    Program p;
    OptionsDialogModel model(p.st);
    const FolderBrowseModel b = model.browser(BrowseTarget::Compressor);
    QString title, status;
    whenModal<frmBrowseFolder>([&](frmBrowseFolder* w) {
        title = w->windowTitle();
        status = w->statusLabel()->text();
        w->accept();
    });
    const std::optional<std::string> chosen = p.ui.browseFolder(b);
    QCOMPARE(title, QString("Lha Path"));
    // The status names the folder without its trailing backslash and finds the LHA.EXE the Program
    // wrote. The chosen path keeps the backslash stored in paths.
    QCOMPARE(status, QString("C:\\LHA - Lha found"));
    QVERIFY(chosen.has_value());
    QCOMPARE(QString::fromStdString(*chosen), QString("C:\\LHA\\"));
}

QTEST_MAIN(OptionsWindowTest)
#include "options_test.moc"
