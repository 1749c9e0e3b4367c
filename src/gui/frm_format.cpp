/*
 * Runs a format through FormatDialogModel and shows its state. showState derives every enabled
 * state, the check on the full option, the default button and the report text from the model. It
 * runs after construction and again after each start. start copies the radio choice into
 * model_.kind and calls model_.start(), which blocks; meanwhile onProgress repaints the report
 * line. Close, Escape and the window's close box do nothing while the model reports running.
 */
#include "gui/accessible_names.h"
#include "gui/window_fit.h"
#include "gui/frm_format.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/qt_text.h"
#include "options/format_dialog.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess::gui {

// `ui` is used only for resource strings during construction and is not kept.
frmFormat::frmFormat(FormatDialogModel& model, Ui& ui, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName("frmFormat");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(qs(model_.title()));

    auto* lblWhere = new QLabel(qs(model_.whereLabel()), this);
    lblWhere->setObjectName("lblWhere");
    lblPath_ = new QLabel(qs(model_.where()), this);
    lblPath_->setObjectName("lblPath");
    lblPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblPath_->setWordWrap(true);
    QFont bold = lblPath_->font();
    bold.setBold(true);
    lblPath_->setFont(bold);

    auto* fraType = new QGroupBox(qs(Res(ui, sid::FormatType)), this);
    fraType->setObjectName("fraType");
    optSystem_ = new QRadioButton(qs(Res(ui, sid::FormatSystemOnly)), fraType);
    optSystem_->setObjectName("optSystem");
    optFull_ = new QRadioButton(qs(Res(ui, sid::FormatFull)), fraType);
    optFull_->setObjectName("optFull");
    auto* typeLayout = new QVBoxLayout(fraType);
    typeLayout->addWidget(optSystem_);
    typeLayout->addWidget(optFull_);
    (model_.kind == FormatKind::Full ? optFull_ : optSystem_)->setChecked(true);

    lblReport_ = new QLabel(this);
    lblReport_->setObjectName("lblReport");
    lblReport_->setWordWrap(true);
    // Room for four report lines is reserved up front, e.g. 4 × 15 = 60 pixels at a 15-pixel line
    // spacing, so a longer report does not resize the dialog while it runs.
    lblReport_->setMinimumHeight(lblReport_->fontMetrics().lineSpacing() * 4);
    lblReport_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    cmdStart_ = new QPushButton(qs(Res(ui, sid::FormatStart)), this);
    cmdStart_->setObjectName("cmdStart");
    cmdClose_ = new QPushButton(qs(Res(ui, sid::FormatClose)), this);
    cmdClose_->setObjectName("cmdClose");
    connect(cmdStart_, &QPushButton::clicked, this, &frmFormat::start);
    connect(cmdClose_, &QPushButton::clicked, this, &frmFormat::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdStart_);
    buttons->addWidget(cmdClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblWhere);
    layout->addWidget(lblPath_);
    layout->addWidget(fraType);
    layout->addWidget(lblReport_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(440);
    // SetMinimumSize stops the dialog from shrinking below what its layout needs, on top of the
    // 440-pixel floor.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    setTabOrder(optSystem_, optFull_);
    setTabOrder(optFull_, cmdStart_);
    setTabOrder(cmdStart_, cmdClose_);
    // model_.start() runs on this thread, so the label is repainted at once. Processing events
    // without user input keeps the window drawn while clicks and keys wait until the format ends.
    model_.onProgress = [this](const std::string& line) {
        lblReport_->setText(qs(line));
        lblReport_->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    showState();
    keepTitleWhole(*this);
    nameControls(*this);
}

// Both options need the model idle and with no refusal text. A forced full format also disables
// system-only and checks Full, whatever was chosen.
void frmFormat::showState() {
    const bool idle = !model_.running();
    const bool open = model_.refusal().empty();
    optSystem_->setEnabled(idle && open && !model_.fullForced());
    optFull_->setEnabled(idle && open);
    if (model_.fullForced()) optFull_->setChecked(true);
    cmdStart_->setEnabled(model_.canStart());
    // Close is enabled only when idle, matching the refusals in reject and closeEvent.
    cmdClose_->setEnabled(idle);
    lblReport_->setText(qs(model_.report()));
    // Until a format has finished Enter starts one; afterwards Enter closes.
    QPushButton* def = model_.canStart() && !model_.finished() ? cmdStart_ : cmdClose_;
    cmdStart_->setDefault(def == cmdStart_);
    cmdClose_->setDefault(def == cmdClose_);
    // The focus moves only when idle, since while running both buttons may be disabled and cannot
    // take it.
    if (idle) def->setFocus();
}

void frmFormat::start() {
    // canStart is checked again because start is connected directly to the button's click signal.
    if (!model_.canStart()) return;
    model_.kind = optFull_->isChecked() ? FormatKind::Full : FormatKind::SystemFilesOnly;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Everything is disabled before the blocking start, so nothing looks usable while progress
    // events are served; showState afterwards re-enables from the model.
    optSystem_->setEnabled(false);
    optFull_->setEnabled(false);
    cmdStart_->setEnabled(false);
    cmdClose_->setEnabled(false);
    model_.start();
    // Pops the wait cursor pushed above; the override cursors form a stack, so each push needs one
    // pop.
    QApplication::restoreOverrideCursor();
    showState();
}

void frmFormat::closeEvent(QCloseEvent* e) {
    // A running format ignores the close request and the dialog stays open.
    if (model_.running()) e->ignore();
    else QDialog::closeEvent(e);
}

// Escape and the Close button both come here; while running the call is dropped.
void frmFormat::reject() {
    if (!model_.running()) QDialog::reject();
}

}  // namespace tess::gui
