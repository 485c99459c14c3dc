// Statements that run too long stop: by the caller's deadline or the user's cancel, with their
// writes rolled back.

#include "support/DbFixture.h"

#include "platform/dao/Connection.h"
#include "support/FuzzSupport.h"

#include <sqlite3.h>

using namespace kivra;
using namespace std::chrono_literals;
using kivra::test::daoErrorOf;
using kivra::test::DaoTest;

namespace {

// Never ends on its own.
const QString kEndless =
    QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r");

int countPersons(const dao::DatabasePtr& db) {
    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) AS N FROM PERSONEN"));
    return rs->value(QStringLiteral("N")).toLong();
}

} // namespace

TEST_F(DaoTest, RecursiveStatementStopsByDeadlineOrCancel) {
    // The translator refuses WITH, so the statement goes through the layer's own prepare.
    auto conn = dao::Connection::open(path, false, false, false);
    struct Case {
        const char* what;
        int error;
    } cases[] = {{"deadline", dao::err::TimedOut}, {"cancel", dao::err::Cancelled}};
    test::Watchdog watchdog(20s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto token = std::make_shared<dao::CancelToken>();
        int polls = 0, reentered = 0;
        if (c.error == dao::err::TimedOut) {
            token->setTimeLimit(100ms);
        } else {
            // As a window does: its event turn sees the user's cancel. Meanwhile the statement's
            // own connection is not to be used.
            token->setPoll(
                [&] {
                    reentered = daoErrorOf([&] { conn->prepare(QStringLiteral("SELECT 1")); });
                    if (++polls == 3) token->cancel();
                },
                5ms);
        }
        conn->setCancelToken(token);
        auto stmt = conn->prepare(kEndless, dao::Connection::Mode::Normal);
        try {
            watchdog.run(kEndless, [&] { stmt->step(); });
            ADD_FAILURE() << "the statement ended";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number(), c.error);
            EXPECT_EQ(e.description(), dao::daoErrorText(c.error));
        }
        if (c.error == dao::err::Cancelled) {
            EXPECT_EQ(polls, 3);
            EXPECT_EQ(reentered, dao::err::Locked);
        }
        // The token holds until reset; without one the connection serves again.
        EXPECT_EQ(daoErrorOf([&] { conn->prepare(QStringLiteral("SELECT 1"))->step(); }), c.error);
        conn->setCancelToken(nullptr);
        EXPECT_TRUE(conn->prepare(QStringLiteral("SELECT 1"))->step());
    }
    EXPECT_FALSE(dao::daoErrorText(dao::err::Cancelled).isEmpty());
}

TEST_F(DaoTest, StoppedWriteLeavesNothingBehind) {
    for (int k = 1; k <= 30; ++k)
        addPerson(k, QStringLiteral("N%1").arg(k));
    // Some ten million rows: far longer than the deadline.
    const QString flood = QStringLiteral("INSERT INTO PERSONEN (NAME) SELECT \"x\" FROM PERSONEN AS A, "
                                         "PERSONEN AS B, PERSONEN AS C, PERSONEN AS D, PERSONEN AS E");
    auto token = std::make_shared<dao::CancelToken>();
    dao::CancelScope scope(db, token);
    test::Watchdog watchdog(20s);

    // On its own the statement is rolled back.
    token->setTimeLimit(100ms);
    watchdog.run(flood, [&] {
        EXPECT_EQ(daoErrorOf([&] { db->Execute(flood, dao::dbFailOnError); }), dao::err::TimedOut);
    });
    token->reset();
    EXPECT_EQ(countPersons(db), 30);

    // In a transaction the engine rolls back the whole transaction: the insert before it is gone
    // too, every statement fails until the transaction ends, and its commit is refused.
    {
        dao::WriteLock lock(db);
        addPerson(31, QStringLiteral("N31"));
        token->setTimeLimit(100ms);
        watchdog.run(flood, [&] { EXPECT_EQ(daoErrorOf([&] { db->Execute(flood); }), dao::err::TimedOut); });
        token->reset();
        EXPECT_EQ(daoErrorOf([&] { addPerson(32, QStringLiteral("N32")); }), dao::err::TimedOut);
        EXPECT_EQ(daoErrorOf([&] { lock.commit(); }), dao::err::TimedOut);
    }
    EXPECT_EQ(countPersons(db), 30);
    addPerson(33, QStringLiteral("N33"));
    EXPECT_EQ(countPersons(db), 31);

    // The same once the user cancelled; a cancelled token refuses statements from their start.
    token->cancel();
    EXPECT_EQ(daoErrorOf([&] { countPersons(db); }), dao::err::Cancelled);
}

// The end of a transaction that waits (here on another reader of the file, as it may on the disk)
// keeps the poll turning; meanwhile the connection refuses every use, and a cancel comes too late:
// the commit goes through, and so does a rollback.
TEST_F(DaoTest, TheEndOfATransactionPollsAndCannotBeStopped) {
    auto conn = dao::Connection::open(path, false, false, false);
    auto reader = dao::Connection::open(path, false, false, false);
    test::Watchdog watchdog(20s);
    for (const char* end : {"commit", "rollback"}) {
        SCOPED_TRACE(end);
        const bool commit = std::string(end) == "commit";
        conn->setCancelToken(nullptr);
        conn->exec(QStringLiteral("DELETE FROM PERSONEN"));
        conn->begin();
        conn->exec(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME) VALUES (1, 'A')"));
        // The reader's lock makes the commit wait until the third turn ends it; a rollback has
        // nothing to wait for.
        reader->begin(dao::Connection::Lock::Deferred);
        reader->prepare(QStringLiteral("SELECT count(*) FROM PERSONEN"))->step();
        auto token = std::make_shared<dao::CancelToken>();
        int polls = 0, reentered = 0;
        bool stoppable = true;
        token->setPoll(
            [&] {
                reentered = daoErrorOf([&] { conn->prepare(QStringLiteral("SELECT 1")); });
                stoppable = token->stoppable();
                token->cancel();
                if (++polls == 3) reader->endRead();
            },
            0ms);
        conn->setCancelToken(token);
        watchdog.run(end, [&] {
            if (commit)
                conn->commit();
            else
                conn->rollback();
        });
        if (reader->depth() > 0) reader->endRead();
        if (commit) EXPECT_GE(polls, 3);
        EXPECT_EQ(reentered, polls > 0 ? dao::err::Locked : 0);
        EXPECT_FALSE(stoppable && polls > 0);
        EXPECT_TRUE(token->stoppable());
        EXPECT_EQ(conn->depth(), 0);
        conn->setCancelToken(nullptr);
        auto count = conn->prepare(QStringLiteral("SELECT count(*) FROM PERSONEN"));
        ASSERT_TRUE(count->step());
        EXPECT_EQ(sqlite3_column_int(count->get(), 0), commit ? 1 : 0);
    }
}

// A write that may change a whole table runs beside the caller: the poll keeps turning while it
// runs, the connection refuses every other use meanwhile, and a stop ends it with the engine's
// rollback of the whole transaction done there too, past stopping, before the step returns.
// Without a token to poll the same write runs as before.
TEST_F(DaoTest, ALongWriteAndItsRollbackRunBesideTheCaller) {
    for (int k = 1; k <= 30; ++k)
        addPerson(k, QStringLiteral("N%1").arg(k));
    // Some ten million rows: it never ends before the stop.
    const QString flood = QStringLiteral("INSERT INTO PERSONEN (NAME) SELECT \"x\" FROM PERSONEN AS A, "
                                         "PERSONEN AS B, PERSONEN AS C, PERSONEN AS D, PERSONEN AS E");
    std::vector<dao::BesideStep> steps;
    dao::setBesideStepWatch([&steps](const dao::BesideStep& step) { steps.push_back(step); });
    auto token = std::make_shared<dao::CancelToken>();
    int polls = 0, reentered = 0;
    token->setPoll(
        [&] {
            reentered = daoErrorOf([&] { countPersons(db); });
            if (++polls == 3) token->cancel();
        },
        0ms);
    test::Watchdog watchdog(20s);
    {
        dao::CancelScope scope(db, token);
        dao::WriteLock lock(db);
        addPerson(31, QStringLiteral("N31"));
        const dao::LongWrites longWrites(db);
        watchdog.run(flood, [&] { EXPECT_EQ(daoErrorOf([&] { db->Execute(flood); }), dao::err::Cancelled); });
        EXPECT_EQ(daoErrorOf([&] { lock.commit(); }), dao::err::Cancelled);
    }
    dao::setBesideStepWatch({});
    // The poll keeps turning while the engine rolls back after the stop, as long as that takes.
    EXPECT_GE(polls, 3);
    EXPECT_EQ(reentered, dao::err::Locked);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps[0].stoppable);
    EXPECT_TRUE(steps[0].stopped);
    EXPECT_TRUE(steps[0].pastStopping);
    EXPECT_GE(steps[0].waits, 3);
    EXPECT_TRUE(token->stoppable());
    EXPECT_EQ(countPersons(db), 30);

    // One-row writes outside the scope, and a long write without a token, stay on the caller.
    steps.clear();
    dao::setBesideStepWatch([&steps](const dao::BesideStep& step) { steps.push_back(step); });
    {
        const dao::LongWrites longWrites(db);
        db->Execute(QStringLiteral("UPDATE PERSONEN SET NAME = 'Y' WHERE [KEY] <= 30"), dao::dbFailOnError);
    }
    addPerson(32, QStringLiteral("N32"));
    dao::setBesideStepWatch({});
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(countPersons(db), 31);
}

// A table's count is one step of the engine that its progress handler never reaches: with a token
// to poll it runs beside the caller, the poll turning while it waits (here on another program's
// write lock, as it may on the disk), and it counts the same rows.
TEST_F(DaoTest, ATablesCountPollsWhileItWaits) {
    for (int k = 1; k <= 30; ++k)
        addPerson(k, QStringLiteral("N%1").arg(k));
    auto writer = dao::Connection::open(path, false, false, false);
    writer->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    auto token = std::make_shared<dao::CancelToken>();
    int polls = 0;
    token->setPoll(
        [&] {
            if (++polls == 3) writer->exec(QStringLiteral("COMMIT"));
        },
        0ms);
    test::Watchdog watchdog(20s);
    {
        dao::CancelScope scope(db, token);
        watchdog.run("count", [&] { EXPECT_EQ(db->countRows(QStringLiteral("PERSONEN")), 30); });
    }
    if (polls < 3) writer->exec(QStringLiteral("COMMIT"));
    EXPECT_GE(polls, 3);
    EXPECT_EQ(db->countRows(QStringLiteral("PERSONEN")), 30);
}
