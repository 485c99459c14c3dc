#include "printing/comPrinterOptionenDialog.h"

#include "common/comMessage.h"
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
    // A number that does not read is said where it was typed; nothing is saved in its stead.
    if (const auto refused = refusedPrinterOptionen(*this)) {
        refused->box->setFocus();
        showMessage(refused->words, msgExclamation);
        return;
    }
    savePrinterOptionen(*this);
    accept();
}

} // namespace kivra
