#include "persons/kivPersonSelect.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comMessage.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kivra {

kivPersonSelect::kivPersonSelect(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("kivPersonSelect"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Person auswählen"));

    auto* label = new QLabel(QStringLiteral("Nr. der Person"), this);
    label->setObjectName(QStringLiteral("lblKEY"));
    fldKEY = new QLineEdit(this);
    fldKEY->setObjectName(QStringLiteral("fldKEY"));
    fldKEY->setMinimumWidth(designPixels(1500));
    label->setBuddy(fldKEY);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* b : {cmdOK, cmdCancel})
        b->setMinimumSize(designPixels(1080), designPixels(390));

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setContentsMargins(designPixels(180), designPixels(300), designPixels(180), designPixels(150));
    grid->setVerticalSpacing(designPixels(300));
    grid->addWidget(label, 0, 0);
    grid->addWidget(fldKEY, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 0, 1, 2);

    connect(cmdOK, &QPushButton::clicked, this, &kivPersonSelect::confirm);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void kivPersonSelect::confirm() {
    if (fldKEY->text().trimmed().isEmpty()) {
        QApplication::beep();
        return;
    }
    const qint32 number = CLngErrorless(Variant(fldKEY->text()));
    const QString statement =
        QStringLiteral("SELECT [KEY] FROM PERSONEN WHERE [KEY]=") + QString::number(number);
    if (number == 0 || DCount(statement, mandantDatabase) == 0) {
        showMessage(QStringLiteral("Der von Ihnen eingegebene Name ist nicht bekannt!"), msgCritical);
        return;
    }
    key = number;
    accept();
}

} // namespace kivra
