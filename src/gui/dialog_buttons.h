#pragma once
// The OK and Cancel buttons of a dialog, right-aligned in a row of their own: OK
// is the default button (Enter), Cancel rejects the dialog as Escape does. What
// OK does is the dialog's to connect.

#include <string>

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace tess::gui {

struct DialogButtons {
    QPushButton* ok;
    QPushButton* cancel;
    QHBoxLayout* row;
};

DialogButtons addOkCancel(QDialog& dialog, const std::string& okCaption, const std::string& cancelCaption);

}  // namespace tess::gui
