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
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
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

// Largest number among a table's keys, or nothing when none is a number. Another tool may have
// stored a text ('3x', which no new number meets), a fraction or a key beyond 32 bits: the
// counter must not fall below any number stored, so the maximum is taken of the numbers (a text
// of digits included) rather than of the column, where a text sorts above every number.
// Numbers sort below every text, so the numbers' maximum comes from the key's index in one step
// (every new record asks it); only the texts, which another tool's rows alone hold, are read one
// by one.
std::optional<double> largestKey(const dao::DatabasePtr& db, const QString& table, const QString& column,
                                 qint32 from = 0, qint32 to = 0) {
    const QString key = sqlName(column);
    QString range;
    dao::Params params;
    if (to != 0) {
        range = QStringLiteral(" AND ") + key + QStringLiteral(" >= ? AND ") + key + QStringLiteral(" < ?");
        params = {Variant::fromLong(from), Variant::fromLong(to)};
    }
    std::optional<double> largest;
    const auto take = [&largest](const Variant& v) {
        double d = 0;
        if (v.isNumeric() && !v.isDate() && !v.isBoolean())
            d = v.number();
        else if (!v.isString() || !textToNumber(v.text(), d))
            return;
        if (std::isfinite(d) && (!largest || d > *largest)) largest = d;
    };
    dao::RecordsetPtr rs = db->OpenRecordset(
        QStringLiteral("SELECT Max(") + key + QStringLiteral(") AS K FROM ") + sqlName(table) +
            QStringLiteral(" WHERE ") + key + QStringLiteral(" < ''") + range,
        params, dao::dbOpenSnapshot);
    const Variant numbers = rs->isEOF() ? Variant::null() : rs->Fields(0).Value();
    rs->Close();
    const bool finite = numbers.isNull() || !numbers.isNumeric() || std::isfinite(numbers.number());
    // An infinite number (another tool's) is no key: then every number is looked at.
    rs = db->OpenRecordset(QStringLiteral("SELECT ") + key + QStringLiteral(" AS K FROM ") + sqlName(table) +
                               QStringLiteral(" WHERE ") + key +
                               (finite ? QStringLiteral(" >= ''") : QStringLiteral(" IS NOT NULL")) + range,
                           params, dao::dbOpenSnapshot);
    if (finite && !numbers.isNull()) take(numbers);
    for (; !rs->isEOF(); rs->MoveNext())
        take(rs->Fields(0).Value());
    rs->Close();
    return largest;
}

// The counter's stored value as a number. The column holds whole numbers; another tool may have
// stored one beyond 32 bits or a fraction, which count as stored, or a text, which counts only as
// plain digits: '1.000' is neither one nor a thousand, and no key is handed out over a counter
// whose number nobody can tell. None for such a text (or anything else that is no number); no
// counter yet is 0.
std::optional<double> counterNumber(const Variant& v) {
    if (v.isEmpty() || v.isNull()) return 0.0;
    double d = 0;
    if (v.isNumeric() && !v.isBoolean()) {
        d = v.number();
    } else if (v.isString()) {
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        const QString t = v.text().trimmed();
        if (!digits.match(t).hasMatch()) return std::nullopt;
        d = t.toDouble();
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// The one reading of the next key, for handing it out and for the check of the database alike:
// above the counter's value and, with a table, above the largest number stored in its key column.
comPrimaryKeyNext nextKeyAbove(const Variant& counterValue, const dao::DatabasePtr& db, const QString& table,
                               const QString& column) {
    comPrimaryKeyNext r;
    const std::optional<double> counter = counterNumber(counterValue);
    if (!counter) {
        r.unreadCounter = counterValue.isNull() ? QString() : CStrErrorless(counterValue);
        r.counterUnread = true;
        return r;
    }
    // The stored number that sets the floor, as stored: the words name it.
    double stored = *counter;
    if (!table.isEmpty() && FieldExists(db, table, column))
        if (const std::optional<double> largest = largestKey(db, table, column))
            stored = std::max(stored, *largest);
    const double last = std::ceil(stored);
    if (last >= std::numeric_limits<qint32>::max())
        r.blockedBy = stored;
    else
        r.value = static_cast<qint32>(std::max(last, 0.0)) + 1;
    return r;
}

// The counter value that no stored key lies above: the largest key, a fraction raised to the
// next whole number; nothing when that is beyond the counter's 32 bits (said in the log).
std::optional<qint32> counterAbove(double largest, const QString& table, const QString& column) {
    const double whole = std::ceil(largest);
    if (whole <= std::numeric_limits<qint32>::max() && whole >= std::numeric_limits<qint32>::min())
        return static_cast<qint32>(whole);
    writeLog(msgText(QStringLiteral("Der Schlüsselzähler für '$0.$1' kann nicht über den größten Schlüssel "
                                    "$2 gesetzt werden: er reicht nur bis $3."),
                     {table, column, QString::number(largest, 'f', 0),
                      QString::number(std::numeric_limits<qint32>::max())}));
    return std::nullopt;
}

// Stores the counter's value; false (traced) when the row cannot be opened or written.
bool storeCounter(const QString& keyName, const dao::DatabasePtr& db, qint32 value) {
    dao::RecordsetPtr rs = openCounter(keyName, db);
    if (!rs) return false;
    try {
        if (rs->isEOF()) {
            rs->AddNew();
            rs->setValue(QStringLiteral("KEYNAME"), keyName);
        } else {
            rs->Edit();
        }
        rs->setValue(QStringLiteral("KeyValue"), Variant::fromLong(value));
        rs->Update();
        rs->Close();
    } catch (const dao::DaoError& e) {
        writeTrace(failureText(failureOf(e)));
        return false;
    }
    return true;
}

QString percentText(double share) {
    return QLocale().toString(share * 100.0, 'f', 2) + QStringLiteral(" %");
}

} // namespace

qint32 comPrimaryKeyGetNewValue(const QString& keyName, const dao::DatabasePtr& db, const QString& table,
                                const QString& column) {
    writeTrace(QStringLiteral("comPrimaryKeyGetNewValue()  KeyName = '") + keyName + QStringLiteral("'"));
    const QString keyColumn = column.isEmpty() ? keyName : column;
    // Reading, raising and storing happen under one write lock, so two program instances on
    // the same file never take the same number.
    for (int attempt = 0; attempt < 10; ++attempt) {
        try {
            if (!db)
                throw dao::DaoError(3420, QStringLiteral("Objekt ist ungültig oder nicht mehr festgelegt."));
            dao::WriteLock lock(db);
            dao::RecordsetPtr rs = db->OpenRecordset(kCounterSql, dao::Params{keyName}, dao::dbOpenDynaset);
            // The number above both the counter and the table's largest key: a counter that lags
            // behind rows another tool wrote must not hand out a key a row already holds.
            const comPrimaryKeyNext next = nextKeyAbove(
                rs->isEOF() ? Variant() : rs->value(QStringLiteral("KeyValue")), db, table, keyColumn);
            if (next.value == 0) {
                rs->Close();
                lock.rollback();
                const QString name = table.isEmpty() ? keyName : table + QLatin1Char('.') + keyColumn;
                const QString text = next.counterUnread
                                         ? comPrimaryKeyUnreadCounterText(name, next.unreadCounter)
                                         : comPrimaryKeyNoNextKeyText(name, next.blockedBy);
                writeLog(QStringLiteral("Fehler: ") + text);
                showMessage(text, msgCritical);
                return 0;
            }
            const qint32 result = next.value;
            if (!rs->isEOF()) {
                rs->Edit();
            } else {
                rs->AddNew();
                rs->setValue(QStringLiteral("KEYNAME"), keyName);
            }
            rs->setValue(QStringLiteral("KeyValue"), Variant::fromLong(result));
            rs->Update();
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
    // The table the key field comes from: its keys bound the new one from below.
    QString table;
    try {
        table = rs->Fields(keyColumn).SourceTable();
    } catch (const dao::DaoError& e) {
        writeTrace(failureText(failureOf(e)));
    }
    int failures = 0;
    do {
        const qint32 number = comPrimaryKeyGetNewValue(keyName, db, table, keyColumn);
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

QString comPrimaryKeyUnreadCounterText(const QString& name, const QString& stored) {
    return msgText(
        QStringLiteral("Für '$0' kann kein neuer Schlüssel vergeben werden: Der Schlüsselzähler hält "
                       "'$1', das ist keine ganze Zahl. 'Datenbanken reparieren' setzt ihn über "
                       "den größten Schlüssel."),
        {name, stored});
}

QString comPrimaryKeyNoNextKeyText(const QString& name, double blockedBy) {
    return msgText(QStringLiteral("Für '$0' kann kein neuer Schlüssel mehr vergeben werden: Der Schlüssel $1 "
                                  "ist bereits vergeben, und ein größerer ist nicht möglich."),
                   {name, blockedBy == std::floor(blockedBy) && std::fabs(blockedBy) < 1e15
                              ? QString::number(blockedBy, 'f', 0)
                              : numberToText(blockedBy)});
}

comPrimaryKeyNext comPrimaryKeyPeekNext(const QString& keyName, const dao::DatabasePtr& db,
                                        const QString& table) {
    writeTrace(QStringLiteral("comPrimaryKeyReadNextValue()  KeyName = '") + keyName + QStringLiteral("'"));
    dao::RecordsetPtr rs = openCounter(keyName, db);
    if (!rs) return {};
    try {
        const Variant counter = rs->isEOF() ? Variant() : rs->value(QStringLiteral("KeyValue"));
        rs->Close();
        comPrimaryKeyNext next = nextKeyAbove(counter, db, IsEmptyOrNull(table) ? QString() : table, keyName);
        // A counter whose next number a row already holds lags behind the table: the hand-out
        // steps over it, yet the counter is out of order and the repair sets it.
        const double own = std::ceil(counterNumber(counter).value_or(0)) + 1;
        if (next.value != 0 && !IsEmptyOrNull(table) && own < next.value && FieldExists(db, table, keyName) &&
            DCount(QStringLiteral("SELECT * FROM ") + sqlName(table) + QStringLiteral(" WHERE ") +
                       sqlName(keyName) + QStringLiteral("=?"),
                   db, dao::Params{Variant(own)}) > 0)
            next.lagging = true;
        return next;
    } catch (const dao::DaoError& e) {
        writeTrace(failureText(failureOf(e)));
        return {};
    }
}

qint32 comPrimaryKeyReadNextValue(const QString& keyName, const dao::DatabasePtr& db, const QString& table) {
    const comPrimaryKeyNext next = comPrimaryKeyPeekNext(keyName, db, table);
    return next.lagging ? 0 : next.value;
}

qint32 comPrimaryKeySetNewValue(const QString& keyName, const dao::DatabasePtr& db, qint32 value,
                                const QString& table) {
    writeTrace(QStringLiteral("comPrimaryKeySetNewValue()  KeyName = '") + keyName +
               QStringLiteral("'  KeyValue = '") + QString::number(value) + QStringLiteral("'"));
    if (!IsEmptyOrNull(table) && FieldExists(db, table, keyName)) {
        try {
            if (const std::optional<double> largest = largestKey(db, table, keyName)) {
                const std::optional<qint32> above = counterAbove(*largest, table, keyName);
                if (!above) return 0;
                value = *above;
            }
        } catch (const dao::DaoError&) {
            // the value stays as given
        }
    }
    if (!storeCounter(keyName, db, value)) return 0;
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
            const std::optional<qint32> above =
                counterAbove(largestKey(db, table, keyColumn, from, to).value_or(0), table, keyColumn);
            if (!above) return false;
            n = *above;
        } catch (const dao::DaoError& e) {
            writeTrace(failureText(failureOf(e)));
            return false;
        }
        if (!storeCounter(keyName, db, n)) return false;
        // The counter is right, but it has nothing left to hand out: no repair is complete.
        if (n == std::numeric_limits<qint32>::max()) {
            writeLog(QStringLiteral("Fehler: ") +
                     comPrimaryKeyNoNextKeyText(table + QLatin1Char('.') + keyColumn, n));
            return false;
        }
        return true;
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
            const std::optional<qint32> kept =
                counterAbove(largestKey(db, table, keyColumn).value_or(0), table, keyColumn);
            if (kept && comPrimaryKeyReadNextValue(keyName, db) <= *kept) storeCounter(keyName, db, *kept);
        } catch (const dao::DaoError& e) {
            writeTrace(failureText(failureOf(e)));
        }
        return false;
    }
    if (mode > 0) n = qMax(largest, mode);
    return storeCounter(keyName, db, n);
}

} // namespace kivra
