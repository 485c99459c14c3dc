/*
 * Supplies a report's variable table with the key of a person picked in the selection dialog.
 */
#include "persons/prgReferenzPerson.h"

#include "persons/prgPerson.h"
#include "reports/comTemplateVariables.h"

namespace kivra {

bool askPersonParameter(const QString& category, QList<TemplateVariable>& variables) {
    if (category != QLatin1String("Person (Liste)")) return true;
    // An existing KEY suppresses the dialog, whatever its value.
    if (existsVariable(variables, QStringLiteral("KEY"))) return true;
    const qint32 key = selectPerson();
    appendVariable(variables, QStringLiteral("KEY"), QString::number(key));
    return key != 0;
}

} // namespace kivra
