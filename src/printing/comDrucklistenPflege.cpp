/*
 * Opens the property dialog for new and stored print lists and deletes stored ones, then brings an
 * open list dialog up to date. Creating and editing share one path, which differs only in the key
 * and in where the category comes from. Both the lookups and the deletion work on globalDatabase.
 */
#include "printing/comDrucklistenPflege.h"

#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comSystemError.h"
#include "printing/comDrucklistenEigenschaften.h"

namespace kivra {

void newDruckliste(const QString& category) {
    showDrucklistenEigenschaften(0, category);
}

void editDruckliste(qint32 lstkey) {
    const QString category = CStrErrorless(
        DLookUp(QStringLiteral("CATEGORY"),
                QStringLiteral("SELECT * FROM DRUCKLISTEN WHERE LSTKEY=") + QString::number(lstkey),
                globalDatabase, Variant(QString())));
    showDrucklistenEigenschaften(lstkey, category);
}

void showDrucklistenEigenschaften(qint32 lstkey, const QString& category) {
    comDrucklistenEigenschaften dialog;
    // The dialog must get its key and category before it is shown, and it has to outlive execModal
    // because wasChanged is asked afterwards.
    dialog.constructor(lstkey, category);
    execModal(&dialog);
    if (dialog.wasChanged()) refreshDrucklistenDialog();
}

void deleteDruckliste(qint32 lstkey, bool ask) {
    // Keys reach the statement as decimal digits only.
    const QString key = QString::number(lstkey);
    const QString name = CStrErrorless(
        DLookUp(QStringLiteral("NAME"), QStringLiteral("SELECT NAME FROM DRUCKLISTEN WHERE LSTKEY=") + key,
                globalDatabase, Variant(QString())));
    if (ask && !askYesNo(msgText(QStringLiteral("Druckliste '$0' wirklich löschen?"), {name}))) return;

    QString failure;
    {
        // The inner block ends before the error message, so the busy object is gone by the time
        // the message waits for the user.
        comBusyCursor busy;
        try {
            // A database that is not open is turned into an exception, so it ends in the same
            // message as a failed statement.
            if (!globalDatabase) throw RuntimeException(runtimeError(91));
            dao::WriteTransaction transaction;
            globalDatabase->Execute(QStringLiteral("DELETE FROM DRUCKLISTEN WHERE LSTKEY=") + key,
                                    dao::dbFailOnError);
            // The commit is reached only when Execute has not thrown.
            transaction.commit();
            refreshDrucklistenDialog();
            return;
        } catch (...) {
            failure = currentFailure().description;
        }
    }
    showMessage(msgText(QStringLiteral("Fehler beim Löschen: '$0'"), {failure}), msgCritical);
}

void refreshDrucklistenDialog() {
    refreshListDialog(QStringLiteral("comDrucklistenDialog"), "updateDruckliste",
                      &comFormRefresh::updateDruckliste);
}

} // namespace kivra
