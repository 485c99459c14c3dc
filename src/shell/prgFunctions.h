#pragma once

#include "common/comText.h"
#include "platform/dao/DaoTypes.h"

#include <QList>
#include <QString>

namespace kivra {

// Thin wrappers through which the framework and the product open the reference-data lists.
// openUrl and showHtmlPage live with openDocument (comOpenDocument.h).

// The list editor of one reference-data list, modal; maxLen and maxLen2 above 0 limit the
// length of the values typed.
void showReferenceList(const QString& table, const QString& field, const QString& kind, const QString& title,
                       const QString& sort, int maxLen, int maxLen2);
// Imports nothing; the lists that offer an import call it. Returns 0.
int importTable(const dao::DatabasePtr& database, const QString& table, const QString& field, bool flag);

} // namespace kivra
