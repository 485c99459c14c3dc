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

int weekdaySunday1(double d) {
    const qint64 day = static_cast<qint64>(std::floor(d));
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

int dayOfYear(double d, int year) {
    return static_cast<int>(std::floor(d) - dateSerial(year, 1, 1)) + 1;
}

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
        if (i > 0 && (n - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

// One section of a number pattern applied to |v|; shownNonZero tells whether a digit written is
// not 0, so that the caller puts a minus only before a value that shows.
QString formatNumberSection(double v, const QString& pat, bool& shownNonZero) {
    QString prefix, suffix;
    int intZeros = 0, decZeros = 0, decHashes = 0;
    bool grouping = false, percent = false, seenDigit = false, seenPoint = false;
    bool afterDigits = false;
    for (qsizetype i = 0; i < pat.size(); ++i) {
        const QChar c = pat[i];
        QString lit;
        if (c == QLatin1Char('"')) {
            const qsizetype e = pat.indexOf(QLatin1Char('"'), i + 1);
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
        if (seenDigit) {
            afterDigits = true;
            suffix += lit;
        } else {
            prefix += lit;
        }
    }
    if (percent) v *= 100;
    const RegionalSettings rs = regionalSettings();
    QString intPart, decPart;
    roundedDecimalDigits(v, decZeros + decHashes, false, intPart, decPart);
    while (decPart.size() > decZeros && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    shownNonZero = !intPart.isEmpty();
    for (const QChar c : decPart)
        shownNonZero = shownNonZero || c != QLatin1Char('0');
    while (intPart.size() < intZeros)
        intPart.prepend(QLatin1Char('0'));
    if (grouping) intPart = groupThousands(intPart, rs.thousandsSeparator);
    QString number = intPart;
    if (seenPoint && (!decPart.isEmpty() || decZeros > 0)) number += rs.decimalSeparator + decPart;
    return prefix + number + suffix;
}

} // namespace

void roundedDecimalDigits(double v, int places, bool halfEven, QString& intPart, QString& fracPart) {
    if (places < 0) places = 0;
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    const char* e = std::strchr(buf, 'e');
    const int exp = e ? std::atoi(e + 1) : 0;
    // Digits in a buffer of the stack: every formatted number passes here.
    QVarLengthArray<char, 128> digits;
    int pointPos = exp + 1;
    if (pointPos < 0) {
        digits.resize(-pointPos);
        std::fill(digits.begin(), digits.end(), '0');
        pointPos = 0;
    }
    digits.append(buf[0]);
    digits.append(buf + 2, 14);
    while (digits.size() < pointPos)
        digits.append('0');
    const qsizetype keep = pointPos + places;
    if (digits.size() > keep) {
        bool up = digits[keep] > '5';
        if (digits[keep] == '5') {
            bool beyond = false;
            for (qsizetype i = keep + 1; i < digits.size(); ++i)
                beyond = beyond || digits[i] != '0';
            const bool odd = keep > 0 && (digits[keep - 1] - '0') % 2 == 1;
            up = !halfEven || beyond || odd;
        }
        digits.resize(keep);
        if (up) {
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
    while (intStart < intEnd && digits[intStart] == '0')
        ++intStart;
    intPart = QString::fromLatin1(digits.data() + intStart, intEnd - intStart);
    fracPart =
        QString::fromLatin1(digits.data() + intEnd, std::min<qsizetype>(places, digits.size() - intEnd));
}

QString formatDatePattern(double d, const QString& pat) {
    // Beyond the calendar there is no month, weekday or day of the year to show.
    if (!dateInCalendar(d)) return numberToText(d);
    int y, mo, da, h, mi, s;
    splitDate(d, y, mo, da);
    splitTime(d, h, mi, s);
    QString out;
    const qsizetype n = pat.size();
    bool lastWasHour = false;
    for (qsizetype i = 0; i < n;) {
        const QChar c = pat[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype e = pat.indexOf(QLatin1Char('"'), i + 1);
            out += pat.mid(i + 1, (e < 0 ? n : e) - i - 1);
            i = e < 0 ? n : e + 1;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 < n) out += pat[i + 1];
            i += 2;
            continue;
        }
        if (QStringView(pat)
                .sliced(i, std::min<qsizetype>(5, n - i))
                .compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            const bool upper = pat[i].isUpper();
            out += h < 12 ? (upper ? QLatin1String("AM") : QLatin1String("am"))
                          : (upper ? QLatin1String("PM") : QLatin1String("pm"));
            i += 5;
            continue;
        }
        int run = 1;
        while (i + run < n && pat[i + run].toLower() == lc)
            ++run;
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
                out += shortDate(d);
            else
                out += formatDatePattern(d, kLongDate);
        } else if (lc == QLatin1Char('m')) {
            // m right after an hour, or right before seconds, means minutes.
            qsizetype k = i + run;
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
            if (run == 1 || run == 3)
                out += QString::number(dayOfYear(d, y));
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
            if (run == 1)
                out += QString::number(weekdaySunday1(d));
            else
                out += QString::number((dayOfYear(d, y) + weekdaySunday1(dateSerial(y, 1, 1)) - 2) / 7 + 1);
        } else if (lc == QLatin1Char('q')) {
            out += QString::number((mo - 1) / 3 + 1);
        } else if (lc == QLatin1Char('c')) {
            out += dateToText(d);
        } else if (c == QLatin1Char('/')) {
            const QString sep = dateSeparator();
            for (int k = 0; k < run; ++k)
                out += sep;
        } else {
            out += QString(run, c);
        }
        if (c.isLetter()) lastWasHour = lc == QLatin1Char('h');
        i += run;
    }
    return out;
}

QString formatNumberPattern(double v, const QString& pattern) {
    if (!std::isfinite(v)) v = 0;
    const QStringList sections = pattern.split(QLatin1Char(';'));
    bool shownNonZero = false;
    if (v < 0 && sections.size() > 1 && !sections[1].isEmpty())
        return formatNumberSection(-v, sections[1], shownNonZero);
    if (v == 0 && sections.size() > 2 && !sections[2].isEmpty())
        return formatNumberSection(v, sections[2], shownNonZero);
    const QString s = formatNumberSection(v, sections[0], shownNonZero);
    return v < 0 && shownNonZero ? QLatin1Char('-') + s : s;
}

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
    const char* name;
    bool date;
    QString (*format)(double);
};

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
         QString s = QString::number(v, 'E', 2);
         s.replace(QLatin1Char('.'), regionalSettings().decimalSeparator);
         return s;
     }},
    {"yes/no", false, [](double v) { return v != 0 ? QStringLiteral("Ja") : QStringLiteral("Nein"); }},
    {"true/false", false,
     [](double v) { return v != 0 ? QStringLiteral("Wahr") : QStringLiteral("Falsch"); }},
    {"on/off", false, [](double v) { return v != 0 ? QStringLiteral("Ein") : QStringLiteral("Aus"); }},
};

const NamedFormat* namedFormat(const QString& pattern) {
    const QString p = pattern.trimmed().toLower();
    for (const NamedFormat& f : kNamedFormats)
        if (p == QLatin1String(f.name)) return &f;
    return nullptr;
}

} // namespace

bool patternShowsDate(const QString& pattern) {
    if (pattern.isEmpty()) return false;
    if (const NamedFormat* f = namedFormat(pattern)) return f->date;
    return !hasUnquoted(pattern, QStringLiteral("0#")) && hasUnquoted(pattern, QStringLiteral("dmyhnswqc"));
}

QString formatValue(double value, const QString& pattern) {
    if (pattern.isEmpty()) return numberToText(value);
    if (const NamedFormat* f = namedFormat(pattern)) return f->format(value);
    if (hasUnquoted(pattern, QStringLiteral("0#"))) return formatNumberPattern(value, pattern);
    if (hasUnquoted(pattern, QStringLiteral("dmyhnswqc"))) return formatDatePattern(value, pattern);
    return formatTextPattern(numberToText(value), pattern);
}

} // namespace kivra
