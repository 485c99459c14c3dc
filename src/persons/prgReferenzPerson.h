#pragma once

#include "common/comText.h"

#include <QList>
#include <QString>

namespace kivra {

// The person of a report on one person from a list ("Person (Liste)"): asks for it once per
// table and appends it as the variable "KEY" ("0" when cancelled). False when no person was
// chosen, so the report is not produced; true for every other category.
bool askPersonParameter(const QString& category, QList<TemplateVariable>& variables);

} // namespace kivra
