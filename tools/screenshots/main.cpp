// tessaron-screenshots FOLDER: draws the windows to PNG files. The main window and
// the dialogs it opens run on the machine of TESSARON_HOME (a copy of the demo
// machine), with a few backups made through the window first; the remaining small
// windows come from SampleWindows. Runs on any Qt platform, offscreen included.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "gui/frm_main.h"
#include "gui/frm_select.h"
#include "gui/frm_status.h"
#include "gui/qt_ui.h"
#include "gui/sample_windows.h"
#include "operations/backup.h"
#include "operations/busy_scope.h"
#include "operations/command_line_args.h"
#include "operations/main_window.h"
#include "operations/startup.h"
#include "platform/machine.h"
#include "settings/state.h"

namespace fs = std::filesystem;

namespace {

QString folder;
int failures = 0;

void save(QWidget* w, const QString& name) {
    QApplication::processEvents();
    const QString path = folder + "/" + name + ".png";
    if (!w || !w->grab().save(path)) {
        std::fprintf(stderr, "tessaron-screenshots: %s not written\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessaron-screenshots FOLDER (TESSARON_HOME names the program folder)\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const char* home = std::getenv("TESSARON_HOME");
    if (!home || !*home) {
        std::fprintf(stderr, "tessaron-screenshots: TESSARON_HOME is not set\n");
        return 2;
    }
    const fs::path prog = fs::absolute(home);

    tess::gui::QtUi ui;
    if (!tess::checkProgramFolder(ui, prog)) return 1;
    std::vector<std::string> problems;
    tess::platform::Machine machine = tess::platform::Machine::load(prog, problems);
    if (!problems.empty() || !tess::checkMachine(ui, machine)) return 1;
    const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
    tess::placeDosTools(prog, exeDir);

    tess::ProgramState st(machine, ui);
    if (!tess::startUp(st)) return 1;
    tess::MainWindow model(st);
    tess::New_Name(st);
    model.FillList();
    tess::gui::frmMain w(model, ui);
    ui.setMainWindow(&w);
    ui.setProgramState(&st);
    ui.onStatusCloseRequested = [&st] { tess::closeWhileBusy(st); };

    // Dialogs are modal: this picks them up while they wait, draws the ones wanted
    // and answers the rest with their default button.
    bool statusTaken = false, selectTaken = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!statusTaken && ui.statusWindow() && ui.statusWindow()->isVisible()) {
            statusTaken = true;
            save(ui.statusWindow(), "status");
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* select = qobject_cast<tess::gui::frmSelect*>(modal)) {
            if (!selectTaken) save(select, "select");
            selectTaken = true;
            select->reject();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            std::fprintf(stderr, "tessaron-screenshots: answered \"%s\"\n", qPrintable(box->text()));
            box->done(QMessageBox::Ok);
        }
    });
    watcher.start(20);

    w.resize(720, 520);
    w.showPlaced();
    QApplication::processEvents();
    for (const char* name : {"Before the new drivers", "Weekly", "After the update"}) {
        w.nameBox()->setText(QString::fromUtf8(name));
        w.toolAction(tess::gui::ToolButton::Backup)->trigger();
        QApplication::processEvents();
    }
    const char* tabs[] = {"main-all", "main-system", "main-custom"};
    for (int i = 0; i < 3; ++i) {
        w.tabs()->setCurrentIndex(i);
        save(&w, tabs[i]);
    }
    w.tabs()->setCurrentIndex(0);
    w.resize(w.minimumSize());
    save(&w, "main-minimum");

    // "User Selected Files..." opens the selection dialog over the demo machine.
    w.commands().run(tess::MainCommand::BackupFiles, 1);
    if (!statusTaken) std::fprintf(stderr, "tessaron-screenshots: no status window seen\n"), ++failures;
    if (!selectTaken) std::fprintf(stderr, "tessaron-screenshots: no selection dialog seen\n"), ++failures;

    tess::gui::SampleWindows samples;
    for (const auto& [name, window] : samples.windows()) {
        window->show();
        save(window, "sample-" + name);
        window->hide();
    }
    watcher.stop();
    return failures == 0 ? 0 : 1;
}
