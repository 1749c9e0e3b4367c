#pragma once
// The status window's rules that need no display: where it stands over the main
// window, when it waits for the main window to be restored, and what Cancel does.
// Positions are in pixels; the offset below the main window's top is kept in twips.

#include <atomic>
#include <string>

namespace tess {

class Ui;

struct WindowGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class StatusWindowModel {
public:
    static constexpr int kTopOffsetTwips = 1635;

    explicit StatusWindowModel(Ui& ui) : ui_(ui) {}

    std::string fileLabel() const;    // "File:"
    std::string cancelCaption() const;

    // Load: a main window that is not in its normal state (minimised) leaves the
    // window pending; true when it may be shown now.
    bool load(bool mainNormal);
    bool pending() const { return pending_; }
    // The main window came back to its normal state: true when a pending window
    // must be placed and shown now (once).
    bool mainRestored();
    // Unload clears the pending state.
    void unload() { pending_ = false; }

    // Centred horizontally over the main window, kTopOffsetTwips below its top.
    static WindowGeometry place(const WindowGeometry& main, const WindowGeometry& status, int dpi);

    // Cancel: asks whether to cancel; Yes sets the flag and disables Cancel so it
    // cannot be pressed twice. True when the flag was set.
    bool cancel(std::atomic<bool>* flag);
    bool cancelEnabled() const { return cancelEnabled_; }

private:
    Ui& ui_;
    bool pending_ = false;
    bool cancelEnabled_ = true;
};

}  // namespace tess
