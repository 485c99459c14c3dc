#include "platform/variant/comTypedText.h"

#include "platform/variant/Variant.h"
#include "platform/variant/comRegionalSettings.h"

#include <QDate>
#include <QStringList>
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
    QStringList parts;
    QString part;
    for (const QChar c : text) {
        if (isDateMark(c, order.separator)) {
            parts.append(part.trimmed());
            part.clear();
        } else {
            part += c;
        }
    }
    parts.append(part.trimmed());
    if (parts.size() != 3) return std::nullopt;
    // A four-digit year in front is the ISO form, year-month-day, whatever the regional order.
    if (parts[0].size() == 4 && text.contains(QLatin1Char('-')))
        return dateFromTypedParts(parts[2], parts[1], parts[0]);
    // Dots are the German form, day first, whatever the regional order; other marks follow it.
    const bool dotted = text.contains(QLatin1Char('.')) && order.separator != QLatin1Char('.');
    const char german[3] = {'d', 'M', 'y'};
    QString day, month, year;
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
    return dateFromTypedParts(day, month, year);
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

std::optional<double> numberFromTypedText(const QString& text) {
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
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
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
