// The group editor's window: opening a folder of many files in its file list,
// with plain and with detailed icons (a quarter of the files are programs whose
// headers are read), adding all files of a folder to the entry list (Ctrl+A and
// "Add from Available", until the list is drawn) for that folder and for one of
// `adds` files, and scanning a custom archive of many entries into the backup tree
// while the window shows, then opening one of its folders. Each figure is the best
// of the runs, with the median beside it; rows arrive in slices, and the longest
// turn of the window's event loop while they do is given too.
//
// Usage: gui_editor_bench [files] [entries] [runs] [adds]   (default 10000, 100000,
// 5, 100000; offscreen unless QT_QPA_PLATFORM says otherwise)

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTreeWidget>

#include "custom/custom_groups_model.h"
#include "custom/restore_pick_model.h"
#include "gui/frm_cust_files2.h"
#include "gui/qt_ui.h"
#include "settings/state.h"
#include "support/bench_machine.h"

namespace fs = std::filesystem;
using namespace tess;

namespace {

QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& text) {
    if (!parent) return nullptr;
    parent->setExpanded(true);
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
}

// Turns of the event loop until every row is in place (the rows arrive in slices);
// the longest turn.
double untilFilled(QApplication& app, const gui::frmCustFiles2& w) {
    double longest = 0;
    do {
        QElapsedTimer turn;
        turn.start();
        app.processEvents();
        longest = std::max(longest, static_cast<double>(turn.nsecsElapsed()) / 1e6);
    } while (w.filling());
    return longest;
}

struct Figures {
    std::vector<double> ms;
    double first = 0;        // the longest work before the event loop's first turn
    double longestTurn = 0;  // the longest turn after it, of all runs
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int entries = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int runs = std::max(1, argc > 3 ? std::atoi(argv[3]) : 5);
    const int adds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 100000);
    const fs::path root = fs::temp_directory_path() / ("gui_editor_bench_" + std::to_string(::getpid()));
    const fs::path c = root / "c";
    fs::create_directories(c / "BIG");
    fs::create_directories(c / "BACKUP");
    fs::create_directories(root / "prog");
    std::ofstream(root / "prog" / "machine.ini") << "[Drives]\r\nC = " << c.string()
                                                 << ", fixed, BENCH\r\n[Windows]\r\nDirectory = C:\\WINDOWS\r\nPlatform = 9x\r\n";
    const char* endings[] = {".txt", ".doc", ".ini", ".exe"};
    std::string program(64, '\0');
    program[0] = 'M';
    program[1] = 'Z';
    for (int i = 0; i < files; ++i) {
        const char* ending = endings[i % 4];
        std::ofstream(c / "BIG" / ("Document number " + std::to_string(i) + ending)) << (i % 4 == 3 ? program : "text");
    }
    fs::create_directories(c / "MANY");
    for (int i = 0; i < adds; ++i) std::ofstream(c / "MANY" / ("Document number " + std::to_string(i) + ".txt")) << "text";

    std::vector<std::string> problems;
    platform::Machine machine = platform::Machine::load(root / "prog", problems);
    gui::QtUi ui;
    ProgramState st(machine, ui);
    ui.setProgramState(&st);
    st.opt.paths[PathCust] = "C:\\BACKUP\\";
    st.opt.groups.Add().Name("Bench");

    for (bool detailed : {false, true}) {
        st.opt.showIcons = detailed;
        Figures open;
        int listed = 0;
        for (int r = 0; r < runs; ++r) {
            CustomGroupsModel model(st);
            gui::frmCustFiles2 w(model, ui, st);
            w.show();
            app.processEvents();
            QTreeWidgetItem* big = childNamed(w.TreeView1()->topLevelItem(0), "BIG");
            if (!big) return std::fprintf(stderr, "no folder BIG\n"), 1;
            QElapsedTimer t;
            t.start();
            w.TreeView1()->setCurrentItem(big);
            open.first = std::max(open.first, static_cast<double>(t.nsecsElapsed()) / 1e6);
            // The list laid out and painted, slice by slice.
            open.longestTurn = std::max(open.longestTurn, untilFilled(app, w));
            open.ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            listed = w.ListView1()->count();
        }
        std::printf("folder of %d files opened in the list, %s icons: best %.1f ms, median %.1f ms (%d rows); "
                    "before the first turn of the event loop %.1f ms, longest turn after it %.1f ms\n",
                    files, detailed ? "detailed" : "plain", open.best(), open.median(), listed, open.first,
                    open.longestTurn);
    }

    st.opt.showIcons = false;
    for (const char* folder : {"BIG", "MANY"}) {
        Figures add;
        int rows = 0;
        for (int r = 0; r < runs; ++r) {
            CustomGroupsModel model(st);
            gui::frmCustFiles2 w(model, ui, st);
            w.show();
            app.processEvents();
            QTreeWidgetItem* item = childNamed(w.TreeView1()->topLevelItem(0), folder);
            if (!item) return std::fprintf(stderr, "no folder %s\n", folder), 1;
            w.TreeView1()->setCurrentItem(item);
            untilFilled(app, w);
            QElapsedTimer t;
            t.start();
            w.MainSelectAll(true);
            w.AddFiles();
            add.first = std::max(add.first, static_cast<double>(t.nsecsElapsed()) / 1e6);
            // The entry list laid out and painted, slice by slice.
            add.longestTurn = std::max(add.longestTurn, untilFilled(app, w));
            add.ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            rows = w.ListView2()->topLevelItemCount();
        }
        std::printf("all files of a folder added to the entry list: best %.1f ms, median %.1f ms (%d rows); "
                    "before the first turn of the event loop %.1f ms, longest turn after it %.1f ms\n",
                    add.best(), add.median(), rows, add.first, add.longestTurn);
    }

    // A custom archive of many entries in 100 folders.
    const fs::path zipPath = c / "BACKUP" / "Cust01C.zip";
    bench::makeLargeCustomBackup(st, zipPath, entries);
    st.opt.showIcons = false;
    Figures scan, folder;
    int shown = 0;
    for (int r = 0; r < runs; ++r) {
        RestorePickModel model(st, 1, false);
        gui::frmCustFiles2 w(model, ui, st);
        QElapsedTimer t;
        t.start();
        w.show();
        while (!model.opened() || model.scanning()) app.processEvents(QEventLoop::AllEvents, 5);
        QTreeWidgetItem* data = childNamed(w.TreeView1()->topLevelItem(0), "DATA");
        childNamed(data, "F7");
        app.processEvents();
        scan.ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        t.restart();
        w.TreeView1()->setCurrentItem(childNamed(data, "F7"));
        folder.first = std::max(folder.first, static_cast<double>(t.nsecsElapsed()) / 1e6);
        folder.longestTurn = std::max(folder.longestTurn, untilFilled(app, w));
        folder.ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        shown = w.ListView1()->count();
    }
    std::printf("archive of %d entries scanned into the tree in view: best %.1f ms, median %.1f ms; "
                "one folder opened: best %.1f ms, median %.1f ms (%d rows), before the first turn %.1f ms, "
                "longest turn after it %.1f ms\n",
                entries, scan.best(), scan.median(), folder.best(), folder.median(), shown, folder.first,
                folder.longestTurn);

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
