#pragma once

#include "common/comText.h"

#include <QList>
#include <QString>

namespace kivra {

bool comDokumentProcessExcelTemplate(const QString& templatePath, const QString& targetPath,
                                     const QList<TemplateVariable>& variablesArray, bool print,
                                     const QString& printerName);

} // namespace kivra
