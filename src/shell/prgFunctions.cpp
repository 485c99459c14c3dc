#include "shell/prgFunctions.h"

#include "common/comFileHandling.h"
#include "common/comFunctions.h"
#include "common/comModal.h"
#include "documents/comDokZuordnen.h"
#include "documents/comDokumentEigenschaften.h"
#include "refdata/comReferenzdatenListe.h"
#include "shell/prgGlobal.h"

namespace kivra {

void changeDocument(qint32 dkey, const QList<TemplateVariable>& variables) {
    editDocument(dkey, 0, QString(), variables, QString(), QStringLiteral("Briefe"), QString(), QString());
}

void newDocumentFromFile(qint32 key, const QString& keytype, const QList<TemplateVariable>& variables,
                         QString& fileName, const QString& folder, const QString& dropFile,
                         const QString& type) {
    // A full path names its file already.
    if (!isFullPath(fileName)) fileName = MakeValidFileName(fileName);
    editDocument(0, key, keytype, variables, fileName, folder, dropFile, type);
}

void editDocument(qint32 dkey, qint32 key, const QString& keytype, const QList<TemplateVariable>& variables,
                  const QString& fileName, const QString& folder, const QString& dropFile,
                  const QString& type) {
    comDokumentEigenschaften dialog;
    dialog.constructor(dkey, key, keytype, variables, fileName, folder, dropFile, type);
    execModal(&dialog);
    if (dialog.wasChanged()) notifyUpdateDKEY(dkey);
}

void assignDocument(qint32& key, QString& keytype) {
    comDokZuordnen dialog;
    execModal(&dialog);
    if (dialog.wasCanceled()) return;
    key = dialog.getKey();
    keytype = dialog.getKeytype();
}

void showReferenceList(const QString& table, const QString& field, const QString& kind, const QString& title,
                       const QString& sort, int maxLen, int maxLen2) {
    comReferenzdatenListe list;
    if (maxLen > 0) list.MaxLen = maxLen;
    if (maxLen2 > 0) list.MaxLen2 = maxLen2;
    list.constructor(table, field, kind, title, sort);
    execModal(&list);
}

int importTable(const dao::DatabasePtr&, const QString&, const QString&, bool) {
    return 0;
}

} // namespace kivra
