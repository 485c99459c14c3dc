// The readable definition source: its format and its faults.

#include "database/comDefinitionSource.h"

#include <gtest/gtest.h>

using namespace kivra;

namespace {

// Fixes the source name to "src", which the reader puts before the line number in its faults; the
// expected texts below therefore begin with "src:2:" and the like.
DefinitionSource parse(const QString& text, QStringList& errors) {
    return parseDefinitionSource(text, QStringLiteral("src"), errors);
}

} // namespace

// Reads one source with the column types and marks side by side, then a second with an index over
// two columns. The second parse reuses the error list, which works because the first was asserted
// to leave it empty.
TEST(DefinitionSource, ReadsTablesColumnsAndIndexes) {
    QStringList errors;
    const DefinitionSource s = parse(QStringLiteral("# a comment\n"
                                                    "table A\n"
                                                    "    KEY   long indexed\n"
                                                    "    NAME  text 80 nonempty indexed\n"
                                                    "    MEMO  memo\n"
                                                    "    FLAG  yesno default 0\n"
                                                    "    WHEN  date\n"
                                                    "    NOTE  text default \"x y\"\n"
                                                    "\r\n"
                                                    "table B\n"
                                                    "    X     double\n"),
                                     errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_EQ(s.tables.size(), 2);
    const DefinitionTable& a = s.tables[0];
    // Tables are numbered from 1 in the order of the source, while the positions of columns start
    // at 0.
    EXPECT_EQ(a.tnr, 1);
    EXPECT_EQ(s.tables[1].tnr, 2);
    ASSERT_EQ(a.columns.size(), 6);
    // The expected values carry the defaults of the format: a text without a size gets 50, as NOTE
    // does, and other types get size 0. Empty text is allowed unless the column is marked
    // nonempty. The index value counts the indexed marks from 1, so KEY is 1 and NAME is 2, and 0
    // means no mark. A quoted default keeps its quotes.
    struct Want {
        const char* name;
        int type, size;
        bool zero;
        int ordinal, index;
        const char* def;
    } want[] = {
        {"KEY", defLong, 0, true, 0, 1, nullptr},  {"NAME", defText, 80, false, 1, 2, nullptr},
        {"MEMO", defMemo, 0, true, 2, 0, nullptr}, {"FLAG", defBoolean, 0, true, 3, 0, "0"},
        {"WHEN", defDate, 0, true, 4, 0, nullptr}, {"NOTE", defText, 50, true, 5, 0, "\"x y\""},
    };
    for (int i = 0; i < 6; ++i) {
        const DefinitionColumn& c = a.columns[i];
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(c.name, QLatin1String(want[i].name));
        EXPECT_EQ(c.type, want[i].type);
        EXPECT_EQ(c.size, want[i].size);
        EXPECT_EQ(c.allowZeroLength, want[i].zero);
        EXPECT_EQ(c.ordinalPosition, want[i].ordinal);
        EXPECT_EQ(c.indexPos, want[i].index);
        EXPECT_EQ(c.defaultValue.has_value(), want[i].def != nullptr);
        if (want[i].def) {
            EXPECT_EQ(*c.defaultValue, QLatin1String(want[i].def));
        }
    }
    // The lookup ignores case, and it returns the address of the element inside s.tables, not a
    // copy, so the pointer lives no longer than s.
    EXPECT_EQ(s.table(QStringLiteral("b")), &s.tables[1]);
    EXPECT_TRUE(a.indexes.isEmpty());

    // An index over several columns stands beside the marks and leaves their numbering alone.
    const DefinitionSource two = parse(QStringLiteral("table A\n"
                                                      "    X text indexed\n"
                                                      "    Y text\n"
                                                      "    index XY  X ,Y\n"
                                                      "    Z long indexed\n"),
                                       errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_EQ(two.tables[0].indexes.size(), 1);
    EXPECT_EQ(two.tables[0].indexes[0].name, QStringLiteral("XY"));
    // The blank before the comma in "X ,Y" does not become part of the field name.
    EXPECT_EQ(two.tables[0].indexes[0].fields, QStringList({"X", "Y"}));
    // X takes mark 1 and Y has none, so Z takes 2; had the index XY been counted as well, Z would
    // be 3.
    EXPECT_EQ(two.tables[0].column(QStringLiteral("Z"))->indexPos, 2);
}

// A cell is converted by the declared type of its column, so the same kind of text gives a Long
// under K and an Integer under I. Bars separate cells except inside quotes, which is why "a|b"
// stays one value.
TEST(DefinitionSource, ReadsRowValuesByColumnType) {
    QStringList errors;
    const DefinitionSource s = parse(QStringLiteral("table T\n"
                                                    "    K long\n    S text 9\n    B yesno\n"
                                                    "    D date\n    F double\n    I integer\n"
                                                    "rows T\n"
                                                    "    K | S__ | B | D | F | I\n"
                                                    "    7 | \"a|b\" | Ja | 12.03.2005 | 1.5 | -3\n"
                                                    "    | \"\" | Nein | 1.2.2003 14:30 | | \n"
                                                    "    1 | \"say \"\"x\"\"\" | | | | \n"
                                                    "    2 | | | 29.12.1899 06:00 | | \n"),
                                     errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_EQ(s.fills.size(), 1);
    const DefinitionRows& r = s.fills[0];
    // The header's S__ is accepted for the column S, and the list keeps the spelling of the
    // header, not that of the table.
    EXPECT_EQ(r.columns, QStringList({"K", "S__", "B", "D", "F", "I"}));
    ASSERT_EQ(r.rows.size(), 4);
    EXPECT_EQ(r.rows[0][0].type(), Variant::Type::Long);
    EXPECT_EQ(r.rows[0][0].toLong(), 7);
    EXPECT_EQ(r.rows[0][1].text(), QStringLiteral("a|b"));
    // Ja is stored as -1 and Nein as 0, so a test for 1 would miss a true value.
    EXPECT_EQ(r.rows[0][2].number(), -1);
    EXPECT_EQ(r.rows[0][3].number(), dateSerial(2005, 3, 12));
    EXPECT_EQ(r.rows[0][4].number(), 1.5);
    EXPECT_EQ(r.rows[0][5].type(), Variant::Type::Integer);
    EXPECT_EQ(r.rows[0][5].toLong(), -3);
    // An empty cell is Null, a quoted empty cell the empty text.
    EXPECT_TRUE(r.rows[1][0].isNull());
    EXPECT_TRUE(r.rows[1][1].isString());
    EXPECT_TRUE(r.rows[1][1].text().isEmpty());
    EXPECT_EQ(r.rows[1][2].number(), 0);
    // Day and month may have one digit and stand in that order, so 1.2.2003 is the first of
    // February. The time is a fraction of a day added to the day number, hence the comparison that
    // tolerates rounding.
    EXPECT_DOUBLE_EQ(r.rows[1][3].number(), dateSerial(2003, 2, 1) + timeSerial(14, 30, 0));
    EXPECT_TRUE(r.rows[1][5].isNull());
    // A doubled quote inside quotes stands for one. The result has 7 characters and fits the 9 of
    // column S, although the cell as written takes 11: the size limit applies to the text after
    // unquoting.
    EXPECT_EQ(r.rows[2][1].text(), QStringLiteral("say \"x\""));
    // Before 30.12.1899 the time goes onto the day number's absolute value: the day stays.
    EXPECT_EQ(dateToText(r.rows[3][3].number()), QStringLiteral("29.12.1899 06:00:00"));
}

// Parses one small faulty source per case and looks for the exact message, including its line.
// Other faults in the same list do not fail the case, since a broken line may lead to more than
// one.
TEST(DefinitionSource, ReportsEveryFaultWithItsLine) {
    // Some cases mark rules that are easy to miss: names that differ in case alone count as
    // duplicates, but a lower-case "ja" is refused as a value; 40000 exceeds a 16-bit integer; an
    // index can name just the columns declared above it; and a column marked indexed already
    // occupies the index name equal to its own, so "index x" collides with X.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"table A\n    X float\n", "src:2: unbekannter Typ float"},
        {"table A\n    X text\n    x long\n", "src:3: Spalte x doppelt in A"},
        {"table A\n    X text 300\n", "src:2: Textgröße 300 außerhalb 1 bis 255"},
        {"table A\n    X text\ntable a\n", "src:3: Tabelle a doppelt"},
        {"table A\n    X text unique\n", "src:2: unbekannte Angabe unique bei Spalte X"},
        {"rows A\n", "src:1: Zeilen für die unbekannte Tabelle A"},
        {"table A\n    X text 2\nrows A\n    X\n    abc\n", "src:5: Wert für X länger als 2 Zeichen"},
        {"table A\n    X yesno\nrows A\n    X\n    ja\n", "src:5: Ja oder Nein erwartet für X: ja"},
        {"table A\n    X integer\nrows A\n    X\n    40000\n", "src:5: ganze Zahl erwartet für X: 40000"},
        {"table A\n    X date\nrows A\n    X\n    2005-03-12\n",
         "src:5: Datum tt.mm.jjjj erwartet für X: 2005-03-12"},
        {"table A\n    X text\nrows A\n    Y\n", "src:4: unbekannte Spalte Y in A"},
        {"table A\n    X text\nrows A\n    X\n    a | b\n", "src:5: 2 Werte statt 1"},
        {"table A\n    X text\nrows A\n    X\n    \"a\n", "src:5: Anführungszeichen nicht geschlossen"},
        {"    X text\n", "src:1: Zeile außerhalb eines Abschnitts"},
        {"table A\n    X text\n    index I X, Y\n    Y text\n", "src:3: Index I: unbekannte Spalte Y"},
        {"table A\n    X text\n    index I X\n", "src:3: Index I braucht mindestens zwei Spalten"},
        {"table A\n    X text\n    Y text\n    index I X DESC, Y\n",
         "src:4: erwartet \"index NAME SPALTE, SPALTE ...\": index I X DESC, Y"},
        {"table A\n    X text indexed\n    Y text\n    index x X, Y\n", "src:4: Index x doppelt in A"},
        {"table A\n    X text\n    Y text\n    index I X, Y\n    index i Y, X\n",
         "src:5: Index i doppelt in A"},
        {"table A\n    X text\nrows UpdateDefinition\n    Version | Sort | targettable | SourceSQL\n"
         "    2.x | 1 | B | B\n",
         "src:5: Kopierschritt in die unbekannte Tabelle B"},
        {"table A\n    X text\nrows UpdateDefinition\n    Version | Sort | targettable | SourceSQL\n"
         "    2.x | 1 | A | _defA\n",
         "src:5: Kopierschritt aus der fehlenden Fülltabelle _defA"},
        {"table A\n    X text\nrows UpdateDefinition\n"
         "    Version | Sort | targettable | SourceSQL | checkForUniqueColumn\n    2.x | 1 | A | A | X\n",
         "src:5: eindeutige Spalte X ohne Index in A"},
    };
    for (const Case& c : cases) {
        QStringList errors;
        // The messages contain umlauts, so both sides are decoded as UTF-8; the Latin-1 wrapper
        // used for the plain names above would garble them. The parsed result is dropped because
        // the fault list is what counts here.
        parse(QString::fromUtf8(c.text), errors);
        EXPECT_TRUE(errors.contains(QString::fromUtf8(c.error)))
            << c.text << "\n=> " << errors.join('\n').toStdString();
    }
}

// A target that begins with UserExit:, Update: or UpdateKey: is not looked up as a table;
// otherwise these rows would report an unknown one, as the copy step into B does above. The fourth
// row is a real copy step and passes since A exists and its unique column X is indexed.
TEST(DefinitionSource, StepKindsAreNotCopySteps) {
    QStringList errors;
    const DefinitionSource s =
        parse(QStringLiteral("table A\n    X text indexed\n"
                             "rows UpdateDefinition\n"
                             "    Version | Sort | targettable | SourceSQL | OldDBAsSource | "
                             "checkForUniqueColumn\n"
                             "    2.x | 1 | UserExit: tu was | x | | \n"
                             "    2.x | 2 | Update: A | \"DELETE FROM A\" | | \n"
                             "    2.x | 3 | UpdateKey: X | A | | \n"
                             "    2.1.9 | 4 | A | A | Ja | X\n"),
              errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Rows of UpdateDefinition land in steps instead of fills, and the section needs no table line
    // of that name.
    ASSERT_EQ(s.steps.rows.size(), 4);
    EXPECT_EQ(s.steps.rows[1][3].text(), QStringLiteral("DELETE FROM A"));
    EXPECT_EQ(s.steps.rows[3][4].number(), -1);
}

// Reads the definition file from the source tree, so a fault introduced there shows up here with
// its line. The check for steps keeps a file that was read as empty from passing.
TEST(DefinitionSource, DeliveredSourceIsClean) {
    QStringList errors;
    const DefinitionSource s =
        readDefinitionSource(QStringLiteral(KIVRA_SOURCE_DIR "/resources/definition/kivinit.txt"), errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(s.steps.rows.isEmpty());
}
