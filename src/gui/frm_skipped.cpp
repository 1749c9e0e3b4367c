#include "gui/accessible_names.h"
#include "gui/window_fit.h"
#include "gui/frm_skipped.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/qt_text.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/ui.h"

namespace tess::gui {

frmSkipped::frmSkipped(const std::string& skippedText, Ui& ui, QWidget* parent)
    : QDialog(parent), ui_(ui), text_(skippedText) {
    setObjectName("frmSkipped");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(qs(Res(ui_, sid::SkippedFilesTitle)));
    auto* label = new QLabel(qs(Res(ui_, sid::SkippedFilesLabel)), this);
    label->setObjectName("Label1");
    label->setWordWrap(true);
    txtSkipped_ = new QPlainTextEdit(qs(skippedText), this);
    txtSkipped_->setObjectName("txtSkipped");
    txtSkipped_->setReadOnly(true);
    txtSkipped_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the buttons instead of being typed.
    txtSkipped_->setTabChangesFocus(true);
    label->setBuddy(txtSkipped_);
    cmdCopy_ = new QPushButton(qs(Res(ui_, sid::CopyButton)), this);
    cmdCopy_->setObjectName("cmdCopy");
    cmdCopy_->setAutoDefault(false);
    cmdClose_ = new QPushButton(qs(Res(ui_, sid::Close)), this);
    cmdClose_->setObjectName("cmdClose");
    cmdClose_->setDefault(true);
    connect(cmdCopy_, &QPushButton::clicked, this, &frmSkipped::copyClicked);
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCopy_);
    buttons->addWidget(cmdClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(txtSkipped_, 1);
    layout->addLayout(buttons);
    setTabOrder(txtSkipped_, cmdCopy_);
    setTabOrder(cmdCopy_, cmdClose_);
    resize(520, 320);
    cmdClose_->setFocus();
    keepTitleWhole(*this);
    nameControls(*this);
}

void frmSkipped::copyClicked() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(txtSkipped_->toPlainText());
    ui_.message(Res(ui_, sid::CopiedToClipboard), Res(ui_, sid::SkippedFilesTitle), Buttons::Ok, Icon::Information);
}

}  // namespace tess::gui
