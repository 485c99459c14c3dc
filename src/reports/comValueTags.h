#pragma once

#include "common/comText.h"
#include "platform/variant/Variant.h"
#include "platform/variant/VariantFormat.h"

#include <QList>
#include <QString>

namespace kivra {

namespace dao {
class Recordset;
}

// The pairs of the "valuesubst" tags of one run, in template order: a formatted field value
// equal to a pair's from text is written as its to text.
struct ValueSubstitution {
    QString from;
    QString to;
};
using ValueSubstitutions = QList<ValueSubstitution>;

// A replacement whose result holds its own marker would rescan forever; after this many
// replacements in one text the run gives up with kSelfContainingMarker.
constexpr int kMaxMarkerReplacements = 10000;
// "$0" the marker.
QString selfContainingMarkerText(const QString& marker);
// Markers are looked for from the start of the text again after every replacement. The text
// before the replaced one holds neither an opening nor a closing marker (both were the first),
// so a new first one can begin no earlier than the longer (closing) marker's length before the
// replacement; searching from there finds the same markers without rescanning the whole text.
qsizetype firstSearchAfterReplacing(qsizetype at, const QString& marker);
// Where the search for the next value marker goes on once a field's value stands at at: behind
// it. A value is what a person's record holds ("Hans<value>", "<DATUM>"), never a marker of the
// template, so it is not read again.
qsizetype searchAfterValue(qsizetype at, const QString& value);

// A value tag's text field[,width[,align[,format]]] read apart. Throws (a RuntimeException)
// when the width is no number.
struct ValueTagSpec {
    QString field;
    int width = 0;
    QChar align;
    QString format;
    // The format read once, and whether it is a date pattern (a text is then read as a date first).
    FormatPattern pattern{QString()};
    bool datePattern = false;
};
ValueTagSpec parseValueTag(const QString& tagText);
// A field's value as its read tag asks for it: formatted, then padded.
QString formatTagValue(const ValueTagSpec& parsed, const Variant& value);

// A field of the current row by its tag text field[,width[,align[,format]]]: the format
// in the program's format notation (German output; a value the pattern cannot read stays as
// text, Null gives ""), then blanks up to the width: "r" in front, "z" around (the odd one in
// front), else behind; never cut. Throws (a DaoError or a RuntimeException) when the field
// cannot be read or the width is no number.
QString formatFieldValue(const QString& tagText, dao::Recordset& rs);
// A sum variable by the tag text's width, alignment and format (its field is not used); a
// count ("Anzahl: n") keeps its text.
QString formatSumValue(const QString& tagText, QList<TemplateVariable>& variables, const QString& sumName);

// What a summed value adds: a number field its stored amount, whatever its format shows ("(3,75)",
// "12,50 €", "7,5%" read as no number); a text its own number, else the shown text read as one.
// False when neither is a number (a column of names then counts its rows). Dates and yes/no
// values add as they are shown.
bool summedAmount(const Variant& stored, const QString& shown, double& v);
// What a summed value adds, exact (value as summedAmount read it): a stored text by every digit
// it holds, a whole number as it is, any other number by the digits it shows; none beyond what a
// decimal holds.
std::optional<ExactDecimal> exactAmount(const Variant& stored, double value);
// A sum variable's text as a decimal: blank is 0; none for a count or any other text.
std::optional<ExactDecimal> exactSum(const QString& sum);
// The sum variable's text with value added: in decimals, so that amounts of cents add up to cents
// and a long number keeps its digits; a sum beyond what a decimal holds as a double would. sum is
// the sum before (exactSum of its text, sumValue as a double) and becomes the one returned.
QString addedToSum(std::optional<ExactDecimal>& sum, double sumValue, const Variant& stored, double value);

// Fills every "<value>field,width,align,format</value>" of a row from the current row (each value
// as it stands, never read as a marker again), numbering the markers from 1 and adding the columns the sum
// list ("|2|4|") names to their sum variables
// "_Summe_n" (numbers add up, texts count as "Anzahl: n"). "" or the failure text.
// With csv each value stands as csvField spells it.
QString fillValueTags(QString& row, dao::Recordset& rs, const ValueSubstitutions& pairs,
                      QList<TemplateVariable>& variables, const QString& sumSpec, bool csv = false);
// The same with markers of another pair (a detail block's, held apart from the values the row
// already holds).
QString fillValueTags(QString& row, dao::Recordset& rs, const ValueSubstitutions& pairs,
                      QList<TemplateVariable>& variables, const QString& sumSpec, bool csv,
                      const QString& markerOpen, const QString& markerClose);
// A value as a CSV list holds it whole: quoted when it holds a separator (";", "," or a tab), a
// quote or a line break, its quotes doubled; else as it is.
QString csvField(const QString& text);
// The sum row: summed markers show their sums, the first other one "SUMMEN:", the rest
// "&nbsp;", each in bold; the sums then start again. "" or the failure text.
QString fillSumTags(QString& row, QList<TemplateVariable>& variables, const QString& sumSpec);

// The to text of the first pair whose from text equals the value exactly; else the value.
QString substituteValue(const QString& value, const ValueSubstitutions& pairs);
// "from=to": a new pair, also appended to the table as a variable. "" or the failure text.
QString addValueSubst(const QString& content, ValueSubstitutions& pairs, QList<TemplateVariable>& variables);
// "name=field,width,align,format": sets the variable to the formatted field; nothing when anything fails.
void setVariableFromField(QList<TemplateVariable>& variables, const QString& content, dao::Recordset* rs);

} // namespace kivra
