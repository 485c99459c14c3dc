#include "grids/comMarkieren.h"

#include "common/comForms.h"
#include "common/comOptionen.h"
#include "shell_ui/comFormResizeController.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kivra {

comMarkieren::comMarkieren(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comMarkieren"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Auswahlliste"));

    frmSelectAuswahl = new QGroupBox(QStringLiteral("Auswahl"), this);
    frmSelectAuswahl->setObjectName(QStringLiteral("frmSelectAuswahl"));
    frmSelectAuswahl->setMinimumWidth(designPixels(2655));
    optAlle = new QRadioButton(QStringLiteral("alle Datensätze markieren"), frmSelectAuswahl);
    optAlle->setObjectName(QStringLiteral("optAlle"));
    optAlle->setChecked(true);
    optKeine = new QRadioButton(QStringLiteral("alle Markierungen entfernen"), frmSelectAuswahl);
    optKeine->setObjectName(QStringLiteral("optKeine"));
    auto* options = new QVBoxLayout(frmSelectAuswahl);
    options->addWidget(optAlle);
    options->addWidget(optKeine);

    makeOkCancelButtons(this, cmdOK, cmdCancel, 1080, 375);

    // The texts decide the width; the window keeps the size the layout gives it.
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(frmSelectAuswahl);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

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
