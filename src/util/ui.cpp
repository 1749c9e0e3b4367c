/*
 * Supplies the Enter-key answer of Message and the blocking default of Ui::waitForExit, which
 * polls the process descriptor until it becomes readable.
 */
#include "util/ui.h"

#include <poll.h>

#include <cerrno>

namespace tess {

Answer Message::defaultAnswer() const {
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::OkCancel: return defaultSecond ? Answer::Cancel : Answer::Ok;
    case Buttons::YesNo: return defaultSecond ? Answer::No : Answer::Yes;
    }
    return Answer::Ok;
}

bool Ui::waitForExit(int pidfd, int timeoutMs) {
    pollfd p{pidfd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        // A zero result is a timeout, so false means still running. An interrupted poll is retried
        // with the full timeout.
        if (r >= 0) return r > 0;
        if (errno != EINTR) return false;
    }
}

}  // namespace tess
