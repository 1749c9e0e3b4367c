/*
 * Shows a question box with a selectable, word-wrapped message and five answer buttons in one row,
 * and records which answer was picked. Each button stores its Reply value in reply_ and accepts
 * the dialog. Reply_Init resets the answer to Cancel, so call it before each showing. button()
 * maps an answer back to its button.
 */
#include "gui/window_fit.h"
#include "gui/frm_msg_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/qt_text.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess::gui {

frmMsgBox::frmMsgBox(Ui& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName("frmMsgBox");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* icon = new QLabel(this);
    // The icon takes the style's message-box icon size, so it matches the platform's own message
    // boxes.
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    lblMsg_ = new QLabel(this);
    lblMsg_->setObjectName("lblMsg");
    lblMsg_->setWordWrap(true);
    lblMsg_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblMsg_->setMinimumWidth(360);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(8);
    top->addWidget(lblMsg_, 1);

    // Captions in answer order; the numbers run backwards in the table.
    const int captions[5] = {sid::ReplyYes, sid::ReplyYesToAll, sid::ReplyNo, sid::ReplyNoToAll, sid::ReplyCancel};
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(qs(Res(ui_, captions[i])), this);
        b->setObjectName(QString("cmdResp%1").arg(i));
        // Reply values start at 1: button 0 answers value 1 and button 4 answers value 5. button()
        // undoes the +1.
        const auto answer = static_cast<Reply>(i + 1);
        connect(b, &QPushButton::clicked, this, [this, answer] {
            reply_ = answer;
            accept();
        });
        buttons->addWidget(b);
        cmdResp_[static_cast<std::size_t>(i)] = b;
    }
    // Yes is the default button, so Enter answers Yes.
    cmdResp_[0]->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // With a fixed-size constraint the dialog takes the layout's size hint and cannot be resized
    // by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void frmMsgBox::Reply_Init(const std::string& title, const std::string& text) {
    setWindowTitle(qs(title));
    lblMsg_->setText(qs(text));
    keepTitleWhole(*this);
    // The reset comes last, so a reused box closed with Esc or the title-bar close reports Cancel
    // rather than the previous answer. Those routes never touch reply_.
    reply_ = Reply::Cancel;
}

// The argument must be an answer from 1 to 5; for example, the value 1 reads cmdResp_[0].
QPushButton* frmMsgBox::button(Reply r) const { return cmdResp_[static_cast<std::size_t>(r) - 1]; }

}  // namespace tess::gui
