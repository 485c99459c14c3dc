#pragma once

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

#include <QString>

namespace kivra {

// Key counters: table NUMMERN holds per key column the last number handed out. A number once
// handed out is never handed out again, also when its record was not stored.

// Hands out the next number of the counter keyName: above the counter and, with a table, above
// the largest key in its column (keyName unless column is given), so a counter that lags behind
// rows another tool wrote never hands out a key a row holds. 0 when none could be taken; past
// the largest 32-bit key the user is told that no new key can be given.
qint32 comPrimaryKeyGetNewValue(const QString& keyName, const dao::DatabasePtr& db,
                                const QString& table = QString(), const QString& column = QString());
// Stores the record being added under a fresh number (above every key of the field's table), up
// to 20 attempts; 0 when not stored (the recordset then stays in add mode).
qint32 comPrimaryKeyUpdateAndGenerate(const dao::RecordsetPtr& rs, const QString& keyColumn,
                                      const QString& keyName, const dao::DatabasePtr& db);
// The next key as comPrimaryKeyGetNewValue would hand it out, nothing taken: the one reading of
// the counter and the table's largest stored key, which the check of the database reports.
struct comPrimaryKeyNext {
    qint32 value = 0;           // the next key; 0 when none is left or the counter cannot be read
    double blockedBy = 0;       // when none is left: the key handed out or stored above which none lies
    bool lagging = false;       // the counter's own next number is held by a row of the table
    bool counterUnread = false; // the counter holds what is no whole number (value 0)
    QString unreadCounter;      // that value as stored
};
comPrimaryKeyNext comPrimaryKeyPeekNext(const QString& keyName, const dao::DatabasePtr& db,
                                        const QString& table = QString());
// What the user is told when no key is left for name ("TABLE.COLUMN"): it names blockedBy.
QString comPrimaryKeyNoNextKeyText(const QString& name, double blockedBy);
// What the user is told when the counter of name holds a value that is no whole number.
QString comPrimaryKeyUnreadCounterText(const QString& name, const QString& stored);
// comPrimaryKeyPeekNext's key; 0 when none is left, none can be read, or the counter lags.
qint32 comPrimaryKeyReadNextValue(const QString& keyName, const dao::DatabasePtr& db,
                                  const QString& table = QString());
qint32 comPrimaryKeySetNewValue(const QString& keyName, const dao::DatabasePtr& db, qint32 value,
                                const QString& table = QString());
// mode -1: only the counter to the largest key; 0: renumber 1..n; a positive mode: keys up to the
// mode become 1.., the others mode + 1.., so own definitions stay above the mode. Answers
// whether the table and its counter were brought in order (not when the counter has reached the
// largest key it can hold: no new record could then be stored).
bool comPrimaryKeyReorg(const QString& table, const QString& keyColumn, const QString& keyName,
                        const dao::DatabasePtr& db, qint32 mode, qint32 from = 0, qint32 to = 0);

} // namespace kivra
