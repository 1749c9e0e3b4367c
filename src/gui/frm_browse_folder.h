#pragma once
// The folder browser of the options dialog: a folder-only file dialog over the host
// folders, showing the drives of the machine on its side bar and, under the tree,
// the live status of the folder the user is on (as the model words it). A folder
// the model refuses, or one on no drive of the machine, cannot be confirmed.

#include <QFileDialog>
#include <optional>
#include <string>

class QLabel;

namespace tess {
struct FolderBrowseModel;
namespace platform {
class Machine;
}
}  // namespace tess

namespace tess::gui {

class frmBrowseFolder : public QFileDialog {
    Q_OBJECT
public:
    frmBrowseFolder(const FolderBrowseModel& model, const platform::Machine& machine, QWidget* parent = nullptr);

    // The confirmed folder as a DOS path.
    std::optional<std::string> chosen() const { return chosen_; }
    QLabel* statusLabel() const { return status_; }
    // The folder the status describes now (host path).
    QString current() const;

    void accept() override;

private:
    void updateStatus();

    const FolderBrowseModel& model_;
    const platform::Machine& machine_;
    QLabel* status_;
    bool okEnabled_ = true;
    std::optional<std::string> chosen_;
};

}  // namespace tess::gui
