#include "platform/variant/comTypedText.h"

#include "platform/variant/Variant.h"
#include "platform/variant/comRegionalSettings.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kivra {

namespace {

bool allDigits(QStringView s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool isDateMark(QChar c, QChar separator) {
    return c == separator || c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('-');
}

// The text split at its date marks, each part trimmed.
QStringList dateParts(const QString& text, QChar separator) {
    QStringList parts;
    QString part;
    for (const QChar c : text) {
        if (isDateMark(c, separator)) {
            parts.append(part.trimmed());
            part.clear();
        } else {
            part += c;
        }
    }
    parts.append(part.trimmed());
    return parts;
}

// Three parts as day, month and year: a four-digit year in front with dashes is the ISO form,
// year-month-day, whatever the regional order; dots are the German form, day first, whatever
// the regional order; other marks follow it.
void orderDayMonthYear(const QString& text, const QStringList& parts, const ShortDateOrder& order,
                       QString& day, QString& month, QString& year) {
    if (parts[0].size() == 4 && text.contains(QLatin1Char('-'))) {
        day = parts[2];
        month = parts[1];
        year = parts[0];
        return;
    }
    const bool dotted = text.contains(QLatin1Char('.')) && order.separator != QLatin1Char('.');
    const char german[3] = {'d', 'M', 'y'};
    for (int i = 0; i < 3; ++i) {
        switch (dotted ? german[i] : order.order[i]) {
        case 'd':
            day = parts[i];
            break;
        case 'M':
            month = parts[i];
            break;
        default:
            year = parts[i];
        }
    }
}

// The date part alone (no time of day).
std::optional<double> dateOfPart(const QString& text) {
    if (allDigits(text)) {
        // The digits alone are always day, month and year, as the date is spoken.
        if (text.size() == 8) return dateFromTypedParts(text.mid(0, 2), text.mid(2, 2), text.mid(4, 4));
        if (text.size() == 6) return dateFromTypedParts(text.mid(0, 2), text.mid(2, 2), text.mid(4, 2));
        if (text.size() == 4) return dateFromTypedParts(u"1", u"1", text);
        return std::nullopt;
    }
    const ShortDateOrder order = shortDateOrderOf(regionalSettings().shortDateFormat);
    const QStringList parts = dateParts(text, order.separator);
    if (parts.size() != 3) return std::nullopt;
    QString day, month, year;
    orderDayMonthYear(text, parts, order, day, month, year);
    return dateFromTypedParts(day, month, year);
}

// A number of one or two digits within 1..most.
std::optional<int> smallNumber(QStringView digits, int most) {
    if (!allDigits(digits) || digits.size() > 2) return std::nullopt;
    const int n = digits.toInt();
    if (n < 1 || n > most) return std::nullopt;
    return n;
}

// A year of four digits within the calendar.
std::optional<int> searchedYear(QStringView digits) {
    if (!allDigits(digits) || digits.size() != 4) return std::nullopt;
    const int y = digits.toInt();
    if (!dateInCalendar(dateSerial(y, 1, 1)) || !dateInCalendar(dateSerial(y, 12, 31))) return std::nullopt;
    return y;
}

// A day and month some year has (the 29th of February too).
std::optional<SearchedDays> searchedDayAndMonth(QStringView day, QStringView month) {
    const std::optional<int> m = smallNumber(month, 12);
    const std::optional<int> d = smallNumber(day, 31);
    if (!m || !d || !QDate(2000, *m, *d).isValid()) return std::nullopt;
    SearchedDays r;
    r.day = *d;
    r.month = *m;
    return r;
}

// A year of four digits, or of two for every year that ends in them, added to what is searched.
std::optional<SearchedDays> withSearchedYear(std::optional<SearchedDays> days, QStringView year) {
    if (!days) return std::nullopt;
    if (year.size() == 2 && allDigits(year)) {
        days->yearEnding = year.toInt();
        return days;
    }
    const std::optional<int> y = searchedYear(year);
    if (!y) return std::nullopt;
    // A whole day must be one the calendar has ("29.02.1981" is none).
    if (days->day > 0 && !QDate(*y, days->month, days->day).isValid()) return std::nullopt;
    days->year = *y;
    return days;
}

std::optional<SearchedDays> searchedDay(QStringView day, QStringView month, QStringView year) {
    return withSearchedYear(searchedDayAndMonth(day, month), year);
}

} // namespace

ShortDateOrder shortDateOrderOf(const QString& pattern) {
    ShortDateOrder r;
    int n = 0;
    bool separatorFound = false;
    for (const QChar c : pattern) {
        const char l = c.toLatin1();
        if (l == 'd' || l == 'M' || l == 'y') {
            bool seen = false;
            for (int i = 0; i < n; ++i)
                seen = seen || r.order[i] == l;
            if (!seen && n < 3) r.order[n++] = l;
        } else if (!separatorFound && !c.isSpace()) {
            r.separator = c;
            separatorFound = true;
        }
    }
    return r;
}

int yearOfTwoDigits(int twoDigits) {
    return twoDigits + (twoDigits < 30 ? 2000 : 1900);
}

std::optional<int> yearFromTypedDigits(QStringView digits) {
    if (!allDigits(digits)) return std::nullopt;
    if (digits.size() == 4) return digits.toInt();
    if (digits.size() == 2) return yearOfTwoDigits(digits.toInt());
    return std::nullopt;
}

std::optional<double> dateFromTypedParts(QStringView day, QStringView month, QStringView year) {
    if (!allDigits(day) || !allDigits(month) || day.size() > 2 || month.size() > 2) return std::nullopt;
    const std::optional<int> y = yearFromTypedDigits(year);
    if (!y) return std::nullopt;
    const QDate date(*y, month.toInt(), day.toInt());
    if (!date.isValid()) return std::nullopt;
    const double days = dateFromQDate(date);
    if (!dateInCalendar(days)) return std::nullopt;
    return days;
}

std::optional<double> dateFromTypedText(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char('O'), QLatin1Char('0'));
    if (t.isEmpty()) return std::nullopt;
    QString datePart = t;
    double time = 0;
    if (t.contains(QLatin1Char(':'))) {
        const qsizetype blank = t.lastIndexOf(QLatin1Char(' '));
        const QString timePart = blank < 0 ? t : t.mid(blank + 1);
        datePart = blank < 0 ? QString() : t.left(blank).trimmed();
        const std::optional<double> read = timeFromTypedText(timePart);
        if (!read) return std::nullopt;
        time = *read;
        if (datePart.isEmpty()) return time;
    }
    const std::optional<double> day = dateOfPart(datePart);
    if (!day) return std::nullopt;
    return joinDayAndTime(*day, time);
}

std::optional<SearchedDays> daysFromSearchText(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char('O'), QLatin1Char('0'));
    if (t.isEmpty() || t.contains(QLatin1Char(':'))) return std::nullopt;
    if (allDigits(t)) {
        if (t.size() == 4) {
            const std::optional<int> y = searchedYear(t);
            if (!y) return std::nullopt;
            SearchedDays r;
            r.year = *y;
            return r;
        }
        if (t.size() == 6)
            return searchedDay(QStringView(t).mid(0, 2), QStringView(t).mid(2, 2), QStringView(t).mid(4));
        if (t.size() == 8)
            return searchedDay(QStringView(t).mid(0, 2), QStringView(t).mid(2, 2), QStringView(t).mid(4));
        return std::nullopt;
    }
    const ShortDateOrder order = shortDateOrderOf(regionalSettings().shortDateFormat);
    const QStringList parts = dateParts(t, order.separator);
    // Day and month stand as in a whole date: dots are the German form, day first; other marks
    // follow the regional order.
    const bool dotted = t.contains(QLatin1Char('.'));
    const bool monthFirst = !dotted && std::find(order.order, order.order + 3, 'M') <
                                           std::find(order.order, order.order + 3, 'd');
    const auto dayAndMonth = [&](const QString& first, const QString& second) {
        return monthFirst ? searchedDayAndMonth(second, first) : searchedDayAndMonth(first, second);
    };
    if (parts.size() == 2) {
        // "12.03" is a day and month, as the column shows its beginning; a second part that is
        // no month ("03.80") or a year of four digits ("3.1980") makes a month and year.
        if (parts[1].size() <= 2)
            if (const std::optional<SearchedDays> days = dayAndMonth(parts[0], parts[1])) return days;
        const std::optional<int> m = smallNumber(parts[0], 12);
        if (!m) return std::nullopt;
        SearchedDays r;
        r.month = *m;
        return withSearchedYear(r, parts[1]);
    }
    if (parts.size() != 3) return std::nullopt;
    // A mark after the month closes it: "12.3." is the day and month of every year.
    if (parts[2].isEmpty()) return dayAndMonth(parts[0], parts[1]);
    QString day, month, year;
    orderDayMonthYear(t, parts, order, day, month, year);
    return searchedDay(day, month, year);
}

std::optional<double> timeFromTypedText(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char('O'), QLatin1Char('0'));
    const QStringList parts = t.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    int values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        // The hour as spoken, one digit or two; minutes and seconds always two, so that a digit
        // dropped from them is no other time.
        if (!allDigits(parts[i]) || parts[i].size() > 2 || (i > 0 && parts[i].size() != 2))
            return std::nullopt;
        values[i] = parts[i].toInt();
    }
    if (values[0] > 23 || values[1] > 59 || values[2] > 59) return std::nullopt;
    return timeSerial(values[0], values[1], values[2]);
}

namespace {

// A typed number in C notation ("-1250.5e3"), as the regional settings let it be typed; none for
// any other text.
std::optional<QString> plainNumberOfTypedText(const QString& text) {
    const RegionalSettings settings = regionalSettings();
    const QString& decimal = settings.decimalSeparator;
    // A thousands mark that is the decimal mark, or none, groups nothing.
    const QString group = settings.thousandsSeparator == decimal ? QString() : settings.thousandsSeparator;
    const QString t = text.trimmed();
    qsizetype i = 0;
    const auto at = [&t, &i](const QString& mark) {
        return !mark.isEmpty() && QStringView(t).mid(i).startsWith(mark);
    };
    const auto digits = [&t, &i] {
        const qsizetype start = i;
        while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
            ++i;
        return i - start;
    };
    QString plain;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) plain += t[i++];
    qsizetype start = i;
    const qsizetype whole = digits();
    plain += t.mid(start, whole);
    if (whole > 0 && whole <= 3 && at(group)) {
        while (at(group)) {
            i += group.size();
            start = i;
            if (digits() != 3) return std::nullopt;
            plain += t.mid(start, 3);
        }
    }
    qsizetype fraction = 0;
    if (at(decimal)) {
        i += decimal.size();
        start = i;
        fraction = digits();
        if (fraction == 0) return std::nullopt;
        plain += QLatin1Char('.') + t.mid(start, fraction);
    }
    if (whole == 0 && fraction == 0) return std::nullopt;
    if (i < t.size() && (t[i] == QLatin1Char('E') || t[i] == QLatin1Char('e'))) {
        plain += QLatin1Char('e');
        ++i;
        if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) plain += t[i++];
        start = i;
        const qsizetype exponent = digits();
        if (exponent == 0) return std::nullopt;
        plain += t.mid(start, exponent);
    }
    if (i != t.size()) return std::nullopt;
    return plain;
}

} // namespace

std::optional<double> numberFromTypedText(const QString& text) {
    const std::optional<QString> plain = plainNumberOfTypedText(text);
    if (!plain) return std::nullopt;
    bool ok = false;
    const double v = plain->toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<QString> decimalTextFromTypedText(const QString& text) {
    const std::optional<QString> plain = plainNumberOfTypedText(text);
    // What the number reader refuses (a number beyond every double) is refused here too.
    if (!plain || !numberFromTypedText(text)) return std::nullopt;
    QString mantissa = plain->section(QLatin1Char('e'), 0, 0);
    const QString exponentText = plain->section(QLatin1Char('e'), 1);
    bool negative = false;
    if (mantissa.startsWith(QLatin1Char('-')) || mantissa.startsWith(QLatin1Char('+'))) {
        negative = mantissa.startsWith(QLatin1Char('-'));
        mantissa.remove(0, 1);
    }
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    QString digits = mantissa;
    digits.remove(QLatin1Char('.'));
    // Where the decimal point stands in digits, moved by the exponent.
    qint64 pointAt = point < 0 ? digits.size() : point;
    if (!exponentText.isEmpty()) {
        bool ok = false;
        const qint64 exponent = exponentText.toLongLong(&ok);
        // Far beyond any field's length: no text is written out for it.
        if (!ok || exponent > 100000 || exponent < -100000) return std::nullopt;
        pointAt += exponent;
    }
    if (pointAt < 0) {
        digits.prepend(QString(static_cast<qsizetype>(-pointAt), QLatin1Char('0')));
        pointAt = 0;
    } else if (pointAt > digits.size()) {
        digits.append(QString(static_cast<qsizetype>(pointAt - digits.size()), QLatin1Char('0')));
    }
    QString whole = digits.left(static_cast<qsizetype>(pointAt));
    QString fraction = digits.mid(static_cast<qsizetype>(pointAt));
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    const bool zero = whole == QLatin1String("0") && fraction.isEmpty();
    return (negative && !zero ? QStringLiteral("-") : QString()) + whole +
           (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
}

std::optional<double> wholeNumberFromTypedText(const QString& text) {
    const std::optional<double> number = numberFromTypedText(text);
    if (!number || *number != std::trunc(*number)) return std::nullopt;
    return number;
}

bool textFitsSize(const QString& text, int size) {
    return size <= 0 || text.size() <= size;
}

QString leftWhole(const QString& text, int size) {
    if (size <= 0 || text.size() <= size) return text;
    return text.left(text[size - 1].isHighSurrogate() ? size - 1 : size);
}

} // namespace kivra
