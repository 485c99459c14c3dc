/*
 * Exercises the database helper functions against a real database whose table T is built anew for
 * each test. The fixture opens the database, creates T and sends the trace output to a file, so a
 * test can check both what a helper returns and what it logs when a query fails. Tests put rows in
 * through insert, call a helper, then compare its result or read the table again. The database
 * handle is shared by the fixture and the helpers, which receive it as an argument.
 */
#include "common/comDBFunctions.h"
#include "common/comLogFile.h"
#include "support/DbFixture.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

namespace {

class DbFunctions : public testing::Test {
protected:
    void SetUp() override {
        db = openFreshDatabase();
        makeCounterTable(db);
        // The sizes matter to the tests: NAME cuts the copied name at 20 characters and KURZ cuts
        // a longer value at 10.
        makeTable(db, QStringLiteral("T"),
                  {{"ID", dao::dbLong},
                   {"NAME", dao::dbText, 20},
                   {"DATUM", dao::dbDate},
                   {"MEMO", dao::dbMemo},
                   {"KURZ", dao::dbText, 10}},
                  {QStringLiteral("ID")}, true);
        debugMode = true;
        traceLog = new comLogFile;
        tracePath = programFolder() + QStringLiteral("/trace.log");
        traceLog->setFilename(tracePath);
        // With date and time switched off, a trace line begins with the message itself, which the
        // startsWith check on the DCount error needs.
        traceLog->setAddDate(false);
        traceLog->setAddTime(false);
    }
    void TearDown() override { closeHandles(); }
    // Sets only ID and NAME, so DATUM, MEMO and KURZ stay null, and several tests rely on that.
    // dbFailOnError makes a refused row raise an error instead of being dropped silently.
    void insert(qint32 id, const QString& name) {
        db->Execute(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (?, ?)"),
                    dao::Params{Variant::fromLong(id), name}, dao::dbFailOnError);
    }
    QString trace() { return QString::fromUtf8(readFileBytes(tracePath)); }

    dao::DatabasePtr db;
    QString tracePath;
};

} // namespace

TEST_F(DbFunctions, CountAndLookUpNeverFail) {
    // DAO's RecordCount on a dynaset covers only the records visited so far, so 250 rows would
    // show up a count that stops early.
    dao::jetWorkspace.BeginTrans();
    for (int i = 1; i <= 250; ++i)
        insert(i, QStringLiteral("n%1").arg(i));
    dao::jetWorkspace.CommitTrans();
    EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM T"), db), 250);
    // The misspelt keyword is deliberate: a statement the engine rejects must count as 0 and leave
    // a trace line, not throw.
    EXPECT_EQ(DCount(QStringLiteral("SELEKT * FROM T"), db), 0);
    // This must be the first entry in the trace file, so no failing call may come before the
    // DCount above.
    EXPECT_TRUE(trace().startsWith(QStringLiteral("DCount() Fehler ")));

    EXPECT_EQ(DLookUp(QStringLiteral("NAME"), QStringLiteral("SELECT * FROM T WHERE ID=7"), db, QString())
                  .toString(),
              QStringLiteral("n7"));
    // A field name in square brackets finds the same column as the bare name.
    EXPECT_EQ(DLookUp(QStringLiteral("[NAME]"), QStringLiteral("SELECT * FROM T WHERE ID=8"), db, QString())
                  .toString(),
              QStringLiteral("n8"));
    // Row 7 exists but its DATUM is null, so the default 5 comes back.
    EXPECT_EQ(DLookUp(QStringLiteral("DATUM"), QStringLiteral("SELECT * FROM T WHERE ID=7"), db, 5).toLong(),
              5);
    // The IDs run from 1 to 250, so ID 0 finds no row and the default is returned.
    EXPECT_EQ(
        DLookUp(QStringLiteral("NAME"), QStringLiteral("SELECT * FROM T WHERE ID=0"), db, QStringLiteral("-"))
            .toString(),
        QStringLiteral("-"));
    // An unknown column is an error inside DLookUp, which logs it and still returns the default.
    EXPECT_EQ(DLookUp(QStringLiteral("FEHLT"), QStringLiteral("SELECT * FROM T"), db, QStringLiteral("-"))
                  .toString(),
              QStringLiteral("-"));
    EXPECT_TRUE(trace().contains(QStringLiteral("DLookUp() Fehler ")));
}

TEST_F(DbFunctions, FieldValuesByType) {
    insert(1, QStringLiteral("a"));
    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT * FROM T"), dao::dbOpenDynaset);
    // A null is replaced according to the column's type: 0 for the date, an empty string for the
    // memo. A column that does not exist also gives an empty string.
    EXPECT_EQ(getDBValue(rs, QStringLiteral("DATUM")), Variant(0));
    EXPECT_EQ(getDBValue(rs, QStringLiteral("MEMO")), Variant(QString()));
    EXPECT_EQ(getDBValue(rs, QStringLiteral("FEHLT")), Variant(QString()));

    // DAO accepts field assignments only between Edit or AddNew and Update.
    rs->Edit();
    // A value of blanks only must leave the stored "a" untouched.
    setFieldValue(rs->Fields(QStringLiteral("NAME")), QStringLiteral("  "));
    // These 18 characters exceed KURZ's size of 10, so only the first ten are stored.
    setFieldValue(rs->Fields(QStringLiteral("KURZ")), QStringLiteral("123456789012345678"));
    setFieldValue(rs->Fields(QStringLiteral("DATUM")), QStringLiteral("12.03.2005"));
    rs->Update();
    rs->Requery();
    EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("a"));
    EXPECT_EQ(rs->value(QStringLiteral("KURZ")).toString(), QStringLiteral("1234567890"));
    EXPECT_EQ(dateToText(rs->value(QStringLiteral("DATUM")).toDate()), QStringLiteral("12.03.2005"));
}

TEST_F(DbFunctions, AddWhereCondition) {
    // The new condition goes first and the old one follows in parentheses, so an OR inside it
    // would stay grouped. Keywords count in any case, but not inside quotes or brackets. ORDER BY
    // DESC without a column is dropped, while DESCRIPTION is kept as a column name. The expected
    // strings include the exact spacing.
    const struct {
        QString statement, where, expected;
    } cases[] = {
        {QStringLiteral("SELECT * FROM PERSONEN WHERE NAME='X' ORDER BY NAME"),
         QStringLiteral("WHERE KEY IN (1,2)"),
         QStringLiteral("SELECT * FROM PERSONEN  WHERE KEY IN (1,2) AND ( NAME='X' ) ORDER BY NAME")},
        {QStringLiteral("SELECT * FROM T ORDER BY DESCRIPTION"), QStringLiteral("WHERE A=1"),
         QStringLiteral("SELECT * FROM T  WHERE A=1 ORDER BY DESCRIPTION")},
        {QStringLiteral("SELECT * FROM T ORDER BY FAMBEZ DESC, GEB"), QStringLiteral("WHERE A=1"),
         QStringLiteral("SELECT * FROM T  WHERE A=1 ORDER BY FAMBEZ DESC, GEB")},
        {QStringLiteral("SELECT * FROM T ORDER BY DESC"), QStringLiteral("WHERE A=1"),
         QStringLiteral("SELECT * FROM T  WHERE A=1 ")},
        {QStringLiteral("SELECT * FROM T WHERE B=2"), QString(),
         QStringLiteral("SELECT * FROM T  WHERE B=2 ")},
        {QStringLiteral("SELECT * FROM T where NAME='where x order by y'"), QStringLiteral("WHERE A=1"),
         QStringLiteral("SELECT * FROM T  WHERE A=1 AND ( NAME='where x order by y') ")},
        {QStringLiteral("SELECT [ORDER BY] FROM T"), QStringLiteral("WHERE A=1"),
         QStringLiteral("SELECT [ORDER BY] FROM T WHERE A=1 ")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addWhereCondition(c.statement, c.where), c.expected) << c.statement.toStdString();
    // The third argument supplies the sort column for a statement that has no ORDER BY.
    EXPECT_EQ(addWhereCondition(QStringLiteral("SELECT * FROM T"), QStringLiteral("WHERE A=1"),
                                QStringLiteral("NAME")),
              QStringLiteral("SELECT * FROM T WHERE A=1 ORDER BY NAME"));
}

TEST_F(DbFunctions, ExistenceTests) {
    EXPECT_TRUE(TableExists(db, QStringLiteral("t")));
    EXPECT_FALSE(TableExists(db, QStringLiteral("X")));
    EXPECT_TRUE(FieldExists(db, QStringLiteral("T"), QStringLiteral("name")));
    EXPECT_FALSE(FieldExists(db, QStringLiteral("T"), QStringLiteral("X")));
    EXPECT_FALSE(FieldExists(db, QString(), QStringLiteral("NAME")));
    // Only ID is selected, so NAME is missing here although T has it.
    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT ID FROM T"), dao::dbOpenSnapshot);
    EXPECT_TRUE(RecordsetHasField(rs, QStringLiteral("id")));
    EXPECT_FALSE(RecordsetHasField(rs, QStringLiteral("NAME")));
}

TEST_F(DbFunctions, ComboRowsAndPositions) {
    for (int i = 1; i <= 4; ++i)
        insert(i * 10, QStringLiteral("n%1").arg(i));
    dao::RecordsetPtr rs =
        db->OpenRecordset(QStringLiteral("SELECT * FROM T ORDER BY ID"), dao::dbOpenDynaset);
    QComboBox combo;
    // The entries differ from the names n1 to n4, so the record can only be found by position:
    // index 2 is the third row, ID 30.
    combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    combo.setCurrentIndex(2);
    EXPECT_EQ(comboRecordValue(rs, &combo, QStringLiteral("ID")).toLong(), 30);
    combo.setCurrentIndex(-1);
    EXPECT_TRUE(comboRecordValue(rs, &combo, QStringLiteral("ID")).isNull());
    rs->MoveFirst();
    // Positions count from 0. Converting in both directions must leave the recordset on its first
    // record.
    const dao::Bookmark third = positionToBookmark(rs, 2);
    EXPECT_EQ(bookmarkToPosition(third, rs), 2);
    EXPECT_EQ(rs->AbsolutePosition(), 0);
}

TEST_F(DbFunctions, CopyRecordNamesTheCopyAndTakesANewKey) {
    insert(5, QStringLiteral("Elf Zeichen"));
    db->Execute(QStringLiteral("INSERT INTO NUMMERN (KEYNAME, KeyValue) VALUES ('ID', 1000)"));
    // The counter holds 1000, so the copy takes 1001.
    const qint32 key = copyRecord(db, QStringLiteral("T"), QStringLiteral("ID"), 5, QStringLiteral("NAME"));
    EXPECT_EQ(key, 1001);
    // The prefix with its opening quote takes 13 characters, leaving 7 of the name within NAME's
    // 20.
    EXPECT_EQ(
        DLookUp(QStringLiteral("NAME"), QStringLiteral("SELECT NAME FROM T WHERE ID=1001"), db, QString())
            .toString(),
        QStringLiteral("- Kopie von \"Elf Zei"));
}
