// Each kind of value through every path that shows, prints or exports it: the delivered print
// list, the grid printer, the delivered CSV report and the Text, HTML, Excel, dBase and Access
// exports, each read back by another program's plain means (pdftotext, python's csv, zip and XML,
// Debian's dbfread and sqlite3).

#include "ReportRunFixture.h"
#include "support/ExportAnswers.h"
#include "support/ReadBack.h"

#include "common/comDatabaseHandles.h"
#include "common/comMessage.h"
#include "platform/dao/Dao.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "platform/printer/Printers.h"
#include "printing/comTDBGridPrinter.h"
#include "selection/comExport.h"
#include "shell/kivMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace kivra::test {
namespace {

// The lines of a printed PDF as pdftotext lays them out, blanks between words made one.
QStringList printedLines(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QStringList lines;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        lines << line.simplified().replace(blanks, QStringLiteral(" "));
    return lines;
}

QString lineStarting(const QStringList& lines, const QString& start) {
    for (const QString& line : lines)
        if (line.startsWith(start + QLatin1Char(' ')) || line == start) return line;
    return QStringLiteral("<keine Zeile>");
}

double day(int y, int m, int d) {
    return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

const QString kAbsent = QStringLiteral("<fehlt>");

class ValuePaths : public ReportRunFixture {
protected:
    void SetUp() override {
        ReportRunFixture::SetUp();
        printer::installTestPrinters({{QStringLiteral("Laser"), pdf}});
        save(QStringLiteral("DrucklistenEinstellungen"), QStringLiteral("SofortDrucken"),
             QStringLiteral("1"));
        save(QStringLiteral("DrucklistenEinstellungen"), QStringLiteral("Drucker"), QStringLiteral("Laser"));
        folder = test::dataFolder() + QStringLiteral("/export/");
        QDir().mkpath(folder);
    }
    void TearDown() override {
        printer::removeTestPrinters();
        ReportRunFixture::TearDown();
    }

    static void person(int key, const QString& name, const QList<QPair<QString, Variant>>& values) {
        QStringList columns{QStringLiteral("KEY"), QStringLiteral("NAME")};
        dao::Params params{Variant(key), Variant(name)};
        QStringList marks{QStringLiteral("?"), QStringLiteral("?")};
        for (const auto& v : values) {
            columns << v.first;
            params << v.second;
            marks << QStringLiteral("?");
        }
        mandantDatabase->Execute(QStringLiteral("INSERT INTO PERSONEN (%1) VALUES (%2)")
                                     .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                 params, dao::dbFailOnError);
    }

    // Exports every person with every field the dialog proposes; the last word.
    QString exportAll(const QString& format, const QString& path) {
        ScriptedAnswerer answers;
        answers.then(chooseFields(format)).then(choosePath(path)).answer(ansYes);
        if (format.startsWith(QLatin1String("Access"))) answers.then(type(QStringLiteral("Export")));
        answers.answer(ansOK);
        dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
            QStringLiteral("SELECT * FROM PERSONEN ORDER BY KEY"), dao::dbOpenDynaset);
        comExportDoExport(rs, nullptr, QStringLiteral("Personen"));
        return answers.texts().isEmpty() ? QString() : answers.texts().last();
    }

    const QString pdf = test::dataFolder() + QStringLiteral("/laser.pdf");
    QString folder;
};

} // namespace

// Every person saved through the sheet carries a time in CHANGED. The print list and the grid
// printer print each date as the list shows it and a number without a value as nothing; the CSV
// report quotes what holds its separator or a line break and writes every character; each export
// writes each value whole or leaves its row out and says so.
TEST_F(ValuePaths, EachKindOfValueGoesWholeThroughEveryPrintReportAndExport) {
    const QString b77(77, QLatin1Char('b'));
    const QString m300(300, QLatin1Char('m'));
    const QString f255 = QString(254, QLatin1Char('f')) + QStringLiteral("!");
    const QString ae16k(16384, QChar(0xE4));
    const QString nul = QStringLiteral("Ab") + QChar(0) + QStringLiteral("cd");
    const QString lodz = QStringLiteral("Łódź 😀");
    const QString lines2 = QStringLiteral("Zeile 1\r\nZeile 2");
    using V = QList<QPair<QString, Variant>>;
    person(10, QStringLiteral("Alt"),
           V{{"GEBURTSTAG", Variant::fromDate(day(1700, 2, 16))}, {"KIVRATIEFE", Variant(-5)}});
    person(11, QStringLiteral("Mittel"),
           V{{"GEBURTSTAG", Variant::fromDate(day(1850, 3, 11))}, {"KIVRATIEFE", Variant(-7)}});
    person(12, QStringLiteral("Silvester"),
           V{{"GEBURTSTAG", Variant::fromDate(1)}, {"KIVRATIEFE", Variant(3)}});
    person(13, QStringLiteral("Epoche"), V{{"GEBURTSTAG", Variant::fromDate(0)}});
    person(14, QStringLiteral("Neu"),
           V{{"GEBURTSTAG", Variant::fromDate(day(1980, 5, 17))},
             {"BERUF", Variant(b77)},
             {"FELD01", Variant(f255)}});
    person(15, QStringLiteral("Meier; Schulz"), V{{"VORNAME", Variant(lodz)}, {"WOHNORT", Variant(lines2)}});
    person(16, QStringLiteral("Nul"), V{{"WOHNORT", Variant(nul)}});
    person(17, QStringLiteral("Lang"), V{{"MEMO", Variant(m300)}});
    person(18, QStringLiteral("Rand"), V{{"ZUSATZ", Variant(QStringLiteral("Rand "))}});
    person(19, QStringLiteral("Umlaut"), V{{"MEMO", Variant(ae16k)}});
    // A quote inside a value, and a text that reads like the workbook's own escape of a character.
    person(20, QStringLiteral("Zitat"),
           V{{"VORNAME", Variant(QStringLiteral("Anna \"Anni\""))},
             {"TELEFON", Variant(QStringLiteral("_x0041_"))}});
    // Saved through the sheet: 14.03.2026 09:15:30.
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET CHANGED = ?"),
                             {Variant::fromDate(day(2026, 3, 14) + (9 * 3600 + 15 * 60 + 30) / 86400.0)},
                             dao::dbFailOnError);

    // ---- paper: the delivered "Personenliste" and the grid printer -------------------------
    main->fillPrintListMenu(QStringLiteral("Person"));
    click(QStringLiteral("Person_Drucken_Liste"), 1);
    const QStringList listed = printedLines(pdf);
    QFile::remove(pdf);
    {
        dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
            QStringLiteral("SELECT * FROM PERSONEN ORDER BY KEY"), dao::dbOpenDynaset);
        RecordsetTableModel rows;
        rows.setRecordset(rs);
        KivGridView grid;
        grid.setRows(&rows);
        const auto column = [](const char* field, const char* format) {
            KivGridColumn c;
            c.caption = c.dataField = QString::fromLatin1(field);
            c.numberFormat = QString::fromLatin1(format);
            c.width = 1500;
            return c;
        };
        grid.addColumn(column("NAME", ""));
        grid.addColumn(column("GEBURTSTAG", "dd.mm.yyyy"));
        grid.addColumn(column("KIVRATIEFE", ""));
        grid.addColumn(column("CHANGED", ""));
        printGridRecordset(QStringLiteral("Personen"), &grid, rs, nullptr);
    }
    const QStringList gridLines = printedLines(pdf);
    const struct {
        const char* name;
        const char* listLine; // the print list's line of the person (NAME VORNAME GEBURTSTAG WOHNORT)
        const char* gridLine; // the grid printer's (NAME GEBURTSTAG KIVRATIEFE CHANGED)
    } paper[] = {
        {"Alt", "Alt 16.02.1700", "Alt 16.02.1700 -5 14.03.2026 09:15:30"},
        {"Mittel", "Mittel 11.03.1850", "Mittel 11.03.1850 -7 14.03.2026 09:15:30"},
        {"Silvester", "Silvester 31.12.1899", "Silvester 31.12.1899 3 14.03.2026 09:15:30"},
        {"Epoche", "Epoche 30.12.1899", "Epoche 30.12.1899 14.03.2026 09:15:30"},
        {"Neu", "Neu 17.05.1980", "Neu 17.05.1980 14.03.2026 09:15:30"},
        {"Rand", "Rand", "Rand 14.03.2026 09:15:30"},
    };
    for (const auto& p : paper) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(lineStarting(listed, QString::fromUtf8(p.name)), QString::fromUtf8(p.listLine));
        EXPECT_EQ(lineStarting(gridLines, QString::fromUtf8(p.name)), QString::fromUtf8(p.gridLine));
    }
    // A "|" or ";" inside a value stays in its cell.
    EXPECT_TRUE(lineStarting(listed, QStringLiteral("Meier; Schulz"))
                    .startsWith(QStringLiteral("Meier; Schulz Łódź")));

    // ---- files ---------------------------------------------------------------------------
    EXPECT_EQ(run(QStringLiteral("Person"), 2), QString());
    const QString csvPath = reportFolder() + QStringLiteral("/Personenliste.csv");
    const struct {
        const char* format; // the export format, or "csv-report" for the delivered report
        const char* reader;
        const char* file;
        QList<int> refused; // the persons whose rows the file leaves out, named in the last word
    } targets[] = {
        {"csv-report", "csv-report", nullptr, {}}, {"Text", "text", "p.txt", {}},
        {"HTML Export", "html", "p.html", {16}},   {"Excel 8.0", "xlsx", "p.xlsx", {}},
        {"dBase III", "dbf", "p3.dbf", {15, 16}},  {"dBase 5.0", "dbf", "p5.dbf", {15, 16}},
        {"FoxPro 2.6", "dbf", "pf.dbf", {15, 16}}, {"Access 2000", "access", "p.mdb", {}},
    };
    // The value each target holds, by the columns' names in the file (dBase cuts them to 8).
    const struct {
        int key;
        const char* field;
        QString csv, text, html, xlsx, dbf, access; // null: not in this target
    } values[] = {
        {10, "GEBURTSTAG", "16.02.1700", "1700-02-16", "1700-02-16", "16.02.1700", "17000216", "-73000"},
        {11, "GEBURTSTAG", "11.03.1850", "1850-03-11", "1850-03-11", "11.03.1850", "18500311", "-18191"},
        {12, "GEBURTSTAG", "31.12.1899", "1899-12-31", "1899-12-31", "31.12.1899", "18991231", "1"},
        {13, "GEBURTSTAG", "30.12.1899", "1899-12-30", "1899-12-30", "30.12.1899", "18991230", "0"},
        {14, "GEBURTSTAG", "17.05.1980", "1980-05-17", "1980-05-17", "29358", "19800517", "29358"},
        {14,
         "CHANGED",
         {},
         "2026-03-14 09:15:30",
         "2026-03-14 09:15:30",
         "46095.385764",
         "14.03.2026 09:15:30",
         "46095.385764"},
        {10, "KIVRATIEFE", {}, "-5", "-5", "-5", "-5", "-5"},
        {13, "KIVRATIEFE", {}, "", "", {}, {}, {}},
        {14, "BERUF", {}, b77, b77, b77, b77, b77},
        {15, "NAME", "Meier; Schulz", "Meier; Schulz", "Meier; Schulz", "Meier; Schulz", {}, "Meier; Schulz"},
        {15, "VORNAME", lodz, lodz, lodz, lodz, {}, lodz},
        {15, "WOHNORT", lines2, lines2, QStringLiteral("Zeile 1\nZeile 2"), lines2, {}, lines2},
        {16, "WOHNORT", nul, nul, {}, nul, {}, nul},
        {14, "FELD01", {}, f255, f255, f255, f255, f255},
        {17, "MEMO", {}, m300, m300, m300, m300, m300},
        {18, "ZUSATZ", {}, "Rand ", "Rand ", "Rand ", "Rand", "Rand "},
        {19, "MEMO", {}, ae16k, ae16k, ae16k, ae16k, ae16k},
        {20, "VORNAME", "Anna \"Anni\"", "Anna \"Anni\"", "Anna \"Anni\"", "Anna \"Anni\"", "Anna \"Anni\"",
         "Anna \"Anni\""},
        {20, "TELEFON", {}, "_x0041_", "_x0041_", "_x0041_", "_x0041_", "_x0041_"},
    };
    const int persons = 14;
    // Each target checked on its own: a fatal failure in one leaves the others to be seen.
    const auto check = [&](const auto& t) {
        const QString format = QString::fromUtf8(t.format);
        SCOPED_TRACE(t.format);
        const bool report = !t.file;
        const QString path = report ? csvPath : folder + QString::fromUtf8(t.file);
        if (!report) {
            const QString word = exportAll(format, path);
            if (t.refused.isEmpty())
                EXPECT_EQ(word, QStringLiteral("Export erfolgreich abgeschlossen!"));
            else
                EXPECT_TRUE(word.startsWith(
                    msgText(QStringLiteral("Der Export ist unvollständig: $0 von $1 "
                                           "Datensätzen wurden nicht übertragen."),
                            {Variant(static_cast<qint32>(t.refused.size())), Variant(persons)})))
                    << word.toStdString();
            // A dBase field pads a text with blanks: the one that ended with a blank is named.
            EXPECT_EQ(word.contains(QStringLiteral("1 Text endet mit Leerzeichen, die die dBase-Datei nicht "
                                                   "behält")),
                      QLatin1String(t.reader) == QLatin1String("dbf"))
                << word.toStdString();
        }
        const ReadBack file = readBack(QString::fromUtf8(t.reader), path);
        ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
        ASSERT_GE(file.rows.size(), 2);
        const bool dbf = QLatin1String(t.reader) == QLatin1String("dbf");
        if (report) EXPECT_TRUE(file.bom);
        const QStringList header = file.rows.first();
        const QString keyName = report ? QStringLiteral("Nummer") : QStringLiteral("KEY");
        const QStringList reportHeader{"Nummer",  "Name",      "Vorname", "Geschlecht",
                                       "Geboren", "Gestorben", "Wohnort"};
        const QStringList reportFields{"KEY",        "NAME",     "VORNAME", "GESCHLECHT",
                                       "GEBURTSTAG", "TODESTAG", "WOHNORT"};
        QMap<int, QStringList> byKey;
        for (const QStringList& row : file.rows.mid(dbf ? 2 : 1)) {
            EXPECT_EQ(row.size(), header.size()) << row.join(QLatin1Char('|')).left(200).toStdString();
            byKey[row.value(header.indexOf(keyName)).toInt()] = row;
        }
        EXPECT_EQ(byKey.size(), persons - t.refused.size());
        for (const int key : t.refused)
            EXPECT_FALSE(byKey.contains(key)) << key;
        for (const auto& v : values) {
            const QString expected = report                                      ? v.csv
                                     : dbf                                       ? v.dbf
                                     : format == "Text"                          ? v.text
                                     : format.startsWith(QLatin1String("HTML"))  ? v.html
                                     : format.startsWith(QLatin1String("Excel")) ? v.xlsx
                                                                                 : v.access;
            if (expected.isNull() || t.refused.contains(v.key)) continue;
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(v.key).arg(QString::fromUtf8(v.field)).toStdString());
            QString column = QString::fromUtf8(v.field);
            if (report) column = reportHeader.value(reportFields.indexOf(column));
            if (dbf) column = column.left(8);
            const int at = header.indexOf(column);
            ASSERT_GE(at, 0) << column.toStdString();
            ASSERT_TRUE(byKey.contains(v.key));
            const QString cell = byKey[v.key].value(at);
            EXPECT_EQ(cell.size(), expected.size());
            EXPECT_EQ(cell.left(100), expected.left(100));
        }
        // The dBase column with times is text in the form the list shows; birthdays stay dates;
        // a memo and a user field longer than a text field are memos.
        if (dbf) {
            EXPECT_EQ(file.rows[1].value(header.indexOf(QStringLiteral("MEMO"))), QStringLiteral("M"));
            EXPECT_EQ(file.rows[1].value(header.indexOf(QStringLiteral("FELD01"))), QStringLiteral("M"));
            EXPECT_EQ(file.rows[1].value(header.indexOf(QStringLiteral("CHANGED"))), QStringLiteral("C"));
            EXPECT_EQ(file.rows[1].value(header.indexOf(QStringLiteral("GEBURTST"))), QStringLiteral("D"));
        }
    };
    for (const auto& t : targets)
        check(t);
}

} // namespace kivra::test
