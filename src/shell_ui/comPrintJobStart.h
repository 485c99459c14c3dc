#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

namespace kivra {

namespace printer {
class PrintJob;
}

// The file of a print on the PDF printer, asked from the user ("Druckausgabe speichern"); empty
// for a printer with a target of its own. False when the user cancelled.
bool askPrintFile(QString& file);

// A print job on the current printer (orientation 1 portrait, 2 landscape). The PDF printer
// first asks for its file; a cancelled file dialog gives nullptr, as does a job that cannot start
// (its reason then in a message box: a write-protected file, a folder, a missing folder, a name
// too long, a file the program holds).
std::unique_ptr<printer::PrintJob> startPrintJob(qint16 orientation, const QString& documentName);

// Ends the job: its PDF (hundreds of megabytes for a long list) is read back, synced and put in
// place beside the window, past stopping. False, with the reason in error, as PrintJob::endDoc.
bool endPrintJob(printer::PrintJob& job, QString* error);
// Throws the job away: the PDF it began is removed beside the window, past stopping.
void abortPrintJob(printer::PrintJob& job);

// The word of a print the user stopped, as its last page and its box say it.
QString printStoppedText(int printed, int total);

} // namespace kivra
