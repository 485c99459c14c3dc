#pragma once

#include "platform/variant/Variant.h"
#include "platform/variant/comExactDecimal.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace kivra {

// One row of the template-variable table: a placeholder name and the text that fills it.
struct TemplateVariable {
    QString name;
    QString value;
};

namespace dao {
class Recordset;
}

// Lookups in the template-variable table that the report engine and the office fillers share.
// The index of the first row whose name equals name ignoring case (both in capitals); -1 when none.
qsizetype findVariableIgnoringCase(const QList<TemplateVariable>& variables, const QString& name);
// The value of the first row of that name ignoring case; "" for a missing name.
QString getVariantVariable(const QList<TemplateVariable>& variables, const QString& name);
// The index of the first row with exactly this name; 0 when there is none, which callers read
// as missing (so a row 0 of that name reads as missing too).
qint16 findVariableIndex(const QList<TemplateVariable>& variables, const QString& name);

// True when any character of chars occurs in text (case matters); false for empty chars.
bool containsAnyChar(const QString& text, const QString& chars);

// Fills parts[1] .. parts[last] with the pieces of text before each delimiter, trimmed; when the
// delimiter runs out, the rest goes untrimmed into the next part and later parts are empty.
// parts[0] is never touched. Returns what is left after the last piece filled. An empty
// delimiter gives empty parts and returns the text whole.
QString splitText(const QString& text, QList<QString>& parts, const QString& delimiter);

// Every occurrence of find replaced by with, left to right and exact; the inserted text is
// never searched again. Gives the message loop one turn after every search, so long
// replacements keep the windows alive. An empty find returns the text unchanged.
QString replace(const QString& text, const QString& find, const QString& with);

// Every "<name>" of the table's rows (first row first; names compared exactly) replaced by the
// row's value as text; stops as soon as the text holds no "<".
QString replacePlaceholders(const QString& text, const QList<TemplateVariable>& variables);

// The value of a record's field by name, nothing when the record has no such field.
using FieldLookup = std::function<std::optional<Variant>(const QString& fieldName)>;

// Every "<" + prefix + field name + ">" replaced by the text of that field of the record, in one
// left-to-right pass that never searches inserted values; names that are no field stay.
QString replaceFieldPlaceholders(const QString& text, const FieldLookup& record, const QString& prefix);
// The same from the current row of a recordset (field names as the engine finds them); a field
// whose value cannot be read leaves its placeholders as they stand.
QString replaceFieldPlaceholders(const QString& text, dao::Recordset& record, const QString& prefix);

// Umlauts and accented letters to plain letters, for file names ("Grüße" "Gruesse").
QString transliterateText(const QString& text);
// The same, then "€" "EUR", "m²" "qm" and "²" "2", for plain printing.
QString transliteratePrintText(const QString& text);
// Repairs umlauts of a DOS text file that was read as Windows-1252.
QString oemToAnsiUmlauts(const QString& text);

// "Quartalsbeginn", "Halbjahr", "Jahresanfang", "Jahresende", "Monatsanfang", "Monatsende" on a
// day number; "Alter" the current year minus the date's year; any other keyword the date itself.
double dateKeywordFunction(const QString& keyword, double date);
// "Summe"/"Addiere", "Produkt"/"Multipliziere" over up to four amounts, exact in every digit of
// the amounts; the tax keywords over up to three pairs of amount and rate, each pair rounded to
// args[6] decimal places (default 2). A text is read as the number reader reads it, a double by
// the digits it shows. A pair keyword without a whole pair, a division by zero or another keyword
// gives 0; none where the exact result needs more digits than a decimal holds.
std::optional<ExactDecimal> amountKeywordFunction(const QString& keyword, const QList<Variant>& args);

// A text of twice the length, without a zero character, different on every call.
QString scrambleText(const QString& text);

// Pauses, giving the running command's one event turn (comBusyCancelScope::letEventsRun) after
// each slice of at most 100 milliseconds.
void Wait(qint32 milliseconds);

// Whether the program runs inside its development environment; the delivered program never does.
inline bool inDevelopmentEnvironment() {
    return false;
}

} // namespace kivra
