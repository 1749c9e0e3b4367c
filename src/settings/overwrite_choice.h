#pragma once
// What a custom restore does with a file that already exists, and the order of the
// "Overwrite:" buttons on the pages that offer the choice. The stored value
// ("Overwrite" of section "Custom") keeps its numbers: 0 ask, 1 never, 2 always;
// the buttons read Always, Ask, Never.

#include <cstdint>

namespace tess {

// The stored values, as every holder of the choice keeps it.
enum OverwriteRule : std::int16_t { OverwriteAsk = 0, OverwriteNever = 1, OverwriteAlways = 2 };

enum class OverwriteButton { Always = 0, Ask = 1, Never = 2 };

// An unknown stored value asks, as the settings reader takes it.
constexpr OverwriteButton overwriteButtonOf(std::int16_t stored) {
    switch (stored) {
    case OverwriteNever: return OverwriteButton::Never;
    case OverwriteAlways: return OverwriteButton::Always;
    default: return OverwriteButton::Ask;
    }
}

constexpr std::int16_t overwriteValueOf(OverwriteButton b) {
    switch (b) {
    case OverwriteButton::Always: return OverwriteAlways;
    case OverwriteButton::Never: return OverwriteNever;
    case OverwriteButton::Ask: break;
    }
    return OverwriteAsk;
}

}  // namespace tess
