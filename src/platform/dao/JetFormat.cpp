// Format() as the engine offered it in queries, with German regional settings.

#include "platform/dao/JetConvert.h"
#include "platform/dao/JetFunctions.h"

#include "platform/variant/Variant.h"

#include <QStringList>
#include <cmath>

namespace kivra::dao {

namespace {

const char* const kMonths[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                               "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
const char* const kMonthsShort[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                    "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
// Begins with Sunday so that weekdaySunday1 minus 1 is the index. Read as Latin-1, so the names
// have to stay ASCII.
const char* const kDays[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
const char* const kDaysShort[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};

// Gives 1 for Sunday up to 7 for Saturday. Day 0 was a Saturday: (0 + 6) % 7 + 1 is 7. The second
// + 7 is needed because % keeps a negative sign: day -7 gives -1, then 6, then 7 again.
int weekdaySunday1(double d) {
    const qint64 day = static_cast<qint64>(std::floor(d));
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

QString two(int v) {
    return QString::asprintf("%02d", v);
}

// Walks the pattern in runs of one letter, whose length picks the form: for the 5th, d gives 5 and
// dd gives 05. Five or more d call the function again with a fixed pattern that has at most four
// in a run, so the recursion ends there. The month indexes the name tables unchecked, so d has to
// lie inside the calendar.
QString formatDate(double d, const QString& pat) {
    int y, mo, da, h, mi, s;
    splitDate(d, y, mo, da);
    splitTime(d, h, mi, s);
    QString out;
    const int n = pat.size();
    bool lastWasHour = false;
    for (int i = 0; i < n;) {
        const QChar c = pat[i];
        const QChar lc = c.toLower();
        int run = 1;
        while (i + run < n && pat[i + run].toLower() == lc)
            ++run;
        if (c == QLatin1Char('"')) {
            const int e = pat.indexOf(QLatin1Char('"'), i + 1);
            out += pat.mid(i + 1, (e < 0 ? n : e) - i - 1);
            i = e < 0 ? n : e + 1;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < n) {
            out += pat[i + 1];
            i += 2;
            continue;
        }
        // Has to come before the letter branches, or the M would be read as a month. The case of
        // the first letter decides that of the output.
        if (pat.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            const bool upper = pat[i].isUpper();
            out += h < 12 ? (upper ? QLatin1String("AM") : QLatin1String("am"))
                          : (upper ? QLatin1String("PM") : QLatin1String("pm"));
            i += 5;
            continue;
        }
        if (lc == QLatin1Char('d')) {
            if (run == 1)
                out += QString::number(da);
            else if (run == 2)
                out += two(da);
            else if (run == 3)
                out += QLatin1String(kDaysShort[weekdaySunday1(d) - 1]);
            else if (run == 4)
                out += QLatin1String(kDays[weekdaySunday1(d) - 1]);
            else if (run == 5)
                out += formatDate(d, QStringLiteral("dd.mm.yyyy"));
            else
                out += formatDate(d, QStringLiteral("dddd, d. mmmm yyyy"));
        } else if (lc == QLatin1Char('m')) {
            // m right after an hour, or right before seconds, means minutes.
            int k = i + run;
            // Skips separators to the next letter: in "mm:ss" that is s, so mm means minutes,
            // while in "dd.mm.yyyy" it is y and mm is the month.
            while (k < n && !pat[k].isLetter())
                ++k;
            const bool minutes = run <= 2 && (lastWasHour || (k < n && pat[k].toLower() == QLatin1Char('s')));
            if (minutes)
                out += run == 1 ? QString::number(mi) : two(mi);
            else if (run == 1)
                out += QString::number(mo);
            else if (run == 2)
                out += two(mo);
            else if (run == 3)
                out += QString::fromUtf8(kMonthsShort[mo - 1]);
            else
                out += QString::fromUtf8(kMonths[mo - 1]);
        } else if (lc == QLatin1Char('y')) {
            // y and yyy give the day of the year, counted from 1: 1 February is 31 days after 1
            // January, so 32.
            if (run == 1 || run == 3)
                out += QString::number(static_cast<int>(std::floor(d) - dateSerial(y, 1, 1)) + 1);
            else if (run == 2)
                out += two(y % 100);
            else
                out += QString::number(y);
        } else if (lc == QLatin1Char('h')) {
            out += run == 1 ? QString::number(h) : two(h);
        } else if (lc == QLatin1Char('n')) {
            out += run == 1 ? QString::number(mi) : two(mi);
        } else if (lc == QLatin1Char('s')) {
            out += run == 1 ? QString::number(s) : two(s);
        } else if (lc == QLatin1Char('w')) {
            // w is the weekday, ww the week of the year: week 1 holds 1 January and a new week
            // starts on Sunday. 1 January 2005 was a Saturday (7), so it gives (0 + 7 - 1) / 7 + 1
            // = 1, and the next day 7 / 7 + 1 = 2.
            if (run == 1)
                out += QString::number(weekdaySunday1(d));
            else
                out += QString::number((static_cast<int>(std::floor(d) - dateSerial(y, 1, 1)) +
                                        weekdaySunday1(dateSerial(y, 1, 1)) - 1) /
                                           7 +
                                       1);
        } else if (lc == QLatin1Char('q')) {
            out += QString::number((mo - 1) / 3 + 1);
        } else if (lc == QLatin1Char('c')) {
            out += dateToText(d);
        } else if (c == QLatin1Char('/')) {
            out += QString(run, QLatin1Char('.')); // the German date separator
        } else {
            out += QString(run, c);
        }
        // Separators leave the flag alone, so the colon in "hh:mm" does not part mm from its hour;
        // quoted and escaped text skips this line with the same effect.
        if (c.isLetter()) lastWasHour = lc == QLatin1Char('h');
        i += run;
    }
    return out;
}

// Expects digits without a sign. A point goes before a digit when the number of digits left is a
// multiple of 3: 1234567 becomes 1.234.567.
QString groupThousands(const QString& digits) {
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char('.');
        out += digits[i];
    }
    return out;
}

// Sorts the section into prefix, digit counts and suffix, then builds the number from the counts.
// 1234.5 with "#,##0.00 €" finds one whole zero, two decimal zeros and grouping, and gives
// "1.234,50 €". The sign is dropped here; formatNumber takes care of it.
QString formatNumberSection(double v, const QString& pat) {
    QString prefix, suffix;
    int intZeros = 0, decZeros = 0, decHashes = 0;
    bool grouping = false, percent = false, seenDigit = false, seenPoint = false;
    bool afterDigits = false;
    for (int i = 0; i < pat.size(); ++i) {
        const QChar c = pat[i];
        QString lit;
        if (c == QLatin1Char('"')) {
            const int e = pat.indexOf(QLatin1Char('"'), i + 1);
            lit = pat.mid(i + 1, (e < 0 ? pat.size() : e) - i - 1);
            i = e < 0 ? pat.size() : e;
        } else if (c == QLatin1Char('\\') && i + 1 < pat.size()) {
            lit = pat[++i];
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            seenDigit = true;
            if (afterDigits) continue;
            if (seenPoint) {
                if (c == QLatin1Char('0'))
                    decZeros++;
                else
                    decHashes++;
            } else if (c == QLatin1Char('0')) {
                intZeros++;
            }
            continue;
        } else if (c == QLatin1Char('.') && !seenPoint && !afterDigits) {
            seenPoint = true;
            continue;
        } else if (c == QLatin1Char(',') && seenDigit && !seenPoint && !afterDigits) {
            grouping = true;
            continue;
        } else if (c == QLatin1Char('%')) {
            percent = true;
            lit = c;
        } else {
            lit = c;
        }
        // The first literal behind a digit placeholder closes the number part, so a later point or
        // comma goes to the suffix as text.
        if (seenDigit) {
            afterDigits = true;
            suffix += lit;
        } else {
            prefix += lit;
        }
    }
    if (percent) v *= 100;
    const int decimals = decZeros + decHashes;
    const double scale = std::pow(10.0, decimals);
    // std::round takes a half away from zero, so 2.5 with "0" shows 3, unlike roundEven.
    const double rounded = std::round(std::fabs(v) * scale) / scale;
    QString text = QString::number(rounded, 'f', decimals);
    QString intPart = text.section(QLatin1Char('.'), 0, 0);
    QString decPart = decimals > 0 ? text.section(QLatin1Char('.'), 1, 1) : QString();
    // Decimals from # are optional: 1.5 with "0.0##" is first 1.500, then loses zeros down to the
    // one place that the 0 asks for.
    while (decPart.size() > decZeros && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    // Without a 0 before the point a lone zero is not shown: 0.5 with "#.##" gives ",5".
    if (intPart == QLatin1String("0") && intZeros == 0) intPart.clear();
    while (intPart.size() < intZeros)
        intPart.prepend(QLatin1Char('0'));
    // Comes after the padding, so that added zeros are grouped too: 12 with "0,000" gives "0.012".
    if (grouping) intPart = groupThousands(intPart);
    QString number = intPart;
    if (seenPoint && (!decPart.isEmpty() || decZeros > 0)) number += QLatin1Char(',') + decPart;
    return prefix + number + suffix;
}

// Sections stand for positive, negative and zero values; a missing or empty second or third one
// falls back to the first. The negative section gets the value without its sign and has to mark it
// itself: -5 with "0;(0)" gives "(5)".
QString formatNumber(double v, const QString& pattern) {
    const QStringList sections = pattern.split(QLatin1Char(';'));
    if (v < 0 && sections.size() > 1 && !sections[1].isEmpty()) return formatNumberSection(-v, sections[1]);
    if (v == 0 && sections.size() > 2 && !sections[2].isEmpty()) return formatNumberSection(v, sections[2]);
    const QString s = formatNumberSection(v, sections[0]);
    // A tiny remainder of a calculation such as -0.00000000001 becomes 0.1 here, rounds to 0 and
    // gets no minus.
    return v < 0 && std::round(std::fabs(v) * 1e10) != 0 ? QLatin1Char('-') + s : s;
}

bool hasUnquoted(const QString& pat, const QString& chars) {
    bool quoted = false;
    for (int i = 0; i < pat.size(); ++i) {
        if (pat[i] == QLatin1Char('"'))
            quoted = !quoted;
        else if (pat[i] == QLatin1Char('\\'))
            ++i;
        else if (!quoted && chars.contains(pat[i], Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

// Named formats are tried first, in upper or lower case, because their letters would pass for
// placeholders: "fixed" has a d. Other patterns follow, numbers before dates, so in "0 d" the d is
// plain text. What has neither kind of placeholder is handled as text.
QString jetFormat(double value, const QString& pattern) {
    const QString p = pattern.trimmed().toLower();
    if (pattern.isEmpty()) return convert::numberToText(value);
    if (p == QLatin1String("general date")) return dateToText(value);
    if (p == QLatin1String("long date")) return formatDate(value, QStringLiteral("dddd, d. mmmm yyyy"));
    if (p == QLatin1String("medium date")) return formatDate(value, QStringLiteral("dd. mmm. yy"));
    if (p == QLatin1String("short date")) return formatDate(value, QStringLiteral("dd.mm.yyyy"));
    if (p == QLatin1String("long time")) return formatDate(value, QStringLiteral("hh:nn:ss"));
    if (p == QLatin1String("medium time")) return formatDate(value, QStringLiteral("hh:nn AM/PM"));
    if (p == QLatin1String("short time")) return formatDate(value, QStringLiteral("hh:nn"));
    if (p == QLatin1String("general number")) return convert::numberToText(value);
    if (p == QLatin1String("currency")) return formatNumber(value, QStringLiteral("#,##0.00 €"));
    if (p == QLatin1String("fixed")) return formatNumber(value, QStringLiteral("0.00"));
    if (p == QLatin1String("standard")) return formatNumber(value, QStringLiteral("#,##0.00"));
    if (p == QLatin1String("percent")) return formatNumber(value, QStringLiteral("0.00%"));
    if (p == QLatin1String("scientific")) {
        QString s = QString::number(value, 'E', 2);
        s.replace(QLatin1Char('.'), QLatin1Char(','));
        return s;
    }
    // Both -1 and 1 show Ja, as the test is for not being 0.
    if (p == QLatin1String("yes/no")) return value != 0 ? QStringLiteral("Ja") : QStringLiteral("Nein");
    if (p == QLatin1String("true/false"))
        return value != 0 ? QStringLiteral("Wahr") : QStringLiteral("Falsch");
    if (p == QLatin1String("on/off")) return value != 0 ? QStringLiteral("Ein") : QStringLiteral("Aus");
    if (hasUnquoted(pattern, QStringLiteral("0#"))) return formatNumber(value, pattern);
    if (hasUnquoted(pattern, QStringLiteral("dmyhnswqc"))) return formatDate(value, pattern);
    return jetFormatText(convert::numberToText(value), pattern);
}

// Upper case wins when both > and < occur. fnFormat calls this directly for a text that reads as
// neither a date nor a number.
QString jetFormatText(const QString& value, const QString& pattern) {
    if (pattern.isEmpty()) return value;
    QString v = value;
    if (pattern.contains(QLatin1Char('>')))
        v = v.toUpper();
    else if (pattern.contains(QLatin1Char('<')))
        v = v.toLower();
    const int places = pattern.count(QLatin1Char('@'));
    // The count of @ is a least width, and a longer text is not cut. "ab" with "@@@@" gets two
    // blanks on the left, with "!@@@@" on the right.
    if (v.size() < places) {
        if (pattern.contains(QLatin1Char('!')))
            v = v.leftJustified(places);
        else
            v = v.rightJustified(places);
    }
    return v;
}

} // namespace kivra::dao
