#include "gui/accessible_names.h"
#include "gui/window_fit.h"
#include "gui/frm_password.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "custom/prompt_dialog.h"
#include "gui/qt_text.h"

namespace tess::gui {

frmPassword::frmPassword(PromptDialogModel& model, Ui&, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName("frmPassword");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(qs(model_.title()));

    picWildcard_ = new QWidget(this);
    picWildcard_->setObjectName("picWildcard");
    lblText_ = new QLabel(qs(model_.textLabel()), picWildcard_);
    lblText_->setObjectName("lblText");
    txtWildcard_ = new QLineEdit(picWildcard_);
    txtWildcard_->setObjectName("txtWildcard");
    lblText_->setBuddy(txtWildcard_);
    auto* panel = new QVBoxLayout(picWildcard_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(lblText_);
    panel->addWidget(txtWildcard_);

    auto* passwordRow = new QWidget(this);
    lblLabelE_ = new QLabel(qs(model_.passwordLabel()), passwordRow);
    lblLabelE_->setObjectName("lblLabelE");
    txtPassword_ = new QLineEdit(passwordRow);
    txtPassword_->setObjectName("txtPassword");
    txtPassword_->setEchoMode(QLineEdit::Password);
    lblLabelE_->setBuddy(txtPassword_);
    auto* row = new QHBoxLayout(passwordRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(lblLabelE_);
    row->addWidget(txtPassword_, 1);

    cmdOK_ = new QPushButton(qs(model_.okCaption()), this);
    cmdOK_->setObjectName("cmdOK");
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(qs(model_.cancelCaption()), this);
    cmdCancel_->setObjectName("cmdCancel");
    cmdCancel_->setAutoDefault(false);
    connect(cmdOK_, &QPushButton::clicked, this, [this] {
        model_.ok();
        accept();
    });
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picWildcard_);
    layout->addWidget(passwordRow);
    layout->addStretch(1);
    layout->addLayout(buttons);

    const bool panelShown = model_.textPanelVisible();
    picWildcard_->setVisible(panelShown);
    passwordRow->setVisible(!panelShown);
    if (panelShown) {
        txtWildcard_->setText(qs(model_.initial()));
        txtWildcard_->selectAll();
        txtWildcard_->setFocus();
    } else {
        txtPassword_->setFocus();
    }
    // The boxes hold the width: the layout's size constraint would replace a
    // minimum set on the window itself. A path or a password of some length fits.
    const int wide = fontMetrics().averageCharWidth() * 40;
    txtWildcard_->setMinimumWidth(wide);
    txtPassword_->setMinimumWidth(wide - lblLabelE_->sizeHint().width());
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    keepTitleWhole(*this);
    nameControls(*this);
}

std::string frmPassword::text() const {
    return ss(model_.textPanelVisible() ? txtWildcard_->text() : txtPassword_->text());
}

}  // namespace tess::gui
