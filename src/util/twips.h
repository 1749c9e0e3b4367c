#pragma once
// Window measures are kept in twips (1440 to the inch) in the settings file; the
// windows work in pixels of a screen with the given logical dots per inch.

#include <cmath>

namespace tess {

constexpr int kTwipsPerInch = 1440;

inline int twipsToPixels(int twips, int dpi) {
    return static_cast<int>(std::lround(static_cast<double>(twips) * dpi / kTwipsPerInch));
}

inline int pixelsToTwips(int pixels, int dpi) {
    return static_cast<int>(std::lround(static_cast<double>(pixels) * kTwipsPerInch / dpi));
}

}  // namespace tess
