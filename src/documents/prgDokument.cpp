#include "documents/prgDokument.h"

#include "common/comBusyCancelScope.h"
#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comFolders.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comSetting.h"
#include "documents/comOfficeTemplate.h"
#include "platform/dao/Recordset.h"
#include "platform/office/Office.h"
#include "shell_ui/comProgressIndicator.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <optional>

namespace kivra {

namespace {

const QString kWord = QStringLiteral("comDokumentProcessWordTemplate");
const QString kExcel = QStringLiteral("comDokumentProcessExcelTemplate");
const QString kCellEnd = QStringLiteral("\r\x07");
const QString kNoTableSelection = QStringLiteral(
    "Diese Methode oder Eigenschaft ist nicht verfügbar, da die Markierung in keiner Tabelle steht.");

// The rows go to the office one call at a time: the command's one event turn runs between them,
// so Escape stops the filling and no other input reaches a window behind it.
void letEventsRun() {
    letFillEventsRun();
}

QStringList toStringList(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        list.append(v.toString());
    return list;
}

// --- Word: the selection stand-in over a Writer document ---

class WordFill {
public:
    explicit WordFill(const QList<TemplateVariable>& variables) : m_variables(variables) {
        run.special = [this](const RuntimeError& e) {
            if (e.number != 5678 && e.number != 5941) return false;
            writeTrace(QStringLiteral("Textmarke '") + current +
                       QStringLiteral("' - Err.Number = %1: '%2'").arg(e.number).arg(e.description));
            current.clear();
            return true;
        };
    }

    qint64 doc = 0;
    QString current;
    OfficeFillRun run{kWord, {4605, 5854}};
    // The list's progress window, open until the document is stored.
    std::unique_ptr<OfficeListProgress> progress;

    QJsonValue call(const QString& op, const QJsonObject& params = {}) { return officeCall(op, doc, params); }
    QStringList names() {
        QStringList list;
        run.step([&] { list = toStringList(call(QStringLiteral("bookmark_names"))); });
        return list;
    }
    bool exists(const QString& name) { return names().contains(name); }
    void goTo() {
        run.step([&] { call(QStringLiteral("word_goto"), {{QStringLiteral("name"), current}}); });
    }
    void type(const QString& text) {
        run.step([&] { call(QStringLiteral("word_type"), {{QStringLiteral("text"), text}}); });
    }
    void deleteSelection() {
        run.step([&] { call(QStringLiteral("word_delete")); });
    }
    void deleteBookmark(const QString& name) {
        run.step([&] { call(QStringLiteral("bookmark_delete"), {{QStringLiteral("name"), name}}); });
    }
    // The row template under the selection and its column count (0 for plain text).
    void readRowTemplate(QString& rowTemplate, int& columns) {
        rowTemplate.clear();
        columns = 0;
        int tables = 0;
        int cols = 0;
        run.step([&] { rowTemplate = call(QStringLiteral("word_text")).toString(); });
        run.step([&] {
            const QJsonArray counts = call(QStringLiteral("word_counts")).toArray();
            tables = counts.at(0).toInt();
            cols = counts.at(1).toInt();
        });
        if (tables == 1 && cols >= 1 && rowTemplate.contains(QChar(7))) columns = cols;
    }
    // A row's texts as they are typed: one a cell, each with a blank after it (the whole text
    // outside a table).
    static QJsonArray rowCells(const QString& text, int columns) {
        if (columns == 0) return QJsonArray{text};
        QList<QString> pieces(columns + 1);
        splitText(text, pieces, kCellEnd);
        QJsonArray cells;
        for (int j = 1; j <= columns; ++j)
            cells.append(pieces[j] + QLatin1Char(' '));
        return cells;
    }
    static QJsonArray blankCells(int columns) {
        QJsonArray cells;
        for (int j = 0; j < std::max(columns, 1); ++j)
            cells.append(QStringLiteral(" "));
        return cells;
    }
    // The rows of a list typed through the selection in blocks: each row's cells one after the
    // other, and on to the next cell (a new row at the table's end) when moveOn is set.
    OfficeListBlocks listRows(std::function<void()> afterBlock) {
        return OfficeListBlocks(
            [this](const QJsonArray& rows, const QJsonArray& moves) {
                run.step([&] {
                    officeCallWithTurns(QStringLiteral("word_list_rows"), doc,
                                        {{QStringLiteral("rows"), rows}, {QStringLiteral("moves"), moves}});
                });
            },
            std::move(afterBlock));
    }
    // Outside a table the move to the next cell can only fail (a number the filling tolerates):
    // it is told as such, without a trip to the office.
    void addRow(OfficeListBlocks& rows, const QJsonArray& cells, int columns, bool moveOn) {
        if (moveOn && columns == 0) run.fail(RuntimeError{4605, kNoTableSelection});
        rows.add(cells, moveOn && columns > 0);
    }

    // Passes over the bookmarks: fill those named after a variable (all, in the final pass).
    // A pass ends after its limit of turns, also when a bookmark survives its deletion.
    void bookmarkPass(bool finalPass) {
        QStringList list = names();
        const qsizetype limit = list.size();
        const int errorsBefore = run.errors();
        qsizetype i = 1;
        for (qsizetype turn = 0; turn < limit; ++turn) {
            if (turn > 0) list = names();
            if (i > list.size()) break;
            const QString name = list[i - 1];
            const qsizetype row = findBookmarkVariable(m_variables, name);
            if (row < 0 && !finalPass) {
                ++i;
            } else {
                const QString text = row >= 0 ? officeValueText(m_variables[row].value) : QString();
                current = name;
                goTo();
                if (!current.isEmpty()) type(text);
                if (exists(name)) deleteBookmark(name);
            }
            if (run.errors() > errorsBefore) break;
            letEventsRun();
        }
    }

    void placeholders() {
        const int errorsBefore = run.errors();
        for (const TemplateVariable& row : m_variables) {
            if (IsEmptyOrNull(Variant(row.name))) continue;
            run.step([&] {
                officeCallWithTurns(
                    QStringLiteral("replace_all"), doc,
                    {{QStringLiteral("search"), QLatin1Char('<') + row.name + QLatin1Char('>')},
                     {QStringLiteral("replace"), officeValueText(row.value)},
                     {QStringLiteral("caseSensitive"), false}});
            });
            if (run.errors() > errorsBefore) break;
            letEventsRun();
        }
    }

    void sqlList() {
        current = QStringLiteral("SQLSelect");
        goTo();
        dao::RecordsetPtr rs;
        if (!current.isEmpty()) {
            QString statement;
            run.step([&] { statement = call(QStringLiteral("word_text")).toString(); });
            deleteSelection();
            run.step([&] { rs = openTemplateStatement(listStatementWithFilter(statement, m_variables)); });
        }
        if (rs && !rs->isEOF()) {
            const qint32 count = rs->RecordCount();
            current = QStringLiteral("Liste");
            goTo();
            if (!current.isEmpty()) {
                QString rowTemplate;
                int columns = 0;
                readRowTemplate(rowTemplate, columns);
                progress =
                    std::make_unique<OfficeListProgress>(QStringLiteral("Erstelle Word-Dokument..."), count);
                qint32 done = 0;
                // The window's update may take a turn of its own, and a stop taken there (an Escape
                // meant for another window) is the command's: its turn comes after the update, so
                // the stop ends the filling before the next row or the store.
                OfficeListBlocks rows = listRows([&] {
                    progress->advance(done);
                    letEventsRun();
                    progress->stopIfCanceled();
                });
                while (!rs->isEOF()) {
                    ++done;
                    const QJsonArray cells =
                        rowCells(replaceFieldPlaceholders(rowTemplate, *rs, QString()), columns);
                    run.step([&] { rs->MoveNext(); });
                    addRow(rows, cells, columns, !rs->isEOF());
                }
                rows.flush();
            }
        }
        if (rs) rs->Close();
        for (const QString& name : {QStringLiteral("SQLSelect"), QStringLiteral("Liste")})
            if (exists(name)) deleteBookmark(name);
    }

    void listFunctions() {
        for (const QString& name : listFunctionNames(m_variables)) {
            if (IsEmptyOrNull(Variant(name)) || !exists(name)) continue;
            const QString answer = askListFunction(name + QStringLiteral(":GetSQL"), m_variables);
            QString rowTemplate;
            int columns = 0;
            const qsizetype loop = answer.indexOf(QStringLiteral("LOOP:"));
            if (loop >= 0) {
                const qint32 n = CLngErrorless(Variant(answer.mid(loop + 5)));
                if (exists(name)) {
                    current = name;
                    goTo();
                    if (!current.isEmpty()) {
                        readRowTemplate(rowTemplate, columns);
                        OfficeListBlocks rows = listRows([] { letEventsRun(); });
                        if (n == 0) addRow(rows, blankCells(columns), columns, false);
                        for (qint32 k = 1; k <= n; ++k) {
                            const QString row = askListFunction(name, m_variables, rowTemplate, nullptr,
                                                                static_cast<qint16>(k));
                            if (IsEmptyOrNull(Variant(row))) {
                                if (n == 1) addRow(rows, blankCells(columns), columns, false);
                            } else {
                                addRow(rows, rowCells(row, columns), columns, k < n);
                            }
                        }
                        rows.flush();
                    }
                }
            } else {
                dao::RecordsetPtr rs;
                run.step([&] { rs = openTemplateStatement(answer); });
                if (rs && rs->isEOF()) {
                    if (exists(name)) {
                        current = name;
                        goTo();
                        if (!current.isEmpty()) deleteSelection();
                    }
                } else if (rs && exists(name)) {
                    current = name;
                    goTo();
                    if (!current.isEmpty()) {
                        readRowTemplate(rowTemplate, columns);
                        OfficeListBlocks rows = listRows([] { letEventsRun(); });
                        qint16 number = 0;
                        while (!rs->isEOF()) {
                            ++number;
                            const QJsonArray cells = rowCells(
                                withRunningNumber(
                                    askListFunction(name, m_variables, rowTemplate, rs.get(), 0), number),
                                columns);
                            run.step([&] { rs->MoveNext(); });
                            addRow(rows, cells, columns, !rs->isEOF());
                        }
                        rows.flush();
                    }
                }
                if (rs) rs->Close();
            }
            if (exists(name)) deleteBookmark(name);
            letEventsRun();
        }
    }

private:
    QList<TemplateVariable> m_variables;
};

// --- Excel: Calc through the same helper ---

// A cell's value: a plain number (German or not) as a number, anything else as text with a
// blank after it, so that person data never computes (a text that would start a formula stays
// text: the office takes a range's texts as they are).
QJsonValue excelCellValue(const QString& value) {
    static const QRegularExpression plainNumber(QStringLiteral("^-?\\d+(,\\d+)?$"));
    if (plainNumber.match(value).hasMatch())
        return QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    return value + QLatin1Char(' ');
}

struct CalcRange {
    int sheet = 0;
    int row = 0;
    int col = 0;
    int cols = 0;
};

CalcRange calcRange(qint64 doc, const QString& name) {
    const QJsonObject r =
        officeCall(QStringLiteral("calc_range"), doc, {{QStringLiteral("name"), name}}).toObject();
    return CalcRange{r.value(QStringLiteral("sheet")).toInt(), r.value(QStringLiteral("row")).toInt(),
                     r.value(QStringLiteral("col")).toInt(), r.value(QStringLiteral("cols")).toInt()};
}

// What the list's rows are made from, read from the template before anything is filled: the
// statement (its row then removed), the template row and the fields its columns name.
struct ExcelListTemplate {
    QString statement;
    CalcRange list;
    QStringList fields;
    QJsonArray columnArray;
};

ExcelListTemplate excelListTemplate(OfficeFillRun& run, qint64 doc) {
    QString statement;
    run.step([&] {
        const CalcRange select = calcRange(doc, QStringLiteral("SQLSelect"));
        statement = officeCall(QStringLiteral("calc_get"), doc,
                               {{QStringLiteral("sheet"), select.sheet},
                                {QStringLiteral("row"), select.row},
                                {QStringLiteral("col"), select.col}})
                        .toString();
        officeCall(QStringLiteral("calc_delete_row"), doc,
                   {{QStringLiteral("sheet"), select.sheet}, {QStringLiteral("row"), select.row}});
    });
    CalcRange list;
    QStringList cells;
    run.step([&] { list = calcRange(doc, QStringLiteral("Liste")); });
    // The template cells count from the worksheet's first column, wherever "Liste" begins.
    for (int c = 0; c < list.cols; ++c) {
        QString text;
        run.step([&] {
            text = officeCall(QStringLiteral("calc_get"), doc,
                              {{QStringLiteral("sheet"), list.sheet},
                               {QStringLiteral("row"), list.row},
                               {QStringLiteral("col"), c}})
                       .toString();
        });
        cells.append(text);
    }
    // The columns the rows fill: those of the template row that name a field.
    QList<int> columns;
    QStringList fields;
    for (int c = 0; c < cells.size(); ++c) {
        const QString& cell = cells[c];
        const qsizetype close = cell.indexOf(QLatin1Char('>'));
        if (!cell.startsWith(QLatin1Char('<')) || close < 2) continue;
        columns.append(c);
        fields.append(cell.mid(1, close - 1));
    }
    QJsonArray columnArray;
    for (const int c : std::as_const(columns))
        columnArray.append(c);
    return ExcelListTemplate{statement, list, fields, columnArray};
}

// The list's rows below the template row, which then goes. The template's placeholders were
// replaced before: a person's value ("<DATUM>", "<BEARBEITER> Str. 5") stays as stored.
void excelSqlList(std::unique_ptr<OfficeListProgress>& progress, OfficeFillRun& run, qint64 doc,
                  const QList<TemplateVariable>& variables, const QString& targetPath,
                  ExcelListTemplate&& made) {
    const QString& statement = made.statement;
    CalcRange& list = made.list;
    const QStringList& fields = made.fields;
    const QJsonArray& columnArray = made.columnArray;
    dao::RecordsetPtr rs;
    run.step([&] { rs = openTemplateStatement(listStatementWithFilter(statement, variables)); });
    if (rs && !rs->isEOF()) {
        const qint32 count = rs->RecordCount();
        // The book is stored as "MS Excel 97", whose sheet holds 65,536 rows: the office's store
        // would cut a longer list without a word. The sheet's rows once filled: those it uses now,
        // the template row taken by the list's rows.
        qint64 used = 0;
        run.step([&] {
            used = officeCall(QStringLiteral("calc_used_rows"), doc, {{QStringLiteral("sheet"), list.sheet}})
                       .toInteger();
        });
        if (!rowsFitFormat(std::max<qint64>(used, list.row + 1) + count - 1, kExcel97SheetRows,
                           QStringLiteral("Microsoft Excel 97 (.xls)"), expandPlaceholders(targetPath)))
            throw OfficeFillAborted{};
        progress = std::make_unique<OfficeListProgress>(QStringLiteral("Erstelle Excel-Tabelle..."), count);
        qint32 done = 0;
        // The rows go to the office as whole ranges: a block of them is inserted above the
        // template row at once, takes the template row's copy, and gets its values column by
        // column. One call a row (or a cell) kept the list at a few rows a second.
        OfficeListBlocks rows(
            [&](const QJsonArray& block, const QJsonArray&) {
                // A block that fails is one counted error: the filling is then never stored.
                run.step([&] {
                    officeCallWithTurns(QStringLiteral("calc_list_rows"), doc,
                                        {{QStringLiteral("sheet"), list.sheet},
                                         {QStringLiteral("row"), list.row},
                                         {QStringLiteral("cols"), columnArray},
                                         {QStringLiteral("values"), block}});
                });
                list.row += static_cast<int>(block.size());
            },
            // The command's turn after the window's update, as for Word.
            [&] {
                progress->advance(done);
                letEventsRun();
                progress->stopIfCanceled();
            });
        while (!rs->isEOF()) {
            ++done;
            QJsonArray values;
            for (const QString& field : std::as_const(fields)) {
                QString value;
                if (rs->fieldNames().contains(field, Qt::CaseInsensitive)) {
                    try {
                        value = CStrErrorless(rs->value(field));
                    } catch (const std::exception&) {
                    }
                }
                values.append(excelCellValue(value));
            }
            run.step([&] { rs->MoveNext(); });
            rows.add(values);
        }
        rows.flush();
    }
    run.step([&] {
        officeCall(QStringLiteral("calc_delete_row"), doc,
                   {{QStringLiteral("sheet"), list.sheet}, {QStringLiteral("row"), list.row}});
    });
    if (rs) rs->Close();
}

void excelPlaceholders(OfficeFillRun& run, qint64 doc, const QList<TemplateVariable>& variables) {
    int sheets = 0;
    run.step([&] { sheets = officeCall(QStringLiteral("calc_sheet_count"), doc).toInt(); });
    for (int s = 0; s < sheets; ++s) {
        run.step([&] {
            officeCall(QStringLiteral("calc_sheet_unprotect"), doc, {{QStringLiteral("sheet"), s}});
        });
        const int errorsBefore = run.errors();
        replaceTemplatePlaceholders(
            variables,
            [&](const QString& search, const QString& with) -> qint64 {
                qint64 n = 0;
                run.step([&] {
                    n = officeCallWithTurns(QStringLiteral("calc_replace"), doc,
                                            {{QStringLiteral("sheet"), s},
                                             {QStringLiteral("search"), search},
                                             {QStringLiteral("replace"), with}})
                            .toInteger();
                });
                if (run.errors() > errorsBefore) return -1;
                letEventsRun();
                return n;
            },
            [](const QString& value) { return value; });
    }
}

void closeDocument(qint64 doc) {
    if (doc == 0) return;
    try {
        officeCall(QStringLiteral("close"), doc);
    } catch (const office::OfficeError&) {
    }
}

} // namespace

QString wordApplicationVersion() {
    return startOfficeBeside() == OfficeStart::Running ? QStringLiteral("8.0") : QString();
}

bool comDokumentProcessWordTemplate(const QString& templatePath, const QString& targetPath,
                                    const QList<TemplateVariable>& variables, bool print,
                                    const QString& printerName) {
    comBusyCursor busy;
    OfficeTarget target(targetPath);
    switch (startOfficeBeside()) {
    case OfficeStart::Running:
        break;
    case OfficeStart::Stopped:
        // The command's scope tells the stop.
        return false;
    case OfficeStart::Ended:
        // An office that ended while it started is installed all the same.
        tellOfficeEnded();
        return false;
    case OfficeStart::Failed:
        showMessage(QStringLiteral(
                        "Fehler beim Starten von Microsoft Word! Haben Sie das Produkt korrekt installiert?"),
                    msgCritical);
        setPropertyBool(QStringLiteral("MSOfficeIsInstalled"), false);
        return false;
    }
    WordFill fill(variables);
    bool stored = false;
    try {
        bool loaded = true;
        try {
            fill.doc = loadOfficeTemplate(templatePath, kTextTemplate);
        } catch (const office::OfficeError& e) {
            writeLog(errorLogLine(kWord, RuntimeError{e.number(), e.description()}));
            if (tellOfficeFillFailure(e, templatePath, kTextTemplate)) return false;
            fill.run.fail(RuntimeError{e.number(), e.description()});
            loaded = false;
        }
        if (!loaded) {
            // Without a document its protection cannot be read or lifted either.
            showMessage(
                QStringLiteral(
                    "Fehler beim Bearbeiten des Microsoft Word Dokumentes! Die Dokumentvorlage scheint "
                    "geschützt zu sein und der Dokumentschutz konnte nicht aufgehoben werden!"),
                msgCritical);
            return false;
        }
        writeTrace(kWord + QStringLiteral(":START"));
        const FillingMode mode = fillingModeOf(fill.names());
        if (mode.bookmarks) fill.bookmarkPass(false);
        if (mode.placeholders) fill.placeholders();
        if (fill.exists(QStringLiteral("SQLSelect")) && fill.exists(QStringLiteral("Liste"))) fill.sqlList();
        fill.listFunctions();
        fill.bookmarkPass(true);
        writeTrace(kWord + QStringLiteral(":ENDE"));
        if (fill.run.errors() > 0) {
            fill.progress.reset();
            showMessage(
                QStringLiteral(
                    "Fehler beim Bearbeiten des Microsoft Word Dokumentes! Die Datei kann nicht erstellt "
                    "werden!"),
                msgCritical);
        } else {
            // Word 97 whatever the target's ending.
            if (fill.progress) fill.progress->storing();
            fill.run.step([&] {
                officeCallWithTurns(QStringLiteral("store"), fill.doc,
                                    {{QStringLiteral("url"), target.temporaryUrl()},
                                     {QStringLiteral("filter"), QStringLiteral("MS Word 97")}});
                RuntimeError error;
                if (!target.commit(&error)) throw RuntimeException(error);
            });
            fill.progress.reset();
            if (fill.run.errors() > 0) {
                showMessage(
                    msgText(QStringLiteral(
                                "Fehler beim Speichern des Microsoft Word Dokumentes '$0'! Möglicherweise "
                                "ist die Datei bereits geöffnet oder der Dateiname ist ungültig."),
                            {targetPath}),
                    msgCritical);
            } else {
                stored = true;
                if (print) {
                    fill.run.step([&] {
                        officeCallWithTurns(QStringLiteral("print"), fill.doc,
                                            {{QStringLiteral("printer"), printerName}});
                    });
                    Wait(3000);
                }
            }
        }
    } catch (const OfficeFillAborted& aborted) {
        fill.progress.reset();
        if (aborted.officeEnded) {
            tellOfficeEnded();
            return false;
        }
    }
    fill.progress.reset();
    closeDocument(fill.doc);
    return stored && fill.run.errors() == 0;
}

bool comDokumentProcessExcelTemplate(const QString& templatePath, const QString& targetPath,
                                     const QList<TemplateVariable>& variables, bool print,
                                     const QString& printerName) {
    comBusyCursor busy;
    OfficeTarget target(targetPath);
    switch (startOfficeBeside()) {
    case OfficeStart::Running:
        break;
    case OfficeStart::Stopped:
        // The command's scope tells the stop.
        return false;
    case OfficeStart::Ended:
        tellOfficeEnded();
        return false;
    case OfficeStart::Failed:
        showMessage(
            QStringLiteral(
                "Fehler beim Starten von Microsoft Excel! Haben Sie das Produkt korrekt installiert?"),
            msgCritical);
        return false;
    }
    OfficeFillRun run(kExcel, {1004, 5854});
    qint64 doc = 0;
    bool stored = false;
    // The list's progress window, open until the book is stored.
    std::unique_ptr<OfficeListProgress> progress;
    try {
        try {
            doc = loadOfficeTemplate(templatePath, kSpreadsheetTemplate);
        } catch (const office::OfficeError& e) {
            writeLog(errorLogLine(kExcel, RuntimeError{e.number(), e.description()}));
            if (tellOfficeFillFailure(e, templatePath, kSpreadsheetTemplate)) return false;
            run.fail(RuntimeError{e.number(), e.description()});
        }
        run.step([&] { officeCall(QStringLiteral("calc_unprotect"), doc); });
        writeTrace(kExcel + QStringLiteral(":START"));
        QStringList names;
        run.step([&] { names = toStringList(officeCall(QStringLiteral("calc_names"), doc)); });
        const int marks =
            static_cast<int>(names.count(QStringLiteral("SQLSelect")) + names.count(QStringLiteral("Liste")));
        // The list's template is read, then the template's own placeholders replaced, then the
        // rows made: no value of a row is ever read as a placeholder.
        std::optional<ExcelListTemplate> list;
        if (marks == 2) list = excelListTemplate(run, doc);
        excelPlaceholders(run, doc, variables);
        if (list) excelSqlList(progress, run, doc, variables, targetPath, std::move(*list));
        writeTrace(kExcel + QStringLiteral(":ENDE"));
        if (run.errors() > 0) {
            progress.reset();
            showMessage(QStringLiteral("Fehler beim Bearbeiten der Microsoft Excel Tabelle! Die Datei kann "
                                       "nicht erstellt werden!"),
                        msgCritical);
        } else {
            // Excel 97 whatever the target's ending.
            if (progress) progress->storing();
            run.step([&] {
                officeCallWithTurns(QStringLiteral("store"), doc,
                                    {{QStringLiteral("url"), target.temporaryUrl()},
                                     {QStringLiteral("filter"), QStringLiteral("MS Excel 97")}});
                RuntimeError error;
                if (!target.commit(&error)) throw RuntimeException(error);
            });
            progress.reset();
            if (run.errors() > 0) {
                showMessage(
                    msgText(QStringLiteral(
                                "Fehler beim Speichern der Microsoft Excel Tabelle '$0'! Möglicherweise ist "
                                "die Datei bereits geöffnet oder der Dateiname ist ungültig."),
                            {targetPath}),
                    msgCritical);
            } else {
                stored = true;
                if (print) {
                    run.step([&] {
                        officeCallWithTurns(QStringLiteral("print"), doc,
                                            {{QStringLiteral("printer"), printerName}});
                    });
                    Wait(3000);
                }
            }
        }
    } catch (const OfficeFillAborted& aborted) {
        progress.reset();
        if (aborted.officeEnded) {
            tellOfficeEnded();
            return false;
        }
    }
    progress.reset();
    closeDocument(doc);
    return stored && run.errors() == 0;
}

} // namespace kivra
