#pragma once
// The small windows filled with sample data, for drawing them to pictures. Every
// model behind them lives on an in-memory machine of its own with a console Ui,
// so nothing is read from or written to a settings file and no real program
// state is touched.

#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace tess::gui {

class SampleWindows {
public:
    SampleWindows();
    ~SampleWindows();
    SampleWindows(const SampleWindows&) = delete;
    SampleWindows& operator=(const SampleWindows&) = delete;

    // Window name ("frmMsgBox", "frmStatus", "frmStatusPlain", "frmSkipped", "frmPassword1" ..
    // "frmPassword4", "frmSelect", "frmCustFiles", "frmCustFiles2Edit",
    // "frmCustFiles2Restore", "frmCustFiles2RestoreOptions", "frmOptions1" ..
    // "frmOptions6" (one per page), "frmBrowseFolder", "frmFormat", "frmFormatRefused", "frmSplash", "frmFirstRun", "frmSage",
    // "frmStartUp") and the window,
    // not yet shown; owned by this object.
    const std::vector<std::pair<QString, QWidget*>>& windows() const { return windows_; }

private:
    struct Data;
    std::unique_ptr<Data> d_;
    std::vector<std::pair<QString, QWidget*>> windows_;
};

}  // namespace tess::gui
