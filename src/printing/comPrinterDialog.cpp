#include "printing/comPrinterDialog.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "platform/printer/Printers.h"
#include "printing/comTDBGridPrinter.h"
#include "shell_ui/comFormResizeController.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

comPrinterDialog::comPrinterDialog(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comPrinterDialog"));
    setWindowTitle(QStringLiteral("Drucker wählen..."));
    registerForm(this);

    lstPrinter = new QListWidget(this);
    lstPrinter->setObjectName(QStringLiteral("lstPrinter"));
    lstPrinter->setMinimumSize(designPixels(4500), designPixels(2400));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdAbbrechen->setObjectName(QStringLiteral("cmdAbbrechen"));
    cmdOK->setDefault(true);
    for (QPushButton* b : {cmdOK, cmdAbbrechen}) {
        setEnterRule(b);
        b->setMinimumSize(designPixels(1200), designPixels(375));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(lstPrinter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdAbbrechen);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &comPrinterDialog::confirm);
    connect(cmdAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstPrinter, &QListWidget::itemDoubleClicked, this, &comPrinterDialog::confirm);
}

void comPrinterDialog::setVisible(bool visible) {
    // The list is read when the dialog is first shown: the caller sets StandardPrinter before.
    m_firstShow.run(visible, [this] { formLoad(); });
    QDialog::setVisible(visible);
}

void comPrinterDialog::formLoad() {
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    comSetLocals(this, true);
    if (IsEmptyOrNull(Variant(StandardPrinter))) StandardPrinter = stdPrinter(false);
    PrinterSelected = false;

    const QStringList names = printer::printerNames();
    writeTrace(QStringLiteral("GetPrinters() - Anzahl installierter Drucker: ") +
               QString::number(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        writeTrace(QStringLiteral("- ") + QString::number(i + 1) + QStringLiteral(". Drucker: ") + names[i]);
        lstPrinter->addItem(names[i]);
    }
    lstPrinter->setCurrentRow(names.indexOf(StandardPrinter));
}

void comPrinterDialog::confirm() {
    QListWidgetItem* item = lstPrinter->currentItem();
    if (!item || !item->isSelected()) return;
    if (!setPrinterByName(item->text())) return;
    PrinterSelected = true;
    accept();
}

} // namespace kivra
