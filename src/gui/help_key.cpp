/*
 * An event filter that turns an unmodified F1 key press into a help request for the window in
 * front.
 */
#include "gui/help_key.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace tess::gui {

HelpKey::HelpKey(std::function<void(HelpContext)> open, QObject* parent) : QObject(parent), open_(std::move(open)) {}

bool HelpKey::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return QObject::eventFilter(o, e);
    const auto* key = static_cast<QKeyEvent*>(e);
    // Shift+F1 stays What's This.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return QObject::eventFilter(o, e);
    // The active modal dialog comes first, so F1 inside it opens its own page; then the active
    // window; then the window of the object that got the key.
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    if (!w) {
        if (auto* widget = qobject_cast<QWidget*>(o)) w = widget->window();
    }
    open_(helpContextOfWindow(w ? w->objectName().toStdString() : std::string()));
    // Returning true consumes the key, so no widget handles F1 as well.
    return true;
}

}  // namespace tess::gui
