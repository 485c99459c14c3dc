/*
 * Starts, ends and discards print jobs around PrintJob. startPrintJob settles the target file
 * before it opens the job; endPrintJob and abortPrintJob hand the job a runner through which its
 * steps are executed.
 */
#include "shell_ui/comPrintJobStart.h"

#include "common/comFileHandling.h"
#include "common/comMessage.h"
#include "common/comOpenDocument.h"
#include "platform/printer/PrintJob.h"
#include "platform/printer/Printers.h"
#include "shell_ui/comWorkerRun.h"

namespace kivra {

bool askPrintFile(QString& file) {
    file.clear();
    // An empty file with true is a valid result here; only the return value tells it from a
    // cancelled dialog.
    if (!printer::currentPrinterAsksForFile()) return true;
    file = FileSave(getFileFilter(QStringLiteral("*.pdf")), QStringLiteral("Druckausgabe speichern"),
                    QString(), QString(), nullptr, true);
    return !file.isEmpty();
}

std::unique_ptr<printer::PrintJob> startPrintJob(qint16 orientation, const QString& documentName) {
    QString file;
    if (!askPrintFile(file)) return nullptr;
    QString reason;
    std::unique_ptr<printer::PrintJob> job =
        printer::PrintJob::open(orientation, documentName, file, &reason);
    // Only a failed open gives a message; after a cancelled dialog the caller gets nullptr
    // silently.
    if (!job) showMessage(reason, msgCritical);
    return job;
}

bool endPrintJob(printer::PrintJob& job, QString* error) {
    return job.endDoc(error, [](const std::function<void()>& step) { comRunPastStopping(step); });
}

void abortPrintJob(printer::PrintJob& job) {
    job.abort([](const std::function<void()>& step) { comDiscardBeside(step); });
}

QString printStoppedText(int printed, int total) {
    return msgText(QStringLiteral("Der Druck wurde abgebrochen: $0 von $1 Zeilen wurden gedruckt."),
                   {QString::number(printed), QString::number(total)});
}

} // namespace kivra
