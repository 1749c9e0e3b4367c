#pragma once
// The list of files a custom backup or restore skipped, with their reasons; Copy
// puts the text on the clipboard.

#include <QDialog>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace tess {
class Ui;
}

namespace tess::gui {

class frmSkipped : public QDialog {
    Q_OBJECT
public:
    frmSkipped(const std::string& skippedText, Ui& ui, QWidget* parent = nullptr);

    QPlainTextEdit* txtSkipped() const { return txtSkipped_; }
    QPushButton* cmdCopy() const { return cmdCopy_; }
    QPushButton* cmdClose() const { return cmdClose_; }

private:
    void copyClicked();

    Ui& ui_;
    std::string text_;
    QPlainTextEdit* txtSkipped_;
    QPushButton* cmdCopy_;
    QPushButton* cmdClose_;
};

}  // namespace tess::gui
