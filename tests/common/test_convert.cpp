/*
 * Pins down how loosely typed values are read as text, numbers, keys, truth values, dates and
 * times, and how they are written back. The forgiving readers answer bad input with a zero value
 * or the caller's default, while the strict ones for keys and typed times refuse it with an empty
 * optional. The writers are then held against a query's Format() and against patterns read once
 * and used again. German settings apply unless a RegionalScope is alive, so a comma marks the
 * decimals and a dot groups the thousands.
 */
#include "common/comConvert.h"
#include "common/comStoredKey.h"
#include "commonTestHelpers.h"
#include "platform/dao/Dao.h"

#include "platform/variant/VariantFormat.h"
#include "platform/variant/comTypedText.h"
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

using namespace kivra;

namespace {
const Variant kNull = Variant::null();
double day(int y, int m, int d) {
    return dateSerial(y, m, d);
}
// Keeps Null apart from an empty text in the message of a failed case.
QString show(const Variant& v) {
    return v.isNull() ? QStringLiteral("Null") : v.toString();
}
} // namespace

TEST(Convert, BlankTest) {
    for (const Variant& v :
         {kNull, Variant(), Variant::missing(), Variant(""), Variant("   "), Variant(" \t ")})
        EXPECT_TRUE(IsEmptyOrNull(v)) << show(v).toStdString();
    // Zero, false and day 0 are values, not blanks. Only Null, an empty or missing value and a
    // text of nothing but white space count as blank.
    for (const Variant& v :
         {Variant(0), Variant("0"), Variant(0.0), Variant(false), Variant::fromDate(0), Variant(" x ")})
        EXPECT_FALSE(IsEmptyOrNull(v)) << show(v).toStdString();
}

TEST(Convert, TextFormAndCutting) {
    // A length of 0 leaves the text uncut. Otherwise a longer text is cut even without padding,
    // and a shorter one is filled only when padding is asked for. The last flag picks the side:
    // with length 4, "abcdef" gives "cdef" and "ab" gets its blanks in front. Day 0 has no date
    // part to show, so a bare time is written alone.
    const struct {
        Variant value;
        qint16 length;
        bool pad, right;
        QString expected;
    } cases[] = {
        {kNull, 0, false, false, ""},
        {Variant(), 3, true, false, "   "},
        {"abcdef", 3, false, false, "abc"},
        {"ab", 4, false, false, "ab"},
        {"ab", 4, true, false, "ab  "},
        {"ab", 4, true, true, "  ab"},
        {"abcdef", 4, true, true, "cdef"},
        {"abcdef", 4, true, false, "abcd"},
        {1.5, 0, false, false, "1,5"},
        {0.1 + 0.2, 0, false, false, "0,3"},
        {-2.0, 0, false, false, "-2"},
        {1e20, 0, false, false, "1E+20"},
        {true, 0, false, false, "Wahr"},
        {false, 0, false, false, "Falsch"},
        {Variant::fromInteger(-7), 0, false, false, "-7"},
        {Variant::fromDate(day(2005, 3, 12)), 0, false, false, "12.03.2005"},
        {Variant::fromDate(day(2005, 3, 12) + timeSerial(14, 30, 5)), 0, false, false, "12.03.2005 14:30:05"},
        {Variant::fromDate(0), 0, false, false, "00:00:00"},
        {Variant::fromDate(0.5), 0, false, false, "12:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStrErrorless(c.value, c.length, c.pad, c.right), c.expected) << c.expected.toStdString();
}

TEST(Convert, NumbersNeverFail) {
    // The whole number takes a half to the even neighbour, so 2,5 gives 2 and 3,5 gives 4. Dots
    // are dropped as thousands marks wherever they stand, which makes "1.2.3" 123. A value beyond
    // 32 bits gives 0 as a whole number while the double keeps it, as with 3000000000. True is -1,
    // and 12.03.2005 at 18:00 is 38423.75, which rounds up to 38424.
    const struct {
        Variant value;
        qint32 asLong;
        double asDouble;
    } cases[] = {
        {"2,5", 2, 2.5},
        {"3,5", 4, 3.5},
        {"-2,5", -2, -2.5},
        {"1,5", 2, 1.5},
        {"1.234,5", 1234, 1234.5},
        {" 7 ", 7, 7},
        {"1,5E3", 1500, 1500},
        {"abc", 0, 0},
        {"", 0, 0},
        {"12 EUR", 0, 0},
        {"  -1.234,50 ", -1234, -1234.5},
        {"1.2.3", 123, 123},
        {"\t7\n", 7, 7},
        {"- 5", -5, -5},
        {"1-2", 0, 0},
        {"m\u00e4nnlich", 0, 0},
        {"1\u00a0234", 0, 0},
        {"\u0661\u0662", 0, 0},
        {"123456789012345678901234567890123456,5", 0, 123456789012345678901234567890123456.5},
        {"3000000000", 0, 3e9},
        {"-2147483648", std::numeric_limits<qint32>::min(), -2147483648.0},
        {kNull, 0, 0},
        {Variant(), 0, 0},
        {2.5, 2, 2.5},
        {true, -1, -1},
        {Variant::fromDate(day(2005, 3, 12) + 0.75), 38424, day(2005, 3, 12) + 0.75},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLngErrorless(c.value), c.asLong) << show(c.value).toStdString();
        EXPECT_DOUBLE_EQ(CDblErrorless(c.value), c.asDouble) << show(c.value).toStdString();
    }
}

// A stored key names a row only as a whole number within 32 bits; it is never rounded into
// another key, as CLngErrorless rounds 2.5 to 2. A stored text names none, its digits included:
// in a column without a declared type the text '12' stands beside the number 12, and only the
// number is row 12. Typed digits are read by keyFromText.
TEST(Convert, AStoredKeyIsAWholeNumberWithin32Bits) {
    // 4294967298 is 2 to the power 32 plus 2; cut down to 32 bits it would name row 2, so the
    // range has to be checked before the conversion. A boolean and a date name no row either,
    // though both have a number behind them.
    const struct {
        Variant stored;
        std::optional<qint32> key;
    } cases[] = {
        {Variant(2), 2},
        {Variant(2.0), 2},
        {Variant::fromLong(-7), -7},
        {Variant(2147483647.0), 2147483647},
        {Variant(-2147483648.0), std::numeric_limits<qint32>::min()},
        {Variant(QStringLiteral(" 12 ")), std::nullopt},
        {Variant(QStringLiteral("12")), std::nullopt},
        {Variant(2.5), std::nullopt},
        {Variant(3.5), std::nullopt},
        {Variant(2147483648.0), std::nullopt},
        {Variant(4294967298.0), std::nullopt},
        {Variant(std::numeric_limits<double>::infinity()), std::nullopt},
        {Variant::null(), std::nullopt},
        {Variant(), std::nullopt},
        {Variant(QStringLiteral("2.5")), std::nullopt},
        {Variant(QStringLiteral("2,5")), std::nullopt},
        {Variant(QStringLiteral("2147483648")), std::nullopt},
        {Variant(QStringLiteral("")), std::nullopt},
        {Variant(true), std::nullopt},
        {Variant::fromDate(2.0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        EXPECT_EQ(keyFromStored(c.stored), c.key);
    }
}

TEST(Convert, ATypedKeyIsDecimalDigitsWithin32Bits) {
    // Blanks around the digits and one sign are accepted. A decimal part, a letter, a hexadecimal
    // form or an empty text is refused whole, so "3x" never becomes key 3. 2147483647 is the last
    // key accepted; one more is refused.
    const struct {
        const char* typed;
        std::optional<qint32> key;
    } cases[] = {
        {" 12 ", 12},
        {"+3", 3},
        {"-7", -7},
        {"2147483647", 2147483647},
        {"2.5", std::nullopt},
        {"2,5", std::nullopt},
        {"3x", std::nullopt},
        {"0x10", std::nullopt},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyFromText(QString::fromUtf8(c.typed)), c.key) << c.typed;
}

TEST(Convert, BooleansFromWordsAndNumbers) {
    // The two readers differ on words. CBoolErrorless takes the words for true and false and
    // numbers, and gives false for "Ja" or "OK"; CBoolText takes those as true as well. Neither
    // trims, so " ja" is false in both. Swapping one reader for the other would change what such
    // stored words mean.
    const struct {
        Variant value;
        bool errorless, text;
    } cases[] = {
        {"True", true, true},  {"wahr", true, true}, {"Falsch", false, false}, {"False", false, false},
        {"2", true, true},     {"0", false, false},  {"Ja", false, true},      {"nein", false, false},
        {"x", false, true},    {"OK", false, true},  {"ein", false, true},     {"Richtig", false, true},
        {"aus", false, false}, {"1", true, true},    {"", false, false},       {kNull, false, false},
        {0.0, false, false},   {-1, true, true},     {"abc", false, false},    {" ja", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CBoolErrorless(c.value), c.errorless) << show(c.value).toStdString();
        EXPECT_EQ(CBoolText(c.value), c.text) << show(c.value).toStdString();
    }
}

TEST(Convert, DatesOfTexts) {
    // Two-digit years turn at 30: 29 is 2029 and 30 is 1930. A day that doesn't exist or an hour
    // of 25 makes the whole text 0 instead of a date without its faulty part. The result 0 is also
    // day 0, so a caller can't tell a refused text from midnight by the value alone.
    const struct {
        Variant value;
        double expected;
    } cases[] = {
        {"12.03.2005", day(2005, 3, 12)},
        {"1.2.05", day(2005, 2, 1)},
        {"1.2.45", day(1945, 2, 1)},
        {"1.2.29", day(2029, 2, 1)},
        {"1.2.30", day(1930, 2, 1)},
        {"1..2..2003", day(2003, 2, 1)},
        {"12.03.2005 14:30", day(2005, 3, 12) + timeSerial(14, 30, 0)},
        {"12.03.2005 14:30:15", day(2005, 3, 12) + timeSerial(14, 30, 15)},
        {"14:30", timeSerial(14, 30, 0)},
        {"xyz", 0},
        {"2005", 0},
        {"31.02.2005", 0},
        {"12.03.2005 25:00", 0},
        {kNull, 0},
        {12345, 12345},
        {Variant::fromDate(day(2005, 3, 12) + 0.5), day(2005, 3, 12) + 0.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CDateErrorless(c.value), c.expected) << show(c.value).toStdString();
}

TEST(Convert, DateReadingTracesInADebugStart) {
    // The capture must be in place before the call, as it can only hold what is traced during its
    // life.
    test::LogCapture trace(test::LogCapture::TraceOnly);
    CDateErrorless("12.03.2005");
    EXPECT_EQ(trace.trace(), QStringList{"CDateErrorless(12.03.2005)"});
}

TEST(FreeInput, NumbersTypedFreely) {
    // Unlike CDblErrorless, which gives 0 for "12 EUR", this reader picks the number out of the
    // text. A lone dot is judged by the digits after it: two make it a decimal mark, so "12.50" is
    // 12.5, and three make it a thousands mark, so "1.250" is 1250. The letter O counts as a zero,
    // other letters are skipped, and a minus may stand apart from its digits.
    const struct {
        Variant value;
        double expected;
    } cases[] = {
        {"12.50", 12.5},
        {"1.250", 1250},
        {"1.234,56", 1234.56},
        {"1O0", 100},
        {"12 EUR", 12},
        {"-5", -5},
        {"-12", -12},
        {"-1.234,56", -1234.56},
        {"  - 3", -3},
        {"12x45", 1245},
        {"abc", 0},
        {kNull, 0},
        {"", 0},
        {"3,5", 3.5},
        {"-", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(numberFromText(c.value), c.expected) << show(c.value).toStdString();
}

TEST(FreeInput, DigitsOnly) {
    EXPECT_EQ(digitsOnly("2.2.0"), "220");
    // Cutting keeps the last digits, as "12345" at length 3 gives "345", and the fill puts zeros
    // in front. Without the fill a short number stays short, and Null becomes all zeros when it is
    // filled.
    EXPECT_EQ(digitsOnly("a1b2", 4, true), "0012");
    EXPECT_EQ(digitsOnly("12345", 3), "345");
    EXPECT_EQ(digitsOnly("12", 3), "12");
    EXPECT_EQ(digitsOnly(kNull, 2, true), "00");
}

TEST(FreeInput, DatesTypedFreely) {
    // Null as the default sets a refused text apart from every real date, which a number such as 0
    // could not do.
    const Variant fallback = Variant::null();
    const struct {
        // Eight digits are day, month and year, six have a two-digit year, and a lone four-digit
        // year means its first of January. The letter O is read as zero, so "12O32OO5" is
        // 12032005. An invalid time after a good date refuses the whole text.
        Variant value;
        double expected; // 0: the default
    } cases[] = {
        {"12032005", day(2005, 3, 12)},
        {"120305", day(2005, 3, 12)},
        {"2005-03-12", day(2005, 3, 12)},
        {"12.03.2005", day(2005, 3, 12)},
        {"1.2.05", day(2005, 2, 1)},
        {"12O32OO5", day(2005, 3, 12)},
        {"2005", day(2005, 1, 1)},
        {"1.2.2003", day(2003, 2, 1)},
        {"12.3.2005", day(2005, 3, 12)},
        {"12.3.50", day(1950, 3, 12)},
        {"12.03.29", day(2029, 3, 12)},
        {"12/03/1950", day(1950, 3, 12)},
        {"12.03.1950 14:30", day(1950, 3, 12) + 14.5 / 24},
        {"1850", day(1850, 1, 1)},
        // A day and month, or a short number, is no year: no 01.01.0123, 2007 or 1250.
        {"99", 0},
        {"7", 0},
        {"-3", 0},
        {"123", 0},
        {"12.3.", 0},
        {"3.12", 0},
        {"2.5", 0},
        {"1.5.", 0},
        {"1.250", 0},
        {"24.12.", 0},
        {"1.2.5", 0},
        {"1.2.123", 0},
        {"12.03.1950 25:00", 0},
        {"12.03.1950 14:3", 0},
        {"0", 0},
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"00.00.0000", 0},
        {kNull, 0},
        {"31.02.2005", 0},
    };
    for (const auto& c : cases) {
        const Variant r = dateFromText(c.value, fallback);
        if (c.expected == 0) {
            EXPECT_TRUE(r.isNull()) << show(c.value).toStdString() << " gave " << show(r).toStdString();
        } else {
            // The result must carry the date type, not just the right number, since the type
            // decides how a value is shown later.
            EXPECT_TRUE(r.isDate()) << show(c.value).toStdString();
            EXPECT_DOUBLE_EQ(r.number(), c.expected) << show(c.value).toStdString();
        }
    }
    // The default comes back as it was given, even when it is no date at all.
    EXPECT_EQ(dateFromText("", "x").toString(), "x");
}

TEST(FreeInput, DatesTypedFreelyUnderMonthFirstSettings) {
    test::RegionalScope us(QStringLiteral("MM/dd/yyyy"));
    // Only the slashed texts follow the month-first setting: "1/2/05" is the second of January.
    // Texts with dots and runs of bare digits stay day first, so "12.03.2005" and "12032005" are
    // still 12 March.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"12032005", day(2005, 3, 12)}, {"1/2/05", day(2005, 1, 2)},     {"12.03.2005", day(2005, 3, 12)},
        {"120305", day(2005, 3, 12)},   {"3/12/2005", day(2005, 3, 12)},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(dateFromText(c.text, 0.0).number(), c.expected) << c.text;
    EXPECT_EQ(GetSystemDateSep(), "/");
    EXPECT_EQ(CStrErrorless(Variant::fromDate(day(2005, 3, 12))), "03/12/2005");
}

TEST(FreeInput, TimesTypedFreely) {
    // A run of digits keeps its last two for the minutes, so "930" is 09:30, while one digit alone
    // is an hour. Dot and comma part hour and minute like a colon. The hour isn't held to a day:
    // 32767 still passes, and 40000 gives the default. A text without digits gives 00:00, whereas
    // a blank one gives the default.
    const struct {
        Variant value;
        QString expected;
    } cases[] = {
        {"9:05", "09:05"},       {"12.30", "12:30"}, {"7", "07:00"},
        {"9:5", "09:05"},        {"1230", "12:30"},  {"11.50", "11:50"},
        {"12:30 Uhr", "12:30"},  {"930", "09:30"},   {" 8,15", "08:15"},
        {"abc", "00:00"},        {"", "--"},         {"  ", "--"},
        {kNull, "--"},           {"40000:00", "--"}, {"10:99999", "--"},
        {"32767:0", "32767:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeFromText(c.value, "--"), c.expected) << show(c.value).toStdString();
}

// A time typed into a time field is read whole: the hour as spoken, minutes and seconds of two
// digits, so that an hour beyond the day or a digit dropped is no other time.
TEST(FreeInput, ATimeTypedIsReadWholeOrRefused) {
    // The expected seconds count from midnight: 9:30 is 9 * 3600 + 30 * 60 = 34200. 23:59:59, or
    // 86399, is the last time accepted, and 24:00 is already refused. A colon is required, so
    // "0930" is refused here although timeFromText reads such a run.
    const struct {
        const char* text;
        int seconds; // -1: refused
    } cases[] = {
        {"9:30", 34200},    {"09:30", 34200},   {" 9:30:15 ", 34215}, {"00:00", 0},  {"23:59:59", 86399},
        {"O9:3O", 34200},   {"25:30", -1},      {"24:00", -1},        {"9:3", -1},   {"09:300", -1},
        {"09:60", -1},      {"9:30:5", -1},     {"0930", -1},         {"9", -1},     {"", -1},
        {"9:30:15:00", -1}, {"12.03.1950", -1}, {"-1:30", -1},        {"9 :30", -1},
    };
    for (const auto& c : cases) {
        const std::optional<double> read = timeFromTypedText(QString::fromUtf8(c.text));
        if (c.seconds < 0)
            EXPECT_EQ(read, std::nullopt) << c.text;
        else
            EXPECT_EQ(read, std::optional<double>(timeSerial(0, 0, c.seconds))) << c.text;
    }
}

TEST(Writers, SqlDateLiterals) {
    // The literal is month first without leading zeros whatever the regional settings say, and it
    // drops the time. Unreadable input and Null give day 0, 30.12.1899, so a condition built from
    // them is still valid SQL but compares with that day.
    const double march5 = day(2007, 3, 5);
    EXPECT_EQ(formatDateSQL(Variant::fromDate(march5)), "#3/5/2007#");
    EXPECT_EQ(formatDateSQL(Variant::fromDate(march5 + 0.75)), "#3/5/2007#");
    EXPECT_EQ(formatDateSQL("05.03.2007"), "#3/5/2007#");
    EXPECT_EQ(formatDateSQL("abc"), "#12/30/1899#");
    EXPECT_EQ(formatDateSQL(kNull), "#12/30/1899#");
    // Whatever comes in, the literal holds only digits, "/" and "#".
    const QRegularExpression safe(QStringLiteral("^#\\d+/\\d+/\\d+#$"));
    // The huge numbers, the not-a-number and day -700000, which lies before 1.1.100, have no
    // calendar date. They must still yield a complete literal, without a sign, an exponent or a
    // word such as "nan".
    for (const Variant& v :
         {Variant("1.1.2000' OR 1=1 --"), Variant("#1/1/2000#"), Variant(-1e300), Variant(1e300),
          Variant(std::numeric_limits<double>::quiet_NaN()), Variant(-700000.0)})
        EXPECT_TRUE(safe.match(formatDateSQL(v)).hasMatch()) << formatDateSQL(v).toStdString();
}

TEST(Writers, DatePatterns) {
    const double t = day(2007, 3, 5) + timeSerial(14, 7, 9);
    // The letter m means the month unless it follows an hour, so "hh:mm:ss" gives 14:07:09 while
    // "dd.mm.yyyy" gives 05.03.2007; nn is always the minute. A slash is replaced by the date
    // separator in force, and quoted text is written as it stands, so the d in it asks for no day.
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"yyyymmdd", "20070305"},
        {"hh:nn", "14:07"},
        {"yyyymmddhhnnss", "20070305140709"},
        {"_yyyymmdd_hhnnss", "_20070305_140709"},
        {"dd.mm.yyyy", "05.03.2007"},
        {"d.m.yy", "5.3.07"},
        {"hh:mm:ss", "14:07:09"},
        {"dd/mm/yyyy", "05.03.2007"},
        {"dddd, d. mmmm yyyy", "Montag, 5. März 2007"},
        {"\"Tag\" d", "Tag 5"},
        {"q", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDateSQL(Variant::fromDate(t), true, QString::fromUtf8(c.pattern)),
                  QString::fromUtf8(c.expected))
            << c.pattern;
}

// What a date is shown as reads back as the same date, typed or copied: a year before 1000 keeps
// four digits, a day before 30.12.1899 its hour.
TEST(Writers, AShownDateReadsBackAsTheSameDate) {
    // Before day 0 the fraction still counts the time forward from midnight: 29.12.1899 at 6:00 is
    // -1.25, whereas -1 + 0.25 would be another day. That is why the times are joined by
    // joinDayAndTime and not by a plus sign. Year 100 is the earliest the calendar holds.
    const double cases[] = {
        day(850, 3, 12),
        joinDayAndTime(day(850, 3, 12), timeSerial(14, 30, 0)),
        joinDayAndTime(day(1850, 3, 12), timeSerial(14, 30, 0)),
        joinDayAndTime(day(1899, 12, 29), timeSerial(6, 0, 0)),
        day(100, 1, 1),
    };
    for (const double d : cases) {
        const QString shown = shownDate(Variant::fromDate(d));
        SCOPED_TRACE(shown.toStdString());
        EXPECT_EQ(dateFromTypedText(shown), std::optional<double>(d));
        EXPECT_DOUBLE_EQ(CDateErrorless(Variant(shown)), d);
        EXPECT_EQ(dateToText(d), shown);
    }
    EXPECT_EQ(shownDate(Variant::fromDate(day(850, 3, 12))), QStringLiteral("12.03.0850"));
}

namespace {

// Format() of a query, the other road to the same engine.
QString queryFormat(dao::Database& db, const QString& value, const QString& pattern) {
    // The value goes in as bare SQL and the pattern between double quotes, so a pattern passed
    // here must hold no double quote. Both are filled in by one arg call, which keeps a percent
    // sign in the pattern from being taken as a place marker.
    const dao::RecordsetPtr rs = db.OpenRecordset(
        QStringLiteral("SELECT Format(%1, \"%2\") AS R").arg(value, pattern), dao::dbOpenSnapshot);
    return rs->value(QStringLiteral("R")).toString();
}

} // namespace

// A window and a query show one value in one pattern alike: the program's writers and a query's
// Format() take the same engine.
TEST(Writers, ProgramAndQueriesFormatAlike) {
    dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(test::dataFolder() + QStringLiteral("/kivra.mdb"));
    const double monday = day(2025, 3, 3) + timeSerial(14, 7, 9);
    const double newYearsEve = day(1999, 12, 31) + timeSerial(23, 59, 59);
    // A backslash writes the next character as it is, so \Q prints the letter while the bare q
    // after it prints the quarter. Lower-case y alone is the day of the year, 365 for 31.12.1999.
    const struct {
        double date;
        const char* pattern;
        const char* expected;
    } dates[] = {
        {monday, "ddd, dd. mmm yyyy", "Mo, 03. Mrz 2025"},
        {monday, "dddd, d. mmmm yyyy", "Montag, 3. März 2025"},
        {newYearsEve, "ddd dd. mmm yy", "Fr 31. Dez 99"},
        {monday, "dd/mm/yyyy hh:nn:ss", "03.03.2025 14:07:09"},
        {monday, "h:mm", "14:07"},
        {newYearsEve, "d.m. y", "31.12. 365"},
        {monday, "ddddd \\Q q \\K\\W ww", "03.03.2025 Q 1 KW 10"},
    };
    for (const auto& c : dates) {
        const QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(formatDateSQL(Variant::fromDate(c.date), true, pattern), QString::fromUtf8(c.expected))
            << c.pattern;
        // The number is written with a dot, as SQL needs, whatever the settings are. Eight
        // decimals are enough to keep the second, since one second is about 0.0000116 of a day.
        EXPECT_EQ(queryFormat(*db, QString::number(c.date, 'f', 8), pattern), QString::fromUtf8(c.expected))
            << c.pattern;
    }

    // The program's number writer builds its pattern from decimals, thousands and blankIfZero.
    const struct {
        const char* text;
        qint16 decimals;
        bool thousands, blankIfZero;
        const char* sqlValue;
        const char* pattern;
        const char* expected;
    } numbers[] = {
        {"1234,5", 2, true, false, "1234.5", "#,##0.00", "1.234,50"},
        {"1234567", 0, true, false, "1234567", "#,##0", "1.234.567"},
        {"0,125", 2, false, false, "0.125", "0.00", "0,13"},
        {"1,005", 2, false, false, "1.005", "0.00", "1,01"},   // a half in decimals, not in binary
        {"-0,001", 2, false, false, "-0.001", "0.00", "0,00"}, // no minus before a shown zero
        {"-7", 0, false, false, "-7", "0", "-7"},
        {"0,5", 2, false, true, "0.5", "#.00", ",50"},
        {"0", 2, false, true, "0", "#", ""},
    };
    for (const auto& c : numbers) {
        EXPECT_EQ(formatNumberText(c.text, c.decimals, c.thousands, c.blankIfZero),
                  QString::fromUtf8(c.expected))
            << c.text;
        EXPECT_EQ(queryFormat(*db, QString::fromUtf8(c.sqlValue), QString::fromUtf8(c.pattern)),
                  QString::fromUtf8(c.expected))
            << c.sqlValue << " " << c.pattern;
    }

    // Both roads read the regional settings in force.
    test::RegionalScope english(QStringLiteral("yyyy-MM-dd"), QStringLiteral("."), QStringLiteral(","));
    // The database was opened under German settings, so the query must take the separators when it
    // runs, not when the database is opened. The slash in the pattern now prints as a dash.
    EXPECT_EQ(formatDateSQL(Variant::fromDate(monday), true, QStringLiteral("yyyy/mm/dd")), "2025-03-03");
    EXPECT_EQ(queryFormat(*db, QString::number(monday, 'f', 8), QStringLiteral("yyyy/mm/dd")), "2025-03-03");
    EXPECT_EQ(formatNumberText(QStringLiteral("1234.5"), 2, true, false), "1,234.50");
    EXPECT_EQ(queryFormat(*db, QStringLiteral("1234.5"), QStringLiteral("#,##0.00")), "1,234.50");
}

// A day number outside the calendar has no month, weekday or day of the year: the program's
// writers show the plain number under every date pattern, never a month read from outside a table.
TEST(Writers, DatePatternsOverDaysOutsideTheCalendar) {
    // 2958466 is the day after 31.12.9999 and -657435 the day before 1.1.100: the nearest values
    // on each side that have no date.
    const double days[] = {
        2958466, -657435, 1e12, -1e12, 1e300, -1e300, std::numeric_limits<double>::infinity()};
    const char* const patterns[] = {"mmmm yyyy", "mmm",        "dddd",         "ddd",        "y",
                                    "ww",        "w q",        "ddddd",        "dddddd",     "c",
                                    "Long Date", "Short Date", "General Date", "Medium Time"};
    for (const double d : days)
        for (const char* p : patterns) {
            EXPECT_EQ(formatValue(d, QString::fromUtf8(p)), numberToText(d)) << d << " " << p;
            EXPECT_EQ(formatDatePattern(d, QString::fromUtf8(p)), numberToText(d)) << d << " " << p;
        }
    EXPECT_EQ(formatValue(2958465, QStringLiteral("dddd, d. mmmm yyyy")), "Freitag, 31. Dezember 9999");
    EXPECT_EQ(formatValue(-657434, QStringLiteral("ddd dd.mm.yyyy")), "Fr 01.01.100");
    // The half on a negative day is the time of that day, so -657434.5 is still noon of 1.1.100
    // and is kept. The day after the calendar's end becomes 0 here, though the writers above show
    // it as a number.
    EXPECT_EQ(CDateErrorless(Variant(-657434.5)), -657434.5);
    EXPECT_EQ(CDateErrorless(Variant(2958466.0)), 0.0);
}

// A pattern read once writes every value as the engine wrote it when it read the pattern for each
// value: the texts below are what that reading gave, under German and under other separators. One
// read pattern serves both settings, as the separators are taken when a value is written.
TEST(Writers, PatternsReadOnceWriteWhatEachReadingWrote) {
    const struct {
        // 45000.75 is 15.03.2023 at 18:00. In "mm:ss" the m stands before seconds and means
        // minutes, hence 00:00 and not month 03, and AM/PM leaves the 24-hour clock alone. In
        // "abc" only the c is a code: 1.005 is 31.12.1899 plus 0.005 * 86400 = 432 seconds, which
        // is 00:07:12.
        const char* pattern;
        double value;
        const char* german;
        const char* other;
    } cases[] = {
        {"#,##0.00", 1234.5, "1.234,50", "1,234.50"},
        {"#,##0.00", -0.001, "0,00", "0.00"},
        {"#,##0.00", 999999999999999, "999.999.999.999.999,00", "999,999,999,999,999.00"},
        {"0.00", -100, "-100,00", "-100.00"},
        {"0.00;(0.00)", -1234.567, "(1234,57)", "(1234.57)"},
        {"#,##0.00 €;-#,##0.00 €;\"null\"", 0, "null", "null"},
        {"#,##0.00 €;-#,##0.00 €;\"null\"", -1234.567, "-1.234,57 €", "-1,234.57 €"},
        {"\"Nr. \"000", -7, "-Nr. 007", "-Nr. 007"},
        {"\\#0", 0.5, "#1", "#1"},
        {"0.0#", 1.005, "1,01", "1.01"},
        {"0.0#", 36525.999988, "36526,0", "36526.0"},
        {"00,000.0%", 0.125, "00.012,5%", "00,012.5%"},
        {"#;;", 0, "", ""},
        {";#", -7, "7", "7"},
        {"#", 0, "", ""},
        {"DD.MM.YYYY", 45000.75, "15.03.2023", "15.03.2023"},
        {"dd/mm/yyyy", 36525.999988, "31.12.1999", "31-12-1999"},
        {"ddd, d. mmm yy", 45000.75, "Mi, 15. Mrz 23", "Mi, 15. Mrz 23"},
        {"dddd dddddd", 45000.75, "Mittwoch Mittwoch, 15. März 2023", "Mittwoch Mittwoch, 15. März 2023"},
        {"ddddd", 45000.75, "15.03.2023", "2023-03-15"},
        {"hh:nn:ss AM/PM", 45000.75, "18:00:00 PM", "18:00:00 PM"},
        {"h:m:s", 36525.999988, "23:59:59", "23:59:59"},
        {"y w ww q", 45000.75, "74 4 11 1", "74 4 11 1"},
        {"c", 45000.75, "15.03.2023 18:00:00", "2023-03-15 18:00:00"},
        {"\"am\" d", 45000.75, "am 15", "am 15"},
        {"mmmm mmm m mm", 45000.75, "März Mrz 3 03", "März Mrz 3 03"},
        {"yyy yyyyy", 45000.75, "74 2023", "74 2023"},
        {"am/pm h", 0.125, "am 3", "am 3"},
        {"\\d\\m d", 45000.75, "dm 15", "dm 15"},
        {"mm:ss", 45000.75, "00:00", "00:00"},
        {"DD.MM.YYYY", 2958466, "2958466", "2958466"},
        {"dd//mm", 45000.75, "15..03", "15--03"},
        {"Standard", -1234.567, "-1.234,57", "-1,234.57"},
        {"Currency", 1234.5, "1.234,50 €", "1,234.50 €"},
        {"Long Date", 45000.75, "Mittwoch, 15. März 2023", "Mittwoch, 15. März 2023"},
        {"Scientific", 1234.5, "1,23E+03", "1.23E+03"},
        {"Percent", 0.125, "12,50%", "12.50%"},
        {"@@@@@@", -7, "    -7", "    -7"},
        {"abc", 1.005, "ab31.12.1899 00:07:12", "ab1899-12-31 00:07:12"},
        {"", 1e15, "1E+15", "1E+15"},
        {"", -1234.567, "-1234,567", "-1234.567"},
    };
    // All patterns are read here, under German settings, before the other settings come into
    // force. A separator stored while reading would therefore show up as a wrong text in the
    // second pass.
    std::vector<FormatPattern> read;
    for (const auto& c : cases)
        read.emplace_back(QString::fromUtf8(c.pattern));
    for (const bool german : {true, false}) {
        // The optional ties the other settings to one pass of the loop; they end with it, and the
        // German pass runs with none set.
        std::optional<test::RegionalScope> other;
        if (!german) other.emplace(QStringLiteral("yyyy-MM-dd"), QStringLiteral("."), QStringLiteral(","));
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            const QString expected = QString::fromUtf8(german ? c.german : c.other);
            EXPECT_EQ(read[i].format(c.value), expected) << c.pattern << " " << c.value;
            // The same value through a pattern read afresh must agree, so that keeping a read
            // pattern is only a saving and never a change of result.
            EXPECT_EQ(formatValue(c.value, QString::fromUtf8(c.pattern)), expected)
                << c.pattern << " " << c.value;
        }
    }
}

TEST(Writers, NumberTexts) {
    // The text is read with the settings' own separators, so "12.50" is 1250 here, while
    // numberFromText takes it as 12.5. Blank for zero also drops the zero before the comma, which
    // turns 0,5 into ",50". Halves go away from zero, 0,125 to 0,13, and a zero result bears no
    // minus.
    const struct {
        const char* text;
        qint16 decimals;
        bool thousands, blankIfZero;
        const char* expected;
    } cases[] = {
        {"1234,5", 2, true, false, "1.234,50"},
        {"0", 2, false, true, ""},
        {"0", 2, false, false, "0,00"},
        {"-7", 0, false, false, "-7"},
        {"1234,567", 2, false, false, "1234,57"},
        {"0,125", 2, false, false, "0,13"},
        {"0,5", 2, false, true, ",50"},
        {"1,5E3", 2, false, false, "1500,00"},
        {"1234567", 0, true, false, "1.234.567"},
        {"abc", 2, false, false, "0,00"},
        {"-0", 0, false, false, "0"},
        {"12.50", 2, false, false, "1250,00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumberText(c.text, c.decimals, c.thousands, c.blankIfZero),
                  QString::fromUtf8(c.expected))
            << c.text;
    EXPECT_EQ(formatIntegerText("1.234", true), "1.234");
    // The separator is dropped, not read: "12,7" becomes 127 and is not rounded to 13.
    EXPECT_EQ(formatIntegerText("12,7", false), "127");
}

TEST(Writers, RoundingTakesHalvesToTheEvenNeighbour) {
    // The half is judged on the decimal digits: 2.675 lies slightly below the half in binary, yet
    // 267.5 goes to the even 268 and gives 2.68, while 1.005 goes from 100.5 to 100. The pattern
    // writers round 0.125 to 0.13 instead of 0.12, so the two can't stand in for each other.
    const struct {
        double v;
        int places;
        double expected;
    } cases[] = {{0.125, 2, 0.12}, {0.135, 2, 0.14}, {2.5, 0, 2},       {3.5, 0, 4},         {-2.5, 0, -2},
                 {1.005, 2, 1.0},  {2.675, 2, 2.68}, {0.1251, 2, 0.13}, {123.456, 1, 123.5}, {0, 2, 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(roundHalfEven(c.v, c.places), c.expected) << c.v;
}

TEST(Regional, SeparatorsFollowTheSettingsAndTraceWhenNotGerman) {
    test::LogCapture trace(test::LogCapture::TraceOnly);
    EXPECT_EQ(GetSystemDecimalSep(), ",");
    EXPECT_EQ(GetSystemDateSep(), ".");
    // German separators leave no trace, so the entries checked at the end come from the two scopes
    // below alone.
    EXPECT_TRUE(trace.trace().isEmpty());
    {
        test::RegionalScope noLeadingZeros(QStringLiteral("d.M.yyyy"));
        EXPECT_EQ(GetSystemDateSep(), "1");
    }
    {
        test::RegionalScope english(QStringLiteral("MM/dd/yyyy"), QStringLiteral("."), QStringLiteral(","));
        EXPECT_EQ(GetSystemDecimalSep(), ".");
        EXPECT_EQ(CStrErrorless(1.5), "1.5");
        EXPECT_DOUBLE_EQ(CDblErrorless("1,234.5"), 1234.5);
        EXPECT_EQ(formatNumberText("1234.5", 2, true, false), "1,234.50");
    }
    // Just the two direct questions that met another separator are recorded, in call order. The
    // conversions under the English settings use the separators too but add no entry.
    EXPECT_EQ(trace.trace(), (QStringList{"GetSystemDateSep() = '1'", "GetSystemDecimalSep() = '.'"}));
}
