#include "printing/comPrinterOptionenDialog.h"

#include "common/comForms.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "printing/comPrinterOptionen.h"
#include "shell_ui/comFormResizeController.h"

#include <QGridLayout>
#include <QPushButton>

namespace kivra {

comPrinterOptionenDialog::comPrinterOptionenDialog(QWidget* parent) : comPrintSettingsForm(parent) {
    setObjectName(QStringLiteral("comPrinterOptionenDialog"));
    setWindowTitle(QStringLiteral("Allgemeine Drucklisten-Einstellungen"));
    registerForm(this);

    auto* grid = new QGridLayout(this);
    addSettingsRows(grid, 0, false);
    finishLayout(grid, grid->rowCount());

    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    showSettings(getPrinterOptionen());
    comSetLocals(this, true);

    connect(cmdOK, &QPushButton::clicked, this, &comPrinterOptionenDialog::confirm);
}

void comPrinterOptionenDialog::confirm() {
    savePrinterOptionen(*this);
    accept();
}

} // namespace kivra
