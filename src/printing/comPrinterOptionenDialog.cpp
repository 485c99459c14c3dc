#include "printing/comPrinterOptionenDialog.h"

#include "printing/comPrinterOptionen.h"

#include <QGridLayout>

namespace kivra {

comPrinterOptionenDialog::comPrinterOptionenDialog(QWidget* parent)
    : comPrintSettingsForm(parent, QStringLiteral("comPrinterOptionenDialog")) {
    setWindowTitle(QStringLiteral("Allgemeine Drucklisten-Einstellungen"));

    auto* grid = new QGridLayout(this);
    addSettingsRows(grid, 0, false);
    finishLayout(grid, grid->rowCount());

    scaleNow();
    showSettings(getPrinterOptionen());
}

void comPrinterOptionenDialog::confirm() {
    savePrinterOptionen(*this);
    accept();
}

} // namespace kivra
