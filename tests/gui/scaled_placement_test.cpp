// A stored placement on a screen drawn at twice the size: the main window comes
// back whole on the screen, its minimum size giving way where the screen is
// smaller than it.

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <memory>

#include "gui/frm_main.h"
#include "operations/backup.h"
#include "operations/main_window.h"
#include "operations/startup.h"
#include "settings/state.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

using namespace tess;

class ScaledPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void storedPlacementKeepsTheWholeWindowOnTheScreen();
};

void ScaledPlacementTest::storedPlacementKeepsTheWholeWindowOnTheScreen() {
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Stored on a large screen at normal size: too big, too far right, or both.
    for (const char* stored : {"1500,1500,27000,18000,0", "30000,900,9000,7000,0", "-3000,-3000,4000,4000,0"}) {
        test::TempMachine tm;
        test::ScriptedUi ui;
        ProgramState st(tm.machine(), ui);
        QVERIFY(startUp(st));
        st.ini.write("Settings", "Main", std::string(stored));
        MainWindow model(st);
        New_Name(st);
        model.FillList();
        gui::frmMain w(model, ui);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY_WITH_TIMEOUT(screen.contains(w.frameGeometry()), 2000);
        const QRect r = w.frameGeometry();
        QVERIFY2(screen.contains(r), qPrintable(QStringLiteral("%1: %2,%3 %4x%5 on %6x%7")
                                                    .arg(stored)
                                                    .arg(r.x())
                                                    .arg(r.y())
                                                    .arg(r.width())
                                                    .arg(r.height())
                                                    .arg(screen.width())
                                                    .arg(screen.height())));
    }
}

int main(int argc, char** argv) {
    // Before the application exists, so that every window is drawn at twice the size.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    ScaledPlacementTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "scaled_placement_test.moc"
