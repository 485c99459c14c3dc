// Text compares and sorts as the old engine did: case-insensitive, German order, and its LIKE.

#include "support/DbFixture.h"

#include "platform/dao/JetSql.h"

#include <QStringList>

using namespace kivra;
using kivra::test::DaoTest;

// The list doubles as input and expected result. It puts near-equal words side by side: "Strasse"
// comes before "Straße" although ß counts as ss, and both come before "Strassen", because the
// longer word outweighs the difference between ß and ss.
TEST(GermanCollation, OrdersAGermanWordList) {
    // Umlauts sort with their base letter (after it when all else is equal), ß as ss, case never
    // decides.
    const QStringList expected = {"Abend",   "abends", "Äbte",     "ähnlich", "Apfel",  "Arger",    "Ärger",
                                  "Bär",     "Masse",  "Maße",     "Muller",  "Müller", "Müllerin", "Mutter",
                                  "Strasse", "Straße", "Strassen", "zu",      "Zucker", "Zürich"};
    QStringList shuffled = expected;
    // Reversing first makes ties visible. A stable sort leaves words that compare equal in their
    // incoming order, so if "Masse" and "Maße" compared as 0 they would come out swapped and the
    // lists would differ.
    std::reverse(shuffled.begin(), shuffled.end());
    std::stable_sort(shuffled.begin(), shuffled.end(),
                     [](const QString& a, const QString& b) { return dao::compareGerman(a, b) < 0; });
    EXPECT_EQ(shuffled, expected);
    // Words differing only in case must give exactly 0, beyond ASCII too, while an umlaut against
    // its base letter must not.
    EXPECT_EQ(dao::compareGerman(QStringLiteral("MÜLLER"), QStringLiteral("müller")), 0);
    EXPECT_EQ(dao::compareGerman(QStringLiteral("ÉCOLE"), QStringLiteral("école")), 0);
    EXPECT_LT(dao::compareGerman(QStringLiteral("Muller"), QStringLiteral("Müller")), 0);
}

// Of the eight names three are spellings of müller. "Abel" and "Äbel" stay two different names, so
// equality ignores case but not umlauts.
TEST_F(DaoTest, TextColumnsCompareSortGroupAndUniteCaseInsensitively) {
    const QStringList names = {"müller", "Zander", "Müller", "MÜLLER", "Abel", "Äbel", "Özil", "Otto"};
    int key = 1;
    for (const QString& n : names)
        addPerson(key++, n);

    // The three spellings tie on NAME, so KEY settles their order: keys 1, 3 and 4 give müller,
    // Müller, MÜLLER.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT NAME FROM PERSONEN ORDER BY NAME, KEY"),
                                dao::dbOpenSnapshot);
    QStringList sorted;
    for (; !rs->isEOF(); rs->MoveNext())
        sorted << rs->value(QStringLiteral("NAME")).toString();
    EXPECT_EQ(sorted, QStringList({"Abel", "Äbel", "müller", "Müller", "MÜLLER", "Otto", "Özil", "Zander"}));

    EXPECT_EQ(
        db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE NAME = 'MüLLeR'"))->RecordCount(), 3);
    EXPECT_EQ(
        db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE NAME <> 'müller'"))->RecordCount(), 5);
    // Eight rows less the two repeated spellings of müller leave six names.
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("SELECT DISTINCT NAME FROM PERSONEN"))->RecordCount(), 6);
    auto grouped = db->OpenRecordset(
        QStringLiteral("SELECT NAME, COUNT(*) AS N FROM PERSONEN GROUP BY NAME HAVING COUNT(*) > 1"));
    ASSERT_EQ(grouped->RecordCount(), 1);
    EXPECT_EQ(grouped->value(QStringLiteral("N")).toLong(), 3);
    // Keys 1 and 2 give müller and Zander; key 4 gives MÜLLER, which UNION merges with müller,
    // leaving two rows.
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("SELECT NAME FROM PERSONEN WHERE KEY < 3 UNION "
                                               "SELECT NAME FROM PERSONEN WHERE KEY = 4"))
                  ->RecordCount(),
              2);
    // A comparison of two expressions compares as text columns do, too.
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE UCase(NAME) = 'müller'"))
                  ->RecordCount(),
              3);
}

namespace {
struct LikeCase {
    const char* text;
    const char* pattern;
    bool matches;
};
// A pattern has to cover the whole text, so "*e" fails on "Müller". "?" takes one character, hence
// no match for "Mueller". Brackets turn a wildcard into a plain character, and a bracket left open
// stands for itself. Unlike in sorting, ß does not equal ss here.
const LikeCase kLikes[] = {
    {"Müller", "Mü*", true},
    {"MÜLLER", "mü*", true},
    {"Muller", "Mü*", false},
    {"Müller", "M?ller", true},
    {"Mueller", "M?ller", false},
    {"Müller", "*LL*", true},
    {"Müller", "*er", true},
    {"Müller", "*e", false},
    {"Haus 12", "Haus ##", true},
    {"Haus 1a", "Haus ##", false},
    {"Bach", "[a-c]*", true},
    {"dach", "[a-c]*", false},
    {"Dach", "[!a-c]*", true},
    {"Bach", "[!a-c]*", false},
    {"a*b", "a[*]b", true},
    {"axb", "a[*]b", false},
    {"a?b", "a[?]b", true},
    {"#1", "[#]#", true},
    {"", "*", true},
    {"", "?", false},
    {"Straße", "STRASSE", false},
    {"Straße", "straße", true},
    {"x[y", "x[y", true},
    {"abcabc", "*abc", true},
};
} // namespace

TEST(JetLike, MatchesTheEnginesPatterns) {
    for (const LikeCase& c : kLikes)
        EXPECT_EQ(dao::jetLike(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.matches)
            << c.text << " LIKE " << c.pattern;
}

TEST_F(DaoTest, LikeInStatementsIsTheEnginesLike) {
    addPerson(1, QStringLiteral("Müller"));
    addPerson(2, QStringLiteral("MÜLLERS"));
    addPerson(3, QStringLiteral("Muller"));
    addPerson(4, QStringLiteral("Meier"));
    EXPECT_EQ(
        db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE NAME LIKE 'mü*'"))->RecordCount(), 2);
    // Müller, MÜLLERS and Muller have a second letter other than e and match the pattern, so NOT
    // LIKE leaves Meier.
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE NAME NOT LIKE 'M[!e]*'"))
                  ->RecordCount(),
              1);
    // The percent sign is an ordinary character in this LIKE, not the wildcard of standard SQL, so
    // none of the four names matches.
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE NAME LIKE '%'"))->RecordCount(),
              0);
}
