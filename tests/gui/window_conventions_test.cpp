// What every window owes the keyboard and the frame: one control per access key,
// a Tab order that follows the layout down to the OK and Cancel row, and a width
// that shows the whole title.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>
#include <QtTest>

#include <map>
#include <memory>
#include <optional>

#include "gui/frm_main.h"
#include "gui/qt_ui.h"
#include "gui/sample_windows.h"
#include "gui/support/when_modal.h"
#include "gui/window_fit.h"
#include "operations/backup.h"
#include "operations/main_window.h"
#include "operations/startup.h"
#include "settings/state.h"
#include "support/crontab_stand_in.h"
#include "support/temp_machine.h"

using namespace tess;
using namespace tess::gui;

namespace {

// The access key of a caption ("&Close" gives C), or 0.
QChar accessKey(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

// Controls of `window` that Alt+key reaches, by key: buttons, check boxes and
// options, labels with a buddy, frames, tabs. Hidden ones (another page) count not.
std::map<QChar, QStringList> accessKeys(QWidget* window) {
    std::map<QChar, QStringList> keys;
    auto note = [&](const QString& text, const QString& what) {
        if (QChar k = accessKey(text); !k.isNull()) keys[k] << what + " \"" + text + "\"";
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->window() != window) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) note(b->text(), b->objectName());
        if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) note(l->text(), l->objectName());
        if (auto* g = qobject_cast<QGroupBox*>(w)) note(g->title(), g->objectName());
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) note(t->tabText(i), QStringLiteral("tab"));
    }
    if (auto* bar = window->findChild<QMenuBar*>())
        for (QAction* a : bar->actions()) note(a->text(), QStringLiteral("menu"));
    return keys;
}

QString clashes(const std::map<QChar, QStringList>& keys) {
    QStringList out;
    for (const auto& [key, owners] : keys)
        if (owners.size() > 1) out << QStringLiteral("Alt+%1: %2").arg(key, owners.join(QStringLiteral(", ")));
    return out.join(QStringLiteral("; "));
}

// Focusable controls in Tab order, from the window's first.
QList<QWidget*> tabChain(QWidget* window) {
    QList<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (chain.contains(w)) break;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window) && w->window() == window)
            chain << w;
    }
    return chain;
}

// The sample windows on a throw-away machine, with a crontab and home of their own.
struct SampleSet {
    test::TempMachine tm;
    test::CrontabStandIn cron{tm.root() / "cron"};
    test::TemporaryHome home{tm.root()};
    SampleWindows samples;
};

// What Tab should reach in a window (its chain, taken once it shows) and the stops
// Tab really makes from the first of them (a group of options is one stop), twice round.
struct TabWalk {
    QList<QWidget*> chain;
    QList<QWidget*> stops;
};

// Shows and activates w and walks its Tab chain; nullopt when w never became active.
std::optional<TabWalk> walkTabs(QWidget* w) {
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w)) return std::nullopt;
    TabWalk walk{tabChain(w), {}};
    if (!walk.chain.isEmpty()) walk.chain.first()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 2 * walk.chain.size() + 2; ++i) {
        QWidget* f = QApplication::focusWidget();
        if (!f) break;
        walk.stops << f;
        QTest::keyClick(f, Qt::Key_Tab);
    }
    return walk;
}

// A program on a throw-away machine for the main window.
struct MainProgram {
    test::TempMachine tm;
    QtUi ui;
    std::unique_ptr<ProgramState> st;
    std::unique_ptr<MainWindow> model;
    std::unique_ptr<frmMain> window;
    MainProgram() {
        st = std::make_unique<ProgramState>(tm.machine(), ui);
        if (!startUp(*st)) qFatal("start-up failed");
        model = std::make_unique<MainWindow>(*st);
        New_Name(*st);
        model->FillList();
        window = std::make_unique<frmMain>(*model, ui);
    }
};

}  // namespace

class WindowConventionsTest : public QObject {
    Q_OBJECT
private slots:
    void everyAccessKeyReachesOneControl();
    void tabEndsWithTheButtonRow();
    void titlesAreNotCut();
    void messageLinesAreNotRewrapped();
    void everyControlHasAnAccessibleName();
    void tabReachesEveryControl();
};

void WindowConventionsTest::everyAccessKeyReachesOneControl() {
    SampleSet set;
    SampleWindows& samples = set.samples;
    QStringList faults;
    for (const auto& [name, w] : samples.windows())
        if (QString c = clashes(accessKeys(w)); !c.isEmpty()) faults << name + ": " + c;

    MainProgram p;
    p.window->show();
    if (QString c = clashes(accessKeys(p.window.get())); !c.isEmpty()) faults << "frmMain: " + c;
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void WindowConventionsTest::tabEndsWithTheButtonRow() {
    SampleSet set;
    SampleWindows& samples = set.samples;
    QStringList faults;
    for (const auto& [name, w] : samples.windows()) {
        if (!qobject_cast<QDialog*>(w)) continue;
        const auto walk = walkTabs(w);
        if (!walk) {
            faults << name + ": not active";
            continue;
        }
        const QList<QWidget*>& stops = walk->stops;
        auto top = [&](QWidget* c) { return c->mapTo(w, QPoint(0, 0)).y(); };
        int bottom = -1;
        for (QWidget* c : stops)
            if (qobject_cast<QPushButton*>(c)) bottom = std::max(bottom, top(c));
        auto inRow = [&](QWidget* c) { return qobject_cast<QPushButton*>(c) && std::abs(top(c) - bottom) < 8; };
        QStringList order;
        for (QWidget* c : stops) order << c->objectName();
        if (qEnvironmentVariableIsSet("SHOW_TABS")) qDebug() << name << order;
        // Once in the button row, the next stop that is not in it starts the round
        // again: the top of the window, above every other stop.
        for (int i = 1; i < stops.size(); ++i) {
            if (!inRow(stops[i - 1]) || inRow(stops[i])) continue;
            for (QWidget* c : stops)
                if (!inRow(c) && top(c) < top(stops[i]) - 8 && stops.indexOf(c) != -1)
                    faults << name + ": after the buttons " + stops[i]->objectName() + ", below " + c->objectName() +
                                  " (" + order.join(QLatin1Char(',')) + ")";
            break;
        }
        // Left to right within the row; from the last button Tab may wrap to the first.
        int wraps = 0;
        for (int i = 1; i < stops.size() && stops[i] != stops[0]; ++i)
            if (inRow(stops[i - 1]) && inRow(stops[i]) && stops[i]->x() < stops[i - 1]->x()) ++wraps;
        const bool onlyButtons = std::all_of(stops.begin(), stops.end(), inRow);
        if (wraps > (onlyButtons ? 1 : 0)) faults << name + ": the buttons go right to left";
        w->hide();
    }
    faults.removeDuplicates();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void WindowConventionsTest::titlesAreNotCut() {
    SampleSet set;
    SampleWindows& samples = set.samples;
    QStringList faults;
    for (const auto& [name, w] : samples.windows()) {
        if (!qobject_cast<QDialog*>(w) || w->windowTitle().isEmpty()) continue;
        w->show();
        QApplication::processEvents();
        w->adjustSize();
        const int smallest = std::max(w->minimumWidth(), w->minimumSizeHint().width());
        if (w->width() < titleRoom(*w) || smallest < titleRoom(*w))
            faults << QStringLiteral("%1 \"%2\": %3 (at least %4) for %5").arg(name, w->windowTitle()).arg(w->width()).arg(smallest).arg(titleRoom(*w));
        w->hide();
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void WindowConventionsTest::messageLinesAreNotRewrapped() {
    QtUi ui;
    const std::string line1 = "Not saving the password will require you to remember your password when";
    const std::string line2 = "you restore, and will not be used the next time you start Tessaron.";
    int lines = 0, titleWidth = 0, needed = 0;
    test::whenModal<QMessageBox>([&](QMessageBox* box) {
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const QFontMetrics fm(label->font());
        // As many lines as the text has: none of them broken again.
        lines = label->height() / fm.lineSpacing();
        titleWidth = box->width();
        needed = titleRoom(*box);
        box->button(QMessageBox::No)->click();
    });
    ui.message(line1 + "\n" + line2, "Password Warning", Buttons::YesNo, Icon::Exclamation);
    QCOMPARE(lines, 2);
    QVERIFY(titleWidth >= needed);
}

void WindowConventionsTest::everyControlHasAnAccessibleName() {
    SampleSet set;
    SampleWindows& samples = set.samples;
    MainProgram p;
    std::vector<std::pair<QString, QWidget*>> windows = samples.windows();
    windows.emplace_back(QStringLiteral("frmMain"), p.window.get());
    QStringList faults;
    for (const auto& [name, w] : windows) {
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (!(c->focusPolicy() & Qt::TabFocus) || !c->isVisibleTo(w) || c->window() != w) continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
            if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
                faults << name + ": " + c->metaObject()->className() + " " + c->objectName();
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// Every control that takes the keyboard focus is reached by Tab alone, in every
// window: a control left out of the chain can only be used with the mouse.
void WindowConventionsTest::tabReachesEveryControl() {
    SampleSet set;
    SampleWindows& samples = set.samples;
    MainProgram p;
    std::vector<std::pair<QString, QWidget*>> windows = samples.windows();
    windows.emplace_back(QStringLiteral("frmMain"), p.window.get());
    QStringList faults;
    for (const auto& [name, w] : windows) {
        const auto walk = walkTabs(w);
        if (!walk) {
            faults << name + ": not active";
            continue;
        }
        const QList<QWidget*>& wanted = walk->chain;
        const QSet<QWidget*> stops(walk->stops.begin(), walk->stops.end());
        auto reached = [&](QWidget* c) {
            for (QWidget* s : stops)
                if (s == c || c->isAncestorOf(s) || s->focusProxy() == c || c->focusProxy() == s) return true;
            // Tab stops once in a group of options: at the checked one.
            if (auto* r = qobject_cast<QRadioButton*>(c); r && r->autoExclusive())
                for (QRadioButton* other : r->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                    if (stops.contains(other)) return true;
            return false;
        };
        for (QWidget* c : wanted)
            if (!reached(c)) faults << name + ": " + c->metaObject()->className() + " " + c->objectName();
        w->hide();
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(WindowConventionsTest)
#include "window_conventions_test.moc"
