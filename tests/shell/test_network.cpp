#include "common/comProgramInfo.h"
#include "platform/dao/Dao.h"
#include "shell/comNetwork.h"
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
        try {
            dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(path);
            db->Execute(QStringLiteral("CREATE TABLE FILTER ([KEY] LONG, NAME TEXT(50))"));
            db->Execute(QStringLiteral("INSERT INTO FILTER ([KEY], NAME) VALUES (1, 'Alle')"));
            db->Close();
        } catch (const dao::DaoError& e) {
            if (e.number() == dao::err::NotSupported) GTEST_SKIP() << "the database engine is not built yet";
            throw;
        }
    }
    void TearDown() override { dao::jetWorkspace.Close(); }

    dao::RecordsetPtr openFilters(bool readOnly) {
        db = dao::jetWorkspace.OpenDatabase(path, false, readOnly);
        return db->OpenRecordset(QStringLiteral("SELECT * FROM FILTER"), dao::dbOpenDynaset);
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
