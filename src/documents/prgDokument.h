#pragma once

#include "common/comText.h"

#include <QList>
#include <QString>

namespace kivra {

// Fills a Word template with Word (a personality over the program's LibreOffice that writes
// Word 97 whatever the target's ending); true when the document was stored without an
// unexpected error.
bool comDokumentProcessWordTemplate(const QString& templatePath, const QString& targetPath,
                                    const QList<TemplateVariable>& variables, bool print,
                                    const QString& printerName);
// Fills an Excel template with LibreOffice Calc and stores an Excel 97 workbook whatever the
// target's ending; true when the workbook was stored without an unexpected error.
bool comDokumentProcessExcelTemplate(const QString& templatePath, const QString& targetPath,
                                     const QList<TemplateVariable>& variables, bool print,
                                     const QString& printerName);
// The version Word reports: "8.0" (Word 97, the format it writes) while the office runs, else "".
QString wordApplicationVersion();

} // namespace kivra
