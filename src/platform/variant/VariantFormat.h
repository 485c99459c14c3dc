#pragma once

// The one format engine: the program's format patterns and the database's Format() both write
// through it, so a date or a number in one pattern reads the same wherever it is shown.
// German regional rules: the separators come from the regional settings, the names of days
// and months are the German ones in the three-letter short form ("Mo", "Mrz").

#include <QString>
#include <memory>

namespace kivra {

// A value in a pattern: an empty pattern gives the plain text of the number; named formats
// ("General Date", "Long Date", "Medium Date", "Short Date", "Long Time", "Medium Time",
// "Short Time", "General Number", "Currency", "Fixed", "Standard", "Percent", "Scientific",
// "Yes/No", "True/False", "On/Off", any case); a pattern with an unquoted "0" or "#" is a number
// pattern, one with a date letter a date pattern; anything else formats the plain text as text.
// With fourDigitYears a year before 1000 under "yyyy" shows with leading zeros ("0850"), as
// the program's lists show it so that it reads back; without, as a query's Format() writes it.
QString formatValue(double value, const QString& pattern, bool fourDigitYears = false);
// True when formatValue shows the value as a date or a time under the pattern. A day number
// outside the calendar (dateInCalendar) has no date: the engine shows its plain number text,
// and a query's Format() stops with the overflow error.
bool patternShowsDate(const QString& pattern);

class Variant;
// What a list column of the format shows of a value: Null as "", a text as it is, a yes/no
// value without format as "-1"/"0", anything else in formatValue with four-digit years (without
// format its plain text: a date as dd.mm.yyyy, a number with the decimal comma).
QString shownText(const Variant& value, const QString& format);
// True when shownText shows the value as a date that the calendar does not hold (another tool's
// day number): it shows only the number, and a typed date never finds it.
bool shownAsDateOutsideCalendar(const Variant& value, const QString& format);
// The date pattern where no column format decides: the day, and the time of day after it when
// the value holds one. A date never goes blank or time-only for being early: 16.02.1700 and
// 30.12.1899 show as the days they are.
inline const QString kDayPattern = QStringLiteral("dd.mm.yyyy");
inline const QString kDayTimePattern = QStringLiteral("dd.mm.yyyy hh:nn:ss");
// A date value (a day number, or a text that reads as a date is shown as it is) in kDayPattern,
// or in kDayTimePattern when it holds a time of day; Null as "".
QString shownDate(const Variant& value);

// A pattern read once for many values: format(v) gives what formatValue(v, pattern) gives,
// without reading the pattern again for every value. The regional separators are still taken
// when a value is formatted, so a change of them shows at once.
class FormatPattern {
public:
    explicit FormatPattern(const QString& pattern);
    QString format(double value, bool fourDigitYears = false) const;

private:
    struct Parts;
    std::shared_ptr<const Parts> m_parts;
};

// A date (a day number) in a date pattern: d dd ddd dddd ddddd (short date) dddddd (long date),
// m mm mmm mmmm (minutes right after an hour or before a second), y (day of the year) yy yyyy,
// h hh, n nn, s ss, w ww, q, c (the date's text form), AM/PM; "/" is the date separator, text
// in double quotes and a character after "\" stand as written, other characters are copied.
// Letters are read in either case.
QString formatDatePattern(double date, const QString& pattern);

// A number in a number pattern: "0" a digit always shown, "#" a digit shown when significant,
// "," after a digit groups thousands, "." the decimal point, "%" multiplies by 100; up to three
// sections split by ";" for positive, negative and zero values; text in double quotes and a
// character after "\" stand as written. Halves round away from zero, decided on the value's
// decimal digits; the output uses the regional separators. A minus shows only when a digit
// shown is not 0; a zero under the bare pattern "#" is the empty text.
QString formatNumberPattern(double value, const QString& pattern);

// A text in a text pattern: ">" capitals, "<" small letters, "@" places (right-aligned unless
// the pattern holds "!").
QString formatTextPattern(const QString& text, const QString& pattern);

// The decimal digits of |v| rounded to places (negative counts as 0), decided on its 15
// significant digits so that 0.125 is a true half: halves away from zero, or with halfEven to
// the even neighbour. intPart has no leading zeros (empty for 0); fracPart has places digits.
void roundedDecimalDigits(double v, int places, bool halfEven, QString& intPart, QString& fracPart);

} // namespace kivra
