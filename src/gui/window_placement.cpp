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

// The screens' free areas, less the frame the window manager puts around the window
// (known once the window has been shown), so that the whole window fits.
std::vector<Rect> screenAreas(const QWidget& w) {
    const QRect inner = w.geometry();
    const QRect outer = w.frameGeometry();
    const int left = inner.x() - outer.x(), top = inner.y() - outer.y();
    const int right = outer.right() - inner.right(), bottom = outer.bottom() - inner.bottom();
    std::vector<Rect> out;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->availableGeometry();
        out.push_back({g.x() + left, g.y() + top, std::max(1, g.width() - left - right),
                       std::max(1, g.height() - top - bottom)});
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
    // The window is never smaller than its minimum, unless the screen itself is: then
    // the minimum gives way, so that no part of the window is out of reach.
    const Rect stored{twipsToPixels(p->left, dpi), twipsToPixels(p->top, dpi),
                      std::max(twipsToPixels(p->width, dpi), w.minimumWidth()),
                      std::max(twipsToPixels(p->height, dpi), w.minimumHeight())};
    const Rect r = placeOnScreen(stored, screenAreas(w));
    if (resizable && (r.w < w.minimumWidth() || r.h < w.minimumHeight()))
        w.setMinimumSize(std::min(r.w, w.minimumWidth()), std::min(r.h, w.minimumHeight()));
    w.setGeometry(r.x, r.y, r.w, r.h);
    const auto state = static_cast<PlacementState>(p->state);
    if (state == PlacementState::Maximised) w.setWindowState(w.windowState() | Qt::WindowMaximized);
    return state;
}

void keepFrameOnScreen(QWidget& w) {
    if (w.isMinimized() || w.isMaximized() || w.isFullScreen()) return;
    const QRect inner = w.geometry();
    const QRect outer = w.frameGeometry();
    std::vector<Rect> screens;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->availableGeometry();
        screens.push_back({g.x(), g.y(), g.width(), g.height()});
    }
    const Rect placed = placeOnScreen({outer.x(), outer.y(), outer.width(), outer.height()}, screens);
    if (placed.x == outer.x() && placed.y == outer.y() && placed.w == outer.width() && placed.h == outer.height()) return;
    const int left = inner.x() - outer.x(), top = inner.y() - outer.y();
    const int width = placed.w - (outer.width() - inner.width());
    const int height = placed.h - (outer.height() - inner.height());
    if (width < w.minimumWidth() || height < w.minimumHeight())
        w.setMinimumSize(std::min(width, w.minimumWidth()), std::min(height, w.minimumHeight()));
    w.setGeometry(placed.x + left, placed.y + top, width, height);
}

void savePlacement(const QWidget& w, ProgramState& st, const std::string& name) {
    // A minimised or never shown window has no place of its own to keep.
    if (!st.opt.saveOnExit || w.isMinimized() || !w.isVisible()) return;
    Settings_Save(st, placementOf(w), name);
}

}  // namespace tess::gui
