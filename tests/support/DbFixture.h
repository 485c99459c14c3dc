#pragma once

#include "common/comDatabaseHandles.h"
#include "platform/dao/Dao.h"
#include "support/TestEnv.h"

#include <QString>
#include <initializer_list>
#include <utility>

namespace kivra::test {

struct ColumnSpec {
    const char* name;
    int type;
    int size = 0;
};

// A fresh database in the test's data folder, set as both program-wide handles.
inline dao::DatabasePtr openFreshDatabase(const QString& name = QStringLiteral("kivra.mdb")) {
    dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(dataFolder() + QLatin1Char('/') + name);
    globalDatabase = db;
    mandantDatabase = db;
    return db;
}

inline void closeHandles() {
    if (globalDatabase) globalDatabase->Close();
    globalDatabase.reset();
    mandantDatabase.reset();
}

inline void makeTable(const dao::DatabasePtr& db, const QString& name, std::initializer_list<ColumnSpec> columns,
                      const QStringList& indexed = {}, bool uniqueFirst = false) {
    dao::TableDef def = db->CreateTableDef(name);
    int position = 0;
    for (const ColumnSpec& c : columns) {
        dao::Field f = def.CreateField(QString::fromLatin1(c.name), c.type, c.size);
        f.setAllowZeroLength(true);
        f.setOrdinalPosition(position++);
        def.AppendField(f);
    }
    bool first = true;
    for (const QString& column : indexed) {
        dao::Index index = def.CreateIndex(column);
        index.AppendField(column);
        if (first && uniqueFirst) index.setUnique(true);
        first = false;
        def.AppendIndex(index);
    }
    db->AppendTableDef(def);
}

inline void makeCounterTable(const dao::DatabasePtr& db) {
    makeTable(db, QStringLiteral("NUMMERN"), {{"KEYNAME", dao::dbText, 50}, {"KeyValue", dao::dbLong}},
              {QStringLiteral("KEYNAME")});
}

} // namespace kivra::test
