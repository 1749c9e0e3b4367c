#pragma once
// Window placements of section "Settings" on Qt windows, for the main window and
// the dialogs alike: the stored twips are converted at the window's logical
// resolution and the result is moved onto today's screens; saving happens only
// when "SaveOnExit" is set. Decisions stay in Settings_Load, Settings_Save and
// placeOnScreen.

#include <optional>
#include <string>

#include "settings/settings_store.h"

class QWidget;

namespace tess {
struct ProgramState;
}

namespace tess::gui {

// The window's placement in twips.
WindowPlacement placementOf(const QWidget& w);
// Restores the placement stored under key `name`; the stored state when one was
// applied (a maximised one is set on the window).
std::optional<PlacementState> loadPlacement(QWidget& w, ProgramState& st, const std::string& name);
// Once shown, with the frame the window manager gave it: moves and if need be
// shrinks the window so that the frame lies on a screen as well.
void keepFrameOnScreen(QWidget& w);
// Stores it under `name` when "SaveOnExit" is set.
void savePlacement(const QWidget& w, ProgramState& st, const std::string& name);

}  // namespace tess::gui
