#include "printing/comTDBGridPrinter.h"

#include "common/comBusyCancelScope.h"
#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comOpenDocument.h"
#include "common/comSystemError.h"
#include "platform/dao/Dao.h"
#include "platform/dao/JetFunctions.h"
#include "platform/grid/KivGridView.h"
#include "platform/printer/PrintJob.h"
#include "platform/printer/Printers.h"
#include "platform/variant/VariantFormat.h"
#include "platform/variant/comExactDecimal.h"
#include "platform/variant/comTypedText.h"
#include "printing/comPrinterDialog.h"
#include "printing/comPrinterOptionen.h"
#include "shell_ui/comPrintJobStart.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comWorkerRun.h"

#include <QHeaderView>
#include <QStringList>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <optional>

namespace kivra {

namespace {

// The settings of the print operation running or last run.
PrintSettings g_settings;

const QString definitionFaulty =
    QStringLiteral("Die Drucklisten-Definition ist offensichtlich fehlerhaft! ('$0')");
const QString unexpectedError = QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n$0");

// A statement of the job that the database would not open once printing had begun.
struct StatementFailed {
    QString statement;
};

// Puts the noted printer back on every way out of a print operation.
class PrinterRestorer {
public:
    explicit PrinterRestorer(QString noted) : m_noted(std::move(noted)) {}
    ~PrinterRestorer() { setPrinterByName(m_noted); }
    PrinterRestorer(const PrinterRestorer&) = delete;
    PrinterRestorer& operator=(const PrinterRestorer&) = delete;

private:
    QString m_noted;
};

// Page and line counting of one document, and the page break both printers make.
struct PageRun {
    printer::PrintJob& job;
    const PrintSettings& settings;
    QString title;
    QString layout;
    QString headings;
    int width = 0; // printable width in mm
    int page = 1;
    int lines = 0;

    // A page counts its lines below the header; the break comes when the count reaches the
    // lines a page holds, not one line later.
    bool full() const { return lines >= settings.linesPerPage; }

    void pageBreak() {
        ++page;
        job.newPage();
        lines = 0;
        job.setCurrentY(settings.marginTop - 2);
        printRow(job, settings.marginLeft, QStringLiteral(">") + QString::number(width),
                 QStringLiteral("Seite: ") + QString::number(page));
        printPageHeader(job, settings.marginLeft, settings.marginTop, settings, title, layout, headings);
    }
};

void startListProgress() {
    comProgressIndicatorLayout(QString(), QStringLiteral("5"));
    comProgressIndicatorStart(QStringLiteral("Druckliste aufbereiten..."), 0, true, true, mainWindow(), 100,
                              QString());
}

void showListProgress(int done, int total) {
    comProgressIndicatorSetNumber(
        5, dao::jetFormat(total > 0 ? static_cast<double>(done) / total : 0, QStringLiteral("##0.00 %")));
    comProgressIndicatorSetProgress(done);
}

// For each name the index of the first field whose name is exactly that name, case included;
// -1 for none. Looked up once per query: the names stay while the rows change.
QList<int> exactFieldIndexes(dao::Recordset& rs, const QStringList& names) {
    const QStringList fields = rs.fieldNames();
    QList<int> indexes;
    for (const QString& name : names)
        indexes.append(static_cast<int>(fields.indexOf(name)));
    return indexes;
}

QStringList rowText(dao::Recordset& rs, const QList<int>& fields) {
    QStringList cells;
    for (const int i : fields)
        if (i >= 0) cells.append(fieldToText(rs.Fields(i)));
    return cells;
}

// The link value as it stands in the detail statement: a number in plain form, a text quoted;
// empty for Null, whose row has no details.
QString linkLiteral(const Variant& value) {
    switch (value.type()) {
    case Variant::Type::String:
        return dao::sqlQuote(value.toString());
    case Variant::Type::Integer:
    case Variant::Type::Long:
    case Variant::Type::Boolean:
        return QString::number(static_cast<qint64>(value.toDouble()));
    case Variant::Type::Double:
    case Variant::Type::Date:
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return QString();
    }
}

// The detail rows of the current main row; none for a Null link value.
dao::RecordsetPtr openDetail(dao::Recordset& main, const drucklisteLevel& detail) {
    const QString literal = linkLiteral(main.value(detail.last));
    if (literal.isEmpty()) return nullptr;
    QString statement = detail.statement;
    statement.replace(QStringLiteral("[KEY]"), literal);
    try {
        return mandantDatabase->OpenRecordset(statement, dao::dbOpenSnapshot, dao::dbOnlyQuery);
    } catch (const dao::DaoError& e) {
        // Stopped in the progress window: the row goes without details, and the list ends after it.
        if (e.number() == dao::err::Cancelled && comProgressIndicatorIsCanceled()) return nullptr;
        throw StatementFailed{detail.statement};
    }
}

bool hasText(const QString& headings) {
    QString t = headings;
    t.remove(QLatin1Char('|'));
    t.remove(QLatin1Char(' '));
    return !t.isEmpty();
}

// What the rows of a list came to: the rows of the query and those printed, fewer when the user
// stopped the run.
struct ListRows {
    int total = 0;
    int printed = 0;
    bool stopped() const { return printed < total; }
};

// A column's sum: the numbers added in decimals as they are stored and formatted once at the
// end, so no row's sum is read back from its rounded text and no binary fraction's tail or
// lost digit shows (0,1 + 0,2 is 0,3, a member number of twenty digits keeps them all).
struct ColumnSum {
    std::optional<ExactDecimal> total = ExactDecimal();
    bool added = false; // a number other than 0 came: the sum row shows the total, negative or not
    // The most decimals of the numbers added from text (number user fields); -1 while none came.
    // Their sum shows them all.
    int textScale = -1;

    void add(const std::optional<ExactDecimal>& number) {
        if (number && number->isZero()) return;
        added = true;
        total = total && number ? total->plus(*number) : std::nullopt;
    }
    void addText(const QString& text) {
        const std::optional<QString> exact = decimalTextFromTypedText(text);
        if (!exact) return;
        const qsizetype point = exact->indexOf(QLatin1Char('.'));
        textScale = std::max(textScale, point < 0 ? 0 : static_cast<int>(exact->size() - point - 1));
        add(ExactDecimal::fromCText(*exact));
    }
    void addNumber(const Variant& stored, double number) {
        if (number == 0) return;
        const bool whole = stored.type() == Variant::Type::Integer || stored.type() == Variant::Type::Long;
        add(whole ? ExactDecimal::fromWhole(static_cast<qint64>(stored.number()))
                  : ExactDecimal::fromDouble(number));
    }
    // A sum beyond what a decimal holds shows no other digits: its cell says so and the log names
    // the column.
    QString shown(const QString& field) const {
        if (!added) return QString();
        if (!total) {
            writeLog(QStringLiteral("Druckliste: Die Summe der Spalte '") + field +
                     QStringLiteral("' hat mehr Stellen, als das Programm genau rechnet."));
            return QStringLiteral("zu viele Stellen");
        }
        return total->shownText(std::max(textScale, 2));
    }
};

// The main rows with their details, as far as the user lets the run go.
ListRows printListRows(PageRun& run, dao::Recordset& rs, const drucklisteSpec& job,
                       const QString& detailLayout, QList<ColumnSum>& sums) {
    const PrintSettings& s = run.settings;
    const QStringList fields = job.main.fields.split(QLatin1Char('|'));
    const bool details = !job.detail.statement.isEmpty();
    const QStringList detailFields = job.detail.fields.split(QLatin1Char('|'));
    const QString detailHeadings = hasText(job.detail.headings) ? job.detail.headings : QString();
    const int detailX = s.marginLeft + 5;
    const QList<int> fieldIndexes = exactFieldIndexes(rs, fields);
    auto printDetailHeadings = [&] {
        run.job.setBold(true);
        printRow(run.job, detailX, detailLayout, detailHeadings);
        run.job.setBold(s.boldData);
    };

    if (rs.isEOF()) return {};
    // The recordset reads its rows as they come: their number is counted, not read ahead.
    const int total = rs.RecordCount();
    comProgressIndicatorSetProgressBounds(0, total, 0);
    dao::RecordsetPtr detail;
    if (details) detail = openDetail(rs, job.detail);
    int begun = 0;
    // The rows are read as they are printed: once "Abbrechen" stops the statements, the next read
    // fails as they do, and the list ends with the rows printed.
    try {
        while (!rs.isEOF()) {
            ++begun;
            QStringList cells;
            for (int i = 0; i < fields.size(); ++i) {
                if (fieldIndexes.at(i) < 0) continue;
                const dao::Field f = rs.Fields(fieldIndexes.at(i));
                cells.append(fieldToText(f));
                if (job.main.textNumbers.contains(fields.at(i))) {
                    sums[i].addText(cells.last());
                } else {
                    sums[i].addNumber(f.Value(), fieldToNumber(f));
                }
            }
            printRow(run.job, s.marginLeft, run.layout, cells);
            rs.MoveNext();
            ++run.lines;
            if (!rs.isEOF() && run.full()) run.pageBreak();
            if (details) {
                if (detail && !detail->isEOF()) {
                    detail->MoveFirst();
                    if (!detailHeadings.isEmpty()) {
                        printDetailHeadings();
                        ++run.lines;
                    }
                    const QList<int> detailIndexes = exactFieldIndexes(*detail, detailFields);
                    while (!detail->isEOF()) {
                        printRow(run.job, detailX, detailLayout, rowText(*detail, detailIndexes));
                        detail->MoveNext();
                        ++run.lines;
                        if (!detail->isEOF() && run.full()) {
                            run.pageBreak();
                            if (!detailHeadings.isEmpty()) printDetailHeadings();
                        }
                    }
                }
                run.job.print(QString());
                ++run.lines;
                if (detail) detail->Close();
                detail.reset();
                if (!rs.isEOF()) detail = openDetail(rs, job.detail);
            }
            showListProgress(begun, total);
            if (comProgressIndicatorIsCanceled()) break;
        }
    } catch (const dao::DaoError& e) {
        if (e.number() != dao::err::Cancelled || !comProgressIndicatorIsCanceled()) throw;
        return {total, begun};
    }
    return {rs.isEOF() ? begun : total, begun};
}

QString sumLine(const QStringList& fields, const QStringList& sizes, const QList<ColumnSum>& sums,
                int total) {
    QStringList cells;
    bool counted = false;
    for (int i = 0; i < fields.size(); ++i) {
        const double size = i < sizes.size() ? layoutCellNumber(sizes.at(i)) : 0;
        if (!counted && size > 10) {
            cells.append(QStringLiteral("Anz.: ") + QString::number(total));
            counted = true;
        } else {
            cells.append(sums.at(i).shown(fields.at(i)));
        }
    }
    return cells.join(QLatin1Char('|'));
}

// Ends the document of a list. A list the user stopped is not left as if complete: its last line
// and a message say where it stopped.
void endListDocument(printer::PrintJob& out, const PrintSettings& s, const ListRows& rows) {
    const QString stopped = printStoppedText(rows.printed, rows.total);
    if (rows.stopped()) {
        out.setCurrentY(out.currentY() + s.spacing);
        out.setBold(s.boldHeading);
        out.print(stopped);
    }
    // A printer or disk that refused the job is no unexpected fault: its reason is said as it is.
    if (QString reason; !endPrintJob(out, &reason))
        showMessage(reason, msgCritical);
    else if (rows.stopped())
        showMessage(stopped, msgInformation);
}

// Throws the document away after a failure and tells the user what failed.
void abandon(printer::PrintJob& job, const QString& message) {
    abortPrintJob(job);
    comProgressIndicatorStop();
    showMessage(message, msgInformation);
}

// A visible column of the grid as the grid printer reads it.
struct PrintColumn {
    QString caption;
    QString field;
    double width = 0;
    int alignment = 0;
    QString numberFormat;
};

// The visible columns in the order the grid shows them.
QList<PrintColumn> visibleColumns(const QTableView* grid) {
    QList<PrintColumn> columns;
    const QHeaderView* header = grid->horizontalHeader();
    const auto* kiv = qobject_cast<const KivGridView*>(grid);
    const int count = kiv ? kiv->columnCount() : (grid->model() ? grid->model()->columnCount() : 0);
    for (int visual = 0; visual < count; ++visual) {
        // A header that does not show the columns (yet) leaves them in their own order.
        const bool shown = header->count() == count;
        const int logical = shown ? header->logicalIndex(visual) : visual;
        if (logical < 0 || (shown && header->isSectionHidden(logical))) continue;
        PrintColumn c;
        if (kiv) {
            const KivGridColumn& k = kiv->column(logical);
            if (!k.visible) continue;
            c = {k.caption, k.dataField, kiv->columnWidthTwips(logical), k.alignmentCode(), k.numberFormat};
        } else {
            const QString caption = grid->model()->headerData(logical, Qt::Horizontal).toString();
            c = {caption, caption, static_cast<double>(header->sectionSize(logical)), 0, QString()};
        }
        columns.append(c);
    }
    return columns;
}

// A row as the grid shows it: each cell in its column's format, by the grid's own rule.
QStringList gridRowText(dao::Recordset& rs, const QList<PrintColumn>& columns, const QList<int>& fields) {
    QStringList cells;
    for (int i = 0; i < columns.size(); ++i)
        if (fields.at(i) >= 0)
            cells.append(
                KivGridView::formatCell(rs.Fields(fields.at(i)).Value(), columns.at(i).numberFormat));
    return cells;
}

} // namespace

const PrintSettings& currentPrintSettings() {
    return g_settings;
}

// ---- the list printer ----

void printDruckliste(const QString& name, const drucklisteSpec& job) {
    g_settings = getPrinterDef(static_cast<qint32>(CLngErrorless(Variant(job.main.printdef))));
    PrinterRestorer restore(stdPrinter(false));
    const bool chosen = (g_settings.printWithoutDialog && setPrinterByName(g_settings.printerName)) ||
                        showPrinterDialog(g_settings.printerName);
    if (chosen) doPrintDruckliste(name, job);
}

void doPrintDruckliste(const QString& title, const drucklisteSpec& job) {
    const PrintSettings& s = g_settings;
    dao::RecordsetPtr rs;
    {
        // The main query runs before the progress window opens.
        std::optional<comBusyCancelScope> running(std::in_place);
        try {
            if (!mandantDatabase)
                throw dao::DaoError(3420, QStringLiteral("Objekt ist ungültig oder nicht mehr festgelegt."));
            // Read as a dynaset, the rows come from the file as they are printed: a snapshot held a
            // copy of every row and column of a list of a million persons.
            rs = mandantDatabase->OpenRecordset(job.main.statement, dao::dbOpenDynaset,
                                                dao::dbOnlyQuery | dao::dbReadOnly);
        } catch (const dao::DaoError&) {
            // Stopped by the user: nothing is printed and nothing needs explaining.
            const bool stopped = running->canceled();
            running.reset();
            if (!stopped) showMessage(msgText(definitionFaulty, {job.main.statement}), msgInformation);
            return;
        }
    }
    const QStringList fields = job.main.fields.split(QLatin1Char('|'));
    const QStringList sizes = job.main.sizes.split(QLatin1Char('|'));
    // Sizes that add up to nothing leave no width to share: the job ends before anything
    // is printed.
    if (listLayout(job.main.sizes, 100).isEmpty()) {
        dao::closeQuietly(rs);
        return;
    }
    std::unique_ptr<printer::PrintJob> out = startPrintJob(s.paperFormat, title);
    if (!out) {
        dao::closeQuietly(rs);
        return;
    }
    comBusyCursor busy;
    out->setFont(s.fontName, s.fontSizeData, s.boldData, s.underlineData);
    const int width = static_cast<int>(roundHalfEven(out->width() - 2.0 * s.marginLeft, 0));
    PageRun run{*out, s, title, listLayout(job.main.sizes, width), job.main.headings, width};
    const QString detailLayout = detailListLayout(job.detail.sizes, width);
    QList<ColumnSum> sums(fields.size());
    ListRows rows;
    try {
        printPageHeader(*out, s.marginLeft, s.marginTop, s, title, run.layout, run.headings);
        startListProgress();
        ProgressIndicatorGuard progress;
        // "Abbrechen" also stops a detail statement that runs long.
        dao::CancelScope statements(mandantDatabase, comProgressIndicatorCancelToken());
        rows = printListRows(run, *rs, job, detailLayout, sums);
        comProgressIndicatorStop();
        // A stopped list counts and sums what it printed, and says that it stops there.
        if (job.main.last == QLatin1String("Ja")) {
            out->setCurrentY(out->currentY() + s.spacing);
            out->setBold(s.boldHeading);
            printRow(*out, s.marginLeft, run.layout, sumLine(fields, sizes, sums, rows.printed));
        }
        rs->Close();
    } catch (const StatementFailed& failed) {
        abandon(*out, msgText(definitionFaulty, {failed.statement}));
        return;
    } catch (...) {
        const RuntimeError error = currentFailure();
        writeLog(errorLogLine(QStringLiteral("doPrintDruckliste"), error));
        abandon(*out, msgText(unexpectedError, {error.description}));
        return;
    }
    endListDocument(*out, s, rows);
}

// ---- the grid printer ----

void printGridRecordset(const QString& title, QTableView* grid, const dao::RecordsetPtr& rs,
                        const QList<dao::Bookmark>* selection) {
    if (!grid || !rs) return;
    g_settings = getPrinterOptionen();
    PrinterRestorer restore(stdPrinter(false));
    const bool chosen = (g_settings.printWithoutDialog && setPrinterByName(g_settings.printerName)) ||
                        showPrinterDialog(QString());
    if (!chosen) return;
    dao::RecordsetPtr clone;
    try {
        clone = rs->Clone();
    } catch (...) {
        const RuntimeError error = currentFailure();
        writeLog(errorLogLine(QStringLiteral("printGridRecordset"), error));
        showMessage(msgText(unexpectedError, {error.description}), msgInformation);
        return;
    }
    doPrintTDBGrid(title, grid, clone, selection);
    dao::closeQuietly(clone);
}

void doPrintTDBGrid(const QString& title, QTableView* grid, const dao::RecordsetPtr& rs,
                    const QList<dao::Bookmark>* selection) {
    const PrintSettings& s = g_settings;
    const QList<PrintColumn> columns = visibleColumns(grid);
    std::unique_ptr<printer::PrintJob> out = startPrintJob(s.paperFormat, title);
    if (!out) return;
    comBusyCursor busy;
    out->setFont(s.fontName, s.fontSizeData, s.boldData, s.underlineData);
    const int width = static_cast<int>(roundHalfEven(out->width() - 2.0 * s.marginLeft, 0));
    double sum = 0;
    for (const PrintColumn& c : columns)
        sum = roundHalfEven(sum + c.width, 0);
    QStringList cells;
    QStringList headings;
    for (const PrintColumn& c : columns) {
        const QString sign = c.alignment == 1   ? QStringLiteral(">")
                             : c.alignment == 2 ? QStringLiteral("^")
                                                : QString();
        const double percentage = sum > 0 ? roundHalfEven(c.width / sum * 100 + 0.5, 0) : 0;
        cells.append(sign + QString::number(roundHalfEven(width / 100.0 * percentage + 0.5, 0)));
        headings.append(c.caption);
    }
    PageRun run{*out, s, title, cells.join(QLatin1Char('|')), headings.join(QLatin1Char('|')), width};
    ListRows rows;
    QStringList fieldNames;
    for (const PrintColumn& c : columns)
        fieldNames.append(c.field);
    try {
        printPageHeader(*out, s.marginLeft, s.marginTop, s, title, run.layout, run.headings);
        startListProgress();
        ProgressIndicatorGuard progress;
        const QList<int> fields = exactFieldIndexes(*rs, fieldNames);
        int& counted = rows.printed;
        if (!selection) {
            const int total = rows.total = rs->RecordCount();
            if (total > 0) {
                rs->MoveLast();
                rs->MoveFirst();
                comProgressIndicatorSetProgressBounds(0, total, 0);
            }
            while (total > 0 && !rs->isEOF()) {
                ++counted;
                printRow(*out, s.marginLeft, run.layout, gridRowText(*rs, columns, fields));
                rs->MoveNext();
                if (!rs->isEOF()) {
                    ++run.lines;
                    if (run.full()) run.pageBreak();
                }
                showListProgress(counted, total);
                if (comProgressIndicatorIsCanceled()) break;
            }
            if (rs->isEOF()) rows.total = counted;
        } else {
            const int total = rows.total = static_cast<int>(selection->size());
            comProgressIndicatorSetProgressBounds(0, total, 0);
            for (const dao::Bookmark bookmark : *selection) {
                // Rows past the page's lines go on at the top of a new sheet, without page
                // line or header.
                if (run.lines >= s.linesPerPage) {
                    out->newPage();
                    out->setCurrentY(s.marginTop);
                    run.lines = 0;
                }
                rs->setBookmark(bookmark);
                ++counted;
                printRow(*out, s.marginLeft, run.layout, gridRowText(*rs, columns, fields));
                ++run.lines;
                showListProgress(counted, total);
                if (comProgressIndicatorIsCanceled()) break;
            }
        }
    } catch (...) {
        const RuntimeError error = currentFailure();
        writeLog(errorLogLine(QStringLiteral("doPrintTDBGrid"), error));
        abandon(*out, msgText(unexpectedError, {error.description}));
        return;
    }
    comProgressIndicatorStop();
    endListDocument(*out, s, rows);
}

// ---- printer selection ----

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

bool printTextDocument(QTextDocument& document, const QString& documentName) {
    QString file;
    if (!askPrintFile(file)) return false;
    QString reason;
    if (printer::PrintJob::printDocument(document, documentName, file, &reason,
                                         [](const std::function<void()>& step) { comRunPastStopping(step); }))
        return true;
    showMessage(reason, msgCritical);
    return false;
}

} // namespace kivra
