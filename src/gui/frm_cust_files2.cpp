/*
 * Custom file picker with two modes, editing backup groups (CustomGroupsModel) or choosing files
 * to restore from a backup (RestorePickModel), both reached through model_. The upper pane is a
 * folder tree and a file list over a CExplorer. Choosing a tree node reads its entries, and
 * SlicedFill adds them to the list a slice at a time, as it does for the model's rows in the lower
 * entry list. Add, drag and drop, and the entry buttons change the model, then fillEntries
 * rebuilds the entry list keeping focus and selection. With listInBackground set, reads are
 * started with the Soon calls and collected by the readPoll_ timer; in restore mode the backup is
 * scanned once the window first shows.
 */
#include "gui/accessible_names.h"
#include "gui/window_fit.h"
#include "gui/frm_cust_files2.h"
#include "gui/app_icons.h"
#include "gui/qt_ui.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QPixmap>
#include <algorithm>
#include <utility>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QElapsedTimer>
#include <QSplitter>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "custom/explorer.h"
#include "custom/custom_groups_model.h"
#include "custom/restore_pick_model.h"
#include "custom/program_icon.h"
#include "gui/qt_text.h"
#include "gui/sliced_fill.h"
#include "gui/window_placement.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"
#include "util/twips.h"

namespace tess::gui {

namespace {

constexpr const char* kPlacementKey = "CustFiles2";
// Rows of the pane dragged onto the entry list, as encodePaneItems writes them.
constexpr const char* kPaneMime = "application/x-tessaron-dos-paths";
// Tree items keep their explorer node number under this role.
constexpr int kNodeRole = Qt::UserRole;
// The same role on other views: list rows keep their index into the explorer's entries, entry rows
// their 1-based model row.
constexpr int kEntryRole = Qt::UserRole;
// ColRestore exists only when the model has restore marks.
enum EntryColumn { ColFile = 0, ColSubdirs = 1, ColRestore = 2 };
// Tree pane width used when no bar position has been stored.
constexpr int kDefaultTreeTwips = 3000;


const char* nodeIcon(NodeImage i) {
    switch (i) {
    case NodeImage::HardDrive: return "drive-fixed";
    case NodeImage::FloppyDrive:
    case NodeImage::RemovableDrive: return "drive-removable";
    case NodeImage::CdRomDrive: return "drive-cdrom";
    case NodeImage::NetworkDrive: return "drive-remote";
    case NodeImage::RamDrive: return "drive-ramdisk";
    case NodeImage::Archive: return "archive";
    case NodeImage::ArchiveMissing: return "file-missing";
    // Folders and placeholders, like anything unlisted, show the folder picture.
    case NodeImage::Folder:
    case NodeImage::Placeholder: break;
    }
    return "folder";
}

const char* rowIcon(RowKind k) {
    switch (k) {
    case RowKind::Folder: return "folder";
    case RowKind::Pattern: return "files";
    case RowKind::File: return "file";
    case RowKind::MissingFile: return "file-missing";
    }
    return "file";
}

// A space rather than an empty string keeps an unmarked cell the width of a mark.
QString mark(bool on) { return on ? QStringLiteral("X") : QStringLiteral(" "); }

// Chooses rows [from, to) too.
void chooseRows(QAbstractItemView* view, int from, int to) {
    // Adds rows from to to-1 across all columns to the selection without clearing it: from 500 and
    // to 1000 chooses rows 500 to 999.
    const QAbstractItemModel* m = view->model();
    view->selectionModel()->select(QItemSelection(m->index(from, 0), m->index(to - 1, m->columnCount() - 1)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace

// The icons of the lists: the program's own images made once each, and detailed
// icons: one icon per content type, found once per file-name ending, so
// that a folder of thousands of files costs one type look-up per kind of file.
// DOS and Windows programs share their endings; their headers tell them apart,
// and a Windows program shows the icon it carries.
class DetailedIcons {
public:
    // The caches live as long as the window, so one look-up serves every folder shown.
    explicit DetailedIcons(const ProgramState& st) : st_(st) {}

    QIcon forEntry(const QString& name, const std::string& dosPath) {
        // The search starts after the first character, so a leading dot is no ending; the ending
        // is everything after the first dot: ".profile" has none and "data.tar.gz" has "tar.gz".
        const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
        const QString ending = dot < 0 ? QString() : name.mid(dot + 1).toLower();
        // Matched with endsWith, so "setup.v2.exe" (ending "v2.exe") is checked too; without a DOS
        // path the header cannot be read and the name goes by its ending.
        if (!dosPath.empty() && (ending.endsWith(QLatin1String("exe")) || ending.endsWith(QLatin1String("com")))) {
            // The header decides the kind; a file that is no program falls through to the icon of
            // its ending.
            switch (programKind(st_, dosPath)) {
            case ProgramKind::Windows: {
                // A Windows program shows the icon it carries, when it carries one.
                const QIcon own = ownIcon(dosPath);
                // A Windows program without an icon of its own shares one cached theme icon under
                // a private key.
                return own.isNull() ? byType(kWindowsProgram, "application-x-executable", "app") : own;
            }
            case ProgramKind::Dos: return byType(kDosProgram, "application-x-ms-dos-executable", "system");
            case ProgramKind::NotProgram: break;
            }
        }
        // Known endings skip the MIME database.
        if (!ending.isEmpty()) {
            const auto known = byEnding_.constFind(ending);
            if (known != byEnding_.cend()) return *known;
        }
        // Names without an ending (README, Makefile) may match whole-name patterns.
        const QMimeType type = db_.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        const QIcon i = byType(type.name(), type.iconName(), "file", type.genericIconName());
        // Names without an ending are not cached here, but their type is, in byType.
        if (!ending.isEmpty()) byEnding_.insert(ending, i);
        return i;
    }

    // The program's own images, made once: a list of thousands of rows shares them.
    const QIcon& base(const char* name) {
        auto it = base_.find(QLatin1String(name));
        // insert returns an iterator to the new icon, so both paths return a reference into the
        // hash.
        if (it == base_.end()) it = base_.insert(QLatin1String(name), icon(name));
        return *it;
    }

private:
    static constexpr const char* kWindowsProgram = "x-tessaron/windows-program";

    QIcon ownIcon(const std::string& dosPath) {
        const QString key = qs(dosPath);
        // Null icons are cached too, so a program without one is not read again.
        const auto known = byProgram_.constFind(key);
        if (known != byProgram_.cend()) return *known;
        const std::string ico = programIconFile(st_, dosPath);
        QIcon own;
        if (!ico.empty()) {
            QByteArray bytes(ico.data(), static_cast<qsizetype>(ico.size()));
            QBuffer buffer(&bytes);
            // The bytes are read from memory as an ICO image.
            QImageReader reader(&buffer, "ico");
            // At least one read is tried even when the reader reports no count; each further frame
            // adds its own size, and a failed jump ends the loop.
            for (int k = 0; k < std::max(1, reader.imageCount()); ++k) {
                if (k > 0 && !reader.jumpToImage(k)) break;
                const QImage image = reader.read();
                if (!image.isNull()) own.addPixmap(QPixmap::fromImage(image));
            }
        }
        byProgram_.insert(key, own);
        return own;
    }
    static constexpr const char* kDosProgram = "x-tessaron/dos-program";

    // Cached by key (a MIME type name or a private kind): the theme name first, then the generic
    // name, then the program's own fallback picture.
    QIcon byType(const QString& key, const QString& theme, const char* fallback, const QString& generic = {}) {
        const auto it = byType_.constFind(key);
        if (it != byType_.cend()) return *it;
        QIcon i = QIcon::fromTheme(theme);
        if (i.isNull() && !generic.isEmpty()) i = QIcon::fromTheme(generic);
        if (i.isNull()) i = base(fallback);
        byType_.insert(key, i);
        return i;
    }
    const ProgramState& st_;
    QMimeDatabase db_;
    QHash<QString, QIcon> byType_;
    QHash<QString, QIcon> byEnding_;
    QHash<QString, QIcon> byProgram_;  // by DOS path
    QHash<QString, QIcon> base_;
};

// Shared by both mode constructors; the explorer follows the options for showing folders and
// icons.
frmCustFiles2::frmCustFiles2(Ui& ui, ProgramState& st, QWidget* parent)
    : QDialog(parent), ui_(ui), st_(st), explorer_(std::make_unique<CExplorer>(st.opt.showFolders, st.opt.showIcons)),
      icons_(std::make_unique<DetailedIcons>(st)) {
    registerIconResources();
    // A reading under way is looked at often enough that its rows show at once.
    readPoll_ = new QTimer(this);
    // 10 ms between polls of a background read or expansion; the timer runs only while one is
    // pending.
    readPoll_->setInterval(10);
    connect(readPoll_, &QTimer::timeout, this, &frmCustFiles2::takeReading);
    // One fill for the pane's list and one for the entry list; filling() is true while either
    // still adds rows.
    paneFill_ = new SlicedFill(this);
    entryFill_ = new SlicedFill(this);
}

frmCustFiles2::frmCustFiles2(CustomGroupsModel& model, Ui& ui, ProgramState& st, QWidget* parent)
    : frmCustFiles2(ui, st, parent) {
    // edit_ and model_ are set before build, which reads them for the title, the group row and the
    // restore column.
    edit_ = &model;
    model_ = &model;
    build();
    // The explorer is set up before fillRoots reads its roots; fillGroups then fills the combo and
    // the entry list.
    CComputer::Init(st_, *explorer_, kEditDisplayType);
    fillRoots();
    fillGroups();
}

frmCustFiles2::frmCustFiles2(RestorePickModel& model, Ui& ui, ProgramState& st, QWidget* parent)
    : frmCustFiles2(ui, st, parent) {
    restore_ = &model;
    model_ = &model;
    build();
    // The backup may not be opened yet; scanBackup initializes the explorer again once it is.
    CBackup::Init(model, st_, *explorer_);
    fillRoots();
    fillEntries();
}

frmCustFiles2::~frmCustFiles2() = default;

bool frmCustFiles2::filling() const { return paneFill_->busy() || entryFill_->busy(); }

// Null when the button was not built in this mode, such as cmdOptions outside a restore with
// options.
QPushButton* frmCustFiles2::button(const char* name) const { return findChild<QPushButton*>(QString::fromLatin1(name)); }

QPushButton* frmCustFiles2::makeButton(QWidget* parent, int text, const char* name, char key) {
    // Each command a drag or the mouse reaches has a key of its own as well.
    auto* b = new QPushButton(key ? withAccessKey(Res(ui_, text), QLatin1Char(key)) : qs(Res(ui_, text)), parent);
    b->setObjectName(name);
    // No button but OK becomes the default when focused, so Enter keeps meaning OK.
    b->setAutoDefault(false);
    return b;
}

void frmCustFiles2::build() {
    setObjectName("frmCustFiles2");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(qs(edit_ ? Res(ui_, sid::SelectCustomFiles) : restore_->title));
    buildPane();
    buildEntryList();
    auto* lower = new QWidget(this);
    auto* lowerStack = new QVBoxLayout(lower);
    lowerStack->setContentsMargins(0, 0, 0, 0);
    lowerStack->addWidget(fraCustFiles_);
    QPushButton* cmdOptions = nullptr;
    // The options frame and its button exist only for a restore that allows options.
    if (restore_ && restore_->optionsAllowed) {
        buildRestoreOptions(lower);
        lowerStack->addWidget(fraOptions_, 1);
        cmdOptions = makeButton(this, sid::OptionsMore, "cmdOptions", 'O');
        connect(cmdOptions, &QPushButton::clicked, this, [this, cmdOptions] {
            // The frame and the entry list share the lower pane, one visible at a time; the button
            // caption names the other.
            const bool show = !fraOptions_->isVisible();
            fraOptions_->setVisible(show);
            fraCustFiles_->setVisible(!show);
            cmdOptions->setText(show ? withAccessKey(Res(ui_, sid::BackToFileList), QLatin1Char('F'))
                                     : withAccessKey(Res(ui_, sid::OptionsMore), QLatin1Char('O')));
        });
    }

    splitter2_ = new QSplitter(Qt::Vertical, this);
    splitter2_->setObjectName("Splitter2");
    // Neither pane can be dragged down to nothing.
    splitter2_->setChildrenCollapsible(false);
    splitter2_->addWidget(fraSelect_);
    splitter2_->addWidget(lower);

    auto* cmdOK = makeButton(this, sid::Ok, "cmdOK");
    cmdOK->setDefault(true);
    auto* cmdCancel = makeButton(this, sid::Cancel, "cmdCancel");
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    if (cmdOptions) bottom->addWidget(cmdOptions);
    bottom->addStretch(1);
    bottom->addWidget(cmdOK);
    bottom->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter2_, 1);
    layout->addLayout(bottom);

    // Run after every widget exists, since the order is looked up by object name.
    setTabOrderByLayout();
    connectViews();
    sizeWindow();
}

void frmCustFiles2::buildPane() {
    fraSelect_ = new QGroupBox(qs(Res(ui_, sid::AvailableFoldersFiles)), this);
    fraSelect_->setObjectName("fraSelect");
    splitter_ = new QSplitter(Qt::Horizontal, fraSelect_);
    splitter_->setObjectName("Splitter");
    splitter_->setChildrenCollapsible(false);
    tree_ = new QTreeWidget(splitter_);
    tree_->setObjectName("TreeView1");
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The file list and, while a backup is scanned, the scan panel in its place.
    listStack_ = new QStackedWidget(splitter_);
    list_ = new QListWidget(listStack_);
    list_->setObjectName("ListView1");
    listStack_->addWidget(list_);
    buildScanPanel();
    listStack_->addWidget(picScan_);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setUniformItemSizes(true);  // a folder of thousands of files lays out at once
    // Small icons as in the tree beside it.
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
    list_->setIconSize(QSize(small, small));
    (new QVBoxLayout(fraSelect_))->addWidget(splitter_);
    // Keys arrive at the views and mouse events at their viewports, so both are watched.
    for (QWidget* w : {static_cast<QWidget*>(tree_), static_cast<QWidget*>(list_)}) {
        w->installEventFilter(this);
        static_cast<QAbstractItemView*>(w)->viewport()->installEventFilter(this);
    }
}

void frmCustFiles2::buildScanPanel() {
    picScan_ = new QWidget(listStack_);
    picScan_->setObjectName("picScan");
    auto* scanLayout = new QVBoxLayout(picScan_);
    lblScan_ = new QLabel(picScan_);
    lblScan_->setObjectName("lblScan");
    pgbScan_ = new QProgressBar(picScan_);
    pgbScan_->setObjectName("pgbScan");
    pgbScan_->setRange(0, 100);
    auto* cancelScan = makeButton(picScan_, sid::Cancel, "cmdCancelScan");
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addStretch(1);
    cancelRow->addWidget(cancelScan);
    cancelRow->addStretch(1);
    scanLayout->addStretch(1);
    scanLayout->addWidget(lblScan_);
    scanLayout->addWidget(pgbScan_);
    scanLayout->addLayout(cancelRow);
    scanLayout->addStretch(1);
    connect(cancelScan, &QPushButton::clicked, this, [this] {
        // Only asks a running scan to stop; at other times the button does nothing.
        if (restore_ && restore_->scanning()) restore_->requestStopScan();
    });
}

QHBoxLayout* frmCustFiles2::buildGroupRow() {
    auto* groupRow = new QHBoxLayout;
    auto* lblGroup = new QLabel(withAccessKey(Res(ui_, sid::GroupLabel), QLatin1Char('G')), fraCustFiles_);
    lblGroup->setObjectName("lblGroup");
    cboGroup_ = new QComboBox(fraCustFiles_);
    cboGroup_->setObjectName("cboGroup");
    lblGroup->setBuddy(cboGroup_);
    groupRow->addWidget(lblGroup);
    groupRow->addWidget(cboGroup_, 1);
    auto* add = makeButton(fraCustFiles_, sid::GroupAdd, "cmdCGAdd", 'd');
    auto* ed = makeButton(fraCustFiles_, sid::GroupEdit, "cmdCGEdit", 'E');
    auto* del = makeButton(fraCustFiles_, sid::DeleteButton, "cmdCGDelete", 'l');
    groupRow->addWidget(add);
    groupRow->addWidget(ed);
    groupRow->addWidget(del);
    connect(cboGroup_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The combo index is 0-based and the model's groups 1-based; filling_ keeps a refill of
        // the combo from switching groups.
        if (filling_ || i < 0) return;
        edit_->selectGroup(i + 1);
        fillEntries();
    });
    connect(add, &QPushButton::clicked, this, [this] {
        // The combo is rebuilt only when the model reports a change.
        if (edit_->addGroup()) fillGroups();
    });
    connect(ed, &QPushButton::clicked, this, [this] {
        if (edit_->renameGroup()) fillGroups();
    });
    connect(del, &QPushButton::clicked, this, [this] {
        if (edit_->deleteGroup()) fillGroups();
    });
    return groupRow;
}

void frmCustFiles2::buildEntryList() {
    fraCustFiles_ = new QGroupBox(qs(Res(ui_, edit_ ? sid::FilesToBackup : sid::FilesToRestore)), this);
    fraCustFiles_->setObjectName("fraCustFiles");
    auto* lowerLayout = new QVBoxLayout(fraCustFiles_);
    if (edit_) lowerLayout->addLayout(buildGroupRow());
    entries_ = new QTreeWidget(fraCustFiles_);
    entries_->setObjectName("ListView2");
    entries_->setRootIsDecorated(false);
    entries_->setUniformRowHeights(true);  // lets a list of many rows lay out without measuring each
    entries_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    entries_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Drops are taken on the viewport, where drag events arrive; eventFilter handles them.
    entries_->setAcceptDrops(true);
    entries_->viewport()->setAcceptDrops(true);
    entries_->installEventFilter(this);
    entries_->viewport()->installEventFilter(this);
    QStringList headers{qs(Res(ui_, sid::ColumnFiles)), qs(Res(ui_, sid::ColumnSubdirs))};
    // The restore column is shown, and cmdAuto built, only when the model keeps restore marks.
    if (model_->hasRestoreMarks()) headers << qs(Res(ui_, sid::RestoreCaption));
    entries_->setHeaderLabels(headers);
    entries_->setEditTriggers(QAbstractItemView::NoEditTriggers);  // F2 only
    entries_->header()->setStretchLastSection(false);
    entries_->header()->setSectionResizeMode(ColFile, QHeaderView::Stretch);
    for (int c = 1; c < headers.size(); ++c) entries_->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // The marks are one letter in every row: the rows in view tell the width, and a
    // list of many rows is not measured a thousand rows at a time on every change.
    entries_->header()->setResizeContentsPrecision(0);
    lowerLayout->addWidget(entries_, 1);

    auto* entryButtons = new QHBoxLayout;
    auto* cmdAddFolders = makeButton(fraCustFiles_, sid::AddFromAvailable, "cmdAddFolders", 'A');
    auto* cmdWildCard = makeButton(fraCustFiles_, sid::AddWildcardButton, "cmdWildCard", 'W');
    auto* cmdSubDir = makeButton(fraCustFiles_, sid::SubdirsButton, "cmdSubDir", 'S');
    auto* cmdDelete = makeButton(fraCustFiles_, sid::DeleteButton, "cmdDelete", 't');
    entryButtons->addWidget(cmdAddFolders);
    entryButtons->addWidget(cmdWildCard);
    entryButtons->addWidget(cmdSubDir);
    if (model_->hasRestoreMarks()) {
        auto* cmdAuto = makeButton(fraCustFiles_, sid::RestoreCaption, "cmdAuto", 'R');
        entryButtons->addWidget(cmdAuto);
        connect(cmdAuto, &QPushButton::clicked, this, &frmCustFiles2::cmdAuto_Click);
    }
    entryButtons->addWidget(cmdDelete);
    entryButtons->addStretch(1);
    lowerLayout->addLayout(entryButtons);
    connect(cmdAddFolders, &QPushButton::clicked, this, &frmCustFiles2::AddFiles);
    connect(cmdWildCard, &QPushButton::clicked, this, &frmCustFiles2::cmdWildCard_Click);
    connect(cmdSubDir, &QPushButton::clicked, this, &frmCustFiles2::cmdSubDir_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmCustFiles2::cmdDelete_Click);
}

void frmCustFiles2::buildRestoreOptions(QWidget* lower) {
    fraOptions_ = new QGroupBox(qs(Res(ui_, sid::CustomRestoreOptions)), lower);
    fraOptions_->setObjectName("fraOptions");
    auto* grid = new QVBoxLayout(fraOptions_);
    auto* over = new QHBoxLayout;
    over->addWidget(new QLabel(qs(Res(ui_, sid::OverwriteLabel)), fraOptions_));
    // Index i of these arrays is OverwriteButton i, the value each radio button stands for.
    const int texts[3] = {sid::OverwriteAlways, sid::OverwriteAsk, sid::OverwriteNever};
    const char keys[3] = {'A', 'k', 'N'};
    for (int i = 0; i < 3; ++i) {
        const auto choice = static_cast<OverwriteButton>(i);
        optOverwrite_[i] = new QRadioButton(withAccessKey(Res(ui_, texts[i]), QLatin1Char(keys[i])), fraOptions_);
        optOverwrite_[i]->setObjectName(QStringLiteral("optOverwrite%1").arg(i));
        optOverwrite_[i]->setChecked(restore_->overwriteButton() == choice);
        over->addWidget(optOverwrite_[i]);
        // toggled also fires for the button being unchecked; only the checked one writes.
        connect(optOverwrite_[i], &QRadioButton::toggled, this, [this, choice](bool on) {
            if (on) restore_->setOverwriteButton(choice);
        });
    }
    over->addStretch(1);
    grid->addLayout(over);
    chkAltPath_ = new QCheckBox(withAccessKey(Res(ui_, sid::UseAlternatePath), QLatin1Char('P')), fraOptions_);
    chkAltPath_->setObjectName("chkAltPath");
    chkAltPath_->setChecked(restore_->useAlt);
    auto* alt = new QHBoxLayout;
    lblAltPath_ = new QLabel(qs(restore_->altPath), fraOptions_);
    lblAltPath_->setObjectName("lblAltPath");
    auto* browse = makeButton(fraOptions_, sid::Browse, "cmdAltBrowse", 'B');
    alt->addWidget(chkAltPath_);
    alt->addWidget(lblAltPath_, 1);
    alt->addWidget(browse);
    grid->addLayout(alt);
    chkCUseStoredDir_ = new QCheckBox(withAccessKey(Res(ui_, sid::UseStoredFolders), QLatin1Char('s')), fraOptions_);
    chkCUseStoredDir_->setObjectName("chkCUseStoredDir");
    chkCUseStoredDir_->setChecked(restore_->useStoredDir);
    // The stored-folders box is enabled only while chkAltPath is checked, and follows it.
    chkCUseStoredDir_->setEnabled(restore_->useAlt);
    grid->addWidget(chkCUseStoredDir_);
    grid->addStretch(1);
    connect(chkAltPath_, &QCheckBox::toggled, this, [this](bool on) {
        restore_->useAlt = on;
        chkCUseStoredDir_->setEnabled(on);
    });
    connect(chkCUseStoredDir_, &QCheckBox::toggled, this, [this](bool on) { restore_->useStoredDir = on; });
    connect(browse, &QPushButton::clicked, this, [this] {
        // The label changes only when the model reports that a path was chosen.
        if (restore_->browseAltPath()) lblAltPath_->setText(qs(restore_->altPath));
    });
    // Hidden at first; cmdOptions swaps it with the entry list.
    fraOptions_->hide();
}

void frmCustFiles2::setTabOrderByLayout() {
    // Tab follows the layout: the pane, the group row, the entries and their
    // buttons, the restore options, then the bottom row.
    QWidget* previous = nullptr;
    for (const char* name : {"TreeView1", "ListView1", "cmdCancelScan", "cboGroup", "cmdCGAdd", "cmdCGEdit",
                             "cmdCGDelete", "ListView2", "cmdAddFolders", "cmdWildCard", "cmdSubDir", "cmdAuto",
                             "cmdDelete", "optOverwrite0", "optOverwrite1", "optOverwrite2", "chkAltPath",
                             "cmdAltBrowse", "chkCUseStoredDir", "cmdOptions", "cmdOK", "cmdCancel"}) {
        QWidget* next = findChild<QWidget*>(QLatin1String(name));
        // Names not built in this mode are skipped and the chain continues from the last one
        // found, so restore-only controls drop out of the group editor.
        if (!next) continue;
        if (previous) setTabOrder(previous, next);
        previous = next;
    }
}

void frmCustFiles2::connectViews() {
    // Select All while rows still arrive chooses those to come too, until the user
    // chooses otherwise.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // choosing_ is set around selections the code makes itself; only the user's own change
        // ends Select All.
        if (!choosing_) paneAll_ = false;
    });
    connect(entries_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!choosing_) entriesAll_ = false;
    });
    connect(tree_, &QTreeWidget::itemExpanded, this, &frmCustFiles2::fillChildren);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { showNode(item); });
    connect(list_, &QListWidget::itemDoubleClicked, this, &frmCustFiles2::openListRow);
    connect(entries_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int column) {
        // A double click toggles the column it hits; the file column does nothing here.
        if (column == ColSubdirs) cmdSubDir_Click();
        else if (column == ColRestore) cmdAuto_Click();
    });
    connect(entries_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // filling_ keeps rows being created or cleared from being taken as renames.
        if (filling_ || column != ColFile) return;
        const int row = item->data(ColFile, kEntryRole).toInt();
        // A refused text puts the row back as it was.
        const int at = model_->renameRow(row, ss(item->text(ColFile)));
        // Queued: clearing the list inside itemChanged would delete the item whose signal is being
        // handled.
        QMetaObject::invokeMethod(this, [this, at, row] { fillEntries(at ? at : row); }, Qt::QueuedConnection);
    });
    // Each of the three views opens its own menu at the point asked for.
    for (QWidget* w : {static_cast<QWidget*>(tree_), static_cast<QWidget*>(list_), static_cast<QWidget*>(entries_)})
        connect(static_cast<QAbstractItemView*>(w), &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& p) { showPopup(w, p); });
}

void frmCustFiles2::sizeWindow() {
    // The minimum panes in twips, and the stored bars.
    const int dpi = logicalDpiX();
    // Room for two minimum panes side by side, plus a 40-pixel allowance.
    const int minW = 2 * twipsToPixels(kMinPaneWidth, dpi) + 40;
    const int minH = twipsToPixels(kMinPaneAbove + kMinPaneBelow, dpi) + 40;
    setMinimumSize(minW, minH);
    keepTitleWhole(*this);
    nameControls(*this);
    // Each pane may be narrowed to half the minimum pane width.
    tree_->setMinimumWidth(twipsToPixels(kMinPaneWidth, dpi) / 2);
    list_->setMinimumWidth(twipsToPixels(kMinPaneWidth, dpi) / 2);
    // 720 by 560 unless the minimum is larger; a stored placement then replaces it.
    resize(std::max(minW, 720), std::max(minH, 560));
    loadPlacement(*this, st_, kPlacementKey);
    // Placed once here and again in showEvent, when the size is final.
    layoutBars();
    tree_->setFocus();
}

void frmCustFiles2::layoutBars() {
    const int dpi = logicalDpiX();
    // Stored bars go through clampEditorBars with the window's size in twips, each side counted as
    // at least one pixel.
    const EditorBars stored = loadEditorBars(st_, kDefaultTreeTwips);
    const EditorBars b = clampEditorBars(stored, pixelsToTwips(std::max(width(), 1), dpi),
                                         pixelsToTwips(std::max(height(), 1), dpi));
    const int left = twipsToPixels(b.left, dpi);
    const int top = twipsToPixels(b.top, dpi);
    // The second pane takes what the splitter has left, so the first keeps its size exactly.
    splitter_->setSizes({left, std::max(1, splitter_->width() - splitter_->handleWidth() - left)});
    splitter2_->setSizes({top, std::max(1, splitter2_->height() - splitter2_->handleWidth() - top)});
}

void frmCustFiles2::fillRoots() {
    // The tree is about to be cleared, which deletes any item still waiting for its children.
    expandingItem_ = nullptr;
    clearList();
    tree_->clear();
    for (int r : explorer_->roots()) {
        const CExplorer::Node& n = explorer_->node(r);
        auto* item = new QTreeWidgetItem(tree_, QStringList{qs(n.text)});
        item->setIcon(0, icons_->base(nodeIcon(n.image)));
        item->setData(0, kNodeRole, r);
        // An unread node shows an expander before its children are known, so it can be opened.
        item->setChildIndicatorPolicy(explorer_->unread(r) ? QTreeWidgetItem::ShowIndicator
                                                           : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
}

void frmCustFiles2::fillChildren(QTreeWidgetItem* item) {
    const int node = item->data(0, kNodeRole).toInt();
    // Nodes already read have their children in the tree; only unread ones are read.
    if (!explorer_->unread(node)) return;
    if (listInBackground) {
        QTreeWidgetItem* earlier = expandingItem_;
        // When the explorer refuses the request, nothing changes.
        if (!explorer_->ExpandSoon(node)) return;
        // The newer opening won: the earlier node closes again, still unread.
        if (earlier && earlier != item) earlier->setExpanded(false);
        expandingItem_ = nullptr;
        // A read still running is finished by takeReading; one that completed at once is shown
        // now.
        if (explorer_->expanding() == node) {
            expandingItem_ = item;
            readPoll_->start();
        } else {
            showChildren(item);
        }
        return;
    }
    // Read in the foreground under a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    explorer_->Expand(node);
    showChildren(item);
    QApplication::restoreOverrideCursor();
}

void frmCustFiles2::showChildren(QTreeWidgetItem* item) {
    const int node = item->data(0, kNodeRole).toInt();
    QList<QTreeWidgetItem*> children;
    for (int c : explorer_->node(node).children) {
        const CExplorer::Node& n = explorer_->node(c);
        auto* child = new QTreeWidgetItem(QStringList{qs(n.text)});
        child->setIcon(0, icons_->base(nodeIcon(n.image)));
        child->setData(0, kNodeRole, c);
        child->setChildIndicatorPolicy(explorer_->unread(c) ? QTreeWidgetItem::ShowIndicator
                                                            : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        children.push_back(child);
    }
    item->addChildren(children);  // one insertion for all
    // The node is read now: its expander shows only if it has children.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // A folder opened from the list is chosen once its node has its children.
    if (!openChild_.isEmpty() && item == tree_->currentItem()) {
        // Cleared as it is taken, so the showNode that setCurrentItem triggers does not search
        // again.
        const QString name = std::exchange(openChild_, QString());
        for (int c = 0; c < item->childCount(); ++c)
            if (item->child(c)->text(0).compare(name, Qt::CaseInsensitive) == 0) {
                tree_->setCurrentItem(item->child(c));
                return;
            }
    }
}

void frmCustFiles2::showNode(QTreeWidgetItem* item) {
    // Choosing another node drops any pending open from the list.
    openChild_.clear();
    if (!item) return;
    const int node = item->data(0, kNodeRole).toInt();
    if (listInBackground) {
        // A refused selection keeps the list as it is.
        if (!explorer_->SelectSoon(node)) return;
        clearList();
        // A running read is shown by takeReading, a finished one now.
        if (explorer_->reading()) readPoll_->start();
        else showEntries();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (explorer_->Select(node)) showEntries();
    QApplication::restoreOverrideCursor();
}

void frmCustFiles2::takeReading() {
    // A finished read fills the list; a finished expansion adds the pending node's children.
    if (explorer_->takeRead()) showEntries();
    if (expandingItem_ && explorer_->takeExpand() >= 0) showChildren(std::exchange(expandingItem_, nullptr));
    // With no expansion running any more, the pending item was superseded.
    if (explorer_->expanding() < 0) expandingItem_ = nullptr;
    // The timer stops once nothing is pending.
    if (!explorer_->reading() && !expandingItem_) readPoll_->stop();
}

void frmCustFiles2::clearList() {
    // Stopped first so no slice still due adds rows to the cleared list.
    paneFill_->stop();
    list_->clear();
}

void frmCustFiles2::showEntries() {
    clearList();
    // Select All does not carry over to another folder.
    paneAll_ = false;
    const int rows = static_cast<int>(explorer_->entries().size());
    paneFill_->start(rows, [this](int from, int to) { addListRows(from, to); });
    // If start has already added a first slice, the view goes back to the top.
    if (list_->count() > 0) list_->scrollToTop();
}

void frmCustFiles2::addListRows(int from, int to) {
    // One insertion per slice: one at a time, the view's bookkeeping grows with the
    // rows already there.
    const auto& entries = explorer_->entries();
    QStringList texts;
    texts.reserve(to - from);
    // Slices come in order after clearList, so entry i becomes list row i.
    for (int i = from; i < to; ++i) texts.push_back(qs(entries[static_cast<std::size_t>(i)].text));
    list_->addItems(texts);
    for (int i = from; i < to; ++i) {
        const CExplorer::Entry& e = entries[static_cast<std::size_t>(i)];
        QListWidgetItem* row = list_->item(i);
        row->setData(kEntryRole, i);
        // Files get detailed icons only with the show-icons option, otherwise one shared picture.
        if (e.kind == EntryKind::MoveUp) row->setIcon(icons_->base("folder-up"));
        else if (e.kind == EntryKind::Folder) row->setIcon(icons_->base("folder"));
        else if (explorer_->showIcons()) row->setIcon(icons_->forEntry(qs(e.text), e.path));
        else row->setIcon(icons_->base("file"));
    }
    if (paneAll_) {
        // Marked as the code's own selection so the handler does not end Select All.
        const QScopedValueRollback<bool> own(choosing_, true);
        chooseRows(list_, from, to);
    }
}

void frmCustFiles2::openListRow(QListWidgetItem* row) {
    if (!row) return;
    const auto& entries = explorer_->entries();
    const int i = row->data(kEntryRole).toInt();
    // A row from an earlier list could point past the entries read now.
    if (i < 0 || i >= static_cast<int>(entries.size())) return;
    QTreeWidgetItem* current = tree_->currentItem();
    if (!current) return;
    if (entries[static_cast<std::size_t>(i)].kind == EntryKind::MoveUp) {
        // MoveUp goes to the parent node, which lists it anew.
        if (current->parent()) tree_->setCurrentItem(current->parent());
        return;
    }
    if (entries[static_cast<std::size_t>(i)].kind == EntryKind::Folder) {
        // Choosing the folder lists it anew, and this row goes with the old list.
        const QString name = row->text();
        // Remembered so showChildren can choose the folder when the children arrive later.
        openChild_ = name;
        current->setExpanded(true);
        fillChildren(current);
        // Chosen already as the children came, or to be chosen when they arrive.
        if (tree_->currentItem() != current || expandingItem_ == current) return;
        openChild_.clear();
        for (int c = 0; c < current->childCount(); ++c)
            if (current->child(c)->text(0).compare(name, Qt::CaseInsensitive) == 0) {
                tree_->setCurrentItem(current->child(c));
                return;
            }
        return;
    }
    // A double click on a file adds the chosen rows, as the Add button does.
    AddFiles();
}

void frmCustFiles2::fillGroups() {
    filling_ = true;
    cboGroup_->clear();
    for (const std::string& c : edit_->groupCaptions()) cboGroup_->addItem(qs(c));
    // The model's 1-based group becomes the combo's 0-based index; filling_ keeps this from
    // selecting a group again.
    cboGroup_->setCurrentIndex(edit_->currentGroup() - 1);
    filling_ = false;
    fillEntries();
}

void frmCustFiles2::fillEntries(int focusRow, std::vector<int> chosen) {
    entryFill_->stop();
    // The clear is marked as filling so the itemChanged handler ignores it.
    filling_ = true;
    entries_->clear();
    filling_ = false;
    // A rebuilt list starts without Select All.
    entriesAll_ = false;
    const int count = static_cast<int>(model_->rowCount());
    // Sorted so each slice finds its rows with lower_bound.
    std::sort(chosen.begin(), chosen.end());
    entryFill_->start(count, [this, focusRow, chosen = std::move(chosen)](int from, int to) {
        addEntryRows(from, to, focusRow, chosen);
    });
    // Without a focus row in range, the list starts at the top.
    if ((focusRow <= 0 || focusRow > count) && entries_->topLevelItemCount() > 0)
        entries_->scrollToItem(entries_->topLevelItem(0));
}

void frmCustFiles2::addEntryRows(int from, int to, int focusRow, const std::vector<int>& chosen) {
    filling_ = true;
    const QScopedValueRollback<bool> own(choosing_, true);
    const bool marks = model_->hasRestoreMarks();
    QList<QTreeWidgetItem*> items;
    items.reserve(to - from);
    // Slice [from, to) holds model rows from+1 to to: slice 0 to 500 shows rows 1 to 500 as items
    // 0 to 499.
    for (int i = from + 1; i <= to; ++i) {
        const EntryList::Shown r = model_->shownRow(i);
        QStringList columns{qs(r.text), mark(r.subdirs)};
        if (marks) columns << mark(r.restore);
        auto* item = new QTreeWidgetItem(columns);
        item->setIcon(ColFile, icons_->base(rowIcon(r.kind)));
        // The model row, which a rename passes back to renameRow.
        item->setData(ColFile, kEntryRole, i);
        // A flat list: telling the view so spares it looking for children row by row.
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemNeverHasChildren);
        items.push_back(item);
    }
    // One insertion per slice; then earlier choices return: with chosen {3, 700}, the first slice
    // selects item 2 and the slice holding row 700 selects item 699.
    entries_->addTopLevelItems(items);
    // Rows arriving after Select All are chosen as they come.
    if (entriesAll_) chooseRows(entries_, from, to);
    // The rows that were chosen before the list was filled again are chosen again,
    // and the focus goes to its row (chosen with them) as soon as it is there.
    for (auto it = std::lower_bound(chosen.begin(), chosen.end(), from + 1); it != chosen.end() && *it <= to; ++it)
        entries_->topLevelItem(*it - 1)->setSelected(true);
    // The focus row becomes current, selected and scrolled into view in whichever slice brings it.
    if (focusRow > from && focusRow <= to) {
        QTreeWidgetItem* item = entries_->topLevelItem(focusRow - 1);
        entries_->selectionModel()->setCurrentIndex(entries_->indexFromItem(item),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        entries_->scrollToItem(item);
    }
    filling_ = false;
}

std::vector<int> frmCustFiles2::selectedRows() const {
    std::vector<int> out;
    // 1-based model rows of the selected items among those already added.
    const int shown = entries_->topLevelItemCount();
    for (int i = 0; i < shown; ++i)
        if (entries_->topLevelItem(i)->isSelected()) out.push_back(i + 1);
    // After Select All, the rows still to come are chosen too.
    if (entryFill_->busy() && entriesAll_)
        for (int i = shown + 1; i <= static_cast<int>(model_->rowCount()); ++i) out.push_back(i);
    return out;
}

int frmCustFiles2::focusedRow() const {
    QTreeWidgetItem* c = entries_->currentItem();
    // 0 means no current row.
    return c ? entries_->indexOfTopLevelItem(c) + 1 : 0;
}

std::vector<PaneItem> frmCustFiles2::selectedPaneItems(const std::string& folder) const {
    std::vector<PaneItem> out;
    const auto& entries = explorer_->entries();
    for (QListWidgetItem* row : list_->selectedItems()) {
        const int i = row->data(kEntryRole).toInt();
        if (i < 0 || i >= static_cast<int>(entries.size())) continue;
        const CExplorer::Entry& e = entries[static_cast<std::size_t>(i)];
        if (e.kind == EntryKind::MoveUp) continue;
        // Each pick's path is the given folder plus the row's name; the move-up row is never a
        // pick.
        out.push_back({folder + e.text, e.kind == EntryKind::Folder});
    }
    // After Select All, the rows still to come are chosen too.
    if (paneFill_->busy() && paneAll_)
        for (std::size_t i = static_cast<std::size_t>(list_->count()); i < entries.size(); ++i)
            if (entries[i].kind != EntryKind::MoveUp)
                out.push_back({folder + entries[i].text, entries[i].kind == EntryKind::Folder});
    return out;
}

std::string frmCustFiles2::currentFolder() const {
    QTreeWidgetItem* node = tree_->currentItem();
    return node ? explorer_->folderOf(node->data(0, kNodeRole).toInt()) : std::string();
}

void frmCustFiles2::AddFiles() {
    const std::string folder = currentFolder();
    if (folder.empty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<EntryList::Pick> picks;
    // Names only: addPicks is given the folder separately.
    for (const PaneItem& i : selectedPaneItems(std::string())) picks.push_back({i.path, i.folder});
    // The model returns the row to focus after adding.
    fillEntries(model_->addPicks(folder, picks));
    QApplication::restoreOverrideCursor();
}

void frmCustFiles2::AddFolders(bool bSubDirs) {
    const std::string folder = currentFolder();
    if (folder.empty()) return;
    fillEntries(model_->addFolder(folder, bSubDirs));
}

void frmCustFiles2::RefreshTree() {
    QTreeWidgetItem* node = tree_->currentItem();
    if (!node) return;
    // The explorer rereads the node's content on demand; the tree drops its children and shows an
    // expander again so the next opening reads anew.
    explorer_->Refresh(node->data(0, kNodeRole).toInt());
    // A pending expansion is abandoned and its node closed.
    if (expandingItem_) expandingItem_->setExpanded(false);
    expandingItem_ = nullptr;
    qDeleteAll(node->takeChildren());
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    node->setExpanded(false);
    clearList();
    showNode(node);
}

void frmCustFiles2::MainSelectAll(bool on) {
    const QScopedValueRollback<bool> own(choosing_, true);
    // choosing_ keeps the selection handler from resetting paneAll_ while this selection is made.
    if (on) list_->selectAll();
    else list_->clearSelection();
    paneAll_ = on;
}

void frmCustFiles2::ItemsSelectAll(bool on) {
    const QScopedValueRollback<bool> own(choosing_, true);
    if (on) entries_->selectAll();
    else entries_->clearSelection();
    entriesAll_ = on;
}

void frmCustFiles2::cmdAuto_Click() {
    if (!model_->hasRestoreMarks()) return;
    // Focus and selection are taken before the model changes and given back to fillEntries, so the
    // same rows stay chosen.
    const int focus = focusedRow();
    const auto sel = selectedRows();
    model_->toggleRestore(sel, focus);
    fillEntries(focus, sel);
}

void frmCustFiles2::cmdSubDir_Click() {
    const int focus = focusedRow();
    const auto sel = selectedRows();
    model_->toggleSubdirs(sel, focus);
    fillEntries(focus, sel);
}

// The model returns the row to focus after the deletion.
void frmCustFiles2::cmdDelete_Click() { fillEntries(model_->removeRows(selectedRows())); }

void frmCustFiles2::cmdWildCard_Click() { fillEntries(model_->addWildcard(focusedRow())); }

QMimeData* frmCustFiles2::paneMime() const {
    if (!tree_->currentItem()) return nullptr;
    const std::string folder = currentFolder();
    // The tree drags its folder; the list drags its chosen rows.
    const std::vector<PaneItem> items = tree_->hasFocus() || list_->selectedItems().isEmpty()
                                            ? std::vector<PaneItem>{{folder, true}}
                                            : selectedPaneItems(folder);
    // No items means no drag.
    if (items.empty()) return nullptr;
    auto* mime = new QMimeData;
    mime->setData(kPaneMime, QByteArray::fromStdString(encodePaneItems(items)));
    return mime;
}

bool frmCustFiles2::dropOnEntries(const QMimeData* mime) {
    if (!mime) return false;
    int last = 0;
    if (mime->hasFormat(kPaneMime)) {
        last = model_->addPaneItems(decodePaneItems(mime->data(kPaneMime).toStdString()));
    } else if (mime->hasUrls() && model_->takesHostFiles()) {
        std::vector<std::string> hosts;
        for (const QUrl& u : mime->urls())
            if (u.isLocalFile()) hosts.push_back(ss(u.toLocalFile()));
        last = model_->dropHostPaths(hosts);
    } else {
        return false;
    }
    // The last added row gets the focus.
    fillEntries(last);
    return true;
}

std::unique_ptr<QMenu> frmCustFiles2::popupMenu(QWidget* on) {
    auto menu = std::make_unique<QMenu>();
    // The editor has no status bar: each item's hint shows as its tooltip.
    menu->setToolTipsVisible(true);
    auto add = [&](int text, char key, int hint, auto fn) {
        QAction* a = menu->addAction(withAccessKey(Res(ui_, text), QLatin1Char(key)));
        a->setToolTip(qs(Res(ui_, hint)));
        a->setStatusTip(a->toolTip());
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    if (on == tree_) {
        menu->setObjectName("mnuCTree");
        add(sid::PopAddFolder, 'A', sid::HintAddFolder, [this] { AddFolders(false); });
        add(sid::PopAddFolderSubdirs, 'S', sid::HintAddFolderSubdirs, [this] { AddFolders(true); });
        menu->addSeparator();
        add(sid::PopRefresh, 'R', sid::HintRefreshFolder, [this] { RefreshTree(); });
    } else if (on == list_) {
        menu->setObjectName("mnuCList");
        add(sid::PopAdd, 'A', sid::HintAddSelected, [this] { AddFiles(); });
        add(sid::PopSelectAll, 'S', sid::HintSelectAllRows, [this] { MainSelectAll(true); });
        add(sid::PopSelectNone, 'N', sid::HintSelectNoRows, [this] { MainSelectAll(false); });
    } else if (on == entries_) {
        menu->setObjectName("mnuCList2");
        add(sid::PopSelectAll, 'S', sid::HintSelectAllRows, [this] { ItemsSelectAll(true); });
        add(sid::PopSelectNone, 'N', sid::HintSelectNoRows, [this] { ItemsSelectAll(false); });
        menu->addSeparator();
        add(sid::PopAddWildcard, 'W', sid::HintAddWildcard, [this] { cmdWildCard_Click(); });
        add(sid::PopIncludeSubdirs, 'I', sid::HintIncludeSubdirs, [this] { cmdSubDir_Click(); });
        QAction* restore = add(sid::PopAddToRestoreList, 'R', sid::HintAddToRestoreList, [this] { cmdAuto_Click(); });
        // Built in every mode but shown only when the model keeps restore marks.
        restore->setVisible(model_->hasRestoreMarks());
        add(sid::PopDeleteEntries, 'D', sid::HintDeleteEntries, [this] { cmdDelete_Click(); });
    } else {
        // Any other widget gets no menu.
        return nullptr;
    }
    return menu;
}

void frmCustFiles2::showPopup(QWidget* on, QPoint pos) {
    auto* view = qobject_cast<QAbstractItemView*>(on);
    if (!view) return;
    // From the keyboard the menu opens at the current row, or at the top of the view.
    if (!view->viewport()->rect().contains(pos)) {
        const QRect row = view->visualRect(view->currentIndex());
        // The current row's center, else near the top left; Shift+F10 passes (-1, -1) to land
        // here.
        pos = row.isValid() ? row.center() : QPoint(4, 4);
    }
    // The menu is modal and deleted when exec returns.
    if (auto menu = popupMenu(on)) menu->exec(view->viewport()->mapToGlobal(pos));
}

bool frmCustFiles2::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::KeyPress && (watched == tree_ || watched == list_ || watched == entries_)) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool ctrlA = k->key() == Qt::Key_A && (k->modifiers() & Qt::ControlModifier);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // Shift+F10 opens the pop-up menu as the Menu key does.
        if (k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier) {
            showPopup(static_cast<QWidget*>(watched), QPoint(-1, -1));
            // Consumed, as is every key handled here, so the view does not act on it as well.
            return true;
        }
        if (watched == tree_ && (enter || k->key() == Qt::Key_Space) && k->modifiers() == Qt::NoModifier) {
            // Opens or closes the folder instead of closing the window with OK.
            if (QTreeWidgetItem* c = tree_->currentItem()) c->setExpanded(!c->isExpanded());
            return true;
        }
        if (watched == entries_) {
            // Delete removes the chosen entries; Ctrl+A selects all, carrying the choice over to
            // rows still to come.
            if (k->key() == Qt::Key_Delete) return cmdDelete_Click(), true;
            if (ctrlA) return ItemsSelectAll(true), true;
            if (k->key() == Qt::Key_F2 && entries_->currentItem()) {
                entries_->editItem(entries_->currentItem(), ColFile);
                return true;
            }
        } else if (watched == list_) {
            if (ctrlA) return MainSelectAll(true), true;
            // Backspace goes up a folder, as the move-up row does.
            if (k->key() == Qt::Key_Backspace) {
                QTreeWidgetItem* c = tree_->currentItem();
                if (c && c->parent()) tree_->setCurrentItem(c->parent());
                return true;
            }
            // Enter does what a double click on the current row does.
            if (enter) return openListRow(list_->currentItem()), true;
        }
    }
    if (watched == entries_->viewport()) {
        if (t == QEvent::DragEnter || t == QEvent::DragMove) {
            auto* d = static_cast<QDragMoveEvent*>(event);
            const QMimeData* m = d->mimeData();
            // Pane rows always, host files only when the model takes them; the event is consumed
            // either way, so the view's own drop handling never runs.
            if (m && (m->hasFormat(kPaneMime) || (model_->takesHostFiles() && m->hasUrls()))) {
                d->setDropAction(Qt::CopyAction);
                d->accept();
            } else {
                d->ignore();
            }
            return true;
        }
        if (t == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(event);
            if (dropOnEntries(d->mimeData())) {
                d->setDropAction(Qt::CopyAction);
                d->accept();
            }
            return true;
        }
    }
    // Dragging from the tree or the list carries the DOS paths of the pane's rows.
    if ((watched == tree_->viewport() || watched == list_->viewport()) && t == QEvent::MouseMove) {
        auto* m = static_cast<QMouseEvent*>(event);
        // A drag starts once the left button has moved the system drag distance from where it was
        // pressed.
        if ((m->buttons() & Qt::LeftButton) && (m->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
            if (QMimeData* mime = paneMime()) {
                auto* drag = new QDrag(this);
                drag->setMimeData(mime);
                // exec runs until the drop ends.
                drag->exec(Qt::CopyAction);
                return true;
            }
        }
    }
    // The press is recorded but passed on, so the view still selects the row.
    if ((watched == tree_->viewport() || watched == list_->viewport()) && t == QEvent::MouseButtonPress)
        dragStart_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    return QDialog::eventFilter(watched, event);
}

void frmCustFiles2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The bars are placed again once the window has its real size.
    if (!shown_) {
        layoutBars();
        // A backup is scanned once the window shows, so that its progress is seen.
        if (restore_ && !restore_->opened()) QTimer::singleShot(0, this, &frmCustFiles2::scanBackup);
    }
    shown_ = true;
}

void frmCustFiles2::setScanShown(bool on) {
    listStack_->setCurrentWidget(on ? picScan_ : static_cast<QWidget*>(list_));
    // Nothing that reads the scan's result can start before it is there.
    tree_->setEnabled(!on);
    fraCustFiles_->setEnabled(!on);
    if (fraOptions_) fraOptions_->setEnabled(!on);
    // cmdOptions exists only in some restores; button returns null otherwise.
    for (const char* name : {"cmdOK", "cmdOptions"})
        if (QPushButton* b = button(name)) b->setEnabled(!on);
    if (on) {
        // A new scan starts from an empty label and 0 percent.
        lblScan_->clear();
        pgbScan_->setValue(0);
    }
}

void frmCustFiles2::scanBackup() {
    if (!restore_ || restore_->opened()) return;
    setScanShown(true);
    QElapsedTimer sinceRedraw;
    sinceRedraw.start();
    // The model's own callback is kept, called from the wrapper and put back after open.
    const auto observer = restore_->onScanProgress;
    // Captures locals by reference, which holds because open runs to its end and the callback is
    // restored before this function returns.
    restore_->onScanProgress = [this, &sinceRedraw, &observer](RestorePickModel& m) {
        pgbScan_->setValue(m.scanPercent);  // nothing to do while the percentage stays
        if (lblScan_->text() != qs(m.scanLabel)) lblScan_->setText(qs(m.scanLabel));
        if (observer) observer(m);
        // Every entry reports; the window is drawn and answers a few dozen times a second.
        if (sinceRedraw.elapsed() < 30) return;
        sinceRedraw.restart();
        // Lets the window redraw and lets the scan's Cancel button and a close request reach the
        // scan.
        QCoreApplication::processEvents();
    };
    restore_->open();
    restore_->onScanProgress = observer;
    // The explorer is rebuilt over the opened backup.
    explorer_->Init();
    CBackup::Init(*restore_, st_, *explorer_);
    fillRoots();
    fillEntries();
    setScanShown(false);
    // A close asked for during the scan is carried out now, as Cancel.
    if (unloadForm_) QDialog::done(QDialog::Rejected);
}

void frmCustFiles2::done(int result) {
    if (restore_ && restore_->scanning()) {
        // Closing during a scan stops it; the window closes when the scan has ended.
        unloadForm_ = true;
        restore_->stopScan();
        return;
    }
    // Only an accepted edit is committed; a restore leaves its model for the caller.
    if (result == QDialog::Accepted && edit_) edit_->OK();
    savePlacement(*this, st_, kPlacementKey);
    const int dpi = logicalDpiX();
    const QList<int> a = splitter_->sizes();
    const QList<int> b = splitter2_->sizes();
    // Bars are saved only from a visible, unminimized window with both splitters whole, and in
    // twips so they fit any DPI.
    if (a.size() == 2 && b.size() == 2 && isVisible() && !isMinimized())
        saveEditorBars(st_, {pixelsToTwips(a[0], dpi), pixelsToTwips(b[0], dpi)});
    QDialog::done(result);
}

bool editGroups(ProgramState& st, Ui& ui, QWidget* parent, std::function<void()> refreshGroupMenu) {
    CustomGroupsModel model(st);
    model.refreshGroupMenu = std::move(refreshGroupMenu);
    frmCustFiles2 w(model, ui, st, parent);
    // Reads in this editor go through the Soon calls and the poll timer.
    w.listInBackground = true;
    // True when the editor was closed with OK.
    return w.exec() == QDialog::Accepted;
}

}  // namespace tess::gui
