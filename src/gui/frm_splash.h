#pragma once
// The borderless splash window: the maker's logo, its name, the product, the
// version and a notice. It closes when its timer fires or on any key; the
// "splash showing" flag lives in SplashModel.

#include <QWidget>

class QLabel;
class QTimer;

namespace tess {
class SplashModel;
class Ui;
}

namespace tess::gui {

class frmSplash : public QWidget {
    Q_OBJECT
public:
    frmSplash(SplashModel& model, Ui& ui, QWidget* parent = nullptr);

    QTimer* timer() const { return timer_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    SplashModel& model_;
    QTimer* timer_;
};

}  // namespace tess::gui
