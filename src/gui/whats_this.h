#pragma once
// The right-click "What's This?" of the option windows: a right press on the widget
// (or on a child that leaves the press to it) opens a one-item menu whose item shows
// the help text of the widget or of its nearest parent that has one.

class QWidget;

namespace tess {
class Ui;
}

namespace tess::gui {

void offerWhatsThis(QWidget* w, Ui& ui);

}  // namespace tess::gui
