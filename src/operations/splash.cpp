/*
 * Keeps the splash window's state without a display: construction raises the shared showing flag,
 * the timer and key handlers report whether the window must close, and unload lowers the flag.
 */
#include "operations/splash.h"

#include "util/res.h"
#include "util/string_ids.h"

namespace tess {

SplashModel::SplashModel(Ui& ui, bool& showing, std::string versionText)
    : ui_(ui), showing_(showing), versionText_(std::move(versionText)) {
    showing_ = true;
}

SplashModel::~SplashModel() { unload(); }

std::string SplashModel::maker() const { return Res(ui_, sid::MakerName); }
std::string SplashModel::product() const { return Res(ui_, sid::ProductName); }
std::string SplashModel::version() const { return Res(ui_, sid::VersionText, {{"|1", versionText_}}); }
std::string SplashModel::notice() const { return Res(ui_, sid::SplashNotice); }

bool SplashModel::timerFired() {
    if (!timerEnabled_) return false;
    timerEnabled_ = false;
    return open_;
}

bool SplashModel::keyPressed() { return open_; }

void SplashModel::unload() {
    // Later calls return here, so the destructor's unload after an explicit one leaves the flag
    // alone.
    if (!open_) return;
    open_ = false;
    timerEnabled_ = false;
    showing_ = false;
}

}  // namespace tess
