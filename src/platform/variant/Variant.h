#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace kivra {

// The value type in which field, control and setting values travel between routines.
// A date is a double counting days from 30.12.1899; the fraction is the time of day.
class Variant {
public:
    enum class Type { Empty, Null, Missing, String, Integer, Long, Double, Date, Boolean };

    Variant() = default;
    Variant(const QString& s) : m_type(Type::String), m_text(s) {}
    Variant(const char* s) : m_type(Type::String), m_text(QString::fromUtf8(s)) {}
    Variant(int v) : m_type(Type::Long), m_number(v) {}
    Variant(qint64 v) = delete;
    Variant(double v) : m_type(Type::Double), m_number(v) {}
    Variant(bool v) : m_type(Type::Boolean), m_number(v ? -1 : 0) {}

    static Variant null() { return Variant(Type::Null); }
    static Variant missing() { return Variant(Type::Missing); }
    static Variant fromInteger(qint16 v) {
        Variant r(Type::Integer);
        r.m_number = v;
        return r;
    }
    static Variant fromLong(qint32 v) {
        Variant r(Type::Long);
        r.m_number = v;
        return r;
    }
    static Variant fromDate(double days) {
        Variant r(Type::Date);
        r.m_number = days;
        return r;
    }

    Type type() const { return m_type; }
    bool isEmpty() const { return m_type == Type::Empty; }
    bool isNull() const { return m_type == Type::Null; }
    bool isMissing() const { return m_type == Type::Missing; }
    bool isString() const { return m_type == Type::String; }
    bool isNumeric() const {
        return m_type == Type::Integer || m_type == Type::Long || m_type == Type::Double ||
               m_type == Type::Date || m_type == Type::Boolean;
    }
    bool isDate() const { return m_type == Type::Date; }
    bool isBoolean() const { return m_type == Type::Boolean; }

    // The raw number of a numeric value (a date's day number, -1/0 for a boolean); 0 otherwise.
    double number() const { return isNumeric() ? m_number : 0.0; }
    // The raw text of a String value; empty otherwise.
    const QString& text() const { return m_text; }

    // The text form: German decimal comma without grouping, dates as dd.mm.yyyy with the time
    // unless midnight, day 0 as the time alone, booleans "Wahr"/"Falsch"; Null, Empty and
    // Missing give "".
    QString toString() const;
    // Numbers and numeric texts; everything else 0.
    double toDouble() const;
    // Same as a day number (texts in German date form are read as dates).
    double toDate() const;
    // 32-bit integer, halves to the even neighbour; out of range or unreadable: 0.
    qint32 toLong() const;
    // Numbers: non-zero is true; texts "Wahr"/"True"/"Ja"/"-1" true.
    bool toBool() const;

    bool operator==(const Variant& o) const;
    bool operator!=(const Variant& o) const { return !(*this == o); }

private:
    explicit Variant(Type t) : m_type(t) {}
    Type m_type = Type::Empty;
    double m_number = 0.0;
    QString m_text;
};

// Day-number helpers; a day number is local time without zone.
// The calendar's days: 1 January 100 to 31 December 9999. A day number outside them is no date:
// a date pattern, a month or a weekday of it does not exist.
constexpr double kFirstCalendarDay = -657434.0;
constexpr double kLastCalendarDay = 2958465.0;
bool dateInCalendar(double days);
// NaN when the year reached is beyond any date.
double dateSerial(int year, int month, int day);
double timeSerial(int hour, int minute, int second);
// Year, month and day of a day number; all 0 beyond the years a date can have.
void splitDate(double days, int& year, int& month, int& day);
void splitTime(double days, int& hour, int& minute, int& second);
// The one join of a day and a time of day (0 <= time < 1) into a day number, and its split.
// Before 30.12.1899 the day number runs below zero while the time still counts forward from
// the day's midnight, so the time goes onto the day number's absolute value: 12.03.1850 14:30
// is -18189.604167 (-18189 - 0.604167), never -18189 + 0.604167, which is 13.03.1850 09:30.
// Every routine that puts a typed, copied or converted time onto a day joins through it.
double joinDayAndTime(double day, double time);
// The whole day of a day number (towards zero, the day the date shows) and its time of day.
double dayOfDate(double days);
double timeOfDate(double days);
// A day number as days elapsed since 30.12.1899 00:00 on one straight line, and back: hours,
// minutes and seconds are added and counted on that line, so that an hour later is later on
// every day, before the epoch too.
double elapsedOfDate(double days);
double dateOfElapsed(double elapsed);
// The short date form of the regional settings ("dd.mm.yyyy") plus " hh:mm:ss" unless midnight;
// day 0 gives "hh:mm:ss" alone; a day number outside the calendar its plain number text.
QString dateToText(double days);
double nowAsDate();
double todayAsDate();
// Between day numbers and Qt's types; the time is kept to the second.
QDate dateToQDate(double days);
double dateFromQDate(const QDate& date);
QDateTime dateToQDateTime(double days);
double dateFromQDateTime(const QDateTime& dateTime);

// The platform conversions the error-tolerant routines build on, after the regional settings.
// A number as text: the decimal separator, no grouping, at most 15 significant digits.
QString numberToText(double v);
// The number of a text: decimal and thousands separators, a sign, an exponent, blanks around.
bool textToNumber(const QString& text, double& out);
// The date of a text: day, month and year in the order of the short date form, separated by the
// date separator (a run counts as one), with an optional time h:mm or h:mm:ss; a time alone is
// that time on day 0. One- and two-digit years fall into 1930..2029.
bool textToDate(const QString& text, double& out);

} // namespace kivra
