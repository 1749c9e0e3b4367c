/*
 * Builds the six-page options dialog over an OptionsDialogModel. Every control writes its change
 * into the model, then changed() redraws all controls from the model through showModel. The
 * showing_ flag makes handlers ignore the signals that showModel's own setters emit. Access keys
 * are assigned after all pages exist, so that tab letters are reserved first. When a ProgramState
 * is given, the window placement is loaded on construction and saved in done().
 */
#include "gui/accessible_names.h"
#include "gui/window_fit.h"
#include "gui/frm_options.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "gui/qt_text.h"
#include "gui/whats_this.h"
#include "gui/window_placement.h"
#include "dialogs/options_dialog.h"
#include "util/fit_path.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/twips.h"

namespace tess::gui {

namespace {
// Key under which the window placement is loaded and saved.
constexpr const char* kPlacementKey = "Options";
// Design minimum size in twips. A twip is 1/1440 inch, so at 96 dpi this is about 460 by 360
// pixels.
constexpr int kMinWidthTwips = 6900;
constexpr int kMinHeightTwips = 5400;
// Dynamic property name. Each frame stores its OptionsFrame number under it.
constexpr const char* kWhatsThisProperty = "optionsFrame";
}  // namespace

// A folder shown in one line: shortened to the label's width, whole in its tip.
class PathLabel : public QLabel {
public:
    // The ignored horizontal size policy keeps a long path from widening the dialog. The label
    // takes the width the layout gives it, and fit() shortens the text to that width.
    explicit PathLabel(QWidget* parent) : QLabel(parent) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // The full path is kept in path_ and the tooltip, so only the shown text is shortened.
    void setPath(const std::string& path) {
        path_ = path;
        setToolTip(qs(path));
        fit();
    }

protected:
    // The available width changed, so the shortened text is recomputed from the full path. A label
    // that grows can then show more again.
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        fit();
    }

private:
    // fitPath gets the contents width, the label margin and a measure that uses this label's font,
    // and the result replaces the text.
    void fit() {
        const QFontMetrics fm(font());
        setText(qs(fitPath(path_, contentsRect().width(), kFitMarginLabel,
                           [&fm](const std::string& s) { return fm.horizontalAdvance(qs(s)); })));
    }
    std::string path_;
};

// Gives a caption an access key not yet in taken and records it there, compared in lower case. A
// caption with its own single & keeps that letter even if it clashes. Otherwise & goes before the
// first free letter or digit. For example, "Browse" with taken "bs" becomes "B&rowse" and taken
// becomes "bsr". If every character is taken, the caption comes back unchanged with no key.
QString withMnemonic(const QString& caption, QString& taken) {
    const int amp = caption.indexOf(QLatin1Char('&'));
    // "&&" stands for a literal ampersand, and a trailing & marks nothing. Both fall through to
    // the search below.
    if (amp >= 0 && amp + 1 < caption.size() && caption[amp + 1] != QLatin1Char('&')) {
        taken += caption[amp + 1].toLower();
        return caption;
    }
    for (int i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i].toLower();
        // Spaces, punctuation and letters already used are passed over.
        if (!c.isLetterOrNumber() || taken.contains(c)) continue;
        taken += c;
        QString out = caption;
        out.insert(i, QLatin1Char('&'));
        return out;
    }
    return caption;
}

frmOptions::frmOptions(OptionsDialogModel& model, Ui& ui, ProgramState* st, QWidget* parent)
    : QDialog(parent), model_(model), ui_(ui), st_(st) {
    setObjectName("frmOptions");
    setWindowTitle(qs(model_.title()));
    // The context-help button puts the dialog into what's-this mode for the frames' help texts.
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("TabStrip1");
    // Without scroll buttons, all tabs show at once.
    tabs_->setUsesScrollButtons(false);
    QString tabLetters;
    // The array order must match OptionsTab, because tab t takes pages[t - 1].
    QWidget* pages[] = {buildSystemPage(), buildCustomPage(), buildBackupPage(),
                        buildRestorePage(), buildSchedulePage(), buildOtherPage()};
    for (int t = 1; t <= kOptionsTabs; ++t) {
        QWidget* page = pages[t - 1];
        page->setObjectName(QString("picTab%1").arg(t - 1));
        // Tabs get their letters first, collected in tabLetters.
        tabs_->addTab(page, withMnemonic(qs(model_.tabCaption(static_cast<OptionsTab>(t))), tabLetters));
    }
    // Each page's own letters may not clash with a tab's, whose keys work everywhere.
    for (QWidget* page : pages) {
        // Each page starts from the tab letters alone. Letters may repeat between pages, but never
        // within a page or against a tab.
        QString taken = tabLetters;
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) b->setText(withMnemonic(b->text(), taken));
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->buddy()) l->setText(withMnemonic(l->text(), taken));
        // A slider has no caption of its own, so its frame title carries the key.
        for (QGroupBox* g : page->findChildren<QGroupBox*>())
            if (g->findChild<QSlider*>()) g->setTitle(withMnemonic(g->title(), taken));
    }
    // The connection is made after the tabs are added, so the signal from the first addTab never
    // reaches the model. showing_ blocks the switch that showModel makes. Indexes are 0-based and
    // OptionsTab values are 1-based.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (!showing_) model_.ShowTab(static_cast<OptionsTab>(index + 1));
    });

    cmdOK_ = new QPushButton(qs(Res(ui_, sid::Ok)), this);
    cmdOK_->setObjectName("cmdOK");
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(qs(Res(ui_, sid::Cancel)), this);
    cmdCancel_->setObjectName("cmdCancel");
    // Cancel never becomes the default when focused, so Enter keeps pressing OK.
    cmdCancel_->setAutoDefault(false);
    // OK goes through okClicked, so the model validates before the dialog closes.
    connect(cmdOK_, &QPushButton::clicked, this, &frmOptions::okClicked);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Each busy=true pushes a wait cursor and each busy=false pops one, so the model must pair its
    // calls.
    model_.onBusy = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);

    // Shift+F1 enters what's-this mode from anywhere in the dialog.
    auto* help = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] { QWhatsThis::enterWhatsThisMode(); });

    // The tallest page decides, never less than the design size.
    const int dpi = logicalDpiX();
    const QSize design(twipsToPixels(kMinWidthTwips, dpi), twipsToPixels(kMinHeightTwips, dpi));
    // Each dimension takes the larger of layout and design. For example, a hint of 420x500 against
    // a design of 460x360 gives 460x500. A saved placement below may then override the starting
    // size.
    setMinimumSize(minimumSizeHint().expandedTo(design));
    resize(sizeHint().expandedTo(design));
    // st_ may be null; then no placement is loaded here or saved in done().
    if (st_) loadPlacement(*this, *st_, kPlacementKey);

    // showModel picks the tab from the model and fills every control. nameControls runs last, once
    // all controls exist.
    showModel();
    tabs_->setFocus();
    keepTitleWhole(*this);
    nameControls(*this);
}

// Only slots 1, 2, 3 and 5 hold labels and buttons; the others stay null.
QLabel* frmOptions::lblPath(int i) const { return lblPath_[static_cast<std::size_t>(i)]; }
QPushButton* frmOptions::cmdBrowse(int i) const { return cmdBrowse_[static_cast<std::size_t>(i)]; }

// Builds a titled frame with the model's help text for that frame number, stores the number as a
// property and offers what's-this on it.
QGroupBox* frmOptions::frame(int captionId, int whatsThisFrame, QWidget* parent) {
    auto* box = new QGroupBox(qs(Res(ui_, captionId)), parent);
    box->setWhatsThis(qs(model_.whatsThis(static_cast<OptionsFrame>(whatsThisFrame))));
    box->setProperty(kWhatsThisProperty, whatsThisFrame);
    offerWhatsThis(box, ui_);
    return box;
}

QWidget* frmOptions::buildSystemPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);

    auto* fraComp = frame(sid::OptCompressionFrame, static_cast<int>(OptionsFrame::CompType), page);
    fraComp->setObjectName("fraCompType");
    auto* g = new QGridLayout(fraComp);
    optCompType_[0] = new QRadioButton(qs(Res(ui_, sid::CompTypeLha)), fraComp);
    optCompType_[1] = new QRadioButton(qs(Res(ui_, sid::CompTypeZip)), fraComp);
    // The buttons are numbered by the types' stored numbers.
    for (const CompressionType type : {CompressionType::Lha, CompressionType::Pkzip}) {
        const int i = static_cast<int>(type);
        optCompType_[static_cast<std::size_t>(i)]->setObjectName(QString("optCompType%1").arg(i));
        // toggled fires for the button turning off as well as the one turning on. Only the one
        // turning on reports, so each click makes one model call.
        connect(optCompType_[static_cast<std::size_t>(i)], &QRadioButton::toggled, this, [this, type](bool on) {
            if (!on || showing_) return;
            model_.setCompType(type);
            changed();
        });
    }
    auto* types = new QHBoxLayout;
    types->addWidget(optCompType_[0]);
    types->addWidget(optCompType_[1]);
    types->addStretch(1);
    g->addLayout(types, 0, 0, 1, 2);
    // Slot 2 of the path arrays. showModel fills it from pathOf(BrowseTarget 2).
    lblPath_[2] = new PathLabel(fraComp);
    cmdBrowse_[2] = new QPushButton(qs(Res(ui_, sid::Browse)), fraComp);
    g->addWidget(lblPath_[2], 1, 0);
    g->addWidget(cmdBrowse_[2], 1, 1);
    g->setColumnStretch(0, 1);
    v->addWidget(fraComp);

    auto* fraMax = frame(sid::OptMaxSystemFrame, static_cast<int>(OptionsFrame::MaxBak), page);
    fraMax->setObjectName("fraMaxBak");
    auto* h = new QHBoxLayout(fraMax);
    sldMaxBak_ = new QSlider(Qt::Horizontal, fraMax);
    sldMaxBak_->setObjectName("sldMaxBak");
    sldMaxBak_->setRange(kSliderMin, kSliderMaxBak);
    sldMaxBak_->setTickPosition(QSlider::TicksBelow);
    sldMaxBak_->setPageStep(5);
    lblMaxBak_ = new QLabel(fraMax);
    lblMaxBak_->setObjectName("lblMaxBak");
    // Room for three digits keeps the layout from shifting as the value changes.
    lblMaxBak_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000")));
    lblMaxBak_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(sldMaxBak_, 1);
    h->addWidget(lblMaxBak_);
    // The number label is refreshed only by showModel, so changed() is needed to update it after
    // the model takes the value.
    connect(sldMaxBak_, &QSlider::valueChanged, this, [this](int v) {
        if (showing_) return;
        model_.setMaxBak(v);
        changed();
    });
    v->addWidget(fraMax);

    auto* fraPath = frame(sid::OptSystemPathFrame, static_cast<int>(OptionsFrame::BakPath), page);
    fraPath->setObjectName("fraBakPath");
    auto* p = new QHBoxLayout(fraPath);
    lblPath_[1] = new PathLabel(fraPath);
    cmdBrowse_[1] = new QPushButton(qs(Res(ui_, sid::Browse)), fraPath);
    p->addWidget(lblPath_[1], 1);
    p->addWidget(cmdBrowse_[1]);
    v->addWidget(fraPath);
    v->addStretch(1);

    connect(cmdBrowse_[2], &QPushButton::clicked, this, [this] { browse(BrowseTarget::Compressor); });
    connect(cmdBrowse_[1], &QPushButton::clicked, this, [this] { browse(BrowseTarget::SystemPath); });
    setTabOrder(optCompType_[0], optCompType_[1]);
    setTabOrder(optCompType_[1], cmdBrowse_[2]);
    setTabOrder(cmdBrowse_[2], sldMaxBak_);
    setTabOrder(sldMaxBak_, cmdBrowse_[1]);
    return page;
}

QWidget* frmOptions::buildCustomPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);

    auto* fraMax = frame(sid::OptMaxCustomFrame, static_cast<int>(OptionsFrame::MaxBakCust), page);
    fraMax->setObjectName("fraMaxBakCust");
    auto* g = new QGridLayout(fraMax);
    sldMaxBakCust_ = new QSlider(Qt::Horizontal, fraMax);
    sldMaxBakCust_->setObjectName("sldMaxBakCust");
    sldMaxBakCust_->setRange(kSliderMin, kSliderMaxBakCust);
    sldMaxBakCust_->setTickPosition(QSlider::TicksBelow);
    // Unlike the system slider, this one sets ticks every 5 steps.
    sldMaxBakCust_->setTickInterval(5);
    sldMaxBakCust_->setPageStep(5);
    lblMaxBakCust_ = new QLabel(fraMax);
    lblMaxBakCust_->setObjectName("lblMaxBakCust");
    lblMaxBakCust_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000")));
    lblMaxBakCust_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chkCustSyncMax_ = new QCheckBox(qs(Res(ui_, sid::OptSameAsSystemMax)), fraMax);
    chkCustSyncMax_->setObjectName("chkCustSyncMax");
    g->addWidget(sldMaxBakCust_, 0, 0);
    g->addWidget(lblMaxBakCust_, 0, 1);
    g->addWidget(chkCustSyncMax_, 1, 0, 1, 2);
    g->setColumnStretch(0, 1);
    connect(sldMaxBakCust_, &QSlider::valueChanged, this, [this](int value) {
        if (showing_) return;
        model_.setMaxBakCust(value);
        changed();
    });
    connect(chkCustSyncMax_, &QCheckBox::toggled, this, [this](bool on) {
        if (showing_) return;
        model_.setCustSyncMax(on);
        changed();
    });
    v->addWidget(fraMax);

    auto* fraRestore = frame(sid::OptCustomRestoreFrame, static_cast<int>(OptionsFrame::CustRestore), page);
    fraRestore->setObjectName("fraCustRestore");
    auto* r = new QGridLayout(fraRestore);
    auto* lblOverwrite = new QLabel(qs(Res(ui_, sid::OverwriteLabel)), fraRestore);
    lblOverwrite->setObjectName("lblOverwrite");
    offerWhatsThis(lblOverwrite, ui_);
    const int captions[] = {sid::OverwriteAlways, sid::OverwriteAsk, sid::OverwriteNever};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(qs(Res(ui_, captions[i])), fraRestore);
        b->setObjectName(QString("optOverwrite%1").arg(i));
        optOverwrite_[static_cast<std::size_t>(i)] = b;
        // The index matches the captions order, Always, Ask, Never, and is passed as
        // OverwriteButton i.
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on || showing_) return;
            model_.setOverwrite(static_cast<OverwriteButton>(i));
        });
    }
    // The buddy is Ask, the first of the three on the page.
    lblOverwrite->setBuddy(optOverwrite_[1]);
    auto* row = new QHBoxLayout;
    row->addWidget(lblOverwrite);
    // On the page: Ask, Always, Never.
    row->addWidget(optOverwrite_[1]);
    row->addWidget(optOverwrite_[0]);
    row->addWidget(optOverwrite_[2]);
    row->addStretch(1);
    r->addLayout(row, 0, 0);
    chkCUseStoredDir_ = new QCheckBox(qs(Res(ui_, sid::UseStoredFolders)), fraRestore);
    chkCUseStoredDir_->setObjectName("chkCUseStoredDir");
    r->addWidget(chkCUseStoredDir_, 1, 0);
    connect(chkCUseStoredDir_, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_) model_.setUseStoredDir(on);
    });
    v->addWidget(fraRestore);

    auto* fraPassword = frame(sid::OptPasswordFrame, static_cast<int>(OptionsFrame::Password), page);
    fraPassword->setObjectName("fraPassword");
    auto* pw = new QHBoxLayout(fraPassword);
    txtPassword_ = new QLineEdit(fraPassword);
    txtPassword_->setObjectName("txtPassword");
    txtPassword_->setEchoMode(QLineEdit::Password);
    // The filter catches Enter in this box (see eventFilter).
    txtPassword_->installEventFilter(this);
    chkPassword_ = new QCheckBox(qs(Res(ui_, sid::OptSavePassword)), fraPassword);
    chkPassword_->setObjectName("chkPassword");
    pw->addWidget(txtPassword_, 1);
    pw->addWidget(chkPassword_);
    // textEdited fires only for user edits, not setText, so showModel's updates do not feed back
    // here. No redraw runs on each keystroke.
    connect(txtPassword_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setPassword(ss(t)); });
    connect(chkPassword_, &QCheckBox::toggled, this, [this](bool on) {
        if (showing_) return;
        model_.setSavePassword(on);
        changed();
    });
    v->addWidget(fraPassword);

    auto* fraBackup = frame(sid::OptCustomBackupFrame, static_cast<int>(OptionsFrame::CustBackup), page);
    fraBackup->setObjectName("fraCustBackup");
    auto* b = new QGridLayout(fraBackup);
    cmdSelect_[1] = new QPushButton(qs(Res(ui_, sid::OptSelectFiles)), fraBackup);
    cmdSelect_[1]->setObjectName("cmdSelect1");
    auto* lblCompression = new QLabel(qs(Res(ui_, sid::OptCompressionLabel)), fraBackup);
    offerWhatsThis(lblCompression, ui_);
    cboCompression_ = new QComboBox(fraBackup);
    cboCompression_->setObjectName("cboCompression");
    // The combo index goes straight to setCompression, so the item order must follow the model's
    // list.
    for (const std::string& level : model_.compressionLevels()) cboCompression_->addItem(qs(level));
    lblCompression->setBuddy(cboCompression_);
    connect(cboCompression_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!showing_) model_.setCompression(i);
    });
    auto* top = new QHBoxLayout;
    top->addWidget(cmdSelect_[1]);
    top->addStretch(1);
    top->addWidget(lblCompression);
    top->addWidget(cboCompression_);
    b->addLayout(top, 0, 0, 1, 3);
    auto* lblPathCaption = new QLabel(qs(Res(ui_, sid::OptPathLabel)), fraBackup);
    offerWhatsThis(lblPathCaption, ui_);
    lblPath_[5] = new PathLabel(fraBackup);
    cmdBrowse_[5] = new QPushButton(qs(Res(ui_, sid::Browse)), fraBackup);
    // The buddy is the Browse button, because the path label itself is not focusable.
    lblPathCaption->setBuddy(cmdBrowse_[5]);
    b->addWidget(lblPathCaption, 1, 0);
    b->addWidget(lblPath_[5], 1, 1);
    b->addWidget(cmdBrowse_[5], 1, 2);
    b->setColumnStretch(1, 1);
    chkCustSync_ = new QCheckBox(qs(Res(ui_, sid::OptSameAsSystemPath)), fraBackup);
    chkCustSync_->setObjectName("chkCustSync");
    b->addWidget(chkCustSync_, 2, 1, 1, 2);
    connect(chkCustSync_, &QCheckBox::toggled, this, [this](bool on) {
        if (showing_) return;
        model_.setCustSync(on);
        changed();
    });
    connect(cmdBrowse_[5], &QPushButton::clicked, this, [this] { browse(BrowseTarget::CustomPath); });
    connect(cmdSelect_[1], &QPushButton::clicked, this, [this] { model_.selectFiles(); });
    v->addWidget(fraBackup);
    v->addStretch(1);

    setTabOrder(sldMaxBakCust_, chkCustSyncMax_);
    setTabOrder(chkCustSyncMax_, optOverwrite_[1]);
    setTabOrder(optOverwrite_[1], optOverwrite_[0]);
    setTabOrder(optOverwrite_[0], optOverwrite_[2]);
    setTabOrder(optOverwrite_[2], chkCUseStoredDir_);
    setTabOrder(chkCUseStoredDir_, txtPassword_);
    setTabOrder(txtPassword_, chkPassword_);
    setTabOrder(chkPassword_, cmdSelect_[1]);
    setTabOrder(cmdSelect_[1], cboCompression_);
    setTabOrder(cboCompression_, cmdBrowse_[5]);
    setTabOrder(cmdBrowse_[5], chkCustSync_);
    return page;
}

namespace {

// The system-file frame of one side: a column per group, its files below it.
QGroupBox* systemFilesFrame(frmOptions& w, OptionsDialogModel& model, Ui& ui, FileSide side, QGroupBox* box,
                            std::array<QCheckBox*, kFileGroups + 1>& groups,
                            std::array<QCheckBox*, kSystemFiles + 1>& files,
                            const std::function<void()>& changed, const bool& showing) {
    // The B or R prefix keeps the object names of the two sides apart.
    const char* prefix = side == FileSide::Backup ? "B" : "R";
    auto* g = new QGridLayout(box);
    // Entry 0 is a placeholder, since group numbers start at 1.
    const int groupCaptions[] = {0, sid::RegistryFiles, sid::WinFiles, sid::DosFiles};
    for (int grp = kFirstSystemGroup; grp <= kLastSystemGroup; ++grp) {
        auto* c = new QCheckBox(qs(Res(ui, groupCaptions[grp])), box);
        c->setObjectName(QString("chk%1FileType%2").arg(prefix).arg(grp));
        groups[static_cast<std::size_t>(grp)] = c;
        g->addWidget(c, 0, grp - 1);
        // showing is taken by reference, so the guard reads the dialog's live flag. changed is
        // copied, because the caller's function object is a temporary.
        QObject::connect(c, &QCheckBox::toggled, &w, [&model, &showing, changed, side, grp](bool on) {
            if (showing) return;
            model.setGroupChecked(side, static_cast<FileGroup>(grp), on);
            changed();
        });
        const FileGroup fg = static_cast<FileGroup>(grp);
        for (int n = OptionsDialogModel::firstFile(fg); n <= OptionsDialogModel::lastFile(fg); ++n) {
            auto* f = new QCheckBox(qs(OptionsDialogModel::fileCaption(ui, n)), box);
            f->setObjectName(QString("chk%1FileName%2").arg(prefix).arg(n));
            // Files are indented under their group's check box.
            f->setStyleSheet(QStringLiteral("margin-left: 16px"));
            files[static_cast<std::size_t>(n)] = f;
            // Each group's first file goes in row 1, directly under the group box in row 0.
            g->addWidget(f, 1 + n - OptionsDialogModel::firstFile(fg), grp - 1);
            QObject::connect(f, &QCheckBox::toggled, &w, [&model, &showing, side, n](bool on) {
                if (!showing) model.setFileChecked(side, n, on);
            });
        }
    }
    // Row 6 takes the spare height, so the check boxes stay packed at the top.
    g->setRowStretch(6, 1);
    return box;
}

}  // namespace

// Both the Backup and Schedule pages call this and share the one backup kind. A change in either
// combo writes the model, and changed() redraws both.
QGroupBox* frmOptions::kindFrame(int captionId, const char* frameName, const char* listName, QWidget* page,
                                 QComboBox*& list) {
    // The Backup and Schedule pages each show the one scheduled kind.
    auto* box = frame(captionId, static_cast<int>(OptionsFrame::SchedKind), page);
    box->setObjectName(frameName);
    auto* k = new QHBoxLayout(box);
    auto* label = new QLabel(qs(Res(ui_, sid::BackupKindLabel)), box);
    offerWhatsThis(label, ui_);
    list = new QComboBox(box);
    list->setObjectName(listName);
    // The combo index is passed straight to setBackupKind, so the item order must follow
    // backupKinds().
    for (const std::string& kind : model_.backupKinds()) list->addItem(qs(kind));
    label->setBuddy(list);
    k->addWidget(label);
    k->addWidget(list);
    k->addStretch(1);
    connect(list, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (showing_) return;
        model_.setBackupKind(i);
        changed();
    });
    return box;
}

QWidget* frmOptions::buildBackupPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    // The free function cannot call the private changed(), so it gets this wrapper.
    auto changedFn = [this] { changed(); };

    v->addWidget(kindFrame(sid::OptScheduledBackupFrame, "fraSchedKind", "cboBakType", page, cboBakType_));

    auto* fraCustom = frame(sid::OptCustomFilesFrame, static_cast<int>(OptionsFrame::BackupCustom), page);
    fraCustom->setObjectName("fraBCustom");
    auto* c = new QHBoxLayout(fraCustom);
    // Slot 4 is the custom group. systemFilesFrame fills the system slots, and showModel reads
    // every slot from RegistryFiles to CustomFiles.
    chkBFileType_[4] = new QCheckBox(qs(Res(ui_, sid::OptCustomFilesFrame)), fraCustom);
    chkBFileType_[4]->setObjectName("chkBFileType4");
    cmdSelect_[0] = new QPushButton(qs(Res(ui_, sid::OptSelectGroups)), fraCustom);
    cmdSelect_[0]->setObjectName("cmdSelect0");
    c->addWidget(chkBFileType_[4]);
    c->addStretch(1);
    c->addWidget(cmdSelect_[0]);
    connect(chkBFileType_[4], &QCheckBox::toggled, this, [this](bool on) {
        if (showing_) return;
        model_.setGroupChecked(FileSide::Backup, CustomFiles, on);
        changed();
    });
    connect(cmdSelect_[0], &QPushButton::clicked, this, [this] { model_.selectFiles(); });
    v->addWidget(fraCustom);

    auto* fraSystem = frame(sid::SystemFiles, static_cast<int>(OptionsFrame::BackupSystem), page);
    fraSystem->setObjectName("fraBSystem");
    // The same arrays that showModel reads are filled here for the Backup side.
    systemFilesFrame(*this, model_, ui_, FileSide::Backup, fraSystem, chkBFileType_, chkBFileName_, changedFn,
                     showing_);
    v->addWidget(fraSystem, 1);
    return page;
}

QWidget* frmOptions::buildRestorePage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto changedFn = [this] { changed(); };

    auto* fraCustom = frame(sid::OptCustomFilesFrame, static_cast<int>(OptionsFrame::RestoreCustom), page);
    fraCustom->setObjectName("fraRCustom");
    auto* c = new QHBoxLayout(fraCustom);
    chkRFileType_[4] = new QCheckBox(qs(Res(ui_, sid::OptCustomFilesFrame)), fraCustom);
    chkRFileType_[4]->setObjectName("chkRFileType4");
    chkRAllCust_ = new QCheckBox(qs(Res(ui_, sid::OptAllCustomFiles)), fraCustom);
    chkRAllCust_->setObjectName("chkRAllCust");
    c->addWidget(chkRFileType_[4]);
    c->addWidget(chkRAllCust_);
    c->addStretch(1);
    connect(chkRFileType_[4], &QCheckBox::toggled, this, [this](bool on) {
        if (showing_) return;
        model_.setGroupChecked(FileSide::Restore, CustomFiles, on);
        changed();
    });
    connect(chkRAllCust_, &QCheckBox::toggled, this, [this](bool on) {
        if (showing_) return;
        model_.setAllCustom(on);
        changed();
    });
    v->addWidget(fraCustom);

    auto* fraSystem = frame(sid::SystemFiles, static_cast<int>(OptionsFrame::RestoreSystem), page);
    fraSystem->setObjectName("fraRSystem");
    // The Restore side fills its own arrays, so the two sides never share controls.
    systemFilesFrame(*this, model_, ui_, FileSide::Restore, fraSystem, chkRFileType_, chkRFileName_, changedFn,
                     showing_);
    v->addWidget(fraSystem, 1);

    auto* fraAlt = frame(sid::OptAltPathFrame, static_cast<int>(OptionsFrame::AltPath), page);
    fraAlt->setObjectName("fraAltPath");
    auto* a = new QGridLayout(fraAlt);
    lblPath_[3] = new PathLabel(fraAlt);
    cmdBrowse_[3] = new QPushButton(qs(Res(ui_, sid::Browse)), fraAlt);
    chkAltPath_ = new QCheckBox(qs(Res(ui_, sid::UseAlternatePath)), fraAlt);
    chkAltPath_->setObjectName("chkAltPath");
    a->addWidget(lblPath_[3], 0, 0);
    a->addWidget(cmdBrowse_[3], 0, 1);
    a->addWidget(chkAltPath_, 1, 0, 1, 2);
    a->setColumnStretch(0, 1);
    connect(chkAltPath_, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_) model_.setUseAlt(on);
    });
    connect(cmdBrowse_[3], &QPushButton::clicked, this, [this] { browse(BrowseTarget::AltPath); });
    v->addWidget(fraAlt);
    return page;
}

QWidget* frmOptions::buildSchedulePage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);

    v->addWidget(kindFrame(sid::OptScheduleFrame, "fraSchedKind2", "cboBakType2", page, cboBakType2_));

    auto* fraAdd = frame(sid::OptAddTessaronTo, static_cast<int>(OptionsFrame::AddTo), page);
    fraAdd->setObjectName("fraAddTo");
    auto* g = new QGridLayout(fraAdd);
    const int captions[] = {sid::OptSystemAgent, sid::OptStartUpFolder, sid::OptDesktop};
    for (int i = 0; i < 3; ++i) {
        auto* c = new QCheckBox(qs(Res(ui_, captions[i])), fraAdd);
        c->setObjectName(QString("chkAddTo%1").arg(i));
        chkAddTo_[static_cast<std::size_t>(i)] = c;
        g->addWidget(c, i, 0);
        connect(c, &QCheckBox::toggled, this, [this, i](bool on) {
            if (!showing_) model_.setAddTo(i, on);
        });
    }
    // The two Schedule buttons sit beside the first two add-to checks.
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(qs(Res(ui_, sid::OptScheduleButton)), fraAdd);
        b->setObjectName(QString("cmdSchedule%1").arg(i));
        cmdSchedule_[static_cast<std::size_t>(i)] = b;
        g->addWidget(b, i, 1);
    }
    // Settings changed outside the dialog may alter the schedule checks, so the view is redrawn
    // afterwards.
    connect(cmdSchedule_[0], &QPushButton::clicked, this, [this] {
        model_.openSage();
        changed();
    });
    connect(cmdSchedule_[1], &QPushButton::clicked, this, [this] {
        model_.openStartUpOptions();
        changed();
    });
    lblAgentNote_ = new QLabel(fraAdd);
    lblAgentNote_->setObjectName("lblAgentNote");
    lblAgentNote_->setWordWrap(true);
    g->addWidget(lblAgentNote_, 3, 0, 1, 2);
    g->setColumnStretch(0, 1);
    v->addWidget(fraAdd);
    v->addStretch(1);
    // Focus moves through each check box and then its button.
    setTabOrder(chkAddTo_[0], cmdSchedule_[0]);
    setTabOrder(cmdSchedule_[0], chkAddTo_[1]);
    setTabOrder(chkAddTo_[1], cmdSchedule_[1]);
    setTabOrder(cmdSchedule_[1], chkAddTo_[2]);
    return page;
}

QWidget* frmOptions::buildOtherPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* fraViews = frame(sid::OptCustomFileViews, static_cast<int>(OptionsFrame::Views), page);
    fraViews->setObjectName("fraViews");
    auto* f = new QVBoxLayout(fraViews);
    chkIcons_ = new QCheckBox(qs(Res(ui_, sid::OptShowDetailedIcons)), fraViews);
    chkIcons_->setObjectName("chkIcons");
    chkFolders_ = new QCheckBox(qs(Res(ui_, sid::OptShowFolders)), fraViews);
    chkFolders_->setObjectName("chkFolders");
    f->addWidget(chkIcons_);
    f->addWidget(chkFolders_);
    connect(chkIcons_, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_) model_.setShowIcons(on);
    });
    connect(chkFolders_, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_) model_.setShowFolders(on);
    });
    v->addWidget(fraViews);
    chkSplash_ = new QCheckBox(qs(Res(ui_, sid::OptShowSplash)), page);
    chkSplash_->setObjectName("chkSplash");
    // The splash box is not inside a frame, so it carries its own help text.
    chkSplash_->setWhatsThis(qs(model_.whatsThis(OptionsFrame::Splash)));
    offerWhatsThis(chkSplash_, ui_);
    connect(chkSplash_, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_) model_.setShowSplash(on);
    });
    v->addWidget(chkSplash_);
    v->addStretch(1);
    return page;
}

// The model decides the tab, and showModel then switches the page.
void frmOptions::showTab(OptionsTab t) {
    model_.ShowTab(t);
    showModel();
}

void frmOptions::showModel() {
    // Every setter below may emit a signal. The flag stays set until the end of the method, which
    // has no early return, so the handlers ignore these signals.
    showing_ = true;
    tabs_->setCurrentIndex(static_cast<int>(model_.tab()) - 1);
    // Checking one radio button unchecks its partner, because buttons in the same parent are
    // auto-exclusive.
    optCompType_[static_cast<std::size_t>(model_.compType())]->setChecked(true);
    // Only these four path slots exist.
    for (int i : {1, 2, 3, 5}) {
        const auto t = static_cast<BrowseTarget>(i);
        lblPath_[static_cast<std::size_t>(i)]->setPath(model_.pathOf(t));
    }
    sldMaxBak_->setValue(model_.maxBak());
    lblMaxBak_->setText(QString::number(model_.maxBak()));
    sldMaxBakCust_->setValue(model_.maxBakCust());
    lblMaxBakCust_->setText(QString::number(model_.maxBakCust()));
    chkCustSyncMax_->setChecked(model_.custSyncMax());
    chkCustSync_->setChecked(model_.custSync());
    optOverwrite_[static_cast<std::size_t>(model_.overwrite())]->setChecked(true);
    chkCUseStoredDir_->setChecked(model_.useStoredDir());
    // Setting the text only when it differs avoids resetting the cursor and selection while the
    // user is typing.
    if (txtPassword_->text() != qs(model_.password())) txtPassword_->setText(qs(model_.password()));
    chkPassword_->setChecked(model_.savePassword());
    cboCompression_->setCurrentIndex(model_.compression());
    cboBakType_->setCurrentIndex(model_.backupKind());
    cboBakType2_->setCurrentIndex(model_.backupKind());
    for (FileSide side : kFileSides) {
        auto& groups = side == FileSide::Backup ? chkBFileType_ : chkRFileType_;
        auto& files = side == FileSide::Backup ? chkBFileName_ : chkRFileName_;
        // This covers the system groups and the custom group. Enablement comes from the group
        // alone; only checked state depends on the side.
        for (int g = RegistryFiles; g <= CustomFiles; ++g) {
            groups[static_cast<std::size_t>(g)]->setChecked(model_.groupChecked(side, static_cast<FileGroup>(g)));
            groups[static_cast<std::size_t>(g)]->setEnabled(model_.groupEnabled(static_cast<FileGroup>(g)));
        }
        // File slot 0 is unused.
        for (int n = 1; n <= kSystemFiles; ++n) {
            files[static_cast<std::size_t>(n)]->setChecked(model_.fileChecked(side, n));
            files[static_cast<std::size_t>(n)]->setEnabled(model_.fileEnabled(side, n));
        }
    }
    chkRAllCust_->setChecked(model_.allCustomChecked());
    chkRAllCust_->setEnabled(model_.allCustomEnabled());
    chkAltPath_->setChecked(model_.useAlt());
    const ScheduleChecks& sc = model_.schedule();
    chkAddTo_[0]->setChecked(sc.systemAgent);
    chkAddTo_[0]->setEnabled(sc.systemAgentAvailable);
    cmdSchedule_[0]->setEnabled(sc.systemAgentAvailable);
    chkAddTo_[1]->setChecked(sc.startUp);
    chkAddTo_[2]->setChecked(sc.desktop);
    lblAgentNote_->setText(qs(sc.systemAgentNote));
    // An empty note is hidden, so no blank row remains.
    lblAgentNote_->setVisible(!sc.systemAgentNote.empty());
    chkIcons_->setChecked(model_.showIcons());
    chkFolders_->setChecked(model_.showFolders());
    chkSplash_->setChecked(model_.showSplash());
    showing_ = false;
}

void frmOptions::changed() {
    showModel();
    // The request is cleared before it is acted on, so it moves focus once. For example, after
    // CheckPassword sets it, the focus lands in the password box with its text selected.
    if (model_.passwordFocusWanted) {
        model_.passwordFocusWanted = false;
        txtPassword_->setFocus(Qt::OtherFocusReason);
        txtPassword_->selectAll();
    }
}

void frmOptions::browse(BrowseTarget t) {
    model_.browse(t);
    changed();
}

void frmOptions::okClicked() {
    // The redraw runs even when ok() fails, so the model's corrections show. The dialog closes
    // only on success.
    const bool ok = model_.ok();
    changed();
    if (ok) accept();
}

bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the password box confirms the password instead of pressing OK.
    if (watched == txtPassword_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            model_.setPassword(ss(txtPassword_->text()));
            model_.CheckPassword();
            changed();
            // Returning true consumes the key, so the default OK button is not pressed.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmOptions::done(int result) {
    // accept, reject, Esc and the close button all end here, so the placement is saved on every
    // way out.
    if (st_) savePlacement(*this, *st_, kPlacementKey);
    QDialog::done(result);
}

}  // namespace tess::gui
