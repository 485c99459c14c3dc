#include "documents/comDokZuordnen.h"

#include "common/comForms.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kivra {

comDokZuordnen::comDokZuordnen(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("comDokZuordnen"));
    setWindowTitle(QStringLiteral("Dokument zuordnen"));
    registerForm(this);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(cmdCancel);
}

} // namespace kivra
