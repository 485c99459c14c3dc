#include "database/comPrimaryKey.h"

#include "common/comLogFile.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

namespace kivra {

namespace {

QString bracketed(const QString& name) {
    return QLatin1Char('[') + QString(name).remove(QLatin1Char(']')) + QLatin1Char(']');
}

dao::RecordsetPtr openCounterRow(const QString& keyName, const dao::DatabasePtr& db) {
    for (int attempt = 1; attempt <= 10; ++attempt) {
        try {
            return db->OpenRecordset(QStringLiteral("SELECT * FROM NUMMERN WHERE [KEYNAME]=?"), {keyName},
                                     dao::dbOpenDynaset);
        } catch (const dao::DaoError& e) {
            writeTrace(QStringLiteral("Fehler ") + QString::number(e.number()) + QStringLiteral(": '") +
                       e.description() + QStringLiteral("'"));
        }
    }
    return nullptr;
}

} // namespace

qint32 comPrimaryKeySetNewValue(const QString& keyName, const dao::DatabasePtr& db, qint32 value,
                                const QString& table) {
    writeTrace(QStringLiteral("comPrimaryKeySetNewValue()  KeyName = '") + keyName +
               QStringLiteral("'  KeyValue = '") + QString::number(value) + QStringLiteral("'"));
    dao::RecordsetPtr counter = openCounterRow(keyName, db);
    if (!counter) return 0;
    if (!table.trimmed().isEmpty()) {
        try {
            dao::RecordsetPtr keys =
                db->OpenRecordset(QStringLiteral("SELECT ") + bracketed(keyName) + QStringLiteral(" FROM ") +
                                      bracketed(table) + QStringLiteral(" ORDER BY ") + bracketed(keyName),
                                  dao::dbOpenSnapshot, dao::dbReadOnly);
            if (!keys->isEOF()) {
                keys->MoveLast();
                value = keys->Fields(0).Value().toLong();
            }
            keys->Close();
        } catch (const dao::DaoError&) {
        }
    }
    if (counter->isEOF()) {
        counter->AddNew();
        counter->setValue(QStringLiteral("KEYNAME"), keyName);
    } else {
        counter->Edit();
    }
    counter->setValue(QStringLiteral("KeyValue"), Variant::fromLong(value));
    counter->Update();
    counter->Close();
    return value;
}

void comPrimaryKeyReorg(const QString& table, const QString& keyColumn, const QString& keyName,
                        const dao::DatabasePtr& db, qint32 mode, qint32 from, qint32 to) {
    writeTrace(QStringLiteral("comPrimaryKeyReorg()  Tabelle = '") + table +
               QStringLiteral("'  KeyName = '") + keyColumn + QStringLiteral("'"));
    qint32 n = 0;
    try {
        if (mode == -1) {
            QString sql = QStringLiteral("SELECT * FROM ") + bracketed(table);
            if (to != 0)
                sql += QStringLiteral(" WHERE ") + bracketed(keyColumn) + QStringLiteral(" >= ") +
                       QString::number(from) + QStringLiteral(" AND ") + bracketed(keyColumn) +
                       QStringLiteral(" < ") + QString::number(to);
            sql += QStringLiteral(" ORDER BY ") + bracketed(keyColumn);
            dao::RecordsetPtr rs = db->OpenRecordset(sql, dao::dbOpenSnapshot, dao::dbReadOnly);
            if (!rs->isEOF()) {
                rs->MoveLast();
                n = rs->value(keyColumn).toLong();
            }
            rs->Close();
        } else {
            dao::RecordsetPtr rs = db->OpenRecordset(table, dao::dbOpenTable);
            dao::WriteLock lock(db);
            for (; !rs->isEOF(); rs->MoveNext()) {
                rs->Edit();
                rs->setValue(keyColumn, Variant::fromLong(++n));
                rs->Update();
            }
            lock.commit();
            rs->Close();
            if (n < mode) n = mode;
        }
    } catch (const dao::DaoError& e) {
        writeTrace(QStringLiteral("Fehler ") + QString::number(e.number()) + QStringLiteral(": '") +
                   e.description() + QStringLiteral("'"));
        return;
    }
    comPrimaryKeySetNewValue(keyName, db, n, QString());
}

} // namespace kivra
