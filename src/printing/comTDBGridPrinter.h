#pragma once

#include "platform/dao/DaoTypes.h"
#include "printing/comDrucklisteSpec.h"
#include "shell_ui/comPrintJobStart.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QTableView;
class QTextDocument;

namespace kivra {

namespace printer {
class PrintJob;
}

struct PrintSettings;

// ---- the list printer ----

// Prints the job under the title name: with the job's printer definition (the general settings
// when it names none), on its printer at once when the definition says so and the printer
// exists, else after the printer dialog. The printer current before is current again afterwards.
void printDruckliste(const QString& name, const drucklisteSpec& job);
// Prints the job on the current printer with the module's current settings. A statement that
// cannot be opened is reported with the definition's message; any error after printing began
// throws the document away and is shown.
void doPrintDruckliste(const QString& title, const drucklisteSpec& job);

// The grid printer: the visible columns of the grid over a clone of the recordset, every row,
// or only the rows of the selection when one is given. The printer dialog comes first unless
// the general print settings print without it; a cancelled dialog prints nothing.
void printGridRecordset(const QString& title, QTableView* grid, const dao::RecordsetPtr& rs,
                        const QList<dao::Bookmark>* selection);
void doPrintTDBGrid(const QString& title, QTableView* grid, const dao::RecordsetPtr& rs,
                    const QList<dao::Bookmark>* selection);

// The settings the last print operation loaded.
const PrintSettings& currentPrintSettings();

// ---- the parts both printers share ----

// Title, an empty line and the heading line at x, y (mm); then the data lines' font and the
// spacing below the headings.
void printPageHeader(printer::PrintJob& job, int x, int y, const PrintSettings& settings,
                     const QString& title, const QString& layout, const QString& headings);
// One line of cells at x: each cell fitted into its layout cell (an optional ">" right or "^"
// centred, then the width in mm); missing cells are empty, cells beyond the layout ignored.
void printRow(printer::PrintJob& job, int x, const QString& layout, const QString& cells);
// The same with the cells of a row of values, each whole: a "|" inside a value is its own.
void printRow(printer::PrintJob& job, int x, const QString& layout, const QStringList& cells);
// The text cut or padded to the layout cell's width and alignment in the job's current font.
QString fitToColumn(const printer::PrintJob& job, const QString& text, const QString& layoutCell);
// The layout of the main level: each size's share of the printable width in proportion to the
// sum of all sizes; "" when the sizes add up to nothing.
QString listLayout(const QString& sizes, int printableWidth);
// The layout of the detail level: each size is a percentage of the printable width.
QString detailListLayout(const QString& sizes, int printableWidth);

// The number of a layout cell or size entry after its optional ">" or "^"; 0 without one.
double layoutCellNumber(const QString& cell);

// A field of the current row as the lists print it, and its part in a column's sum.
QString fieldToText(const dao::Field& field);
double fieldToNumber(const dao::Field& field);
// The number at the start of a printed text: "." dropped, "," as the decimal point; 0 for none.
double parseNumber(const QString& text);

// ---- printer selection ----

// The device name of the program's current printer. Without any printer "" and error 484: shown
// in the runtime-error box with showError, else written to the general log.
QString stdPrinter(bool showError);
// "Drucker wählen...": true when the user made a printer current. A blank name preselects the
// current printer.
bool showPrinterDialog(const QString& standardPrinter);
// Makes the first installed printer of exactly that name current; false leaves the current one.
bool setPrinterByName(const QString& deviceName);

// Prints a whole text document on the current printer, asking for the file as startPrintJob does;
// false when nothing was printed.
bool printTextDocument(QTextDocument& document, const QString& documentName);

} // namespace kivra
