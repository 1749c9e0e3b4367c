/*
 * Lists the model's rows in a multi-selection list, each row's text being its path shortened to
 * the list's current width, with the full path as tooltip. Selection flows both ways:
 * showSelection copies the model's flags into the list (on opening and after All or None), and
 * selectionChanged copies the list's flags back into the model, each updating the count label. The
 * list's viewport is watched so that a resize shortens the paths again. When a ProgramState is
 * given, the window placement is loaded in the constructor and saved in done.
 */
#include "gui/accessible_names.h"
#include "gui/window_fit.h"
#include "gui/frm_cust_files.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "gui/qt_text.h"
#include "gui/window_placement.h"
#include "operations/cust_files_dialog.h"
#include "util/fit_path.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess::gui {

namespace {
constexpr const char* kPlacementKey = "CustFiles";
// The file number k of a row, as the list keeps it.
constexpr int kNumberRole = Qt::UserRole;
}  // namespace

frmCustFiles::frmCustFiles(CustFilesDialogModel& model, Ui& ui, ProgramState* st, QWidget* parent)
    : QDialog(parent), model_(model), st_(st) {
    setObjectName("frmCustFiles");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(qs(Res(ui, sid::SelectCustomFiles)));

    fraCustFiles_ = new QGroupBox(qs(model_.frameCaption()), this);
    fraCustFiles_->setObjectName("fraCustFiles");
    lstCustomView_ = new QListWidget(fraCustFiles_);
    lstCustomView_->setObjectName("lstCustomView");
    // Each click toggles a row without Ctrl, matching the model's per-row flags.
    lstCustomView_->setSelectionMode(QAbstractItemView::MultiSelection);
    lstCustomView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport's resizes, not the list's, tell the width the text may take; see eventFilter.
    lstCustomView_->viewport()->installEventFilter(this);
    lblCustNum_ = new QLabel(fraCustFiles_);
    lblCustNum_->setObjectName("lblCustNum");
    cmdCustAdd_ = new QPushButton(withAccessKey(model_.allCaption(), QLatin1Char('A')), fraCustFiles_);
    cmdCustAdd_->setObjectName("cmdCustAdd");
    cmdCustDel_ = new QPushButton(withAccessKey(model_.noneCaption(), QLatin1Char('N')), fraCustFiles_);
    cmdCustDel_->setObjectName("cmdCustDel");
    cmdOK_ = new QPushButton(qs(Res(ui, sid::Ok)), this);
    cmdOK_->setObjectName("cmdOK");
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(qs(Res(ui, sid::Cancel)), this);
    cmdCancel_->setObjectName("cmdCancel");
    // Only OK is the default button, so Enter never triggers All, None or Cancel.
    for (QPushButton* b : {cmdCustAdd_, cmdCustDel_, cmdCancel_}) b->setAutoDefault(false);

    for (const auto& row : model_.rows()) {
        // Rows start without text; refit gives them their shortened paths. List row i stands for
        // model row i throughout, as showSelection and selectionChanged index both alike.
        auto* item = new QListWidgetItem(lstCustomView_);
        item->setData(kNumberRole, row.number);
        item->setToolTip(qs(row.path));
    }

    connect(lstCustomView_, &QListWidget::itemSelectionChanged, this, &frmCustFiles::selectionChanged);
    connect(cmdCustAdd_, &QPushButton::clicked, this, [this] {
        model_.selectAll();
        showSelection();
    });
    connect(cmdCustDel_, &QPushButton::clicked, this, [this] {
        model_.selectNone();
        showSelection();
    });
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(lblCustNum_, 1);
    listButtons->addWidget(cmdCustAdd_);
    listButtons->addWidget(cmdCustDel_);
    auto* frame = new QVBoxLayout(fraCustFiles_);
    frame->addWidget(lstCustomView_, 1);
    frame->addLayout(listButtons);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraCustFiles_, 1);
    layout->addLayout(buttons);

    setTabOrder(lstCustomView_, cmdCustAdd_);
    setTabOrder(cmdCustAdd_, cmdCustDel_);
    setTabOrder(cmdCustDel_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);

    setMinimumSize(300, 220);
    resize(440, 300);
    // The stored placement overrides the default size set just before.
    if (st_) loadPlacement(*this, *st_, kPlacementKey);
    showSelection();
    // Run once now; later viewport resizes run it again.
    refit();
    lstCustomView_->setFocus();
    // Names are given after all captions are set, since they are taken from them.
    keepTitleWhole(*this);
    nameControls(*this);
}

void frmCustFiles::showSelection() {
    // setSelected emits itemSelectionChanged for each row; without the guard, selectionChanged
    // would copy the half-updated list back into the model. With rows 0 and 2 chosen in the model,
    // setting row 0 would report row 2 as unchosen and clear it there.
    updating_ = true;
    const auto& rows = model_.rows();
    for (int i = 0; i < lstCustomView_->count(); ++i)
        lstCustomView_->item(i)->setSelected(rows[static_cast<std::size_t>(i)].selected);
    updating_ = false;
    lblCustNum_->setText(qs(model_.countLabel()));
}

void frmCustFiles::selectionChanged() {
    // Every row is copied, not just the one that changed, so model and list agree after any kind
    // of selection change.
    if (updating_) return;
    for (int i = 0; i < lstCustomView_->count(); ++i)
        model_.select(static_cast<std::size_t>(i), lstCustomView_->item(i)->isSelected());
    lblCustNum_->setText(qs(model_.countLabel()));
}

void frmCustFiles::refit() {
    const QFontMetrics fm(lstCustomView_->font());
    // The viewport's width is the room inside the frame and scroll bar; fitPath gets it with
    // kFitMarginOther and a measure in this font.
    const int width = lstCustomView_->viewport()->width();
    const auto& rows = model_.rows();
    for (int i = 0; i < lstCustomView_->count(); ++i)
        lstCustomView_->item(i)->setText(qs(fitPath(rows[static_cast<std::size_t>(i)].path, width, kFitMarginOther,
                                                    [&fm](const std::string& s) { return fm.horizontalAdvance(qs(s)); })));
}

bool frmCustFiles::eventFilter(QObject* watched, QEvent* event) {
    // The rows fit the list as it is laid out; the window's own size comes before
    // its layout has reached the list.
    if (watched == lstCustomView_->viewport() && event->type() == QEvent::Resize) refit();
    return QDialog::eventFilter(watched, event);
}

void frmCustFiles::done(int result) {
    // Placement is saved for OK and Cancel alike.
    if (st_) savePlacement(*this, *st_, kPlacementKey);
    QDialog::done(result);
}

}  // namespace tess::gui
