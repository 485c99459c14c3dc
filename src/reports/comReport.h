#pragma once

#include "common/comText.h"

#include <QList>
#include <QString>

namespace kivra {

// Produces one report of the category: with repkey 0 the user chooses it in the report dialog
// first (the chosen key is written back); the run appends its rows to variablesArray. Returns
// the stored document path when the report is stored as a document, else "".
QString comReportCreate(const QString& category, QList<TemplateVariable>& variablesArray, qint32& repkey,
                        QString& filterSpec);

} // namespace kivra
