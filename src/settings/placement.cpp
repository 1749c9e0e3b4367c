/*
 * Keeps a saved window placement reachable on the current screens. A placement whose title strip
 * lies on any screen is returned unchanged; otherwise the window goes to the screen nearest its
 * centre, shrunk to fit and shifted inside. An empty screen list also returns it unchanged.
 */
#include "settings/placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tess {

namespace {

// Height of the strip at the window's top that must be reachable to drag it back.
constexpr int kTitleStrip = 300;  // twips, about one title bar
constexpr int kTitleGrip = 600;   // twips of it that must be visible across

// Example: a window 2000 wide at left -1800 on a screen starting at 0 overlaps only 0..200, less
// than 600, so it is not reachable.
bool titleOn(const WindowPlacement& p, const ScreenArea& s) {
    const int x0 = std::max(p.left, s.left), x1 = std::min(p.left + p.width, s.left + s.width);
    const bool across = x1 - x0 >= std::min(kTitleGrip, std::max(p.width, 1));
    return across && p.top >= s.top && p.top + std::min(kTitleStrip, p.height) <= s.top + s.height;
}

// Measured from the window's centre to the screen rectangle, zero when inside; 64-bit so the
// squares of twip distances cannot overflow.
std::int64_t distanceSquared(const WindowPlacement& p, const ScreenArea& s) {
    const std::int64_t cx = p.left + p.width / 2, cy = p.top + p.height / 2;
    const std::int64_t dx = std::max<std::int64_t>({s.left - cx, 0, cx - (s.left + s.width)});
    const std::int64_t dy = std::max<std::int64_t>({s.top - cy, 0, cy - (s.top + s.height)});
    return dx * dx + dy * dy;
}

}  // namespace

WindowPlacement placeOnScreen(const WindowPlacement& p, const std::vector<ScreenArea>& screens) {
    if (screens.empty()) return p;
    for (const ScreenArea& s : screens)
        if (titleOn(p, s)) return p;
    // The comparison is strict, so on equal distances the earlier screen stays chosen.
    const ScreenArea* best = &screens.front();
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (const ScreenArea& s : screens) {
        const std::int64_t d = distanceSquared(p, s);
        if (d < bestDistance) {
            bestDistance = d;
            best = &s;
        }
    }
    WindowPlacement out = p;
    out.width = std::min(p.width, best->width);
    out.height = std::min(p.height, best->height);
    // The size is capped first, so each upper bound is at least the lower one, as std::clamp
    // requires.
    out.left = std::clamp(p.left, best->left, best->left + best->width - out.width);
    out.top = std::clamp(p.top, best->top, best->top + best->height - out.height);
    return out;
}

}  // namespace tess
