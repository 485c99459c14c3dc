#pragma once

#include "platform/dao/DaoTypes.h"

#include <QList>
#include <QString>

namespace kivra {

// Exports the records of rs (only the bookmarked ones when bookmarks are given), asking fields
// and target format in its dialog, which remembers them per name.
void comExportDoExport(const dao::RecordsetPtr& rs, const QList<dao::Bookmark>* bookmarks,
                       const QString& name);
// The export by a stored export definition.
void comExportFromDefinition();

} // namespace kivra
