#pragma once
// frmStartUp, "StartUp Options": how often a run from the StartUp shortcut makes a
// backup and the length of its countdown, over StartUpDialogModel. The weekdays
// are the user's locale's names, Sunday first. OK keeps the dialog open, with the
// focus on the box to correct, while the model refuses. Right-clicking the frame or
// the delay's caption offers "What's This?", as the Options window does.

#include <QDialog>
#include <array>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tess {
class StartUpDialogModel;
class Ui;
}

namespace tess::gui {

class frmStartUp : public QDialog {
    Q_OBJECT
public:
    frmStartUp(StartUpDialogModel& model, Ui& ui, QWidget* parent = nullptr);

    QRadioButton* optStart(int i) const { return optStart_[static_cast<std::size_t>(i)]; }
    QComboBox* cboWeekly() const { return cboWeekly_; }
    QLineEdit* txtDays() const { return txtDays_; }
    QLineEdit* txtDelay() const { return txtDelay_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showChoice();

    StartUpDialogModel& model_;
    std::array<QRadioButton*, 4> optStart_{};
    QButtonGroup* group_;
    QComboBox* cboWeekly_;
    QLineEdit* txtDays_;
    QLineEdit* txtDelay_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

}  // namespace tess::gui
