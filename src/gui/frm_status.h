#pragma once
// The modeless status window of a backup, restore or rescue-diskette run: caption,
// "File:" line, progress and Cancel. Cancel asks and then sets the cancel flag;
// the close box is not refused and reports a cancel request (onCloseRequested, or
// the flag itself when nobody listens).

#include <QWidget>
#include <atomic>
#include <functional>
#include <string>

#include "services/status_window.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tess::gui {

class frmStatus : public QWidget {
    Q_OBJECT
public:
    frmStatus(StatusWindowModel& model, Ui& ui, std::atomic<bool>* cancelFlag, QWidget* owner = nullptr);

    void setCaption(const std::string& caption);
    // An action text or a path, shortened to the label's width.
    void setFile(const std::string& line);
    void setProgress(int percent);
    // Plain notice: no progress bar, "File:" label or Cancel.
    void setPlain(bool plain);

    std::function<void()> onCloseRequested;

    QLabel* lblFile() const { return lblFile_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void cancelClicked();
    void refit();

    StatusWindowModel& model_;
    std::atomic<bool>* cancelFlag_;
    QLabel* lblAction_;
    QLabel* lblFile_;
    QProgressBar* progress_;
    QPushButton* cmdCancel_;
    std::string line_;
};

}  // namespace tess::gui
