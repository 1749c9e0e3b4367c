#include "services/long_work.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/cores.h"
#include "settings/state.h"

namespace tess {

LongWork::LongWork(ProgramState& st, std::string caption, std::chrono::milliseconds unseen)
    : st_(st), caption_(std::move(caption)), unseen_(unseen), start_(Clock::now()), wasCancelled_(st.mbCancel) {
    st_.mbCancel = false;
}

LongWork::~LongWork() {
    if (shown_) st_.ui.statusClose();
    st_.mbCancel = wasCancelled_;
}

bool LongWork::cancelled() const { return st_.mbCancel; }

bool LongWork::step(std::size_t done, std::size_t total, const std::function<std::string()>& line) {
    const Clock::time_point now = Clock::now();
    if (!shown_) {
        if (now - start_ < unseen_) return !st_.mbCancel;
        shown_ = true;
        st_.ui.statusCaption(caption_);
        st_.ui.statusPlain(false);
        st_.ui.statusOpen();
    } else if (now - served_ < kServeEvery) {
        return !st_.mbCancel;
    }
    served_ = now;
    st_.ui.statusProgress(total > 0 ? static_cast<int>(done * 100 / total) : 0);
    st_.ui.statusFile(line());
    st_.ui.processEvents();
    return !st_.mbCancel;
}

void runOffWindowThread(ProgramState& st, const std::function<void()>& job, const std::function<void()>& stop,
                        const std::function<void()>& meanwhile) {
    const int done = ::eventfd(0, EFD_CLOEXEC);
    if (done < 0) {
        job();
        return;
    }
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            platform::yieldToWindowThread();
            try {
                job();
            } catch (...) {
                failure = std::current_exception();  // thrown again on this side
            }
            finished = true;
            const std::uint64_t one = 1;
            // The waiting thread also looks at `finished`; a lost wake-up only costs a step.
            [[maybe_unused]] const auto n = ::write(done, &one, sizeof one);
        });
    } catch (const std::system_error&) {
        ::close(done);
        job();
        return;
    }
    bool stopped = false;
    // The window is served at least once, however short the job.
    do {
        // A Ui with windows returns early when Cancel is pressed; once told, the job
        // is waited for in plain steps.
        if (stopped) st.ui.Ui::waitForExit(done, 20);
        else st.ui.waitForExit(done, 50);
        st.ui.processEvents();
        if (meanwhile && !finished) meanwhile();
        if (!stopped && st.mbCancel) {
            stopped = true;
            if (stop) stop();
        }
    } while (!finished);
    worker.join();
    ::close(done);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tess
