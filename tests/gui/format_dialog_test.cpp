// Wiring of the format dialog: Enter starts, and once the format has finished
// Enter closes, so a user who accepts every default ends with a diskette; Escape
// leaves it untouched; a refused drive offers no Start.

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "gui/frm_format.h"
#include "options/format_dialog.h"
#include "options/rescue_disk.h"
#include "platform/files.h"
#include "settings/state.h"
#include "support/temp_machine.h"
#include "support/scripted_ui.h"

#include <iostream>

using namespace tess;
using namespace tess::gui;

// Opens the format dialog on a scratch machine and drives it with Return, Escape and clicks. It
// checks the model's result code and whether files exist on the diskette afterwards.
class FormatDialogTest : public QObject {
    Q_OBJECT

    struct Program {
        // Declared before st because st is built from both of them, and members are initialised in
        // declaration order.
        test::TempMachine tm;
        test::ScriptedUi ui;
        ProgramState st{tm.machine(), ui};
        Program() {
            st.env.windowsFolder = "C:\\WINDOWS\\";
            initRescueFiles(st);
            // The Return test expects A:\IO.SYS after a system format, and this file is put on
            // drive C for it.
            test::writeHostFile(tm.drive('C') / "IO.SYS", "io");
        }
    };

    // Returns false if the window is not exposed in time, so key clicks are sent only to a mapped
    // window.
    static bool shown(QWidget& w) {
        w.show();
        return QTest::qWaitForWindowExposed(&w);
    }

private slots:
    // The first Return presses the default Start button. Once the format succeeds, Close becomes
    // the default, so a second Return closes the dialog and the result stays FormatSucceeded.
    void enterStartsThenCloses() {
        Program p;
        FormatDialogModel model(p.st, 'A');
        frmFormat w(model, p.ui);
        QVERIFY(shown(w));
        QVERIFY(w.optSystem()->isChecked());
        QVERIFY(w.cmdStart()->isDefault());
        QTest::keyClick(&w, Qt::Key_Return);
        QCOMPARE(model.result(), static_cast<int>(FormatSucceeded));
        QVERIFY(platform::fileExists(p.tm.machine(), "A:\\IO.SYS"));
        QVERIFY(w.cmdClose()->isDefault());
        QVERIFY(!w.cmdStart()->isDefault());
        QTest::keyClick(&w, Qt::Key_Return);
        QVERIFY(!w.isVisible());
        QCOMPARE(model.result(), static_cast<int>(FormatSucceeded));
    }

    // Escape before any start closes the dialog with FormatCancelled and copies nothing to A.
    void escapeLeavesTheDiskette() {
        Program p;
        FormatDialogModel model(p.st, 'A');
        frmFormat w(model, p.ui);
        QVERIFY(shown(w));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(model.result(), static_cast<int>(FormatCancelled));
        QVERIFY(!platform::fileExists(p.tm.machine(), "A:\\IO.SYS"));
    }

    // The answers are queued before each click. Only OLD.TXT is on A, so the prompt counts 1 file
    // and 0 folders. No keeps the file and leaves Start usable, and Yes erases it and finishes the
    // format.
    void fullFormatChosenWithItsMnemonicOption() {
        Program p;
        test::writeHostFile(p.tm.drive('A') / "OLD.TXT", "old");
        FormatDialogModel model(p.st, 'A');
        frmFormat w(model, p.ui);
        QVERIFY(shown(w));
        w.optFull()->click();
        // The folder's contents are named first; No leaves them.
        p.ui.answer(Answer::No, "1 file(s) and 0 folder(s) will be erased.");
        w.cmdStart()->click();
        QVERIFY(platform::fileExists(p.tm.machine(), "A:\\OLD.TXT"));
        QVERIFY(w.cmdStart()->isEnabled());
        p.ui.answer(Answer::Yes, "1 file(s) and 0 folder(s) will be erased.");
        w.cmdStart()->click();
        p.ui.verifyDone();
        QCOMPARE(model.result(), static_cast<int>(FormatSucceeded));
        QVERIFY(!platform::fileExists(p.tm.machine(), "A:\\OLD.TXT"));
        QVERIFY(w.lblReport()->text().startsWith("Format complete."));
    }

    // Drive C is refused as not removable. Start is disabled and Close is the default from the
    // start, so Return closes the dialog with FormatNotAllowed.
    void refusedDriveOffersNoStart() {
        Program p;
        FormatDialogModel model(p.st, 'C');
        frmFormat w(model, p.ui);
        QVERIFY(shown(w));
        QVERIFY(!w.cmdStart()->isEnabled());
        QVERIFY(w.cmdClose()->isDefault());
        QVERIFY(w.lblReport()->text().contains("not a removable drive"));
        QTest::keyClick(&w, Qt::Key_Return);
        QVERIFY(!w.isVisible());
        QCOMPARE(model.result(), static_cast<int>(FormatNotAllowed));
    }
};

QTEST_MAIN(FormatDialogTest)
#include "format_dialog_test.moc"
