#pragma once
// frmSage, "System Agent Options": the days and start time of the scheduled
// backup over SageDialogModel. OK keeps the dialog open while the model refuses.

#include <QDialog>
#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tess {
class SageDialogModel;
class Ui;
}

namespace tess::gui {

class frmSage : public QDialog {
    Q_OBJECT
public:
    frmSage(SageDialogModel& model, Ui& ui, QWidget* parent = nullptr);

    QCheckBox* chkDays(int i) const { return chkDays_[static_cast<std::size_t>(i)]; }
    QLineEdit* txtStartTime() const { return txtStartTime_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

private:
    SageDialogModel& model_;
    std::array<QCheckBox*, 7> chkDays_{};
    QLineEdit* txtStartTime_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

}  // namespace tess::gui
