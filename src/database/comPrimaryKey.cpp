#include "database/comPrimaryKey.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comSystemError.h"
#include "common/comText.h"
#include "platform/dao/DaoError.h"
#include "shell_ui/comProgressIndicator.h"

#include <QLocale>
#include <optional>

namespace kivra {

namespace {

const QString kCounterSql = QStringLiteral("SELECT * FROM NUMMERN WHERE [KEYNAME]=?");

// Opens the counter row: ten immediate attempts, each failure traced.
dao::RecordsetPtr openCounter(const QString& keyName, const dao::DatabasePtr& db) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        try {
            if (!db)
                throw dao::DaoError(3420, QStringLiteral("Objekt ist ungültig oder nicht mehr festgelegt."));
            return db->OpenRecordset(kCounterSql, dao::Params{keyName}, dao::dbOpenDynaset);
        } catch (const dao::DaoError& e) {
            writeTrace(failureText(failureOf(e)));
        }
    }
    return nullptr;
}

// Largest key of a table's key column, or nothing when it has no rows.
std::optional<qint32> largestKey(const dao::DatabasePtr& db, const QString& table, const QString& column,
                                 qint32 from = 0, qint32 to = 0) {
    QString sql =
        QStringLiteral("SELECT MAX(") + sqlName(column) + QStringLiteral(") AS M FROM ") + sqlName(table);
    dao::Params params;
    if (to != 0) {
        sql += QStringLiteral(" WHERE ") + sqlName(column) + QStringLiteral(" >= ? AND ") + sqlName(column) +
               QStringLiteral(" < ?");
        params = {Variant::fromLong(from), Variant::fromLong(to)};
    }
    dao::RecordsetPtr rs = db->OpenRecordset(sql, params, dao::dbOpenSnapshot);
    const Variant v = rs->isEOF() ? Variant::null() : rs->value(QStringLiteral("M"));
    rs->Close();
    if (v.isNull()) return std::nullopt;
    return CLngErrorless(v);
}

QString percentText(double share) {
    return QLocale().toString(share * 100.0, 'f', 2) + QStringLiteral(" %");
}

} // namespace

qint32 comPrimaryKeyGetNewValue(const QString& keyName, const dao::DatabasePtr& db) {
    writeTrace(QStringLiteral("comPrimaryKeyGetNewValue()  KeyName = '") + keyName + QStringLiteral("'"));
    // Reading, raising and storing happen under one write lock, so two program instances on
    // the same file never take the same number.
    for (int attempt = 0; attempt < 10; ++attempt) {
        try {
            if (!db)
                throw dao::DaoError(3420, QStringLiteral("Objekt ist ungültig oder nicht mehr festgelegt."));
            dao::WriteLock lock(db);
            dao::RecordsetPtr rs = db->OpenRecordset(kCounterSql, dao::Params{keyName}, dao::dbOpenDynaset);
            qint32 result = 1;
            if (!rs->isEOF()) {
                rs->Edit();
                result = CLngErrorless(rs->value(QStringLiteral("KeyValue"))) + 1;
                rs->setValue(QStringLiteral("KeyValue"), Variant::fromLong(result));
                rs->Update();
            } else {
                rs->AddNew();
                rs->setValue(QStringLiteral("KEYNAME"), keyName);
                rs->setValue(QStringLiteral("KeyValue"), Variant::fromLong(1));
                rs->Update();
            }
            rs->Close();
            lock.commit();
            return result;
        } catch (const dao::DaoError& e) {
            writeTrace(failureText(failureOf(e)));
        }
    }
    return 0;
}

qint32 comPrimaryKeyUpdateAndGenerate(const dao::RecordsetPtr& rs, const QString& keyColumn,
                                      const QString& keyName, const dao::DatabasePtr& db) {
    writeTrace(QStringLiteral("comPrimaryKeyUpdateAndGenerate()  KeyName = '") + keyColumn +
               QStringLiteral("'"));
    int failures = 0;
    do {
        const qint32 number = comPrimaryKeyGetNewValue(keyName, db);
        if (number == 0) return 0;
        try {
            rs->setValue(keyColumn, Variant::fromLong(number));
            rs->Update();
            return number;
        } catch (const dao::DaoError& e) {
            writeTrace(failureText(failureOf(e)));
            if (failures == 19)
                showMessage(
                    msgText(QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n$0"),
                            {e.description()}),
                    msgCritical);
            ++failures;
            Wait(100);
        }
    } while (failures < 20);
    return 0;
}

qint32 comPrimaryKeyReadNextValue(const QString& keyName, const dao::DatabasePtr& db, const QString& table) {
    writeTrace(QStringLiteral("comPrimaryKeyReadNextValue()  KeyName = '") + keyName + QStringLiteral("'"));
    dao::RecordsetPtr rs = openCounter(keyName, db);
    if (!rs) return 0;
    qint32 next = rs->isEOF() ? 1 : CLngErrorless(rs->value(QStringLiteral("KeyValue"))) + 1;
    if (!IsEmptyOrNull(table) && next > 0 && FieldExists(db, table, keyName)) {
        if (DCount(QStringLiteral("SELECT * FROM ") + sqlName(table) + QStringLiteral(" WHERE ") +
                       sqlName(keyName) + QStringLiteral("=?"),
                   db, dao::Params{Variant::fromLong(next)}) > 0)
            next = 0;
    }
    rs->Close();
    return next;
}

qint32 comPrimaryKeySetNewValue(const QString& keyName, const dao::DatabasePtr& db, qint32 value,
                                const QString& table) {
    writeTrace(QStringLiteral("comPrimaryKeySetNewValue()  KeyName = '") + keyName +
               QStringLiteral("'  KeyValue = '") + QString::number(value) + QStringLiteral("'"));
    dao::RecordsetPtr rs = openCounter(keyName, db);
    if (!rs) return 0;
    if (!IsEmptyOrNull(table) && FieldExists(db, table, keyName)) {
        try {
            if (const std::optional<qint32> largest = largestKey(db, table, keyName)) value = *largest;
        } catch (const dao::DaoError&) {
            // the value stays as given
        }
    }
    if (rs->isEOF()) {
        rs->AddNew();
        rs->setValue(QStringLiteral("KEYNAME"), keyName);
    } else {
        rs->Edit();
    }
    rs->setValue(QStringLiteral("KeyValue"), Variant::fromLong(value));
    rs->Update();
    rs->Close();
    return value;
}

bool comPrimaryKeyReorg(const QString& table, const QString& keyColumn, const QString& keyName,
                        const dao::DatabasePtr& db, qint32 mode, qint32 from, qint32 to) {
    writeTrace(QStringLiteral("comPrimaryKeyReorg()  Tabelle = '") + table +
               QStringLiteral("'  KeyName = '") + keyColumn + QStringLiteral("'"));
    if (!TableExists(db, table) || !FieldExists(db, table, keyColumn)) {
        writeTrace(QStringLiteral("Fehler 3078: 'Tabelle oder Feld '") + table + QStringLiteral(".") +
                   keyColumn + QStringLiteral("' nicht gefunden'"));
        return false;
    }
    qint32 n = 0;
    if (mode == -1) {
        try {
            n = largestKey(db, table, keyColumn, from, to).value_or(0);
        } catch (const dao::DaoError& e) {
            writeTrace(failureText(failureOf(e)));
            return false;
        }
        return comPrimaryKeySetNewValue(keyName, db, n) == n || n == 0;
    }

    dao::RecordsetPtr rs;
    try {
        rs = db->OpenRecordset(table, dao::dbOpenTable);
    } catch (const dao::DaoError& e) {
        writeTrace(failureText(failureOf(e)));
        return false;
    }
    comProgressIndicatorLayout(QString(), QStringLiteral("5"));
    comProgressIndicatorStart(QStringLiteral("Tabelle '") + table + QStringLiteral("' reorganisieren..."), 0,
                              true, false, FindForm(QStringLiteral("kivMain")), 100, QString());
    comProgressIndicatorSetNumber(5, QStringLiteral("0"));

    bool ok = true;
    qint32 largest = 0;
    {
        dao::WriteLock lock(db);
        try {
            const int count = rs->RecordCount();
            if (count > 0) {
                rs->MoveLast();
                rs->MoveFirst();
                comProgressIndicatorSetProgressBounds(0, count, 0);
            }
            const auto first = [&rs, count] {
                if (count > 0) rs->MoveFirst();
            };
            // A positive mode keeps the two ranges apart: delivered rows (keys up to the mode)
            // are numbered from 1, the user's own from mode + 1.
            // The old keys as stored: 1000.5 (another tool's) lies above a mode of 1000, and a key
            // beyond 32 bits is no key 0.
            QList<double> oldKeys;
            for (first(); count > 0 && !rs->isEOF(); rs->MoveNext())
                oldKeys.append(CDblErrorless(rs->value(keyColumn)));
            // Move every key out of the way first, so a unique index never sees two rows
            // holding one number in the middle of the renumbering.
            qint32 i = 0;
            for (first(); count > 0 && !rs->isEOF(); rs->MoveNext()) {
                rs->Edit();
                rs->setValue(keyColumn, Variant::fromLong(-1 - i));
                rs->Update();
                ++i;
            }
            qint32 low = 0, high = mode;
            i = 0;
            for (first(); count > 0 && !rs->isEOF(); rs->MoveNext()) {
                const double oldKey = oldKeys.value(i);
                const qint32 newKey = (mode > 0 && oldKey > mode) ? ++high : ++low;
                rs->Edit();
                rs->setValue(keyColumn, Variant::fromLong(newKey));
                rs->Update();
                largest = qMax(largest, newKey);
                ++i;
                comProgressIndicatorSetNumber(5, percentText(static_cast<double>(i) / count));
                comProgressIndicatorSetProgress(i);
            }
            n = i;
            lock.commit();
        } catch (const dao::DaoError& e) {
            writeTrace(failureText(failureOf(e)));
            lock.rollback();
            ok = false;
        }
    }
    rs->Close();
    comProgressIndicatorStop();
    if (!ok) {
        // The counter must not fall below a key that stayed in the table.
        try {
            const qint32 kept = largestKey(db, table, keyColumn).value_or(0);
            if (comPrimaryKeyReadNextValue(keyName, db) <= kept) comPrimaryKeySetNewValue(keyName, db, kept);
        } catch (const dao::DaoError& e) {
            writeTrace(failureText(failureOf(e)));
        }
        return false;
    }
    if (mode > 0) n = qMax(largest, mode);
    comPrimaryKeySetNewValue(keyName, db, n);
    return true;
}

} // namespace kivra
