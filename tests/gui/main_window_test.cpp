// The main window's wiring: toolbar buttons, menu items, keys, tabs and headers
// reach their commands; the busy state refuses a second command and turns
// closing into the Cancel question; an unattended run happens inside the window.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QScreen>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "gui/frm_first_run.h"
#include "gui/frm_main.h"
#include "gui/support/when_modal.h"
#include "operations/backup.h"
#include "operations/command_line_args.h"
#include "operations/main_window.h"
#include "operations/startup.h"
#include "dialogs/options_dialog.h"
#include "settings/catalogue.h"
#include "settings/state.h"
#include "support/crontab_stand_in.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"
#include "util/res.h"
#include "util/string_ids.h"

using namespace tess;
using tess::gui::frmMain;
using tess::gui::ToolButton;
namespace fs = std::filesystem;

namespace {

// Records the URLs the help commands open instead of starting a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Filled in the order the handler is called, so the checks below index it by position: the
    // first help command lands at 0, the next at 1.
    QList<QUrl> urls;
public slots:
    // QDesktopServices::setUrlHandler calls the method named "open" on the receiver with the QUrl,
    // so this must stay a slot with exactly this name and signature.
    void open(const QUrl& u) { urls.push_back(u); }
};

// Builds a whole program on a temporary machine for one test: system files on drive C, start-up,
// backup and archiver folders, the model, then the window with its two command hooks wrapped so
// the test can see what ran. Each test makes its own and drops it at the end.
struct Program {
    test::TempMachine tm;
    test::ScriptedUi ui;
    std::unique_ptr<ProgramState> st;
    std::unique_ptr<MainWindow> model;
    std::unique_ptr<frmMain> window;
    // Each entry is the command and argument handed to done; the tests clear it before acting and
    // read back() afterwards.
    std::vector<std::pair<MainCommand, int>> ran;   // commands that ran
    // Commands the window handled itself, recorded in the order they arrived.
    std::vector<MainCommand> windowPart;            // handed to the window

    // Steps run in a fixed order: files first, then start-up, then option overrides, then the
    // model, the first name and the command line, the list, and the window last, since each part
    // reads what the earlier ones set up.
    explicit Program(const std::string& commandLine = {}) {
        // Each system file gets a text that names its own path, so a restored or archived copy can
        // be told apart from the others.
        for (const char* f : {"c/WINDOWS/SYSTEM.DAT", "c/WINDOWS/USER.DAT", "c/WINDOWS/WIN.INI",
                              "c/WINDOWS/SYSTEM.INI", "c/AUTOEXEC.BAT", "c/CONFIG.SYS", "c/MSDOS.SYS"})
            tm.write(f, std::string("[contents of ") + f + "]\r\n");
        // Puts a file in C:\LHA, the folder PathLha is pointed at below.
        tm.write("c/LHA/LHA.EXE", "stand-in");
        fs::create_directories(tm.drive('C') / "BAK");
        st = std::make_unique<ProgramState>(tm.machine(), ui);
        // The DOS tool folder is found next to the executable that TESSARON_EXE names.
        st->dosToolPath = fs::path(TESSARON_EXE).parent_path() / "tessaron-dos";
        // qFatal ends the whole test process, not just the current test, because nothing below can
        // work without start-up.
        if (!startUp(*st)) qFatal("start-up failed");
        // Set after startUp so they replace whatever start-up loaded.
        st->opt.paths[PathBak] = st->opt.paths[PathCust] = "C:\\BAK\\";
        st->opt.paths[PathLha] = "C:\\LHA\\";
        st->opt.compType = CompressionType::Lha;
        // Built after the options are overridden, because MainWindow is given the whole state.
        model = std::make_unique<MainWindow>(*st);
        // Gives the name box its first proposed name, which the Enter tests expect to see in the
        // question as 'Backup00' before any backup exists.
        New_Name(*st);
        // Read before the list and the window are built, so /s, /b and /d are already in the state
        // when the window first activates.
        if (!commandLine.empty()) readCommandLine(*st, commandLine);
        // The model's list is filled before frmMain is constructed over it.
        model->FillList();
        window = std::make_unique<frmMain>(*model, ui);
        // The old handler is copied out first and captured by value; the new lambda records the
        // command and then calls that copy, so the window behaves as before. Capturing the member
        // itself would make the lambda call itself.
        auto done = window->commands().done;
        // Captures this, so a Program must stay where it was built; the tests only ever use it as
        // a local.
        window->commands().done = [this, done](MainCommand c, int a) {
            ran.emplace_back(c, a);
            done(c, a);
        };
        // Same wrapping as for done, for the commands the window handles itself.
        auto part = window->commands().windowCommand;
        window->commands().windowCommand = [this, part](MainCommand c, int a) {
            windowPart.push_back(c);
            part(c, a);
        };
    }
    // The window is destroyed before the model, and both before st, ui and tm, because frmMain
    // holds the model and the UI by reference.
    ~Program() {
        window.reset();
        model.reset();
    }
    // Shows the window and lets its first activation run.
    void show() {
        window->showPlaced();
        // An unattended run can start minimised, and a minimised window is never exposed, so
        // either state is accepted.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()) || window->isMinimized());
        // The short wait lets the queued first activation run before the test goes on.
        QTest::qWait(20);
    }
    // Searches depth first through submenus and compares whole texts, & markers included. It
    // returns the first match or nullptr, and most callers call trigger() straight on the result,
    // so a renamed item crashes the test.
    QAction* menuItem(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions()) {
            if (a->text() == text) return a;
            if (a->menu())
                if (QAction* sub = menuItem(a->menu(), text)) return sub;
        }
        return nullptr;
    }
    // Counts the catalogue's records through order, the list the tests also use to reach the
    // newest record at index 0.
    int backups() const { return static_cast<int>(st->cat.order.size()); }
};

}  // namespace

// QTest runs each private slot in declaration order; every slot builds its own Program, so no
// state carries over between them.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void everyControlReachesItsCommand();
    void headerClicksSortAndDrawTheArrow();
    void busyRefusesCommandsAndClosingAsksToCancel();
    void f2RenamesInPlace();
    void popupMenuFollowsTheSelection();
    void unattendedRunHappensInTheWindowAndCloses();
    void countdownInTheCaptionEndsWithEsc();
    void restoringTheWindowDuringTheRunShowsTheStatus();
    void enterNeverBacksUpUnaskedAndFocusComesBack();
    void popupMenuShowsHintsAndOpensFromTheKeyboard();
    void minimisedRunKeepsTheStoredView();
    void ninetyNineGroupsWithAmpersandsInTheDropDown();
    void describingTheMachineAgainClosesToStartAgain();
};

// The cases run one after another on the same window and share its state: the drop-down's backup
// adds a second row, the View items flip settings that are checked near the end, and Lock marks
// one of the two records.
void MainWindowTest::everyControlReachesItsCommand() {
    Program p;
    p.show();
    UrlCatcher catcher;
    // Routes file: URLs to the catcher so the help commands record a URL instead of opening a
    // browser; the handler is removed again at the end.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    p.tm.write("manual/index.html", "<html></html>");
    p.tm.write("manual/main.html", "<html></html>");
    p.window->manualFolders = {(p.tm.root() / "manual").string()};
    // Tells the window that a browser is there, so the help commands go on and open the page.
    p.window->htmlViewer = [] { return true; };
    frmMain& w = *p.window;
    // Kept so the check near the end can confirm that the menu case flipped it exactly once.
    const bool toolbarText = p.st->opt.view.toolbarText;

    // A real backup through the toolbar, so the list has a row for the rest.
    w.toolAction(ToolButton::Backup)->trigger();
    QCOMPARE(p.backups(), 1);
    QCOMPARE(w.list()->topLevelItemCount(), 1);

    // Answers are queued in the order the cases below raise their questions: toolbar delete,
    // toolbar restore and rescue here, then the loop adds key Delete, key Enter and double-click.
    p.ui.answer(Answer::No, "");
    p.ui.answer(Answer::No, "Restore the following");
    p.ui.answer(Answer::Cancel, "To create a Tessaron Rescue Disk");
    for (const char* q : {"", "Restore the following", "Restore the following"}) p.ui.answer(Answer::No, q);
    // The options dialog reads the schedule as it opens: stand-ins only.
    test::CrontabStandIn cron(p.tm.root() / "cron");
    // Both objects live until the end of the test, so they also cover the options case in the
    // table below.
    test::TemporaryHome home(p.tm.root());
    int optionsOpened = 0;
    // Counts the openings and returns false every time; the count is later checked to be exactly
    // one.
    p.ui.onOptionsDialog = [&](OptionsDialogModel&) {
        ++optionsOpened;
        return false;
    };

    using C = MainCommand;
    // what becomes the failure message, act performs one user action, and expect and arg are the
    // command and argument it must end with.
    struct Case {
        const char* what;
        std::function<void()> act;
        C expect;
        int arg;
    };
    // The arguments show the mapping: tab index 1 gives Tab 2 and tab 0 gives Tab 1, header
    // section 1 gives ColumnClick 2, and the third drop-down action (index 2) gives SelectEntry 3.
    const std::vector<Case> cases = {
        {"toolbar options", [&] { w.toolAction(ToolButton::Options)->trigger(); }, C::Options, 0},
        {"toolbar delete", [&] { w.toolAction(ToolButton::Delete)->trigger(); }, C::Delete, 0},
        {"toolbar restore", [&] { w.toolAction(ToolButton::Restore)->trigger(); }, C::Restore, 0},
        {"toolbar rescue", [&] { w.toolAction(ToolButton::Rescue)->trigger(); }, C::Rescue, 0},
        {"toolbar help", [&] { w.toolAction(ToolButton::Help)->trigger(); }, C::HelpTopics, 0},
        {"drop-down system files", [&] { w.selectMenu()->actions()[2]->trigger(); }, C::SelectEntry, 3},
        {"menu sort by name", [&] { p.menuItem(w.viewMenu(), "By &Name (Asc)")->trigger(); }, C::SortBy, 0},
        {"menu toolbar text", [&] { p.menuItem(w.viewMenu(), "Toolbar &Text")->trigger(); }, C::ViewToolbarText, 0},
        {"menu flat buttons", [&] { p.menuItem(w.viewMenu(), "&Flat Buttons")->trigger(); }, C::ViewFlatButtons, 0},
        {"menu status bar", [&] { p.menuItem(w.viewMenu(), "St&atus Bar")->trigger(); }, C::ViewStatusBar, 0},
        {"menu lock", [&] { p.menuItem(w.actionMenu(), "&Lock")->trigger(); }, C::Lock, 0},
        {"menu backup custom", [&] { p.menuItem(w.actionMenu(), "&Custom Files")->trigger(); }, C::BackupFiles, 3},
        {"menu about", [&] { p.menuItem(w.helpMenu(), "&About...")->trigger(); }, C::About, 0},
        {"menu overview", [&] { p.menuItem(w.helpMenu(), "&Overview...")->trigger(); }, C::HelpOverview, 0},
        {"key delete", [&] { QTest::keyClick(w.list(), Qt::Key_Delete); }, C::Delete, 0},
        {"key enter", [&] { QTest::keyClick(w.list(), Qt::Key_Return); }, C::Restore, 0},
        {"tab system", [&] { w.tabs()->setCurrentIndex(1); }, C::Tab, 2},
        {"tab all", [&] { QTest::mouseClick(w.tabs(), Qt::LeftButton, {}, w.tabs()->tabRect(0).center()); }, C::Tab, 1},
        {"header date", [&] { emit w.list()->header()->sectionClicked(1); }, C::ColumnClick, 2},
        {"double-click", [&] {
             // Double-clicks the first row; by this point there are two.
             QTreeWidgetItem* item = w.list()->topLevelItem(0);
             emit w.list()->itemDoubleClicked(item, 0);
         }, C::Restore, 0},
    };
    // Only the last recorded command is compared, so an action that first runs helper commands
    // still passes if its final command matches.
    for (const Case& c : cases) {
        p.ran.clear();
        c.act();
        QVERIFY2(!p.ran.empty(), c.what);
        // Compared as int, so a mismatch is printed as the two numbers.
        QCOMPARE(static_cast<int>(p.ran.back().first), static_cast<int>(c.expect));
        QCOMPARE(p.ran.back().second, c.arg);
    }
    p.ui.verifyDone();
    // Topics opens the main window's page, the overview the contents.
    QCOMPARE(catcher.urls.size(), 2);
    QCOMPARE(catcher.urls[0].toLocalFile(), QString::fromStdString((p.tm.root() / "manual" / "main.html").string()));
    QCOMPARE(catcher.urls[1].toLocalFile(), QString::fromStdString((p.tm.root() / "manual" / "index.html").string()));
    QCOMPARE(optionsOpened, 1);
    // Counts every Ok-only message, so other notices may be included too; at least one must be
    // there for About.
    int notices = 0;  // About
    for (const Message& m : p.ui.messages) notices += m.buttons == Buttons::Ok ? 1 : 0;
    QVERIFY(notices >= 1);
    // Without the page the user is told which one is missing.
    fs::remove(p.tm.root() / "manual" / "index.html");
    const std::size_t before = p.ui.messages.size();
    p.menuItem(w.helpMenu(), "&Overview...")->trigger();
    QCOMPARE(catcher.urls.size(), 2);
    QCOMPARE(p.ui.messages.size(), before + 1);
    QVERIFY(p.ui.messages.back().text.find("index.html") != std::string::npos);
    // F1 opens the page of the window that has it.
    QTest::keyClick(w.list(), Qt::Key_F1);
    QCOMPARE(catcher.urls.size(), 3);
    QCOMPARE(catcher.urls[2].toLocalFile(), QString::fromStdString((p.tm.root() / "manual" / "main.html").string()));
    // With no browser to show it, the page is named in a message instead.
    p.window->htmlViewer = [] { return false; };
    QTest::keyClick(w.list(), Qt::Key_F1);
    QCOMPARE(catcher.urls.size(), 3);
    QCOMPARE(p.ui.messages.size(), before + 2);
    QVERIFY(p.ui.messages.back().text.find("No web browser") == 0);
    QVERIFY(p.ui.messages.back().text.find((p.tm.root() / "manual" / "main.html").string()) != std::string::npos);
    // The state the View and Action cases left behind: the status bar is hidden, the toolbar text
    // is flipped, and one of the two records is locked. Either record is accepted, because the
    // lock applied to whichever row was current.
    QVERIFY(!w.statusBar()->isVisible());
    QCOMPARE(p.st->opt.view.toolbarText, !toolbarText);
    QVERIFY(p.st->cat.records[p.st->cat.order[0]].Lock || p.st->cat.records[p.st->cat.order[1]].Lock);
    QCOMPARE(p.backups(), 2);  // the toolbar's and the drop-down's

    // Enter in the name box makes a backup under that name, once asked.
    p.ui.answer(Answer::Yes, "Backup to:  'Backup02Typed'");
    QTest::keyClicks(w.nameBox(), "Typed");
    QTest::keyClick(w.nameBox(), Qt::Key_Return);
    p.ui.verifyDone();
    QCOMPARE(p.backups(), 3);
    // The new record is expected at the front of cat.order.
    QCOMPARE(QString::fromStdString(p.st->cat.records[p.st->cat.order[0]].Desc), QStringLiteral("Backup02Typed"));

    // Exit closes, and the view is saved.
    p.st->opt.saveOnExit = true;
    w.toolAction(ToolButton::Exit)->trigger();
    QVERIFY(!w.isVisible());
    QCOMPARE(QString::fromStdString(p.st->ini.readText("View", "MainLVSort", "")), QStringLiteral("2"));
    QVERIFY(!p.st->ini.readText("Settings", "Main", "").empty());
    QDesktopServices::unsetUrlHandler("file");
}

void MainWindowTest::headerClicksSortAndDrawTheArrow() {
    Program p;
    p.show();
    frmMain& w = *p.window;
    // Made oldest to newest as beta, Alpha, gamma, so date order and name order differ and each
    // step's expected row order shows which key was used.
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        p.st->main.bakDesc = name;
        QVERIFY(p.window->commands().run(MainCommand::BackupFiles, 2));
    }
    // Joins one column's texts over all rows, top to bottom, with commas.
    auto column = [&](int c) {
        QStringList out;
        for (int i = 0; i < w.list()->topLevelItemCount(); ++i) out << w.list()->topLevelItem(i)->text(c);
        return out.join(',');
    };
    // Reads the arrow icon name stored under UserRole in header columns 0 to 2; a column without
    // an arrow gives an empty entry.
    auto arrows = [&] {
        QStringList out;
        for (int c = 0; c < 3; ++c) out << w.list()->headerItem()->data(c, Qt::UserRole).toString();
        return out.join(',');
    };
    QHeaderView* header = w.list()->header();
    auto click = [&](int section) { emit header->sectionClicked(section); };
    // Each click is checked against the row order and the arrows. Name sorts ascending on its
    // first click, while Date starts newest first (gamma,Alpha,beta) and flips to oldest first on
    // the next click.
    struct Step {
        int section;
        const char* names;
        const char* arrows;
    } steps[] = {
        {0, "Alpha,beta,gamma", "arrow-up,,"},      // first click on Name: ascending
        {0, "gamma,beta,Alpha", "arrow-down,,"},    // again: descending
        {1, "gamma,Alpha,beta", ",arrow-down,"},    // first click on Date: newest first
        {1, "beta,Alpha,gamma", ",arrow-up,"},      // again: oldest first
    };
    for (const Step& s : steps) {
        click(s.section);
        QCOMPARE(column(0), QString::fromLatin1(s.names));
        QCOMPARE(arrows(), QString::fromLatin1(s.arrows));
    }
    // The View > Sort check marks follow.
    QAction* dateAsc = p.menuItem(w.viewMenu(), "By &Date (Asc)");
    QVERIFY(dateAsc && dateAsc->isChecked());
}

void MainWindowTest::busyRefusesCommandsAndClosingAsksToCancel() {
    Program p;
    p.show();
    frmMain& w = *p.window;
    // Used by the w.close() inside the probe below; No lets the backup go on.
    p.ui.answer(Answer::No, "Are you sure you want to cancel?");
    int probes = 0;
    bool disabled = true, visible = true;
    // Called while the backup is running; the counter limits the probing to the first call, so the
    // backup is not disturbed again.
    p.ui.onEvents = [&] {
        if (probes++ != 0) return;
        disabled = !w.list()->isEnabled() && !w.nameBox()->isEnabled() &&
                   !w.toolAction(ToolButton::Delete)->isEnabled() && !p.menuItem(w.viewMenu(), "By &Name (Asc)")->isEnabled();
        // Whatever still gets through is refused.
        w.toolAction(ToolButton::Backup)->trigger();
        p.menuItem(w.viewMenu(), "By &Name (Asc)")->trigger();
        p.menuItem(w.actionMenu(), "&System Files")->trigger();
        QTest::keyClick(w.nameBox(), Qt::Key_Return);
        w.tabs()->setCurrentIndex(2);
        emit w.list()->header()->sectionClicked(0);
        // Closing while busy asks the cancel question instead of closing.
        w.close();  // asks, and No keeps the backup running
        visible = w.isVisible();
    };
    // Returns only after the backup has finished, with all the probing done inside it.
    w.toolAction(ToolButton::Backup)->trigger();
    p.ui.onEvents = nullptr;
    p.ui.verifyDone();
    QVERIFY(probes > 0);
    QVERIFY(disabled);
    QVERIFY(visible);
    // Only the first backup reached done; none of the commands tried while busy was recorded as
    // run.
    QCOMPARE(p.ran.size(), size_t{1});
    QCOMPARE(p.backups(), 1);
    // The tab change and the header click made during the run left the filter and the sort as they
    // were.
    QCOMPARE(p.model->listFilter(), ListFilter::All);
    QCOMPARE(p.model->sortColumn(), static_cast<int>(SortDate));
    // The first message recorded is the question that close asked.
    QCOMPARE(p.ui.messages.front().title, std::string("Cancel Processing"));
    QVERIFY(w.list()->isEnabled());
    // The caption is back to the plain program name once the run is over.
    QCOMPARE(w.windowTitle(), QStringLiteral("Tessaron"));

    // Yes cancels the running backup: no record.
    p.ui.answer(Answer::Yes, "Are you sure you want to cancel?");
    probes = 0;
    p.ui.onEvents = [&] {
        if (probes++ == 0) w.close();
    };
    w.toolAction(ToolButton::Backup)->trigger();
    p.ui.onEvents = nullptr;
    p.ui.verifyDone();
    QCOMPARE(p.backups(), 1);
    // Cancelling keeps the window open; only the next close, made when nothing is running, hides
    // it.
    QVERIFY(w.isVisible());
    w.close();
    QVERIFY(!w.isVisible());
}

void MainWindowTest::f2RenamesInPlace() {
    Program p;
    p.show();
    frmMain& w = *p.window;
    // Makes a backup with no question asked, so the list has one row to rename.
    QVERIFY(p.window->commands().run(MainCommand::BackupFiles, 2));
    w.list()->setFocus();
    QTest::keyClick(w.list(), Qt::Key_F2);
    // F2 opens the editor through the event loop, so the test waits until the QLineEdit exists.
    QTRY_VERIFY(w.list()->findChild<QLineEdit*>());
    auto* editor = w.list()->findChild<QLineEdit*>();
    editor->setText("Before the update");
    QTest::keyClick(editor, Qt::Key_Return);
    // The edit ends through the event loop.
    QTRY_COMPARE(QString::fromStdString(p.st->cat.records[p.st->cat.order[0]].Desc),
                 QStringLiteral("Before the update"));
    QCOMPARE(w.list()->topLevelItem(0)->text(0), QStringLiteral("Before the update"));
}

void MainWindowTest::popupMenuFollowsTheSelection() {
    Program p;
    p.show();
    frmMain& w = *p.window;
    {
        // Kept in its own block so this first menu is destroyed before the next one is built.
        auto menu = w.buildRestorePopup();  // empty list: What's This and Sort only
        QStringList shown;
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator()) shown << a->text();
        QCOMPARE(shown.join('|'), QStringLiteral("&What's This?|&Sort"));
    }
    QVERIFY(p.window->commands().run(MainCommand::BackupFiles, 2));
    auto menu = w.buildRestorePopup();
    QStringList shown;
    for (QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator()) shown << a->text();
    QCOMPARE(shown.join('|'), QStringLiteral("&Restore|Re&name|&Delete|&Lock|&Sort|&Properties..."));
    // The Program writes no Protocol.ini on drive C, so its entry is shown but disabled.
    QAction* protocol = p.menuItem(menu.get(), "Protocol.ini");
    QVERIFY(protocol && !protocol->isEnabled());  // not on this machine
    QCOMPARE(protocol->statusTip(), QStringLiteral(" - not available - "));
    // Declining leaves restoreChoice at 0, while the command and its argument are still recorded.
    p.ui.answer(Answer::No, "Restore  'Win.ini'  from");
    p.menuItem(menu.get(), "Win.ini")->trigger();
    p.ui.verifyDone();
    QCOMPARE(p.ran.back().first, MainCommand::PopupRestore);
    QCOMPARE(p.ran.back().second, 6);
    QCOMPARE(p.st->main.restoreChoice, 0);
}

void MainWindowTest::unattendedRunHappensInTheWindowAndCloses() {
    // /s followed by a description makes one minimised, unattended backup under that name.
    Program p("/s Nightly run");
    p.show();
    QVERIFY(p.window->isMinimized());
    // A real backup runs here, so the wait gets up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(p.window->unattendedOutcome().has_value(), 30000);
    QCOMPARE(static_cast<int>(*p.window->unattendedOutcome()), static_cast<int>(RunOutcome::Made));
    QCOMPARE(p.backups(), 1);
    QCOMPARE(QString::fromStdString(p.st->cat.records[p.st->cat.order[0]].Desc), QStringLiteral("Nightly run"));
    QTRY_VERIFY(!p.window->isVisible());  // a minimised run closes the program
}

void MainWindowTest::countdownInTheCaptionEndsWithEsc() {
    // /d5 starts a five-second countdown in the caption before the backup.
    Program p("/b /d5");  // no backup yet, so one is due
    // The countdown runs inside the window's first activation, so it is watched
    // from a timer: every caption it shows, and Esc once the first second has gone.
    QStringList captions;
    bool minimised = true;
    QTimer watch;
    // Records each caption once while it stays the same, and notes whether the window was
    // minimised at every tick. Esc goes out as soon as the "4 sec" caption appears, so "3 sec"
    // must never show and no backup is made.
    connect(&watch, &QTimer::timeout, [&] {
        const QString t = p.window->windowTitle();
        if (captions.isEmpty() || captions.back() != t) captions << t;
        minimised = minimised && p.window->isMinimized();
        if (t.startsWith(QStringLiteral("4 sec"))) QTest::keyClick(p.window.get(), Qt::Key_Escape);
    });
    // Started before show, so the captions are polled from the first activation on.
    watch.start(20);
    p.show();
    QTRY_VERIFY_WITH_TIMEOUT(p.window->unattendedOutcome().has_value(), 10000);
    watch.stop();
    QVERIFY(minimised);
    QVERIFY2(captions.contains(QStringLiteral("5 sec until backup, [Esc] to cancel")), qPrintable(captions.join('|')));
    QVERIFY2(captions.contains(QStringLiteral("4 sec until backup, [Esc] to cancel")), qPrintable(captions.join('|')));
    QVERIFY2(!captions.contains(QStringLiteral("3 sec until backup, [Esc] to cancel")), qPrintable(captions.join('|')));
    // The status for a cancelled run is compared to a fixed exit code.
    QCOMPARE(exitStatus(*p.window->unattendedOutcome()), 130);
    QCOMPARE(p.backups(), 0);
    QTRY_VERIFY(!p.window->isVisible());
}

void MainWindowTest::restoringTheWindowDuringTheRunShowsTheStatus() {
    Program p("/b");
    bool restored = false;
    std::size_t eventsBefore = 0;
    // Acts once, and only while an unattended backup is running in a minimised window. It notes
    // how many UI events came before the restore and then shows the window normally.
    p.ui.onEvents = [&] {
        if (restored || !p.st->main.busy || !p.st->unattended || !p.window->isMinimized()) return;
        restored = true;
        eventsBefore = p.ui.events.size();
        p.window->showNormal();
    };
    p.show();
    QTRY_VERIFY_WITH_TIMEOUT(p.window->unattendedOutcome().has_value(), 30000);
    QVERIFY(restored);
    QCOMPARE(static_cast<int>(*p.window->unattendedOutcome()), static_cast<int>(RunOutcome::Made));
    // Minimised, the run shows no status; restored, the window appears with its caption.
    const std::vector<std::string> before(p.ui.events.begin(), p.ui.events.begin() + static_cast<long>(eventsBefore));
    QVERIFY(std::find(before.begin(), before.end(), "statusOpen") == before.end());
    QVERIFY(std::find(p.ui.events.begin(), p.ui.events.end(), "statusOpen") != p.ui.events.end());
    QVERIFY(std::find(p.ui.captions.begin(), p.ui.captions.end(), Res(p.ui, sid::BackupStatus)) != p.ui.captions.end());
    // Gives a close, if one were coming, time to happen; unlike a minimised run, the restored
    // window must stay open.
    QTest::qWait(50);
    QVERIFY(p.window->isVisible());  // a restored window stays open after the run
}

void MainWindowTest::enterNeverBacksUpUnaskedAndFocusComesBack() {
    Program p;
    p.show();
    frmMain& w = *p.window;
    w.activateWindow();
    // focusWidget is only meaningful once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto focused = [] { return QApplication::focusWidget(); };

    // Declined: nothing made, the name box keeps the focus.
    w.nameBox()->setFocus();
    // Declining keeps the name box focused and makes nothing.
    p.ui.answer(Answer::No, "Backup to:  'Backup00'");
    QTest::keyClick(w.nameBox(), Qt::Key_Return);
    p.ui.verifyDone();
    QCOMPARE(p.backups(), 0);
    QCOMPARE(focused(), static_cast<QWidget*>(w.nameBox()));

    // Made: the list has the focus, so the next Enter asks to restore.
    p.ui.answer(Answer::Yes, "Backup to:  'Backup00'");
    // The keypad Enter key counts the same as Return.
    QTest::keyClick(w.nameBox(), Qt::Key_Enter);
    p.ui.verifyDone();
    QCOMPARE(p.backups(), 1);
    QCOMPARE(focused(), static_cast<QWidget*>(w.list()));
    // Three rounds show the focus comes back to the list each time a restore question is declined.
    for (int i = 0; i < 3; ++i) {
        p.ui.answer(Answer::No, "Restore the following");
        QTest::keyClick(focused(), Qt::Key_Return);
        p.ui.verifyDone();
        QCOMPARE(focused(), static_cast<QWidget*>(w.list()));
    }
    // A declined Delete leaves the focus on the list as well.
    p.ui.answer(Answer::No, "");
    QTest::keyClick(w.list(), Qt::Key_Delete);
    p.ui.verifyDone();
    QCOMPARE(focused(), static_cast<QWidget*>(w.list()));
    QCOMPARE(p.backups(), 1);
}

void MainWindowTest::popupMenuShowsHintsAndOpensFromTheKeyboard() {
    Program p;
    p.show();
    frmMain& w = *p.window;
    QVERIFY(p.window->commands().run(MainCommand::BackupFiles, 2));
    // The first group box must exist, and one of all the group boxes must carry the list's title.
    auto* frame = w.findChild<QGroupBox*>();
    QStringList titles;
    for (QGroupBox* g : w.findChildren<QGroupBox*>()) titles << g->title();
    QVERIFY2(titles.contains(QStringLiteral("Previous Backups")), qPrintable(titles.join('|')));
    QVERIFY(frame);
    // A screen reader reads a row as one: name, date, type.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.list());
    QVERIFY(list && list->tableInterface());
    QAccessibleInterface* cell = list->tableInterface()->cellAt(0, 0);
    QVERIFY(cell);
    const QTreeWidgetItem* row = w.list()->topLevelItem(0);
    QCOMPARE(cell->text(QAccessible::Name), row->text(0) + ", " + row->text(1) + ", " + row->text(2));
    QCOMPARE(row->text(2), QStringLiteral("S"));
    // A known message, so the check at the end shows the menu's hints do not stay in the status
    // bar after it closes.
    w.statusBar()->showMessage(QStringLiteral("before"));
    w.list()->setFocus();

    // Shift+F10 opens the menu of the current row; its items show their hints, the
    // items not available as well.
    QStringList shown, hints;
    // The popup blocks the key click until it closes, so the inspection is queued first and runs
    // while the menu is open. It reads the visible items, highlights Restore, opens its submenu to
    // the right and hovers Protocol.ini, reading the status tip after each step.
    QTimer::singleShot(100, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator()) shown << a->text();
        QAction* restore = menu->actions().value(0);
        menu->setActiveAction(restore);
        hints << w.statusBar()->currentMessage();
        QMenu* sub = restore->menu();
        sub->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
        QTest::qWait(50);
        for (QAction* a : sub->actions())
            if (a->text() == QStringLiteral("Protocol.ini")) QTest::mouseMove(sub, sub->actionGeometry(a).center());
        QTest::qWait(20);
        hints << w.statusBar()->currentMessage();
        sub->close();
        menu->close();
    });
    QTest::keyClick(w.list(), Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(shown.join('|'), QStringLiteral("&Restore|Re&name|&Delete|&Lock|&Sort|&Properties..."));
    QCOMPARE(hints.join('|'), QStringLiteral("Restore file(s) from currently selected backup| - not available - "));
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("before"));
}

void MainWindowTest::minimisedRunKeepsTheStoredView() {
    Program p("/s Nightly run");
    p.st->opt.saveOnExit = true;
    const std::pair<const char*, const char*> stored[] = {
        {"DescWidth", "2100"}, {"DateWidth", "1800"}, {"TypeWidth", "700"}};
    // Written before the window shows; after a minimised run with saveOnExit on, the same values
    // must still be there.
    for (auto [key, value] : stored) p.st->ini.write("View", key, std::string(value));
    p.st->ini.write("Settings", "Main", std::string("300,450,9000,7000,0"));
    p.show();
    QTRY_VERIFY_WITH_TIMEOUT(p.window->unattendedOutcome().has_value(), 30000);
    QTRY_VERIFY(!p.window->isVisible());
    QCOMPARE(p.backups(), 1);
    for (auto [key, value] : stored)
        QCOMPARE(QString::fromStdString(p.st->ini.readText("View", key, "")), QString::fromLatin1(value));
    QCOMPARE(QString::fromStdString(p.st->ini.readText("Settings", "Main", "")), QStringLiteral("300,450,9000,7000,0"));
    QCOMPARE(QString::fromStdString(p.st->ini.readText("View", "MainLVSort", "")), QStringLiteral("2"));
}

void MainWindowTest::ninetyNineGroupsWithAmpersandsInTheDropDown() {
    Program p;
    p.st->opt.groups.clear();
    // 99 long group names, each with an "&" and commas, to test escaping and a menu taller than
    // the screen.
    for (int g = 1; g <= 99; ++g)
        p.st->opt.groups.Add().Name("Letters & invoices of the year " + std::to_string(1900 + g) +
                                    ", scanned from the paper copies in the cellar");
    p.show();
    frmMain& w = *p.window;
    w.refresh();
    QMenu* menu = w.selectMenu();
    // 99 group actions after five other entries, so the first group is at index 5.
    QCOMPARE(menu->actions().size(), 4 + 1 + 99);
    // Shown as typed: "&&" draws one "&" and gives no access key.
    const QString first = menu->actions()[5]->text();
    QVERIFY2(first.contains(QStringLiteral("Letters && invoices")), qPrintable(first));
    // An empty mnemonic confirms the "&" was doubled and not taken as an access key.
    QVERIFY(QKeySequence::mnemonic(first).isEmpty());

    // The whole list is in reach on the screen: the menu scrolls to the last group.
    // F4 opens it from the keyboard: no menu of the menu bar holds the groups.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QString last, opened;
    QRect geometry;
    // F4 runs the menu modally, so it is inspected from a queued callback while it is open.
    QTimer::singleShot(100, [&] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!open) return;
        geometry = open->geometry();
        opened = open->objectName();
        // Up from the top wraps to the last entry, which must be group 99.
        QTest::keyClick(open, Qt::Key_Up);  // from the top it wraps to the end
        if (QAction* a = open->activeAction()) last = a->text();
        open->close();
    });
    QTest::keyClick(&w, Qt::Key_F4);
    QCOMPARE(opened, QStringLiteral("SelectMenu"));
    QVERIFY2(last.startsWith(QStringLiteral("Custom Group 99 - ")), qPrintable(last));
    const QRect screen = w.screen()->availableGeometry();
    auto text = [](const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    // One column no larger than the screen (Qt may place it a pixel or two off).
    QVERIFY2(geometry.width() <= screen.width() && geometry.height() <= screen.height(),
             qPrintable(text(geometry) + " on " + text(screen)));
}

void MainWindowTest::describingTheMachineAgainClosesToStartAgain() {
    Program p;
    p.show();
    frmMain& w = *p.window;
    QAction* item = p.menuItem(w.actionMenu(), "Describe the &Machine...");
    QVERIFY(item);
    QVERIFY(item->statusTip().startsWith("Describe the Windows 9x machine"));
    // Its access key is its own in the Action menu.
    QSet<QChar> keys;
    // Takes the character after the first & of each item, upper-cased, and fails on the first key
    // already seen.
    for (QAction* a : w.actionMenu()->actions()) {
        const qsizetype amp = a->text().indexOf(QLatin1Char('&'));
        if (amp < 0) continue;
        const QChar key = a->text().at(amp + 1).toUpper();
        QVERIFY2(!keys.contains(key), qPrintable(a->text()));
        keys.insert(key);
    }

    // Later: the page showed the machine as described, and nothing changes.
    const fs::path ini = p.tm.program() / "machine.ini";
    const std::string before = test::readHostFile(ini);
    QString shownSystem;
    // The callback runs once the first-run page is shown modally; trigger() below returns only
    // after the page has closed.
    test::whenModal<gui::frmFirstRun>([&](gui::frmFirstRun* page) {
        shownSystem = page->txtSystem()->text();
        page->cmdLater()->click();
    });
    item->trigger();
    QCOMPARE(shownSystem, QString::fromStdString(p.tm.drive('C').string()));
    QVERIFY(w.isVisible());
    QVERIFY(!w.commands().startAgain);
    QCOMPARE(test::readHostFile(ini), before);
    QCOMPARE(static_cast<int>(p.ran.back().first), static_cast<int>(MainCommand::DescribeMachine));

    // Saved: machine.ini is rewritten and the window closes for the new start.
    test::whenModal<gui::frmFirstRun>([](gui::frmFirstRun* page) {
        page->txtMachine()->setText("C:\\TESS");
        page->cmdSave()->click();
    });
    item->trigger();
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(w.commands().startAgain);
    QVERIFY(test::readHostFile(ini).find("ProgramFolder = C:\\TESS\r\n") != std::string::npos);
    p.ui.verifyDone();
}

// ScriptedUi reports unexpected questions as GoogleTest failures.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    MainWindowTest t;
    const int rc = QTest::qExec(&t, argc, argv);
    // Failures that ScriptedUi records outside any GoogleTest test land in the ad hoc result, so
    // either they or a failed QTest run give exit code 1.
    return rc != 0 || ::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed() ? 1 : rc;
}

#include "main_window_test.moc"
