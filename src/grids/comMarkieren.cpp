#include "grids/comMarkieren.h"

#include "common/comForms.h"
#include "common/comOptionen.h"
#include "shell/comFormResizeController.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace kivra {

comMarkieren::comMarkieren(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comMarkieren"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Auswahlliste"));
    setFixedSize(pixelsFromTwips(2895), pixelsFromTwips(1815));

    frmSelectAuswahl = new QGroupBox(QStringLiteral("Auswahl"), this);
    frmSelectAuswahl->setObjectName(QStringLiteral("frmSelectAuswahl"));
    frmSelectAuswahl->setGeometry(pixelsFromTwips(150), pixelsFromTwips(120), pixelsFromTwips(2655),
                                  pixelsFromTwips(1095));
    optAlle = new QRadioButton(QStringLiteral("alle Datensätze markieren"), frmSelectAuswahl);
    optAlle->setObjectName(QStringLiteral("optAlle"));
    optAlle->setGeometry(pixelsFromTwips(150), pixelsFromTwips(360), pixelsFromTwips(2415),
                         pixelsFromTwips(255));
    optAlle->setChecked(true);
    optKeine = new QRadioButton(QStringLiteral("alle Markierungen entfernen"), frmSelectAuswahl);
    optKeine->setObjectName(QStringLiteral("optKeine"));
    optKeine->setGeometry(pixelsFromTwips(150), pixelsFromTwips(690), pixelsFromTwips(2415),
                          pixelsFromTwips(255));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(pixelsFromTwips(570), pixelsFromTwips(1350), pixelsFromTwips(1080),
                       pixelsFromTwips(375));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(pixelsFromTwips(1740), pixelsFromTwips(1350), pixelsFromTwips(1080),
                           pixelsFromTwips(375));

    connect(cmdOK, &QPushButton::clicked, this, [this] {
        markSelection = optAlle->isChecked() ? 1 : 2;
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The close box and Escape leave the choice at 0, as "Abbrechen" does.
    connect(this, &QDialog::rejected, this, [this] { markSelection = 0; });

    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), false);
}

} // namespace kivra
