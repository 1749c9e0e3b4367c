#pragma once
// "Options" over OptionsDialogModel: six pages of controls that hand every change
// to the model and show the model again afterwards. OK accepts only when the
// model's ok() went through; Cancel, Escape and the close box reject (the opener
// then undoes the live view flags through the model). Right-clicking a frame, label
// or check box offers "What's This?", as do the title-bar help button and Shift+F1.
// The placement "Options" is restored on opening and saved on closing when program
// data is given.

#include <QDialog>
#include <array>

#include "settings/options.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace tess {
class OptionsDialogModel;
class Ui;
struct ProgramState;
enum class OptionsTab;
enum class BrowseTarget;
}  // namespace tess

namespace tess::gui {

class PathLabel;

class frmOptions : public QDialog {
    Q_OBJECT
public:
    frmOptions(OptionsDialogModel& model, Ui& ui, ProgramState* st = nullptr, QWidget* parent = nullptr);

    // Shows the model's values in every control.
    void showModel();
    void showTab(OptionsTab t);

    // Controls, for the tests and the pictures; indices as the documented arrays.
    QTabWidget* TabStrip1() const { return tabs_; }
    QRadioButton* optCompType(int i) const { return optCompType_[static_cast<std::size_t>(i)]; }
    QLabel* lblPath(int i) const;
    QPushButton* cmdBrowse(int i) const;
    QSlider* sldMaxBak() const { return sldMaxBak_; }
    QSlider* sldMaxBakCust() const { return sldMaxBakCust_; }
    QLabel* lblMaxBak() const { return lblMaxBak_; }
    QLabel* lblMaxBakCust() const { return lblMaxBakCust_; }
    QCheckBox* chkCustSyncMax() const { return chkCustSyncMax_; }
    QCheckBox* chkCustSync() const { return chkCustSync_; }
    QRadioButton* optOverwrite(int i) const { return optOverwrite_[static_cast<std::size_t>(i)]; }
    QCheckBox* chkCUseStoredDir() const { return chkCUseStoredDir_; }
    QLineEdit* txtPassword() const { return txtPassword_; }
    QCheckBox* chkPassword() const { return chkPassword_; }
    QComboBox* cboCompression() const { return cboCompression_; }
    QPushButton* cmdSelect(int i) const { return cmdSelect_[static_cast<std::size_t>(i)]; }
    QComboBox* cboBakType() const { return cboBakType_; }
    QComboBox* cboBakType2() const { return cboBakType2_; }
    QCheckBox* chkBFileType(int g) const { return chkBFileType_[static_cast<std::size_t>(g)]; }
    QCheckBox* chkRFileType(int g) const { return chkRFileType_[static_cast<std::size_t>(g)]; }
    QCheckBox* chkBFileName(int n) const { return chkBFileName_[static_cast<std::size_t>(n)]; }
    QCheckBox* chkRFileName(int n) const { return chkRFileName_[static_cast<std::size_t>(n)]; }
    QCheckBox* chkRAllCust() const { return chkRAllCust_; }
    QCheckBox* chkAltPath() const { return chkAltPath_; }
    QCheckBox* chkAddTo(int i) const { return chkAddTo_[static_cast<std::size_t>(i)]; }
    QPushButton* cmdSchedule(int i) const { return cmdSchedule_[static_cast<std::size_t>(i)]; }
    QCheckBox* chkIcons() const { return chkIcons_; }
    QCheckBox* chkFolders() const { return chkFolders_; }
    QCheckBox* chkSplash() const { return chkSplash_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSystemPage();
    QWidget* buildCustomPage();
    QWidget* buildBackupPage();
    QWidget* buildRestorePage();
    QWidget* buildSchedulePage();
    QWidget* buildOtherPage();
    QGroupBox* frame(int captionId, int whatsThisFrame, QWidget* parent);
    QGroupBox* kindFrame(int captionId, const char* frameName, const char* listName, QWidget* page,
                         QComboBox*& list);
    void browse(BrowseTarget t);
    void okClicked();
    // A handler ran: show the model again and follow its request for the password.
    void changed();

    OptionsDialogModel& model_;
    Ui& ui_;
    ProgramState* st_;
    bool showing_ = false;
    QTabWidget* tabs_ = nullptr;
    std::array<QRadioButton*, 2> optCompType_{};
    std::array<PathLabel*, 6> lblPath_{};
    std::array<QPushButton*, 6> cmdBrowse_{};
    QSlider* sldMaxBak_ = nullptr;
    QSlider* sldMaxBakCust_ = nullptr;
    QLabel* lblMaxBak_ = nullptr;
    QLabel* lblMaxBakCust_ = nullptr;
    QCheckBox* chkCustSyncMax_ = nullptr;
    QCheckBox* chkCustSync_ = nullptr;
    std::array<QRadioButton*, 3> optOverwrite_{};
    QCheckBox* chkCUseStoredDir_ = nullptr;
    QLineEdit* txtPassword_ = nullptr;
    QCheckBox* chkPassword_ = nullptr;
    QComboBox* cboCompression_ = nullptr;
    std::array<QPushButton*, 2> cmdSelect_{};
    QComboBox* cboBakType_ = nullptr;
    QComboBox* cboBakType2_ = nullptr;
    std::array<QCheckBox*, kFileGroups + 1> chkBFileType_{};
    std::array<QCheckBox*, kFileGroups + 1> chkRFileType_{};
    std::array<QCheckBox*, kSystemFiles + 1> chkBFileName_{};
    std::array<QCheckBox*, kSystemFiles + 1> chkRFileName_{};
    QCheckBox* chkRAllCust_ = nullptr;
    QCheckBox* chkAltPath_ = nullptr;
    std::array<QCheckBox*, 3> chkAddTo_{};
    std::array<QPushButton*, 2> cmdSchedule_{};
    QLabel* lblAgentNote_ = nullptr;
    QCheckBox* chkIcons_ = nullptr;
    QCheckBox* chkFolders_ = nullptr;
    QCheckBox* chkSplash_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

// Gives each caption a keyboard mnemonic on the first letter not taken yet (letters
// are compared without case); a caption with one already keeps it. `taken` grows.
QString withMnemonic(const QString& caption, QString& taken);

}  // namespace tess::gui
