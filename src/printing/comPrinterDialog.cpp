/*
 * Lets the user pick one of the installed printers and makes it the current one. formLoad fills
 * the list and preselects StandardPrinter; OK and a double click both lead to confirm, which
 * closes the dialog only after setPrinterByName has succeeded. PrinterSelected is reset on loading
 * and set just before accept, so a cancelled dialog leaves it false.
 */
#include "printing/comPrinterDialog.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "platform/printer/Printers.h"
#include "printing/comTDBGridPrinter.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

comPrinterDialog::comPrinterDialog(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comPrinterDialog")) {
    setWindowTitle(QStringLiteral("Drucker wählen..."));

    lstPrinter = new QListWidget(this);
    lstPrinter->setObjectName(QStringLiteral("lstPrinter"));
    lstPrinter->setMinimumSize(designPixels(4500), designPixels(2400));
    cmdOK = makeButton(
        "cmdOK", QStringLiteral("OK"), 1200, [this] { confirm(); }, Role::Default);
    cmdAbbrechen = makeButton("cmdAbbrechen", QStringLiteral("Abbrechen"), 1200, {}, Role::Cancel);

    auto* layout = new QVBoxLayout(this);
    // The window takes the size its layout asks for and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(lstPrinter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdAbbrechen);
    layout->addLayout(buttons);

    connect(lstPrinter, &QListWidget::itemDoubleClicked, this, &comPrinterDialog::confirm);
}

void comPrinterDialog::formLoad() {
    if (IsEmptyOrNull(Variant(StandardPrinter))) StandardPrinter = stdPrinter(false);
    PrinterSelected = false;

    const QStringList names = printer::printerNames();
    writeTrace(QStringLiteral("GetPrinters() - Anzahl installierter Drucker: ") +
               QString::number(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        writeTrace(QStringLiteral("- ") + QString::number(i + 1) + QStringLiteral(". Drucker: ") + names[i]);
        lstPrinter->addItem(names[i]);
    }
    // The name must match exactly, with case. Otherwise indexOf gives -1, no row is current, and
    // OK does nothing until the user picks one.
    lstPrinter->setCurrentRow(names.indexOf(StandardPrinter));
}

void comPrinterDialog::confirm() {
    QListWidgetItem* item = lstPrinter->currentItem();
    // In Qt an item can be current without being selected, so both are checked.
    if (!item || !item->isSelected()) return;
    if (!setPrinterByName(item->text())) return;
    PrinterSelected = true;
    accept();
}

} // namespace kivra
