#pragma once
// Waiting for a DOS tool inside the event loop: the windows stay responsive and
// the wait ends the moment the process exits, not at the next poll.

#include <atomic>

namespace tess::gui {

// Runs a local event loop until pidfd becomes readable (the process ended), the
// timeout passes, or *cancel turns true. True when the process ended.
bool waitForExitInEventLoop(int pidfd, int timeoutMs, const std::atomic<bool>* cancel);

}  // namespace tess::gui
