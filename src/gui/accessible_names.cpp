/*
 * Gives screen-reader names to focusable controls that have none, taking them from the buddy
 * label, else the nearest enclosing group box, else the window title.
 */
#include "gui/accessible_names.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace tess::gui {

namespace {

QString withoutAccessKey(QString text) {
    // Doubled ampersands are literal ones: they are parked as a control character while the single
    // access-key marks are removed, so "Save && &Exit" becomes "Save & Exit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text.trimmed();
}

QString captionFor(QWidget& window, QWidget* control) {
    for (QLabel* l : window.findChildren<QLabel*>())
        if (l->buddy() == control && !l->text().isEmpty()) return withoutAccessKey(l->text());
    for (QWidget* p = control->parentWidget(); p && p != &window; p = p->parentWidget())
        if (auto* g = qobject_cast<QGroupBox*>(p); g && !g->title().isEmpty()) return withoutAccessKey(g->title());
    return window.windowTitle();
}

}  // namespace

void nameControls(QWidget& window) {
    for (QWidget* c : window.findChildren<QWidget*>()) {
        // Controls without tab focus, and those already named, are left alone.
        if (!(c->focusPolicy() & Qt::TabFocus) || !c->accessibleName().isEmpty()) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
        // A name Qt already reports, such as a button's own text, is kept.
        if (a && !a->text(QAccessible::Name).trimmed().isEmpty()) continue;
        c->setAccessibleName(captionFor(window, c));
    }
}

}  // namespace tess::gui
