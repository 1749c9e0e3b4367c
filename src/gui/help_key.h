#pragma once
// F1 in any window of the program, a modal dialog included, opens the manual at the
// page of the window that has it (helpContextOfWindow by the window's object name).
// Installed once on the application.

#include <QObject>

#include <functional>

#include "util/help_pages.h"

namespace tess::gui {

class HelpKey : public QObject {
    Q_OBJECT
public:
    HelpKey(std::function<void(HelpContext)> open, QObject* parent);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::function<void(HelpContext)> open_;
};

}  // namespace tess::gui
