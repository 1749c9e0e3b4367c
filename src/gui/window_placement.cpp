#include "gui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/twips.h"

namespace tess::gui {

namespace {

std::vector<Rect> screenAreas() {
    std::vector<Rect> out;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->availableGeometry();
        out.push_back({g.x(), g.y(), g.width(), g.height()});
    }
    return out;
}

}  // namespace

WindowPlacement placementOf(const QWidget& w) {
    const int dpi = w.logicalDpiX();
    // A maximised or minimised window is stored with the place it returns to.
    const QRect r = (w.isMaximized() || w.isMinimized()) && w.normalGeometry().isValid() ? w.normalGeometry()
                                                                                      : w.geometry();
    WindowPlacement p;
    p.left = pixelsToTwips(r.x(), dpi);
    p.top = pixelsToTwips(r.y(), dpi);
    p.width = pixelsToTwips(r.width(), dpi);
    p.height = pixelsToTwips(r.height(), dpi);
    p.state = static_cast<int>(w.isMinimized()   ? PlacementState::Minimised
                               : w.isMaximized() ? PlacementState::Maximised
                                                 : PlacementState::Normal);
    return p;
}

std::optional<PlacementState> loadPlacement(QWidget& w, ProgramState& st, const std::string& name) {
    // Nothing stored yet: the window keeps the place Qt gives it (over its owner).
    if (st.ini.readText("Settings", name, "").empty()) return std::nullopt;
    const int dpi = w.logicalDpiX();
    const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->availableVirtualGeometry() : QRect(0, 0, 1024, 768);
    const bool resizable = w.minimumSize() != w.maximumSize();
    const auto p = Settings_Load(st, placementOf(w), name, pixelsToTwips(desk.right() + 1, dpi),
                                 pixelsToTwips(desk.bottom() + 1, dpi), resizable);
    if (!p) return std::nullopt;
    const Rect stored{twipsToPixels(p->left, dpi), twipsToPixels(p->top, dpi), twipsToPixels(p->width, dpi),
                      twipsToPixels(p->height, dpi)};
    const Rect r = placeOnScreen(stored, screenAreas());
    w.setGeometry(r.x, r.y, std::max(r.w, w.minimumWidth()), std::max(r.h, w.minimumHeight()));
    const auto state = static_cast<PlacementState>(p->state);
    if (state == PlacementState::Maximised) w.setWindowState(w.windowState() | Qt::WindowMaximized);
    return state;
}

void savePlacement(const QWidget& w, ProgramState& st, const std::string& name) {
    if (!st.opt.saveOnExit) return;
    Settings_Save(st, placementOf(w), name);
}

}  // namespace tess::gui
