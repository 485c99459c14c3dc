#pragma once

#include "common/comText.h"

#include <QList>
#include <QString>

namespace kivra {

// The document dialogs as the product opens them: a document of a record, a new document, the
// choice of the record a document moves to.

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

} // namespace kivra
