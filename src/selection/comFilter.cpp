/*
 * Runs choosing, creating, editing and deleting of stored filters around two modal dialogs,
 * comFilterDialog for the list and comFilterEigenschaften for one filter. The list's buttons call
 * back into these functions, and a stored change or a deletion ends in comFilterUpdateList, which
 * finds the open list by its form name instead of being handed a pointer. Both dialogs need
 * constructor before execModal, because their loading reads the key or table name set there.
 */
#include "selection/comFilter.h"

#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comSystemError.h"
#include "selection/comFilterDialog.h"
#include "selection/comFilterEigenschaften.h"

namespace kivra {

bool comFilterSelect(const QString& tablename, QString& whereClause, QString& filterName) {
    comFilterDialog dialog;
    dialog.constructor(tablename);
    execModal(&dialog);
    if (dialog.wasCanceled()) return false;
    whereClause = dialog.whereClause;
    filterName = dialog.filterName;
    return true;
}

void comFilterNew(const QString& tablename) {
    comFilterShowProperties(0, tablename);
}

void comFilterEdit(qint32 fikey) {
    // Keys reach the statement as decimal digits only.
    const QString table =
        CStrErrorless(DLookUp(QStringLiteral("TABLENAME"),
                              QStringLiteral("SELECT * FROM FILTER WHERE FIKEY=") + QString::number(fikey),
                              globalDatabase, Variant(QString())));
    // The table name looked up here only feeds the dialog's field list, inserted prefix and test;
    // the stored row keeps its own TABLENAME.
    comFilterShowProperties(fikey, table);
}

void comFilterDelete(qint32 fikey, bool ask) {
    const QString key = QString::number(fikey);
    const QString name = CStrErrorless(
        DLookUp(QStringLiteral("AUSWAHL"), QStringLiteral("SELECT AUSWAHL FROM FILTER WHERE FIKEY=") + key,
                globalDatabase, Variant(QString())));
    if (ask && !askYesNo(msgText(QStringLiteral("Filter '$0' wirklich löschen?"), {name}))) return;

    // Kept outside the block so that the busy cursor has ended before the modal message appears;
    // success returns from inside the block.
    QString failure;
    {
        comBusyCursor busy;
        try {
            if (!globalDatabase) throw RuntimeException(runtimeError(91));
            // Leaving the block without commit, as when Execute throws, undoes the deletion.
            dao::WriteTransaction transaction;
            globalDatabase->Execute(QStringLiteral("DELETE FROM FILTER WHERE [FIKEY]=") + key,
                                    dao::dbFailOnError);
            transaction.commit();
            comFilterUpdateList(fikey);
            return;
        } catch (...) {
            failure = currentFailure().description;
        }
    }
    showMessage(msgText(QStringLiteral("Fehler beim Löschen: '$0'"), {failure}), msgCritical);
}

void comFilterShowProperties(qint32 fikey, const QString& tablename) {
    comFilterEigenschaften dialog;
    dialog.constructor(fikey, tablename);
    execModal(&dialog);
    // The key is read after the dialog: for a new filter it starts as 0 and becomes the stored key
    // on OK. Should it still be 0, the list is reloaded but its current row is not moved.
    if (dialog.wasChanged()) comFilterUpdateList(dialog.filterKey());
}

void comFilterUpdateList(qint32 fikey) {
    comBusyCursor busy;
    refreshListDialog(QStringLiteral("comFilterDialog"), "updateFilterliste",
                      &comFormRefresh::updateFilterliste);
    // The filter just stored or copied is the one the user goes on with; a deleted one is no
    // longer listed and the list stays where it was.
    if (fikey <= 0) return;
    if (auto* list = qobject_cast<comFilterDialog*>(FindForm(QStringLiteral("comFilterDialog"))))
        list->selectFilter(fikey);
}

} // namespace kivra
