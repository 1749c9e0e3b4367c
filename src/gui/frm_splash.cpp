#include "gui/frm_splash.h"

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/qt_text.h"
#include "operations/splash.h"

namespace tess::gui {

namespace {
constexpr int kLogoSide = 96;

QLabel* textLabel(const std::string& text, const char* name, double scale, bool bold, QWidget* parent) {
    auto* l = new QLabel(qs(text), parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    l->setFont(f);
    return l;
}
}  // namespace

frmSplash::frmSplash(SplashModel& model, Ui&, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), model_(model) {
    setObjectName("frmSplash");
    setFocusPolicy(Qt::StrongFocus);

    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Raised);
    auto* logo = new QLabel(frame);
    logo->setObjectName("imgLogo");
    // The logo is built into the resources (icons.qrc); should it be missing there,
    // the texts stand alone rather than beside an empty box.
    const QString logoFile = QStringLiteral(":/icons/logo.svg");
    const bool hasLogo = QFile::exists(logoFile);
    if (hasLogo) logo->setPixmap(QIcon(logoFile).pixmap(kLogoSide, kLogoSide));
    logo->setVisible(hasLogo);

    auto* texts = new QVBoxLayout;
    texts->addWidget(textLabel(model_.maker(), "lblCompany", 1.0, false, frame));
    texts->addWidget(textLabel(model_.product(), "lblProductName", 2.0, true, frame));
    texts->addWidget(textLabel(model_.version(), "lblVersion", 1.0, false, frame));
    texts->addStretch(1);
    texts->addWidget(textLabel(model_.notice(), "lblNotice", 0.9, false, frame));
    auto* inner = new QHBoxLayout(frame);
    inner->setContentsMargins(24, 24, 24, 24);
    inner->setSpacing(24);
    inner->addWidget(logo, 0, Qt::AlignTop);
    inner->addLayout(texts, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(SplashModel::kIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (model_.timerFired()) close();
    });
    timer_->start();
}

void frmSplash::keyPressEvent(QKeyEvent* e) {
    if (model_.keyPressed()) {
        e->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void frmSplash::closeEvent(QCloseEvent* e) {
    timer_->stop();
    model_.unload();
    e->accept();
}

}  // namespace tess::gui
