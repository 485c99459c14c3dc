#pragma once

#include "platform/dao/DaoTypes.h"

#include <QString>

namespace kivra {

// Key counters in table NUMMERN (KEYNAME, KeyValue): the last number handed out per key name.

// Stores value as the counter of keyName; with a table, the largest key of the column named
// keyName in that table instead, when it has rows. Returns the value stored; 0 when the
// counter row cannot be opened.
qint32 comPrimaryKeySetNewValue(const QString& keyName, const dao::DatabasePtr& db, qint32 value,
                                const QString& table);
// Mode -1: sets the counter to the table's largest key. Mode 0 or more: numbers the key column
// 1 to n in stored order and sets the counter to n, at least to the mode.
void comPrimaryKeyReorg(const QString& table, const QString& keyColumn, const QString& keyName,
                        const dao::DatabasePtr& db, qint32 mode, qint32 from, qint32 to);

} // namespace kivra
