#include "selection/comUpdate.h"

#include "common/comBusyCancelScope.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comNetwork.h"
#include "common/comSystemError.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "selection/comUpdateDialog.h"
#include "selection/prgFunctionsDep.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace kivra {

namespace {

// The first record of each key value, in the recordset's order, from one pass over the keys:
// a search per key would read the table once for every marked person.
QHash<qint32, dao::Bookmark> firstRecordOfKeys(dao::Recordset& rs, const QString& keyField) {
    QHash<qint32, dao::Bookmark> found;
    if (rs.isBOF() && rs.isEOF()) return found;
    for (rs.MoveFirst(); !rs.isEOF(); rs.MoveNext()) {
        const Variant value = rs.value(keyField);
        if (IsEmptyOrNull(value)) continue;
        const double number = CDblErrorless(value);
        if (number != std::floor(number) || std::fabs(number) > 2147483647.0) continue;
        const qint32 key = static_cast<qint32>(number);
        if (!found.contains(key)) found.insert(key, rs.Bookmark());
    }
    return found;
}

// A content that gives every record the same value: a typed text or "_DELETE_". Field functions
// and another field's content depend on the record and take the per-record path.
bool sameForEveryRecord(const QString& content) {
    return content == QLatin1String("_DELETE_") ||
           (!content.startsWith(QLatin1Char('=')) && !content.startsWith(QLatin1String("_FIELD_")));
}

// One UPDATE over many keys instead of an edit per record is only the same change when a key
// names one record at most: the per-record path changes the first record of each key alone.
bool keyIsUnique(const QString& table, const QString& keyField) {
    try {
        const dao::TableDef def = mandantDatabase->TableDefs(table);
        if (def.Fields(keyField).Type() != dao::dbLong) return false;
        for (const dao::Index& index : def.Indexes()) {
            const QStringList fields = index.fieldNames();
            if (index.Unique() && fields.size() == 1 &&
                fields.first().compare(keyField, Qt::CaseInsensitive) == 0)
                return true;
        }
    } catch (...) {
    }
    return false;
}

// Bound keys per statement: few statements, each well below the engine's limit of parameters.
constexpr int keysPerStatement = 500;

// The value the first record received, written to every record of the keys in statements over a
// few hundred keys each. Stops between statements once the user cancelled; false then.
bool writeToAllKeys(const QString& table, const QString& keyField, const QString& field, const Variant& value,
                    const QList<qint32>& keys, const comBusyCancelScope& running) {
    const QString head = QStringLiteral("UPDATE ") + sqlName(table) + QStringLiteral(" SET ") +
                         sqlName(field) + QStringLiteral(" = ? WHERE ") + sqlName(keyField) +
                         QStringLiteral(" IN (");
    QString fullSql;
    for (qsizetype start = 0; start < keys.size(); start += keysPerStatement) {
        if (running.canceled()) return false;
        const qsizetype count = std::min<qsizetype>(keysPerStatement, keys.size() - start);
        dao::Params params;
        params.reserve(count + 1);
        params.push_back(value);
        for (qsizetype i = start; i < start + count; ++i)
            params.push_back(Variant::fromLong(keys[i]));
        QString sql;
        if (count == keysPerStatement && !fullSql.isEmpty()) {
            sql = fullSql;
        } else {
            sql = head;
            sql.reserve(head.size() + 2 * count + 1);
            for (qsizetype i = 0; i < count; ++i)
                sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
            sql += QLatin1Char(')');
            if (count == keysPerStatement) fullSql = sql;
        }
        mandantDatabase->Execute(sql, params, dao::dbFailOnError);
    }
    return !running.canceled();
}

// The new content put into one record; false when a field function stopped the run.
bool fillRecord(const dao::RecordsetPtr& rs, const QString& field, const QString& content) {
    std::optional<RuntimeError> fillFailure;
    const bool filled = fillFieldWithString(rs, field, content, &fillFailure);
    if (fillFailure) throw RuntimeException(*fillFailure);
    if (!filled) rs->CancelUpdate();
    return filled;
}

// Record by record through the recordset; false when stopped.
bool changeEachRecord(const dao::RecordsetPtr& rs, const QString& keyField, const QList<qint32>& keys,
                      const QString& field, const QString& content) {
    const QHash<qint32, dao::Bookmark> records = firstRecordOfKeys(*rs, keyField);
    for (const qint32 key : keys) {
        const auto it = records.constFind(key);
        if (it == records.constEnd()) continue;
        rs->setBookmark(it.value());
        if (!comTryEdit(*rs)) continue;
        if (!fillRecord(rs, field, content)) return false;
        rs->Update();
    }
    return true;
}

// One value for every record: the first record found takes the record-by-record path, so its
// checks and messages are those of any record; the others receive the value it was given in a
// few statements. False when stopped.
bool changeAllAtOnce(const dao::RecordsetPtr& rs, const QString& table, const QString& keyField,
                     const QList<qint32>& keys, const QString& field, const QString& content,
                     const comBusyCancelScope& running) {
    for (const qint32 key : keys) {
        rs->FindFirst(sqlName(keyField) + QStringLiteral(" = ") + QString::number(key));
        if (rs->NoMatch()) continue;
        if (!comTryEdit(*rs)) continue;
        if (!fillRecord(rs, field, content)) return false;
        const Variant value = rs->value(field);
        rs->Update();
        return writeToAllKeys(table, keyField, field, value, keys, running);
    }
    return true;
}

void reportFailure(const RuntimeError& error) {
    writeTrace(errorLogLine(QStringLiteral("comUpdateField"), error));
    showMessage(msgText(QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n$0"),
                        {error.description}),
                msgCritical);
}

} // namespace

void comUpdateField(const QString& table, const QString& keyField, const QList<qint32>& keys, bool showDone) {
    if (keys.isEmpty()) return;
    dao::RecordsetPtr rs;
    try {
        rs = mandantDatabase->OpenRecordset(QStringLiteral("SELECT * FROM ") + sqlName(table),
                                            dao::dbOpenDynaset);
    } catch (...) {
        reportFailure(currentFailure());
        return;
    }

    QString feld;
    QString newValue;
    {
        auto dialog = std::make_unique<comUpdateDialog>(rs, keyField);
        execModal(dialog.get());
        if (dialog->wasCanceled()) {
            rs->Close();
            return;
        }
        feld = dialog->getFeld();
        newValue = dialog->getNewValue();
    }

    // All or nothing: a failure halfway, or a function that is not found, leaves every record as
    // it was, so the user never has to find out which persons were changed.
    std::optional<RuntimeError> failure;
    bool committed = false;
    bool canceled = false;
    {
        comBusyCancelScope running;
        try {
            // The look-up of the keys reads inside the transaction too: one lock for the run
            // instead of one per record read.
            dao::WriteTransaction transaction;
            const bool completed = sameForEveryRecord(newValue) && keyIsUnique(table, keyField)
                                       ? changeAllAtOnce(rs, table, keyField, keys, feld, newValue, running)
                                       : changeEachRecord(rs, keyField, keys, feld, newValue);
            // A stop that a field function swallowed still leaves the run incomplete.
            if (!completed || running.canceled()) {
                transaction.rollback();
            } else {
                transaction.commit();
                committed = true;
            }
        } catch (...) {
            failure = currentFailure();
            try {
                if (rs->EditMode() != 0) rs->CancelUpdate();
            } catch (...) {
            }
        }
        canceled = running.canceled();
    }

    // Stopped by the user: rolled back like a failure, and nothing to explain.
    if (failure && canceled)
        writeTrace(errorLogLine(QStringLiteral("comUpdateField"), *failure));
    else if (failure)
        reportFailure(*failure);
    else if (committed && showDone)
        showMessage(msgText(QStringLiteral("Die Massenänderung des Feldes '$0' wurde durchgeführt!"), {feld}),
                    msgInformation);
    dao::closeQuietly(rs);
}

} // namespace kivra
