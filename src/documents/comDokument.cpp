#include "documents/comDokument.h"

#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comHooks.h"
#include "common/comMessage.h"
#include "platform/dao/Database.h"

namespace kivra {

bool deleteDokument(qint32 key, bool ask) {
    if (ask &&
        !askYesNo(QStringLiteral("Soll der aktuell markierte Eintrag wirklich gelöscht werden?"), ansNo))
        return false;
    comBusyCursor busy;
    const qint32 owner = CLngErrorless(DLookUp(
        QStringLiteral("KEY"), QStringLiteral("SELECT * FROM DOKUMENTE WHERE DKEY=") + QString::number(key),
        mandantDatabase, Variant(0)));
    deleteDokumentRecord(key);
    callHook(hooks().notifyUpdateDKEY, "notifyUpdateDKEY", owner);
    return true;
}

bool deleteDokumente(const QList<qint32>& keys, bool ask) {
    if (ask) {
        if (!askYesNo(
                QStringLiteral("Sind Sie sicher, alle markierten Datensätze unwiederbringlich zu löschen?"),
                ansNo))
            return false;
        if (!askYesNo(
                msgText(QStringLiteral("Es handelt sich dabei um $0 Datensätze INKLUSIVE aller sonstigen "
                                       "anhängenden Daten!!! Sicher???"),
                        {static_cast<qint32>(keys.size())}),
                ansNo))
            return false;
    }
    comBusyCursor busy;
    for (qint32 key : keys)
        deleteDokumentRecord(key);
    callHook(hooks().notifyUpdateDKEY, "notifyUpdateDKEY", 0);
    return true;
}

void deleteDokumentRecord(qint32 key) {
    mandantDatabase->Execute(QStringLiteral("DELETE FROM DOKUMENTE WHERE [DKEY]=") + QString::number(key));
}

bool comDokumentProcessRtfTemplate(const QString& templatePath, const QString& targetPath,
                                   const QList<TemplateVariable>& variablesArray, bool print) {
    return comDokumentProcessTemplate(templatePath, targetPath, variablesArray, print, QString());
}

} // namespace kivra
