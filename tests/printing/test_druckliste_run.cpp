// Print lists: the statements the run builds, and the pages the list printer writes to a test
// printer's PDF, read back with pdftotext.

#include "PrintFixture.h"
#include "support/ScriptedAnswerer.h"
#include "support/SlowQuery.h"
#include "support/TestEnv.h"
#include "support/TurnLedger.h"
#include "support/UserFieldColumns.h"

#include "common/comBusyCancelScope.h"
#include "common/comDatabaseHandles.h"
#include "common/comHooks.h"
#include "platform/dao/Dao.h"
#include "platform/printer/PrintJob.h"
#include "printing/comDrucklisten.h"
#include "printing/comPrinterOptionen.h"
#include "printing/comTDBGridPrinter.h"
#include "shell/kivMain.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comProgressIndicatorForm.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kivra;
using namespace kivra::test;

namespace {

// Runs print lists end to end against test printers and compares the resulting PDF text, or just
// the built statements, with expected lines. Each test first stores the rows a run reads: a
// printer definition, persons or a table of its own, query blocks and the list itself. Then run()
// prints and the PDF is read back as words and lines, while listSpec() stops once the statements
// are built. SetUp empties the delivered lists and query blocks, so a test meets only rows it
// stored itself. Messages a run shows are answered by a ScriptedAnswerer that has to exist before
// the run starts.
class DrucklisteRun : public PrintFixture {
protected:
    void SetUp() override {
        PrintFixture::SetUp();
        usePrinters({QStringLiteral("Laser"), QStringLiteral("Tinte")});
        // The first name given to usePrinters writes drucker1.pdf and the second drucker2.pdf, so
        // this is the file of "Laser". Tests that print on "Tinte" build the other path
        // themselves.
        pdf = dataFolder() + QStringLiteral("/drucker1.pdf");
        // The delivered lists and query blocks would answer first.
        globalDatabase->Execute(QStringLiteral("DELETE FROM DRUCKLISTEN"));
        globalDatabase->Execute(QStringLiteral("DELETE FROM RELATIONEN"));
    }

    // A printer definition that prints at once on "Laser" in Arial 12/9/8, portrait.
    static void addDefinition(int key, int lines, int left, int top, int spacing = 3) {
        // Here lines is the number of counted rows a page holds (150 persons at 72 give 72, 72 and
        // 6), while left and top are margins in millimetres. A list uses the definition when its
        // PRINTDEF holds the same key.
        globalDatabase->Execute(
            QStringLiteral("INSERT INTO PRINTDEF (PRINTDEF, NAME, DRUCKER, DRUCKEN, SCHRIFTART, FONTSIZE1, "
                           "FONTSIZE2, FONTSIZE3, BOLD1, BOLD2, BOLD3, UNDERLINE1, UNDERLINE2, UNDERLINE3, "
                           "ZEILEN, RANDLINKS, RANDOBEN, ABSTAND, FORMAT) VALUES (?, 'Test', 'Laser', True, "
                           "'Arial', 12, 9, 8, True, True, False, False, False, False, ?, ?, ?, ?, 1)"),
            {Variant(key), Variant(lines), Variant(left), Variant(top), Variant(spacing)},
            dao::dbFailOnError);
    }

    // A print list of category "Test" over PERSONEN; further columns as pairs of name and value.
    static void addList(int key, const QList<QPair<QString, Variant>>& columns) {
        // The two lists run in parallel: the value at position i belongs to the column at position
        // i. Anything that adds to or replaces in one has to keep the other in step.
        QStringList names{QStringLiteral("LSTKEY"), QStringLiteral("NAME"), QStringLiteral("CATEGORY"),
                          QStringLiteral("TABELLE1")};
        dao::Params values{Variant(key), Variant(QStringLiteral("Testliste")),
                           Variant(QStringLiteral("Test")), Variant(QStringLiteral("PERSONEN"))};
        for (const auto& c : columns) {
            // A column already named has its value replaced, because the INSERT must not name a
            // column twice. That is how list 11 of the statement test turns the default TABELLE1
            // into Null, and how a later pair beats an earlier one. The lookup is case-sensitive,
            // so "tabelle1" would not find "TABELLE1" and would be appended as a second column.
            const int at = names.indexOf(c.first);
            if (at >= 0) {
                values[at] = c.second;
                continue;
            }
            names.append(c.first);
            values.append(c.second);
        }
        // One mark per column lets the values be bound, so filters such as NAME='A' need no
        // doubled quotes. The column names go into the text as they are and have to be valid
        // names.
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks.append(QStringLiteral("?"));
        globalDatabase->Execute(QStringLiteral("INSERT INTO DRUCKLISTEN (") + names.join(QLatin1Char(',')) +
                                    QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) +
                                    QLatin1Char(')'),
                                values, dao::dbFailOnError);
    }

    // Two kinds of rows are stored through this. A main-table row has a select text and no second
    // table; a link row has a second table with key1 and key2 and a Null select. The main-table
    // lookup asks for [select] <> '', which a Null does not meet, so a link row is not taken for a
    // main-table row. An empty table2 is stored as Null.
    static void addRelation(const QString& category, const QString& table1, const QString& table2,
                            const Variant& select, const Variant& from, const Variant& where,
                            const Variant& key1, const Variant& key2) {
        globalDatabase->Execute(
            QStringLiteral(
                "INSERT INTO RELATIONEN (CATEGORY, TABELLE1, TABELLE2, [Select], [From], [where], key1, "
                "key2) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {Variant(category), Variant(table1), table2.isEmpty() ? Variant::null() : Variant(table2), select,
             from, where, key1, key2},
            dao::dbFailOnError);
    }

    // Persons go into mandantDatabase, whereas lists, definitions and query blocks go into
    // globalDatabase. An empty vorname is stored as Null and then prints as an empty cell, so such
    // a person's line holds the name alone.
    static void addPerson(int key, const QString& name, const QString& vorname = QString(),
                          const Variant& vkey = Variant::null()) {
        mandantDatabase->Execute(
            QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, VORNAME, VKEY) VALUES (?, ?, ?, ?)"),
            {Variant(key), Variant(name), vorname.isEmpty() ? Variant::null() : Variant(vorname), vkey},
            dao::dbFailOnError);
    }

    // DKEY is the document's own number and KEY holds the person it belongs to; the link rows
    // compare against KEY.
    static void addDocument(int dkey, int key, const QString& file) {
        mandantDatabase->Execute(
            QStringLiteral("INSERT INTO DOKUMENTE (DKEY, KEY, FILENAME) VALUES (?, ?, ?)"),
            {Variant(dkey), Variant(key), Variant(file)}, dao::dbFailOnError);
    }

    // The job of the list, with the statements the run built; empty name when nothing prints.
    static drucklisteSpec listSpec(int key, const QString& extraWhere = QString(),
                                   const QString& category = QStringLiteral("Test")) {
        // When makeDrucklisteSpec refuses the list, an empty job comes back, so a half-filled one
        // cannot be mistaken for a result. The name it hands out is dropped; a test that needs the
        // yes or no calls makeDrucklisteSpec itself.
        QString name;
        drucklisteSpec job;
        if (!makeDrucklisteSpec(category, key, extraWhere, name, job)) return drucklisteSpec();
        return job;
    }

    // Goes the whole way from the stored list to the finished document, including the printer
    // dialog when the definition does not print at once. The document is complete on return, so
    // callers read the PDF straight away.
    static void run(int key, const QString& extraWhere = QString(),
                    const QString& category = QStringLiteral("Test")) {
        QString cat = category;
        qint32 lstkey = key;
        runDruckliste(cat, lstkey, extraWhere);
    }

    // The data lines of a page: the lines below the heading line, without the page line.
    static QStringList pageTexts(const QList<PdfWord>& words, int page) {
        // Each line of the page is returned, title and column headings included. On page 1 callers
        // therefore take mid(2) to reach the data; from page 2 on the page line stands in front of
        // the title as well.
        QStringList texts;
        for (const PdfLine& l : pdfLines(words, page))
            texts.append(l.text);
        return texts;
    }

    QString pdf;
};

// The entries of felder1, header1 and format1 belong together by position, separated by bars.
// PRINTDEF 1 means a test that prints with these columns adds definition 1 first.
const QList<QPair<QString, Variant>> nameColumns{
    {QStringLiteral("felder1"), Variant(QStringLiteral("NAME|VORNAME"))},
    {QStringLiteral("header1"), Variant(QStringLiteral("Name|Vorname"))},
    {QStringLiteral("format1"), Variant(QStringLiteral("20|20"))},
    {QStringLiteral("PRINTDEF"), Variant(1)}};

// The extra pairs go to the end, and addList lets the later pair of a name win, so a test can
// override format1 without repeating the rest. The first argument is a copy, which leaves
// nameColumns as it was.
QList<QPair<QString, Variant>> with(QList<QPair<QString, Variant>> columns,
                                    const QList<QPair<QString, Variant>>& more) {
    columns.append(more);
    return columns;
}

} // namespace

// Nothing is printed here: no printer definition is stored, and the statements are compared as
// text without being run. That allows blocks which no database would accept.
TEST_F(DrucklisteRun, TheRunBuildsTheMainAndDetailStatementsFromTheListAndItsQueryBlocks) {
    const Variant null = Variant::null();
    // The condition KIVRAUM<>0 is the fixed one of category "Test". It shows up in the statement
    // only when the list brings no filter of its own.
    addRelation(QStringLiteral("Test"), QStringLiteral("PERSONEN"), QString(), QStringLiteral("*"), null,
                QStringLiteral("KIVRAUM<>0"), null, null);
    // The select text carries its own FROM and WHERE and ends inside an open parenthesis. The
    // builder still adds " FROM PERSONEN" behind it and then, having met the word WHERE, " AND
    // (KEY<10)" instead of a second WHERE.
    addRelation(QStringLiteral("Sub"), QStringLiteral("PERSONEN"), QString(),
                QStringLiteral("* FROM PERSONEN AS P WHERE P.KEY IN (SELECT KEY"), null, null, null, null);
    // Both link rows stand under "Andere" although the lists that need them are asked for under
    // "Test": the link between two tables is looked up by the tables, not by the category.
    addRelation(QStringLiteral("Andere"), QStringLiteral("PERSONEN"), QStringLiteral("DOKUMENTE"), null, null,
                null, QStringLiteral("KEY"), QStringLiteral("KEY"));
    addRelation(QStringLiteral("Andere"), QStringLiteral("PERSONEN"), QStringLiteral("BEZIEHUNGEN"), null,
                null, null, QStringLiteral("KEY"), QStringLiteral("VKEY"));
    const auto order = [](const QString& o) {
        return QPair<QString, Variant>{QStringLiteral("ORDER1"), Variant(o)};
    };
    const auto filter = [](const QString& f) {
        return QPair<QString, Variant>{QStringLiteral("FILTER"), Variant(f)};
    };
    // Lists 1 to 4 differ only in the sort text. A bare column gets the main table in front
    // (PERSONEN.NAME); one with a direction, a table prefix or a function call is taken over
    // unchanged.
    addList(1, {order(QStringLiteral("NAME"))});
    addList(2, {order(QStringLiteral("NAME DESC"))});
    addList(3, {order(QStringLiteral("P.NAME"))});
    addList(4, {order(QStringLiteral("Len(NAME)"))});
    addList(5, {filter(QStringLiteral("NAME='A' OR NAME='B'"))});
    // Counting "Filter:Alle" from 1, the ninth character is the first l, so the name looked up is
    // "lle". The FILTER row below is stored under that name on purpose; with a blank after the
    // colon the name would be "Alle".
    addList(6, {filter(QStringLiteral("Filter:Alle")), order(QStringLiteral("NAME"))});
    // No stored filter is called "Keiner". The statement then has no condition at all: the fixed
    // KIVRAUM<>0 does not come back in place of the filter that was not found.
    addList(7, {filter(QStringLiteral("Filter: Keiner"))});
    addList(8, {{QStringLiteral("TABELLE2"), Variant(QStringLiteral("DOKUMENTE"))},
                {QStringLiteral("ORDER2"), Variant(QStringLiteral("DKEY DESC"))},
                {QStringLiteral("felder2"), Variant(QStringLiteral("FILENAME"))},
                {QStringLiteral("SUMMEN"), Variant(true)},
                {QStringLiteral("PRINTDEF"), Variant(4)}});
    addList(9, {{QStringLiteral("TABELLE2"), Variant(QStringLiteral("BEZIEHUNGEN"))},
                {QStringLiteral("ORDER2"), Variant(QStringLiteral("NAME"))}});
    addList(10, {{QStringLiteral("TABELLE2"), Variant(QStringLiteral("ADRESSEN"))}});
    addList(11, {{QStringLiteral("TABELLE1"), null}});
    globalDatabase->Execute(QStringLiteral("INSERT INTO FILTER (FIKEY, TABLENAME, AUSWAHL, [WHERE]) VALUES "
                                           "(1, 'PERSONEN', 'lle', 'NAME LIKE ''A*''')"),
                            dao::dbFailOnError);
    QStringList asked;
    // The hook notes what it is asked and answers with an empty text. It holds a reference to the
    // local list, so it has to be removed before the test returns. The test uses EXPECT
    // throughout, since a failing ASSERT would leave before the line that resets the hook.
    hooks().relationSQL = [&asked](const QString& relation, int mode) {
        asked.append(relation + QLatin1Char('/') + QString::number(mode));
        return QString();
    };

    struct Case {
        QString category;
        int key;
        QString extra;
        QString statement;
    };
    const QString p = QStringLiteral("SELECT * FROM PERSONEN");
    // The lists are all stored under "Test", yet other categories find them: the list is looked up
    // by key, and the category selects the query block. Without a main-table row even the list's
    // own filter is dropped, as list 5 under "Ohne" shows. The category "O'Neil" has a quote that
    // must not break the lookup of its row.
    const QList<Case> cases{
        // Without a main-table row of the category: every column and row, no condition.
        {QStringLiteral("Ohne"), 1, QString(), p + QStringLiteral(" ORDER BY PERSONEN.NAME")},
        {QStringLiteral("Ohne"), 5, QString(), p},
        {QStringLiteral("Ohne"), 1, QStringLiteral("KEY<10"),
         p + QStringLiteral(" WHERE (KEY<10) ORDER BY PERSONEN.NAME")},
        // The row's fixed condition when the list has no filter choice.
        {QStringLiteral("Test"), 1, QString(),
         p + QStringLiteral(" WHERE KIVRAUM<>0 ORDER BY PERSONEN.NAME")},
        {QStringLiteral("Test"), 2, QString(), p + QStringLiteral(" WHERE KIVRAUM<>0 ORDER BY NAME DESC")},
        {QStringLiteral("Test"), 3, QString(), p + QStringLiteral(" WHERE KIVRAUM<>0 ORDER BY P.NAME")},
        {QStringLiteral("Test"), 4, QString(), p + QStringLiteral(" WHERE KIVRAUM<>0 ORDER BY Len(NAME)")},
        // A literal filter replaces the fixed condition; an extra condition stays outside its OR.
        {QStringLiteral("Test"), 5, QString(), p + QStringLiteral(" WHERE NAME='A' OR NAME='B'")},
        {QStringLiteral("Test"), 5, QStringLiteral("KEY<10"),
         p + QStringLiteral(" WHERE (NAME='A' OR NAME='B') AND (KEY<10)")},
        // A stored filter is found by the name from the ninth character on.
        {QStringLiteral("Test"), 6, QString(),
         p + QStringLiteral(" WHERE NAME LIKE 'A*' ORDER BY PERSONEN.NAME")},
        {QStringLiteral("Test"), 7, QString(), p},
        // "WHERE" in capitals anywhere joins the extra condition with AND.
        {QStringLiteral("Sub"), 1, QStringLiteral("KEY<10"),
         QStringLiteral(
             "SELECT * FROM PERSONEN AS P WHERE P.KEY IN (SELECT KEY FROM PERSONEN AND (KEY<10) ORDER BY "
             "PERSONEN.NAME")},
        {QStringLiteral("O'Neil"), 1, QString(), p + QStringLiteral(" ORDER BY PERSONEN.NAME")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listSpec(c.key, c.extra, c.category).main.statement, c.statement)
            << c.category.toStdString() << c.key;

    // A link row of another category serves; the detail level gets its own columns.
    const drucklisteSpec documents = listSpec(8);
    // The left side is key2, a column or expression over the detail table; the right side is key1
    // in brackets, standing for the value of the current main row. The statement is thus built
    // once and completed for each row while printing.
    EXPECT_EQ(documents.detail.statement,
              QStringLiteral("SELECT * FROM DOKUMENTE WHERE KEY=[KEY] ORDER BY DKEY DESC"));
    // The field last has two meanings: at the detail level it names the main column that supplies
    // the link value, at the main level it says with "Ja" or "Nein" whether a sum row is wanted.
    EXPECT_EQ(documents.detail.last, QStringLiteral("KEY"));
    EXPECT_EQ(documents.detail.fields, QStringLiteral("FILENAME"));
    EXPECT_EQ(documents.main.last, QStringLiteral("Ja"));
    EXPECT_EQ(documents.main.printdef, QStringLiteral("4"));
    EXPECT_EQ(listSpec(1).main.last, QStringLiteral("Nein"));
    // The relation list asks the product, whose empty answer leaves the sort part alone.
    EXPECT_EQ(listSpec(9).detail.statement, QStringLiteral(" ORDER BY NAME"));
    // The exact list also proves that the hook was asked once: none of the statements built before
    // went through it. The name is passed as "Beziehungen" although the list stores it in
    // capitals.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Beziehungen/0")});
    // Without a link row there is no detail level; without a row or a main table nothing prints.
    EXPECT_EQ(listSpec(10).detail.statement, QString());
    QString name;
    drucklisteSpec job;
    // List 11 exists but has a Null main table; list 99 does not exist. Both have to be refused by
    // the return value, not by an empty statement.
    EXPECT_FALSE(makeDrucklisteSpec(QStringLiteral("Test"), 11, QString(), name, job));
    EXPECT_FALSE(makeDrucklisteSpec(QStringLiteral("Test"), 99, QString(), name, job));
    hooks().relationSQL = nullptr;
}

TEST_F(DrucklisteRun, ColumnsShareTheWidthByWeightAndDetailsByPercentage) {
    // The widths are 26, 50 and 26 percent of 200, where the plain shares would be 50, 100 and 50.
    // The columns can therefore add up to a little more than the width, here 204.
    EXPECT_EQ(listLayout(QStringLiteral("10|20|10"), 200), QStringLiteral("52|100|52"));
    // The alignment marks > and ^ are carried into the result and do not count as part of the
    // weight. A weight that is no number gets the width 0 and takes nothing from the others.
    EXPECT_EQ(listLayout(QStringLiteral(">10|^20|x"), 200), QStringLiteral(">68|^134|0"));
    // When the weights add up to nothing there is no layout, and the empty result is what makes a
    // list print nothing at all, as with "0|0" further down.
    EXPECT_EQ(listLayout(QStringLiteral("0|>"), 200), QString());
    // Detail widths are percentages of the width and are not scaled to fill it: 50 and 30 of 200
    // give 100 and 60, leaving the rest free.
    EXPECT_EQ(detailListLayout(QStringLiteral("50|>30"), 200), QStringLiteral("100|>60"));
    const struct {
        QString text;
        double number;
    } numbers[] = {{QStringLiteral("1.234,50"), 1234.5},
                   {QStringLiteral("-0,25 x"), -0.25},
                   {QStringLiteral(""), 0},
                   {QStringLiteral("Anz.: 3"), 0},
                   {QStringLiteral("12abc"), 12}};
    // Points group thousands and the comma starts the decimals. Reading stops at the first
    // character that does not belong to the number, so "12abc" is 12, while "Anz.: 3" starts with
    // a letter and gives 0.
    for (const auto& n : numbers)
        EXPECT_DOUBLE_EQ(parseNumber(n.text), n.number) << n.text.toStdString();

    // Printed, the columns of 10|20|10 with a left margin of 5 mm start at 5, 57 and 157 mm.
    addDefinition(1, 72, 5, 10);
    addPerson(1, QStringLiteral("Abel"), QStringLiteral("Anna"));
    addList(1, {{QStringLiteral("felder1"), Variant(QStringLiteral("NAME|VORNAME|KEY"))},
                {QStringLiteral("header1"), Variant(QStringLiteral("Nachname|Rufname|Nummer"))},
                {QStringLiteral("format1"), Variant(QStringLiteral("10|20|10"))},
                {QStringLiteral("PRINTDEF"), Variant(1)}});
    run(1);
    const QList<PdfWord> words = pdfWords(pdf);
    // The map keeps one position per word, the last one read, so the headings and values of this
    // list are chosen to be different words. The start positions follow from the layout above: 5 +
    // 52 = 57 and 57 + 100 = 157.
    QMap<QString, double> left;
    for (const PdfWord& w : words)
        left[w.text] = w.left;
    EXPECT_NEAR(left.value(QStringLiteral("Nachname")), 5, 0.8);
    EXPECT_NEAR(left.value(QStringLiteral("Abel")), 5, 0.8);
    EXPECT_NEAR(left.value(QStringLiteral("Rufname")), 57, 0.8);
    EXPECT_NEAR(left.value(QStringLiteral("Anna")), 57, 0.8);
    EXPECT_NEAR(left.value(QStringLiteral("Nummer")), 157, 0.8);
}

TEST_F(DrucklisteRun, ValuesPrintInTheirGermanFormByType) {
    mandantDatabase->Execute(
        QStringLiteral("CREATE TABLE WERTE (D DOUBLE, C CURRENCY, I SHORT, L LONG, DT DATETIME, "
                       "B BIT, T TEXT(20), S SINGLE)"));
    // Dates are stored as days counted from 30.12.1899 with the time as a fraction: 40000.5 is
    // 06.07.2009 at noon.
    mandantDatabase->Execute(
        QStringLiteral("INSERT INTO WERTE VALUES (1234.5, 2.5, 7, -12345, 40000.5, True, "
                       "'Text', 1.5)"));
    mandantDatabase->Execute(
        QStringLiteral("INSERT INTO WERTE VALUES (Null, Null, Null, Null, 0.25, False, Null, "
                       "Null)"));
    mandantDatabase->Execute(QStringLiteral("INSERT INTO WERTE (DT, B) VALUES (1, Null)"));
    mandantDatabase->Execute(QStringLiteral("INSERT INTO WERTE (DT) VALUES (-3)"));
    // Both years lie before the day count starts, so the numbers are negative. The row also shows
    // that a number between 0 and -1 keeps its sign (-0,50) and that a stored 0 prints, unlike a
    // missing value.
    mandantDatabase->Execute(QStringLiteral("INSERT INTO WERTE (DT, D, L) VALUES (-73000, -0.5, 0)"));
    // Before the start of the count the fraction still runs forward from midnight: -18191.75 is
    // day -18191 at 18:00, which is 11.03.1850. Reading it as a plain sum would give 10.03.1850 at
    // 06:00.
    mandantDatabase->Execute(QStringLiteral("INSERT INTO WERTE (DT) VALUES (-18191.75)"));
    mandantDatabase->Execute(QStringLiteral("INSERT INTO WERTE (DT) VALUES (0)"));
    // The rows are compared by position and the query names no order, so the inserts above and the
    // expected rows below have to be kept in the same sequence.
    dao::RecordsetPtr rs =
        mandantDatabase->OpenRecordset(QStringLiteral("SELECT * FROM WERTE"), dao::dbOpenSnapshot);
    const QStringList columns{"D", "C", "I", "L", "DT", "B", "T", "S"};
    // Every date prints as the day it is, with its time when it has one; a number without a
    // value prints nothing, a 0 stored prints as 0.
    const QList<QStringList> expected{
        {"1.234,50", "2,50", "7", "-12345", "06.07.2009 12:00:00", "Ja", "Text", "1,5"},
        {"", "", "", "", "30.12.1899 06:00:00", "Nein", "", ""},
        {"", "", "", "", "31.12.1899", "Nein", "", ""},
        {"", "", "", "", "27.12.1899", "Nein", "", ""},
        {"-0,50", "", "", "0", "16.02.1700", "Nein", "", ""},
        {"", "", "", "", "11.03.1850 18:00:00", "Nein", "", ""},
        {"", "", "", "", "30.12.1899", "Nein", "", ""},
    };
    // Only the first two rows are checked as numbers: one with values, one with Nulls. A yes
    // counts as 1, while dates and texts count as 0. The SINGLE column is expected to add 0 as
    // well, although its 1.5 prints as 1,5.
    const QList<QList<double>> sums{{1234.5, 2.5, 7, -12345, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
    for (int row = 0; row < expected.size(); ++row, rs->MoveNext()) {
        for (int c = 0; c < columns.size(); ++c) {
            EXPECT_EQ(fieldToText(rs->Fields(columns[c])), expected[row][c])
                << row << " " << columns[c].toStdString();
            if (row < sums.size()) {
                EXPECT_DOUBLE_EQ(fieldToNumber(rs->Fields(columns[c])), sums[row][c]);
            }
        }
    }
}

// The sum row adds the numbers as they are stored and formats the total once: a negative sum
// stands as one, many small amounts add up to what they make, a row without a number adds
// nothing and prints nothing.
TEST_F(DrucklisteRun, TheSumRowShowsTheTotalOfTheStoredNumbers) {
    addDefinition(1, 72, 15, 10);
    mandantDatabase->Execute(QStringLiteral("CREATE TABLE WERTE (K LONG, NAME TEXT(20), D DOUBLE)"));
    addList(1, {{QStringLiteral("TABELLE1"), Variant(QStringLiteral("WERTE"))},
                {QStringLiteral("felder1"), Variant(QStringLiteral("NAME|D"))},
                {QStringLiteral("header1"), Variant(QStringLiteral("Name|Wert"))},
                {QStringLiteral("format1"), Variant(QStringLiteral("20|>20"))},
                {QStringLiteral("ORDER1"), Variant(QStringLiteral("K"))},
                {QStringLiteral("SUMMEN"), Variant(true)},
                {QStringLiteral("PRINTDEF"), Variant(1)}});
    // The third case tells the two ways of adding apart: 0.004 three times is 0.012 and prints as
    // 0,01, whereas adding the printed cells would give 0,00. In the last case the row without a
    // number leaves its cell empty but is still counted in "Anz.: 2".
    const struct {
        QList<Variant> values;
        QStringList rows;
        const char* sum;
    } cases[] = {
        {{Variant(-5), Variant(-7), Variant(3)}, {"w1 -5,00", "w2 -7,00", "w3 3,00"}, "Anz.: 3 -9,00"},
        {{Variant(-5), Variant(5)}, {"w1 -5,00", "w2 5,00"}, "Anz.: 2 0,00"},
        {{Variant(0.004), Variant(0.004), Variant(0.004)}, {"w1 0,00", "w2 0,00", "w3 0,00"}, "Anz.: 3 0,01"},
        {{Variant::null(), Variant(2.5)}, {"w1", "w2 2,50"}, "Anz.: 2 2,50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        mandantDatabase->Execute(QStringLiteral("DELETE FROM WERTE"));
        for (int i = 0; i < c.values.size(); ++i)
            mandantDatabase->Execute(QStringLiteral("INSERT INTO WERTE VALUES (?, ?, ?)"),
                                     {Variant(i + 1), Variant(QStringLiteral("w%1").arg(i + 1)), c.values[i]},
                                     dao::dbFailOnError);
        // Without this a run that wrote nothing would be judged by the file of the case before.
        QFile::remove(pdf);
        run(1);
        const QStringList lines = pageTexts(pdfWords(pdf), 1);
        // Comparing everything below title and headings, sum row included, also catches a line too
        // many.
        EXPECT_EQ(lines.mid(2), c.rows + QStringList{QString::fromUtf8(c.sum)});
    }
}

// A print list sorted by a user field orders its persons by the field's own reader, what reads
// as nothing first, and its sum row adds a number field's texts as the numbers they are, with
// the decimals they have (0,1 + 0,2 is 0,30, not a binary fraction's tail, and a number of
// twenty digits keeps them all); a date has no sum.
TEST_F(DrucklisteRun, AUserFieldSortsAndSumsAsItsKind) {
    addDefinition(1, 72, 15, 10);
    // The persons and the expectations in userFieldColumns() come from the same shared source, so
    // a change to those values has to be made there and not in this test.
    storeUserFieldPersons(mandantDatabase);
    for (const UserFieldColumn& c : userFieldColumns())
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(std::string(c.field) + (descending ? " DESC" : ""));
            // Each pass stores its list under key 1 again, so the one of the pass before has to go
            // first.
            globalDatabase->Execute(QStringLiteral("DELETE FROM DRUCKLISTEN"));
            const QString field = QLatin1String(c.field);
            addList(
                1, {{QStringLiteral("felder1"), Variant(QStringLiteral("NAME|") + field)},
                    {QStringLiteral("header1"), Variant(QStringLiteral("Name|Wert"))},
                    {QStringLiteral("format1"), Variant(QStringLiteral("20|>20"))},
                    {QStringLiteral("ORDER1"), Variant(descending ? field + QStringLiteral(" DESC") : field)},
                    {QStringLiteral("SUMMEN"), Variant(true)},
                    {QStringLiteral("PRINTDEF"), Variant(1)}});
            QFile::remove(pdf);
            run(1);
            const QStringList lines = pageTexts(pdfWords(pdf), 1);
            // The 3 stands for the title, the column headings and the sum row. The check has to be
            // an ASSERT because the lines are split by these counts below; it also means that all
            // persons fit on the first page.
            ASSERT_EQ(lines.size(), 3 + int(userFieldPersons().size()));
            QStringList order;
            for (const QString& line : lines.mid(2, int(userFieldPersons().size())))
                order << line.section(QLatin1Char(' '), 0, 0);
            // The expected names are kept in ascending order and turned round for DESC. Names
            // whose text reads as nothing stand in front when ascending and move behind the
            // readable ones when descending, so the place where they begin depends on the
            // direction.
            QStringList readable = c.ascending;
            if (descending) std::reverse(readable.begin(), readable.end());
            const qsizetype unreadAt = descending ? readable.size() : 0;
            QStringList unread = order.mid(unreadAt, c.unread.size());
            // Nothing fixes the order of the unreadable ones among themselves, so they are sorted
            // before the comparison; c.unread has to be kept in sorted order for the same reason.
            unread.sort();
            EXPECT_EQ(unread, c.unread);
            EXPECT_EQ(order.mid(descending ? 0 : c.unread.size(), readable.size()), readable);
            // A kind that has no sum, such as a date, has a null c.sum, and the line must then end
            // after the count.
            EXPECT_EQ(lines.last(), QStringLiteral("Anz.: %1").arg(userFieldPersons().size()) +
                                        (c.sum ? QStringLiteral(" ") + QString::fromUtf8(c.sum) : QString()));
        }
}

// A number field's texts another tool stored whose total the sum row cannot print to its last
// decimal (past every double, or beyond the digits a double holds) are summed to no other
// digits: the cell says so; what it holds exactly it prints.
TEST_F(DrucklisteRun, AUserFieldsSumNeverPrintsOtherDigits) {
    addDefinition(1, 72, 15, 10);
    storeUserFieldPersons(mandantDatabase);
    // The persons of the shared set are removed again because each case stores its own.
    mandantDatabase->Execute(QStringLiteral("DELETE FROM PERSONEN"));
    addList(1, {{QStringLiteral("felder1"), Variant(QStringLiteral("NAME|FELD04"))},
                {QStringLiteral("header1"), Variant(QStringLiteral("Name|Wert"))},
                {QStringLiteral("format1"), Variant(QStringLiteral("20|>30"))},
                {QStringLiteral("ORDER1"), Variant(QStringLiteral("NAME"))},
                {QStringLiteral("SUMMEN"), Variant(true)},
                {QStringLiteral("PRINTDEF"), Variant(1)}});
    // Twice 1e308 is 2e308, more than a double can hold, so words replace the number. The second
    // and third totals have more digits than a double keeps and still print in full. The last
    // reads the grouping points and keeps three decimals: 505 + 1 thousandths make ,506. Totals
    // with fewer than two decimals are filled up, as in ,00.
    const struct {
        QStringList stored;
        const char* sum;
    } cases[] = {
        {{QStringLiteral("1e308"), QStringLiteral("1e308")}, "zu viele Stellen"},
        {{QStringLiteral("12345678901234567891"), QStringLiteral("0")}, "12.345.678.901.234.567.891,00"},
        {{QStringLiteral("0,1234567890123456789"), QStringLiteral("0")}, "0,1234567890123456789"},
        {{QStringLiteral("1.250.000.000,505"), QStringLiteral("0,001")}, "1.250.000.000,506"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.join(QLatin1Char(' ')).toStdString());
        mandantDatabase->Execute(QStringLiteral("DELETE FROM PERSONEN"));
        for (int i = 0; i < c.stored.size(); ++i) {
            addPerson(i + 1, QStringLiteral("N%1").arg(i + 1));
            // The field holds text, so the number is stored exactly as written, with its points
            // and comma. addPerson does not fill this column, hence the second statement.
            mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET FELD04 = ? WHERE KEY = ?"),
                                     {Variant(c.stored.at(i)), Variant(i + 1)}, dao::dbFailOnError);
        }
        QFile::remove(pdf);
        run(1);
        const QStringList lines = pageTexts(pdfWords(pdf), 1);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), QStringLiteral("Anz.: %1 ").arg(c.stored.size()) + QString::fromUtf8(c.sum));
    }
}

TEST_F(DrucklisteRun, PagesHoldTheirLinesAndRepeatTheHeaderUnderAPageLine) {
    // At 72 rows a page the 150 persons fill two pages and leave 6 rows for a third, where the sum
    // row stands too.
    addDefinition(1, 72, 15, 10);
    for (int i = 1; i <= 150; ++i)
        addPerson(i, QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("V"));
    // The order of the three updates matters: the depth 2 for everybody comes first and would
    // otherwise wipe out the -500 of person 1. The sum is then 149 * 2 - 500 = -202. Every third
    // key is set to yes, 50 of the 150.
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET KIVRATIEFE = 2"));
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET KIVRAUM = True WHERE KEY Mod 3 = 0"));
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET KIVRATIEFE = -500 WHERE KEY = 1"));
    // FEHLT is not a column of PERSONEN: its heading prints, its cells and its sum stay empty. The
    // first column is given only 8 so that it is too narrow for the count, which then takes the
    // cell under KEY; that is why no total of the keys is expected.
    addList(1, {{QStringLiteral("felder1"), Variant(QStringLiteral("NAME|KEY|KIVRATIEFE|KIVRAUM|FEHLT"))},
                {QStringLiteral("header1"), Variant(QStringLiteral("Name|Nr|Tiefe|Raum|Fehlt"))},
                {QStringLiteral("format1"), Variant(QStringLiteral("8|>20|>20|>20|20"))},
                {QStringLiteral("ORDER1"), Variant(QStringLiteral("KEY"))},
                {QStringLiteral("SUMMEN"), Variant(true)},
                {QStringLiteral("PRINTDEF"), Variant(1)}});
    run(1);
    const QList<PdfWord> words = pdfWords(pdf);
    ASSERT_EQ(pdfPageCount(words), 3);
    int rows = 0;
    for (int page = 1; page <= 3; ++page) {
        const QList<PdfLine> lines = pdfLines(words, page);
        // From page 2 on the page line comes first and pushes title and headings down by one.
        const int first = page == 1 ? 0 : 1;
        ASSERT_GT(lines.size(), first + 2);
        EXPECT_EQ(lines[first].text, QStringLiteral("Testliste"));
        EXPECT_EQ(lines[first + 1].text, QStringLiteral("Name Nr Tiefe Raum Fehlt"));
        int data = 0;
        // Data rows are recognised by the N of their names. The headings begin with "Name" as
        // well, so counting has to start below them; the sum row begins with "Anz.".
        for (int i = first + 2; i < lines.size(); ++i)
            if (lines[i].text.startsWith(QLatin1Char('N'))) ++data;
        rows += data;
        EXPECT_EQ(data, page < 3 ? 72 : 6) << page;
        if (page > 1) {
            // The page line stands 2 mm above the top margin, right-aligned on the printable width.
            EXPECT_EQ(lines[0].text, QStringLiteral("Seite: %1").arg(page));
            EXPECT_NEAR(lines[0].top, 10 - 2, 1.0);
            EXPECT_NEAR(lines[0].right, 210 - 15, 2.5);
        }
    }
    EXPECT_EQ(rows, 150);
    // The sum line: the count under the first column wider than 10, each other column's sum
    // (the depths add up to -202, the yes-no column counts its 50 yeses).
    const QList<PdfLine> last = pdfLines(words, 3);
    EXPECT_EQ(last.last().text, QStringLiteral("Anz.: 150 -202,00 50,00")) << last.last().text.toStdString();
    const QStringList page1 = pageTexts(words, 1);
    EXPECT_TRUE(page1.contains(QStringLiteral("N001 1 -500 Nein"))) << page1.join('\n').toStdString();
    EXPECT_TRUE(page1.contains(QStringLiteral("N003 3 2 Ja")));
}

TEST_F(DrucklisteRun, AnEmptyQueryPrintsTheHeaderAndACountOfNought) {
    addDefinition(1, 72, 15, 10);
    addList(1, with(nameColumns, {{QStringLiteral("SUMMEN"), Variant(true)}}));
    run(1);
    const QList<PdfLine> lines = pdfLines(pdfWords(pdf), 1);
    // Title, headings and count are all there is: an empty result is a valid document, not an
    // error, and it draws no message.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].text, QStringLiteral("Name Vorname"));
    EXPECT_EQ(lines[2].text, QStringLiteral("Anz.: 0"));
}

TEST_F(DrucklisteRun, AnExtraConditionNarrowsAFilterWithOr) {
    addDefinition(1, 72, 15, 10);
    for (int i = 1; i <= 20; ++i)
        addPerson(i,
                  i % 3 == 0   ? QStringLiteral("A")
                  : i % 3 == 1 ? QStringLiteral("B")
                               : QStringLiteral("C"),
                  QStringLiteral("v%1").arg(i));
    // The block is needed although it adds no condition: without a main-table row of the category
    // the list's filter would not be used at all.
    addRelation(QStringLiteral("Test"), QStringLiteral("PERSONEN"), QString(), QStringLiteral("*"),
                Variant::null(), Variant::null(), Variant::null(), Variant::null());
    addList(1, with(nameColumns, {{QStringLiteral("FILTER"), Variant(QStringLiteral("NAME='A' OR NAME='B'"))},
                                  {QStringLiteral("ORDER1"), Variant(QStringLiteral("KEY"))}}));
    // Keys 1 to 9 with the names A and B have to come out. AND binds tighter than OR, so without
    // parentheses round the filter KEY<10 would apply to the B names alone and A persons such as
    // 12, 15 and 18 would print too.
    run(1, QStringLiteral("KEY<10"));
    QStringList rows = pageTexts(pdfWords(pdf), 1).mid(2);
    EXPECT_EQ(rows, (QStringList{"B v1", "A v3", "B v4", "A v6", "B v7", "A v9"}));
}

TEST_F(DrucklisteRun, DetailsPrintUnderTheirRowAndANullLinkGivesNone) {
    addDefinition(1, 72, 15, 10);
    addPerson(1, QStringLiteral("Vater"));
    addPerson(2, QStringLiteral("Kind"), QString(), Variant(1));
    addPerson(3, QStringLiteral("Waise"));
    addDocument(1, 1, QStringLiteral("brief.txt"));
    addDocument(2, 1, QStringLiteral("foto.jpg"));
    // The link value is the person's VKEY, compared with the document's KEY. Only "Kind" has one,
    // so documents stored for person 1 print under person 2.
    addRelation(QStringLiteral("Test"), QStringLiteral("PERSONEN"), QStringLiteral("DOKUMENTE"),
                Variant::null(), Variant::null(), Variant::null(), QStringLiteral("VKEY"),
                QStringLiteral("KEY"));
    addList(1, with(nameColumns, {{QStringLiteral("TABELLE2"), Variant(QStringLiteral("DOKUMENTE"))},
                                  {QStringLiteral("felder2"), Variant(QStringLiteral("FILENAME|DKEY"))},
                                  {QStringLiteral("header2"), Variant(QStringLiteral("Datei|Nr"))},
                                  {QStringLiteral("format2"), Variant(QStringLiteral("50|20"))},
                                  {QStringLiteral("ORDER1"), Variant(QStringLiteral("KEY"))},
                                  {QStringLiteral("ORDER2"), Variant(QStringLiteral("DKEY DESC"))}}));
    // No answer is prepared, because a Null link must pass without any message; the check after
    // the run relies on that.
    ScriptedAnswerer answers;
    run(1);
    EXPECT_TRUE(answers.seen().isEmpty());
    const QList<PdfLine> lines = pdfLines(pdfWords(pdf), 1);
    QStringList texts;
    for (const PdfLine& l : lines)
        texts.append(l.text);
    // The father's key links the child to the father's documents; the others have a Null key.
    EXPECT_EQ(texts.mid(2), (QStringList{"Vater", "Kind", "Datei Nr", "foto.jpg 2", "brief.txt 1", "Waise"}));
    EXPECT_NEAR(lines[4].left, 15 + 5, 0.8);
}

TEST_F(DrucklisteRun, AFailingDetailStatementThrowsTheDocumentAwayWithAMessage) {
    addDefinition(1, 72, 15, 10);
    for (int i = 1; i <= 8; ++i) {
        addPerson(i, QStringLiteral("P%1").arg(i));
        addDocument(i, i, QStringLiteral("d%1").arg(i));
    }
    // The sixth row's link value makes the detail statement divide by zero.
    const QString key2 = QStringLiteral("KEY + (1 Mod ([KEY] - 6)) - (1 Mod ([KEY] - 6))");
    addRelation(QStringLiteral("Test"), QStringLiteral("PERSONEN"), QStringLiteral("DOKUMENTE"),
                Variant::null(), Variant::null(), Variant::null(), QStringLiteral("KEY"), key2);
    addList(1, with(nameColumns, {{QStringLiteral("TABELLE2"), Variant(QStringLiteral("DOKUMENTE"))},
                                  {QStringLiteral("felder2"), Variant(QStringLiteral("FILENAME"))},
                                  {QStringLiteral("format2"), Variant(QStringLiteral("50"))},
                                  {QStringLiteral("ORDER1"), Variant(QStringLiteral("KEY"))}}));
    // The definition prints on "Laser", so "Tinte" is made the standard printer beforehand. Only
    // then can the check further down tell whether a failed run gives the standard printer back;
    // the noted one is restored at the end.
    const QString noted = stdPrinter(false);
    setPrinterByName(QStringLiteral("Tinte"));
    // The list printed before stays; the begun one goes beside the window, and nothing of it is
    // left beside the old one.
    writeFileBytes(pdf, "die alte Liste");
    ScriptedAnswerer answers;
    answers.answer(1);
    // Created after the preparations so that it counts the list's run and nothing else.
    test::TurnLedger ledger;
    run(1);
    // The message quotes the statement as it was built, with [KEY] still in it and not the value
    // of the failing row.
    EXPECT_EQ(answers.texts(),
              QStringList{
                  QStringLiteral("Die Drucklisten-Definition ist offensichtlich fehlerhaft! ('SELECT * FROM "
                                 "DOKUMENTE WHERE ") +
                  key2 + QStringLiteral("=[KEY]')")});
    EXPECT_EQ(ledger.runs().size(), 1u);
    EXPECT_EQ(ledger.runsWithoutTurns(), 0);
    EXPECT_EQ(readFileBytes(pdf), QByteArray("die alte Liste"));
    // Hidden files are searched too, so that a partly written file beside the old list would be
    // noticed whatever prefix or ending it has.
    EXPECT_EQ(QDir(QFileInfo(pdf).absolutePath())
                  .entryList({QStringLiteral("*drucker1*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("drucker1.pdf")});
    EXPECT_EQ(stdPrinter(false), QStringLiteral("Tinte"));
    EXPECT_EQ(comProgressIndicatorWindow(), nullptr);
    setPrinterByName(noted);
}

TEST_F(DrucklisteRun, AFaultyMainStatementOrNoWidthPrintsNothing) {
    addDefinition(1, 72, 15, 10);
    // Again needed so that the filter of list 3 gets into the statement at all.
    addRelation(QStringLiteral("Test"), QStringLiteral("PERSONEN"), QString(), QStringLiteral("*"),
                Variant::null(), Variant::null(), Variant::null(), Variant::null());
    addPerson(1, QStringLiteral("A"));
    addList(1, with(nameColumns, {{QStringLiteral("ORDER1"), Variant(QStringLiteral("GIBTSNICHT"))}}));
    // Weights of 0 give no layout. The run ends without a document and without a message, unlike
    // the faulty statement of list 1.
    addList(2, with(nameColumns, {{QStringLiteral("format1"), Variant(QStringLiteral("0|0"))}}));
    addList(3, with(nameColumns,
                    {{QStringLiteral("FILTER"), Variant(QStringLiteral("1=1; DELETE FROM PERSONEN"))}}));
    {
        ScriptedAnswerer answers;
        answers.answer(1);
        run(1);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Die Drucklisten-Definition ist offensichtlich "
                                                              "fehlerhaft! ('SELECT * FROM PERSONEN ORDER BY "
                                                              "PERSONEN.GIBTSNICHT')")});
    }
    {
        ScriptedAnswerer answers;
        run(2);
        EXPECT_TRUE(answers.seen().isEmpty());
    }
    {
        // Stored SQL runs as one read-only query or not at all.
        ScriptedAnswerer answers;
        answers.answer(1);
        run(3);
        // One message, and the person is still counted on the next line: the statement behind the
        // semicolon was not carried out.
        EXPECT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT * FROM PERSONEN")), 1);
    }
    {
        // A query block that cannot be read is reported with its statement; nothing escapes.
        globalDatabase->Execute(QStringLiteral("DROP TABLE RELATIONEN"));
        ScriptedAnswerer answers;
        answers.answer(1);
        run(1);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral(
                                       "Die Drucklisten-Definition ist offensichtlich fehlerhaft! ('SELECT * "
                                       "FROM RELATIONEN WHERE [category]='Test' AND [tabelle1]='PERSONEN' "
                                       "AND [select] <> ''')")});
    }
    // Holds for all four runs together, as nothing in between removes the file.
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(DrucklisteRun, TheDialogComesUnlessTheDefinitionPrintsAtOnceAndThePrinterReturns) {
    addPerson(1, QStringLiteral("A"));
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO PRINTDEF (PRINTDEF, NAME, DRUCKER, DRUCKEN) VALUES (2, 'D', "
                       "'Tinte', False)"));
    addList(1, with(nameColumns, {{QStringLiteral("PRINTDEF"), Variant(2)}}));
    // The standard printer has to be another one than the definition's; otherwise the preselected
    // "Tinte" in the dialog would prove nothing.
    ASSERT_EQ(stdPrinter(false), QStringLiteral("Laser"));
    {
        // The definition's printer is preselected; a cancelled dialog prints nothing.
        ScriptedAnswerer answers;
        // The function is run on the dialog the list opens: it looks at the selection, presses a
        // button and hands back the dialog's result as the answer.
        answers.then([](QDialog* d) {
            auto* list = d->findChild<QListWidget*>(QStringLiteral("lstPrinter"));
            EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Tinte"));
            clickButton(d, "cmdAbbrechen");
            return d->result();
        });
        run(1);
    }
    EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("/drucker2.pdf")));
    ScriptedAnswerer answers;
    answers.then([](QDialog* d) {
        clickButton(d, "cmdOK");
        return d->result();
    });
    // The dialog is confirmed as it came up, so the output lands in the file of "Tinte". The
    // standard printer must be "Laser" again afterwards.
    run(1);
    EXPECT_TRUE(
        pdfText(dataFolder() + QStringLiteral("/drucker2.pdf")).contains(QStringLiteral("Testliste")));
    EXPECT_EQ(stdPrinter(false), QStringLiteral("Laser"));
}

using DeliveredList = PrintFixture;

// Uses PrintFixture directly, because DrucklisteRun would delete the delivered lists this test
// prints.
TEST_F(DeliveredList, PrintsThePersonsFromThePersonMenu) {
    usePrinters({QStringLiteral("Laser")});
    const QString pdf = dataFolder() + QStringLiteral("/drucker1.pdf");
    // The two settings take the place of a definition that prints at once: with them the menu
    // command goes to "Laser" without opening the dialog.
    save(QStringLiteral("DrucklistenEinstellungen"), QStringLiteral("SofortDrucken"), QStringLiteral("1"));
    save(QStringLiteral("DrucklistenEinstellungen"), QStringLiteral("Drucker"), QStringLiteral("Laser"));
    mandantDatabase->Execute(
        QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, VORNAME) VALUES (1, 'Zorn', 'Zoe')"));
    mandantDatabase->Execute(
        QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, VORNAME) VALUES (2, 'Abel', 'Anna')"));
    // Day 36000 is 24.07.1998. The other person keeps these columns empty and so prints as the
    // bare name.
    mandantDatabase->Execute(
        QStringLiteral("UPDATE PERSONEN SET GEBURTSTAG = 36000, WOHNORT = 'Köln' WHERE KEY = 2"));
    // The entries for the lists are put into the menu here, so this has to come before the item is
    // looked up and clicked.
    main->fillPrintListMenu(QStringLiteral("Person"));
    QAction* item = main->menuItem(QStringLiteral("Person_Drucken_Liste"), 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Personenliste"));
    click(QStringLiteral("Person_Drucken_Liste"), 1);
    QStringList texts;
    for (const PdfLine& l : pdfLines(pdfWords(pdf), 1))
        texts.append(l.text);
    // Zorn was stored first but prints last: the order comes from the delivered list. The Telefon
    // heading appears although neither person has a value for it.
    EXPECT_EQ(texts, (QStringList{"Personenliste", "Name Vorname Geburtstag Wohnort Telefon",
                                  "Abel Anna 24.07.1998 Köln", "Zorn Zoe", "Anz.: 2"}));
}

TEST_F(DrucklisteRun, DetailsRunOnToTheNextPageUnderTheirHeadingsAgain) {
    // Four counted rows fit on a page. Page 1 takes Eins, the heading Datei, d1 and d2; page 2
    // takes d3, d4, d5 and Zwei. The repeated Datei on page 2 is free, otherwise Zwei would move
    // to a third page. Title and column headings do not count on either page.
    addDefinition(1, 4, 15, 10);
    addPerson(1, QStringLiteral("Eins"));
    addPerson(2, QStringLiteral("Zwei"));
    for (int d = 1; d <= 5; ++d)
        addDocument(d, 1, QStringLiteral("d%1").arg(d));
    addRelation(QStringLiteral("Test"), QStringLiteral("PERSONEN"), QStringLiteral("DOKUMENTE"),
                Variant::null(), Variant::null(), Variant::null(), QStringLiteral("KEY"),
                QStringLiteral("KEY"));
    addList(1, with(nameColumns, {{QStringLiteral("TABELLE2"), Variant(QStringLiteral("DOKUMENTE"))},
                                  {QStringLiteral("felder2"), Variant(QStringLiteral("FILENAME"))},
                                  {QStringLiteral("header2"), Variant(QStringLiteral("Datei"))},
                                  {QStringLiteral("format2"), Variant(QStringLiteral("50"))},
                                  {QStringLiteral("ORDER1"), Variant(QStringLiteral("KEY"))},
                                  {QStringLiteral("ORDER2"), Variant(QStringLiteral("DKEY"))}}));
    run(1);
    const QList<PdfWord> words = pdfWords(pdf);
    // The detail heading counts where the details begin; repeated after the break it does not.
    EXPECT_EQ(pageTexts(words, 1), (QStringList{"Testliste", "Name Vorname", "Eins", "Datei", "d1", "d2"}));
    EXPECT_EQ(pageTexts(words, 2),
              (QStringList{"Seite: 2", "Testliste", "Name Vorname", "Datei", "d3", "d4", "d5", "Zwei"}));
}

// A stopped list is not left as if complete: it counts what it printed and says where it stopped.
TEST_F(DrucklisteRun, AStoppedListCountsWhatItPrintedAndSaysSo) {
    addDefinition(1, 72, 15, 10);
    {
        // The inserts share one write lock and are committed before the block ends, so the run
        // that follows finds all the rows stored.
        dao::WriteLock lock(mandantDatabase);
        for (int i = 1; i <= 1500; ++i)
            addPerson(i, QStringLiteral("N%1").arg(i), QStringLiteral("V"));
        lock.commit();
    }
    addList(1, with(nameColumns, {{QStringLiteral("SUMMEN"), Variant(true)},
                                  {QStringLiteral("format1"), Variant(QStringLiteral("20|>20"))},
                                  {QStringLiteral("ORDER1"), Variant(QStringLiteral("KEY"))}}));
    ScriptedAnswerer answers;
    // The 6 answers the question whether to cancel and lets the stop go ahead; the 1 closes the
    // message that reports it. They are used up in this order.
    answers.answer(6).answer(1);
    // At the progress window's first event turn the user cancels and confirms (the turns of the
    // command before the window opened pass it by).
    QTimer cancel;
    // With an interval of 0 the timer fires on each turn of the event loop and simply does nothing
    // until the progress window exists.
    cancel.setInterval(0);
    QObject::connect(&cancel, &QTimer::timeout, [&cancel] {
        if (comProgressIndicatorForm* w = comProgressIndicatorWindow()) {
            // Stopped before the click, so that turns of the event loop during the click cannot
            // press the button a second time.
            cancel.stop();
            w->cmdCancel->click();
        }
    });
    cancel.start();
    run(1);
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(answers.seen()[0].text, QStringLiteral("Die Bearbeitung wirklich abbrechen?"));
    const QList<PdfWord> words = pdfWords(pdf);
    const int pages = pdfPageCount(words);
    ASSERT_GT(pages, 0);
    // The integer division gives 20, and the whole list would need 21 pages, so the document must
    // have ended early.
    EXPECT_LT(pages, 1500 / 72);
    const QList<PdfLine> lines = pdfLines(words, pages);
    ASSERT_GE(lines.size(), 2);
    // The sum row stands just above the words of the stop. Its number starts after the six
    // characters of "Anz.: ".
    const QString printed = lines[lines.size() - 2].text;
    ASSERT_TRUE(printed.startsWith(QStringLiteral("Anz.: "))) << printed.toStdString();
    const int count = printed.mid(6).toInt();
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 1500);
    // How far the list gets depends on the machine, so the expected words are built from the count
    // on the paper. Document and message then have to name that same number.
    const QString stopped =
        QStringLiteral("Der Druck wurde abgebrochen: %1 von 1500 Zeilen wurden gedruckt.").arg(count);
    EXPECT_EQ(lines.last().text, stopped);
    EXPECT_EQ(answers.seen()[1].text, stopped);
}

// A list of many rows gives the window its turns from the query on to the end of the document:
// the long command of the print list in the table that the backup tests hold for the others.
TEST_F(DrucklisteRun, AListOfManyRowsLetsTheWindowTakeItsTurn) {
    addDefinition(1, 72, 15, 10);
    {
        dao::WriteLock lock(mandantDatabase);
        for (int i = 1; i <= 20000; ++i)
            addPerson(i, QStringLiteral("N%1").arg(i), QStringLiteral("V"));
        lock.commit();
    }
    addList(1, with(nameColumns, {{QStringLiteral("SUMMEN"), Variant(true)},
                                  {QStringLiteral("format1"), Variant(QStringLiteral("20|>20"))},
                                  {QStringLiteral("ORDER1"), Variant(QStringLiteral("KEY"))}}));
    // Each printed row updates the progress window, which turns the event loop at the latest
    // after a bounded count of updates: the turns grow with the rows, whatever the machine's speed.
    test::TurnLedger ledger;
    run(1);
    // A lower bound worked out from the row count and the window's own limit; it does not depend
    // on time, so a fast machine cannot fail it.
    EXPECT_GE(ledger.turns(), 20000u / comProgressIndicatorForm::maxUpdatesBetweenTurns);
    // The whole file read back, synced and put in place beside the window.
    EXPECT_EQ(ledger.runs().size(), 1u);
    EXPECT_EQ(ledger.runsWithoutTurns(), 0);
    const QList<PdfWord> words = pdfWords(pdf);
    const int pages = pdfPageCount(words);
    // Giving the window its turns must not cost rows: the last page still counts all 20000.
    EXPECT_EQ(pdfLines(words, pages).last().text, QStringLiteral("Anz.: 20000"));
}

// A main query that would run for hours stops on Escape before anything is printed; a detail
// query stops with "Abbrechen" in the progress window, and the list counts what it printed and says it
// stopped.
TEST_F(DrucklisteRun, LongQueriesStopOnEscapeAndAbbrechen) {
    test::createEndlessView(mandantDatabase);
    const QString endless = QStringLiteral("(SELECT C FROM ENDLOS)");
    addDefinition(1, 72, 15, 10);
    addPerson(1, QStringLiteral("Erster"));
    addPerson(2, QStringLiteral("Zweiter"));
    addDocument(1, 1, QStringLiteral("d1"));
    // The endless part sits in key2, so it is met only when a list with DOKUMENTE as second table
    // reaches its details. List 1 has no second table and gets it through the extra condition of
    // its run instead.
    addRelation(QStringLiteral("Test"), QStringLiteral("PERSONEN"), QStringLiteral("DOKUMENTE"),
                Variant::null(), Variant::null(), Variant::null(), QStringLiteral("KEY"),
                QStringLiteral("KEY + ") + endless);
    addList(1, with(nameColumns, {{QStringLiteral("SUMMEN"), Variant(true)},
                                  {QStringLiteral("ORDER1"), Variant(QStringLiteral("KEY"))}}));
    addList(2, with(nameColumns, {{QStringLiteral("SUMMEN"), Variant(true)},
                                  {QStringLiteral("TABELLE2"), Variant(QStringLiteral("DOKUMENTE"))},
                                  {QStringLiteral("felder2"), Variant(QStringLiteral("FILENAME"))},
                                  {QStringLiteral("format2"), Variant(QStringLiteral("50"))},
                                  {QStringLiteral("ORDER1"), Variant(QStringLiteral("KEY"))}}));

    // Escape once the command has run past the wait for it: in the progress window when one is
    // open, else where the focus is.
    // The turns of the command's pump since the press: the stop ends the list within the turn that
    // took the Escape or the few after it (the question and the words of the stop).
    bool pressed = false;
    quint64 pressedAt = 0;
    const auto escapeLater = [&pressed, &pressedAt] {
        // The shot is set before run() and fires while the run is busy, since run() does not
        // return until the list has ended. It waits 300 ms longer than the time after which Escape
        // is accepted.
        QTimer::singleShot(comBusyCancelScope::escapeAfterMs + 300, [&pressed, &pressedAt] {
            pressed = true;
            // Read before the key is sent, so the turns used by handling the Escape itself count
            // towards the limit checked afterwards.
            pressedAt = comBusyCancelScope::turnsTaken();
            QWidget* target = comProgressIndicatorWindow();
            if (!target) target = QApplication::focusWidget();
            if (!target) target = QApplication::activeWindow();
            QTest::keyClick(target, Qt::Key_Escape);
        });
    };
    {
        ScriptedAnswerer answers;
        escapeLater();
        // The endless condition belongs to the main query, so nothing has been printed when it
        // stops. There is no question, no message and no file.
        run(1, QStringLiteral("PERSONEN.[KEY] < ") + endless);
        ASSERT_TRUE(pressed);
        EXPECT_LE(comBusyCancelScope::turnsTaken() - pressedAt, 5u);
        EXPECT_TRUE(answers.seen().isEmpty());
        EXPECT_FALSE(QFile::exists(pdf));
    }
    {
        // Set back so that the ASSERT after this run proves the second Escape and not the first.
        pressed = false;
        ScriptedAnswerer answers;
        answers.answer(6).answer(1);
        escapeLater();
        run(2);
        ASSERT_TRUE(pressed);
        EXPECT_LE(comBusyCancelScope::turnsTaken() - pressedAt, 5u);
        // The first person was already on the page when the detail query was stopped, so that row
        // counts; the second was never reached.
        const QString stopped =
            QStringLiteral("Der Druck wurde abgebrochen: 1 von 2 Zeilen wurden gedruckt.");
        EXPECT_EQ(answers.texts(),
                  (QStringList{QStringLiteral("Die Bearbeitung wirklich abbrechen?"), stopped}));
        const QList<PdfWord> words = pdfWords(pdf);
        ASSERT_EQ(pdfPageCount(words), 1);
        const QList<PdfLine> lines = pdfLines(words, 1);
        QStringList texts;
        for (const PdfLine& line : lines)
            texts << line.text;
        EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("Erster")));
        EXPECT_FALSE(texts.join(' ').contains(QStringLiteral("Zweiter")));
        ASSERT_GE(texts.size(), 2);
        EXPECT_EQ(texts[texts.size() - 2], QStringLiteral("Anz.: 1"));
        EXPECT_EQ(texts.last(), stopped);
    }
    // Neither way of stopping may leave the progress window open.
    EXPECT_EQ(comProgressIndicatorWindow(), nullptr);
}

// On a system printer a list reaches the queue once, whole, when it ends: in full, or as far as
// the user stopped it with the words of the stop (as the PDF printer keeps it); a list that fails
// reaches no queue, and one the print system refuses says its reason. None leaves a file behind.
TEST_F(DrucklisteRun, AListOnASystemPrinterReachesItsQueueOnlyWhole) {
    // Replaces the printers of SetUp: "Laser" is now one whose jobs go to a queue, which
    // PrintQueueCapture keeps for the test, and not to drucker1.pdf.
    printer::installTestPrinters({{QStringLiteral("Laser"), QString(), true}});
    addDefinition(1, 72, 15, 10);
    {
        dao::WriteLock lock(mandantDatabase);
        for (int i = 1; i <= 1500; ++i)
            addPerson(i, QStringLiteral("N%1").arg(i), QStringLiteral("V"));
        // The one document belongs to person 6, the row whose detail statement fails.
        addDocument(6, 6, QStringLiteral("d6"));
        lock.commit();
    }
    const auto columns = with(nameColumns, {{QStringLiteral("SUMMEN"), Variant(true)},
                                            {QStringLiteral("format1"), Variant(QStringLiteral("20|>20"))},
                                            {QStringLiteral("ORDER1"), Variant(QStringLiteral("KEY"))}});
    // List 1 names no second table, so the failing link row below does not touch it. It serves the
    // whole, the stopped and the refused way; list 2 serves the failing one.
    addList(1, columns);
    // The sixth row's link value makes the detail statement divide by zero.
    addRelation(QStringLiteral("Test"), QStringLiteral("PERSONEN"), QStringLiteral("DOKUMENTE"),
                Variant::null(), Variant::null(), Variant::null(), QStringLiteral("KEY"),
                QStringLiteral("KEY + (1 Mod ([KEY] - 6)) - (1 Mod ([KEY] - 6))"));
    addList(2, with(columns, {{QStringLiteral("TABELLE2"), Variant(QStringLiteral("DOKUMENTE"))},
                              {QStringLiteral("felder2"), Variant(QStringLiteral("FILENAME"))},
                              {QStringLiteral("format2"), Variant(QStringLiteral("50"))}}));
    enum Way { Whole, Stopped, Failing, Refused };
    const struct {
        const char* row;
        Way way;
    } rows[] = {{"printed whole", Whole},
                {"stopped with Abbrechen", Stopped},
                {"a failing statement", Failing},
                {"refused by the print system", Refused}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        // Made anew for each way, so jobs and leftover files of one cannot be taken for those of
        // the next. It has to exist before the run in order to catch the job.
        PrintQueueCapture queue(row.way == Refused ? QStringLiteral("Der Drucker ist nicht mehr vorhanden.")
                                                   : QString());
        ScriptedAnswerer answers;
        // The order matters: the stopped list asks its question first and then reports, while the
        // failing and the refused one show a single message. The whole list shows none.
        if (row.way == Stopped) answers.answer(6);
        if (row.way != Whole) answers.answer(1);
        QTimer cancel;
        cancel.setInterval(0);
        QObject::connect(&cancel, &QTimer::timeout, [&cancel] {
            if (comProgressIndicatorForm* w = comProgressIndicatorWindow()) {
                cancel.stop();
                w->cmdCancel->click();
            }
        });
        if (row.way == Stopped) cancel.start();
        test::TurnLedger ledger;
        run(row.way == Failing ? 2 : 1);
        // Checked for all four ways, before the test splits into the refused and the delivered
        // ones.
        EXPECT_EQ(queue.leftovers(), QStringList());
        // The end of the job, its file handed to the queue or thrown away, ran beside the window.
        EXPECT_EQ(ledger.runs().size(), 1u);
        const QList<PrintQueueCapture::Job> jobs = queue.jobs();
        if (row.way == Failing || row.way == Refused) {
            // A failing or refused list hands over nothing, not even the rows it had finished.
            EXPECT_TRUE(jobs.isEmpty());
            ASSERT_EQ(answers.texts().size(), 1);
            EXPECT_EQ(answers.texts()[0],
                      row.way == Failing
                          ? QStringLiteral("Die Drucklisten-Definition ist offensichtlich "
                                           "fehlerhaft! ('SELECT * FROM DOKUMENTE WHERE KEY + "
                                           "(1 Mod ([KEY] - 6)) - (1 Mod ([KEY] - 6))=[KEY]')")
                          : QStringLiteral("Der Druckauftrag für den Drucker 'Laser' wurde nicht "
                                           "angenommen: Der Drucker ist nicht mehr vorhanden."));
            continue;
        }
        ASSERT_EQ(jobs.size(), 1);
        EXPECT_EQ(jobs[0].printer, QStringLiteral("Laser"));
        EXPECT_EQ(jobs[0].title, QStringLiteral("Testliste"));
        // A PDF ends with this marker, so the job holds the file to its end; trailing blanks and
        // line ends are ignored.
        EXPECT_TRUE(jobs[0].pdf.trimmed().endsWith("%%EOF"));
        // The PDF readers work on files, so the bytes of the job are first written into the data
        // folder.
        const QList<PdfWord> words =
            pdfWords(PrintQueueCapture::saved(jobs[0], QStringLiteral("gedruckt.pdf")));
        const int pages = pdfPageCount(words);
        const QList<PdfLine> lines = pdfLines(words, pages);
        ASSERT_GE(lines.size(), 2);
        if (row.way == Whole) {
            EXPECT_TRUE(answers.texts().isEmpty());
            // 72 rows a page: 1500 rows fill 20 pages and 60 rows of a 21st.
            EXPECT_EQ(pages, 21);
            EXPECT_EQ(lines.last().text, QStringLiteral("Anz.: 1500"));
            continue;
        }
        const QString printed = lines[lines.size() - 2].text;
        ASSERT_TRUE(printed.startsWith(QStringLiteral("Anz.: "))) << printed.toStdString();
        const QString stopped =
            QStringLiteral("Der Druck wurde abgebrochen: %1 von 1500 Zeilen wurden gedruckt.")
                .arg(printed.mid(6).toInt());
        EXPECT_EQ(lines.last().text, stopped);
        // value(1) gives an empty text when there was no second message, so the comparison fails
        // cleanly instead of reading past the end of the list.
        EXPECT_EQ(answers.texts().value(1), stopped);
    }
}
