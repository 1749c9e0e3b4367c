#include "gui/window_fit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QWidget>

#include <algorithm>

namespace tess::gui {

namespace {
// Frame icon and the close, minimise and maximise buttons of a usual frame.
constexpr int kFrameRoom = 120;
}  // namespace

int titleRoom(const QWidget& window) {
    // Frames often draw the title bold and larger than the application font.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kFrameRoom;
}

void keepTitleWhole(QWidget& window) {
    const int room = titleRoom(window);
    QLayout* layout = window.layout();
    if (!layout) {
        window.setMinimumWidth(std::max(window.minimumWidth(), room));
        return;
    }
    // A strut in the layout itself holds with every size constraint of the layout.
    const QMargins m = layout->contentsMargins();
    const int strut = std::max(0, room - m.left() - m.right());
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (box && (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)) {
        box->addSpacerItem(new QSpacerItem(strut, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        grid->addItem(new QSpacerItem(strut, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      std::max(1, grid->columnCount()));
    } else {
        window.setMinimumWidth(std::max(window.minimumWidth(), room));
    }
}

void keepFirstLineWhole(QLabel& label, int most) {
    const QString first = label.text().section(QLatin1Char('\n'), 0, 0);
    const QMargins m = label.contentsMargins();
    const int needed = QFontMetrics(label.font()).horizontalAdvance(first) + 2 * label.margin() + m.left() + m.right() + 1;
    label.setMinimumWidth(std::max(label.minimumWidth(), std::min(needed, most)));
}

}  // namespace tess::gui
