#include "common/comNetwork.h"
#include "common/comProgramInfo.h"
#include "platform/dao/Dao.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QMessageBox>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace kivra;

namespace {

class RecordLockProbes : public testing::Test {
protected:
    void SetUp() override {
        path = test::dataFolder() + QStringLiteral("/kivra.mdb");
        dao::DatabasePtr created = dao::jetWorkspace.CreateDatabase(path);
        created->Execute(QStringLiteral("CREATE TABLE FILTER ([KEY] LONG, NAME TEXT(50))"));
        created->Execute(QStringLiteral("INSERT INTO FILTER ([KEY], NAME) VALUES (1, 'Alle')"));
        created->Close();
    }
    void TearDown() override { dao::jetWorkspace.Close(); }

    dao::RecordsetPtr openFilters(bool readOnly,
                                  const QString& sql = QStringLiteral("SELECT * FROM FILTER")) {
        db = dao::jetWorkspace.OpenDatabase(path, false, readOnly);
        return db->OpenRecordset(sql, dao::dbOpenDynaset);
    }

    // The probe refused with the engine's reason in a warning box without a title of its own.
    static void expectRefusal(const test::ScriptedAnswerer& answers) {
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Warning);
        EXPECT_EQ(answers.seen()[0].title, productName);
        EXPECT_FALSE(answers.seen()[0].text.trimmed().isEmpty());
    }

    QString path;
    dao::DatabasePtr db;
};

TEST_F(RecordLockProbes, WritableRecordsetEditsAndAddsWithoutABox) {
    dao::RecordsetPtr rs = openFilters(false);
    EXPECT_TRUE(comTryEdit(*rs));
    EXPECT_EQ(rs->EditMode(), dao::dbEditInProgress);
    rs->CancelUpdate();
    EXPECT_TRUE(comTryAddNew(*rs));
    // Already adding: still an editing state, the new record kept.
    EXPECT_TRUE(comTryEdit(*rs));
    EXPECT_EQ(rs->EditMode(), dao::dbEditAdd);

    // A new record in an empty list: there is no current row to edit, and none is needed.
    dao::RecordsetPtr empty =
        db->OpenRecordset(QStringLiteral("SELECT * FROM FILTER WHERE [KEY] = 0"), dao::dbOpenDynaset);
    ASSERT_TRUE(comTryAddNew(*empty));
    empty->setValue(QStringLiteral("NAME"), QStringLiteral("Neu"));
    EXPECT_TRUE(comTryEdit(*empty));
    EXPECT_EQ(empty->value(QStringLiteral("NAME")).toString(), QStringLiteral("Neu"));
}

TEST_F(RecordLockProbes, ReadOnlyDatabaseShowsTheReasonAndAnswersFalse) {
    dao::RecordsetPtr rs = openFilters(true);
    {
        test::ScriptedAnswerer answers;
        answers.answer(1);
        EXPECT_FALSE(comTryEdit(*rs));
        expectRefusal(answers);
    }
    {
        test::ScriptedAnswerer answers;
        answers.answer(1);
        EXPECT_FALSE(comTryAddNew(*rs));
        expectRefusal(answers);
    }
    EXPECT_EQ(rs->EditMode(), dao::dbEditNone);
}

// A command the user stopped refuses every later statement: that is no refusal to explain, or a
// run over many records would show it once for every record left.
TEST_F(RecordLockProbes, StoppedCommandShowsNoBox) {
    dao::RecordsetPtr rs = openFilters(false);
    auto token = std::make_shared<dao::CancelToken>();
    dao::CancelScope scope(db, token);
    rs->Move(0); // the row is read again by the edit
    token->cancel();
    test::ScriptedAnswerer answers;
    EXPECT_FALSE(comTryEdit(*rs));
    EXPECT_TRUE(answers.seen().isEmpty());
}

TEST_F(RecordLockProbes, FileLockedElsewhereShowsTheReasonAndAnswersFalse) {
    dao::RecordsetPtr rs = openFilters(false);
    // Another program holds the write lock for the whole probe.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    test::ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_FALSE(comTryEdit(*rs));
    expectRefusal(answers);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

} // namespace
