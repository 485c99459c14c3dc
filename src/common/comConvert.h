#pragma once

#include "platform/variant/Variant.h"
// The one reader of typed dates and numbers (dateFromTypedText, numberFromTypedText,
// wholeNumberFromTypedText, textFitsSize), reached from here by every caller above.
#include "platform/variant/comTypedText.h"

#include <QString>
#include <optional>

namespace kivra {

// Conversions that never fail: each gives its neutral value ("", 0, false, date 0) where the
// value cannot be converted, and none reports anything.

// True for Null, Empty, Missing and a text that is empty or only blanks; 0 and "0" are not blank.
bool IsEmptyOrNull(const Variant& value);
// The text form of the value ("" for Null). With length > 0: cut to length characters; with pad
// exactly length characters, blanks after the text or, with alignRight, before it (a longer
// text then keeps its right-most characters).
QString CStrErrorless(const Variant& value, qint16 length = 0, bool pad = false, bool alignRight = false);
// Rounded (halves to even); outside 32 bits or unreadable: 0.
qint32 CLngErrorless(const Variant& value);
double CDblErrorless(const Variant& value);
// Numbers: non-zero; texts: "Wahr"/"Falsch", "True"/"False" or a number.
bool CBoolErrorless(const Variant& value);
// A day number; texts in the user's short date form with an optional time; 0 on failure.
double CDateErrorless(const Variant& value);

// Free user input.
// A typed yes/no value in any form the program or another tool writes one: "J"/"N" (as the
// user fields store it), "Ja"/"Nein", "Wahr"/"Falsch", "True"/"False", "Ein"/"Aus" (any case,
// blanks around ignored) or a number (not 0 is yes, so "-1" and "1" are yes); none for anything
// else.
std::optional<bool> yesNoFromText(const QString& text);
// "TRUE", "WAHR", "JA", "OK", "1", "X", "EIN", "RICHTIG" (any case) are true; blank is false.
bool CBoolText(const Variant& value);
// The number at the start of a text, as the classic Val reads it: blanks skipped, an optional
// sign, "." as decimal point whatever the regional settings, an optional exponent; 0 when the
// text does not begin with a number.
double Val(const QString& text);
// A number typed freely, where "." may group thousands or mark decimals ("12.50" 12.5, "1.250"
// 1250, "1.234,56" 1234.56, "1O0" 100, "12 EUR" 12, "-5" -5).
double numberFromText(const Variant& value);
// The digits of the text; with length > 0 the right-most length of them, zero-padded with zeroPad.
QString digitsOnly(const Variant& value, qint16 length = 0, bool zeroPad = false);
// A date typed freely, read by dateFromTypedText (ddmmyyyy, ddmmyy, dd.mm.yyyy, dd.mm.yy,
// yyyy-mm-dd, a four-digit year alone, each with an optional time); the default when the input
// gives none: blank, a day and month without year, a short number, an impossible day.
Variant dateFromText(const Variant& value, const Variant& defaultValue);
// The words that refuse a date the reader cannot read whole, wherever it was typed (the mass
// change, a user field, a date picker): shown as typed, the field by its name or caption, with
// the form to type instead.
QString unreadDateWords(const QString& shown, const QString& field);
// The same for a time of day typed, naming the form to type ("HH:MM", "HH:MM:SS").
QString unreadTimeWords(const QString& shown, const QString& field, const QString& form);
// A time of day typed freely as "hh:mm" ("9:5" 09:05, "930" 09:30, "7" 07:00); the default as
// text when blank or out of range.
QString timeFromText(const Variant& value, const Variant& defaultValue);

// Writers.
// Without useFormat the engine's date literal "#m/d/yyyy#" (only digits, "/" and "#"); with it
// the date in the given pattern (letters d, m, y, h, n, s as the program's patterns use them).
QString formatDateSQL(const Variant& value, bool useFormat = false, const QString& format = QString());
// The digits of the text (with "." and "," when decimals > 0) written with decimals places,
// thousands grouping on request; blankIfZero gives "" for zero.
QString formatNumberText(const QString& text, qint16 decimals, bool thousands, bool blankIfZero);
QString formatIntegerText(const QString& text, bool thousands);

// Rounds to the given decimal places, halves to the even neighbour (0.125 to 0.12), deciding on
// the value's decimal digits rather than its binary approximation.
double roundHalfEven(double v, int places);

// The user's separators: one character each.
QString GetSystemDecimalSep();
QString GetSystemDateSep();

} // namespace kivra
