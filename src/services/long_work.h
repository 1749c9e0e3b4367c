#pragma once
// Work on the window's thread that may grow long (many rows at once): the first
// 100 ms go unseen; after that the status window shows the progress and offers
// Cancel, and the window is served at least every 50 ms. Cancel sets the
// program-wide cancel flag, which is clear while the work runs and as it was
// before once it is done.
//
// Also: a job run on a thread of its own while this thread waits in the Ui's event
// loop, woken the moment the job ends, as a DOS tool is waited for.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tess {

struct ProgramState;

class LongWork {
public:
    static constexpr std::chrono::milliseconds kUnseen{100};
    static constexpr std::chrono::milliseconds kServeEvery{50};

    // caption: the status window's caption once it shows.
    LongWork(ProgramState& st, std::string caption, std::chrono::milliseconds unseen = kUnseen);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // After each item; line() names it in the status window (asked only when shown).
    // False once cancelled.
    bool step(std::size_t done, std::size_t total, const std::function<std::string()>& line);
    bool cancelled() const;
    bool shown() const { return shown_; }

private:
    using Clock = std::chrono::steady_clock;
    ProgramState& st_;
    std::string caption_;
    std::chrono::milliseconds unseen_;
    Clock::time_point start_;
    Clock::time_point served_{};
    bool shown_ = false;
    bool wasCancelled_ = false;
};

// Runs job on a thread of its own, below this thread's priority (threads it starts
// too), and waits for it in the Ui's event loop. When the
// cancel flag is set meanwhile, stop is called once (it must make the job end soon);
// the job is still waited for. meanwhile, when given, is called here at least every
// 50 ms while the job runs (to show what it has done so far). Without a thread to be
// had, the job runs here.
void runOffWindowThread(ProgramState& st, const std::function<void()>& job, const std::function<void()>& stop,
                        const std::function<void()>& meanwhile = {});

// The same for a job that gives a value and cannot be stopped early (a copy, a
// comparison, a sync): its value.
template <class Job>
auto valueOffWindowThread(ProgramState& st, Job job) -> decltype(job()) {
    std::optional<decltype(job())> value;
    runOffWindowThread(st, [&] { value.emplace(job()); }, {});
    return std::move(*value);
}

}  // namespace tess
