#pragma once

#include "platform/dao/DaoTypes.h"

#include <QList>
#include <QString>

#include <memory>

class QTableView;

namespace kivra {

namespace printer {
class PrintJob;
}

// Prints the visible columns of the grid over a clone of the recordset: every row, or only
// the rows of the selection when one is given. The printer dialog comes first unless the
// general print settings print without it; a cancelled dialog prints nothing.
void printGridRecordset(const QString& title, QTableView* grid, const dao::RecordsetPtr& rs,
                        const QList<dao::Bookmark>* selection);

// The device name of the program's current printer. Without any printer "" and error 484: shown
// in the runtime-error box with showError, else written to the general log.
QString stdPrinter(bool showError);
// "Drucker wählen...": true when the user made a printer current. A blank name preselects the
// current printer.
bool showPrinterDialog(const QString& standardPrinter);
// Makes the first installed printer of exactly that name current; false leaves the current one.
bool setPrinterByName(const QString& deviceName);

// A print job on the current printer (orientation 1 portrait, 2 landscape). The PDF printer
// first asks for its file ("Druckausgabe speichern"); a cancelled file dialog gives nullptr, as
// does a job that cannot start (its reason then in a message box).
std::unique_ptr<printer::PrintJob> startPrintJob(qint16 orientation, const QString& documentName);

} // namespace kivra
