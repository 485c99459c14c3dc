#pragma once

// One row of a real table with a column of every kind the binders meet, the general log captured.

#include "binding/comFormDAORSBindController.h"
#include "common/comConvert.h"
#include "common/comSystemError.h"
#include "platform/dao/Dao.h"
#include "support/DbFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>

namespace kivra::test {

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = openFreshDatabase();
        makeTable(db, QStringLiteral("DATEN"),
                  {{"KEY", dao::dbLong},
                   {"TXT", dao::dbText, 30},
                   {"MEMO", dao::dbMemo},
                   {"LNG", dao::dbLong},
                   {"DBL", dao::dbDouble},
                   {"DAT", dao::dbDate},
                   {"JN", dao::dbBoolean},
                   {"INT", dao::dbInteger}},
                  {QStringLiteral("KEY")}, FirstIndex::Primary);
        db->Execute(QStringLiteral("INSERT INTO DATEN (KEY) VALUES (1)"));
    }
    void TearDown() override {
        rs.reset();
        closeHandles();
    }

    // Sets a column of the row before the dialog opens it.
    void setStored(const QString& column, const Variant& value) {
        db->Execute(QStringLiteral("UPDATE DATEN SET [%1]=? WHERE KEY=1").arg(column), {value},
                    dao::dbFailOnError);
    }
    // The row as a dialog holds it: in edit mode.
    dao::RecordsetPtr openRow() {
        rs = db->OpenRecordset(QStringLiteral("SELECT * FROM DATEN WHERE KEY=1"), dao::dbOpenDynaset);
        rs->Edit();
        return rs;
    }
    // Stores the row and reads the column back from the file.
    Variant storeAndRead(const QString& column) {
        rs->Update();
        return stored(column);
    }
    Variant stored(const QString& column) {
        dao::RecordsetPtr check =
            db->OpenRecordset(QStringLiteral("SELECT * FROM DATEN WHERE KEY=1"), dao::dbOpenSnapshot);
        return check->value(column);
    }

    dao::DatabasePtr db;
    dao::RecordsetPtr rs;
};

// The runtime error number a call raises, 0 when it raises none.
template <typename F> int runtimeErrorOf(F&& f) {
    try {
        f();
    } catch (const RuntimeException& e) {
        return e.number();
    }
    return 0;
}

} // namespace kivra::test
