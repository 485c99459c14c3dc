#pragma once

// A number the program computes from numbers the user typed is kept in decimals, not in binary
// fractions: 0,1 + 0,2 is 0,3 and a member number of twenty digits plus 0 keeps its digits. The
// decimal holds up to 38 digits, places included; an operation whose exact result, as it is
// worked out, would need more gives none (a product counts its trailing zeros before they fall
// away), and the caller refuses it with words instead of storing another number.

#include <QString>
#include <optional>

namespace kivra {

class ExactDecimal {
public:
    // The most digits a decimal holds, the places after the decimal mark included.
    static constexpr int mostDigits = 38;

    ExactDecimal() = default;
    static ExactDecimal fromWhole(qint64 whole);
    // A number as the user's regional settings write it, read as decimalTextFromTypedText reads
    // it ("1.250,505", "-0,1", "1,5E+3"). None for what that reader refuses and for a number of
    // more digits than a decimal holds.
    static std::optional<ExactDecimal> fromTypedText(const QString& text);
    // A number in C notation ("-1250.505", "1e3"), as a double is written out; none as above.
    static std::optional<ExactDecimal> fromCText(const QString& text);
    // A double by the fifteen significant digits every double keeps, as a value is shown: the
    // sum 0.1 + 0.2 of two doubles is 0,3, not the binary fraction beside it.
    static constexpr int doubleDigits = 15;
    static std::optional<ExactDecimal> fromDouble(double number);

    std::optional<ExactDecimal> plus(const ExactDecimal& other) const;
    std::optional<ExactDecimal> times(const ExactDecimal& other) const;
    // This divided by other, rounded to places decimals, halves to the even digit; none for a
    // division by zero.
    std::optional<ExactDecimal> dividedBy(const ExactDecimal& other, int places) const;
    // Rounded to places decimals, halves to the even digit.
    ExactDecimal rounded(int places) const;

    bool isZero() const { return m_digits == 0; }
    // C notation without exponent, leading zeros or trailing zeros of the fraction ("-1250.5"),
    // the form decimalTextFromTypedText gives.
    QString cText() const;
    // The same with the user's decimal mark and no thousands marks ("-1250,5"): the form the
    // number readers read back as this number and a user field stores.
    QString typedText() const;
    // Rounded to places decimals and written with all of them and the user's marks, thousands
    // grouped ("12.345.678.901.234.568.008,00"), as a sum row shows it.
    QString shownText(int places) const;
    // The nearest double, for a column that holds one.
    double toDouble() const;

private:
    ExactDecimal(__int128 digits, int places) : m_digits(digits), m_places(places) {}
    static std::optional<ExactDecimal> made(__int128 digits, int places);
    __int128 m_digits = 0;
    int m_places = 0;
};

} // namespace kivra
