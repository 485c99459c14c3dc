/*
 * Converts between numbers, texts and dates by the user's regional settings, and builds the
 * Variant conversions on those routines. Dates are doubles counted from kEpoch; the readers parse
 * a text into such a double, the writers split it into calendar fields again, and both go through
 * the same join and split helpers so that days before the epoch keep their time. The text readers
 * report failure by returning false and leave the result untouched, which lets Variant try one
 * reading after another. The Variant methods turn that failure into 0 or false.
 */
#include "platform/variant/Variant.h"

#include "platform/variant/comClock.h"
#include "platform/variant/comRegionalSettings.h"
#include "platform/variant/comTypedText.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <limits>

namespace kivra {

namespace {
// Day 0 of the day numbers; 1 January 1900 is therefore day 2.
const QDate kEpoch(1899, 12, 30);

// ASCII digits only, so a sign, a blank or an empty part fails here; with the length limits of the
// callers the toInt that follows cannot overflow.
bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// "h:mm" or "h:mm:ss" as a day fraction.
bool parseTimeText(const QString& text, double& out) {
    // Empty parts are kept, so "12:" splits into "12" and "" and is refused by allDigits.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3) return false;
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        if (!allDigits(p) || p.size() > 2) return false;
        v[i] = p.toInt();
    }
    if (v[0] > 23 || v[1] > 59 || v[2] > 59) return false;
    out = timeSerial(v[0], v[1], v[2]);
    return true;
}

// Reads three numbers and assigns them by the order of the regional short date form, so
// "03/12/2024" depends on the settings for which number is the month.
bool parseDatePart(const QString& text, double& out) {
    const ShortDateOrder order = shortDateOrderOf(regionalSettings().shortDateFormat);
    const QStringList parts = text.split(order.separator, Qt::SkipEmptyParts);
    if (parts.size() != 3) return false;
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString p = parts[i].trimmed();
        if (!allDigits(p) || p.size() > 4) return false;
        const int v = p.toInt();
        switch (order.order[i]) {
        case 'd':
            day = v;
            break;
        case 'M':
            month = v;
            break;
        default:
            year = v;
            // The two-digit-year window every typed date is read by.
            if (p.size() <= 2) year = yearOfTwoDigits(v);
        }
    }
    const QDate d(year, month, day);
    // QDate refuses days such as 30 February. The year limit catches years typed with leading
    // zeros: "0050" has four digits, skips the two-digit window and stays 50, before the
    // calendar's first year.
    if (!d.isValid() || year < 100) return false;
    out = kEpoch.daysTo(d);
    return true;
}
} // namespace

// Whole numbers below 1e15 are written digit by digit; others get 15 significant digits, which
// hides binary residue: 0.1 + 0.2 becomes "0,3" with a decimal comma. From 1e15 on the exponent
// form appears, as "1E+15". Infinity and NaN give an empty text.
QString numberToText(double v) {
    if (!std::isfinite(v)) return QString();
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<qint64>(v));
    QString s = QString::number(v, 'g', 15);
    s.replace(QLatin1String("e+"), QLatin1String("E+"));
    s.replace(QLatin1String("e-"), QLatin1String("E-"));
    s.replace(QLatin1Char('.'), regionalSettings().decimalSeparator);
    return s;
}

namespace {

enum class PlainNumber { Read, NoNumber, Other };

// The common shapes, a formatted column's "  1.234,50" or a counter's "17", read without
// building strings; Other for anything the general reading below has to judge. Separators of
// one character only, as the rules of the general reading are then easy to follow exactly:
// group marks anywhere are dropped, one decimal mark between digits, a sign only in front.
PlainNumber readPlainNumber(QStringView text, const RegionalSettings& rs, double& out) {
    if (rs.decimalSeparator.size() != 1 || rs.thousandsSeparator.size() != 1) return PlainNumber::Other;
    const QChar decimal = rs.decimalSeparator[0];
    const QChar group = rs.thousandsSeparator[0];
    if (decimal == group) return PlainNumber::Other;
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    // Digits stop at 32 characters, so with a decimal mark added the text still fits.
    char plain[40];
    int n = 0;
    int digits = 0;
    bool point = false;
    for (qsizetype i = b; i < e; ++i) {
        const char16_t ch = text[i].unicode();
        if (ch >= u'0' && ch <= u'9') {
            if (n >= 32) return PlainNumber::Other;
            plain[n++] = static_cast<char>(ch);
            ++digits;
        } else if (ch == group.unicode()) {
            // With "." as group mark and "," as decimal mark, "1.234,50" is collected as
            // "1234.50".
            continue;
        } else if (ch == decimal.unicode() && !point && digits > 0) {
            point = true;
            plain[n++] = '.';
        } else if (ch == u'-' && n == 0) {
            plain[n++] = '-';
        } else if (ch >= 128 || (ch >= u'a' && ch <= u'z' && ch != u'e') ||
                   (ch >= u'A' && ch <= u'Z' && ch != u'E')) {
            // No reading takes a text with such a character.
            if (QChar(ch).isSpace() || QChar(ch) == decimal || QChar(ch) == group) return PlainNumber::Other;
            return PlainNumber::NoNumber;
        } else {
            return PlainNumber::Other;
        }
    }
    // The digit test comes first: without a digit n may be 0 and plain[n - 1] would lie before the
    // buffer.
    if (digits == 0 || plain[n - 1] == '.') return PlainNumber::Other;
    double v = 0;
    // from_chars ignores the C locale, so the point put in above is the right mark whatever the
    // user's settings are.
    const auto [end, error] = std::from_chars(plain, plain + n, v);
    if (error != std::errc() || end != plain + n || !std::isfinite(v)) return PlainNumber::Other;
    out = v;
    return PlainNumber::Read;
}

} // namespace

// Tries the quick reading first and builds strings only when that one leaves the text undecided.
// Both work on the same copy of the settings.
bool textToNumber(const QString& text, double& out) {
    const RegionalSettings rs = regionalSettings();
    switch (readPlainNumber(text, rs, out)) {
    case PlainNumber::Read:
        return true;
    case PlainNumber::NoNumber:
        return false;
    case PlainNumber::Other:
        break;
    }
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // When both separators are equal, removing the group marks would take the decimal mark too and
    // read "1,5" as 15.
    if (!rs.thousandsSeparator.isEmpty() && rs.thousandsSeparator != rs.decimalSeparator)
        t.remove(rs.thousandsSeparator);
    QString c;
    c.reserve(t.size());
    // Only the user's decimal separator marks decimals; every other character must belong to
    // a plain number, so "1.5" with a decimal comma never reads as one and a half.
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!rs.decimalSeparator.isEmpty() && QStringView(t).mid(i).startsWith(rs.decimalSeparator)) {
            c += QLatin1Char('.');
            // The separator may be longer than one character; the loop's own step passes its last
            // one.
            i += rs.decimalSeparator.size() - 1;
            continue;
        }
        const QChar ch = t[i];
        if (ch.isDigit() && ch.unicode() < 128)
            c += ch;
        else if (ch == QLatin1Char('+') || ch == QLatin1Char('-') || ch == QLatin1Char('e') ||
                 ch == QLatin1Char('E'))
            c += ch;
        else if (ch.isSpace() && c.size() == 1 && (c[0] == QLatin1Char('-') || c[0] == QLatin1Char('+')))
            continue; // "- 5"
        else
            return false;
    }
    bool ok = false;
    // The filter above lets signs and exponents stand anywhere; this conversion refuses malformed
    // ones such as "1e" or "--5".
    const double v = c.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// A colon marks a time, and the last blank divides it from the date: "12.03.2024 14:30" gives
// "12.03.2024" and "14:30". A missing part counts as 0, so "14:30" alone is 0.604167.
bool textToDate(const QString& text, double& out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    QString datePart = t;
    QString timePart;
    if (t.contains(QLatin1Char(':'))) {
        const qsizetype blank = t.lastIndexOf(QLatin1Char(' '));
        if (blank < 0) {
            datePart.clear();
            timePart = t;
        } else {
            datePart = t.left(blank).trimmed();
            timePart = t.mid(blank + 1);
        }
    }
    double day = 0, time = 0;
    if (!timePart.isEmpty() && !parseTimeText(timePart, time)) return false;
    if (!datePart.isEmpty() && !parseDatePart(datePart, day)) return false;
    out = joinDayAndTime(day, time);
    return true;
}

double dateSerial(int year, int month, int day) {
    // Month and day overflow roll over, as the classic DateSerial does, counted in 64 bits so
    // that no argument overflows. Like QDate's month steps, the count skips the year 0.
    const qint64 months = qint64(year) * 12 + (qint64(month) - 1);
    // Rounds down for negative counts too, which keeps the month within 1 to 12. Year 2024, month
    // 14 counts 24301 months: year 2025, month 2. Month 0 of 2024 counts 24287: year 2023, month
    // 12.
    qint64 y = months >= 0 ? months / 12 : -((-months + 11) / 12);
    const int mo = int(months - y * 12) + 1;
    // Crossing from year 1 backwards has to land in year -1: year 1, month 0 counts 11 months,
    // which gives year 0 and is moved on to December of year -1.
    if (year > 0 && y <= 0) --y;
    if (year < 0 && y >= 0) ++y;
    if (y < std::numeric_limits<int>::min() || y > std::numeric_limits<int>::max())
        return std::numeric_limits<double>::quiet_NaN();
    const QDate first(int(y), mo, 1);
    if (!first.isValid()) return std::numeric_limits<double>::quiet_NaN();
    // The day is added as an offset, so it rolls over by itself: day 0 of March 2024 is 29
    // February.
    return double(kEpoch.daysTo(first)) + (double(day) - 1);
}

// Compares the truncated day, so that a time on the last day, as in 2958465.75, still belongs to
// the calendar.
bool dateInCalendar(double days) {
    return std::isfinite(days) && std::trunc(days) >= kFirstCalendarDay &&
           std::trunc(days) <= kLastCalendarDay;
}

// Arguments are not limited: hour 24 gives 1.0, a whole day.
double timeSerial(int hour, int minute, int second) {
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

void splitDate(double days, int& year, int& month, int& day) {
    const QDate d = dateToQDate(days);
    year = d.year();
    month = d.month();
    day = d.day();
}

double joinDayAndTime(double day, double time) {
    return day < 0 ? day - time : day + time;
}

double dayOfDate(double days) {
    return std::trunc(days);
}

double timeOfDate(double days) {
    return std::fabs(days - std::trunc(days));
}

double elapsedOfDate(double days) {
    return dayOfDate(days) + timeOfDate(days);
}

double dateOfElapsed(double elapsed) {
    // floor, unlike trunc, leaves a remainder from 0 up to 1 before the epoch as well:
    // -18188.395833 splits into day -18189 and time 0.604167, joined as -18189.604167.
    const double day = std::floor(elapsed);
    return joinDayAndTime(day, elapsed - day);
}

void splitTime(double days, int& hour, int& minute, int& second) {
    const double frac = timeOfDate(days);
    qint64 secs = std::llround(frac * 86400.0);
    // A time less than half a second before midnight rounds to 86400, which would show as
    // 24:00:00. The day is not carried here, so the last second of the day stands instead.
    if (secs >= 86400) secs = 86399;
    hour = static_cast<int>(secs / 3600);
    minute = static_cast<int>((secs / 60) % 60);
    second = static_cast<int>(secs % 60);
}

QString dateToText(double days) {
    if (!dateInCalendar(days)) return numberToText(days);
    int h, mi, s;
    splitTime(days, h, mi, s);
    const QString time = QString::asprintf("%02d:%02d:%02d", h, mi, s);
    // Tested before midnight is, so day 0 at midnight shows "00:00:00" and not an empty text or a
    // date.
    if (std::trunc(days) == 0) return time;
    int y, mo, d;
    splitDate(days, y, mo, d);
    const QString date = QDate(y, mo, d).toString(regionalSettings().shortDateFormat);
    if (h == 0 && mi == 0 && s == 0) return date;
    return date + QLatin1Char(' ') + time;
}

double nowAsDate() {
    return dateFromQDateTime(currentDateTime());
}

double todayAsDate() {
    return kEpoch.daysTo(currentDate());
}

QDate dateToQDate(double days) {
    // Far beyond any year QDate holds: no date, and no day count the cast cannot hold.
    if (!std::isfinite(days) || std::fabs(days) > 1e11) return QDate();
    return kEpoch.addDays(static_cast<qint64>(dayOfDate(days)));
}

// An invalid date gives 0, which cannot be told from the epoch day itself.
double dateFromQDate(const QDate& date) {
    return date.isValid() ? kEpoch.daysTo(date) : 0.0;
}

QDateTime dateToQDateTime(double days) {
    int h, mi, s;
    splitTime(days, h, mi, s);
    return QDateTime(dateToQDate(days), QTime(h, mi, s));
}

double dateFromQDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid()) return 0.0;
    const double day = kEpoch.daysTo(dateTime.date());
    // The integer division drops the milliseconds before the day fraction is taken.
    const double time = (dateTime.time().msecsSinceStartOfDay() / 1000) / 86400.0;
    return joinDayAndTime(day, time);
}

QString Variant::toString() const {
    switch (m_type) {
    case Type::Empty:
    case Type::Null:
    case Type::Missing:
        return QString();
    case Type::String:
        return m_text;
    case Type::Boolean:
        return m_number != 0 ? QStringLiteral("Wahr") : QStringLiteral("Falsch");
    case Type::Date:
        return dateToText(m_number);
    default:
        return numberToText(m_number);
    }
}

// The number reading has precedence over the date reading; a text is tried as a date only when it
// is no number.
double Variant::toDouble() const {
    if (isNumeric()) return m_number;
    if (m_type == Type::String) {
        double v = 0;
        if (textToNumber(m_text, v)) return v;
        if (textToDate(m_text, v)) return v;
    }
    return 0.0;
}

// Dates are tried first here: where "." is both group mark and date separator, textToNumber would
// take "12.03.2024" as 12032024.
double Variant::toDate() const {
    if (m_type == Type::String) {
        double v = 0;
        if (textToDate(m_text, v)) return v;
        if (textToNumber(m_text, v)) return v;
        return 0.0;
    }
    return number();
}

qint32 Variant::toLong() const {
    const double v = toDouble();
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(v); // halves to even under the default rounding mode
    // The range is checked after rounding, because casting a double beyond 32 bits is undefined;
    // 2147483647.4 still passes as 2147483647.
    if (r < -2147483648.0 || r > 2147483647.0) return 0;
    return static_cast<qint32>(r);
}

bool Variant::toBool() const {
    if (isNumeric()) return m_number != 0;
    if (m_type == Type::String) {
        const QString t = m_text.trimmed();
        if (t.compare(QLatin1String("Wahr"), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String("Ja"), Qt::CaseInsensitive) == 0)
            return true;
        double v = 0;
        // Texts are read as numbers but not as dates, so "0" and "14:30" are both false.
        return textToNumber(t, v) && v != 0;
    }
    return false;
}

// A String equals only a String of the same text, so "5" differs from 5. Numeric types compare by
// value across types: true equals the Long -1. Otherwise the types decide, which makes Null equal
// to Null.
bool Variant::operator==(const Variant& o) const {
    if (m_type == Type::String || o.m_type == Type::String) return m_type == o.m_type && m_text == o.m_text;
    if (isNumeric() && o.isNumeric()) return m_number == o.m_number;
    return m_type == o.m_type;
}

} // namespace kivra
