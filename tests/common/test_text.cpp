/*
 * These tests fix the exact results of the text, date, amount and scrambling helpers, mostly as
 * tables of inputs and expected outputs run through one loop. Several rows exist for an edge:
 * empty input, a wrong-case keyword, a tie in rounding, a result too large to hold. The message
 * loop tests share a counter object that must be created before the helper is called, since it
 * counts only deliveries made during its own lifetime.
 */
#include "common/comText.h"
#include "platform/variant/comCodepage.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEvent>
#include <QMap>
#include <QObject>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

// Counts turns of the message loop: it keeps one event posted to itself and counts each delivery.
class TurnCounter : public QObject {
public:
    // The first post starts the chain; without it no event would ever arrive to trigger the next
    // one.
    TurnCounter() { post(); }
    int turns = 0;
    // Qt leaves an event posted during delivery for the next pass, so reposting here adds one
    // count per pass instead of looping without end.
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++turns;
        post();
        return true;
    }

private:
    // Qt takes ownership of the posted event, so it must come from the heap. One event is still
    // pending when a counter goes out of scope; the QObject destructor discards it.
    void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
};

// The lambda holds its own copy of the map, so the lookup stays valid after a temporary passed by
// the caller is gone.
FieldLookup recordOf(const QMap<QString, Variant>& fields) {
    return [fields](const QString& name) -> std::optional<Variant> {
        // An unknown name gives no value at all, while a known field may hold a null Variant. The
        // placeholder tests rely on the difference: the first leaves the placeholder standing, the
        // second empties it.
        if (!fields.contains(name)) return std::nullopt;
        return fields.value(name);
    };
}

// Returned as a double so that a case can add a time of day as a fraction, such as + 0.5 for noon.
double day(int y, int m, int d) {
    return dateSerial(y, m, d);
}

} // namespace

// "aaaa" holds two separate matches of "aa" and becomes "aa"; scanning the result again would
// shrink it to "a". With "x" to "xx" a rescan would never finish. An empty search text changes
// nothing.
TEST(Text, ReplaceIsExactLeftToRightWithoutRescanning) {
    const struct {
        const char *text, *find, *with, *expected;
    } cases[] = {
        {"aaaa", "aa", "a", "aa"}, {"aba", "a", "aa", "aabaa"}, {"abc", "", "x", "abc"},
        {"abc", "x", "y", "abc"},  {"Abc", "a", "x", "Abc"},    {"a.b.c", ".", "", "abc"},
        {"", "a", "b", ""},        {"xx", "x", "xx", "xxxx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replace(c.text, c.find, c.with), QString::fromUtf8(c.expected)) << c.text;
}

// A text helper leaves the event loop to the running command's one turn, however often it
// searches.
TEST(Text, ReplaceGivesTheMessageLoopNoTurn) {
    for (const char* text : {"aaaa", "abc"}) {
        TurnCounter counter;
        EXPECT_EQ(replace(text, "a", QStringLiteral("b")).count(QLatin1Char('a')), 0);
        EXPECT_EQ(counter.turns, 0) << text;
    }
}

// Ties go to the even count: 250 ms is 2.5 slices and takes 2 turns, 350 ms is 3.5 and takes 4. A
// pause can therefore be shorter or longer than asked. Below one slice, 50 ms still gets one turn
// of its own length, and zero or negative values get none.
TEST(Text, WaitSlicesPausesIntoHundredMillisecondTurns) {
    const struct {
        int ms, turns, minimumMs;
    } cases[] = {{250, 2, 200}, {350, 4, 400}, {50, 1, 50}, {100, 1, 100}, {0, 0, 0}, {-5, 0, 0}};
    for (const auto& c : cases) {
        TurnCounter counter;
        QElapsedTimer timer;
        timer.start();
        Wait(c.ms);
        EXPECT_EQ(counter.turns, c.turns) << c.ms;
        // Only a lower bound is checked, because a loaded machine can stretch a pause.
        EXPECT_GE(timer.elapsed(), c.minimumMs) << c.ms;
    }
}

// Slot 0 keeps its "?", and the parts lose their surrounding blanks.
TEST(Text, SplitTextFillsPartsFromIndexOne) {
    QList<QString> parts(4, QStringLiteral("?"));
    EXPECT_EQ(splitText("a; b ;c", parts, ";"), "");
    EXPECT_EQ(parts, (QList<QString>{"?", "a", "b", "c"}));

    // Three slots leave room for two parts, so the unsplit remainder "c" is returned. Slot 0 is a
    // null QString here, which compares equal to "".
    QList<QString> two(3);
    EXPECT_EQ(splitText("a; b ;c", two, ";"), "c");
    EXPECT_EQ(two, (QList<QString>{"", "a", "b"}));

    // Without a separator in the text the whole of it lands in slot 1 with its blanks kept, and
    // the unused slots are cleared.
    QList<QString> rest(4, QStringLiteral("?"));
    EXPECT_EQ(splitText(" abc ", rest, ";"), "");
    EXPECT_EQ(rest, (QList<QString>{"?", " abc ", "", ""}));

    // An empty separator splits nothing: the text comes back whole, yet the slots from 1 on are
    // still cleared.
    QList<QString> none(3, QStringLiteral("?"));
    EXPECT_EQ(splitText("a;b", none, ""), "a;b");
    EXPECT_EQ(none, (QList<QString>{"?", "", ""}));
}

TEST(Text, ContainsAnyChar) {
    EXPECT_TRUE(containsAnyChar("abc", "xyc"));
    EXPECT_FALSE(containsAnyChar("abc", "XYC"));
    EXPECT_FALSE(containsAnyChar("abc", ""));
}

TEST(Text, PlaceholdersFromTheVariableTable) {
    // NAME appears twice and the first entry wins. Names match by exact case, and an empty value
    // removes the placeholder.
    const QList<TemplateVariable> vars = {{"NAME", "Meier"}, {"LEER", ""}, {"NAME", "Schulz"}};
    EXPECT_EQ(replacePlaceholders("Herr <NAME>", vars), "Herr Meier");
    EXPECT_EQ(replacePlaceholders("Herr <name>", vars), "Herr <name>");
    EXPECT_EQ(replacePlaceholders("[<LEER>]", vars), "[]");
    EXPECT_EQ(replacePlaceholders("ohne", {}), "ohne");
}

TEST(Text, FieldPlaceholdersFillEveryFieldInOnePass) {
    // With the prefix "P", <PORT> looks up ORT. <PPLZ> asks for PLZ, which the record lacks, and
    // <ORT> has no prefix, so both stay.
    const FieldLookup ort = recordOf({{"ORT", "Bonn"}});
    EXPECT_EQ(replaceFieldPlaceholders("Wohnort: <PORT>", ort, "P"), "Wohnort: Bonn");
    EXPECT_EQ(replaceFieldPlaceholders("<PORT> <PPLZ> <PORT>", ort, "P"), "Bonn <PPLZ> Bonn");
    EXPECT_EQ(replaceFieldPlaceholders("<ORT>", ort, "P"), "<ORT>");

    // A row template of a small record: every field is filled, markup and other names stay, and
    // a value that looks like a placeholder is never filled itself.
    const FieldLookup person = recordOf({{"NAME", "<ORT>"}, {"ORT", "Bonn"}});
    EXPECT_EQ(replaceFieldPlaceholders("<tr><td><NAME></td><td><ORT></td><td><PLZ></td></tr>", person, ""),
              "<tr><td><ORT></td><td>Bonn</td><td><PLZ></td></tr>");
    // The first "<" opens no known name, so it is kept and the match starts at the second; the
    // unclosed "<ORT" at the end stays too.
    EXPECT_EQ(replaceFieldPlaceholders("a <<ORT> b <ORT", person, ""), "a <Bonn b <ORT");
    const FieldLookup empty = recordOf({{"ORT", Variant::null()}});
    EXPECT_EQ(replaceFieldPlaceholders("[<ORT>]", empty, ""), "[]");
}

TEST(Text, TransliterationTables) {
    EXPECT_EQ(transliterateText(u"Grüße aus Köln"_qs), "Gruesse aus Koeln");
    EXPECT_EQ(transliterateText(u"ÄÖÜ àéôú ÁÈÔÛ ø"_qs), "AeOeUe aeou AEOU o");
    EXPECT_EQ(transliterateText(u"Ø ç ñ ë"_qs), u"Ø ç ñ ë"_qs);
    // "m²" as a unit turns into "qm", whereas the "²" after another letter in the next case
    // becomes a plain 2.
    EXPECT_EQ(transliteratePrintText(u"120 m² zu 5 €"_qs), "120 qm zu 5 EUR");
    EXPECT_EQ(transliteratePrintText(u"x² für Bäume"_qs), "x2 fuer Baeume");
    // The bytes become Windows-1252 characters first, so the helper maps characters, not raw
    // bytes: \x84 arrives as „ and leaves as ä.
    EXPECT_EQ(oemToAnsiUmlauts(fromWindows1252("\x84\x94\x81\x8E\x99\x9A\xE1 ok")), u"äöüÄÖÜß ok"_qs);
}

TEST(Text, DateKeywords) {
    // Quartalsbeginn drops the time of day, while Jahresanfang and Monatsende carry it over. An
    // unknown or wrongly cased keyword returns the date unchanged, as does Alter for zero or a
    // negative date.
    const struct {
        const char* keyword;
        double date, expected;
    } cases[] = {
        {"Quartalsbeginn", day(2007, 5, 15) + 0.5, day(2007, 4, 1)},
        {"Quartalsbeginn", day(2007, 12, 31), day(2007, 10, 1)},
        {"Halbjahr", day(2007, 5, 15), day(2007, 1, 1)},
        {"Halbjahr", day(2007, 7, 1), day(2007, 7, 1)},
        {"Jahresanfang", day(2007, 5, 15) + 0.25, day(2007, 1, 1) + 0.25},
        {"Jahresende", day(2007, 5, 15), day(2007, 12, 31)},
        {"Monatsende", day(2008, 2, 10), day(2008, 2, 29)},
        {"Monatsende", day(2007, 2, 10) + 0.5, day(2007, 2, 28) + 0.5},
        {"Monatsanfang", day(2008, 3, 1), day(2008, 3, 1)},
        {"monatsende", day(2008, 2, 10), day(2008, 2, 10)},
        {"Unbekannt", 12.5, 12.5},
        {"Alter", 0, 0},
        {"Alter", -3, -3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(dateKeywordFunction(c.keyword, c.date), c.expected) << c.keyword;
    // Alter is the plain difference of the years: a birthday on 31 December counts from 1 January.
    EXPECT_EQ(dateKeywordFunction("Alter", day(1950, 12, 31)), QDate::currentDate().year() - 1950);
}

// Sums and products keep every digit of their amounts, as decimals; the tax keywords round each
// pair to its places. A result beyond what a decimal holds is none, never another number.
TEST(Text, AmountKeywords) {
    const Variant missing = Variant::missing();
    const QString nines38(38, QLatin1Char('9'));
    // Arguments of the tax keywords come in pairs of amount and rate: Prozent gives 100 * 19 % +
    // 200 * 7 % = 33. A missing rate adds nothing, and a rate of -100, which would make the net
    // divisor zero, gives 0 for its pair only. Nettobetrag is 100 / 1.19 = 84.03; the seventh
    // argument 0 in the Netto row rounds that to 84.
    const struct {
        const char* keyword;
        QList<Variant> args;
        const char* expected; // C notation; null: none
    } cases[] = {
        {"Summe", {0.125, 1}, "1.125"},
        {"Summe", {0.1, 0.2}, "0.3"},
        {"Summe", {"0,7", "0,1"}, "0.8"},
        {"Summe", {"1.250,505", "0,001"}, "1250.506"},
        {"Summe", {"12345678901234567890", "0"}, "12345678901234567890"},
        {"Summe", {nines38, "0,5"}, nullptr},
        {"Summe", {nines38, "1"}, nullptr},
        {"Addiere", {"0,125", "1,5", 2, 3}, "6.625"},
        {"Produkt", {1.5, 2}, "3"},
        {"Produkt", {"0,1", "0,3"}, "0.03"},
        {"Produkt", {"12345678901234567890", "12345678901234567890"}, nullptr},
        {"Multipliziere", {0.125, 100}, "12.5"},
        {"Brutto", {100, 19}, "119"},
        {"Netto", {119, 19}, "100"},
        {"Nettobetrag", {100, 19}, "84.03"},
        {"MwStBetrag", {119, 19}, "19"},
        {"MwStBetrag", {119, 0}, "0"},
        {"Steuer", {200, 7}, "14"},
        {"Steuer", {"2,675", 100}, "2.68"},
        {"Prozent", {100, 19, 200, 7}, "33"},
        {"MwSt", {100, 19, 200, missing, 50, 10}, "24"},
        {"Netto", {100, 19, missing, missing, missing, missing, 0}, "84"},
        {"Netto", {100, -100}, "0"},
        {"Netto", {100, -100, 119, 19}, "100"},
        {"Steuer", {200}, "0"},
        {"Steuer", {}, "0"},
        {"Summe", {}, "0"},
        {"summe", {1, 2}, "0"},
    };
    for (const auto& c : cases) {
        // value(0) yields a default Variant for the rows without arguments, where indexing would
        // be out of range.
        SCOPED_TRACE(std::string(c.keyword) + " " + c.args.value(0).toString().toStdString());
        const std::optional<ExactDecimal> result = amountKeywordFunction(c.keyword, c.args);
        EXPECT_EQ(result ? result->cText() : QStringLiteral("<keine>"),
                  c.expected ? QLatin1String(c.expected) : QLatin1String("<keine>"));
    }
}

TEST(Text, ScrambleTextDoublesTheLengthAndDecodesBack) {
    const QString source = QStringLiteral("20070305140709") + QChar(0xFF) + QStringLiteral("ä");
    const QString a = scrambleText(source);
    const QString b = scrambleText(source);
    // Equal sources give different results, so scrambled texts can't be compared to tell whether
    // their sources match.
    EXPECT_NE(a, b);
    for (const QString& s : {a, b}) {
        // Must hold before decoding, which reads two bytes for each source character.
        ASSERT_EQ(s.size(), 2 * source.size());
        EXPECT_FALSE(s.contains(QChar(0)));
        // Each pair is (k ^ r, r ^ c) with k the running key: undoing it gives the text back.
        const QByteArray bytes = toWindows1252(s);
        QByteArray decoded;
        // The key starts at 0, so the first byte is r itself: bytes 0x41, 0x73 give r = 0x41 and
        // 0x73 ^ 0x41 = 0x32, the "2" that opens the source. The next pair then uses 0x41 as its
        // key.
        int k = 0;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            // The cast keeps bytes above 0x7F from turning negative where char is signed.
            const int first = static_cast<unsigned char>(bytes[i]);
            const int r = first ^ k;
            decoded.append(static_cast<char>(static_cast<unsigned char>(bytes[i + 1]) ^ r));
            k = first;
        }
        EXPECT_EQ(fromWindows1252(decoded), source);
    }
    EXPECT_EQ(scrambleText(""), "");
}
