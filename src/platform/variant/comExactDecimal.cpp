/*
 * Decimal arithmetic without binary fractions: a number is a 128-bit whole number with a count of
 * decimal places, so 12.50 is held as 125 with 1 place. Texts and doubles enter through
 * fromTypedText, and it and the arithmetic finish in made, which brings the result to its shortest
 * form and checks the range. Where a result cannot be held, the optional is empty, so callers must
 * test it before use. The regional separators are read at each call and are no part of the number.
 */
#include "platform/variant/comExactDecimal.h"

#include "platform/variant/comRegionalSettings.h"
#include "platform/variant/comTypedText.h"

#include <algorithm>
#include <cmath>

namespace kivra {

namespace {

using Wide = __int128;

// 10^n for n up to mostDigits; none beyond.
std::optional<Wide> powerOfTen(int n) {
    if (n < 0 || n > ExactDecimal::mostDigits) return std::nullopt;
    Wide p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Appends "by" decimal zeros to the digits; a negative count, one beyond mostDigits or an overflow
// gives none.
std::optional<Wide> scaled(Wide digits, int by) {
    const std::optional<Wide> p = powerOfTen(by);
    Wide out = 0;
    if (!p || __builtin_mul_overflow(digits, *p, &out)) return std::nullopt;
    return out;
}

// numerator / denominator to the nearest whole number, halves to the even one.
Wide dividedHalfEven(Wide numerator, Wide denominator) {
    Wide quotient = numerator / denominator;
    Wide rest = numerator % denominator;
    if (rest == 0) return quotient;
    // The sign comes from the operands because the quotient may be 0 and carry none: -7 / 10 has
    // quotient 0 and must step to -1.
    const bool negative = (numerator < 0) != (denominator < 0);
    if (rest < 0) rest = -rest;
    const Wide whole = denominator < 0 ? -denominator : denominator;
    // Compared as rest against what is left to the next whole, so that nothing doubles past the
    // range.
    const Wide left = whole - rest;
    // At an exact half only an odd quotient moves: 25 / 10 stays 2, 35 / 10 goes from 3 to 4, and
    // -35 / 10 from -3 to -4.
    if (rest > left || (rest == left && quotient % 2 != 0)) quotient += negative ? -1 : 1;
    return quotient;
}

} // namespace

std::optional<ExactDecimal> ExactDecimal::made(Wide digits, int places) {
    // Zeros are stripped before the range check, so a product with a long tail of zeros can still
    // fit. 150 with 2 places becomes 15 with 1, and zero always ends with 0 places.
    while (places > 0 && digits % 10 == 0) {
        digits /= 10;
        --places;
    }
    const Wide limit = *powerOfTen(mostDigits);
    if (places > mostDigits || digits >= limit || digits <= -limit) return std::nullopt;
    return ExactDecimal(digits, places);
}

ExactDecimal ExactDecimal::fromWhole(qint64 whole) {
    return ExactDecimal(whole, 0);
}

std::optional<ExactDecimal> ExactDecimal::fromCText(const QString& text) {
    // The C form read as the regional reader reads a typed number: with no thousands marks it
    // differs from a typed text only in its decimal mark.
    QString typed = text.trimmed();
    // A comma is refused before the exchange below; where the regional decimal mark is itself a
    // comma, "1,5" would otherwise pass as if it were "1.5".
    if (typed.contains(QLatin1Char(','))) return std::nullopt;
    typed.replace(QLatin1Char('.'), regionalSettings().decimalSeparator);
    return fromTypedText(typed);
}

std::optional<ExactDecimal> ExactDecimal::fromTypedText(const QString& text) {
    const std::optional<QString> exact = decimalTextFromTypedText(text);
    if (!exact) return std::nullopt;
    QString digits = *exact;
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative) digits.remove(0, 1);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const int places = point < 0 ? 0 : static_cast<int>(digits.size() - point - 1);
    digits.remove(QLatin1Char('.'));
    // Leading zeros must not count toward mostDigits, and one digit stays so that zero is still a
    // number. "0.05" has 2 places and becomes "005", then "5".
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() > mostDigits || places > mostDigits) return std::nullopt;
    Wide value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - '0');
    return made(negative ? -value : value, places);
}

std::optional<ExactDecimal> ExactDecimal::fromDouble(double number) {
    if (!std::isfinite(number)) return std::nullopt;
    // The number is taken from its decimal text at doubleDigits significant digits, not from its
    // exact binary fraction.
    return fromCText(QString::number(number, 'g', doubleDigits));
}

std::optional<ExactDecimal> ExactDecimal::plus(const ExactDecimal& other) const {
    // Both sides are brought to the larger count of places: 1.5 + 0.25 adds 150 and 25, giving 175
    // with 2 places.
    const int places = std::max(m_places, other.m_places);
    const std::optional<Wide> a = scaled(m_digits, places - m_places);
    const std::optional<Wide> b = scaled(other.m_digits, places - other.m_places);
    Wide sum = 0;
    if (!a || !b || __builtin_add_overflow(*a, *b, &sum)) return std::nullopt;
    return made(sum, places);
}

std::optional<ExactDecimal> ExactDecimal::times(const ExactDecimal& other) const {
    Wide product = 0;
    if (__builtin_mul_overflow(m_digits, other.m_digits, &product)) return std::nullopt;
    // The places add up: 1.5 * 0.4 is 60 with 2 places, which made shortens to 6 with 1 place.
    return made(product, m_places + other.m_places);
}

std::optional<ExactDecimal> ExactDecimal::dividedBy(const ExactDecimal& other, int places) const {
    if (other.m_digits == 0 || places < 0 || places > mostDigits) return std::nullopt;
    // this / other = (a / b) * 10^(other's places - this's places); scaled up by 10^places.
    const int shift = other.m_places - m_places + places;
    Wide numerator = m_digits;
    Wide denominator = other.m_digits;
    if (shift >= 0) {
        const std::optional<Wide> n = scaled(numerator, shift);
        if (!n) return std::nullopt;
        numerator = *n;
    } else {
        const std::optional<Wide> d = scaled(denominator, -shift);
        // A divisor beyond the range makes a quotient that rounds to nothing.
        if (!d) return ExactDecimal();
        denominator = *d;
    }
    return made(dividedHalfEven(numerator, denominator), places);
}

ExactDecimal ExactDecimal::rounded(int places) const {
    if (places < 0 || m_places <= places) return *this;
    const Wide by = *powerOfTen(m_places - places);
    // This always holds a value: dividing by at least 10 leaves the digits well inside the range
    // even after rounding up. 2.345 to 2 places gives 2.34, the even neighbour.
    return *made(dividedHalfEven(m_digits, by), places);
}

QString ExactDecimal::cText() const {
    Wide rest = m_digits < 0 ? -m_digits : m_digits;
    QString digits;
    do {
        digits.prepend(QLatin1Char(static_cast<char>('0' + static_cast<int>(rest % 10))));
        rest /= 10;
    } while (rest > 0);
    // Zeros are filled in until a digit stands before the point: 5 with 2 places becomes "005" and
    // then "0.05".
    if (digits.size() <= m_places) digits.prepend(QString(m_places - digits.size() + 1, QLatin1Char('0')));
    if (m_places > 0) digits.insert(digits.size() - m_places, QLatin1Char('.'));
    return (m_digits < 0 ? QStringLiteral("-") : QString()) + digits;
}

QString ExactDecimal::typedText() const {
    return cText().replace(QLatin1Char('.'), regionalSettings().decimalSeparator);
}

QString ExactDecimal::shownText(int places) const {
    const RegionalSettings rs = regionalSettings();
    QString text = rounded(places).cText();
    // The sign is set aside so that grouping counts digits only; otherwise "-123" would get a
    // separator right after the minus.
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative) text.remove(0, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    // rounded drops trailing zeros, so they are put back here: 1234.5 at 2 places has the fraction
    // "5", shown as "50".
    fraction += QString(std::max<qsizetype>(0, places - fraction.size()), QLatin1Char('0'));
    // Working from the right keeps the positions still to come valid, as each insertion shifts
    // only what lies behind it.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, rs.thousandsSeparator);
    return (negative ? QStringLiteral("-") : QString()) + whole +
           (places > 0 ? rs.decimalSeparator + fraction : QString());
}

double ExactDecimal::toDouble() const {
    // Reading the decimal text rounds once, while converting the digits and then dividing by a
    // power of ten could round twice.
    return cText().toDouble();
}

} // namespace kivra
