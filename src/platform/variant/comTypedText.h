#pragma once

// The one reader of what a user types for a date or a number: the mass change (typed, copied,
// field function), the date pickers, the number boxes of the sheets and the free date input of
// the defaults all read through it, so one text gives one value wherever it is typed. Each
// reader refuses (none) what it cannot read whole, instead of guessing another value.

#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>

namespace kivra {

// The order of day ('d'), month ('M') and year ('y') in a short date pattern ("dd.MM.yyyy"),
// and the separator between them; what the pattern lacks keeps day, month, year and ".".
struct ShortDateOrder {
    char order[3] = {'d', 'M', 'y'};
    QChar separator = QLatin1Char('.');
};
ShortDateOrder shortDateOrderOf(const QString& pattern);

// A year typed in a date: four digits as written, or two digits completed by the two-digit-year
// window (00..29 the 2000s, 30..99 the 1900s); none for one, three or more than four digits.
std::optional<int> yearFromTypedDigits(QStringView digits);
// The two-digit-year window alone: 50 gives 1950, 5 gives 2005.
int yearOfTwoDigits(int twoDigits);

// A day from its typed parts (digits only: day and month of one or two digits, the year as
// yearFromTypedDigits reads it). None for a day the month does not have ("31.02."), a month
// beyond 12 or a date outside the calendar: such a day is never moved onto another one.
std::optional<double> dateFromTypedParts(QStringView day, QStringView month, QStringView year);

// A date typed, with an optional time of day ("h:mm" or "h:mm:ss" after a blank), as a day
// number: day, month and year in the order of the short date form, separated by the date
// separator, ".", "/" or "-" ("12.03.1950", "12.3.50", "12/03/1950"); the digits alone
// ("12031950", "120350"); the ISO form "1950-03-12"; a four-digit year alone for the first of
// January of that year ("1850"); a time alone for that time on day 0. A capital O typed for a
// zero is read as one. None for everything else: a day and month without year ("12.3.",
// "3.12"), a short number ("7", "-3", "99", "123"), a number with a thousands mark ("1.250"),
// a year of one or three digits, a day the month does not have.
std::optional<double> dateFromTypedText(const QString& text);

// The days a text typed into the search of a date column means, beyond the beginning of what the
// column shows: a part of 0 is any. A search needs no single day, so it reads what storing
// refuses: "1980" the year 1980; "03.1980" and "3.1980" March 1980; "12.3." and "12.03" the
// twelfth of March of every year; "12.03.1980", "12031980", "1980-03-12" and the regional order
// that day. A year of two digits ("03.80", "12.03.80", "120380") stands for every year that ends
// in them, as a column that shows two-digit years shows 1880 and 1980 alike: a search finds both
// rather than choose a century for the user. None for a text that means no days of its own (a
// day alone, "12.03.1" on its way to a year, a time, an impossible day such as "31.04.").
struct SearchedDays {
    int day = 0;
    int month = 0;
    int year = 0;
    // 0..99 for the years that end in these two digits; -1 where the text names no such year.
    int yearEnding = -1;
};
std::optional<SearchedDays> daysFromSearchText(const QString& text);
// A time of day typed, as a fraction of the day: "h:mm" or "h:mm:ss", the hour of one or two
// digits up to 23, minutes and seconds of two digits up to 59 ("9:30", "09:30", "9:30:15"); blanks
// around are ignored, a capital O typed for a zero is read as one. None for everything else: an
// hour beyond the day ("25:30"), a part of one digit or three ("9:3", "09:300"), digits alone
// ("0930"), a date.
std::optional<double> timeFromTypedText(const QString& text);

// A number typed as the user's regional settings write it: an optional sign, digits whose
// thousands marks, if any, stand before groups of three ("1.250", never "2.5" or "5.0"), an
// optional decimal mark with digits and an optional exponent ("1,5E+20", as numbers are written
// out); blanks around are ignored. None for any other text.
std::optional<double> numberFromTypedText(const QString& text);
// The same number as its exact decimal digits in C notation, without exponent, leading zeros,
// trailing zeros of the fraction or a sign on zero ("-1.250,50" is "-1250.5", "1,5E+20" is
// "150000000000000000000"): every digit typed is kept, where a double keeps about fifteen. None
// for what numberFromTypedText does not read.
std::optional<QString> decimalTextFromTypedText(const QString& text);

// A whole number typed: numberFromTypedText, and none for a number with a fraction ("2,5"),
// which no whole-number field holds without changing it.
std::optional<double> wholeNumberFromTypedText(const QString& text);

// Whether a text fits a text field of size characters (0: no limit), counted as the database
// counts them (UTF-16 units, so an emoji counts two). A text that does not fit is refused
// whole, never cut: a cut would drop what the user typed and could split a character.
bool textFitsSize(const QString& text, int size);
// The text cut to at most size characters where a value is cut on purpose (a proposal, a copy
// into a smaller column), one character less where the cut would split an emoji or another
// character of two units. size 0 or less: the whole text.
QString leftWhole(const QString& text, int size);

} // namespace kivra
