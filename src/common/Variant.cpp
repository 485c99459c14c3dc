#include "common/Variant.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace kivra {

namespace {
// Day 0 of the date count; 01.01.1900 is therefore day 2.
const QDate kEpoch(1899, 12, 30);

QString numberText(double v) {
    // Below 1e15 the cast fits qint64 and the number prints without an exponent.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<qint64>(v));
    // Fifteen digits drop the binary remainder: 0.1 + 0.2 prints as "0,3".
    QString s = QString::number(v, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    s.replace(QLatin1String("e+"), QLatin1String("E+"));
    s.replace(QLatin1String("e-"), QLatin1String("E-"));
    return s;
}

bool parseNumberText(const QString& text, double& out) {
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // The dots must go before the comma becomes one, or the decimal point would be removed too:
    // "1.234,5" becomes "1234.5".
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    out = t.toDouble(&ok);
    return ok;
}

bool parseDateText(const QString& text, double& out) {
    const QString t = text.trimmed();
    for (const char* fmt : {"dd.MM.yyyy hh:mm:ss", "d.M.yyyy h:mm:ss", "d.M.yyyy h:mm", "d.M.yyyy"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(fmt));
        if (dt.isValid()) {
            // The integer division cuts milliseconds off; 06:00:00 adds 0.25.
            out = kEpoch.daysTo(dt.date()) + (dt.time().msecsSinceStartOfDay() / 1000) / 86400.0;
            return true;
        }
    }
    return false;
}
} // namespace

double dateSerial(int year, int month, int day) {
    // Month and day overflow roll over, as the classic DateSerial does.
    QDate d(year, 1, 1);
    // Counting from 1 January keeps addMonths() from clipping a day at a short month's end. For
    // 2023, 14, 0 it reaches 01.02.2024 and goes one day back to 31.01.2024.
    d = d.addMonths(month - 1).addDays(day - 1);
    return kEpoch.daysTo(d);
}

double timeSerial(int hour, int minute, int second) {
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

void splitDate(double days, int& year, int& month, int& day) {
    const QDate d = kEpoch.addDays(static_cast<qint64>(std::trunc(days)));
    year = d.year();
    month = d.month();
    day = d.day();
}

void splitTime(double days, int& hour, int& minute, int& second) {
    // The time counts forward from the whole day even below zero: -1.25 splits into 29.12.1899 and
    // 06:00.
    const double frac = std::fabs(days - std::trunc(days));
    qint64 secs = std::llround(frac * 86400.0);
    // A fraction within half a second of midnight rounds up to 86400. It is held at 23:59:59,
    // since splitDate() truncates on its own and would not move to the next day.
    if (secs >= 86400) secs = 86399;
    hour = static_cast<int>(secs / 3600);
    minute = static_cast<int>((secs / 60) % 60);
    second = static_cast<int>(secs % 60);
}

QString dateToText(double days) {
    int h, mi, s;
    splitTime(days, h, mi, s);
    const QString time = QString::asprintf("%02d:%02d:%02d", h, mi, s);
    // Whole part 0 means a time without a date: 0.5 gives "12:00:00", while 45292 gives
    // "01.01.2024".
    if (std::trunc(days) == 0) return time;
    int y, mo, d;
    splitDate(days, y, mo, d);
    const QString date = QString::asprintf("%02d.%02d.%04d", d, mo, y);
    if (h == 0 && mi == 0 && s == 0) return date;
    return date + QLatin1Char(' ') + time;
}

double nowAsDate() {
    const QDateTime now = QDateTime::currentDateTime();
    return kEpoch.daysTo(now.date()) + (now.time().msecsSinceStartOfDay() / 1000) / 86400.0;
}

double todayAsDate() { return kEpoch.daysTo(QDate::currentDate()); }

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
        return numberText(m_number);
    }
}

double Variant::toDouble() const {
    if (isNumeric()) return m_number;
    if (m_type == Type::String) {
        double v = 0;
        if (parseNumberText(m_text, v)) return v;
        if (parseDateText(m_text, v)) return v;
    }
    return 0.0;
}

double Variant::toDate() const {
    if (m_type == Type::String) {
        double v = 0;
        // Dates go first here: read as a number, "01.02.2024" would lose its dots and become
        // 1022024.
        if (parseDateText(m_text, v)) return v;
        if (parseNumberText(m_text, v)) return v;
        return 0.0;
    }
    return number();
}

qint32 Variant::toLong() const {
    const double v = toDouble();
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(v); // halves to even under the default rounding mode
    // Checked after rounding and before the cast, which is undefined outside the range of qint32.
    // So 2.5 gives 2, 3.5 gives 4, and 3000000000 gives 0.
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
        return parseNumberText(t, v) && v != 0;
    }
    return false;
}

bool Variant::operator==(const Variant& o) const {
    if (m_type == Type::String || o.m_type == Type::String)
        return m_type == o.m_type && m_text == o.m_text;
    if (isNumeric() && o.isNumeric()) return m_number == o.m_number;
    return m_type == o.m_type;
}

} // namespace kivra
