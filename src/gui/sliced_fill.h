#pragma once
// Rows put into a view a slice at a time: the first slice at once, the rest from the
// event loop, each slice ending once it has taken its share of time or of rows, so
// that the window answers between slices however many rows arrive. A new fill
// replaces the one under way; stop() ends it where it is.

#include <QObject>
#include <functional>

class QTimer;

namespace tess::gui {

class SlicedFill : public QObject {
public:
    // At most this many rows in one slice, and a slice ends after kSliceMs: the
    // view lays out all its rows again after each slice, which at 100,000 rows
    // takes about as long again.
    static constexpr int kRowsPerSlice = 4000;
    static constexpr int kSliceMs = 8;
    // Puts rows [from, to) in place, after the rows before them.
    using Rows = std::function<void(int from, int to)>;

    explicit SlicedFill(QObject* parent);

    // Fills `total` rows; done runs once the last one is in place (at once for none).
    void start(int total, Rows rows, std::function<void()> done = {});
    void stop();
    bool busy() const { return filled_ < total_; }
    // Rows in place so far.
    int filled() const { return filled_; }

private:
    void step();
    QTimer* next_;
    Rows rows_;
    std::function<void()> done_;
    int total_ = 0;
    int filled_ = 0;
};

}  // namespace tess::gui
