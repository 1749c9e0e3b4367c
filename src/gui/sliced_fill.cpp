/*
 * Slices run from a zero-interval single-shot timer owned by this object, so each next slice waits
 * until pending events are handled. start() clears any earlier fill through stop() and runs the
 * first slice at once.
 */
#include "gui/sliced_fill.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace tess::gui {

namespace {

// Rows put in place between looks at the clock; one insertion each.
constexpr int kChunk = 256;

}  // namespace

SlicedFill::SlicedFill(QObject* parent) : QObject(parent), next_(new QTimer(this)) {
    next_->setSingleShot(true);
    next_->setInterval(0);
    connect(next_, &QTimer::timeout, this, &SlicedFill::step);
}

void SlicedFill::start(int total, Rows rows, std::function<void()> done) {
    stop();
    rows_ = std::move(rows);
    done_ = std::move(done);
    total_ = std::max(total, 0);
    filled_ = 0;
    step();
}

void SlicedFill::stop() {
    next_->stop();
    rows_ = nullptr;
    done_ = nullptr;
    total_ = filled_ = 0;
}

void SlicedFill::step() {
    QElapsedTimer clock;
    clock.start();
    // Rows reach rows_ in chunks of kChunk up to this end; e.g. total 10000 from 0 gives end 4000,
    // chunks [0,256), [256,512) and so on, unless 8 ms pass first.
    const int end = std::min(total_, filled_ + kRowsPerSlice);
    while (filled_ < end) {
        const int to = std::min(end, filled_ + kChunk);
        rows_(filled_, to);
        filled_ = to;
        if (clock.elapsed() >= kSliceMs) break;
    }
    if (filled_ < total_) {
        next_->start();
        return;
    }
    // done_ and rows_ are cleared before done runs, so a done that calls start() keeps its new
    // fill.
    const std::function<void()> done = std::exchange(done_, nullptr);
    rows_ = nullptr;
    if (done) done();
}

}  // namespace tess::gui
