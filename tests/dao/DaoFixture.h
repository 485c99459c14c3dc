#pragma once

#include "platform/dao/Dao.h"
#include "support/TestEnv.h"

#include <QString>
#include <gtest/gtest.h>

namespace kivra::test {

// Raises a statement's DaoError number, or 0 when it does not fail.
template <typename F> int daoErrorOf(F&& f) {
    try {
        f();
    } catch (const dao::DaoError& e) {
        return e.number();
    }
    return 0;
}

// A fresh database in the test's data folder with a small person table:
// PERSONEN (KEY long, NAME text 20 without empty text, VORNAME text 20, GEBURTSTAG date,
// KIVRAUM yes/no, NOTIZ memo, SORT integer default 5), indexes KEY (unique) and NAME.
class DaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dataFolder() + QStringLiteral("/kivra.mdb");
        db = dao::jetWorkspace.CreateDatabase(path);
        dao::TableDef t = db->CreateTableDef(QStringLiteral("PERSONEN"));
        auto add = [&](const char* name, int type, int size = 0, bool zero = true,
                       const char* dflt = nullptr) {
            dao::Field f = t.CreateField(QLatin1String(name), type, size);
            f.setAllowZeroLength(zero);
            f.setOrdinalPosition(t.FieldCount());
            if (dflt) f.setDefaultValue(QString::fromUtf8(dflt));
            t.AppendField(f);
        };
        add("KEY", dao::dbLong);
        add("NAME", dao::dbText, 20, false);
        add("VORNAME", dao::dbText, 20);
        add("GEBURTSTAG", dao::dbDate);
        add("KIVRAUM", dao::dbBoolean, 0, true, "No");
        add("NOTIZ", dao::dbMemo);
        add("SORT", dao::dbInteger, 0, true, "5");
        dao::Index key = t.CreateIndex(QStringLiteral("KEY"));
        key.AppendField(QStringLiteral("KEY"));
        key.setUnique(true);
        t.AppendIndex(key);
        dao::Index name = t.CreateIndex(QStringLiteral("NAME"));
        name.AppendField(QStringLiteral("NAME"));
        t.AppendIndex(name);
        db->AppendTableDef(t);
    }

    void TearDown() override {
        if (db) db->Close();
    }

    void addPerson(int key, const QString& name, const QString& vorname = QString()) {
        db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, VORNAME) VALUES (?, ?, ?)"),
                    {Variant(key), Variant(name), vorname.isNull() ? Variant::null() : Variant(vorname)},
                    dao::dbFailOnError);
    }

    QString path;
    dao::DatabasePtr db;
};

} // namespace kivra::test
