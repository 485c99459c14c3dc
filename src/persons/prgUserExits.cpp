#include "persons/prgUserExits.h"

#include "common/comConvert.h"
#include "common/comOptionen.h"
#include "persons/prgPerson.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/Variant.h"
#include "platform/variant/comClock.h"

#include <optional>

namespace kivra {

namespace {

// Every "<" + field name + ">" with the field's value; names compare exactly, as the database
// reports them.
QString fillFromRecord(const QString& text, dao::Recordset& rs) {
    return replaceFieldPlaceholders(
        text,
        [&rs](const QString& name) -> std::optional<Variant> {
            const int count = rs.FieldCount();
            for (int i = 0; i < count; ++i) {
                dao::Field field = rs.Fields(i);
                if (field.Name() == name) return field.Value();
            }
            return std::nullopt;
        },
        QString());
}

// Street, ", ", postal code, "-", town; an empty field adds nothing.
QString addressOf(dao::Recordset& rs) {
    return CStrErrorless(rs.Fields(QStringLiteral("Strasse")).Value()) + QStringLiteral(", ") +
           CStrErrorless(rs.Fields(QStringLiteral("PLZ")).Value()) + QStringLiteral("-") +
           CStrErrorless(rs.Fields(QStringLiteral("wohnort")).Value());
}

// Whole calendar years since the birthday; 0 without one. A birthday before 1900 is a day
// number below 0, which the keyword function hands back unchanged, so its year is taken here.
QString ageOf(dao::Recordset& rs) {
    const Variant birthday = rs.Fields(QStringLiteral("geburtstag")).Value();
    const double day = CDblErrorless(birthday);
    double age = dateKeywordFunction(QStringLiteral("Alter"), day);
    if (day < 0) age = currentDate().year() - dateToQDate(day).year();
    return QString::number(static_cast<qint64>(age));
}

QString fillPersonRow(const QString& rowTemplate, dao::Recordset* rs) {
    if (!rs || rs->isEOF() || rs->isBOF()) return rowTemplate;
    QString text = fillFromRecord(rowTemplate, *rs);
    if (!text.contains(QLatin1Char('<')) || !text.contains(QLatin1Char('>'))) return text;
    try {
        text.replace(QStringLiteral("<anschrift>"), addressOf(*rs));
    } catch (const dao::DaoError&) {
    }
    try {
        text.replace(QStringLiteral("<alter>"), ageOf(*rs));
    } catch (const dao::DaoError&) {
    }
    return text;
}

// The table's rows are numbered from 0, and row 0 holds no variable: the list runs over rows 1 to
// the last row.
qint32 lastVariableRow(const QList<TemplateVariable>& variables) {
    return static_cast<qint32>(qMax<qsizetype>(variables.size() - 1, 0));
}

// Row r shows variable row r: its name, its placeholder and its value, in one pass so a value is
// never read as a placeholder.
QString fillVariableRow(const QString& rowTemplate, const QList<TemplateVariable>& variables, qint16 row) {
    if (row < 1 || row > lastVariableRow(variables)) return QString();
    const TemplateVariable& variable = variables.at(row);
    return replaceFieldPlaceholders(
        rowTemplate,
        [&variable](const QString& name) -> std::optional<Variant> {
            if (name == QLatin1String("textmarke")) return Variant(variable.name);
            if (name == QLatin1String("platzhalter"))
                return Variant(QLatin1Char('<') + variable.name + QLatin1Char('>'));
            if (name == QLatin1String("inhalt")) return Variant(variable.value);
            return std::nullopt;
        },
        QString());
}

} // namespace

void userExitProgressStart(comProgressIndicatorForm*, const QString&) {}

void userExitSetFunction(const QString&, QList<TemplateVariable>&) {}

bool userExitRecordFunction(dao::Recordset&, const QString&, QList<TemplateVariable>&) {
    return false;
}

void userExitTemplateFunction(const QString&, QIODevice&, QList<TemplateVariable>&) {}

QString userExitDocumentFunction(const QString& functionName, QList<TemplateVariable>& variables,
                                 const QString& rowTemplate, dao::Recordset* rs, qint16 row) {
    if (functionName == QLatin1String("GetFunctions")) return QStringLiteral("ListeTextmarken;ListePersonen");
    if (functionName == QLatin1String("ListeTextmarken:GetSQL"))
        return QStringLiteral("LOOP:") + QString::number(lastVariableRow(variables));
    if (functionName == QLatin1String("ListeTextmarken")) return fillVariableRow(rowTemplate, variables, row);
    if (functionName == QLatin1String("ListePersonen:GetSQL"))
        return QStringLiteral("SELECT * FROM PERSONEN ORDER BY SUCHCODE");
    if (functionName == QLatin1String("ListePersonen")) return fillPersonRow(rowTemplate, rs);
    return QString();
}

bool userExitFieldFunction(dao::Recordset&, const QString&, const QString&) {
    return false;
}

QString userExitRelationSQL(const QString&, int) {
    return QString();
}

void userExitAssignTargets(QList<QStringList>& targets) {
    targets.append({QStringLiteral("KEY"), QStringLiteral("Dokument einer anderen Person zuordnen")});
}

qint32 userExitPickKey(const QString&, const QString&, const QString&, const QString& keyType, qint32) {
    if (keyType == QLatin1String("KEY")) return selectPerson();
    return 0;
}

QString userExitDocumentFolder(qint32, const QString&) {
    return QString();
}

void userExitOptionChanged(const QString& value, const QString& kind) {
    if (kind == QLatin1String("LAND"))
        comOptSetStdWert(value, QStringLiteral("NeuePerson"), QStringLiteral("LAND"));
}

bool userExitMoveZusatzfelder(const QString&, int, int, int) {
    return false;
}

} // namespace kivra
