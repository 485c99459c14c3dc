/*
 * Turns the value tags of a template row into field texts and keeps a running sum or count per
 * column. A tag is split into its parts, the field is read, formatted and padded, then exchanged
 * by a substitution pair and, for CSV, quoted, before it replaces its marker. Sums live as text in
 * the variable table under "_Summe_" and the marker's number, the state shared by fillValueTags
 * and fillSumTags. A sum row must therefore hold its markers in the same order as the data rows,
 * and be filled after them. Reading and formatting report errors by exceptions, while the fill
 * functions turn a failed field read into a returned text.
 */
#include "reports/comValueTags.h"

#include "common/comConvert.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/comExactDecimal.h"
#include "reports/comTemplateTags.h"
#include "reports/comTemplateVariables.h"

#include <algorithm>
#include <cmath>

namespace kivra {

namespace {

// A width as a 16-bit whole number; anything else is the type mismatch of a bad number.
int widthOf(const QString& text) {
    double v = 0;
    if (!textToNumber(text, v)) throw RuntimeException(runtimeError(13));
    // Rounding comes before the range test, with halves going to the even number in the default
    // rounding mode: "2,5" read as 2.5 gives 2, and 32767.4 still passes as 32767.
    v = std::nearbyint(v);
    // The test has to precede the cast, because converting a double that int cannot hold is
    // undefined.
    if (v < -32768 || v > 32767) throw RuntimeException(runtimeError(6));
    return static_cast<int>(v);
}

// A digit placeholder outside quotes makes a number pattern: "#,##0.00" gives false, "dd.mm.yyyy"
// true. A 0 inside a quoted literal does not count, and a pattern of plain text alone counts as a
// date pattern.
bool isDatePattern(const QString& pattern) {
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (!quoted && (c == QLatin1Char('0') || c == QLatin1Char('#'))) return false;
    }
    return true;
}

// Splits at the first three commas at most, so the format may hold commas itself:
// "Preis,10,r,#,##0.00" gives field "Preis", width 10, alignment "r" and format "#,##0.00". Blanks
// around the field name are kept.
ValueTagSpec splitSpec(const QString& tagText) {
    ValueTagSpec s;
    const qsizetype c1 = tagText.indexOf(QLatin1Char(','));
    if (c1 < 0) {
        s.field = tagText;
        return s;
    }
    s.field = tagText.left(c1);
    const QString rest = tagText.mid(c1 + 1);
    const qsizetype c2 = rest.indexOf(QLatin1Char(','));
    if (c2 < 0) {
        // "NAME," has an empty width, which is no number.
        s.width = widthOf(rest);
        return s;
    }
    // With an alignment an empty width means 0 ("NAME,,r").
    s.width = widthOf(QLatin1Char('0') + rest.left(c2));
    const QString tail = rest.mid(c2 + 1);
    const qsizetype c3 = tail.indexOf(QLatin1Char(','));
    const QString alignPart = c3 < 0 ? tail : tail.left(c3);
    // One character decides, and its case counts: "right" works as "r", while "R" puts the blanks
    // behind. An empty part leaves the null character, which also pads behind.
    if (!alignPart.isEmpty()) s.align = alignPart[0];
    if (c3 >= 0) s.format = tail.mid(c3 + 1);
    if (!s.format.isEmpty()) {
        s.pattern = FormatPattern(s.format);
        s.datePattern = isDatePattern(s.format);
    }
    return s;
}

QString pad(const QString& text, int width, QChar align) {
    // Zero or less covers a missing width, a negative one and a text that is already long enough.
    // Centred, "abc" at width 6 has 3 blanks to place: (3 + 1) / 2 = 2 in front and 3 / 2 = 1
    // behind.
    const qsizetype surplus = width - text.size();
    if (surplus <= 0) return text;
    if (align == QLatin1Char('r')) return QString(surplus, QLatin1Char(' ')) + text;
    if (align == QLatin1Char('z'))
        return QString((surplus + 1) / 2, QLatin1Char(' ')) + text + QString(surplus / 2, QLatin1Char(' '));
    return text + QString(surplus, QLatin1Char(' '));
}

// A value in a pattern of the program's format notation. Numbers, dates and yes/no values go
// straight to the one format engine; a text is read as the pattern wants it (a date for a date
// pattern, a number for a number pattern) and stays as it is when it cannot be read.
QString formatVariant(const Variant& value, const ValueTagSpec& tag) {
    if (value.isNull() || value.isEmpty() || value.isMissing()) return QString();
    if (value.isNumeric()) return tag.pattern.format(value.number());
    const QString text = value.toString();
    double v = 0;
    // Both branches try both readings; the order matters for a text that could be read as a date
    // and as a number.
    if (tag.datePattern) {
        if (textToDate(text, v) || textToNumber(text, v)) return tag.pattern.format(v);
    } else if (textToNumber(text, v) || textToDate(text, v)) {
        return tag.pattern.format(v);
    }
    return text;
}

bool isNumberText(const QString& text, double& v) {
    return textToNumber(text, v);
}

// A counted column restarts empty, so that its next rows count again; a summed one at "0".
QString resetSumValue(const QString& sum) {
    // The "0" keeps the column a number column: fillValueTags starts a count where the sum is no
    // number, so a text in the next group leaves "0" alone.
    double v = 0;
    return isNumberText(sum, v) ? QStringLiteral("0") : QString();
}

} // namespace

// For a closing marker of 8 characters and a replacement at 20 the search resumes at 20 - 8 + 1 =
// 13; near the start, at 3, the result is held at 0.
qsizetype firstSearchAfterReplacing(qsizetype at, const QString& marker) {
    return qMax<qsizetype>(0, at - marker.size() + 1);
}

// An empty value gives at itself, so a marker directly behind the replaced one is still found.
qsizetype searchAfterValue(qsizetype at, const QString& value) {
    return at + value.size();
}

QString selfContainingMarkerText(const QString& marker) {
    return QStringLiteral("Fehler: Der Platzhalter '") + marker +
           QStringLiteral("' enthält sich selbst, Datei wurde nicht vollständig erstellt!");
}

ValueTagSpec parseValueTag(const QString& tagText) {
    return splitSpec(tagText);
}

// Padding comes last, so the width counts the characters of the formatted text, and an empty value
// becomes a run of blanks.
QString formatTagValue(const ValueTagSpec& parsed, const Variant& value) {
    const QString text = parsed.format.isEmpty() ? CStrErrorless(value) : formatVariant(value, parsed);
    return pad(text, parsed.width, parsed.align);
}

QString formatFieldValue(const QString& tagText, dao::Recordset& rs) {
    // The tag is read before the record is tested, so a bad width throws even when there is no
    // current row.
    const ValueTagSpec s = splitSpec(tagText);
    if (rs.isEOF() || rs.isBOF()) throw dao::DaoError(dao::err::NoCurrentRecord);
    return formatTagValue(s, rs.Fields(s.field).Value());
}

QString formatSumValue(const QString& tagText, QList<TemplateVariable>& variables, const QString& sumName) {
    // Read before the tag is parsed, so that the handler below has the sum to return. A sum that
    // no row has touched is added to the table empty.
    QString text = getVariable(variables, sumName);
    ValueTagSpec s;
    try {
        s = splitSpec(tagText);
    } catch (const std::exception&) {
        // The rows already failed on such a width, unless there were none: show the bare sum.
        return text;
    }
    double v = 0;
    if (!s.format.isEmpty() && isNumberText(text, v)) text = s.pattern.format(v);
    return pad(text, s.width, s.align);
}

// Expects the value that summedAmount found for the same stored field. A stored text that is no
// exact decimal itself falls through to that double, as when the number came from the shown text.
std::optional<ExactDecimal> exactAmount(const Variant& stored, double value) {
    switch (stored.type()) {
    case Variant::Type::Integer:
    case Variant::Type::Long:
        return ExactDecimal::fromWhole(static_cast<qint64>(stored.number()));
    case Variant::Type::String:
        if (const std::optional<ExactDecimal> typed = ExactDecimal::fromTypedText(stored.text()))
            return typed;
        break;
    default:
        break;
    }
    return ExactDecimal::fromDouble(value);
}

std::optional<ExactDecimal> exactSum(const QString& sum) {
    if (sum.trimmed().isEmpty()) return ExactDecimal();
    return ExactDecimal::fromTypedText(sum);
}

// The sum is carried in and out, so a caller adding many rows can keep it between calls. Three
// things end the exact way: a sum that is no decimal, an amount that is none, and a total that
// does not fit. Each leaves sum empty and leads to the addition in doubles.
QString addedToSum(std::optional<ExactDecimal>& sum, double sumValue, const Variant& stored, double value) {
    const std::optional<ExactDecimal> added = sum ? exactAmount(stored, value) : std::nullopt;
    sum = added ? sum->plus(*added) : std::nullopt;
    if (sum) return sum->typedText();
    const QString text = CStrErrorless(Variant(value + sumValue));
    // Read back from the rounded text, so that sum agrees with what the variable will hold and the
    // next addition can be exact again.
    sum = exactSum(text);
    return text;
}

// The stored number comes before the shown text: a stored 0 that a pair shows as "-" still adds 0.
// For a stored text "ja" with the pair "ja=1", the stored text is no number, so the shown "1" is
// added.
bool summedAmount(const Variant& stored, const QString& shown, double& v) {
    switch (stored.type()) {
    case Variant::Type::Integer:
    case Variant::Type::Long:
    case Variant::Type::Double:
        v = stored.number();
        return true;
    case Variant::Type::String:
        if (textToNumber(stored.toString(), v)) return true;
        break;
    default:
        break;
    }
    return isNumberText(shown, v);
}

QString csvField(const QString& text) {
    static const QString special = QStringLiteral(";,\t\"\r\n");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return special.contains(c); })) return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are put on; the other way round the enclosing
    // quotes would be doubled too.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString fillValueTags(QString& row, dao::Recordset& rs, const ValueSubstitutions& pairs,
                      QList<TemplateVariable>& variables, const QString& sumSpec, bool csv) {
    return fillValueTags(row, rs, pairs, variables, sumSpec, csv, kValueOpen, kValueClose);
}

QString fillValueTags(QString& row, dao::Recordset& rs, const ValueSubstitutions& pairs,
                      QList<TemplateVariable>& variables, const QString& sumSpec, bool csv,
                      const QString& markerOpen, const QString& markerClose) {
    // Counts from 1 again in each call, so the number is the marker's place in the row and names
    // the same sum variable for every row of the same layout.
    int n = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = row.indexOf(markerOpen, from);
        const qsizetype close = row.indexOf(markerClose, from);
        // Also ends at a closing marker that stands before the next opening one: the rest of the
        // row then stays as it is and the result is "".
        if (open < 0 || close < 0 || open > close) return QString();
        const QString tagText = row.mid(open + markerOpen.size(), close - open - markerOpen.size());
        if (n >= kMaxMarkerReplacements) return selfContainingMarkerText(kValueOpen + tagText + kValueClose);
        ++n;
        QString text;
        Variant stored;
        try {
            text = formatFieldValue(tagText, rs);
            // The bars on both sides keep column 1 from matching "|12|". The raw value is fetched
            // as well because the formatted text may no longer read as a number, and inside the
            // try so that its failure gives the same message.
            if (sumSpec.contains(QLatin1Char('|') + QString::number(n) + QLatin1Char('|')))
                stored = rs.Fields(parseValueTag(tagText).field).Value();
        } catch (const std::exception&) {
            // Markers further left have been replaced and their sums raised by now; nothing is
            // taken back.
            return QStringLiteral("Fehler beim Lesen des Feldes '") + tagText + QStringLiteral("'!");
        }
        // Pairs are compared with the padded text: "ja" at width 5 is "ja" and three blanks, which
        // the pair "ja=1" does not match.
        text = substituteValue(text, pairs);
        // The sum below works with text, not with put, so CSV quotes do not hinder reading a
        // number.
        const QString put = csv ? csvField(text) : text;
        row.replace(open, close + markerClose.size() - open, put);
        from = searchAfterValue(open, put);
        const QString marker = QLatin1Char('|') + QString::number(n) + QLatin1Char('|');
        if (!sumSpec.contains(marker)) continue;
        const QString sumName = QStringLiteral("_Summe_") + QString::number(n);
        const QString sum = getVariable(variables, sumName);
        double value = 0, old = 0;
        const bool valueIsNumber = summedAmount(stored, text, value);
        if (!valueIsNumber && !isNumberText(sum, old)) {
            // A column of texts counts its rows.
            QString rest = sum;
            // "Anzahl: 3" leaves " 3", which becomes "Anzahl: 4"; an empty sum starts the count at
            // "Anzahl: 1".
            rest.remove(QStringLiteral("Anzahl:"));
            setVariable(variables, sumName,
                        QStringLiteral("Anzahl: ") + QString::number(qint64(CLngErrorless(rest)) + 1));
        } else if (valueIsNumber) {
            // Built anew from the variable's text for each marker, since nothing but the table
            // survives from one row to the next.
            std::optional<ExactDecimal> exact = exactSum(sum);
            setVariable(variables, sumName, addedToSum(exact, CDblErrorless(sum), stored, value));
        }
        // A text added to a number sum leaves the sum as it is.
    }
}

// Numbers the markers as fillValueTags does. With three markers, "|2|" gives "SUMMEN:", the sum
// and "&nbsp;"; with "|1|3|" marker 1 shows its sum and the label does not appear.
QString fillSumTags(QString& row, QList<TemplateVariable>& variables, const QString& sumSpec) {
    int n = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = row.indexOf(kValueOpen, from);
        const qsizetype close = row.indexOf(kValueClose, from);
        if (open < 0 || close < 0 || open > close) return QString();
        const QString tagText = row.mid(open + kValueOpen.size(), close - open - kValueOpen.size());
        if (n >= kMaxMarkerReplacements) return selfContainingMarkerText(kValueOpen + tagText + kValueClose);
        ++n;
        QString x;
        const QString sumName = QStringLiteral("_Summe_") + QString::number(n);
        if (sumSpec.contains(QLatin1Char('|') + QString::number(n) + QLatin1Char('|'))) {
            x = formatSumValue(tagText, variables, sumName);
            // Must follow the formatting above, which reads the same variable; reset first, the
            // row would show the restarted value.
            setVariable(variables, sumName, resetSumValue(getVariable(variables, sumName)));
        } else if (n == 1) {
            x = QStringLiteral("SUMMEN:");
        } else {
            x = QStringLiteral("&nbsp;");
        }
        const QString put = QStringLiteral("<b>") + x + QStringLiteral("</b>");
        row.replace(open, close + kValueClose.size() - open, put);
        from = searchAfterValue(open, put);
    }
}

// The result is not looked up again: with the pairs a=b and b=c, the value "a" becomes "b".
QString substituteValue(const QString& value, const ValueSubstitutions& pairs) {
    for (const ValueSubstitution& pair : pairs)
        if (pair.from == value) return pair.to;
    return value;
}

QString addValueSubst(const QString& content, ValueSubstitutions& pairs, QList<TemplateVariable>& variables) {
    const qsizetype eq = content.indexOf(QLatin1Char('='));
    if (eq < 0)
        return QStringLiteral("Falsche Verwendung des Befehls <valuesubst>") + content + QStringLiteral(" !");
    // The first "=" divides, so "a=b=c" maps "a" to "b=c". Either side may be empty.
    const ValueSubstitution pair{content.left(eq), content.mid(eq + 1)};
    pairs.append(pair);
    // Appended rather than set, so a variable of that name already in the table keeps its value
    // and is found first, while the pair applies to field values all the same.
    appendVariable(variables, pair.from, pair.to);
    return QString();
}

void setVariableFromField(QList<TemplateVariable>& variables, const QString& content, dao::Recordset* rs) {
    const qsizetype eq = content.indexOf(QLatin1Char('='));
    if (eq < 0 || !rs) return;
    QString text;
    try {
        // Formatted in full before the table is touched, so a field that cannot be read leaves the
        // variable's earlier value. The padding of the tag becomes part of the new value.
        text = formatFieldValue(content.mid(eq + 1), *rs);
    } catch (const std::exception&) {
        return;
    }
    setVariable(variables, content.left(eq), text);
}

} // namespace kivra
