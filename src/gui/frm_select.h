#pragma once
// "Select Data to Backup" over SelectDialogModel: the rows to include, the backup
// name that follows the selection until the user types his own, Set Default and
// Select Files. Backup accepts the window and Close rejects it; the caller hands
// the choice to the model (backup() or close()). The placement "Select" is
// restored on opening and saved on closing when program data is given.

#include <QDialog>
#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace tess {
class SelectDialogModel;
class Ui;
struct ProgramState;
}

namespace tess::gui {

class frmSelect : public QDialog {
    Q_OBJECT
public:
    frmSelect(SelectDialogModel& model, Ui& ui, ProgramState* st = nullptr, QWidget* parent = nullptr);

    // "Select Files...": edits the groups; the list is filled again afterwards.
    std::function<void()> onSelectFiles;

    QListWidget* lstFiles() const { return lstFiles_; }
    QLineEdit* txtBakDesc() const { return txtBakDesc_; }
    QPushButton* cmdSelect() const { return cmdSelect_; }
    QPushButton* cmdDefault() const { return cmdDefault_; }
    QPushButton* cmdBackup() const { return cmdBackup_; }
    QPushButton* cmdClose() const { return cmdClose_; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillList();
    void selectionChanged();

    SelectDialogModel& model_;
    Ui& ui_;
    ProgramState* st_;
    QLineEdit* txtBakDesc_;
    QListWidget* lstFiles_;
    QPushButton* cmdSelect_;
    QPushButton* cmdDefault_;
    QPushButton* cmdBackup_;
    QPushButton* cmdClose_;
    bool filling_ = false;
};

}  // namespace tess::gui
