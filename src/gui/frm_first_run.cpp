/*
 * Builds the first-start dialog over FirstRunModel and writes the user's four paths back to it.
 * The model's title, intro, notes and path fields are read once, here in the constructor. From
 * then on the four line edits hold the values, and the browse helpers only change the edits. Save
 * copies all four edits into the model and accepts only when model_.save() succeeds. Later rejects
 * without touching the model.
 */
#include "gui/accessible_names.h"
#include "gui/window_fit.h"
#include "gui/frm_first_run.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/app_icons.h"
#include "gui/qt_text.h"
#include "operations/first_run.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess::gui {

frmFirstRun::frmFirstRun(FirstRunModel& model, Ui& ui, QWidget* parent)
    : QDialog(parent), model_(model), ui_(ui) {
    setObjectName("frmFirstRun");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(qs(model_.title()));
    setWindowIcon(icon("app"));

    auto* icon = new QLabel(this);
    // The standard information icon at 32×32 pixels, top-aligned so it sits beside the first line
    // of the intro and not its middle.
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* intro = new QLabel(qs(model_.intro()), this);
    intro->setObjectName("lblIntro");
    intro->setWordWrap(true);
    intro->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The width limit follows the dialog's font: at an average character width of 7 pixels, 100
    // characters give 700 pixels.
    keepFirstLineWhole(*intro, fontMetrics().averageCharWidth() * 100);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(intro, 1);

    // Each path edit starts with the model's current text. Its minimum width of 48 average
    // characters scales with the font, like the intro's limit.
    auto field = [this](const char* name, const std::string& text) {
        auto* e = new QLineEdit(qs(text), this);
        e->setObjectName(name);
        e->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
        return e;
    };
    txtSystem_ = field("txtSystem", model_.systemFolder);
    txtWindows_ = field("txtWindows", model_.windowsDir);
    txtFloppy_ = field("txtFloppy", model_.floppyFolder);
    txtMachine_ = field("txtMachine", model_.machineFolder);
    // The buddy makes the label's mnemonic move the focus into the machine-folder edit; the three
    // labels below get the same treatment.
    auto* lblMachine = new QLabel(qs(Res(ui_, sid::FirstRunMachineFolder)), this);
    lblMachine->setBuddy(txtMachine_);
    // Notes are word-wrapped labels carrying the model's explanatory lines; the grid below spans
    // each one over columns 1 to 3.
    auto note = [this](const char* name, const std::string& text) {
        auto* l = new QLabel(qs(text), this);
        l->setObjectName(name);
        l->setWordWrap(true);
        return l;
    };
    auto* lblSystem = new QLabel(qs(Res(ui_, sid::FirstRunSystemDrive)), this);
    auto* lblWindows = new QLabel(qs(Res(ui_, sid::FirstRunWindowsFolder)), this);
    auto* lblFloppy = new QLabel(qs(Res(ui_, sid::FirstRunFloppyDrive)), this);
    lblSystem->setBuddy(txtSystem_);
    lblWindows->setBuddy(txtWindows_);
    lblFloppy->setBuddy(txtFloppy_);
    auto* browseSystem = new QPushButton(qs(Res(ui_, sid::FirstRunBrowseSystem)), this);
    browseSystem->setObjectName("cmdBrowseSystem");
    auto* browseFloppy = new QPushButton(qs(Res(ui_, sid::FirstRunBrowseFloppy)), this);
    browseFloppy->setObjectName("cmdBrowseFloppy");
    auto* imageSystem = new QPushButton(qs(Res(ui_, sid::FirstRunBrowseDiskImage)), this);
    imageSystem->setObjectName("cmdDiskImage");
    auto* imageFloppy = new QPushButton(qs(Res(ui_, sid::FirstRunBrowseFloppyImage)), this);
    imageFloppy->setObjectName("cmdFloppyImage");
    // With auto-default off, a browse button that has the focus does not take over Enter, so Enter
    // still reaches Save, the dialog's default button.
    for (auto* b : {browseSystem, browseFloppy, imageSystem, imageFloppy}) b->setAutoDefault(false);
    // The letter names the drive in the chooser: 'C' for the system field, 'A' for the floppy
    // field.
    connect(browseSystem, &QPushButton::clicked, this, [this] { browse(txtSystem_, 'C'); });
    connect(browseFloppy, &QPushButton::clicked, this, [this] { browse(txtFloppy_, 'A'); });
    connect(imageSystem, &QPushButton::clicked, this, [this] { browseImage(txtSystem_, 'C'); });
    connect(imageFloppy, &QPushButton::clicked, this, [this] { browseImage(txtFloppy_, 'A'); });

    // Column 0 holds labels, 1 the edits, 2 the folder buttons and 3 the image buttons. The
    // Windows and machine rows have no buttons, and notes fill rows 1, 4, 6 and 7.
    auto* grid = new QGridLayout;
    grid->addWidget(lblSystem, 0, 0);
    grid->addWidget(txtSystem_, 0, 1);
    grid->addWidget(browseSystem, 0, 2);
    grid->addWidget(imageSystem, 0, 3);
    grid->addWidget(note("lblDiskImageNote", model_.diskImageLine()), 1, 1, 1, 3);
    grid->addWidget(lblWindows, 2, 0);
    grid->addWidget(txtWindows_, 2, 1);
    grid->addWidget(lblFloppy, 3, 0);
    grid->addWidget(txtFloppy_, 3, 1);
    grid->addWidget(browseFloppy, 3, 2);
    grid->addWidget(imageFloppy, 3, 3);
    grid->addWidget(note("lblFloppyNote", model_.floppyLine()), 4, 1, 1, 3);
    grid->addWidget(lblMachine, 5, 0);
    grid->addWidget(txtMachine_, 5, 1);
    grid->addWidget(note("lblMachineNote", model_.machineFolderLine()), 6, 1, 1, 3);
    grid->addWidget(note("lblDriveYNote", model_.driveYLine()), 7, 1, 1, 3);
    // Only the edit column stretches, so extra width goes to the paths.
    grid->setColumnStretch(1, 1);

    cmdSave_ = new QPushButton(qs(Res(ui_, sid::FirstRunSave)), this);
    cmdSave_->setObjectName("cmdSave");
    cmdSave_->setDefault(true);
    cmdLater_ = new QPushButton(qs(Res(ui_, sid::FirstRunLater)), this);
    cmdLater_->setObjectName("cmdLater");
    cmdLater_->setAutoDefault(false);
    // The edits are copied into the model before save() runs. When save() returns false the dialog
    // stays open with the text as typed, so nothing is lost.
    connect(cmdSave_, &QPushButton::clicked, this, [this] {
        model_.systemFolder = ss(txtSystem_->text());
        model_.windowsDir = ss(txtWindows_->text());
        model_.floppyFolder = ss(txtFloppy_->text());
        model_.machineFolder = ss(txtMachine_->text());
        if (model_.save()) accept();
    });
    // Later rejects, as Escape does, and leaves the model's fields as they were.
    connect(cmdLater_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSave_);
    buttons->addWidget(cmdLater_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // The widgets were created in a different order from the grid (the machine edit before the
    // buttons), so the tab chain is set explicitly. It runs row by row through edits and buttons,
    // then Save and Later.
    setTabOrder(txtSystem_, browseSystem);
    setTabOrder(browseSystem, imageSystem);
    setTabOrder(imageSystem, txtWindows_);
    setTabOrder(txtWindows_, txtFloppy_);
    setTabOrder(txtFloppy_, browseFloppy);
    setTabOrder(browseFloppy, imageFloppy);
    setTabOrder(imageFloppy, txtMachine_);
    setTabOrder(txtMachine_, cmdSave_);
    setTabOrder(cmdSave_, cmdLater_);
    txtSystem_->setFocus();
    keepTitleWhole(*this);
    nameControls(*this);
}

// The chooser opens at the field's current text, or at the home folder when the field is empty.
// Cancelling returns an empty string and leaves the field unchanged.
void frmFirstRun::browse(QLineEdit* field, char letter) {
    const QString start = field->text().isEmpty() ? QDir::homePath() : field->text();
    const QString chosen = QFileDialog::getExistingDirectory(
        this, qs(Res(ui_, sid::FirstRunChooseFolder, {{"|1", std::string(1, letter) + ":"}})), start);
    // Native separators keep the field in the platform's form: on Windows "C:/emu/c" is shown as
    // "C:\emu\c".
    if (!chosen.isEmpty()) field->setText(QDir::toNativeSeparators(chosen));
}

// Works like browse, but picks a file; the title and the file-type filter come from the model for
// the given drive letter.
void frmFirstRun::browseImage(QLineEdit* field, char letter) {
    const QString start = field->text().isEmpty() ? QDir::homePath() : field->text();
    const QString chosen = QFileDialog::getOpenFileName(this, qs(model_.chooseImageTitle(letter)), start,
                                                        qs(model_.imageFilter(letter)));
    if (!chosen.isEmpty()) field->setText(QDir::toNativeSeparators(chosen));
}

}  // namespace tess::gui
