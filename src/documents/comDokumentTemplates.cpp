#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comSetting.h"
#include "documents/comDokument.h"
#include "documents/comOfficeTemplate.h"
#include "documents/prgDokument.h"
#include "platform/dao/Recordset.h"
#include "platform/office/Office.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <memory>

namespace kivra {

namespace {

struct OfficeDetection {
    bool done = false;
    bool writer = false;
    bool word = false;
};
OfficeDetection g_office;

const QString kWriter = QStringLiteral("comDokumentProcessWriterTemplate");

// The rows are handed to the office one by one, each call short: the command's busy scope gets
// its turns here, so Escape stops the filling and other input waits.
void letEventsRun() {
    letFillEventsRun();
}

QStringList toStringList(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        list.append(v.toString());
    return list;
}

} // namespace

double officeVersionNumber(const QString& version) {
    static const QRegularExpression leading(QStringLiteral("^\\d+(\\.\\d*)?"));
    const QRegularExpressionMatch m = leading.match(version);
    return m.hasMatch() ? m.captured(0).toDouble() : 0.0;
}

QString OOoVersion() {
    try {
        return office::Office::instance().call(QStringLiteral("version")).toString();
    } catch (const office::OfficeError& e) {
        showMessage(msgText(QStringLiteral("Unerwarteter Laufzeitfehler Nr. $1 in $0 - "),
                            {QStringLiteral("comDokument.OOoVersion()"), e.number()}) +
                        QLatin1Char('"') + e.description() + QLatin1Char('"'),
                    msgCritical);
        return QString();
    }
}

bool checkOfficeInstalled() {
    if (!g_office.done) {
        g_office.done = getPropertyBool(QStringLiteral("OfficeNoCheck"), false);
        g_office.writer = getPropertyBool(QStringLiteral("OpenOfficeIsInstalled"), false);
        g_office.word = getPropertyBool(QStringLiteral("MSOfficeIsInstalled"), false);
    }
    if (g_office.done) return true;
    // Both applications are the program's own LibreOffice: Writer through its component
    // interface, Word as a personality over it that writes Word 97.
    // A stop while the office starts leaves the detection undone: the next need runs it anew.
    const auto started = [] {
        const OfficeStart start = startOfficeBeside();
        if (start == OfficeStart::Stopped) throw OfficeFillAborted{false, true};
        return start == OfficeStart::Running;
    };
    try {
        if (!g_office.writer && started()) {
            const QString version = OOoVersion();
            if (officeVersionNumber(version) >= 2) {
                g_office.writer = true;
                setPropertyBool(QStringLiteral("OpenOfficeIsInstalled"), true);
                writeLog(QStringLiteral("OpenOffice/Staroffice Writer ist installiert"));
            } else {
                writeLog(
                    msgText(QStringLiteral(
                                "Fehler beim Starten von OpenOffice/Staroffice Writer! Bitte prüfen Sie, ob "
                                "die installierte Version (OpenOffice/Staroffice Writer Version $0) "
                                "überhaupt von dieser Anwendung unterstützt wird!"),
                            {version}));
            }
        }
        if (!g_office.word && started()) {
            const QString version = wordApplicationVersion();
            if (officeVersionNumber(version) >= 8) {
                g_office.word = true;
                setPropertyBool(QStringLiteral("MSOfficeIsInstalled"), true);
                // Word's part is played by the program's own office here: the log names that one.
                writeLog(
                    msgText(QStringLiteral("Word-Vorlagen füllt LibreOffice (Version $0); Microsoft Word "
                                           "wird nicht verwendet"),
                            {OOoVersion()}));
            } else {
                writeLog(msgText(
                    QStringLiteral("Fehler beim Starten von Microsoft Word! Bitte prüfen Sie, ob die "
                                   "installierte Version (Word Version $0) überhaupt von dieser Anwendung "
                                   "unterstützt wird!"),
                    {version}));
            }
        }
    } catch (const OfficeFillAborted&) {
        return false;
    }
    g_office.done = true;
    return true;
}

bool officeWriterAvailable() {
    return g_office.writer;
}

bool officeWordAvailable() {
    return g_office.word;
}

void resetOfficeDetection() {
    g_office = OfficeDetection{};
}

bool comDokumentProcessTemplate(const QString& templatePath, const QString& targetPath,
                                const QList<TemplateVariable>& variables, bool print,
                                const QString& printerName) {
    // A detection stopped while the office started is the command's stop: its scope tells it.
    if (!g_office.done && !checkOfficeInstalled()) return false;
    const bool useWord = g_office.word && getPropertyBool(QStringLiteral("BenutzeWord"), false);
    if (g_office.writer && !useWord) {
        writeLog(QStringLiteral("Dokument '") + targetPath +
                 QStringLiteral("' wird mit OpenOffice/Staroffice Writer aus der Vorlage '") + templatePath +
                 QStringLiteral("' erstellt..."));
        return comDokumentProcessWriterTemplate(templatePath, targetPath, variables, print, printerName);
    }
    if (g_office.word) {
        writeLog(QStringLiteral("Dokument '") + targetPath +
                 QStringLiteral("' wird mit LibreOffice im Word-Format aus der Vorlage '") + templatePath +
                 QStringLiteral("' erstellt..."));
        return comDokumentProcessWordTemplate(templatePath, targetPath, variables, print, printerName);
    }
    showMessage(
        QStringLiteral(
            "Es ist offensichtlich weder OpenOffice/Staroffice Writer noch Microsoft Word installiert!"),
        msgInformation);
    return false;
}

int getWriterTableColumnCount(qint64 document, const QString& table, int row) {
    try {
        return officeCall(QStringLiteral("row_count"), document,
                          {{QStringLiteral("table"), table}, {QStringLiteral("row"), row}})
            .toInt();
    } catch (const office::OfficeError&) {
        return 0;
    }
}

// --- The Writer filler ---

namespace {

class WriterFill {
public:
    WriterFill(const QList<TemplateVariable>& variables) : m_variables(variables) {}

    qint64 doc = 0;
    OfficeFillRun run{kWriter, {1001, 4605, 5854}};
    // Rows of a list wait in the office for the store.
    bool gathered = false;
    // The list's progress window, open until the document is stored: the store of a long list
    // takes as long as its rows.
    std::unique_ptr<OfficeListProgress> progress;

    QJsonValue call(const QString& op, const QJsonObject& params = {}) { return officeCall(op, doc, params); }

    QStringList bookmarkNames() { return toStringList(call(QStringLiteral("bookmark_names"))); }
    void setBookmark(const QString& name, const QString& text) {
        call(QStringLiteral("bookmark_set"),
             {{QStringLiteral("name"), name}, {QStringLiteral("text"), text}});
    }
    QString cell(const QString& table, int col, int row) {
        return call(QStringLiteral("cell_get"), {{QStringLiteral("table"), table},
                                                 {QStringLiteral("col"), col},
                                                 {QStringLiteral("row"), row}})
            .toString();
    }
    // The rows of a list for a table, in blocks: the first goes into its last row, each row whose
    // move is set is followed by a new row. The office keeps them and puts them in the table's
    // last row and copies of it only when the document is stored or printed, read in anew: rows
    // added to the office's table one block after another cost more the longer it had grown, and
    // no later step of the filling (a placeholder) reaches into a person's values.
    OfficeListBlocks listRows(
        const QString& table, std::function<void()> afterBlock = [] { letEventsRun(); }) {
        return OfficeListBlocks(
            [this, table](const QJsonArray& rows, const QJsonArray& moves) {
                int missing = 0;
                run.step([&] {
                    missing = officeCallWithTurns(QStringLiteral("writer_list_gather"), doc,
                                                  {{QStringLiteral("table"), table},
                                                   {QStringLiteral("rows"), rows},
                                                   {QStringLiteral("moves"), moves}})
                                  .toObject()
                                  .value(QStringLiteral("missing"))
                                  .toInt();
                    gathered = true;
                });
                // A text without a cell is the tolerated failure it was as a step of its own.
                for (int i = 0; i < missing; ++i)
                    run.fail(RuntimeError{1001, QStringLiteral("Die Tabellenzelle ist nicht vorhanden.")});
            },
            std::move(afterBlock));
    }
    static QJsonArray cellsOf(const QStringList& texts) { return QJsonArray::fromStringList(texts); }
    int rowCount(const QString& table) {
        return call(QStringLiteral("table_size"), {{QStringLiteral("table"), table}}).toArray().at(1).toInt();
    }

    void sqlList();
    void listFunctions();
    void variableBookmarks();
    void placeholders();

private:
    QList<TemplateVariable> m_variables;
};

void WriterFill::sqlList() {
    QString statement;
    run.step([&] {
        statement =
            call(QStringLiteral("bookmark_get"), {{QStringLiteral("name"), QStringLiteral("SQLSelect")}})
                .toString();
    });
    run.step([&] { setBookmark(QStringLiteral("SQLSelect"), QString()); });
    dao::RecordsetPtr rs;
    if (!run.step([&] { rs = openTemplateStatement(listStatementWithFilter(statement, m_variables)); }))
        return;
    QString table;
    int columns = 0;
    int last = 0;
    QString rowTemplate;
    if (!rs->isEOF()) {
        run.step([&] { setBookmark(QStringLiteral("Liste"), QString()); });
        run.step([&] {
            table =
                call(QStringLiteral("bookmark_table"), {{QStringLiteral("name"), QStringLiteral("Liste")}})
                    .toString();
        });
        run.step([&] {
            const QJsonArray size =
                call(QStringLiteral("table_size"), {{QStringLiteral("table"), table}}).toArray();
            columns = size.at(0).toInt();
            last = size.at(1).toInt() - 1;
        });
        // The row the list repeats has its own cells: a heading merged across the columns makes
        // the table's column count no measure of them.
        if (const int cells = getWriterTableColumnCount(doc, table, last); cells > 0) columns = cells;
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            QString text;
            run.step([&] { text = cell(table, c, last); });
            cells.append(text);
        }
        rowTemplate = cells.join(QChar(7));
    }
    // The rows done show in the progress window, as for the other lists; its "Abbrechen" and an
    // Escape both stop the filling. The window's update may take a turn of its own, and a stop
    // taken there is the command's: its turn comes after the update, so the stop ends the filling
    // before the next block or the store.
    const qint32 count = rs->isEOF() ? 0 : rs->RecordCount();
    progress = std::make_unique<OfficeListProgress>(QStringLiteral("Erstelle Word-Dokument..."), count);
    qint32 done = 0;
    OfficeListBlocks rows = listRows(table, [&] {
        progress->advance(done);
        letEventsRun();
        progress->stopIfCanceled();
    });
    while (!rs->isEOF()) {
        ++done;
        const QStringList pieces = replaceFieldPlaceholders(rowTemplate, *rs, QString()).split(QChar(7));
        run.step([&] { rs->MoveNext(); });
        rows.add(cellsOf(pieces), !rs->isEOF());
    }
    rows.flush();
    rs->Close();
}

void WriterFill::listFunctions() {
    const QStringList names = listFunctionNames(m_variables);
    for (const QString& name : names) {
        if (IsEmptyOrNull(Variant(name))) continue;
        QStringList marks;
        run.step([&] { marks = bookmarkNames(); });
        if (!marks.contains(name)) continue;
        const QString answer = askListFunction(name + QStringLiteral(":GetSQL"), m_variables);

        QString table;
        int count = 0;
        int last = 0;
        QString rowTemplate;
        const auto prepare = [&] {
            run.step([&] { setBookmark(name, QString()); });
            run.step([&] {
                table = call(QStringLiteral("bookmark_table"), {{QStringLiteral("name"), name}}).toString();
            });
            count = getWriterTableColumnCount(doc, table, -1);
            run.step([&] { last = rowCount(table) - 1; });
            QStringList cells;
            for (int c = 0; c < count; ++c) {
                QString text;
                run.step([&] { text = cell(table, c, last); });
                cells.append(text);
            }
            rowTemplate = cells.join(QChar(7));
        };
        // A row's texts, each with a blank after it; a blank row has a blank in every cell.
        const auto rowCells = [&](const QString& text) {
            QList<QString> pieces(count + 1);
            splitText(text, pieces, QString(QChar(7)));
            QStringList cells;
            for (int i = 1; i <= count; ++i)
                cells.append(pieces[i] + QLatin1Char(' '));
            return cellsOf(cells);
        };
        const auto blankCells = [&] { return cellsOf(QStringList(count, QStringLiteral(" "))); };
        const auto stillThere = [&] {
            QStringList now;
            run.step([&] { now = bookmarkNames(); });
            return now.contains(name);
        };

        const qsizetype loop = answer.indexOf(QStringLiteral("LOOP:"));
        if (loop >= 0) {
            if (stillThere()) {
                prepare();
                const qint32 n = CLngErrorless(Variant(answer.mid(loop + 5)));
                OfficeListBlocks rows = listRows(table);
                if (n == 0) rows.add(blankCells());
                for (qint32 k = 1; k <= n; ++k) {
                    const QString row =
                        askListFunction(name, m_variables, rowTemplate, nullptr, static_cast<qint16>(k));
                    if (IsEmptyOrNull(Variant(row))) {
                        if (n == 1) rows.add(blankCells());
                    } else {
                        rows.add(rowCells(row), k < n);
                    }
                }
                rows.flush();
            }
        } else {
            dao::RecordsetPtr rs;
            if (run.step([&] { rs = openTemplateStatement(answer); })) {
                if (rs->isEOF()) {
                    if (stillThere()) {
                        prepare();
                        OfficeListBlocks rows = listRows(table);
                        rows.add(blankCells());
                        rows.flush();
                    }
                } else {
                    if (stillThere()) prepare();
                    OfficeListBlocks rows = listRows(table);
                    qint16 number = 0;
                    while (!rs->isEOF()) {
                        ++number;
                        const QJsonArray cells = rowCells(withRunningNumber(
                            askListFunction(name, m_variables, rowTemplate, rs.get(), 0), number));
                        run.step([&] { rs->MoveNext(); });
                        rows.add(cells, !rs->isEOF());
                    }
                    rows.flush();
                }
                rs->Close();
            }
        }
        letEventsRun();
    }
}

void WriterFill::variableBookmarks() {
    QStringList marks;
    run.step([&] { marks = bookmarkNames(); });
    const int errorsBefore = run.errors();
    for (const QString& name : marks) {
        const qsizetype row = findBookmarkVariable(m_variables, name);
        const QString text = row >= 0 ? officeValueText(m_variables[row].value) : QStringLiteral(" ");
        run.step([&] { setBookmark(name, text); });
        if (run.errors() > errorsBefore) break;
        letEventsRun();
    }
}

void WriterFill::placeholders() {
    const int errorsBefore = run.errors();
    for (const TemplateVariable& row : m_variables) {
        if (IsEmptyOrNull(Variant(row.name))) continue;
        run.step([&] {
            officeCallWithTurns(QStringLiteral("replace_all"), doc,
                                {{QStringLiteral("search"), QLatin1Char('<') + row.name + QLatin1Char('>')},
                                 {QStringLiteral("replace"), officeValueText(row.value)}});
        });
        if (run.errors() > errorsBefore) break;
        letEventsRun();
    }
}

// The format the target's ending names. Named for every ending: left to itself, the office
// would store in whatever format it read the template in.
QString writerFilterFor(const QString& target) {
    const QString ending = QFileInfo(target).suffix().toLower();
    if (ending == QLatin1String("doc") || ending == QLatin1String("dot")) return QStringLiteral("MS Word 97");
    if (ending == QLatin1String("pdf")) return QStringLiteral("writer_pdf_Export");
    if (ending == QLatin1String("ott")) return QStringLiteral("writer8_template");
    if (ending == QLatin1String("docx")) return QStringLiteral("MS Word 2007 XML");
    if (ending == QLatin1String("rtf")) return QStringLiteral("Rich Text Format");
    if (ending == QLatin1String("txt")) return QStringLiteral("Text");
    if (ending == QLatin1String("htm") || ending == QLatin1String("html"))
        return QStringLiteral("HTML (StarWriter)");
    // .odt, and any ending that names no format: the office's own text document.
    return QStringLiteral("writer8");
}

} // namespace

bool comDokumentProcessWriterTemplate(const QString& templatePath, const QString& targetPath,
                                      const QList<TemplateVariable>& variables, bool print,
                                      const QString& printerName) {
    comBusyCursor busy;
    OfficeTarget target(targetPath);
    QString failure;
    const OfficeStart start = startOfficeBeside(&failure);
    // The command's scope tells the stop.
    if (start == OfficeStart::Stopped) return false;
    if (start != OfficeStart::Running) {
        writeLog(errorLogLine(kWriter, RuntimeError{440, failure}));
        // An office that ended while it started is installed all the same.
        if (start == OfficeStart::Ended) {
            tellOfficeEnded();
            return false;
        }
        showMessage(QStringLiteral(
                        "Fehler beim Starten von OpenOffice/Staroffice Writer! Haben Sie das Produkt korrekt "
                        "installiert?"),
                    msgCritical);
        setPropertyBool(QStringLiteral("OpenOfficeIsInstalled"), false);
        return false;
    }
    WriterFill fill(variables);
    try {
        fill.doc = loadOfficeTemplate(templatePath, kTextTemplate);
    } catch (const OfficeFillAborted&) {
        // Stopped while the office loaded the template: the command's scope tells it.
        return false;
    } catch (const office::OfficeError& e) {
        writeLog(errorLogLine(kWriter, RuntimeError{e.number(), e.description()}));
        if (tellOfficeFillFailure(e, templatePath, kTextTemplate)) return false;
        showMessage(
            msgText(
                QStringLiteral("Fehler beim Öffnen der OpenOffice/Staroffice Writer Dokumentvorlage '$0'!"),
                {templatePath}) +
                QStringLiteral("\r\n\r\nHaben Sie die richtige OpenOffice/Staroffice Version installiert?"),
            msgCritical);
        setPropertyBool(QStringLiteral("OpenOfficeIsInstalled"), false);
        return false;
    }

    bool stored = false;
    try {
        writeTrace(kWriter + QStringLiteral(":START"));
        QStringList marks;
        fill.run.step([&] { marks = fill.bookmarkNames(); });
        const FillingMode mode = fillingModeOf(marks);
        if (marks.contains(QStringLiteral("SQLSelect")) && marks.contains(QStringLiteral("Liste")))
            fill.sqlList();
        fill.listFunctions();
        if (mode.bookmarks) fill.variableBookmarks();
        if (mode.placeholders) fill.placeholders();
        writeTrace(kWriter + QStringLiteral(":ENDE"));
        if (fill.run.errors() > 0) {
            fill.progress.reset();
            showMessage(
                QStringLiteral(
                    "Fehler beim Bearbeiten des OpenOffice/Staroffice Writer Dokumentes! Die Datei kann "
                    "nicht erstellt werden!"),
                msgCritical);
        } else {
            if (fill.progress) fill.progress->storing();
            fill.run.step([&] {
                // With a list's rows the store places them and lays the pages out first: a long
                // list's store is the longest wait of all, and a stop ends it at once.
                officeCallWithTurns(QStringLiteral("store"), fill.doc,
                                    {{QStringLiteral("url"), target.temporaryUrl()},
                                     {QStringLiteral("filter"), writerFilterFor(target.target())}},
                                    fill.gathered);
                RuntimeError error;
                if (!target.commit(&error)) throw RuntimeException(error);
            });
            fill.progress.reset();
            if (fill.run.errors() > 0) {
                showMessage(
                    msgText(QStringLiteral(
                                "Fehler beim Speichern des OpenOffice/Staroffice Writer Dokumentes '$0'! "
                                "Möglicherweise ist die Datei bereits geöffnet oder der Dateiname ist "
                                "ungültig."),
                            {targetPath}),
                    msgCritical);
            } else {
                stored = true;
                if (print) {
                    fill.run.step([&] {
                        officeCallWithTurns(QStringLiteral("print"), fill.doc,
                                            {{QStringLiteral("printer"), printerName}});
                    });
                    Wait(2000);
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
    // The document goes whether or not the office ran before: it was made for this call only.
    try {
        fill.call(QStringLiteral("close"));
    } catch (const office::OfficeError&) {
    }
    return stored && fill.run.errors() == 0;
}

} // namespace kivra
