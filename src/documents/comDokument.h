#pragma once

#include "common/comText.h"

#include <QList>
#include <QString>

namespace kivra {

bool deleteDokument(qint32 key, bool ask);
bool deleteDokumente(const QList<qint32>& keys, bool ask);
void deleteDokumentRecord(qint32 key);

bool comDokumentProcessTemplate(const QString& templatePath, const QString& targetPath,
                                const QList<TemplateVariable>& variablesArray, bool print,
                                const QString& printerName);
bool comDokumentProcessRtfTemplate(const QString& templatePath, const QString& targetPath,
                                   const QList<TemplateVariable>& variablesArray, bool print);

} // namespace kivra
