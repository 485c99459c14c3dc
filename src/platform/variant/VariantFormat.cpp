/*
 * Turns numbers, dates and texts into display text by format patterns. A pattern is first read
 * into pieces, number sections or date pieces, and these are then applied to a value;
 * FormatPattern keeps the pieces so that they can be used again. Its constructor decides once
 * which kind of pattern it has, and formatValue keeps a few such objects per thread. The pieces
 * hold no regional data: separators and the short date form are asked for while formatting, so a
 * kept pattern follows the settings in force. Numbers are rounded on their decimal digits in
 * roundedDecimalDigits.
 */
#include "platform/variant/VariantFormat.h"

#include "platform/variant/Variant.h"
#include "platform/variant/comRegionalSettings.h"

#include <QDate>
#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace kivra {

namespace {

// The short names are the regional three-letter forms without a point, the same that stored
// queries and conditions compare with, so a pattern's text does not depend on the road it took.
const char* const kMonths[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                               "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
const char* const kMonthsShort[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                    "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const char* const kDays[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
const char* const kDaysShort[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};

const QString kLongDate = QStringLiteral("dddd, d. mmmm yyyy");

// 1 is Sunday, 7 Saturday. Day 0 was a Saturday: (0 + 6) % 7 + 1 = 7. The second modulo lifts
// negative remainders, so day -1 gives 6, Friday.
int weekdaySunday1(double d) {
    const qint64 day = static_cast<qint64>(dayOfDate(d));
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

QString two(int v) {
    if (v < 0 || v > 99) return QString::asprintf("%02d", v);
    const QChar digits[2] = {QChar(u'0' + v / 10), QChar(u'0' + v % 10)};
    return QString(digits, 2);
}

// The date separator of the regional short date form: its first character that is no pattern
// letter ("." in "dd.MM.yyyy").
QString dateSeparator() {
    for (const QChar c : regionalSettings().shortDateFormat)
        if (!c.isLetter()) return QString(c);
    return QStringLiteral(".");
}

QString shortDate(double d) {
    if (!dateInCalendar(d)) return numberToText(d);
    int y, mo, da;
    splitDate(d, y, mo, da);
    return QDate(y, mo, da).toString(regionalSettings().shortDateFormat);
}

// Counts from 1: the first of January minus itself is 0, plus 1.
int dayOfYear(double d, int year) {
    return static_cast<int>(dayOfDate(d) - dateSerial(year, 1, 1)) + 1;
}

// Looks for pattern characters outside quoted text, in either case. A character after a backslash
// is skipped, so "\d" does not count as a day.
bool hasUnquoted(const QString& pat, const QString& chars) {
    bool quoted = false;
    for (qsizetype i = 0; i < pat.size(); ++i) {
        if (pat[i] == QLatin1Char('"'))
            quoted = !quoted;
        else if (pat[i] == QLatin1Char('\\'))
            ++i;
        else if (!quoted && chars.contains(pat[i], Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString groupThousands(const QString& digits, const QString& separator) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A mark goes in where the digits left are a multiple of three: "1234567" gets one before
        // the 2 and one before the 5.
        if (i > 0 && (n - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

// One section of a number pattern, read apart once.
struct NumberSection {
    bool empty = true; // the section's text was empty
    // The literal text before the first digit placeholder, and what follows it.
    QString prefix, suffix;
    // Zeros demand a digit; hashes after the point allow one more decimal that is shown only if
    // needed. Hashes before the point need no count, since whole digits are written in full
    // anyway.
    int intZeros = 0, decZeros = 0, decHashes = 0;
    bool grouping = false, percent = false, seenPoint = false;
};

// Splits a section into surrounding text and digit counts. "#,##0.00 €" gives grouping, one
// integer zero, two decimal zeros and the suffix " €".
NumberSection readNumberSection(const QString& pat) {
    NumberSection s;
    s.empty = pat.isEmpty();
    bool seenDigit = false, afterDigits = false;
    for (qsizetype i = 0; i < pat.size(); ++i) {
        const QChar c = pat[i];
        QString lit;
        if (c == QLatin1Char('"')) {
            const qsizetype e = pat.indexOf(QLatin1Char('"'), i + 1);
            // An opening quote without its partner takes the rest of the section as text.
            lit = pat.mid(i + 1, (e < 0 ? pat.size() : e) - i - 1);
            i = e < 0 ? pat.size() : e;
        } else if (c == QLatin1Char('\\') && i + 1 < pat.size()) {
            lit = pat[++i];
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            seenDigit = true;
            // A section has one run of digits. Once text has followed it, later placeholders are
            // passed over and do not change the counts.
            if (afterDigits) continue;
            if (s.seenPoint) {
                if (c == QLatin1Char('0'))
                    s.decZeros++;
                else
                    s.decHashes++;
            } else if (c == QLatin1Char('0')) {
                s.intZeros++;
            }
            continue;
        } else if (c == QLatin1Char('.') && !s.seenPoint && !afterDigits) {
            s.seenPoint = true;
            continue;
        } else if (c == QLatin1Char(',') && seenDigit && !s.seenPoint && !afterDigits) {
            s.grouping = true;
            continue;
        } else if (c == QLatin1Char('%')) {
            // The sign is both an instruction to multiply and a character to print, so it goes on
            // into the prefix or suffix as well.
            s.percent = true;
            lit = c;
        } else {
            lit = c;
        }
        if (seenDigit) {
            afterDigits = true;
            s.suffix += lit;
        } else {
            s.prefix += lit;
        }
    }
    return s;
}

// A section applied to |v|; shownNonZero tells whether a digit written is not 0, so that the
// caller puts a minus only before a value that shows.
QString formatNumberSection(double v, const NumberSection& s, bool& shownNonZero) {
    // Multiplied before rounding, so that the decimals asked for are those of the percentage:
    // 0.12345 in "0.0%" is rounded as 12.345 and gives "12,3%" with a decimal comma.
    if (s.percent) v *= 100;
    const RegionalSettings rs = regionalSettings();
    QString intPart, decPart;
    roundedDecimalDigits(v, s.decZeros + s.decHashes, false, intPart, decPart);
    // Decimals were produced for zeros and hashes together; here the optional ones go if they are
    // 0. With "0.0##" the value 1.5 comes as "500" and is cut to "5".
    while (decPart.size() > s.decZeros && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    // The integer part comes without leading zeros, so any digit in it means a value that shows.
    // This has to be settled before the padding below adds zeros.
    shownNonZero = !intPart.isEmpty();
    for (const QChar c : decPart)
        shownNonZero = shownNonZero || c != QLatin1Char('0');
    while (intPart.size() < s.intZeros)
        intPart.prepend(QLatin1Char('0'));
    // Grouped after padding, so filled-in zeros are grouped too: 5 in "0,000" becomes "0.005"
    // where the group mark is a point.
    if (s.grouping) intPart = groupThousands(intPart, rs.thousandsSeparator);
    QString out;
    out.reserve(s.prefix.size() + intPart.size() + rs.decimalSeparator.size() + decPart.size() +
                s.suffix.size());
    out += s.prefix;
    out += intPart;
    // With optional decimals the separator goes away together with them: 3 in "0.##" is "3", not
    // "3,".
    if (s.seenPoint && (!decPart.isEmpty() || s.decZeros > 0)) {
        out += rs.decimalSeparator;
        out += decPart;
    }
    out += s.suffix;
    return out;
}

} // namespace

// Gives the digits of the absolute value, rounded to places decimals; the sign is the caller's
// business. intPart is empty when the whole part is 0, and fracPart has exactly places digits. A
// negative places and a value that is not finite count as 0.
void roundedDecimalDigits(double v, int places, bool halfEven, QString& intPart, QString& fracPart) {
    if (places < 0) places = 0;
    if (!std::isfinite(v)) v = 0;
    // A whole number of at most 15 digits has them all among the 15 significant ones and no
    // fraction to round: its digits are read directly, as the text below would give them.
    const double whole = std::fabs(v);
    if (whole < 1e15 && whole == std::floor(whole)) {
        const qint64 n = static_cast<qint64>(whole);
        intPart = n == 0 ? QString() : QString::number(n);
        fracPart = QString(places, QLatin1Char('0'));
        return;
    }
    char buf[64];
    // Rounding works on 15 significant decimal digits instead of the binary value. 2.675 is stored
    // slightly below its name, but its text here is 2.67500000000000e+00, so two places give 2.68.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    const char* e = std::strchr(buf, 'e');
    const int exp = e ? std::atoi(e + 1) : 0;
    // Digits in a buffer of the stack: every formatted number passes here.
    QVarLengthArray<char, 128> digits;
    // The number of digits before the decimal point; for 123.4 the exponent is 2 and the point
    // stands after three digits.
    int pointPos = exp + 1;
    if (pointPos < 0) {
        // Small values get their leading zeros: 0.05 has exponent -2, so one zero goes in front
        // and the digits read 05 right after the point.
        digits.resize(-pointPos);
        std::fill(digits.begin(), digits.end(), '0');
        pointPos = 0;
    }
    digits.append(buf[0]);
    // Skips the decimal point at index 1 and takes the 14 digits behind it.
    digits.append(buf + 2, 14);
    // Values with more than 15 whole digits are filled up with zeros to the point.
    while (digits.size() < pointPos)
        digits.append('0');
    const qsizetype keep = pointPos + places;
    if (digits.size() > keep) {
        bool up = digits[keep] > '5';
        if (digits[keep] == '5') {
            bool beyond = false;
            for (qsizetype i = keep + 1; i < digits.size(); ++i)
                beyond = beyond || digits[i] != '0';
            // For an exact half the digit before decides under halfEven: 2.665 to two places stays
            // 2.66, 2.675 becomes 2.68. With no digit kept the neighbour counts as an even 0, so
            // 0.5 to no places becomes 0.
            const bool odd = keep > 0 && (digits[keep - 1] - '0') % 2 == 1;
            up = !halfEven || beyond || odd;
        }
        digits.resize(keep);
        if (up) {
            // The carry runs left through nines. 9.995 to two places keeps 999, which turns into
            // 000.
            qsizetype k = keep - 1;
            for (; k >= 0; --k) {
                if (digits[k] == '9') {
                    digits[k] = '0';
                } else {
                    ++digits[k];
                    break;
                }
            }
            if (k < 0) {
                // A carry past the first digit needs a new one and moves the point: 000 becomes
                // 1000 with two digits before the point, read as 10.00. The same step turns 0.5
                // into 1 when no digit was kept.
                digits.insert(digits.begin(), '1');
                ++pointPos;
            }
        }
    } else {
        while (digits.size() < keep)
            digits.append('0');
    }
    const qsizetype intEnd = std::min<qsizetype>(pointPos, digits.size());
    qsizetype intStart = 0;
    // Drops leading zeros, which callers rely on to see a whole part of 0 as an empty text.
    while (intStart < intEnd && digits[intStart] == '0')
        ++intStart;
    intPart = QString::fromLatin1(digits.data() + intStart, intEnd - intStart);
    fracPart =
        QString::fromLatin1(digits.data() + intEnd, std::min<qsizetype>(places, digits.size() - intEnd));
}

namespace {

// What a piece of a date pattern shows.
enum class DatePart {
    Literal,
    Day,
    Day2,
    WeekdayShort,
    Weekday,
    ShortDate,
    LongDate,
    Minute,
    Minute2,
    Month,
    Month2,
    MonthShort,
    MonthName,
    DayOfYear,
    Year2,
    Year4,
    Hour,
    Hour2,
    Second,
    Second2,
    WeekdayNumber,
    Week,
    Quarter,
    DateText,
    DateSeparator, // count times the regional separator
    AmPm,          // upper: "AM"/"PM", else "am"/"pm"
};

// One step of a date pattern. text belongs to a Literal, count to a DateSeparator and upper to
// AmPm; the other parts leave them at their defaults.
struct DatePiece {
    DatePart part;
    QString text; // a literal
    int count = 1;
    bool upper = false;
};

// Reads a date pattern from left to right into pieces: quoted and escaped text first, then AM/PM,
// then runs of one repeated letter whose length chooses the form. "dd.mm.yyyy" becomes Day2, a
// literal ".", Month2, a literal "." and Year4.
std::vector<DatePiece> readDatePattern(const QString& pat) {
    std::vector<DatePiece> pieces;
    auto literal = [&](const QString& text) {
        if (!pieces.empty() && pieces.back().part == DatePart::Literal)
            pieces.back().text += text;
        else
            pieces.push_back(DatePiece{DatePart::Literal, text});
    };
    const qsizetype n = pat.size();
    bool lastWasHour = false;
    for (qsizetype i = 0; i < n;) {
        const QChar c = pat[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype e = pat.indexOf(QLatin1Char('"'), i + 1);
            literal(pat.mid(i + 1, (e < 0 ? n : e) - i - 1));
            i = e < 0 ? n : e + 1;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 < n) literal(QString(pat[i + 1]));
            // A backslash ending the pattern has nothing to escape; the step then goes past the
            // end and the loop stops.
            i += 2;
            continue;
        }
        // Checked before the runs, or the M in it would be read as a month. The case of the first
        // letter sets the case of the output.
        if (QStringView(pat)
                .sliced(i, std::min<qsizetype>(5, n - i))
                .compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            pieces.push_back(DatePiece{DatePart::AmPm, QString(), 1, pat[i].isUpper()});
            i += 5;
            continue;
        }
        // Runs ignore case, so "Dd" is a run of two.
        int run = 1;
        while (i + run < n && pat[i + run].toLower() == lc)
            ++run;
        auto part = [&](DatePart p) { pieces.push_back(DatePiece{p, QString()}); };
        if (lc == QLatin1Char('d')) {
            const DatePart days[] = {DatePart::Day, DatePart::Day2, DatePart::WeekdayShort, DatePart::Weekday,
                                     DatePart::ShortDate};
            part(run <= 5 ? days[run - 1] : DatePart::LongDate);
        } else if (lc == QLatin1Char('m')) {
            // m right after an hour, or right before seconds, means minutes.
            qsizetype k = i + run;
            // Looks past punctuation for the next letter: in "mm:ss" it is an s, so the m means
            // minutes, and in "hh:mm" the hour before decides. In "dd.mm.yyyy" neither holds and
            // the month is meant. Three or more m are a month in either position.
            while (k < n && !pat[k].isLetter())
                ++k;
            const bool minutes = run <= 2 && (lastWasHour || (k < n && pat[k].toLower() == QLatin1Char('s')));
            if (minutes)
                part(run == 1 ? DatePart::Minute : DatePart::Minute2);
            else
                part(run == 1   ? DatePart::Month
                     : run == 2 ? DatePart::Month2
                     : run == 3 ? DatePart::MonthShort
                                : DatePart::MonthName);
        } else if (lc == QLatin1Char('y')) {
            part(run == 1 || run == 3 ? DatePart::DayOfYear : run == 2 ? DatePart::Year2 : DatePart::Year4);
        } else if (lc == QLatin1Char('h')) {
            part(run == 1 ? DatePart::Hour : DatePart::Hour2);
        } else if (lc == QLatin1Char('n')) {
            part(run == 1 ? DatePart::Minute : DatePart::Minute2);
        } else if (lc == QLatin1Char('s')) {
            part(run == 1 ? DatePart::Second : DatePart::Second2);
        } else if (lc == QLatin1Char('w')) {
            part(run == 1 ? DatePart::WeekdayNumber : DatePart::Week);
        } else if (lc == QLatin1Char('q')) {
            part(DatePart::Quarter);
        } else if (lc == QLatin1Char('c')) {
            part(DatePart::DateText);
        } else if (c == QLatin1Char('/')) {
            pieces.push_back(DatePiece{DatePart::DateSeparator, QString(), run});
        } else {
            literal(QString(run, c));
        }
        // Punctuation leaves the flag alone, so the colon in "hh:mm" does not cut the m off from
        // its hour; another letter clears it.
        if (c.isLetter()) lastWasHour = lc == QLatin1Char('h');
        i += run;
    }
    return pieces;
}

// The decimal text of v, as QString::number writes it, without a string of its own.
void appendNumber(QString& out, qint64 v) {
    char16_t digits[24];
    int at = 24;
    const bool negative = v < 0;
    // Negated as an unsigned value, because the smallest qint64 has no positive counterpart and
    // negating it directly would overflow.
    quint64 rest = negative ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
    do {
        digits[--at] = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (negative) digits[--at] = u'-';
    out.append(reinterpret_cast<const QChar*>(digits + at), 24 - at);
}

void appendTwo(QString& out, int v) {
    if (v < 0 || v > 99) {
        out += two(v);
        return;
    }
    out += QChar(u'0' + v / 10);
    out += QChar(u'0' + v % 10);
}

QString formatDatePieces(double d, const std::vector<DatePiece>& pieces, bool fourDigitYears = false);

// The long date is read on first use and then shared by all threads unchanged. Its own pattern has
// no run of six d, so formatting a LongDate piece goes only one level deeper.
const std::vector<DatePiece>& longDatePieces() {
    static const std::vector<DatePiece> pieces = readDatePattern(kLongDate);
    return pieces;
}

// Writes the pieces one after another. The date and time fields are split off once; the calendar
// check before that also keeps the month and weekday within the name tables.
QString formatDatePieces(double d, const std::vector<DatePiece>& pieces, bool fourDigitYears) {
    // Beyond the calendar there is no month, weekday or day of the year to show.
    if (!dateInCalendar(d)) return numberToText(d);
    int y, mo, da, h, mi, s;
    splitDate(d, y, mo, da);
    splitTime(d, h, mi, s);
    QString out;
    out.reserve(32);
    for (const DatePiece& p : pieces) {
        switch (p.part) {
        case DatePart::Literal:
            out += p.text;
            break;
        case DatePart::Day:
            appendNumber(out, da);
            break;
        case DatePart::Day2:
            appendTwo(out, da);
            break;
        case DatePart::WeekdayShort:
            out += QLatin1String(kDaysShort[weekdaySunday1(d) - 1]);
            break;
        case DatePart::Weekday:
            out += QLatin1String(kDays[weekdaySunday1(d) - 1]);
            break;
        case DatePart::ShortDate:
            out += shortDate(d);
            break;
        case DatePart::LongDate:
            out += formatDatePieces(d, longDatePieces(), fourDigitYears);
            break;
        case DatePart::Minute:
            appendNumber(out, mi);
            break;
        case DatePart::Minute2:
            appendTwo(out, mi);
            break;
        case DatePart::Month:
            appendNumber(out, mo);
            break;
        case DatePart::Month2:
            appendTwo(out, mo);
            break;
        case DatePart::MonthShort:
            out += QString::fromUtf8(kMonthsShort[mo - 1]);
            break;
        case DatePart::MonthName:
            // Decoded as UTF-8 for the umlaut in "März"; the weekday names are plain ASCII.
            out += QString::fromUtf8(kMonths[mo - 1]);
            break;
        case DatePart::DayOfYear:
            appendNumber(out, dayOfYear(d, y));
            break;
        case DatePart::Year2:
            appendTwo(out, y % 100);
            break;
        case DatePart::Year4:
            // Fills the year up to four digits: 850 gets one zero and shows as "0850".
            if (fourDigitYears && y >= 0 && y < 1000)
                out += QString(y < 10 ? 3 : y < 100 ? 2 : 1, QLatin1Char('0'));
            appendNumber(out, y);
            break;
        case DatePart::Hour:
            appendNumber(out, h);
            break;
        case DatePart::Hour2:
            appendTwo(out, h);
            break;
        case DatePart::Second:
            appendNumber(out, s);
            break;
        case DatePart::Second2:
            appendTwo(out, s);
            break;
        case DatePart::WeekdayNumber:
            appendNumber(out, weekdaySunday1(d));
            break;
        case DatePart::Week:
            // Weeks start on Sunday, and week 1 is the one containing 1 January. In 2024 that day
            // is a Monday, 2: the 6th gives (6 + 2 - 2) / 7 + 1 = 1, and Sunday the 7th gives (7 +
            // 2 - 2) / 7 + 1 = 2.
            appendNumber(out, (dayOfYear(d, y) + weekdaySunday1(dateSerial(y, 1, 1)) - 2) / 7 + 1);
            break;
        case DatePart::Quarter:
            appendNumber(out, (mo - 1) / 3 + 1);
            break;
        case DatePart::DateText:
            out += dateToText(d);
            break;
        case DatePart::DateSeparator: {
            const QString sep = dateSeparator();
            for (int k = 0; k < p.count; ++k)
                out += sep;
            break;
        }
        case DatePart::AmPm:
            out += h < 12 ? (p.upper ? QLatin1String("AM") : QLatin1String("am"))
                          : (p.upper ? QLatin1String("PM") : QLatin1String("pm"));
            break;
        }
    }
    return out;
}

// Splitting gives at least one section even for an empty pattern, which formatNumberSections needs
// for its sections[0].
std::vector<NumberSection> readNumberPattern(const QString& pattern) {
    std::vector<NumberSection> sections;
    for (const QString& section : pattern.split(QLatin1Char(';')))
        sections.push_back(readNumberSection(section));
    return sections;
}

// The sections stand for positive, negative and zero values. A negative value with its own section
// is passed as positive, since that section brings its own marks: -5 in "0.00;(0.00)" becomes
// "(5,00)". An absent or empty section falls back to the first one.
QString formatNumberSections(double v, const std::vector<NumberSection>& sections) {
    if (!std::isfinite(v)) v = 0;
    bool shownNonZero = false;
    if (v < 0 && sections.size() > 1 && !sections[1].empty)
        return formatNumberSection(-v, sections[1], shownNonZero);
    if (v == 0 && sections.size() > 2 && !sections[2].empty)
        return formatNumberSection(v, sections[2], shownNonZero);
    const QString s = formatNumberSection(v, sections[0], shownNonZero);
    // The minus depends on the rounded digits: -0.001 in "0.00" shows as "0,00" and not as
    // "-0,00".
    return v < 0 && shownNonZero ? QLatin1Char('-') + s : s;
}

} // namespace

QString formatDatePattern(double d, const QString& pat) {
    return formatDatePieces(d, readDatePattern(pat));
}

QString formatNumberPattern(double v, const QString& pattern) {
    return formatNumberSections(v, readNumberPattern(pattern));
}

// Applies the case marks and the width, one place per "@". A shorter text is filled with blanks on
// the left, or on the right with "!": "abc" under "@@@@@" gets two blanks in front. A longer text
// is not cut.
QString formatTextPattern(const QString& text, const QString& pattern) {
    if (pattern.isEmpty()) return text;
    QString v = text;
    if (pattern.contains(QLatin1Char('>')))
        v = v.toUpper();
    else if (pattern.contains(QLatin1Char('<')))
        v = v.toLower();
    const qsizetype places = pattern.count(QLatin1Char('@'));
    if (v.size() < places) {
        if (pattern.contains(QLatin1Char('!')))
            v = v.leftJustified(places);
        else
            v = v.rightJustified(places);
    }
    return v;
}

namespace {

// The named formats: each with whether it shows a date or a time.
struct NamedFormat {
    // In lower case, because namedFormat lowers the pattern before comparing.
    const char* name;
    bool date;
    QString (*format)(double);
};

// The time formats write minutes as "nn", which means minutes wherever it stands, while "mm"
// depends on its neighbours.
const NamedFormat kNamedFormats[] = {
    {"general date", true, [](double v) { return dateToText(v); }},
    {"long date", true, [](double v) { return formatDatePattern(v, kLongDate); }},
    {"medium date", true, [](double v) { return formatDatePattern(v, QStringLiteral("dd. mmm. yy")); }},
    {"short date", true, [](double v) { return shortDate(v); }},
    {"long time", true, [](double v) { return formatDatePattern(v, QStringLiteral("hh:nn:ss")); }},
    {"medium time", true, [](double v) { return formatDatePattern(v, QStringLiteral("hh:nn AM/PM")); }},
    {"short time", true, [](double v) { return formatDatePattern(v, QStringLiteral("hh:nn")); }},
    {"general number", false, [](double v) { return numberToText(v); }},
    {"currency", false, [](double v) { return formatNumberPattern(v, QStringLiteral("#,##0.00 €")); }},
    {"fixed", false, [](double v) { return formatNumberPattern(v, QStringLiteral("0.00")); }},
    {"standard", false, [](double v) { return formatNumberPattern(v, QStringLiteral("#,##0.00")); }},
    {"percent", false, [](double v) { return formatNumberPattern(v, QStringLiteral("0.00%")); }},
    {"scientific", false,
     [](double v) {
         // Two decimals with an exponent: 1234.5 becomes "1,23E+03" with a decimal comma.
         QString s = QString::number(v, 'E', 2);
         s.replace(QLatin1Char('.'), regionalSettings().decimalSeparator);
         return s;
     }},
    {"yes/no", false, [](double v) { return v != 0 ? QStringLiteral("Ja") : QStringLiteral("Nein"); }},
    {"true/false", false,
     [](double v) { return v != 0 ? QStringLiteral("Wahr") : QStringLiteral("Falsch"); }},
    {"on/off", false, [](double v) { return v != 0 ? QStringLiteral("Ein") : QStringLiteral("Aus"); }},
};

// Ignores case and surrounding blanks. The result points into the constant table and so stays
// valid for a FormatPattern that keeps it.
const NamedFormat* namedFormat(const QString& pattern) {
    const QString p = pattern.trimmed().toLower();
    for (const NamedFormat& f : kNamedFormats)
        if (p == QLatin1String(f.name)) return &f;
    return nullptr;
}

} // namespace

// A pattern after reading. kind tells which of the other fields is filled; pattern itself is kept
// for the Text kind, which is applied from its raw form.
struct FormatPattern::Parts {
    enum Kind { Plain, Named, Number, Date, Text } kind = Plain;
    QString pattern;
    const NamedFormat* named = nullptr;
    std::vector<NumberSection> number;
    std::vector<DatePiece> date;
};

// The order of the tests matters. Names go first, since "long date" contains date letters and
// would be read as a date pattern. Digit placeholders go before date letters, so "0 h" is a number
// with the suffix " h". What has neither is a text pattern.
FormatPattern::FormatPattern(const QString& pattern) {
    auto parts = std::make_shared<Parts>();
    parts->pattern = pattern;
    if (pattern.isEmpty()) {
        parts->kind = Parts::Plain;
    } else if ((parts->named = namedFormat(pattern))) {
        parts->kind = Parts::Named;
    } else if (hasUnquoted(pattern, QStringLiteral("0#"))) {
        parts->kind = Parts::Number;
    } else if (hasUnquoted(pattern, QStringLiteral("dmyhnswqc"))) {
        parts->kind = Parts::Date;
    } else {
        parts->kind = Parts::Text;
    }
    if (parts->kind == Parts::Number) parts->number = readNumberPattern(pattern);
    if (parts->kind == Parts::Date) parts->date = readDatePattern(pattern);
    m_parts = std::move(parts);
}

// fourDigitYears reaches Date patterns alone; a named format writes its years as its own function
// does.
QString FormatPattern::format(double value, bool fourDigitYears) const {
    const Parts& p = *m_parts;
    switch (p.kind) {
    case Parts::Plain:
        return numberToText(value);
    case Parts::Named:
        return p.named->format(value);
    case Parts::Number:
        return formatNumberSections(value, p.number);
    case Parts::Date:
        return formatDatePieces(value, p.date, fourDigitYears);
    case Parts::Text:
        break;
    }
    return formatTextPattern(numberToText(value), p.pattern);
}

// Repeats the order of tests in the FormatPattern constructor without reading the pattern apart.
// The two have to stay in step, or a value would be formatted as one kind and judged as another.
bool patternShowsDate(const QString& pattern) {
    if (pattern.isEmpty()) return false;
    if (const NamedFormat* f = namedFormat(pattern)) return f->date;
    return !hasUnquoted(pattern, QStringLiteral("0#")) && hasUnquoted(pattern, QStringLiteral("dmyhnswqc"));
}

QString shownDate(const Variant& value) {
    // These kinds have no day number; shownText returns a String unchanged and an empty text for
    // the rest.
    if (value.isNull() || value.isEmpty() || value.isMissing() || value.isString())
        return shownText(value, {});
    const double days = value.number();
    return shownText(value, timeOfDate(days) == 0 ? kDayPattern : kDayTimePattern);
}

QString shownText(const Variant& value, const QString& format) {
    if (value.isNull() || value.isEmpty() || value.isMissing()) return QString();
    if (value.isString()) return value.text();
    if (format.isEmpty()) {
        // Without a format a boolean shows its stored number, unlike toString, which gives the
        // words. With a format such as "yes/no" it goes on as -1 or 0 and becomes "Ja" or "Nein".
        if (value.isBoolean()) return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
        return value.toString();
    }
    // The year with four digits, so that "12.03.0850" reads back as the year it shows, where a
    // query's Format() writes "850" as the engine did.
    return formatValue(value.number(), format, true);
}

// True for a number that would be shown as a date but has no day in the calendar. Without a format
// the Date type decides, with one the pattern does: the Double 3000000 counts under "dd.mm.yyyy"
// but not under "0.00".
bool shownAsDateOutsideCalendar(const Variant& value, const QString& format) {
    if (!value.isNumeric() || value.isBoolean() || dateInCalendar(value.number())) return false;
    return format.isEmpty() ? value.isDate() : patternShowsDate(format);
}

QString formatValue(double value, const QString& pattern, bool fourDigitYears) {
    // The grid's cells, a query's Format() and the printed lists write many values in a few
    // patterns: the patterns last read on this thread are kept, so each is read once.
    constexpr size_t kKept = 8;
    // One list per thread, so no lock is needed. Nothing called by format() may come back to
    // formatValue: it could replace or move the entry that is still in use.
    thread_local std::vector<std::pair<QString, FormatPattern>> kept;
    thread_local size_t next = 0;
    for (const auto& [text, read] : kept)
        if (text == pattern) return read.format(value, fourDigitYears);
    if (kept.size() < kKept) {
        kept.emplace_back(pattern, FormatPattern(pattern));
        return kept.back().second.format(value, fourDigitYears);
    }
    // With the list full, entries are replaced in turn: the ninth different pattern takes the
    // first slot, the tenth the second.
    auto& slot = kept[next];
    next = (next + 1) % kKept;
    slot = {pattern, FormatPattern(pattern)};
    return slot.second.format(value, fourDigitYears);
}

} // namespace kivra
