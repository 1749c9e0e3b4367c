/*
 * Keeps the status window's display-free state: load marks it pending while the main window is not
 * normal, mainRestored reports that pending state once and then clears it, place computes the
 * pixel geometry, and cancel asks a Yes/No question before setting the caller's flag.
 */
#include "services/status_window.h"

#include "util/res.h"
#include "util/string_ids.h"
#include "util/twips.h"
#include "util/ui.h"

namespace tess {

std::string StatusWindowModel::fileLabel() const { return Res(ui_, sid::StatusFileLabel); }
std::string StatusWindowModel::cancelCaption() const { return Res(ui_, sid::Cancel); }

bool StatusWindowModel::load(bool mainNormal) {
    pending_ = !mainNormal;
    cancelEnabled_ = true;
    return mainNormal;
}

bool StatusWindowModel::mainRestored() {
    if (!pending_) return false;
    pending_ = false;
    return true;
}

WindowGeometry StatusWindowModel::place(const WindowGeometry& main, const WindowGeometry& status, int dpi) {
    WindowGeometry g = status;
    // Example: a main window at left 100 and width 800 with a status width of 400 gives a left of
    // 300.
    g.left = main.left + (main.width - status.width) / 2;
    g.top = main.top + twipsToPixels(kTopOffsetTwips, dpi);
    return g;
}

bool StatusWindowModel::cancel(std::atomic<bool>* flag) {
    if (!cancelEnabled_) return false;
    const Answer a = ui_.message(Res(ui_, sid::CancelProcessingAsk), Res(ui_, sid::CancelProcessingTitle),
                                 Buttons::YesNo, Icon::Question);
    if (a != Answer::Yes) return false;
    if (flag) *flag = true;
    cancelEnabled_ = false;
    return true;
}

}  // namespace tess
