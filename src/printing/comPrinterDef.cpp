/*
 * Opens the dialogs for printer definitions and deletes rows of PRINTDEF. Each dialog is a local
 * object: its constructor method takes the key, execModal runs it, and the outcome is read from
 * the object before it goes out of scope. A stored change or a deletion ends in
 * refreshPrinterDefListe, which reaches an open list by its form name.
 */
#include "printing/comPrinterDef.h"

#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comSystemError.h"
#include "printing/comPrinterDefEigenschaften.h"
#include "printing/comPrinterDefListe.h"

namespace kivra {

void showPrinterDefListe() {
    comPrinterDefListe list;
    list.constructor(0, false);
    execModal(&list);
}

qint32 selectPrinterDef(qint32 l_printdef) {
    comPrinterDefListe list;
    list.constructor(l_printdef, true);
    execModal(&list);
    return list.printdef;
}

void newPrinterDef() {
    showPrinterDefEigenschaften(0);
}

void editPrinterDef(qint32 printdef) {
    showPrinterDefEigenschaften(printdef);
}

void deletePrinterDef(qint32 printdef, bool ask) {
    // Keys reach the statement as decimal digits only.
    const QString key = QString::number(printdef);
    const QString name = CStrErrorless(
        DLookUp(QStringLiteral("NAME"), QStringLiteral("SELECT NAME FROM PRINTDEF WHERE [PRINTDEF]=") + key,
                globalDatabase, Variant::null()));
    if (ask && !askYesNo(msgText(QStringLiteral("Druckerdefinition '$0' wirklich löschen?"), {name}))) return;

    QString failure;
    {
        comBusyCursor busy;
        try {
            // Thrown inside the try block, so a missing database ends in the same message as a
            // failed DELETE.
            if (!globalDatabase) throw RuntimeException(runtimeError(91));
            dao::WriteTransaction transaction;
            // With dbFailOnError a failing statement throws, so commit is not reached.
            globalDatabase->Execute(QStringLiteral("DELETE FROM PRINTDEF WHERE [PRINTDEF]=") + key,
                                    dao::dbFailOnError);
            transaction.commit();
            refreshPrinterDefListe(printdef);
            return;
        } catch (...) {
            // The text is taken while the exception is still being handled, but shown only after
            // the inner block has ended and the busy cursor object is gone.
            failure = currentFailure().description;
        }
    }
    showMessage(msgText(QStringLiteral("Fehler beim Löschen: '$0'"), {failure}), msgCritical);
}

void showPrinterDefEigenschaften(qint32 l_printdef) {
    comPrinterDefEigenschaften dialog;
    dialog.constructor(l_printdef);
    execModal(&dialog);
    if (dialog.wasChanged()) refreshPrinterDefListe(l_printdef);
}

void refreshPrinterDefListe(qint32) {
    refreshListDialog(QStringLiteral("comPrinterDefListe"), "updatePrinterDefListe",
                      &comFormRefresh::updatePrinterDefListe);
}

} // namespace kivra
