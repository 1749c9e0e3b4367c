#pragma once
// Names for screen readers. A control that takes the keyboard focus and has no
// name of its own gets the text of the label that names it (its buddy), else the
// caption of the frame it sits in, else its window's title; access-key marks are
// dropped. Names already set, and those Qt takes from a control's own text, stay.

class QWidget;

namespace tess::gui {

// Call once the window's controls and captions are in place.
void nameControls(QWidget& window);

}  // namespace tess::gui
