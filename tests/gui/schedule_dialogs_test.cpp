// Wiring of the StartUp options and System Agent windows: controls, keys and the
// Qt Ui reach their models. What the models decide is tested without a display.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "gui/frm_sage.h"
#include "gui/frm_startup.h"
#include "gui/qt_text.h"
#include "gui/qt_ui.h"
#include "gui/support/when_modal.h"
#include "dialogs/sage_dialog.h"
#include "options/schedule.h"
#include "dialogs/startup_dialog.h"
#include "settings/state.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"
#include "util/res.h"
#include "util/string_ids.h"

using namespace tess;
using namespace tess::gui;
using tess::test::whenModal;

namespace {

// Focus, select all, then type, so the new text replaces the old through real keystrokes. The
// window reacts as it would to a user, for example by choosing the option the box belongs to.
void retype(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

}  // namespace

// Each slot is one case under QTEST_MAIN. Most build a ScriptedUi whose messages list is read back
// to see what the models showed.
class ScheduleDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void startUpWindowShowsTheRecordWithLocaleDayNames();
    void startUpEditsChooseTheirOptionAndOkStores();
    void startUpRefusedOkKeepsTheWindowOnTheBox();
    void startUpEscapeCancels();
    void startUpTabGoesDownTheWindow();
    void startUpRightClickOffersWhatsThis();
    void sageWindowEditsDaysAndTime();
    void qtUiOpensBothDialogsOverTheirRecords();
};

void ScheduleDialogsTest::startUpWindowShowsTheRecordWithLocaleDayNames() {
    test::ScriptedUi ui;
    StartUpOptions record;
    // A lowercase letter still chooses its option: "c" checks optStart(2), the third.
    record.StartOpt = "c";
    // StartWDay counts from 1 with Sunday first, so 6 selects combo index 5, which is the locale's
    // dayName(5).
    record.StartWDay = 6;
    record.StartXDays = 4;
    record.StartDelay = 45;
    StartUpDialogModel model(record, ui);
    frmStartUp w(model, ui);
    QVERIFY(w.optStart(2)->isChecked());
    QCOMPARE(w.txtDays()->text(), QStringLiteral("4"));
    QCOMPARE(w.txtDelay()->text(), QStringLiteral("45"));
    QCOMPARE(w.cboWeekly()->count(), 7);
    const QLocale locale;
    QCOMPARE(w.cboWeekly()->itemText(0), locale.dayName(7));  // Sunday first
    QCOMPARE(w.cboWeekly()->itemText(1), locale.dayName(1));
    QCOMPARE(w.cboWeekly()->currentText(), locale.dayName(5));
    QCOMPARE(w.windowTitle(), QStringLiteral("StartUp Options"));
    // Filling the window from the record does not count as an edit.
    QVERIFY(!model.dirty());
}

void ScheduleDialogsTest::startUpTabGoesDownTheWindow() {
    // Whichever option is chosen, the options come first as one stop, then the
    // boxes beside them, the delay, OK and Cancel, and round again.
    for (const char* opt : {"A", "C", "D"}) {
        test::ScriptedUi ui;
        StartUpOptions record;
        record.StartOpt = opt;
        StartUpDialogModel model(record, ui);
        frmStartUp w(model, ui);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Focus starts on Cancel so the first Tab wraps to the top. Seven presses cover the six
        // stops and come round to the first again.
        w.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->setFocus(Qt::TabFocusReason);
        QStringList stops;
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget()->objectName();
        }
        // Only the checked radio button is a stop: "A" gives optStart0 and "D" gives optStart3.
        const QString option = QStringLiteral("optStart%1").arg(opt[0] - 'A');
        QCOMPARE(stops.join(','), option + QStringLiteral(",cboWeekly,txtDays,txtDelay,cmdOK,cmdCancel,") + option);
    }
}

void ScheduleDialogsTest::startUpEditsChooseTheirOptionAndOkStores() {
    test::ScriptedUi ui;
    StartUpOptions record;
    record.StartOpt = "A";
    StartUpDialogModel model(record, ui);
    frmStartUp w(model, ui);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // Typing into a box chooses the option it belongs to. The days box picks optStart(3), and
    // moving the weekday picks optStart(2).
    retype(w.txtDays(), QStringLiteral("6"));
    QVERIFY(w.optStart(3)->isChecked());
    w.cboWeekly()->setFocus();
    QTest::keyClick(w.cboWeekly(), Qt::Key_Down);
    QVERIFY(w.optStart(2)->isChecked());
    // Clicking Daily last decides the choice. Even so, the days, delay and weekday edited under
    // the other options are still stored on OK, as the checks below show.
    QTest::mouseClick(w.optStart(1), Qt::LeftButton);
    QCOMPARE(model.choice(), StartChoice::Daily);
    retype(w.txtDelay(), QStringLiteral("90"));

    QTest::keyClick(w.txtDelay(), Qt::Key_Return);  // Enter is OK
    QCOMPARE(w.result(), int(QDialog::Accepted));
    // The choice is stored as a letter: "B" for the second option.
    QCOMPARE(record.StartOpt, std::string("B"));
    QCOMPARE(int(record.StartXDays), 6);
    QCOMPARE(int(record.StartDelay), 90);
    QCOMPARE(int(record.StartWDay), 3);
    QVERIFY(record.changed);
}

// When OK is refused because of the days box, the window stays open and shows one message titled
// "Every X Days". Focus returns to that box with its text selected, and the record is left
// unchanged.
void ScheduleDialogsTest::startUpRefusedOkKeepsTheWindowOnTheBox() {
    test::ScriptedUi ui;
    StartUpOptions record;
    StartUpDialogModel model(record, ui);
    frmStartUp w(model, ui);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The delay is typed, cut by one digit and finished again, ending as "999". Only the days
    // value draws a message.
    retype(w.txtDelay(), QStringLiteral("999"));
    QTest::keyClick(w.txtDelay(), Qt::Key_Backspace);
    QTest::keyClicks(w.txtDelay(), QStringLiteral("9"));
    retype(w.txtDays(), QStringLiteral("11"));
    QTest::mouseClick(w.cmdOK(), Qt::LeftButton);
    QVERIFY(w.isVisible());
    QCOMPARE(ui.messages.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(ui.messages[0].title), QStringLiteral("Every X Days"));
    QVERIFY(w.txtDays()->hasFocus());
    QCOMPARE(w.txtDays()->selectedText(), QStringLiteral("11"));
    QVERIFY(!record.changed);
}

void ScheduleDialogsTest::startUpEscapeCancels() {
    test::ScriptedUi ui;
    StartUpOptions record;
    record.StartDelay = 30;
    StartUpDialogModel model(record, ui);
    frmStartUp w(model, ui);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // "3" is the days value of a default record. QTRY_COMPARE waits because the selection may
    // follow the click through the event loop.
    QTest::mouseClick(w.txtDays(), Qt::LeftButton);  // focus by mouse selects the number too
    QTRY_COMPARE(w.txtDays()->selectedText(), QStringLiteral("3"));
    retype(w.txtDelay(), QStringLiteral("5"));
    // Escape closes the window, and the delay typed before it never reaches the record.
    QTest::keyClick(w.txtDelay(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QCOMPARE(int(record.StartDelay), 30);
    QVERIFY(!record.changed);
}

void ScheduleDialogsTest::startUpRightClickOffersWhatsThis() {
    test::ScriptedUi ui;
    StartUpOptions record;
    StartUpDialogModel model(record, ui);
    frmStartUp w(model, ui);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A radio button leaves the press to its frame; the delay's label has the box's text.
    auto* label = w.findChild<QLabel*>(QStringLiteral("Label2"));
    QVERIFY(label);
    for (QWidget* clicked : {static_cast<QWidget*>(w.optStart(1)), static_cast<QWidget*>(label)}) {
        QStringList offered;
        // The timer is queued before the event is sent. It fires while the menu runs its own loop,
        // reads the menu's actions and closes it so sendEvent can return.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions()) offered << a->text();
                menu->close();
            }
        });
        // The event carries the local point (2, 2) and the same point in screen coordinates.
        QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(2, 2), clicked->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(clicked, &press);
        // Exactly one entry is offered: the What's This text taken from the resources through the
        // ScriptedUi.
        QCOMPARE(offered, QStringList{qs(Res(ui, sid::WhatsThis))});
    }
    QVERIFY(!label->whatsThis().isEmpty());
    // The label shares the delay box's help text, so right-clicking either one explains the same
    // setting.
    QCOMPARE(label->whatsThis(), w.txtDelay()->whatsThis());
}

void ScheduleDialogsTest::sageWindowEditsDaysAndTime() {
    test::ScriptedUi ui;
    SageTask task;
    // Day letters start at 'A' for box 0, so "BF" checks boxes 1 and 5. The hour 19 with minute 30
    // shows as "7:30 PM".
    task.days = "BF";
    task.hour = 19;
    task.minute = 30;
    SageDialogModel model(task, ui);
    frmSage w(model, ui);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    for (int i = 0; i < 7; ++i) QCOMPARE(w.chkDays(i)->isChecked(), i == 1 || i == 5);
    QCOMPARE(w.txtStartTime()->text(), QStringLiteral("7:30 PM"));

    QTest::mouseClick(w.chkDays(1), Qt::LeftButton);
    QTest::mouseClick(w.chkDays(5), Qt::LeftButton);
    // With no day left, OK is refused with a "Daily Error" message, and focus goes to the first
    // day box.
    QTest::mouseClick(w.cmdOK(), Qt::LeftButton);
    QVERIFY(w.isVisible());
    QCOMPARE(ui.messages.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(ui.messages[0].title), QStringLiteral("Daily Error"));
    QVERIFY(w.chkDays(0)->hasFocus());

    w.chkDays(0)->setFocus();
    // Space toggles the focused box, so day 0 becomes the only day and days is stored as "A".
    QTest::keyClick(w.chkDays(0), Qt::Key_Space);
    retype(w.txtStartTime(), QStringLiteral("6:05 AM"));
    QTest::keyClick(w.txtStartTime(), Qt::Key_Return);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(task.days, std::string("A"));
    QCOMPARE(int(task.hour), 6);
    QCOMPARE(int(task.minute), 5);
    QVERIFY(task.changed);
}

void ScheduleDialogsTest::qtUiOpensBothDialogsOverTheirRecords() {
    test::TempMachine tm;
    // A real QtUi is used here, so the handlers queued by whenModal act in the actual windows that
    // the two Open functions show.
    QtUi ui;
    ProgramState st{tm.machine(), ui};
    whenModal<frmSage>([](frmSage* w) {
        QTest::mouseClick(w->chkDays(3), Qt::LeftButton);
        QTest::mouseClick(w->cmdOK(), Qt::LeftButton);
    });
    OpenSageDialog(st, ui);
    // The state held all seven days. Unchecking box 3 drops 'D', leaving "ABCEFG".
    QCOMPARE(st.sage.days, std::string("ABCEFG"));
    QVERIFY(st.sage.changed);

    st.startOpts.StartDelay = 30;
    whenModal<frmStartUp>([](frmStartUp* w) {
        retype(w->txtDelay(), QStringLiteral("12"));
        QTest::mouseClick(w->cmdCancel(), Qt::LeftButton);
    });
    OpenStartUpOptionsDialog(st, ui);
    // Cancel drops the typed delay: StartDelay stays 30 and the record is not marked changed.
    QCOMPARE(int(st.startOpts.StartDelay), 30);
    QVERIFY(!st.startOpts.changed);
}

QTEST_MAIN(ScheduleDialogsTest)
#include "schedule_dialogs_test.moc"
