#include "gui/accessible_names.h"
#include "gui/window_fit.h"
#include "gui/frm_startup.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/dialog_buttons.h"
#include "gui/qt_text.h"
#include "gui/whats_this.h"
#include "dialogs/startup_dialog.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess::gui {

namespace {
// Access keys: Every time, Daily, Weekly, eVery, StartUp delay.
constexpr int kChoiceMnemonic[4] = {0, 0, 0, 1};
}  // namespace

frmStartUp::frmStartUp(StartUpDialogModel& model, Ui& ui, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName("frmStartUp");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(qs(model_.title()));

    auto* fraDaily = new QGroupBox(qs(model_.frameCaption()), this);
    fraDaily->setObjectName("fraDaily");
    fraDaily->setWhatsThis(qs(Res(ui, sid::WhatsThisRunAtStartUp)));
    group_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(withMnemonic(model_.choiceCaption(static_cast<StartChoice>(i)), kChoiceMnemonic[i]),
                                   fraDaily);
        b->setObjectName(QStringLiteral("optStart%1").arg(i));
        group_->addButton(b, i);
        optStart_[static_cast<std::size_t>(i)] = b;
    }

    // The names of the numbers 1 to 7 as weekdays, Sunday first (Qt counts Monday 1).
    cboWeekly_ = new QComboBox(fraDaily);
    cboWeekly_->setObjectName("cboWeekly");
    const QLocale locale;
    for (int day = 1; day <= 7; ++day) cboWeekly_->addItem(locale.dayName(day == 1 ? 7 : day - 1));
    cboWeekly_->setCurrentIndex(model_.weekday() - 1);

    txtDays_ = new QLineEdit(qs(model_.daysText()), fraDaily);
    txtDays_->setObjectName("txtDays");
    txtDays_->setMaxLength(2);
    auto* lblDays = new QLabel(qs(model_.daysRangeCaption()), fraDaily);
    lblDays->setObjectName("lblDays");

    auto* label2 = new QLabel(withMnemonic(model_.delayCaption(), 0), this);
    label2->setObjectName("Label2");
    txtDelay_ = new QLineEdit(qs(model_.delayText()), this);
    txtDelay_->setObjectName("txtDelay");
    txtDelay_->setMaxLength(3);
    txtDelay_->setWhatsThis(qs(Res(ui, sid::WhatsThisStartUpDelay)));
    label2->setWhatsThis(txtDelay_->whatsThis());
    label2->setBuddy(txtDelay_);
    offerWhatsThis(fraDaily, ui);
    offerWhatsThis(label2, ui);
    auto* lblSec = new QLabel(qs(model_.delayRangeCaption()), this);
    lblSec->setObjectName("lblSec");
    const int boxWidth = txtDelay_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16;
    txtDays_->setFixedWidth(boxWidth);
    txtDelay_->setFixedWidth(boxWidth);

    showChoice();
    txtDays_->installEventFilter(this);
    txtDelay_->installEventFilter(this);

    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { model_.setChoice(static_cast<StartChoice>(id)); });
    connect(cboWeekly_, &QComboBox::activated, this, [this](int index) {
        model_.setWeekday(index + 1);
        showChoice();
    });
    connect(txtDays_, &QLineEdit::textEdited, this, [this](const QString& t) {
        model_.setDaysText(ss(t));
        showChoice();
    });
    connect(txtDelay_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setDelayText(ss(t)); });

    const DialogButtons buttons = addOkCancel(*this, model_.okCaption(), model_.cancelCaption());
    cmdOK_ = buttons.ok;
    cmdCancel_ = buttons.cancel;
    connect(cmdOK_, &QPushButton::clicked, this, [this] {
        if (model_.apply()) {
            accept();
            return;
        }
        QLineEdit* box = model_.focusField() == StartUpDialogModel::Field::Days ? txtDays_ : txtDelay_;
        box->setFocus();
        box->selectAll();
    });

    auto* grid = new QGridLayout(fraDaily);
    grid->addWidget(optStart_[0], 0, 0);
    grid->addWidget(optStart_[1], 1, 0);
    grid->addWidget(optStart_[2], 2, 0);
    grid->addWidget(cboWeekly_, 2, 1, 1, 2);
    grid->addWidget(optStart_[3], 3, 0);
    grid->addWidget(txtDays_, 3, 1);
    grid->addWidget(lblDays, 3, 2);
    grid->setColumnStretch(3, 1);

    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(label2);
    delayRow->addWidget(txtDelay_);
    delayRow->addWidget(lblSec);
    delayRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraDaily);
    layout->addLayout(delayRow);
    layout->addStretch(1);
    layout->addLayout(buttons.row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The options are one stop (the chosen one), before the boxes that go with them.
    setTabOrder(optStart_[0], optStart_[1]);
    setTabOrder(optStart_[1], optStart_[2]);
    setTabOrder(optStart_[2], optStart_[3]);
    setTabOrder(optStart_[3], cboWeekly_);
    setTabOrder(cboWeekly_, txtDays_);
    setTabOrder(txtDays_, txtDelay_);
    setTabOrder(txtDelay_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    optStart_[static_cast<std::size_t>(model_.choice())]->setFocus();
    keepTitleWhole(*this);
    nameControls(*this);
}

// A number box gets the focus with its whole text selected, however it got there,
// so that typing replaces it.
bool frmStartUp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == txtDays_ || watched == txtDelay_)) {
        auto* box = static_cast<QLineEdit*>(watched);
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    return QDialog::eventFilter(watched, event);
}

void frmStartUp::showChoice() {
    const QSignalBlocker block(group_);
    optStart_[static_cast<std::size_t>(model_.choice())]->setChecked(true);
}

}  // namespace tess::gui
