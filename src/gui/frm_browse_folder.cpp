/*
 * Folder picker built on Qt's non-native file dialog: the user browses host folders, and each
 * folder reached is translated to a DOS path through the Machine and described in a status label
 * added under the dialog's grid. updateStatus runs on every change of the current item or folder
 * and decides whether the accept button is enabled. accept repeats that check and stores the
 * folder as a DOS path passed through addBackslash.
 */
#include "gui/frm_browse_folder.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

#include "gui/qt_text.h"
#include "dialogs/options_dialog.h"
#include "platform/machine.h"
#include "util/text.h"

namespace tess::gui {

frmBrowseFolder::frmBrowseFolder(const FolderBrowseModel& model, const platform::Machine& machine, QWidget* parent)
    : QFileDialog(parent, qs(model.title)), model_(model), machine_(machine) {
    setObjectName("Browser1");
    // Qt's own dialog: the status line lives in it and it reports each folder.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ShowDirsOnly);
    setFileMode(QFileDialog::Directory);
    // Only folders are chosen here: an empty, disabled "Files of type" box says
    // nothing and some styles draw it black.
    for (const char* name : {"fileTypeCombo", "fileTypeLabel"})
        if (QWidget* w = findChild<QWidget*>(QLatin1String(name))) w->hide();
    // Nor do the size and type of a folder: the date gets their room, whole.
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        details->setColumnHidden(1, true);
        details->setColumnHidden(2, true);
        details->header()->setStretchLastSection(false);
        details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        details->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    }
    QList<QUrl> drives;
    // The side bar offers each drive's host folder.
    for (const platform::Drive& d : machine_.drives()) drives << QUrl::fromLocalFile(QString::fromStdString(d.host.string()));
    setSidebarUrls(drives);
    // A start folder that maps to no host folder leaves the dialog where Qt opened it.
    if (auto host = machine_.toHost(model.startFolder)) setDirectory(QString::fromStdString(host->string()));

    status_ = new QLabel(this);
    status_->setObjectName("lblStatus");
    status_->setWordWrap(true);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        auto* caption = new QLabel(qs(model.statusCaption), this);
        // Caption and status go on a new row under the existing ones, the status spanning every
        // column but the first.
        const int row = grid->rowCount();
        grid->addWidget(caption, row, 0);
        grid->addWidget(status_, row, 1, 1, grid->columnCount() - 1);
    }
    // Both a new current entry and a newly entered folder refresh the status.
    connect(this, &QFileDialog::currentChanged, this, [this](const QString&) { updateStatus(); });
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString&) { updateStatus(); });
    updateStatus();
}

QString frmBrowseFolder::current() const {
    const QStringList files = selectedFiles();
    // With nothing selected, the folder being shown is the one described.
    return files.isEmpty() ? directory().absolutePath() : files.first();
}

void frmBrowseFolder::updateStatus() {
    const QString host = current();
    const std::optional<std::string> dos = machine_.toDos(ss(host));
    // Without a status function from the model, the text is the DOS path (or the host path when
    // there is none) and OK follows whether a DOS path exists.
    const FolderBrowseModel::Status s = model_.status ? model_.status(dos, ss(host))
                                                      : FolderBrowseModel::Status{dos.value_or(ss(host)), dos.has_value()};
    status_->setText(qs(s.text));
    // Even a model that accepts the folder cannot enable OK for a folder on no drive of the
    // machine.
    okEnabled_ = s.okEnabled && dos.has_value();
    // Only buttons with the accept role in the dialog's button box are switched.
    if (auto* box = findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) b->setEnabled(okEnabled_);
}

void frmBrowseFolder::accept() {
    // Evaluated again so the decision matches the folder current at the moment of confirming.
    updateStatus();
    const std::optional<std::string> dos = machine_.toDos(ss(current()));
    if (!okEnabled_ || !dos) {
        // A refused folder keeps the dialog open with a beep.
        QApplication::beep();
        return;
    }
    chosen_ = addBackslash(*dos);
    QFileDialog::accept();
}

}  // namespace tess::gui
