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
#include "selection/comUpdateDialog.h"
#include "selection/prgFunctionsDep.h"

#include <QHash>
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
        bool inTransaction = false;
        try {
            // The look-up of the keys reads inside the transaction too: one lock for the run
            // instead of one per record read.
            jetWorkspace.BeginTrans();
            inTransaction = true;
            const QHash<qint32, dao::Bookmark> records = firstRecordOfKeys(*rs, keyField);
            bool stopped = false;
            for (const qint32 key : keys) {
                const auto it = records.constFind(key);
                if (it == records.constEnd()) continue;
                rs->setBookmark(it.value());
                if (!comTryEdit(*rs)) continue;
                std::optional<RuntimeError> fillFailure;
                const bool filled = fillFieldWithString(rs, feld, newValue, &fillFailure);
                if (fillFailure) throw RuntimeException(*fillFailure);
                if (!filled) {
                    rs->CancelUpdate();
                    stopped = true;
                    break;
                }
                rs->Update();
            }
            inTransaction = false;
            // A stop that a field function swallowed still leaves the run incomplete.
            if (stopped || running.canceled()) {
                jetWorkspace.Rollback();
            } else {
                jetWorkspace.CommitTrans();
                committed = true;
            }
        } catch (...) {
            failure = currentFailure();
            try {
                if (rs->EditMode() != 0) rs->CancelUpdate();
                if (inTransaction) jetWorkspace.Rollback();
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
    try {
        rs->Close();
    } catch (...) {
    }
}

} // namespace kivra
