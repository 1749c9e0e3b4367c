/*
 * Builds the status window's widgets and keeps the file line fitted to the label's width. setFile
 * stores the full text in line_, and refit writes a shortened copy into the label whenever the
 * text, the plain state or the window size changes, so the full text is never lost to an earlier
 * shortening. Cancel and Escape both go through cancelClicked to the shared StatusWindowModel. The
 * close box goes to onCloseRequested or, when that is empty, sets the cancel flag itself.
 */
#include "gui/frm_status.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/qt_text.h"
#include "util/fit_path.h"

namespace tess::gui {

// The Ui reference is not kept. cancelFlag may be null; then a close with no onCloseRequested
// handler sets nothing.
frmStatus::frmStatus(StatusWindowModel& model, Ui&, std::atomic<bool>* cancelFlag, QWidget* owner)
    // A tool window owned by the main window stays above it and goes with it.
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      model_(model),
      cancelFlag_(cancelFlag) {
    setObjectName("frmStatus");
    lblAction_ = new QLabel(qs(model_.fileLabel()), this);
    lblAction_->setObjectName("lblAction");
    lblFile_ = new QLabel(this);
    lblFile_->setObjectName("lblFile");
    lblFile_->setMinimumWidth(320);
    // An ignored horizontal policy keeps a long path from widening the window; refit shortens the
    // text to whatever width the layout grants.
    lblFile_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("ProgressBar1");
    // Matches the clamp in setProgress, so the bar reads directly in percent.
    progress_->setRange(0, 100);
    progress_->setValue(0);
    cmdCancel_ = new QPushButton(qs(model_.cancelCaption()), this);
    cmdCancel_->setObjectName("cmdCancel");
    cmdCancel_->setDefault(true);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmStatus::cancelClicked);

    auto* line = new QHBoxLayout;
    line->addWidget(lblAction_);
    // Stretch factor 1 gives the file label all spare width of the row.
    line->addWidget(lblFile_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(line);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    // The window starts 420 pixels wide, with the height the layout asks for.
    resize(420, sizeHint().height());
}

void frmStatus::setCaption(const std::string& caption) { setWindowTitle(qs(caption)); }

void frmStatus::setFile(const std::string& line) {
    line_ = line;
    refit();
    // repaint paints at once rather than waiting for the event loop, so the new line shows
    // straight away.
    lblFile_->repaint();
}

// Out-of-range values are pinned: 150 shows as 100 and -5 as 0.
void frmStatus::setProgress(int percent) { progress_->setValue(std::clamp(percent, 0, 100)); }

void frmStatus::setPlain(bool plain) {
    progress_->setVisible(!plain);
    lblAction_->setVisible(!plain);
    cmdCancel_->setVisible(!plain);
    // A plain notice stands alone, centred where the progress bar was.
    lblFile_->setAlignment(plain ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    // Refits to the label's current width; resizeEvent refits again once the layout has settled.
    refit();
}

void frmStatus::refit() {
    const QFontMetrics fm(lblFile_->font());
    // Before the first layout the label's width can be 0, so its minimum of 320 is used; for
    // example, width 0 gives 320.
    const int width = lblFile_->width() > 0 ? lblFile_->width() : lblFile_->minimumWidth();
    // fitPath measures candidate texts with the label's own font metrics, so the result fits as it
    // will be drawn.
    lblFile_->setText(qs(fitPath(line_, width, kFitMarginLabel,
                                 [&fm](const std::string& s) { return fm.horizontalAdvance(qs(s)); })));
}

void frmStatus::cancelClicked() {
    // The model decides both whether to cancel and whether Cancel stays enabled; the button is
    // refreshed from it rather than disabled outright.
    model_.cancel(cancelFlag_);
    cmdCancel_->setEnabled(model_.cancelEnabled());
}

void frmStatus::closeEvent(QCloseEvent* e) {
    // A close is always accepted; it only reports a cancel request, and the run decides how to
    // end.
    e->accept();
    if (onCloseRequested) onCloseRequested();
    else if (cancelFlag_) *cancelFlag_ = true;
}

void frmStatus::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    refit();
}

void frmStatus::keyPressEvent(QKeyEvent* e) {
    // Escape is the Cancel button, with its question.
    if (e->key() == Qt::Key_Escape && cmdCancel_->isVisible() && cmdCancel_->isEnabled()) {
        cmdCancel_->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace tess::gui
