#pragma once

#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivra::printer {

// The pseudo-printer every user has: it writes the print into a PDF file of the user's choice.
inline const QString pdfFilePrinter = QStringLiteral("PDF-Datei");

// The installed printers by device name, in the collection's order: the system's printers as
// the print system lists them, then the pseudo-printer. Names are only compared, never passed
// to a command.
QStringList printerNames();

// The program's current printer: at first use the system's default printer, else the
// pseudo-printer. "" when no printer is installed at all. A current printer that has left the
// collection gives way to that first choice again.
QString currentPrinterName();
// Makes the first printer whose device name equals the name exactly (case included) the
// program's current printer; false, and the current printer unchanged, when none does. The
// system's default printer is never touched.
bool selectPrinter(const QString& deviceName);

// True when a print on the current printer goes into a file that the caller names (the
// pseudo-printer); false for a real printer and a test printer with its own file.
bool currentPrinterAsksForFile();

// Where a print on the current printer goes: a system printer by its name, or a PDF file (a
// test printer's own path; empty for the pseudo-printer, whose file the caller names). None
// when no printer is installed.
struct PrinterTarget {
    enum Kind { None, System, PdfFile };
    Kind kind = None;
    QString name;
    QString pdfPath;
};
PrinterTarget currentPrinterTarget();

// The fonts the current printer can print, in the order the system lists them.
QStringList fontNames();

// The page the system printer name prints on by itself in the orientation given: its own paper
// size (A4 when it names none) within the margins it cannot print on. An invalid layout when the
// printer is not available.
QPageLayout systemPrinterPage(const QString& name, QPageLayout::Orientation orientation);

// Hands a whole print job, the PDF file the descriptor pdf holds (read from its start, left open),
// to the queue of the system printer name, under title. False, with the print system's reason in
// error, when it refused the job: nothing of it then stays in the queue. It waits on the print
// system: callers run it beside the window.
bool submitToPrinter(const QString& name, const QString& title, int pdf, QString* error);
// The test seam for the print system: submitToPrinter calls submit instead; an empty function
// gives the print system back.
using PrintSubmitter =
    std::function<bool(const QString& name, const QString& title, int pdf, QString* error)>;
void setPrintSubmitter(PrintSubmitter submit);

// The test seam: replaces the whole collection by printers that exist only by name. Each writes
// its print jobs as a PDF to its path; one with an empty path behaves as the pseudo-printer
// (the caller names the file). One marked system stands for a system printer: its jobs go to
// submitToPrinter, on US Letter within margins of a quarter inch (a page the PDF printers never
// give). The current printer becomes the first of them ("" for none).
struct TestPrinter {
    QString name;
    QString pdfPath;
    bool system = false;
};
void installTestPrinters(const QList<TestPrinter>& printers);
// Back to the system's collection; the current printer starts afresh.
void removeTestPrinters();

} // namespace kivra::printer
