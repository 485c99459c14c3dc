#include "grids/comMarkieren.h"

#include "common/comForms.h"
#include "common/comOptionen.h"
#include "shell/comFormResizeController.h"
#include "shell/comTwips.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace kivra {

comMarkieren::comMarkieren(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comMarkieren"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Auswahlliste"));
    setFixedSize(twips(2895), twips(1815));

    frmSelectAuswahl = new QGroupBox(QStringLiteral("Auswahl"), this);
    frmSelectAuswahl->setObjectName(QStringLiteral("frmSelectAuswahl"));
    frmSelectAuswahl->setGeometry(twips(150), twips(120), twips(2655), twips(1095));
    optAlle = new QRadioButton(QStringLiteral("alle Datensätze markieren"), frmSelectAuswahl);
    optAlle->setObjectName(QStringLiteral("optAlle"));
    optAlle->setGeometry(twips(150), twips(360), twips(2415), twips(255));
    optAlle->setChecked(true);
    optKeine = new QRadioButton(QStringLiteral("alle Markierungen entfernen"), frmSelectAuswahl);
    optKeine->setObjectName(QStringLiteral("optKeine"));
    optKeine->setGeometry(twips(150), twips(690), twips(2415), twips(255));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twips(570), twips(1350), twips(1080), twips(375));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twips(1740), twips(1350), twips(1080), twips(375));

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
