#include "gui/accessible_names.h"
#include "gui/window_fit.h"
#include "gui/frm_sage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialog_buttons.h"
#include "gui/qt_text.h"
#include "dialogs/sage_dialog.h"

namespace tess::gui {

namespace {
// Access keys of Sunday .. Saturday: letters no other control of the dialog uses.
constexpr int kDayMnemonic[7] = {0, 0, 1, 0, 1, 0, 1};  // Sun Mon tUe Wed tHu Fri sAt
}  // namespace

frmSage::frmSage(SageDialogModel& model, Ui&, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName("frmSage");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(qs(model_.title()));

    auto* fraDays = new QGroupBox(qs(model_.daysCaption()), this);
    fraDays->setObjectName("fraDays");
    auto* grid = new QGridLayout(fraDays);
    for (int i = 0; i < 7; ++i) {
        auto* box = new QCheckBox(withMnemonic(model_.dayCaption(i), kDayMnemonic[i]), fraDays);
        box->setObjectName(QStringLiteral("chkDays%1").arg(i));
        box->setChecked(model_.day(i));
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { model_.setDay(i, on); });
        grid->addWidget(box, i % 4, i / 4);
        chkDays_[static_cast<std::size_t>(i)] = box;
    }
    // Room the window has beyond the days stays beside them, not inside their boxes.
    grid->setColumnStretch(2, 1);

    auto* lblTime = new QLabel(withMnemonic(model_.timeCaption(), 6), this);  // Start &Time:
    lblTime->setObjectName("lblStartTime");
    txtStartTime_ = new QLineEdit(qs(model_.startTime()), this);
    txtStartTime_->setObjectName("txtStartTime");
    lblTime->setBuddy(txtStartTime_);
    connect(txtStartTime_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setStartTime(ss(t)); });

    const DialogButtons buttons = addOkCancel(*this, model_.okCaption(), model_.cancelCaption());
    cmdOK_ = buttons.ok;
    cmdCancel_ = buttons.cancel;
    connect(cmdOK_, &QPushButton::clicked, this, [this] {
        if (model_.accept()) {
            accept();
        } else if (model_.focusField() == SageDialogModel::Field::Days) {
            chkDays_[0]->setFocus();
        } else {
            txtStartTime_->setFocus();
            txtStartTime_->selectAll();
        }
    });

    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(lblTime);
    timeRow->addWidget(txtStartTime_);
    timeRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraDays);
    layout->addLayout(timeRow);
    layout->addStretch(1);
    layout->addLayout(buttons.row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (int i = 0; i + 1 < 7; ++i) setTabOrder(chkDays_[static_cast<std::size_t>(i)], chkDays_[static_cast<std::size_t>(i + 1)]);
    setTabOrder(chkDays_[6], txtStartTime_);
    setTabOrder(txtStartTime_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    chkDays_[0]->setFocus();
    keepTitleWhole(*this);
    nameControls(*this);
}

}  // namespace tess::gui
