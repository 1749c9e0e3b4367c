#pragma once
// "Select Custom Files" over CustFilesDialogModel: the further files of an
// older-format backup, shortened to the list's width, with All, None and the
// selected/total count. OK accepts the window and the caller takes the choice
// (model.ok()). The placement "CustFiles" is restored on opening and saved on
// closing when program data is given.

#include <QDialog>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tess {
class CustFilesDialogModel;
class Ui;
struct ProgramState;
}

namespace tess::gui {

class frmCustFiles : public QDialog {
    Q_OBJECT
public:
    frmCustFiles(CustFilesDialogModel& model, Ui& ui, ProgramState* st = nullptr, QWidget* parent = nullptr);

    QListWidget* lstCustomView() const { return lstCustomView_; }
    QLabel* lblCustNum() const { return lblCustNum_; }
    QPushButton* cmdCustAdd() const { return cmdCustAdd_; }
    QPushButton* cmdCustDel() const { return cmdCustDel_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSelection();  // the model's selection into the list
    void selectionChanged();
    void refit();

    CustFilesDialogModel& model_;
    ProgramState* st_;
    QGroupBox* fraCustFiles_;
    QListWidget* lstCustomView_;
    QLabel* lblCustNum_;
    QPushButton* cmdCustAdd_;
    QPushButton* cmdCustDel_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
    bool updating_ = false;
};

}  // namespace tess::gui
