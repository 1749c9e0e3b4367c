#include "gui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/twips.h"

namespace tess::gui {

namespace {
enum PlacementState { Normal = 0, Minimised = 1, Maximised = 2 };
}

WindowPlacement placementOf(const QWidget& w) {
    const int dpi = w.logicalDpiX();
    WindowPlacement p;
    p.left = pixelsToTwips(w.x(), dpi);
    p.top = pixelsToTwips(w.y(), dpi);
    p.width = pixelsToTwips(w.width(), dpi);
    p.height = pixelsToTwips(w.height(), dpi);
    p.state = w.isMinimized() ? Minimised : w.isMaximized() ? Maximised : Normal;
    return p;
}

void loadPlacement(QWidget& w, ProgramState& st, const std::string& name) {
    // Nothing stored yet: the window keeps the place Qt gives it (over its owner).
    if (st.ini.readText("Settings", name, "").empty()) return;
    const int dpi = w.logicalDpiX();
    const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->geometry().size() : QSize(1024, 768);
    const bool resizable = w.minimumSize() != w.maximumSize();
    const auto p = Settings_Load(st, placementOf(w), name, pixelsToTwips(area.width(), dpi),
                                 pixelsToTwips(area.height(), dpi), resizable);
    if (!p) return;
    w.move(twipsToPixels(p->left, dpi), twipsToPixels(p->top, dpi));
    w.resize(twipsToPixels(p->width, dpi), twipsToPixels(p->height, dpi));
    if (p->state == Maximised) w.setWindowState(w.windowState() | Qt::WindowMaximized);
}

void savePlacement(const QWidget& w, ProgramState& st, const std::string& name) {
    if (!st.opt.saveOnExit) return;
    Settings_Save(st, placementOf(w), name);
}

}  // namespace tess::gui
