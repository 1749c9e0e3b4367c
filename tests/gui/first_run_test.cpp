// Wiring of the first-start page: Enter saves the machine and closes the page,
// Escape leaves machine.ini as it was.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "gui/frm_first_run.h"
#include "gui/qt_ui.h"
#include "operations/first_run.h"
#include "support/temp_machine.h"

using namespace tess;
using namespace tess::gui;

// Drives the first-start page through real key presses and then checks machine.ini on disk. Escape
// has to leave no file behind, and Enter has to write one that holds the drives the user typed.
class FirstRunTest : public QObject {
    Q_OBJECT
private slots:
    void enterSavesAndEscapeLeavesTheMachineAlone();
};

void FirstRunTest::enterSavesAndEscapeLeavesTheMachineAlone() {
    test::TempMachine tm;
    const auto prog = tm.root() / "fresh";
    // The program folder exists but is empty, so neither page starts from an existing machine.ini.
    std::filesystem::create_directories(prog);
    QtUi ui;

    {
        // Each block builds its own model and page, so the second run starts from the state the
        // Escape run left, which is still no machine.ini.
        FirstRunModel model(ui, prog);
        frmFirstRun page(model, ui);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The focus starts in the system box, so the typing below lands there.
        QCOMPARE(QApplication::focusWidget(), page.txtSystem());
        page.txtSystem()->setText(QString::fromStdString(tm.drive('C').string()));
        // Escape rejects the page even after a path has been typed, and nothing is written.
        QTest::keyClick(page.txtSystem(), Qt::Key_Escape);
        QCOMPARE(page.result(), int(QDialog::Rejected));
        QVERIFY(!std::filesystem::exists(prog / "machine.ini"));
    }
    {
        FirstRunModel model(ui, prog);
        frmFirstRun page(model, ui);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // These defaults are shown before the user types anything.
        QCOMPARE(page.txtWindows()->text(), QString("C:\\WINDOWS"));
        QCOMPARE(page.txtMachine()->text(), QString("C:\\TESSARON"));
        QVERIFY(page.findChild<QLabel*>("lblDriveYNote")->text().startsWith("Drive Y:"));
        QTest::keyClicks(page.txtSystem(), QString::fromStdString(tm.drive('C').string()));
        QTest::keyClicks(page.txtFloppy(), QString::fromStdString(tm.drive('A').string()));
        // Return in the floppy box reaches the page's default action, which saves the machine and
        // accepts the page.
        QTest::keyClick(page.txtFloppy(), Qt::Key_Return);
        QCOMPARE(page.result(), int(QDialog::Accepted));
        const std::string ini = test::readHostFile(prog / "machine.ini");
        // Lines end in CRLF, and drive A is saved with its host folder and marked removable.
        QVERIFY2(ini.find("\r\nA = " + tm.drive('A').string() + ", removable\r\n") != std::string::npos, ini.c_str());
        QVERIFY2(ini.find("\r\nProgramFolder = C:\\TESSARON\r\n") != std::string::npos, ini.c_str());
    }
}

QTEST_MAIN(FirstRunTest)
#include "first_run_test.moc"
