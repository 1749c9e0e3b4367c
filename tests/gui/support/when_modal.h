#pragma once
// Answers a modal window from inside its event loop: acts on the next modal window
// of type T once it is up. Gives up after five seconds.

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace tess::test {

template <class T>
void whenModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start(10);
}

}  // namespace tess::test
