/*
 * Creates OK and Cancel as children of the dialog and returns them with a right-aligned row that
 * the caller places itself.
 */
#include "gui/dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "gui/qt_text.h"

namespace tess::gui {

DialogButtons addOkCancel(QDialog& dialog, const std::string& okCaption, const std::string& cancelCaption) {
    DialogButtons b{};
    b.ok = new QPushButton(qs(okCaption), &dialog);
    b.ok->setObjectName("cmdOK");
    b.ok->setDefault(true);
    b.cancel = new QPushButton(qs(cancelCaption), &dialog);
    b.cancel->setObjectName("cmdCancel");
    // Cancel never becomes the default, so Enter reaches OK.
    b.cancel->setAutoDefault(false);
    QObject::connect(b.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // The row has no parent; the layout the caller adds it to takes it over.
    b.row = new QHBoxLayout;
    b.row->addStretch(1);
    b.row->addWidget(b.ok);
    b.row->addWidget(b.cancel);
    return b;
}

}  // namespace tess::gui
