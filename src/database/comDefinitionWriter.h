#pragma once

#include "database/comDefinitionSource.h"

#include <QString>

namespace kivra {

// Writes the definition database kivinit.def from its source: `Tables` (TNr, tablename),
// `Columns` (TNr, name, Type, Size, AllowZeroLength, OrdinalPosition, DefaultValue, IndexPos),
// one fill table "_def" + table per table with delivered rows, and `UpdateDefinition`. The
// file is written beside the target and renamed over it, so a failed build leaves no half
// file. False with the reason in error.
bool writeDefinitionFile(const DefinitionSource& source, const QString& path, QString* error = nullptr);

} // namespace kivra
