#include "documents/comMinitext.h"

#include "common/comFileHandling.h"
#include "common/comForms.h"
#include "common/comModal.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kivra {

comMinitextDialog::comMinitextDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("comMinitextDialog"));
    setWindowTitle(QStringLiteral("Text"));
    registerForm(this);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(cmdCancel);
}

bool openMinitext(const QString& filename) {
    comMinitextDialog dialog;
    dialog.filename = filename;
    dialog.sActions.clear();
    execModal(&dialog);
    return FileExists(filename);
}

} // namespace kivra
