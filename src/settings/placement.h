#pragma once
// Where a window goes when its stored placement would put it out of reach: a
// screen may have been removed or rearranged since the placement was saved.

#include <vector>

#include "settings/settings_store.h"

namespace tess {

// A screen's available area, in the placement's units.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Keeps a placement whose title bar lies on some screen; otherwise moves the
// window onto the nearest screen, shrunk to fit it. No screens: unchanged.
WindowPlacement placeOnScreen(const WindowPlacement& p, const std::vector<ScreenArea>& screens);

}  // namespace tess
