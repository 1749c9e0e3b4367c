/*
 * The handler walks up the parents to the first widget with help text; when none has any, no menu
 * opens.
 */
#include "gui/whats_this.h"

#include <QMenu>
#include <QWhatsThis>
#include <QWidget>

#include "gui/qt_text.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess::gui {

void offerWhatsThis(QWidget* w, Ui& ui) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, w, [w, &ui](const QPoint& pos) {
        QWidget* owner = w;
        while (owner && owner->whatsThis().isEmpty()) owner = owner->parentWidget();
        if (!owner) return;
        QMenu menu(w);
        QAction* a = menu.addAction(qs(Res(ui, sid::WhatsThis)));
        const QPoint global = w->mapToGlobal(pos);
        // The help is shown at the press point only when the single item was chosen.
        if (menu.exec(global) == a) QWhatsThis::showText(global, owner->whatsThis(), owner);
    });
}

}  // namespace tess::gui
