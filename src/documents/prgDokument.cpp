#include "documents/prgDokument.h"

#include "documents/comDokument.h"

namespace kivra {

bool comDokumentProcessExcelTemplate(const QString& templatePath, const QString& targetPath,
                                     const QList<TemplateVariable>& variablesArray, bool print,
                                     const QString& printerName) {
    return comDokumentProcessTemplate(templatePath, targetPath, variablesArray, print, printerName);
}

} // namespace kivra
