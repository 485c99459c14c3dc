/*
 * Turns loosely typed values and freely typed text into numbers, dates, keys and yes/no answers,
 * and writes numbers and dates back as text. The free readers first tidy the text and then hand it
 * to a stricter one: numberFromText ends in CDblErrorless, formatDateSQL starts from
 * CDateErrorless. Failure shows in one of three ways: a neutral value such as 0, the caller's
 * default, or an empty optional where the caller must tell "unreadable" from 0. Several results
 * depend on the user's regional separators, which are asked for again on each call rather than
 * kept.
 */
#include "common/comConvert.h"
#include "common/comStoredKey.h"

#include "common/comLogFile.h"
#include "common/comText.h"
#include "platform/variant/VariantFormat.h"
#include "platform/variant/comRegionalSettings.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace kivra {

namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The leading number of a text: blanks skipped, an optional sign, digits with at most one "."
// (always ".", whatever the regional settings) and an optional exponent; 0 when the text does
// not begin with a number.
double leadingNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') ||
                     text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r')))
        ++i;
    QString t;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) t += text[i++];
    bool digits = false, point = false;
    while (i < n) {
        if (isDigit(text[i])) {
            digits = true;
            t += text[i++];
        } else if (text[i] == QLatin1Char('.') && !point) {
            point = true;
            t += text[i++];
        } else {
            break;
        }
    }
    // A sign or a point alone is no number; "-.5" passes because a digit follows the point.
    if (!digits) return 0.0;
    // The exponent is gathered apart and joined on only when it has digits. "12e" or "12e+" thus
    // still reads as 12 instead of failing as a whole.
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        QString e = QStringLiteral("e");
        if (j < n && (text[j] == QLatin1Char('-') || text[j] == QLatin1Char('+'))) e += text[j++];
        bool expDigits = false;
        while (j < n && isDigit(text[j])) {
            e += text[j++];
            expDigits = true;
        }
        if (expDigits) t += e;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    // An exponent too large for a double, as in "1e999", ends here as 0.
    return ok && std::isfinite(v) ? v : 0.0;
}

// Gives the text form of a day number; dateFromText looks at its leading number to recognise a
// date that is only a time.
QString dateText(double d) {
    return Variant::fromDate(d).toString();
}

} // namespace

// Takes the rounded digits as text and parses them again, so the result is the double nearest to
// the decimal that was decided on. The sign is put back from v at the end: -0.125 to two places
// goes through "0.12" and comes out as -0.12. Infinite values and NaN give 0.
double roundHalfEven(double v, int places) {
    if (!std::isfinite(v)) return 0.0;
    QString intPart, fracPart;
    roundedDecimalDigits(v, places, true, intPart, fracPart);
    const QString text = (intPart.isEmpty() ? QStringLiteral("0") : intPart) +
                         (fracPart.isEmpty() ? QString() : QLatin1Char('.') + fracPart);
    const double r = text.toDouble();
    return v < 0 ? -r : r;
}

bool IsEmptyOrNull(const Variant& value) {
    switch (value.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
    case Variant::Type::Missing:
        return true;
    case Variant::Type::String:
        return value.text().trimmed().isEmpty();
    default:
        return false;
    }
}

QString CStrErrorless(const Variant& value, qint16 length, bool pad, bool alignRight) {
    QString t = value.toString();
    if (length <= 0) return t;
    if (!pad) return t.left(length);
    // Puts a full length of blanks in front and cuts from the right, which covers short and long
    // texts alike: with length 4, "ab" becomes "  ab" and "abcdef" becomes "cdef". The
    // left-aligned case below mirrors this and keeps "abcd".
    if (alignRight) return (QString(length, QLatin1Char(' ')) + t).right(length);
    return (t + QString(length, QLatin1Char(' '))).left(length);
}

qint32 CLngErrorless(const Variant& value) {
    if (value.isString()) {
        double v = 0;
        if (!textToNumber(value.text(), v)) return 0;
        // Goes through a numeric Variant so that text is rounded and range-checked by the same
        // toLong as a number.
        return Variant(v).toLong();
    }
    if (!value.isNumeric()) return 0;
    return value.toLong();
}

// Reads a whole 32-bit number from text and gives no value for anything else, so a caller can tell
// a bad key from key 0. The pattern refuses "12.5", "1e3" and blank text, which the lenient
// converters would turn into some number.
std::optional<qint32> keyFromText(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    // Parsing in 64 bits first lets the limits be compared without overflow: 2147483648 parses but
    // is refused here, and a number beyond 64 bits already clears ok.
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(n);
}

std::optional<qint32> keyFromStored(const Variant& value) {
    if (!value.isNumeric() || value.isDate() || value.isBoolean()) return std::nullopt;
    const double v = value.number();
    // The range must be checked before the cast below, because converting a double outside the
    // 32-bit range to an integer is undefined in C++.
    if (!std::isfinite(v) || v != std::floor(v) || v < std::numeric_limits<qint32>::min() ||
        v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(v);
}

double CDblErrorless(const Variant& value) {
    if (value.isString()) {
        double v = 0;
        return textToNumber(value.text(), v) ? v : 0.0;
    }
    return value.number();
}

bool CBoolErrorless(const Variant& value) {
    if (value.isString()) {
        const QString t = value.text().trimmed();
        for (const char* yes : {"Wahr", "True"})
            if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) return true;
        for (const char* no : {"Falsch", "False"})
            if (t.compare(QLatin1String(no), Qt::CaseInsensitive) == 0) return false;
        double v = 0;
        // A text that is neither one of the words nor a number counts as false.
        return textToNumber(t, v) && v != 0;
    }
    return value.number() != 0;
}

double CDateErrorless(const Variant& value) {
    if (debugAtStart)
        writeTrace(QStringLiteral("CDateErrorless(") + CStrErrorless(value) + QStringLiteral(")"));
    if (value.isString()) {
        QString t = value.text();
        // Texts typed with points are brought to the user's own separator before textToDate reads
        // them: where that is "/", "31.12.2024" becomes "31/12/2024".
        if (t.contains(QLatin1Char('.'))) t = replace(t, QStringLiteral("."), GetSystemDateSep());
        double d = 0;
        return textToDate(t, d) ? d : 0.0;
    }
    // Day numbers outside 1 January 100 .. 31 December 9999 are no date.
    const double d = value.number();
    return dateInCalendar(d) ? d : 0.0;
}

std::optional<bool> yesNoFromText(const QString& text) {
    const QString t = text.trimmed();
    for (const char* yes : {"J", "Ja", "Wahr", "True", "Ein"})
        if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) return true;
    for (const char* no : {"N", "Nein", "Falsch", "False", "Aus"})
        if (t.compare(QLatin1String(no), Qt::CaseInsensitive) == 0) return false;
    // The words are tried first, then any number. No value means the text was not understood,
    // which CBoolErrorless would report as false.
    double v = 0;
    if (textToNumber(t, v)) return v != 0;
    return std::nullopt;
}

bool CBoolText(const Variant& value) {
    if (IsEmptyOrNull(value)) return false;
    const QString t = CStrErrorless(value).toUpper();
    for (const char* yes : {"TRUE", "WAHR", "JA", "OK", "1", "X", "EIN", "RICHTIG"})
        if (t == QLatin1String(yes)) return true;
    for (const char* no : {"FALSE", "FALSCH", "NEIN", "0", "AUS"})
        if (t == QLatin1String(no)) return false;
    // What neither list names is left to the general rule, so "-1" and "2" are true as non-zero
    // numbers.
    return CBoolErrorless(value);
}

double Val(const QString& text) {
    return leadingNumber(text);
}

double numberFromText(const Variant& value) {
    QString s = value.isNull() ? QString() : CStrErrorless(value);
    // A minus before the first digit makes the number negative; the visit below would drop it.
    qsizetype start = 0;
    while (start < s.size() && s[start].isSpace())
        ++start;
    bool negative = false;
    if (start < s.size() && s[start] == QLatin1Char('-')) {
        negative = true;
        ++start;
        while (start < s.size() && s[start].isSpace())
            ++start;
    }
    s = s.mid(start);
    // The loop below rewrites the text with this separator, because CDblErrorless reads it by the
    // regional settings.
    const QString dec = GetSystemDecimalSep();
    const qsizetype n = s.size();
    const qsizetype firstPoint = s.indexOf(QLatin1Char('.'));
    QString t;
    // The system separator is tested before the grouping characters, as it is itself "." or "," in
    // common settings. With ",", "1.234,56" loses the point and becomes "1234,56". In "12.50" the
    // point stands at index 2, which is n - 3, and becomes the decimal separator; in "1.250" it
    // stands at 1 while n - 3 is 2, so it is dropped as grouping.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (isDigit(c))
            t += c;
        else if (c == dec[0])
            t += dec;
        else if (i == n - 3) {
            // Exactly two characters follow: a first "." here is a decimal point ("12.50").
            if (firstPoint == i) t += dec;
        } else if (c == QLatin1Char('.') || c == QLatin1Char(','))
            continue;
        else if (c == QLatin1Char('O'))
            t += QLatin1Char('0');
        else
            break;
    }
    const double v = CDblErrorless(t);
    return negative ? -v : v;
}

QString digitsOnly(const Variant& value, qint16 length, bool zeroPad) {
    const QString s = value.isNull() ? QString() : CStrErrorless(value);
    QString d;
    for (const QChar c : s)
        if (isDigit(c)) d += c;
    if (length <= 0) return d;
    // Prepending length zeros ensures that the cut below finds enough characters: "A-42" with
    // length 5 gives "0000042" and then "00042". Without zeroPad a shorter result stays short, and
    // "1234567" is cut to "34567" either way.
    if (zeroPad) d = QString(length, QLatin1Char('0')) + d;
    return d.right(length);
}

Variant dateFromText(const Variant& value, const Variant& defaultValue) {
    if (IsEmptyOrNull(value)) return defaultValue;
    const std::optional<double> read = dateFromTypedText(CStrErrorless(value));
    // Date 0 and a time before one o'clock on it are no date a caller could tell from none.
    if (!read || leadingNumber(dateText(*read)) == 0) return defaultValue;
    return Variant::fromDate(*read);
}

namespace {
// The words for a text a picker does not read: the field named, and the form to type instead, so
// that the user can mend the text where it stands.
QString unreadWords(const QString& shown, const QString& fieldKind, const QString& field,
                    const QString& form) {
    if (shown.trimmed().isEmpty())
        return QStringLiteral("Das %1 '%2' ist leer.").arg(fieldKind, field) + form;
    // The three-argument arg fills all places in one pass, so a "%2" typed by the user is shown as
    // it stands and not replaced.
    return QStringLiteral("Der Wert '%1' ist für das %2 '%3' nicht lesbar.").arg(shown, fieldKind, field) +
           form;
}
} // namespace

QString unreadDateWords(const QString& shown, const QString& field) {
    return unreadWords(shown, QStringLiteral("Datumsfeld"), field,
                       QStringLiteral(" Bitte ein Datum in der Form TT.MM.JJJJ eingeben."));
}

QString unreadTimeWords(const QString& shown, const QString& field, const QString& form) {
    return unreadWords(shown, QStringLiteral("Zeitfeld"), field,
                       QStringLiteral(" Bitte eine Uhrzeit in der Form %1 eingeben.").arg(form));
}

// Splits at the first ":", "." or "," and takes the leading digits of each side, so seconds are
// ignored: "9:30:15" gives "09:30". A side without digits counts as 0, which makes ":30" into
// "00:30".
QString timeFromText(const Variant& value, const Variant& defaultValue) {
    if (IsEmptyOrNull(value)) return CStrErrorless(defaultValue);
    const QString s = CStrErrorless(value).trimmed();
    qsizetype sep = -1;
    for (qsizetype i = 0; i < s.size() && sep < 0; ++i)
        if (s[i] == QLatin1Char(':') || s[i] == QLatin1Char('.') || s[i] == QLatin1Char(',')) sep = i;
    const auto leadingDigits = [](const QString& t) {
        qsizetype i = 0;
        while (i < t.size() && t[i].isSpace())
            ++i;
        QString d;
        while (i < t.size() && isDigit(t[i]))
            d += t[i++];
        return d;
    };
    QString hours, minutes;
    if (sep >= 0) {
        hours = leadingDigits(s.left(sep));
        minutes = leadingDigits(s.mid(sep + 1));
    } else {
        const QString d = leadingDigits(s);
        // Without a separator one or two digits are hours, more the hours and two minutes.
        if (d.size() <= 2) {
            hours = d;
        } else {
            // The last two digits are the minutes: "930" splits into 9 and 30, "1745" into 17 and
            // 45.
            hours = d.left(d.size() - 2);
            minutes = d.right(2);
        }
    }
    bool okH = true, okM = true;
    // The strings hold only digits, so toInt can fail here only by overflow.
    const int h = hours.isEmpty() ? 0 : hours.toInt(&okH);
    const int m = minutes.isEmpty() ? 0 : minutes.toInt(&okM);
    // Callers always took hours or minutes beyond 16 bits as unreadable.
    if (!okH || !okM || h > 32767 || m > 32767) return CStrErrorless(defaultValue);
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

QString formatNumberText(const QString& text, qint16 decimals, bool thousands, bool blankIfZero) {
    QString source = text;
    // The leading 0 keeps the collected text a readable number even when the source has no digits.
    // The minus is settled here because the loop below drops signs.
    QString t = source.startsWith(QLatin1Char('-')) ? QStringLiteral("-0") : QStringLiteral("0");
    // Exponent form has to be written out first: the digit loop would otherwise turn "1E-05" into
    // 105.
    if (source.contains(QLatin1Char('E')))
        source = CStrErrorless(roundHalfEven(CDblErrorless(source), decimals));
    // With decimals 0 the separators are dropped and the digits close up, so "1.234" is read as
    // 1234.
    for (const QChar c : source) {
        if (isDigit(c))
            t += c;
        else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && decimals > 0)
            t += c;
    }
    QString pattern = thousands     ? QStringLiteral("#,##0")
                      : blankIfZero ? QStringLiteral("#")
                                    : QStringLiteral("0");
    // For a zero that is to stay blank the decimals are left off, since "#.00" would still print
    // its zeros. In the pattern "." and "," are fixed symbols, not the user's separators.
    if (decimals > 0 && !(blankIfZero && CDblErrorless(source) == 0))
        pattern += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    // A zero under the bare pattern "#" comes out empty.
    return formatNumberPattern(CDblErrorless(t), pattern);
}

QString formatIntegerText(const QString& text, bool thousands) {
    return formatNumberText(text, 0, thousands, false);
}

// The literal is month first, without leading zeros and whatever the regional settings: 5 March
// 2024 gives "#3/5/2024#". A time of day is left out of it. An unreadable value arrives as date 0
// and is written as that date.
QString formatDateSQL(const Variant& value, bool useFormat, const QString& format) {
    const double d = CDateErrorless(value);
    if (useFormat) return formatDatePattern(d, format);
    int y, m, day;
    splitDate(d, y, m, day);
    return QStringLiteral("#%1/%2/%3#").arg(m).arg(day).arg(y);
}

QString GetSystemDecimalSep() {
    const RegionalSettings rs = regionalSettings();
    // The text has at least three characters, so the cut below yields exactly one, even from a
    // longer setting. numberFromText relies on that when it reads dec[0].
    const QString one = QStringLiteral("1") + rs.decimalSeparator + QStringLiteral("00");
    const QString sep = one.mid(1, 1);
    if (sep != QLatin1String(","))
        writeTrace(QStringLiteral("GetSystemDecimalSep() = '") + sep + QStringLiteral("'"));
    return sep;
}

QString GetSystemDateSep() {
    // Writes a sample date in the user's short form and takes its third character, the one after a
    // two-digit first field: "02.01.1900" gives ".".
    const QString day3 = QDate(1900, 1, 2).toString(regionalSettings().shortDateFormat);
    const QString sep = day3.mid(2, 1);
    if (sep != QLatin1String("."))
        writeTrace(QStringLiteral("GetSystemDateSep() = '") + sep + QStringLiteral("'"));
    return sep;
}

} // namespace kivra
