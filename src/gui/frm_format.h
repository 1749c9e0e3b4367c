#pragma once
// The format dialog over FormatDialogModel: where it acts (host folder or image),
// full format or system files only, Start and Close. Start is the default button
// until a format has finished, then Close is, so Enter twice makes a diskette.

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

namespace tess {
class FormatDialogModel;
class Ui;
}

namespace tess::gui {

class frmFormat : public QDialog {
    Q_OBJECT
public:
    frmFormat(FormatDialogModel& model, Ui& ui, QWidget* parent = nullptr);

    QRadioButton* optFull() const { return optFull_; }
    QRadioButton* optSystem() const { return optSystem_; }
    QPushButton* cmdStart() const { return cmdStart_; }
    QPushButton* cmdClose() const { return cmdClose_; }
    QLabel* lblReport() const { return lblReport_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void start();
    void showState();

    FormatDialogModel& model_;
    QLabel* lblPath_;
    QRadioButton* optFull_;
    QRadioButton* optSystem_;
    QLabel* lblReport_;
    QPushButton* cmdStart_;
    QPushButton* cmdClose_;
};

}  // namespace tess::gui
