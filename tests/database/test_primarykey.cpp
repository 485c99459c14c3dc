/*
 * Tests the counters in NUMMERN that hand out primary keys, and how they stay in step with the
 * tables using those keys. A counter row holds the last number given, so the next key is normally
 * that value plus one. Tests plant rows and a counter that may disagree, or make a trigger refuse
 * rows, then store a record or run the reorganisation. They compare the returned key, the counter
 * and the table, since a correct result in one can go with a wrong one in another.
 */
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "database/comPrimaryKey.h"
#include "support/DbFixture.h"
#include "support/ScriptedAnswerer.h"

#include <gtest/gtest.h>
#include <limits>

using namespace kivra;
using namespace kivra::test;

namespace {

class PrimaryKey : public testing::Test {
protected:
    void SetUp() override {
        db = openFreshDatabase();
        makeCounterTable(db);
        makeTable(db, QStringLiteral("LISTEN"), {{"LSTKEY", dao::dbLong}, {"NAME", dao::dbText, 50}},
                  {QStringLiteral("LSTKEY")}, true);
    }
    void TearDown() override { closeHandles(); }

    // A missing counter row and a stored 0 both read as 0 here, so a test that expects 0 cannot
    // tell them apart.
    qint32 counter(const QString& name) {
        return CLngErrorless(DLookUp(QStringLiteral("KeyValue"),
                                     QStringLiteral("SELECT KeyValue FROM NUMMERN WHERE KEYNAME=?"), db, 0,
                                     dao::Params{name}));
    }
    // Names no table, so the value is taken as it is, even below keys already stored. The tests
    // need this to plant a counter that lags.
    void setCounter(const QString& name, qint32 value) { comPrimaryKeySetNewValue(name, db, value); }
    // Writes keys directly, leaving the counter alone. With dbFailOnError a refused row raises an
    // error instead of leaving the test with fewer rows than it assumes.
    void addRows(std::initializer_list<qint32> keys) {
        for (qint32 k : keys)
            db->Execute(QStringLiteral("INSERT INTO LISTEN (LSTKEY, NAME) VALUES (?, ?)"),
                        dao::Params{Variant::fromLong(k), QStringLiteral("n%1").arg(k)}, dao::dbFailOnError);
    }
    // Sets no sort order, because the renumbering tests check which row got which key, and sorted
    // keys would hide a swap.
    QList<qint32> keysInStoredOrder() {
        QList<qint32> keys;
        dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("LISTEN"), dao::dbOpenTable);
        for (; !rs->isEOF(); rs->MoveNext())
            keys.append(CLngErrorless(rs->value(QStringLiteral("LSTKEY"))));
        return keys;
    }

    dao::DatabasePtr db;
};

} // namespace

TEST_F(PrimaryKey, CountersStartAtOneAndNeverRepeat) {
    EXPECT_EQ(comPrimaryKeyGetNewValue(QStringLiteral("KEY"), db), 1);
    EXPECT_EQ(counter(QStringLiteral("KEY")), 1);
    setCounter(QStringLiteral("DKEY"), 41);
    // Reading ahead gives 41 + 1 = 42 but takes nothing: the counter stays at 41, and the next
    // call that takes a number gets the same 42.
    EXPECT_EQ(comPrimaryKeyReadNextValue(QStringLiteral("DKEY"), db), 42);
    EXPECT_EQ(counter(QStringLiteral("DKEY")), 41);
    EXPECT_EQ(comPrimaryKeyGetNewValue(QStringLiteral("DKEY"), db), 42);
    EXPECT_EQ(counter(QStringLiteral("DKEY")), 42);
}

TEST_F(PrimaryKey, TwoConnectionsTakeNumbersInTurn) {
    // A second connection to the same file. If either one kept the counter in memory, a number
    // would come twice in the alternating list below.
    dao::DatabasePtr second = dao::jetWorkspace.OpenDatabase(db->Name());
    QList<qint32> taken;
    for (int i = 0; i < 5; ++i) {
        taken.append(comPrimaryKeyGetNewValue(QStringLiteral("KEY"), db));
        taken.append(comPrimaryKeyGetNewValue(QStringLiteral("KEY"), second));
    }
    EXPECT_EQ(taken, (QList<qint32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    second->Close();
}

TEST_F(PrimaryKey, ReadNextAndSetNewValueLookAtTheTable) {
    addRows({17, 3});
    setCounter(QStringLiteral("LSTKEY"), 16);
    // The counter would give 16 + 1 = 17, which a row already holds, so the answer is 0 for no
    // usable key.
    EXPECT_EQ(comPrimaryKeyReadNextValue(QStringLiteral("LSTKEY"), db, QStringLiteral("LISTEN")), 0);
    // With a table named, its largest key, 17, replaces the 5 passed in.
    EXPECT_EQ(comPrimaryKeySetNewValue(QStringLiteral("LSTKEY"), db, 5, QStringLiteral("LISTEN")), 17);
    EXPECT_EQ(comPrimaryKeySetNewValue(QStringLiteral("LSTKEY"), db, 5, QString()), 5);
    db->Execute(QStringLiteral("DELETE FROM LISTEN"));
    // The value passed in counts once the table has no keys left to go by.
    EXPECT_EQ(comPrimaryKeySetNewValue(QStringLiteral("LSTKEY"), db, 5, QStringLiteral("LISTEN")), 5);
}

TEST_F(PrimaryKey, StoringRetriesWithFreshNumbers) {
    // Every attempt takes the next number, so refusing keys below 20 refuses the first 19 stores.
    db->Execute(QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON LISTEN WHEN NEW.LSTKEY < 20 "
                               "BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END"));
    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("LISTEN"), dao::dbOpenTable);
    rs->AddNew();
    rs->setValue(QStringLiteral("NAME"), QStringLiteral("neu"));
    // Keys 1 to 19 are refused and the twentieth attempt stores 20. That is also the last attempt,
    // as the next test shows, so one refusal more would make this fail.
    EXPECT_EQ(comPrimaryKeyUpdateAndGenerate(rs, QStringLiteral("LSTKEY"), QStringLiteral("LSTKEY"), db), 20);
    EXPECT_EQ(counter(QStringLiteral("LSTKEY")), 20);
}

TEST_F(PrimaryKey, TwentyFailuresShowOneMessageAndKeepAddMode) {
    db->Execute(QStringLiteral(
        "CREATE TRIGGER refuse_all BEFORE INSERT ON LISTEN BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END"));
    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("LISTEN"), dao::dbOpenTable);
    rs->AddNew();
    ScriptedAnswerer answers;
    // The answer must be queued before the call, which shows its message while it runs.
    answers.answer(1);
    EXPECT_EQ(comPrimaryKeyUpdateAndGenerate(rs, QStringLiteral("LSTKEY"), QStringLiteral("LSTKEY"), db), 0);
    EXPECT_TRUE(answers.seen().first().text.startsWith(
        QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n")));
    // Numbers used up by failed attempts are not given back: twenty tries leave the counter at 20.
    EXPECT_EQ(counter(QStringLiteral("LSTKEY")), 20);
    // The record is still being added, so the caller keeps what was entered and can decide what to
    // do with it.
    EXPECT_EQ(rs->EditMode(), dao::dbEditAdd);
}

// The last argument selects the mode: -1 keeps the keys and sets the counter from the table, 0
// renumbers the rows from 1, and a positive number splits the keys into two ranges, as the next
// test shows.
TEST_F(PrimaryKey, ReorgModes) {
    // -1 on an empty table: counter 0
    EXPECT_TRUE(comPrimaryKeyReorg(QStringLiteral("LISTEN"), QStringLiteral("LSTKEY"),
                                   QStringLiteral("LSTKEY"), db, -1));
    EXPECT_EQ(counter(QStringLiteral("LSTKEY")), 0);
    // 999 on an empty table: counter 999
    EXPECT_TRUE(comPrimaryKeyReorg(QStringLiteral("LISTEN"), QStringLiteral("LSTKEY"),
                                   QStringLiteral("LSTKEY"), db, 999));
    EXPECT_EQ(counter(QStringLiteral("LSTKEY")), 999);
    // 0 renumbers in stored order
    addRows({4, 9, 12});
    EXPECT_TRUE(comPrimaryKeyReorg(QStringLiteral("LISTEN"), QStringLiteral("LSTKEY"),
                                   QStringLiteral("LSTKEY"), db, 0));
    EXPECT_EQ(keysInStoredOrder(), (QList<qint32>{1, 2, 3}));
    // The counter also comes down, from the 999 of the step before to the last key given.
    EXPECT_EQ(counter(QStringLiteral("LSTKEY")), 3);
}

// Keys up to 999 are renumbered from 1 and those above it from 1000, each group in stored order:
// 1005 becomes 1000, 7 becomes 1, 1002 becomes 1001 and 3 becomes 2. The counter ends at the
// largest key, 1001.
TEST_F(PrimaryKey, PositiveModeKeepsOwnDefinitionsAboveIt) {
    addRows({1005, 7, 1002, 3});
    EXPECT_TRUE(comPrimaryKeyReorg(QStringLiteral("LISTEN"), QStringLiteral("LSTKEY"),
                                   QStringLiteral("LSTKEY"), db, 999));
    EXPECT_EQ(keysInStoredOrder(), (QList<qint32>{1000, 1, 1001, 2}));
    EXPECT_EQ(counter(QStringLiteral("LSTKEY")), 1001);
}

TEST_F(PrimaryKey, FailedRenumberingRollsBackAndKeepsTheCounterAboveTheKeys) {
    addRows({4, 9});
    setCounter(QStringLiteral("LSTKEY"), 2);
    // Renumbering would turn 4 into 1 and 9 into 2. Refusing just the 2 makes it fail after the
    // first row was changed, so there is something to roll back.
    db->Execute(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON LISTEN WHEN NEW.LSTKEY = 2 "
                               "BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END"));
    EXPECT_FALSE(comPrimaryKeyReorg(QStringLiteral("LISTEN"), QStringLiteral("LSTKEY"),
                                    QStringLiteral("LSTKEY"), db, 0));
    EXPECT_EQ(keysInStoredOrder(), (QList<qint32>{4, 9}));
    // Left at 2, the counter would soon hand out 4, which a row holds again after the rollback.
    // Any value from 9 up avoids that.
    EXPECT_GE(counter(QStringLiteral("LSTKEY")), 9);
}

// Keys another tool stored in a column without a declared type: a text ('3x', which no number the
// counter hands out meets), a fraction, a key beyond the counter's 32 bits. The counter never
// falls below a number in the table (it fell to 0 and 2), and one it cannot reach is no success.
TEST_F(PrimaryKey, TheCounterNeverFallsBelowAStoredKey) {
    // The path is kept because the connection is closed while the column is changed and opened
    // again afterwards.
    const QString path = db->Name();
    db->Close();
    ASSERT_TRUE(untypeWholeNumberColumn(path, QStringLiteral("LISTEN"), QStringLiteral("LSTKEY")));
    db = dao::jetWorkspace.OpenDatabase(path);
    // 2.5 needs a counter of 3, as 2 would lie below it. 4294967298 is 2^32 + 2 and would become 2
    // if cut to 32 bits, so that case must fail and leave the counter at 41.
    const struct {
        QStringList keys;
        bool set;
        qint32 counter; // after the step; 41 before it
    } cases[] = {
        {{"3", "'3x'"}, true, 3},
        {{"2.5"}, true, 3},
        {{"3", "4294967298"}, false, 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.join(QLatin1Char(' ')).toStdString());
        db->Execute(QStringLiteral("DELETE FROM LISTEN"));
        // Keys go into the statement as literals, so that '3x' arrives as text and 2.5 as a
        // fraction.
        for (const QString& key : c.keys)
            db->Execute(QStringLiteral("INSERT INTO LISTEN (LSTKEY) VALUES (") + key + QLatin1Char(')'),
                        dao::dbFailOnError);
        setCounter(QStringLiteral("LSTKEY"), 41);
        EXPECT_EQ(comPrimaryKeyReorg(QStringLiteral("LISTEN"), QStringLiteral("LSTKEY"),
                                     QStringLiteral("LSTKEY"), db, -1),
                  c.set);
        EXPECT_EQ(counter(QStringLiteral("LSTKEY")), c.counter);
        // The reorganisation may have moved the counter, so the second function gets the same
        // start.
        setCounter(QStringLiteral("LSTKEY"), 41);
        // The table's key wins over the 5 passed in even when it is smaller, giving 3. A key out
        // of reach gives 0.
        EXPECT_EQ(comPrimaryKeySetNewValue(QStringLiteral("LSTKEY"), db, 5, QStringLiteral("LISTEN")),
                  c.set ? c.counter : 0);
        EXPECT_EQ(counter(QStringLiteral("LSTKEY")), c.counter);
    }
}

// A counter that lags behind the rows another tool wrote into a table without a unique index
// handed out a key a row held; one at the largest 32-bit key handed out -2147483648, and the
// repair called that counter in order. The next key lies above the counter and the table, and
// where none is left the user is told so and nothing is stored.
TEST_F(PrimaryKey, ANewKeyLiesAboveTheCounterAndTheTableOrNoneIsGiven) {
    // Without a unique index the database would accept a duplicate key silently, so the new key
    // itself has to be right.
    makeTable(db, QStringLiteral("LEUTE"), {{"KEY", dao::dbLong}, {"NAME", dao::dbText, 50}});
    const qint32 last = std::numeric_limits<qint32>::max();
    const QString none =
        QStringLiteral("Für 'LEUTE.KEY' kann kein neuer Schlüssel mehr vergeben werden: Der "
                       "Schlüssel 2147483647 ist bereits vergeben, und ein größerer ist nicht "
                       "möglich.");
    const struct {
        const char* what;
        QList<qint32> keys;
        qint32 counter;
        // The key the new record must get, or 0 where it must be refused. Keys 1 to 5 with the
        // counter at 3 give 6, because 4 is taken.
        qint32 given;
        // Whether the repair afterwards succeeds. In the last case it does: the table holds just
        // key 1, so the counter can come down from the largest value. In the third the table
        // itself holds the largest key.
        bool repaired;
    } cases[] = {
        {"counter behind the table", {1, 2, 3, 4, 5}, 3, 6, true},
        {"counter ahead", {1, 2}, 9, 10, true},
        {"largest key in the table", {1, last}, 5, 0, false},
        {"counter at the largest key", {1}, last, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db->Execute(QStringLiteral("DELETE FROM LEUTE"));
        for (const qint32 key : c.keys)
            db->Execute(QStringLiteral("INSERT INTO LEUTE ([KEY], NAME) VALUES (?, 'alt')"),
                        dao::Params{Variant::fromLong(key)}, dao::dbFailOnError);
        setCounter(QStringLiteral("KEY"), c.counter);
        dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("LEUTE"), dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("NAME"), QStringLiteral("neu"));
        ScriptedAnswerer answers;
        // An answer is queued just for the refusals. The other cases must show no message, which
        // the comparison of texts below checks.
        if (c.given == 0) answers.answer(1);
        EXPECT_EQ(comPrimaryKeyUpdateAndGenerate(rs, QStringLiteral("KEY"), QStringLiteral("KEY"), db),
                  c.given);
        rs->Close();
        EXPECT_EQ(answers.texts(), c.given == 0 ? QStringList{none} : QStringList{});
        EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM LEUTE WHERE NAME = 'neu'"), db), c.given == 0 ? 0 : 1);
        // Catches a key that ran past the largest 32-bit value and wrapped round to a negative
        // number.
        EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM LEUTE WHERE [KEY] < 1"), db), 0);
        // A refusal must leave the counter where it was.
        EXPECT_EQ(counter(QStringLiteral("KEY")), c.given == 0 ? c.counter : c.given);
        // The next key as read for the check of the database: none past the largest.
        if (c.counter == last) EXPECT_EQ(comPrimaryKeyReadNextValue(QStringLiteral("KEY"), db), 0);
        // The repair sets the counter to the largest key, and is no success when none is left.
        db->Execute(QStringLiteral("DELETE FROM LEUTE WHERE NAME = 'neu'"));
        EXPECT_EQ(
            comPrimaryKeyReorg(QStringLiteral("LEUTE"), QStringLiteral("KEY"), QStringLiteral("KEY"), db, -1),
            c.repaired);
    }
}
