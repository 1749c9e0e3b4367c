#include "gui/accessible_names.h"
#include "gui/window_fit.h"
#include "gui/frm_select.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/qt_text.h"
#include "gui/window_placement.h"
#include "operations/select_dialog.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/twips.h"

namespace tess::gui {

namespace {
constexpr int kMinWidthTwips = 5100;
constexpr int kMinHeightTwips = 2800;
constexpr const char* kPlacementKey = "Select";
}  // namespace

frmSelect::frmSelect(SelectDialogModel& model, Ui& ui, ProgramState* st, QWidget* parent)
    : QDialog(parent), model_(model), ui_(ui), st_(st) {
    setObjectName("frmSelect");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(qs(model_.title()));

    auto* fraBackupName = new QGroupBox(qs(Res(ui_, sid::NextBackup)), this);
    fraBackupName->setObjectName("fraBackupName");
    // The documented captions carry no access keys; each control gets one.
    auto* label3 = new QLabel(withAccessKey(Res(ui_, sid::BackupNameLabel), QLatin1Char('N')), fraBackupName);
    label3->setObjectName("Label3");
    txtBakDesc_ = new QLineEdit(fraBackupName);
    txtBakDesc_->setObjectName("txtBakDesc");
    txtBakDesc_->installEventFilter(this);
    label3->setBuddy(txtBakDesc_);
    auto* frame = new QHBoxLayout(fraBackupName);
    frame->addWidget(label3);
    frame->addWidget(txtBakDesc_, 1);

    lstFiles_ = new QListWidget(this);
    lstFiles_->setObjectName("lstFiles");
    lstFiles_->setSelectionMode(QAbstractItemView::MultiSelection);

    cmdSelect_ = new QPushButton(withAccessKey(Res(ui_, sid::SelectFilesButton), QLatin1Char('S')), this);
    cmdSelect_->setObjectName("cmdSelect");
    cmdDefault_ = new QPushButton(withAccessKey(Res(ui_, sid::SetDefaultButton), QLatin1Char('D')), this);
    cmdDefault_->setObjectName("cmdDefault");
    cmdBackup_ = new QPushButton(withAccessKey(Res(ui_, sid::BackupBaseName), QLatin1Char('B')), this);
    cmdBackup_->setObjectName("cmdBackup");
    cmdClose_ = new QPushButton(withAccessKey(Res(ui_, sid::Close), QLatin1Char('C')), this);
    cmdClose_->setObjectName("cmdClose");
    for (QPushButton* b : {cmdSelect_, cmdDefault_, cmdClose_}) b->setAutoDefault(false);
    cmdBackup_->setDefault(true);

    connect(lstFiles_, &QListWidget::itemSelectionChanged, this, &frmSelect::selectionChanged);
    connect(txtBakDesc_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setName(ss(t)); });
    connect(cmdSelect_, &QPushButton::clicked, this, [this] {
        if (onSelectFiles) onSelectFiles();
        model_.fill();
        fillList();
    });
    connect(cmdDefault_, &QPushButton::clicked, this, [this] { model_.setDefault(); });
    connect(cmdBackup_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSelect_);
    buttons->addWidget(cmdDefault_);
    buttons->addStretch(1);
    buttons->addWidget(cmdBackup_);
    buttons->addWidget(cmdClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraBackupName);
    layout->addWidget(lstFiles_, 1);
    layout->addLayout(buttons);

    setTabOrder(txtBakDesc_, lstFiles_);
    setTabOrder(lstFiles_, cmdSelect_);
    setTabOrder(cmdSelect_, cmdDefault_);
    setTabOrder(cmdDefault_, cmdBackup_);
    setTabOrder(cmdBackup_, cmdClose_);

    const int dpi = logicalDpiX();
    setMinimumSize(twipsToPixels(kMinWidthTwips, dpi), twipsToPixels(kMinHeightTwips, dpi));
    resize(minimumSize().expandedTo(QSize(420, 320)));
    if (st_) loadPlacement(*this, *st_, kPlacementKey);

    txtBakDesc_->setText(qs(model_.name()));
    fillList();
    lstFiles_->setFocus();
    keepTitleWhole(*this);
    nameControls(*this);
}

void frmSelect::fillList() {
    filling_ = true;
    lstFiles_->clear();
    for (const auto& row : model_.rows()) {
        auto* item = new QListWidgetItem(qs(row.text), lstFiles_);
        item->setSelected(row.selected);
    }
    if (lstFiles_->count() > 0) lstFiles_->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    filling_ = false;
}

void frmSelect::selectionChanged() {
    if (filling_) return;
    const auto& rows = model_.rows();
    for (int i = 0; i < lstFiles_->count() && static_cast<std::size_t>(i) < rows.size(); ++i) {
        const bool on = lstFiles_->item(i)->isSelected();
        if (rows[static_cast<std::size_t>(i)].selected != on) model_.select(static_cast<std::size_t>(i), on);
    }
    const QString name = qs(model_.name());
    if (txtBakDesc_->text() != name) txtBakDesc_->setText(name);
}

bool frmSelect::eventFilter(QObject* watched, QEvent* event) {
    // The whole name is selected on entering the box, so typing replaces it; the
    // mouse click that brought the focus would undo an immediate selection.
    if (watched == txtBakDesc_ && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtBakDesc_, [box = txtBakDesc_] { box->selectAll(); });
    return QDialog::eventFilter(watched, event);
}

void frmSelect::done(int result) {
    if (st_) savePlacement(*this, *st_, kPlacementKey);
    QDialog::done(result);
}

}  // namespace tess::gui
