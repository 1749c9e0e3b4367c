#pragma once
// The text-entry window in its four modes (password, new password to verify,
// wildcard path, group name) over PromptDialogModel. The path or name panel covers
// the password field while it is shown.

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tess {
class PromptDialogModel;
class Ui;
}

namespace tess::gui {

class frmPassword : public QDialog {
    Q_OBJECT
public:
    frmPassword(PromptDialogModel& model, Ui& ui, QWidget* parent = nullptr);

    // The entered text of the field the mode uses.
    std::string text() const;

    QWidget* picWildcard() const { return picWildcard_; }
    QLineEdit* txtWildcard() const { return txtWildcard_; }
    QLineEdit* txtPassword() const { return txtPassword_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

private:
    PromptDialogModel& model_;
    QWidget* picWildcard_;
    QLabel* lblText_;
    QLineEdit* txtWildcard_;
    QLabel* lblLabelE_;
    QLineEdit* txtPassword_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

}  // namespace tess::gui
