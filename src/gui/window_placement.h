#pragma once
// Window placements of section "Settings" on Qt windows: the stored twips are
// converted at the window's logical resolution; saving happens only when
// "SaveOnExit" is set. Decisions stay in Settings_Load and Settings_Save.

#include <string>

class QWidget;

namespace tess {
struct ProgramState;
struct WindowPlacement;
}

namespace tess::gui {

// The window's placement in twips (state 0 normal, 1 minimised, 2 maximised).
WindowPlacement placementOf(const QWidget& w);
// Restores the placement stored under key `name`.
void loadPlacement(QWidget& w, ProgramState& st, const std::string& name);
// Stores it under `name` when "SaveOnExit" is set.
void savePlacement(const QWidget& w, ProgramState& st, const std::string& name);

}  // namespace tess::gui
