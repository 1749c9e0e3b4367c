#pragma once
// A window as wide as its own title needs. The window manager draws the title in
// the frame beside an icon and the frame's buttons; a window narrower than that
// shows its title cut ("Add C... Group").

class QLabel;
class QWidget;

namespace tess::gui {

// Width in pixels the title of `window` needs, frame icon and buttons included.
int titleRoom(const QWidget& window);
// Keeps the window at least titleRoom wide, whatever size constraint its layout has.
// Call after the title and the layout are set.
void keepTitleWhole(QWidget& window);
// Makes a wrapped label wide enough for its first line of text to stay one line, up
// to `most` pixels: a sentence that ends in a folder's name is not broken inside
// the name, leaving its last part alone on a line.
void keepFirstLineWhole(QLabel& label, int most);

}  // namespace tess::gui
