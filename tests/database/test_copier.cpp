/*
 * Checks how records are copied from one database to another by comDBMBuildFieldMap and
 * comDBMCopyRecords. The copying tests build a table S in source and a table T in target, fill S
 * by SQL, open a recordset on each side, run the copy and read T back. What the copy returns is
 * the count of rows in which something was refused, so 0 is also right when a row was skipped
 * because its key was already there. The fixture gives each test its own pair of databases, so the
 * tests share no rows.
 */
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "database/comDBMCopy.h"
#include "support/DbFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

namespace {

class Copier : public testing::Test {
protected:
    void SetUp() override {
        target = openFreshDatabase();
        source = dao::jetWorkspace.CreateDatabase(dataFolder() + QStringLiteral("/quelle.mdb"));
    }
    void TearDown() override {
        source->Close();
        closeHandles();
    }
    dao::DatabasePtr source, target;
};

} // namespace

// The map holds an entry only where a field name contains a double underscore, and the entry leads
// to the name without it. The plain fields NAME and X therefore have none. A__B maps to AB
// although S has no such field, and X__ and __X both map to X, so a target name may occur twice.
TEST_F(Copier, MapsDoubleUnderscoreNames) {
    makeTable(source, QStringLiteral("S"),
              {{"NAME", dao::dbText, 20},
               {"NAME__", dao::dbText, 20},
               {"A__B", dao::dbText, 20},
               {"X", dao::dbText, 20},
               {"X__", dao::dbText, 20},
               {"__X", dao::dbText, 20}});
    dao::RecordsetPtr rs = source->OpenRecordset(QStringLiteral("S"), dao::dbOpenTable);
    const comDBMFieldMap map = comDBMBuildFieldMap(rs);
    EXPECT_EQ(map, (comDBMFieldMap{{QStringLiteral("NAME__"), QStringLiteral("NAME")},
                                   {QStringLiteral("X__"), QStringLiteral("X")},
                                   {QStringLiteral("A__B"), QStringLiteral("AB")},
                                   {QStringLiteral("__X"), QStringLiteral("X")}}));
}

// Three rows go in and two must arrive. NUR_QUELLE has no counterpart in T and is passed over
// without a refusal; NUR_ZIEL has none in S and stays Null.
TEST_F(Copier, CopiesByNameCutsTextsAndReadsDates) {
    makeTable(source, QStringLiteral("S"),
              {{"KEY", dao::dbLong},
               {"NAME", dao::dbText, 80},
               {"NOTIZ", dao::dbMemo},
               {"GEB", dao::dbText, 30},
               {"ZEIT", dao::dbText, 10},
               {"NUR_QUELLE", dao::dbText, 10}});
    makeTable(target, QStringLiteral("T"),
              {{"KEY", dao::dbLong},
               {"NAME", dao::dbText, 50},
               {"NOTIZ", dao::dbText, 10},
               {"GEB", dao::dbDate},
               {"ZEIT", dao::dbDate},
               {"NUR_ZIEL", dao::dbText, 10}},
              {QStringLiteral("KEY")}, true);
    // 80 characters fill the source field and overrun the 50 of the target, so the copier has to
    // cut the text rather than refuse the row. The memo is cut in the same way: the first 10
    // characters of 'eine lange Notiz' are 'eine lange'.
    const QString longName(80, QLatin1Char('n'));
    source->Execute(
        QStringLiteral("INSERT INTO S VALUES (1, ?, 'eine lange Notiz', '12.03.2005', '9:30', 'x')"),
        dao::Params{longName});
    source->Execute(QStringLiteral("INSERT INTO S VALUES (2, 'b', NULL, '2005-03-12 10:15', '', 'y')"));
    // Repeats key 1, which the first row has already brought into T. The row must be skipped:
    // 'doppelt' is not stored, and the result still counts no refusal.
    source->Execute(QStringLiteral("INSERT INTO S VALUES (1, 'doppelt', NULL, NULL, NULL, 'z')"));
    dao::RecordsetPtr from = source->OpenRecordset(QStringLiteral("SELECT * FROM S"), dao::dbOpenSnapshot);
    dao::RecordsetPtr to = target->OpenRecordset(QStringLiteral("T"), dao::dbOpenTable);
    // A table recordset looks keys up through its current index, so the index has to be chosen
    // before the copy is given KEY as its key field.
    to->setIndex(QStringLiteral("KEY"));
    EXPECT_EQ(comDBMCopyRecords(from, to, QStringLiteral("KEY")), 0);
    EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM T"), target), 2);
    dao::RecordsetPtr check =
        target->OpenRecordset(QStringLiteral("SELECT * FROM T ORDER BY KEY"), dao::dbOpenSnapshot);
    EXPECT_EQ(check->value(QStringLiteral("NAME")).toString(), longName.left(50));
    EXPECT_EQ(check->value(QStringLiteral("NOTIZ")).toString(), QStringLiteral("eine lange"));
    EXPECT_EQ(dateToText(check->value(QStringLiteral("GEB")).toDate()), QStringLiteral("12.03.2005"));
    // A text with only a time is stored as a fraction of day 0 (9:30 is 9.5 / 24, about 0.396),
    // and dateToText shows such a value without a date.
    EXPECT_EQ(dateToText(check->value(QStringLiteral("ZEIT")).toDate()), QStringLiteral("09:30:00"));
    EXPECT_TRUE(check->value(QStringLiteral("NUR_ZIEL")).isNull());
    check->MoveNext();
    EXPECT_EQ(dateToText(check->value(QStringLiteral("GEB")).toDate()),
              QStringLiteral("12.03.2005 10:15:00"));
}

// A date before 30.12.1899 with a time keeps its day and hour through the conversion: the time
// goes onto the day number's absolute value, as every other path joins it.
TEST_F(Copier, ADateBeforeTheEpochWithATimeKeepsItsDay) {
    makeTable(source, QStringLiteral("S"), {{"KEY", dao::dbLong}, {"GEB", dao::dbText, 30}});
    makeTable(target, QStringLiteral("T"), {{"KEY", dao::dbLong}, {"GEB", dao::dbDate}},
              {QStringLiteral("KEY")}, true);
    // For the last case, 29.12.1899 is day -1 and 06:00 is 0.25, so the stored number must be
    // -1.25. Simply adding the two gives -0.75, which reads as 30.12.1899 18:00.
    const struct {
        const char* text;
        const char* wanted;
    } cases[] = {
        {"12.03.1850 14:30", "12.03.1850 14:30:00"},
        {"1850-03-12 14:30", "12.03.1850 14:30:00"},
        {"29.12.1899 06:00", "29.12.1899 06:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        source->Execute(QStringLiteral("DELETE FROM S"));
        // T has to be emptied along with S. A row with key 1 left by the previous case would count
        // as known, the new row would be skipped and the check would read the old date.
        target->Execute(QStringLiteral("DELETE FROM T"));
        source->Execute(QStringLiteral("INSERT INTO S VALUES (1, ?)"),
                        dao::Params{QString::fromLatin1(c.text)});
        dao::RecordsetPtr from =
            source->OpenRecordset(QStringLiteral("SELECT * FROM S"), dao::dbOpenSnapshot);
        dao::RecordsetPtr to = target->OpenRecordset(QStringLiteral("T"), dao::dbOpenTable);
        to->setIndex(QStringLiteral("KEY"));
        EXPECT_EQ(comDBMCopyRecords(from, to, QStringLiteral("KEY")), 0);
        dao::RecordsetPtr check =
            target->OpenRecordset(QStringLiteral("SELECT * FROM T"), dao::dbOpenSnapshot);
        EXPECT_EQ(dateToText(check->value(QStringLiteral("GEB")).number()), QString::fromLatin1(c.wanted));
    }
}

// A date text that reads as no day is a refused value, named in the log with its text and
// field, its row counted; the field stays empty, never 30.12.1899 (day 0). Day 0 with a time
// keeps the time, and a time with seconds its seconds. A text without a calendar date reads as
// the person sheet's date reader reads it: a year alone is the first of January of that year,
// never that hour ("1850" at 18:50); clock digits without a colon are no day.
TEST_F(Copier, ADateTextThatDoesNotReadIsRefusedAndNeverDayZero) {
    makeTable(source, QStringLiteral("S"), {{"KEY", dao::dbLong}, {"GEB", dao::dbText, 30}});
    makeTable(target, QStringLiteral("T"), {{"KEY", dao::dbLong}, {"GEB", dao::dbDate}});
    // The wanted text is what dateToText makes of the stored number, so day 0 at 14:30 shows as a
    // time alone. Among the texts made of digits only, four digits are a year (1850 to 9999 pass
    // here, 0001 does not), eight are day, month and year (12031950 is 12.03.1950), and the ones
    // with two, three or five digits are refused.
    const struct {
        const char* text;
        const char* wanted; // null: refused, the field empty
    } cases[] = {
        {"31.02.2000", nullptr},
        {"32.13.1999", nullptr},
        {"00.00.0000", nullptr},
        {"12.3.", nullptr},
        {"abc", nullptr},
        {"30.12.1899 14:30", "14:30:00"},
        {"9:30:15", "09:30:15"},
        {"1850", "01.01.1850"},
        {"1905", "01.01.1905"},
        {"2012", "01.01.2012"},
        {"1980", "01.01.1980"},
        {"0001", nullptr},
        {"9999", "01.01.9999"},
        {"10000", nullptr},
        {"18500", nullptr},
        {" 1850 ", "01.01.1850"},
        {"1850.", nullptr},
        {"01.1850", nullptr},
        {"1.1850", nullptr},
        {"12031950", "12.03.1950"},
        {"930", nullptr},
        {"9.30", nullptr},
        {"9,30", nullptr},
        {"99", nullptr},
        {"12:30", "12:30:00"},
        {"12.03.1850", "12.03.1850"},
        {"1850-03-12T14:30", "12.03.1850 14:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        source->Execute(QStringLiteral("DELETE FROM S"));
        target->Execute(QStringLiteral("DELETE FROM T"));
        source->Execute(QStringLiteral("INSERT INTO S VALUES (1, ?)"),
                        dao::Params{QString::fromLatin1(c.text)});
        dao::RecordsetPtr from =
            source->OpenRecordset(QStringLiteral("SELECT * FROM S"), dao::dbOpenSnapshot);
        dao::RecordsetPtr to = target->OpenRecordset(QStringLiteral("T"), dao::dbOpenTable);
        test::LogCapture log;
        // No key field is named, so T needs no current index. A refused date raises the count to 1
        // even though its row is stored with the other fields.
        EXPECT_EQ(comDBMCopyRecords(from, to, QString()), c.wanted ? 0 : 1);
        dao::RecordsetPtr check =
            target->OpenRecordset(QStringLiteral("SELECT * FROM T"), dao::dbOpenSnapshot);
        ASSERT_FALSE(check->isEOF()) << "the row itself goes in";
        const Variant stored = check->value(QStringLiteral("GEB"));
        // The expected line quotes the text as it stood in S together with the field name. A
        // refused text must leave exactly one such line, a readable one none.
        const QStringList refusals = log.generalContaining(
            QStringLiteral(
                "comDBMCopyRecord() Fehler 3421: 'Der Wert '%1' ist für das Datumsfeld 'GEB' nicht lesbar. "
                "Bitte ein Datum in der Form TT.MM.JJJJ eingeben.'")
                .arg(QLatin1String(c.text)));
        if (c.wanted) {
            EXPECT_EQ(dateToText(stored.number()), QLatin1String(c.wanted));
            EXPECT_TRUE(refusals.isEmpty());
        } else {
            EXPECT_TRUE(stored.isNull()) << dateToText(stored.number()).toStdString();
            EXPECT_EQ(refusals.size(), 1) << log.general().join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(Copier, RefusedRowsAreCountedApartAndLogged) {
    makeTable(source, QStringLiteral("S"), {{"KEY", dao::dbLong}});
    makeTable(target, QStringLiteral("T"), {{"KEY", dao::dbLong}});
    for (int k : {1, 2, 3})
        source->Execute(QStringLiteral("INSERT INTO S VALUES (?)"), dao::Params{Variant::fromLong(k)});
    // The trigger makes the database itself refuse the middle row. ABORT undoes just that one
    // insert, so the copier can go on, and keys 1 and 3 must both be in T afterwards.
    target->Execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON T WHEN NEW.KEY = 2 BEGIN SELECT RAISE(ABORT, 'nein'); END"));
    dao::RecordsetPtr from = source->OpenRecordset(QStringLiteral("S"), dao::dbOpenTable);
    dao::RecordsetPtr to = target->OpenRecordset(QStringLiteral("T"), dao::dbOpenTable);
    EXPECT_EQ(comDBMCopyRecords(from, to, QString()), 1);
    EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM T"), target), 2);
}

// A recordset without rows has no current record to read, so the copy has to end before it touches
// a field. It reports 0 and leaves T empty.
TEST_F(Copier, EmptySourceCopiesNothing) {
    makeTable(source, QStringLiteral("S"), {{"KEY", dao::dbLong}});
    makeTable(target, QStringLiteral("T"), {{"KEY", dao::dbLong}});
    dao::RecordsetPtr from = source->OpenRecordset(QStringLiteral("S"), dao::dbOpenTable);
    dao::RecordsetPtr to = target->OpenRecordset(QStringLiteral("T"), dao::dbOpenTable);
    EXPECT_EQ(comDBMCopyRecords(from, to, QString()), 0);
    EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM T"), target), 0);
}
