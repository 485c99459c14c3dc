#pragma once

#include "platform/dao/Database.h"

#include <QString>

namespace kivra::test {

// Makes the view ENDLOS in db, whose one row counts ten billion joined rows: a query that runs far
// longer than any test, so that stopping it is the only way it ends. A view keeps the statements
// that use it short enough for their columns.
inline void createEndlessView(const dao::DatabasePtr& db) {
    db->Execute(QStringLiteral("CREATE TABLE BIG (N LONG)"));
    {
        dao::WriteLock rows(db);
        for (int n = 0; n < 100; ++n)
            db->Execute(QStringLiteral("INSERT INTO BIG (N) VALUES (%1)").arg(n));
        rows.commit();
    }
    db->Execute(
        QStringLiteral("CREATE VIEW ENDLOS AS SELECT Count(*) AS C FROM BIG AS A, BIG AS B, BIG AS C, "
                       "BIG AS D, BIG AS E WHERE A.N + B.N + C.N + D.N + E.N < 0"));
}

} // namespace kivra::test
