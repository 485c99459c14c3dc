/*
 * Works on the name and value rows that report templates read, held in one QList that the caller
 * passes to every function here. A read or a set asks findVariableIgnoringCase for a row and
 * appends one when there is none, so even a read can grow the table. The append functions add at
 * the end without looking for an equal name, and position then decides which of two equal names is
 * found. The record fill tests for a first name with its exact case and then appends field by
 * field.
 */
#include "reports/comTemplateVariables.h"

#include "common/comConvert.h"
#include "common/comOptionen.h"
#include "common/comSetting.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/DaoTypes.h"
#include "platform/dao/Field.h"
#include "platform/dao/JetFunctions.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/comClock.h"

namespace kivra {

namespace {

// Fixed German names: the report's date must not follow whatever locale the machine has.
const char* const kDayShort[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
const char* const kDayLong[] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                "Donnerstag", "Freitag", "Samstag"};
const char* const kMonthShort[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                   "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
// "März" holds a character outside ASCII, so the tables are read through QString::fromUtf8 and
// their bytes have to be UTF-8.
const char* const kMonthLong[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                  "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

// Pads but does not cut: 5 gives "05", 123 gives "123". A year is therefore reduced by % 100
// before it comes here.
QString twoDigits(int v) {
    return QString::asprintf("%02d", v);
}

} // namespace

QString getVariable(QList<TemplateVariable>& variables, const QString& name) {
    const qsizetype i = findVariableIgnoringCase(variables, name);
    if (i >= 0) return variables[i].value;
    variables.append(TemplateVariable{name, QString()});
    return QString();
}

bool existsVariable(const QList<TemplateVariable>& variables, const QString& name) {
    for (const TemplateVariable& row : variables)
        if (row.name == name) return true;
    return false;
}

void appendVariable(QList<TemplateVariable>& variables, const QString& name, const QString& value) {
    variables.append(TemplateVariable{name, value});
}

void appendVariantVariable(QList<TemplateVariable>& variables, const QString& name, const QString& value) {
    appendVariable(variables, name, value);
}

// A hit changes the value and leaves the row's name and place. With the standard rows "datum" and
// "DATUM" in the table, setting "DATUM" changes the earlier "datum" row, and the "DATUM" row keeps
// its old value.
void setVariable(QList<TemplateVariable>& variables, const QString& name, const QString& value) {
    const qsizetype i = findVariableIgnoringCase(variables, name);
    if (i >= 0)
        variables[i].value = value;
    else
        variables.append(TemplateVariable{name, value});
}

void setVariantVariable(QList<TemplateVariable>& variables, const QString& name, const QString& value) {
    setVariable(variables, name, value);
}

void addStandardVariables(QList<TemplateVariable>& variables) {
    const QString currency = comOptStandardwaehrung(QString());
    const QString editor = getProperty(QStringLiteral("Bearbeiter"), noInitDefault);
    // One reading, so that a report written across midnight still shows one date and time.
    const QDateTime now = currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Sunday is 7 % 7 = 0 and reads "So"; Wednesday is 3 and reads "Mi".
    const int weekday = d.dayOfWeek() % 7; // Qt: Monday 1 .. Sunday 7; the tables start on Sunday
    const QString date = twoDigits(d.day()) + QLatin1Char('.') + twoDigits(d.month()) + QLatin1Char('.') +
                         QString::asprintf("%04d", d.year());
    const QList<TemplateVariable> rows = {
        {QStringLiteral("datum_D"), QString::number(d.day())},
        {QStringLiteral("datum_DD"), twoDigits(d.day())},
        {QStringLiteral("datum_DDD"), QString::fromUtf8(kDayShort[weekday])},
        {QStringLiteral("datum_DDDD"), QString::fromUtf8(kDayLong[weekday])},
        {QStringLiteral("datum_M"), QString::number(d.month())},
        {QStringLiteral("datum_MM"), twoDigits(d.month())},
        {QStringLiteral("datum_MMM"), QString::fromUtf8(kMonthShort[d.month() - 1])},
        {QStringLiteral("datum_MMMM"), QString::fromUtf8(kMonthLong[d.month() - 1])},
        {QStringLiteral("datum_YY"), twoDigits(d.year() % 100)},
        {QStringLiteral("datum_YYYY"), QString::asprintf("%04d", d.year())},
        {QStringLiteral("time_HH"), twoDigits(t.hour())},
        {QStringLiteral("time_NN"), twoDigits(t.minute())},
        {QStringLiteral("time_SS"), twoDigits(t.second())},
        {QStringLiteral("datum"), date},
        {QStringLiteral("DATUM"), date},
        {QStringLiteral("währung"), currency},
        {QStringLiteral("waehrung"), currency},
        {QStringLiteral("WAEHRUNG"), currency},
        {QStringLiteral("BEARBEITER"), editor},
    };
    // The rows go behind those already there, so a variable of the same name added earlier is
    // still the one a lookup finds.
    variables.append(rows);
}

bool addRecordFieldsToTemplate(QList<TemplateVariable>& variables, dao::Recordset& rs, const QString& prefix,
                               const QString& suffix) {
    if (rs.isEOF()) return true;
    QString first;
    try {
        first = rs.Fields(0).Name();
    } catch (const dao::DaoError&) {
        // Without a readable name the test below looks for prefix + suffix alone.
        first.clear();
    }
    // One name stands for the whole record: with prefix "K_", first field "Id" and no suffix, an
    // existing "K_Id" stops the fill. The other fields are appended without a test.
    if (existsVariable(variables, prefix + first + suffix)) return false;
    const int count = rs.FieldCount();
    for (int i = 0; i < count; ++i) {
        // A failure here passes to the caller, and the rows appended so far stay. A second try
        // would then find the first field and add nothing.
        dao::Field field = rs.Fields(i);
        const Variant value = field.Value();
        // The type is tested before Null, so a Double field takes the number format whatever it
        // holds, and the Null test serves the other types.
        const QString text = field.Type() == dao::dbDouble
                                 ? dao::jetFormat(CDblErrorless(value), QStringLiteral("#,##0.00"))
                                 : (value.isNull() ? QString() : value.toString());
        appendVariable(variables, prefix + field.Name() + suffix, text);
    }
    return true;
}

} // namespace kivra
