#include "printing/comTDBGridPrinter.h"

#include "common/comFileHandling.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comOpenDocument.h"
#include "common/comSystemError.h"
#include "platform/printer/PrintJob.h"
#include "platform/printer/Printers.h"
#include "printing/comPrinterDialog.h"

namespace kivra {

void printGridRecordset(const QString&, QTableView*, const dao::RecordsetPtr&, const QList<dao::Bookmark>*) {}

QString stdPrinter(bool showError) {
    const QString name = printer::currentPrinterName();
    if (!name.isEmpty()) return name;
    const RuntimeError error{484, QStringLiteral("Es ist kein Drucker installiert.")};
    if (showError)
        showMessage(msgText(QStringLiteral("Unerwarteter Laufzeitfehler Nr. $1 in $0 - \"$2\""),
                            {QStringLiteral("stdPrinter()"), error.number, error.description}),
                    msgCritical);
    else
        writeLog(errorLogLine(QStringLiteral("StdPrinter"), error));
    return QString();
}

bool showPrinterDialog(const QString& standardPrinter) {
    comPrinterDialog dialog;
    dialog.StandardPrinter = standardPrinter;
    execModal(&dialog);
    return dialog.PrinterSelected;
}

bool setPrinterByName(const QString& deviceName) {
    return printer::selectPrinter(deviceName);
}

std::unique_ptr<printer::PrintJob> startPrintJob(qint16 orientation, const QString& documentName) {
    QString file;
    if (printer::currentPrinterAsksForFile()) {
        file = FileSave(getFileFilter(QStringLiteral("*.pdf")), QStringLiteral("Druckausgabe speichern"),
                        QString(), QString(), nullptr, true);
        if (file.isEmpty()) return nullptr;
    }
    QString reason;
    std::unique_ptr<printer::PrintJob> job =
        printer::PrintJob::open(orientation, documentName, file, &reason);
    if (!job) showMessage(reason, msgCritical);
    return job;
}

} // namespace kivra
