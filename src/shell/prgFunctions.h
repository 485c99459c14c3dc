#pragma once

#include "common/comText.h"
#include "platform/dao/DaoTypes.h"

#include <QList>
#include <QString>

namespace kivra {

// Thin wrappers through which the framework and the product open the document dialogs and the
// reference-data lists. openUrl and showHtmlPage live with openDocument (comOpenDocument.h).

// The document dialog for an existing document.
void changeDocument(qint32 dkey, const QList<TemplateVariable>& variables);
// The document dialog for a new document of the record key of kind keytype. fileName, the
// proposed name of the new file, is made a valid file name in place unless it is a full path.
void newDocumentFromFile(qint32 key, const QString& keytype, const QList<TemplateVariable>& variables,
                         QString& fileName, const QString& folder, const QString& dropFile,
                         const QString& type);
// The common body: shows the document dialog modal and, when the user saved, tells every open
// window that the documents of dkey changed.
void editDocument(qint32 dkey, qint32 key, const QString& keytype, const QList<TemplateVariable>& variables,
                  const QString& fileName, const QString& folder, const QString& dropFile,
                  const QString& type);
// Lets the user choose the record a document moves to; key and keytype stay as they were when
// the user cancels.
void assignDocument(qint32& key, QString& keytype);
// The list editor of one reference-data list, modal; maxLen and maxLen2 above 0 limit the
// length of the values typed.
void showReferenceList(const QString& table, const QString& field, const QString& kind, const QString& title,
                       const QString& sort, int maxLen, int maxLen2);
// Imports nothing; the lists that offer an import call it. Returns 0.
int importTable(const dao::DatabasePtr& database, const QString& table, const QString& field, bool flag);

} // namespace kivra
