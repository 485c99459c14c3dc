#include "reports/comTemplateVariables.h"

#include "common/comConvert.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/DaoTypes.h"
#include "platform/dao/Field.h"
#include "platform/dao/JetFunctions.h"
#include "platform/dao/Recordset.h"

namespace kivra {

void appendVariable(QList<TemplateVariable>& variables, const QString& name, const QString& value) {
    variables.append(TemplateVariable{name, value});
}

bool existsVariable(const QList<TemplateVariable>& variables, const QString& name) {
    for (const TemplateVariable& row : variables)
        if (row.name == name) return true;
    return false;
}

bool addRecordFieldsToTemplate(QList<TemplateVariable>& variables, dao::Recordset& rs, const QString& prefix,
                               const QString& suffix) {
    if (rs.isEOF()) return true;
    QString first;
    try {
        first = rs.Fields(0).Name();
    } catch (const dao::DaoError&) {
        first.clear();
    }
    if (existsVariable(variables, prefix + first + suffix)) return false;
    const int count = rs.FieldCount();
    for (int i = 0; i < count; ++i) {
        dao::Field field = rs.Fields(i);
        const Variant value = field.Value();
        const QString text = field.Type() == dao::dbDouble
                                 ? dao::jetFormat(CDblErrorless(value), QStringLiteral("#,##0.00"))
                                 : (value.isNull() ? QString() : value.toString());
        appendVariable(variables, prefix + field.Name() + suffix, text);
    }
    return true;
}

} // namespace kivra
