/*
 * Implements the Ui interface with Qt widgets. Most dialogs are built on the stack over a model
 * the caller owns, run with exec, and report whether they were accepted; several set an arrow
 * override cursor around exec and restore it afterwards. The status window is the exception.
 * status() creates it lazily and keeps it in a QPointer, and statusOpen shows it or holds it back
 * through statusModel_. When it is held back, eventFilter shows it once the main window leaves the
 * minimised state. The splash deletes itself on close, and showSplash replaces its model each
 * time.
 */
#include "gui/qt_ui.h"

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "custom/prompt_dialog.h"
#include "gui/frm_browse_folder.h"
#include "gui/frm_cust_files.h"
#include "gui/frm_cust_files2.h"
#include "gui/frm_format.h"
#include "gui/frm_msg_box.h"
#include "gui/frm_options.h"
#include "gui/frm_password.h"
#include "gui/frm_sage.h"
#include "gui/frm_startup.h"
#include "gui/frm_select.h"
#include "gui/frm_skipped.h"
#include "gui/frm_splash.h"
#include "gui/event_wait.h"
#include "gui/frm_status.h"
#include "gui/qt_text.h"
#include "gui/window_fit.h"
#include "operations/splash.h"
#include "dialogs/options_dialog.h"
#include "settings/state.h"
#include "options/format_dialog.h"
#include "util/res.h"
#include "util/string_ids.h"

// The icons live in the static gui library, whose resources only register when
// asked to; this must stay outside any namespace.
static void registerIcons() { Q_INIT_RESOURCE(icons); }

namespace tess::gui {

namespace {

// Icon::None and any unmatched value fall through to NoIcon.
QMessageBox::Icon qtIcon(Icon i) {
    switch (i) {
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonSet {
    QMessageBox::StandardButton first;
    QMessageBox::StandardButton second;  // NoButton for OK alone
};

// A value outside the switch gives OK alone.
ButtonSet qtButtons(Buttons b) {
    switch (b) {
    case Buttons::Ok: return {QMessageBox::Ok, QMessageBox::NoButton};
    case Buttons::OkCancel: return {QMessageBox::Ok, QMessageBox::Cancel};
    case Buttons::YesNo: return {QMessageBox::Yes, QMessageBox::No};
    }
    return {QMessageBox::Ok, QMessageBox::NoButton};
}

// Anything else, Ok and NoButton included, reads as Ok.
Answer answerOf(QMessageBox::StandardButton b) {
    switch (b) {
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Ok;
    }
}

// The box wraps a text wider than half the screen, which leaves the last word of a
// line of its own. Lines broken by the text itself stay whole while they fit.
void keepLinesWhole(QMessageBox& box) {
    // The box's text label is looked up by its object name; if it is not found, the box keeps Qt's
    // own layout.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label) return;
    const QFontMetrics fm(label->font());
    int widest = 0;
    // Measures each line of the box's text, split at its own line breaks.
    for (const QString& line : box.text().split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    // Caps the width at three quarters of the available screen width: a 1920-pixel screen gives
    // 1440, and with no screen at all the cap is 800.
    const int room = screen ? screen->availableGeometry().width() * 3 / 4 : 800;
    // The label gets two pixels more than the widest line, within the cap: a widest line of 900 on
    // that screen gives 902, and one of 2000 gives 1440.
    label->setMinimumWidth(std::min(widest + 2, room));
}

}  // namespace

void registerIconResources() {
    // A local static is initialised only once, even with concurrent callers, so registerIcons runs
    // once however often this is called.
    static const bool registered = (registerIcons(), true);
    (void)registered;
}

// statusModel_ reports through this Ui. Icons are registered first, so any window built later
// finds them.
QtUi::QtUi(QObject* parent) : QObject(parent), statusModel_(*this) { registerIconResources(); }

// Both pointers are QPointers: data() is null for a window already gone, and deleting null does
// nothing.
QtUi::~QtUi() {
    delete status_.data();
    delete splash_.data();
}

void QtUi::setMainWindow(QWidget* w) {
    // Moves the filter from the old main window to the new one, so only the current one is watched
    // for state changes.
    if (main_) main_->removeEventFilter(this);
    main_ = w;
    if (main_) main_->installEventFilter(this);
}

Answer QtUi::message(const Message& m) {
    // The splash stays on top: a question must not wait beneath it.
    closeSplash();
    // main_ may be null, and the box then has no parent.
    QMessageBox box(qtIcon(m.icon), qs(m.title), qs(m.text), QMessageBox::NoButton, main_);
    const ButtonSet set = qtButtons(m.buttons);
    QPushButton* first = box.addButton(set.first);
    QPushButton* second = set.second != QMessageBox::NoButton ? box.addButton(set.second) : nullptr;
    // defaultSecond takes effect only for two-button sets.
    box.setDefaultButton(m.defaultSecond && second ? second : first);
    // Escape and the close box answer Cancel or No where the box has one.
    box.setEscapeButton(second ? second : first);
    keepLinesWhole(box);
    keepTitleWhole(box);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // With no button clicked, the answer is what Escape would give: the second button if there is
    // one, else the first.
    if (!clicked) return answerOf(second ? set.second : set.first);
    return answerOf(box.standardButton(clicked));
}

Reply QtUi::reply(const std::string& title, const std::string& text) {
    frmMsgBox box(*this, main_);
    box.Reply_Init(title, text);
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QApplication::restoreOverrideCursor();
    return box.reply();
}

frmStatus& QtUi::status() {
    // Because status_ is a QPointer, a window deleted by statusClose or with its owner is rebuilt
    // on the next call.
    if (!status_) {
        status_ = new frmStatus(statusModel_, *this, cancelFlag_, main_);
        // The handler is looked up at close time, so an onStatusCloseRequested set after the
        // window exists still applies.
        status_->onCloseRequested = [this] {
            if (onStatusCloseRequested) onStatusCloseRequested();
            else if (cancelFlag_) *cancelFlag_ = true;
        };
    }
    return *status_;
}

void QtUi::statusOpen() {
    frmStatus& w = status();
    w.cmdCancel()->setEnabled(true);
    // With no main window, the main window counts as not minimised.
    const bool mainNormal = !main_ || !main_->isMinimized();
    // When the model does not show the window now, eventFilter shows it later through
    // mainRestored.
    if (statusModel_.load(mainNormal)) placeAndShowStatus();
}

void QtUi::placeAndShowStatus() {
    frmStatus& w = status();
    if (main_) {
        const QRect m = main_->frameGeometry();
        // The position comes from the main window's frame, the status window's current geometry
        // and the main window's logical DPI; only the position changes, not the size.
        const WindowGeometry g = StatusWindowModel::place({m.x(), m.y(), m.width(), m.height()},
                                                          {w.x(), w.y(), w.width(), w.height()}, main_->logicalDpiY());
        w.move(g.left, g.top);
    }
    // Over a modal window (the group editor adding many rows) Cancel must still take clicks.
    if (!w.isVisible()) w.setWindowModality(QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::NonModal);
    w.show();
    w.raise();
}

void QtUi::statusClose() {
    // The model is unloaded before the window goes; the QPointer then reads null, so the next
    // status() builds a fresh window.
    statusModel_.unload();
    delete status_.data();
}

void QtUi::statusCaption(const std::string& caption) { status().setCaption(caption); }
void QtUi::statusFile(const std::string& line) { status().setFile(line); }
void QtUi::statusProgress(int percent) { status().setProgress(percent); }
void QtUi::statusPlain(bool plain) { status().setPlain(plain); }

void QtUi::mainCaption(const std::string& caption) {
    if (main_) main_->setWindowTitle(qs(caption));
}

bool QtUi::eventFilter(QObject* watched, QEvent* event) {
    // Acts only on the main window leaving the minimised state, and only when the model reports
    // that the status window was waiting for it.
    if (watched == main_ && event->type() == QEvent::WindowStateChange && !main_->isMinimized() &&
        statusModel_.mainRestored())
        placeAndShowStatus();
    // The event is never consumed.
    return QObject::eventFilter(watched, event);
}

void QtUi::skippedFiles(const std::string& text) {
    frmSkipped w(text, *this, main_);
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    w.exec();
    QApplication::restoreOverrideCursor();
}

bool QtUi::selectDialog(SelectDialogModel& model) {
    frmSelect w(model, *this, st_, main_);
    // A missing handler falls back to the group editor over the main window; with no program
    // state, nothing opens.
    w.onSelectFiles = [this] {
        if (onEditGroups) onEditGroups();
        else if (st_) editGroups(*st_, *this, main_);
    };
    return w.exec() == QDialog::Accepted;
}

bool QtUi::custFilesDialog(CustFilesDialogModel& model) {
    frmCustFiles w(model, *this, st_, main_);
    return w.exec() == QDialog::Accepted;
}

bool QtUi::groupEditorDialog(RestorePickModel& model) {
    if (!st_) return false;
    frmCustFiles2 w(model, *this, *st_, main_);
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool ok = w.exec() == QDialog::Accepted;
    QApplication::restoreOverrideCursor();
    return ok;
}

bool QtUi::optionsDialog(OptionsDialogModel& model) {
    frmOptions w(model, *this, st_, main_);
    // The callback captures w by reference, and it is cleared below before w is destroyed, so the
    // model is not left holding it.
    model.onEditGroups = [this, &w] {
        if (onEditGroups) onEditGroups();
        else if (st_) editGroups(*st_, *this, &w);
    };
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool ok = w.exec() == QDialog::Accepted;
    QApplication::restoreOverrideCursor();
    model.onEditGroups = nullptr;
    // onBusy is not set in this function but is cleared here too.
    model.onBusy = nullptr;
    return ok;
}

std::optional<std::string> QtUi::browseFolder(const FolderBrowseModel& model) {
    if (!st_) return std::nullopt;
    // The dialog opens over an active modal dialog when there is one.
    QWidget* parent = QApplication::activeModalWidget();
    frmBrowseFolder w(model, st_->machine, parent ? parent : main_.data());
    if (w.exec() != QDialog::Accepted) return std::nullopt;
    return w.chosen();
}

bool QtUi::sageDialog(SageDialogModel& model) {
    QWidget* owner = QApplication::activeModalWidget();
    frmSage w(model, *this, owner ? owner : main_.data());
    return w.exec() == QDialog::Accepted;
}

bool QtUi::startUpDialog(StartUpDialogModel& model) {
    QWidget* owner = QApplication::activeModalWidget();
    frmStartUp w(model, *this, owner ? owner : main_.data());
    return w.exec() == QDialog::Accepted;
}

int QtUi::formatDialog(FormatDialogModel& model) {
    frmFormat w(model, *this, main_);
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    w.exec();
    QApplication::restoreOverrideCursor();
    // The answer comes from the model, not from the value exec returns.
    return model.result();
}

std::optional<std::string> QtUi::prompt(PromptMode mode, const std::string& initial, bool addGroup) {
    PromptDialogModel model(*this, mode, initial, addGroup);
    frmPassword w(model, *this, main_);
    w.exec();
    // The model turns the typed text into the result however the dialog was closed.
    return model.result(w.text());
}

void QtUi::beep() { QApplication::beep(); }

void QtUi::processEvents() { QCoreApplication::processEvents(); }

// Passing cancelFlag_ lets Cancel end the wait early.
bool QtUi::waitForExit(int pidfd, int timeoutMs) { return waitForExitInEventLoop(pidfd, timeoutMs, cancelFlag_); }

void QtUi::showSplash(const std::string& versionText) {
    // Closing first keeps to one splash, and the old model is unloaded before it is replaced.
    closeSplash();
    splashModel_ = std::make_unique<SplashModel>(*this, splashShowing_, versionText);
    splash_ = new frmSplash(*splashModel_, *this);
    // Closing deletes the window, and splash_ then reads null.
    splash_->setAttribute(Qt::WA_DeleteOnClose);
    // Keys go to the splash while it is up, to the main window after.
    connect(splash_, &QObject::destroyed, this, [this] {
        if (main_ && main_->isVisible()) main_->activateWindow();
    });
    splash_->show();
    splash_->activateWindow();
    // Activation and focus make keys reach the splash while it is up.
    splash_->setFocus();
}

void QtUi::closeSplash() {
    // Each step does nothing when its part is absent, so a second call does no harm.
    if (splash_) splash_->close();
    if (splashModel_) splashModel_->unload();
}

void QtUi::releaseSplash() {
    // The main window comes up within moments: the splash keeps the rest of its time.
    if (splash_ && splash_->timer()->isActive()) return;
    closeSplash();
}

frmSplash* QtUi::splashWindow() const { return splash_.data(); }

frmStatus* QtUi::statusWindow() const { return status_.data(); }

}  // namespace tess::gui
