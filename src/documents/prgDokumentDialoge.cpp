/*
 * Runs two modal dialogs and passes on their outcome. Existing and new documents share
 * editDocument: an existing one comes with its dkey and key 0, a new one with dkey 0 and its
 * record's key. The choice of a record goes back through the caller's references.
 */
#include "documents/prgDokumentDialoge.h"

#include "common/comFileHandling.h"
#include "common/comFormMembers.h"
#include "common/comFunctions.h"
#include "common/comModal.h"
#include "documents/comDokZuordnen.h"
#include "documents/comDokumentEigenschaften.h"

namespace kivra {

void changeDocument(qint32 dkey, const QList<TemplateVariable>& variables) {
    editDocument(dkey, 0, QString(), variables, QString(), QStringLiteral("Briefe"), QString(), QString());
}

void newDocumentFromFile(qint32 key, const QString& keytype, const QList<TemplateVariable>& variables,
                         QString& fileName, const QString& folder, const QString& dropFile,
                         const QString& type) {
    // A full path names its file already.
    if (!isFullPath(fileName)) fileName = MakeValidFileName(fileName);
    // The name was cleaned in the caller's own variable before the dialog opens, so it stays
    // changed even when the user cancels.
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
    // Must come before the assignments, which write straight into the caller's variables.
    if (dialog.wasCanceled()) return;
    key = dialog.getKey();
    keytype = dialog.getKeytype();
}

} // namespace kivra
