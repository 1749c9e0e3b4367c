#pragma once
// The splash window without a display: its texts, the process-wide "splash
// showing" flag (set while it is open) and what closes it: its 5000 ms timer,
// which fires once, or any key.

#include <string>

namespace tess {

class Ui;

class SplashModel {
public:
    static constexpr int kIntervalMs = 5000;

    // showing is the process-wide flag; it is set here and cleared by unload().
    SplashModel(Ui& ui, bool& showing, std::string versionText);
    ~SplashModel();
    SplashModel(const SplashModel&) = delete;
    SplashModel& operator=(const SplashModel&) = delete;

    std::string maker() const;    // "Corvane"
    std::string product() const;  // "Tessaron"
    std::string version() const;  // "Version 5.01"
    std::string notice() const;

    bool timerEnabled() const { return timerEnabled_; }
    // The timer fired: it disables itself; true when the window must close.
    bool timerFired();
    // A key was pressed while the window had the focus: true when it must close.
    bool keyPressed();
    void unload();

private:
    Ui& ui_;
    bool& showing_;
    std::string versionText_;
    bool timerEnabled_ = true;
    bool open_ = true;
};

}  // namespace tess
