#pragma once
// The five-button reply box (Yes, Yes to All, No, No to All, Cancel) asked when a
// file already exists. Closing it in any other way answers Cancel.

#include <QDialog>
#include <array>
#include <string>

#include "util/ui.h"

class QLabel;
class QPushButton;

namespace tess::gui {

class frmMsgBox : public QDialog {
    Q_OBJECT
public:
    explicit frmMsgBox(Ui& ui, QWidget* parent = nullptr);

    // Caption and message; the answer starts as Cancel.
    void Reply_Init(const std::string& title, const std::string& text);
    Reply reply() const { return reply_; }

    // Buttons in answer order: cmdResp[0] answers Yes .. cmdResp[4] Cancel.
    QPushButton* button(Reply r) const;

private:
    Ui& ui_;
    QLabel* lblMsg_;
    std::array<QPushButton*, 5> cmdResp_{};
    Reply reply_ = Reply::Cancel;
};

}  // namespace tess::gui
