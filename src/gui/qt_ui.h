#pragma once
// The Ui of the desktop program: standard message boxes, the reply box, the
// status window (which waits while the main window is minimised and appears when
// it is restored), the skipped-files list, the text prompt, the selection dialogs
// and the splash window. Dialogs are owned by the main window when one is set.
// Creating one makes the compiled-in icons available to every window.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/cores.h"
#include "services/status_window.h"
#include "util/ui.h"

class QWidget;

namespace tess {
class SplashModel;
struct ProgramState;
}

namespace tess::gui {

// Makes the compiled-in icons available; once is enough, more is harmless.
void registerIconResources();

class frmSplash;
class frmStatus;

class QtUi : public QObject, public Ui {
    Q_OBJECT
public:
    explicit QtUi(QObject* parent = nullptr);
    ~QtUi() override;
    using Ui::message;

    // Owner of the dialogs; its minimised state decides whether the status window
    // is shown now or when the main window is restored.
    void setMainWindow(QWidget* w);
    // Program data for window placements and the group editor.
    void setProgramState(ProgramState* st) { st_ = st; }

    // Called when the status window's close box is used; without it the close box
    // sets the cancel flag directly.
    std::function<void()> onStatusCloseRequested;
    // "Select Files..." of the backup selection; without it the group editor is
    // opened here (the main window sets it to rebuild its group menu as well).
    std::function<void()> onEditGroups;

    Answer message(const Message& m) override;
    Reply reply(const std::string& title, const std::string& text) override;
    void statusOpen() override;
    void statusClose() override;
    void statusCaption(const std::string& caption) override;
    void statusFile(const std::string& line) override;
    void statusProgress(int percent) override;
    void statusPlain(bool plain) override;
    void mainCaption(const std::string& caption) override;
    void skippedFiles(const std::string& text) override;
    bool selectDialog(SelectDialogModel& model) override;
    bool custFilesDialog(CustFilesDialogModel& model) override;
    bool groupEditorDialog(RestorePickModel& model) override;
    bool optionsDialog(OptionsDialogModel& model) override;
    std::optional<std::string> browseFolder(const FolderBrowseModel& model) override;
    // Over the dialog that opened them (the options dialog), else the main window.
    bool sageDialog(SageDialogModel& model) override;
    bool startUpDialog(StartUpDialogModel& model) override;
    int formatDialog(FormatDialogModel& model) override;
    std::optional<std::string> prompt(PromptMode mode, const std::string& initial, bool addGroup) override;
    void beep() override;
    void processEvents() override;
    // Waits for a DOS tool inside the event loop; Cancel ends the wait early.
    bool waitForExit(int pidfd, int timeoutMs) override;

    // The status window while it exists (loaded, shown or pending).
    frmStatus* statusWindow() const;
    bool statusPending() const { return statusModel_.pending(); }

    // The splash window: shown until its timer, a key or closeSplash() closes it.
    void showSplash(const std::string& versionText);
    void closeSplash();
    // The main window is up: the splash closes now only if its time has run out.
    void releaseSplash();
    bool splashShowing() const { return splashShowing_; }
    frmSplash* splashWindow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmStatus& status();
    void placeAndShowStatus();

    platform::WindowCoreClaim coreClaim_;
    QPointer<QWidget> main_;
    ProgramState* st_ = nullptr;
    StatusWindowModel statusModel_;
    QPointer<frmStatus> status_;  // owned by the main window as well
    bool splashShowing_ = false;
    std::unique_ptr<SplashModel> splashModel_;
    QPointer<frmSplash> splash_;
};

}  // namespace tess::gui
