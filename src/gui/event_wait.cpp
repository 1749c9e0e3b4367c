/*
 * Waits for a pidfd to become readable by running a local Qt event loop that a socket notifier, a
 * one-shot timeout or a 50 ms cancel check can each end.
 */
#include "gui/event_wait.h"

#include <poll.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

namespace tess::gui {

namespace {
constexpr int kCancelCheckMs = 50;

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}
}  // namespace

bool waitForExitInEventLoop(int pidfd, int timeoutMs, const std::atomic<bool>* cancel) {
    // A process that has already exited returns at once, without starting a loop.
    if (readable(pidfd)) return true;
    QEventLoop loop;
    bool ended = false;
    QSocketNotifier notifier(static_cast<qintptr>(pidfd), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        ended = true;
        // Turned off at once, since a readable pidfd would keep firing it.
        notifier.setEnabled(false);
        loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    // The Cancel button is pressed inside this loop; the operation should hear it soon.
    QTimer cancelCheck;
    QObject::connect(&cancelCheck, &QTimer::timeout, &loop, [&] {
        // With a null cancel pointer the wait ends only by exit or timeout.
        if (cancel && cancel->load()) loop.quit();
    });
    cancelCheck.start(kCancelCheckMs);
    loop.exec();
    // Checked again in case the process ended while the loop was leaving for another reason.
    return ended || readable(pidfd);
}

}  // namespace tess::gui
