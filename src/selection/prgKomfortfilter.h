#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kivra {

// Replaces the criteria markers of a condition by plain SQL, asking the user for their values.
// A condition without "[?" comes back unchanged and nothing is asked. An empty result means the
// user cancelled.
QString prgKomfortfilterTranslate(const QString& statement, QWidget* ownerForm = nullptr);

// ---------------------------------------------------------------------------------------------
// Where a typed value lands in SQL. Every place that puts a value the user typed into a stored
// statement (the comfort filter's criteria, the export's prompts) asks this one routine, so a
// value never changes the statement around it.
// ---------------------------------------------------------------------------------------------

enum class SqlLiteralContext {
    Outside,      // plain SQL
    SingleQuoted, // inside a '...' text
    DoubleQuoted, // inside a "..." text
    Bracketed,    // inside a [name]
};

// The context at the end of text when reading starts in start. A doubled quote inside a text
// leaves and re-enters it, so it ends where it began.
SqlLiteralContext sqlLiteralContextAfter(const QString& text,
                                         SqlLiteralContext start = SqlLiteralContext::Outside);

// The typed value written for its place: inside '...' its single quotes doubled, inside "..."
// its double quotes doubled, inside [...] without "]". Outside any literal it becomes a whole
// '...' text, unless plainNumbers is set and it is a plain decimal number (digits with an
// optional sign and one decimal point), which goes in as written.
QString sqlValueInContext(const QString& value, SqlLiteralContext context, bool plainNumbers);

// ---------------------------------------------------------------------------------------------
// The markers: "[?" marker text "?]".
// ---------------------------------------------------------------------------------------------

// Line breaks become blanks, then one pass turns two blanks into one.
QString normaliseKomfortfilterStatement(const QString& statement);

// The marker texts of a normalised statement, in order. False when a "[?" has no closing "?]"
// behind it (the closing "?]" is looked for after the "[?", so "[?]" does not close itself).
bool findKomfortfilterMarkers(const QString& normalised, QStringList& markers);

// The criterion types; an unknown type word reads as Text without a number.
enum class KomfortfilterType {
    Text,
    CText,
    Int,
    CInt,
    Double,
    CDouble,
    CheckBox,
    CheckBoxX,
    JaNein,
    Date,
    CDate,
    DateStr,
    CDateStr,
    Time,
    CTime,
    Key,
    CKey,
};

// One marker text taken apart: label | type field | template | else text.
struct KomfortfilterMarker {
    QString label;
    QString typeField;
    // The type field's first ten characters before ";", filled with "_".
    QString typeName;
    KomfortfilterType type = KomfortfilterType::Text;
    // The number behind the type word (from the 11th character); 0 when missing, unreadable or
    // the type word is unknown.
    int number = 0;
    // The default after ";" with "$JAHR$", "$JAHRESANFANG$" and "$JAHRESENDE$" resolved.
    QString defaultText;
    bool hasTemplate = false;
    QString templateText;
    QString elseText;
};

KomfortfilterMarker parseKomfortfilterMarker(const QString& markerText);

// Whether the type may be left without value (its else text then replaces the marker).
bool isOptionalKomfortfilterType(KomfortfilterType type);

} // namespace kivra
