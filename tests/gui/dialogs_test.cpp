// Wiring of the small windows and of the Qt Ui: every button and key reaches its
// model call or answer. What the models decide is tested without a display.

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "custom/restore_pick_model.h"
#include "gui/frm_cust_files.h"
#include "gui/frm_cust_files2.h"
#include "gui/frm_msg_box.h"
#include "gui/frm_password.h"
#include "gui/frm_select.h"
#include "gui/frm_skipped.h"
#include "gui/frm_splash.h"
#include "gui/frm_status.h"
#include "gui/qt_ui.h"
#include "gui/sample_windows.h"
#include "gui/support/qt_program.h"
#include "gui/support/when_modal.h"
#include "operations/cust_files_dialog.h"
#include "operations/select_dialog.h"
#include "settings/state.h"
#include "support/crontab_stand_in.h"
#include "support/temp_machine.h"
#include "util/twips.h"

using namespace tess;
using namespace tess::gui;
using tess::test::whenModal;

namespace {

// A single key press and release sent to the widget.
void press(QWidget* w, Qt::Key key) { QTest::keyClick(w, key); }

// A program on a throw-away machine, talking through the Qt Ui.
struct Program : test::QtProgram {
    // The state starts with the description and default name "Backup07" and two groups, with group
    // 2 ("Mail") as the default. selectWiring relies on this: row 2 of its list shows Mail
    // selected and the description reads Backup07.
    Program() {
        st.main.bakDesc = st.main.defaultName = "Backup07";
        st.opt.groups.clear();
        st.opt.groups.Add().Name("Custom Files");
        st.opt.groups.Add().Name("Mail");
        st.opt.groups.Item(2)->Default(true);
    }
};

}  // namespace

// Each private slot runs as one test; messageBoxConventions_data supplies the rows for
// messageBoxConventions.
class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void messageBoxConventions_data();
    void messageBoxConventions();
    void replyBoxAnswers();
    void statusCancelAsksAndCloseBoxRequestsCancel();
    void statusWaitsForTheMinimisedMainWindow();
    void statusLineDropsWholeFolders();
    void skippedCopyPutsTheTextOnTheClipboard();
    void promptModes();
    void selectWiring();
    void selectPlacementIsKept();
    void custFilesWiring();
    void splashClosesOnKeyAndTimer();
    void groupEditorOpensInRestoreMode();
    void sampleWindowsDraw();
};

// Columns: the button set, whether the second button is the default, the key pressed and the
// answer expected. Escape gives Ok on an OK-only box, Cancel on OK/Cancel and No on Yes/No; with
// the second button as default, Enter gives No.
void DialogsTest::messageBoxConventions_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("defaultSecond");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    QTest::newRow("OK, Enter") << int(Buttons::Ok) << false << int(Qt::Key_Return) << int(Answer::Ok);
    QTest::newRow("OK, Escape") << int(Buttons::Ok) << false << int(Qt::Key_Escape) << int(Answer::Ok);
    QTest::newRow("OK/Cancel, Enter") << int(Buttons::OkCancel) << false << int(Qt::Key_Return) << int(Answer::Ok);
    QTest::newRow("OK/Cancel, Escape") << int(Buttons::OkCancel) << false << int(Qt::Key_Escape) << int(Answer::Cancel);
    QTest::newRow("Yes/No, Enter") << int(Buttons::YesNo) << false << int(Qt::Key_Return) << int(Answer::Yes);
    QTest::newRow("Yes/No second default, Enter") << int(Buttons::YesNo) << true << int(Qt::Key_Return) << int(Answer::No);
    QTest::newRow("Yes/No, Escape") << int(Buttons::YesNo) << false << int(Qt::Key_Escape) << int(Answer::No);
}

// whenModal runs its handler once the modal box is up, before ui.message returns. The handler
// reads the box and then presses the key that closes it. The checks show that "\r\n" in the text
// becomes "\n" and that Icon::Exclamation becomes QMessageBox::Warning.
void DialogsTest::messageBoxConventions() {
    QFETCH(int, buttons);
    QFETCH(bool, defaultSecond);
    QFETCH(int, key);
    QFETCH(int, answer);
    QtUi ui;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        press(box, static_cast<Qt::Key>(key));
    });
    const Answer got = ui.message("first line\r\nsecond line", "File Error", static_cast<Buttons>(buttons),
                                  Icon::Exclamation, defaultSecond);
    QCOMPARE(int(got), answer);
    QCOMPARE(title, QString("File Error"));
    QCOMPARE(text, QString("first line\nsecond line"));
    QCOMPARE(icon, QMessageBox::Warning);
}

// Each of the five buttons carries its caption with a mnemonic and returns its own reply. Enter
// gives the default, Yes; Escape and the close box both give Cancel.
void DialogsTest::replyBoxAnswers() {
    QtUi ui;
    const Reply answers[] = {Reply::Yes, Reply::YesToAll, Reply::No, Reply::NoToAll, Reply::Cancel};
    const char* captions[] = {"&Yes", "Yes to &All", "&No", "N&o to All", "&Cancel"};
    for (int i = 0; i < 5; ++i) {
        QString caption;
        whenModal<frmMsgBox>([&](frmMsgBox* box) {
            caption = box->button(answers[i])->text();
            box->button(answers[i])->click();
        });
        QCOMPARE(ui.reply("Overwrite File", "exists"), answers[i]);
        QCOMPARE(caption, QString(captions[i]));
    }
    QString title, message;
    whenModal<frmMsgBox>([&](frmMsgBox* box) {
        title = box->windowTitle();
        message = box->findChild<QLabel*>("lblMsg")->text();
        press(box, Qt::Key_Return);
    });
    QCOMPARE(ui.reply("Overwrite File", "C:\\A.TXT"), Reply::Yes);
    QCOMPARE(title, QString("Overwrite File"));
    QCOMPARE(message, QString("C:\\A.TXT"));
    whenModal<frmMsgBox>([](frmMsgBox* box) { press(box, Qt::Key_Escape); });
    QCOMPARE(ui.reply("t", "x"), Reply::Cancel);
    whenModal<frmMsgBox>([](frmMsgBox* box) { box->close(); });
    QCOMPARE(ui.reply("t", "x"), Reply::Cancel);
}

// Cancel on the status window asks first. Answering No leaves the flag clear and the button
// enabled. Escape acts like the Cancel button, and accepting with Enter sets the flag and disables
// Cancel so it cannot be asked twice.
void DialogsTest::statusCancelAsksAndCloseBoxRequestsCancel() {
    QtUi ui;
    std::atomic<bool> flag{false};
    ui.attachCancelFlag(&flag);
    QWidget main;
    main.resize(600, 400);
    main.show();
    ui.setMainWindow(&main);
    ui.statusOpen();
    ui.statusCaption("Backup Status - 10%");
    ui.statusFile("Copying Files...");
    ui.statusProgress(10);
    frmStatus* w = ui.statusWindow();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QString("Backup Status - 10%"));
    QCOMPARE(w->lblFile()->text(), QString("Copying Files..."));
    QCOMPARE(w->progressBar()->value(), 10);

    QString question;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        question = box->windowTitle() + "|" + box->text();
        box->button(QMessageBox::No)->click();
    });
    // The click opens the question box, which the handler set up above answers with No.
    w->cmdCancel()->click();
    QCOMPARE(question, QString("Cancel Processing|Are you sure you want to cancel?"));
    QVERIFY(!flag);
    QVERIFY(w->cmdCancel()->isEnabled());

    whenModal<QMessageBox>([](QMessageBox* box) { press(box, Qt::Key_Return); });
    press(w, Qt::Key_Escape);
    QVERIFY(flag);
    QVERIFY(!w->cmdCancel()->isEnabled());

    // Plain mode hides both the progress bar and the Cancel button.
    ui.statusPlain(true);
    QVERIFY(w->progressBar()->isHidden() && w->cmdCancel()->isHidden());
    ui.statusClose();
    QVERIFY(!ui.statusWindow());

    // The close box: the hook when there is one, else the flag itself.
    flag = false;
    ui.statusOpen();
    QVERIFY(ui.statusWindow()->cmdCancel()->isEnabled());
    ui.statusWindow()->close();
    QVERIFY(flag);
    int requests = 0;
    ui.onStatusCloseRequested = [&] { ++requests; };
    flag = false;
    ui.statusOpen();
    ui.statusWindow()->close();
    QCOMPARE(requests, 1);
    QVERIFY(!flag);
    ui.statusClose();
}

void DialogsTest::statusLineDropsWholeFolders() {
    QtUi ui;
    QWidget main;
    main.resize(600, 400);
    main.show();
    ui.setMainWindow(&main);
    ui.statusOpen();
    const QString path = "C:\\WINDOWS\\APPLICATION DATA\\MICROSOFT\\ADDRESS BOOK\\DEEPER STILL\\MAILBOX.WAB";
    ui.statusFile(path.toStdString());
    QLabel* label = ui.statusWindow()->lblFile();
    // Waits until layout has given the label a width, since shortening depends on it.
    QTRY_VERIFY(label->width() > 0);
    const QString shown = label->text();
    QVERIFY2(shown.startsWith("C:\\ ...\\"), qPrintable(shown));
    // What follows " ..." is the end of the path from a "\" on: whole folders.
    QVERIFY2(path.endsWith(shown.mid(7)) && shown.mid(7).startsWith('\\'), qPrintable(shown));
    QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= label->width(), qPrintable(shown));
    ui.statusClose();
}

// Opening the status window while the main window is minimised leaves it pending and hidden.
// Restoring the main window shows it, centred across the main window's frame and 1635 twips below
// its top, converted at the main window's vertical DPI.
void DialogsTest::statusWaitsForTheMinimisedMainWindow() {
    QtUi ui;
    QWidget main;
    main.setGeometry(100, 80, 600, 400);
    main.show();
    // The main window must be exposed before it is minimised, or the state change might not take
    // effect.
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    ui.setMainWindow(&main);
    main.setWindowState(Qt::WindowMinimized);
    ui.statusOpen();
    QVERIFY(ui.statusPending());
    QVERIFY(!ui.statusWindow()->isVisible());

    main.setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(ui.statusWindow()->isVisible());
    QVERIFY(!ui.statusPending());
    const QRect m = main.frameGeometry();
    frmStatus* w = ui.statusWindow();
    QCOMPARE(w->x(), m.x() + (m.width() - w->width()) / 2);
    QCOMPARE(w->y(), m.y() + twipsToPixels(1635, main.logicalDpiY()));
    ui.statusClose();
}

// For a text and for an empty text, Copy replaces the clipboard's "old" with exactly the shown
// text and confirms with an information box.
void DialogsTest::skippedCopyPutsTheTextOnTheClipboard() {
    QtUi ui;
    for (const std::string& text : {std::string("C:\\A.TXT\n    File not found"), std::string()}) {
        QGuiApplication::clipboard()->setText("old");
        frmSkipped w(text, ui);
        QCOMPARE(w.txtSkipped()->toPlainText(), QString::fromStdString(text));
        QString info;
        whenModal<QMessageBox>([&](QMessageBox* box) {
            info = box->windowTitle() + "|" + box->text();
            press(box, Qt::Key_Return);
        });
        w.cmdCopy()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(text));
        QCOMPARE(info, QString("Skipped Files|Data has been copied to the clipboard."));
    }
    // Enter on the focused Close button accepts the dialog.
    frmSkipped w("x", ui);
    w.show();
    press(w.cmdClose(), Qt::Key_Return);
    QCOMPARE(w.result(), int(QDialog::Accepted));
}

// One prompt window in four modes: wildcard, password, password verification and group name.
void DialogsTest::promptModes() {
    QtUi ui;
    // Wildcard: pre-filled, whole text selected so that typing replaces it.
    QString selected;
    whenModal<frmPassword>([&](frmPassword* w) {
        selected = w->txtWildcard()->selectedText();
        QVERIFY(w->picWildcard()->isVisible());
        QVERIFY(!w->txtPassword()->isVisible());
        QTest::keyClicks(w->txtWildcard(), "D:\\*.TXT");
        press(w->txtWildcard(), Qt::Key_Return);
    });
    // The pre-fill was fully selected, so typing replaced it and only the typed text comes back.
    QCOMPARE(ui.prompt(PromptMode::Wildcard, "C:\\*.DOC", false), std::optional<std::string>("D:\\*.TXT"));
    QCOMPARE(selected, QString("C:\\*.DOC"));

    // Password: the masked field; Escape cancels.
    QString title;
    whenModal<frmPassword>([&](frmPassword* w) {
        title = w->windowTitle();
        QVERIFY(!w->picWildcard()->isVisible());
        QCOMPARE(w->txtPassword()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(w->txtPassword(), "secret");
        press(w->txtPassword(), Qt::Key_Escape);
    });
    // Escape gives no value even after text has been typed.
    QCOMPARE(ui.prompt(PromptMode::Password, "", false), std::nullopt);
    QCOMPARE(title, QString("Password Required"));

    whenModal<frmPassword>([&](frmPassword* w) {
        title = w->windowTitle() + "|" + w->cmdOK()->text();
        w->txtPassword()->setText("secret");
        w->cmdOK()->click();
    });
    QCOMPARE(ui.prompt(PromptMode::VerifyPassword, "", false), std::optional<std::string>("secret"));
    QCOMPARE(title, QString("Verify New Password|OK"));

    whenModal<frmPassword>([&](frmPassword* w) {
        title = w->windowTitle() + "|" + w->cmdOK()->text();
        w->cmdCancel()->click();
    });
    // In GroupName mode with true as the last argument, the title is "Add Custom Group" and OK
    // reads "Add"; Cancel gives no value.
    QCOMPARE(ui.prompt(PromptMode::GroupName, "Mail", true), std::nullopt);
    QCOMPARE(title, QString("Add Custom Group|Add"));
}

// The select window: rows are the system files and then one row per group.
void DialogsTest::selectWiring() {
    Program p;
    SelectDialogModel model(p.st);
    frmSelect w(model, p.ui, &p.st);
    int edits = 0;
    // The hook stands in for the main window's group editing; it makes group 1 a default, which
    // the list must show afterwards.
    w.onSelectFiles = [&] {
        ++edits;
        p.st.opt.groups.Item(1)->Default(true);
    };
    w.show();
    QListWidget* list = w.lstFiles();
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(2)->text(), QString("Custom Group 02 - Mail"));
    QVERIFY(list->item(2)->isSelected());
    QCOMPARE(w.txtBakDesc()->text(), QString("Backup07"));

    // Selecting rows renames; a typed name survives.
    list->item(0)->setSelected(true);
    QCOMPARE(w.txtBakDesc()->text(), QString("Sys, Cust: Mail"));
    QCOMPARE(model.name(), std::string("Sys, Cust: Mail"));
    w.txtBakDesc()->selectAll();
    QTest::keyClicks(w.txtBakDesc(), "Before update");
    list->item(1)->setSelected(true);
    QCOMPARE(w.txtBakDesc()->text(), QString("Before update"));
    QCOMPARE(model.name(), std::string("Before update"));

    // Set Default saves at once and leaves the window open.
    w.cmdDefault()->click();
    QVERIFY(w.isVisible());
    QVERIFY(p.st.opt.userDefaultSys);
    QVERIFY(p.st.opt.groups.Item(1)->Default());
    QCOMPARE(p.st.ini.readText("Custom01", "Default", ""), std::string("True"));

    // Select Files edits the groups and the list shows the defaults again.
    p.st.opt.userDefaultSys = false;
    w.cmdSelect()->click();
    QCOMPARE(edits, 1);
    QVERIFY(!list->item(0)->isSelected());
    QVERIFY(list->item(1)->isSelected());

    // Enter in the description field accepts the dialog.
    press(w.txtBakDesc(), Qt::Key_Return);
    QCOMPARE(w.result(), int(QDialog::Accepted));

    // Close and Escape refuse the backup; through the Ui the caller sees false.
    SelectDialogModel again(p.st);
    whenModal<frmSelect>([](frmSelect* s) { press(s->lstFiles(), Qt::Key_Escape); });
    QVERIFY(!p.ui.selectDialog(again));
    whenModal<frmSelect>([](frmSelect* s) { s->cmdClose()->click(); });
    QVERIFY(!p.ui.selectDialog(again));
    whenModal<frmSelect>([](frmSelect* s) { s->cmdBackup()->click(); });
    QVERIFY(p.ui.selectDialog(again));

    // Without a hook of the main window, Select Files opens the group editor itself.
    bool edited = false;
    whenModal<frmSelect>([&](frmSelect* s) {
        whenModal<frmCustFiles2>([&](frmCustFiles2* editor) {
            edited = editor->editMode();
            editor->button("cmdCancel")->click();
        });
        s->cmdSelect()->click();
        s->cmdClose()->click();
    });
    p.ui.selectDialog(again);
    QVERIFY(edited);
}

// Closing the window stores its placement under Settings/Select, and a new window takes the stored
// size. With saveOnExit false, a later resize leaves the stored value unchanged.
void DialogsTest::selectPlacementIsKept() {
    Program p;
    {
        SelectDialogModel model(p.st);
        frmSelect w(model, p.ui, &p.st);
        w.show();
        w.setGeometry(50, 60, 700, 500);
        w.reject();
    }
    const std::string stored = p.st.ini.readText("Settings", "Select", "");
    QVERIFY(!stored.empty());
    SelectDialogModel model(p.st);
    frmSelect w(model, p.ui, &p.st);
    QCOMPARE(w.size(), QSize(700, 500));

    p.st.opt.saveOnExit = false;
    w.show();
    w.resize(800, 600);
    w.reject();
    QCOMPARE(p.st.ini.readText("Settings", "Select", ""), stored);
}

// Slot 3 holds three custom files; file 2 is marked absent, so the list has two rows. Each row
// keeps its file number in UserRole, for example 3 for C.DOC.
void DialogsTest::custFilesWiring() {
    Program p;
    BackupRecord& rec = p.st.cat.records[3];
    rec.Used = true;
    rec.CustNum = 3;
    const char* paths[] = {"C:\\WINDOWS\\SYSTEM\\A.INI", "C:\\WINDOWS\\B.INI", "D:\\DATA\\C.DOC"};
    for (int k = 1; k <= 3; ++k) {
        rec.CustName[static_cast<std::size_t>(k)] = paths[k - 1];
        // Custom file k is stored in FileUse after the system files, at kSystemFiles + k.
        rec.FileUse[static_cast<std::size_t>(kSystemFiles + k)] = k != 2;  // file 2 not present
    }
    p.st.main.selectedSlot = 3;
    CustFilesDialogModel model(p.st);
    frmCustFiles w(model, p.ui, &p.st);
    w.show();
    QCOMPARE(w.windowTitle(), QString("Select Custom Files"));
    QCOMPARE(w.findChild<QGroupBox*>("fraCustFiles")->title(), QString("Select File(s) to Restore"));
    QListWidget* list = w.lstCustomView();
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(1)->text(), QString("D:\\DATA\\C.DOC"));
    // Shortened to the list's width as laid out, not to its width before that.
    QCOMPARE(list->item(0)->text(), QString("C:\\WINDOWS\\SYSTEM\\A.INI"));
    QCOMPARE(list->item(1)->data(Qt::UserRole).toInt(), 3);
    QCOMPARE(w.lblCustNum()->text(), QString("0/2 File(s)"));

    // Add selects every row and Del clears them all; the counter follows the model, as
    // selected/total.
    w.cmdCustAdd()->click();
    QVERIFY(model.rows()[0].selected && model.rows()[1].selected);
    QVERIFY(list->item(0)->isSelected());
    QCOMPARE(w.lblCustNum()->text(), QString("2/2 File(s)"));
    w.cmdCustDel()->click();
    QCOMPARE(w.lblCustNum()->text(), QString("0/2 File(s)"));
    list->item(1)->setSelected(true);
    QVERIFY(model.rows()[1].selected && !model.rows()[0].selected);
    QCOMPARE(w.lblCustNum()->text(), QString("1/2 File(s)"));
    // Enter in the list accepts the dialog and writes a Settings/CustFiles entry to the settings
    // file.
    press(list, Qt::Key_Return);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(!p.st.ini.readText("Settings", "CustFiles", "").empty());

    // Through the Ui the caller sees Cancel and Escape as false, OK as true.
    whenModal<frmCustFiles>([](frmCustFiles* f) { press(f->lstCustomView(), Qt::Key_Escape); });
    QVERIFY(!p.ui.custFilesDialog(model));
    whenModal<frmCustFiles>([](frmCustFiles* f) { f->cmdCancel()->click(); });
    QVERIFY(!p.ui.custFilesDialog(model));
    whenModal<frmCustFiles>([](frmCustFiles* f) { f->cmdOK()->click(); });
    QVERIFY(p.ui.custFilesDialog(model));
}

// The splash closes on a key, on its single-shot 5000 ms timer, or on closeSplash. releaseSplash
// keeps it while its time runs; a message box closes it at once.
void DialogsTest::splashClosesOnKeyAndTimer() {
    QtUi ui;
    ui.showSplash("5.01");
    QVERIFY(ui.splashShowing());
    // The QPointer becomes null once the window is deleted, so QTRY_VERIFY(!w) waits for the
    // deletion.
    QPointer<frmSplash> w = ui.splashWindow();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->findChild<QLabel*>("lblVersion")->text(), QString("Version 5.01"));
    QCOMPARE(w->timer()->interval(), 5000);
    QVERIFY(w->timer()->isActive() && w->timer()->isSingleShot());
    QTest::keyClick(w, Qt::Key_A);
    QVERIFY(!ui.splashShowing());
    QTRY_VERIFY(!w);

    ui.showSplash("5.01");
    w = ui.splashWindow();
    // Restarting the timer at 1 ms makes the timeout come almost at once.
    w->timer()->start(1);
    QTRY_VERIFY(!ui.splashShowing());
    QTRY_VERIFY(!w);

    ui.showSplash("5.01");
    ui.closeSplash();
    QVERIFY(!ui.splashShowing());

    // The main window's first activation leaves the splash the rest of its time...
    ui.showSplash("5.01");
    w = ui.splashWindow();
    ui.releaseSplash();
    QVERIFY(ui.splashShowing() && w && w->isVisible());
    // ...but a question never waits beneath it.
    whenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    ui.message("Text", "Title", Buttons::Ok, Icon::Information);
    QVERIFY(!ui.splashShowing());
    QTRY_VERIFY(!w);
    // Its time up, the activation closes it.
    ui.showSplash("5.01");
    // Stopping the timer stands for the splash's time being up, so releaseSplash closes it at
    // once.
    ui.splashWindow()->timer()->stop();
    ui.releaseSplash();
    QVERIFY(!ui.splashShowing());
}

// A RestorePickModel opens the group editor outside edit mode, with the backup's description after
// two spaces in the title; OK gives true.
void DialogsTest::groupEditorOpensInRestoreMode() {
    Program p;
    p.st.cat.records[1].Used = true;
    p.st.cat.records[1].Desc = "Backup03";
    RestorePickModel model(p.st, 1, false);
    QString title;
    whenModal<frmCustFiles2>([&](frmCustFiles2* w) {
        title = w->windowTitle();
        QVERIFY(!w->editMode());
        w->button("cmdOK")->click();
    });
    QVERIFY(p.ui.groupEditorDialog(model));
    QCOMPARE(title, QString("Select Custom Files from:  Backup03"));
}

// Each sample window must draw an image wider than 100 pixels. When TESSARON_DRAW_DIR is set, each
// image is also saved there as a PNG named after its window.
void DialogsTest::sampleWindowsDraw() {
    // The options pages read the schedule: never the user's own crontab and shortcuts.
    test::TempMachine tm;
    test::CrontabStandIn cron(tm.root() / "cron");
    test::TemporaryHome home(tm.root());
    SampleWindows samples;
    QStringList names;
    for (const auto& [name, w] : samples.windows()) {
        names << name;
        w->adjustSize();
        const QImage image = w->grab().toImage();
        QVERIFY2(!image.isNull() && image.width() > 100, qPrintable(name));
        if (qEnvironmentVariableIsSet("TESSARON_DRAW_DIR"))
            image.save(qEnvironmentVariable("TESSARON_DRAW_DIR") + "/" + name + ".png");
    }
    // Each picture is saved under its name: two windows of one name would overwrite.
    QCOMPARE(names.removeDuplicates(), 0);
    // These windows must be among the samples.
    for (const char* name : {"frmFirstRun", "frmFormat", "frmOptions1", "frmOptions6", "frmSage", "frmStartUp"}) QVERIFY2(names.contains(name), name);
}

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
