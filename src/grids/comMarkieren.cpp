/*
 * Builds a small dialog with two radio buttons and turns the choice into a number that stays
 * readable after closing. OK stores 1 or 2 in markSelection and then accepts. Rejecting the dialog
 * sets the number back to 0, so a caller can act on it without looking at the dialog's result
 * code.
 */
#include "grids/comMarkieren.h"

#include "common/comForms.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kivra {

comMarkieren::comMarkieren(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comMarkieren"), QString(),
                    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Auswahlliste"));

    frmSelectAuswahl = new QGroupBox(QStringLiteral("Auswahl"), this);
    frmSelectAuswahl->setObjectName(QStringLiteral("frmSelectAuswahl"));
    frmSelectAuswahl->setMinimumWidth(designPixels(2655));
    optAlle = new QRadioButton(QStringLiteral("alle Datensätze markieren"), frmSelectAuswahl);
    optAlle->setObjectName(QStringLiteral("optAlle"));
    // Preselected, so OK without a further click gives 1; the shared parent makes the two buttons
    // exclude each other.
    optAlle->setChecked(true);
    optKeine = new QRadioButton(QStringLiteral("alle Markierungen entfernen"), frmSelectAuswahl);
    optKeine->setObjectName(QStringLiteral("optKeine"));
    auto* options = new QVBoxLayout(frmSelectAuswahl);
    options->addWidget(optAlle);
    options->addWidget(optKeine);

    makeOkCancel(cmdOK, cmdCancel, 1080, [this] {
        // Stored before accept() so the value is in place when the dialog ends; accept() does not
        // emit rejected, so the reset connected below leaves it alone.
        markSelection = optAlle->isChecked() ? 1 : 2;
        accept();
    });

    // The texts decide the width; the window keeps the size the layout gives it.
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(frmSelectAuswahl);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    // The close box and Escape leave the choice at 0, as "Abbrechen" does.
    connect(this, &QDialog::rejected, this, [this] { markSelection = 0; });

    setPlainBackground();
    scaleNow();
}

} // namespace kivra
