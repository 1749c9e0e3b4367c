#pragma once
// The first-start page over FirstRunModel: the host folders of drives C: and A:
// (or C:'s disk image, A:'s floppy image), the Windows folder and the program folder
// on the machine, each drive with a Browse button for a folder and one for an image
// file, and a line each on disk images, drive Y:, the program folder on the machine
// and floppy images. Save and Start is the default button;
// Later (and Escape) leaves machine.ini as it is.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tess {
class FirstRunModel;
class Ui;
}

namespace tess::gui {

class frmFirstRun : public QDialog {
    Q_OBJECT
public:
    frmFirstRun(FirstRunModel& model, Ui& ui, QWidget* parent = nullptr);

    QLineEdit* txtSystem() const { return txtSystem_; }
    QLineEdit* txtWindows() const { return txtWindows_; }
    QLineEdit* txtFloppy() const { return txtFloppy_; }
    QLineEdit* txtMachine() const { return txtMachine_; }
    QPushButton* cmdSave() const { return cmdSave_; }
    QPushButton* cmdLater() const { return cmdLater_; }

private:
    void browse(QLineEdit* field, char letter);
    void browseImage(QLineEdit* field, char letter);

    FirstRunModel& model_;
    Ui& ui_;
    QLineEdit* txtSystem_;
    QLineEdit* txtWindows_;
    QLineEdit* txtFloppy_;
    QLineEdit* txtMachine_;
    QPushButton* cmdSave_;
    QPushButton* cmdLater_;
};

}  // namespace tess::gui
