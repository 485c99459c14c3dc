// The Jet dialect: statements as the program writes them, what SQLite receives, and what the
// engine's functions give.

#include "support/DbFixture.h"

#include "platform/dao/JetFunctions.h"
#include "platform/dao/JetSql.h"
#include "platform/variant/comClock.h"
#include "support/FuzzSupport.h"

#include <limits>
#include <sqlite3.h>

using namespace kivra;
using kivra::test::daoErrorOf;
using kivra::test::DaoTest;

namespace {

// One row of the translation table: a statement and the exact text expected from the translator.
// The comparison is of whole strings, so blanks, letter case and quoting in the second field
// matter as much as the meaning.
struct Translation {
    const char* jet;
    const char* sqlite;
};

// Dates are read month first unless the year leads: #3/12/2005# and #2005-03-12# are both 12
// March, day 38423, and 10:30 adds 0.4375. In a prefix LIKE the upper bound is the folded prefix
// with its last letter raised by one: 'Mü' ends below 'mv', and 'Groß' folds to 'gross' and ends
// below 'grost'. The part >= X'' admits blobs, which SQLite sorts after every text. SQLite takes
// LIMIT only at the end of a compound select, so a member with its own TOP is wrapped in SELECT *
// FROM (...).
const Translation kTranslations[] = {
    {"SELECT * FROM [PERSONEN] WHERE [NAME]='A'",
     R"(SELECT * FROM "PERSONEN" WHERE "NAME"='A' COLLATE GERMAN)"},
    {"SELECT * FROM X WHERE D = #3/12/2005#", "SELECT * FROM X WHERE D = 38423"},
    {"SELECT * FROM X WHERE D >= #3/12/2005 10:30:00#", "SELECT * FROM X WHERE D >= 38423.4375"},
    {"SELECT * FROM X WHERE D < #2005-03-12#", "SELECT * FROM X WHERE D < 38423"},
    {"SELECT NAME & ', ' & VORNAME AS N FROM P",
     "SELECT jet_concat(jet_concat(NAME, ', '), VORNAME) AS N FROM P"},
    {"SELECT A + B & C FROM P", "SELECT jet_concat((A + B), C) FROM P"},
    {R"(SELECT * FROM P WHERE NAME = "O'Neil")", "SELECT * FROM P WHERE NAME = 'O''Neil' COLLATE GERMAN"},
    {"UPDATE P SET KIVRAUM = True WHERE X = No", "UPDATE P SET KIVRAUM = -1 WHERE X = 0"},
    {"SELECT DISTINCTROW NAME FROM P", "SELECT NAME FROM P"},
    {"SELECT TOP 5 * FROM P ORDER BY NAME", "SELECT * FROM P ORDER BY NAME LIMIT 5"},
    {"(SELECT A FROM X) UNION (SELECT B FROM Y) ORDER BY 1",
     "SELECT A FROM X UNION SELECT B FROM Y ORDER BY 1"},
    // A UNION right after the closing parenthesis keeps a blank before it.
    {"(SELECT A FROM X WHERE K=1)UNION (SELECT B FROM Y WHERE K=2)UNION (SELECT C FROM Z)",
     "SELECT A FROM X WHERE K=1 UNION SELECT B FROM Y WHERE K=2 UNION SELECT C FROM Z"},
    {"SELECT TOP 2 A FROM X UNION SELECT B FROM Y",
     "SELECT * FROM (SELECT A FROM X LIMIT 2) UNION SELECT B FROM Y"},
    {"SELECT A Mod 3, A \\ 2, A ^ 2 FROM X", "SELECT jet_mod(A, 3), jet_idiv(A, 2), jet_pow(A, 2) FROM X"},
    {"DELETE * FROM P WHERE KEY=1", "DELETE FROM P WHERE KEY=1"},
    {"DELETE P.* FROM P", "DELETE FROM P"},
    {"SELECT * FROM P WHERE IsNull(VKEY)", "SELECT * FROM P WHERE jet_isnull(VKEY)"},
    {"SELECT P!NAME FROM P", "SELECT P.NAME FROM P"},
    // A prefix of letters gets the span of the German order its matches lie in, for an index.
    {"SELECT * FROM P WHERE [NAME] Like \"Mü*\"",
     R"(SELECT * FROM P WHERE ("NAME" Like 'Mü*' AND ("NAME" >= 'Mü' COLLATE GERMAN AND "NAME" < 'mv' )"
     R"(COLLATE GERMAN OR "NAME" >= X'')))"},
    {"SELECT * FROM P WHERE NOT P!NAME LIKE 'Groß*' ORDER BY NAME",
     "SELECT * FROM P WHERE NOT (P.NAME LIKE 'Groß*' AND (P.NAME >= 'Groß' COLLATE GERMAN AND P.NAME < "
     "'grost' "
     "COLLATE GERMAN OR P.NAME >= X'')) ORDER BY NAME"},
    // Where the LIKE's operands would bind otherwise, or no span holds its matches, it stays alone.
    {"SELECT * FROM P WHERE X BETWEEN 1 AND NAME LIKE 'A*'",
     "SELECT * FROM P WHERE X BETWEEN 1 AND NAME LIKE 'A*'"},
    {"SELECT * FROM P WHERE X = NAME LIKE 'A*'", "SELECT * FROM P WHERE X = NAME LIKE 'A*'"},
    {"SELECT * FROM P WHERE X IS NOT NAME LIKE 'A*'", "SELECT * FROM P WHERE X IS NOT NAME LIKE 'A*'"},
    {"SELECT * FROM P WHERE NAME LIKE 'A*' < 1", "SELECT * FROM P WHERE NAME LIKE 'A*' COLLATE GERMAN < 1"},
    {"SELECT * FROM P WHERE NAME LIKE 'A*' & 'b'", "SELECT * FROM P WHERE NAME LIKE jet_concat('A*', 'b')"},
    {"SELECT * FROM P WHERE UCase(NAME) LIKE 'A*'", "SELECT * FROM P WHERE UCase(NAME) LIKE 'A*'"},
    {"SELECT * FROM P WHERE NAME NOT LIKE 'A*'", "SELECT * FROM P WHERE NAME NOT LIKE 'A*'"},
    {"SELECT * FROM P WHERE NAME LIKE 'In*'", "SELECT * FROM P WHERE NAME LIKE 'In*'"},
    {"SELECT * FROM P WHERE NAME LIKE 'Zz*'", "SELECT * FROM P WHERE NAME LIKE 'Zz*'"},
    {"SELECT * FROM P WHERE KEY = ?", "SELECT * FROM P WHERE KEY = ?"},
    {"SELECT [Select], [From] FROM RELATIONEN", R"(SELECT "Select", "From" FROM RELATIONEN)"},
    // A member with its own TOP or ORDER BY stays a subquery, before or after its UNION.
    {"(SELECT TOP 1 K FROM T) UNION SELECT K FROM T",
     "SELECT * FROM (SELECT K FROM T LIMIT 1) UNION SELECT K FROM T"},
    {"SELECT K FROM T UNION (SELECT K FROM T ORDER BY K)",
     "SELECT K FROM T UNION SELECT * FROM (SELECT K FROM T ORDER BY K)"},
    {"(SELECT TOP 1 K FROM T) UNION ALL (SELECT TOP 2 K FROM T)",
     "SELECT * FROM (SELECT K FROM T LIMIT 1) UNION ALL SELECT * FROM (SELECT K FROM T LIMIT 2)"},
    // Jet's own WITH is no common table expression.
    {"SELECT * FROM P WITH OWNERACCESS OPTION", "SELECT * FROM P WITH OWNERACCESS OPTION"},
};

} // namespace

TEST(JetSql, TranslatesTheDialect) {
    // The left side is a std::string, so this compares characters and not pointers. A mismatch
    // does not stop the loop, and the streamed statement tells which row failed.
    for (const Translation& t : kTranslations)
        EXPECT_EQ(dao::translateJetSql(QString::fromUtf8(t.jet)).toStdString(), t.sqlite) << t.jet;
}

// Covers text left open, unbalanced parentheses, a date with month 13 and day 45, and TOP with
// PERCENT. WITH is tried at the start, in lower case, before a bracketed name, inside parentheses
// and after INSERT, because a check of the first word alone would let the last two through. The
// trailing WITH OWNERACCESS OPTION in the table above must still pass.
TEST(JetSql, UnreadableTextIsASyntaxError) {
    for (const char* bad :
         {"SELECT 'open", "SELECT [open", "SELECT (1", "SELECT 1)", "SELECT #13/45/2005#",
          "SELECT TOP 10 PERCENT * FROM P",
          // Jet has no WITH: a recursive one would never end.
          "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r",
          "with x AS (SELECT 1) SELECT * FROM x", "WITH [x](a) AS (SELECT 1) SELECT a FROM x",
          "SELECT * FROM (WITH x AS (SELECT 1) SELECT * FROM x)",
          "INSERT INTO P (KEY) WITH x AS (SELECT 1) SELECT * FROM x"})
        EXPECT_EQ(daoErrorOf([&] { dao::translateJetSql(QString::fromUtf8(bad)); }), dao::err::SyntaxError)
            << bad;
}

// Shapes around a parenthesised member with its own TOP or ORDER BY: each translation ends, with
// a text or a syntax error.
TEST(JetSql, UnionMemberRewritesEnd) {
    // Well-formed and broken shapes are mixed on purpose: doubled parentheses, a member within a
    // member, a missing side, UNION twice, a bare TOP and a semicolon before UNION. What each one
    // translates to is not checked here; the exact texts for the regular shapes are in
    // kTranslations.
    const char* shapes[] = {
        "(SELECT TOP 1 K FROM T) UNION SELECT K FROM T",
        "((SELECT TOP 1 K FROM T)) UNION SELECT K FROM T",
        "(SELECT TOP 1 K FROM T ORDER BY K) UNION (SELECT K FROM T) UNION (SELECT TOP 1 K FROM T)",
        "((SELECT K FROM T) UNION (SELECT TOP 1 K FROM T)) UNION SELECT K FROM T",
        "(SELECT TOP 1 K FROM (SELECT TOP 1 K FROM T) UNION SELECT K FROM T) UNION SELECT K FROM T",
        "SELECT TOP 1 K FROM T UNION (SELECT TOP 1 K FROM T) UNION SELECT TOP 1 K FROM T",
        "(SELECT K FROM T LIMIT 1) UNION ALL (SELECT K FROM T ORDER BY K) UNION ALL SELECT 1",
        "(SELECT TOP 1 K FROM T) UNION",
        "UNION (SELECT TOP 1 K FROM T)",
        "(SELECT TOP 1 K FROM T) UNION UNION (SELECT TOP 1 K FROM T)",
        "(SELECT TOP 1 K FROM T) (SELECT TOP 1 K FROM T) UNION SELECT K",
        "(SELECT TOP 1 K FROM T) UNION SELECT TOP",
        "(SELECT TOP) UNION (SELECT ORDER)",
        "(SELECT TOP 1 K FROM T); UNION SELECT K FROM T",
    };
    // The time bound is the real subject of this test: a rewrite that kept finding its own output
    // to rewrite would otherwise hang the run instead of failing it.
    test::Watchdog watchdog(std::chrono::seconds(5));
    for (const char* shape : shapes) {
        const QString sql = QString::fromUtf8(shape);
        watchdog.run(sql, [&] {
            // daoErrorOf gives 0 when nothing is thrown, so 0 stands for a finished translation.
            // Another DaoError number fails the check, and the shape and number are printed.
            const int error = daoErrorOf([&] { dao::translateJetSql(sql); });
            EXPECT_TRUE(error == 0 || error == dao::err::SyntaxError) << shape << ": " << error;
        });
    }
}

// Text nested beyond what the translator follows is refused with 3360 instead of overflowing
// the stack; ordinary depths still translate.
TEST(JetSql, DeepTextIsTooComplexNotACrash) {
    // Builds n opening parentheses, a 1 and n closing ones: nested(2) is ((1)). The text is
    // balanced, so depth is the only thing that can be refused.
    const auto nested = [](int n) {
        return QString(n, QLatin1Char('(')) + QLatin1Char('1') + QString(n, QLatin1Char(')'));
    };
    // Expected error 0 means that the text translates. The three long rows reach depth in
    // different ways: by parentheses, by repeated unary minus, and by a chain of &. The chain
    // looks flat but nests to the left, since a & b & c becomes jet_concat(jet_concat(a, b), c).
    // The two short rows keep the limit from being set so low that ordinary statements are
    // refused.
    struct Case {
        QString sql;
        int error;
    } cases[] = {
        {QStringLiteral("SELECT ") + nested(50), 0},
        {QStringLiteral("SELECT ") + QStringLiteral("1 & ").repeated(500) + QLatin1Char('1'), 0},
        {QStringLiteral("SELECT ") + nested(20000), dao::err::TooComplex},
        {QStringLiteral("SELECT ") + QStringLiteral("- ").repeated(20000) + QStringLiteral("1 & 2"),
         dao::err::TooComplex},
        {QStringLiteral("SELECT ") + QStringLiteral("1 & ").repeated(20000) + QLatin1Char('1'),
         dao::err::TooComplex},
    };
    test::Watchdog watchdog(std::chrono::seconds(10));
    // Only the first 40 characters serve as the label, since the longest statement has about
    // 80,000.
    for (const Case& c : cases)
        watchdog.run(c.sql.left(40), [&] {
            EXPECT_EQ(daoErrorOf([&] { dao::translateJetSql(c.sql); }), c.error)
                << c.sql.left(40).toStdString();
        });
}

// Runs such unions in the engine, because a translation can look right and still apply a member's
// TOP or ORDER BY to the whole union.
TEST_F(DaoTest, UnionMembersWithTheirOwnTopRunAsWritten) {
    for (int k = 1; k <= 4; ++k)
        addPerson(k, QStringLiteral("N%1").arg(k));
    // With keys 1 to 4 stored, the first statement takes 4 from its descending TOP 1 and 1 from
    // the other member, which gives 1, 4. The second takes 2 and then the two lowest keys, 1 and
    // 2; UNION ALL keeps the duplicate, which gives 1, 2, 2. The closing ORDER BY 1 belongs to the
    // whole union and makes the sequence definite, so the lists can be compared in order.
    struct Case {
        const char* sql;
        QList<int> keys;
    } cases[] = {
        {"(SELECT TOP 1 KEY FROM PERSONEN ORDER BY KEY DESC) UNION SELECT KEY FROM PERSONEN WHERE KEY = 1 "
         "ORDER BY 1",
         {1, 4}},
        {"SELECT KEY FROM PERSONEN WHERE KEY = 2 UNION ALL (SELECT TOP 2 KEY FROM PERSONEN ORDER BY KEY) "
         "ORDER BY 1",
         {1, 2, 2}},
    };
    for (const Case& c : cases) {
        QList<int> keys;
        for (auto rs = db->OpenRecordset(QString::fromUtf8(c.sql), dao::dbOpenSnapshot); !rs->isEOF();
             rs->MoveNext())
            keys.append(rs->Fields(0).Value().toLong());
        EXPECT_EQ(keys, c.keys) << c.sql;
    }
}

namespace {

// An expression and the text its value must have. In the table of range edges below, a null text
// instead means that the expression must fail with the overflow error.
struct Eval {
    const char* expr;
    const char* text; // Variant::toString of the result; "<Null>" for Null
};

const Eval kEvals[] = {
    {"\"A\" & Null", "A"},
    {"Null & Null", "<Null>"},
    {"1 & 2", "12"},
    {"1.5 & \"\"", "1,5"},
    {"7 Mod 3", "1"},
    {"7.6 Mod 3", "2"},
    {"7 \\ 2", "3"},
    {"-7 \\ 2", "-3"},
    {"2 ^ 10", "1024"},
    {"IIf(1 = 1, \"ja\", \"nein\")", "ja"},
    {"IIf(Null, 1, 2)", "2"},
    {"Nz(Null, 5)", "5"},
    {"Nz(Null)", ""},
    {"IsNull(Null)", "-1"},
    {"IsNull(0)", "0"},
    {"UCase(\"müller\")", "MÜLLER"},
    {"LCase(\"ÄRGER\")", "ärger"},
    {"Left(\"Müller\", 2)", "Mü"},
    {"Right(\"Müller\", 2)", "er"},
    {"Mid(\"Müller\", 2, 3)", "üll"},
    {"Mid(\"Müller\", 4)", "ler"},
    {"Len(\"Müller\")", "6"},
    {"Len(Null)", "<Null>"},
    {"Trim(\"  a b  \") & \"|\"", "a b|"},
    {"LTrim(\"  a  \") & \"|\"", "a  |"},
    {"RTrim(\"  a  \") & \"|\"", "  a|"},
    {"InStr(\"Müller\", \"LL\")", "3"},
    {"InStr(4, \"abcabc\", \"b\")", "5"},
    {"InStr(1, \"abc\", \"B\", 0)", "0"},
    {"Val(\"12.5abc\")", "12,5"},
    {"Val(\" 1 2 \")", "12"},
    {"Val(\"abc\")", "0"},
    {"CStr(1.5)", "1,5"},
    {"CLng(\"2,5\")", "2"},
    {"CLng(3.5)", "4"},
    {"CDbl(\"1,25\") * 4", "5"},
    {"CInt(2.5)", "2"},
    {"Int(-1.5)", "-2"},
    {"Fix(-1.5)", "-1"},
    {"Str(5)", " 5"},
    {"Str(-5)", "-5"},
    {"Format(#3/12/2005#, \"dd.mm.yyyy\")", "12.03.2005"},
    {"Format(#3/12/2005#, \"dddd, d. mmmm yyyy\")", "Samstag, 12. März 2005"},
    {"Format(#3/12/2005 10:30:00#, \"hh:nn\")", "10:30"},
    {"Format(#3/12/2005#, \"Short Date\")", "12.03.2005"},
    {"Format(1234.5, \"#,##0.00\")", "1.234,50"},
    {"Format(-1234.5, \"0.0\")", "-1234,5"},
    {"Format(0.5, \"0%\")", "50%"},
    {"Format(5, \"00\")", "05"},
    {"Format(0.000012345, \"0.0000000\")", "0,0000123"},
    {"Format(9.995, \"0.00\")", "10,00"},
    {"Format(1E+20, \"#,##0\")", "100.000.000.000.000.000.000"},
    {"Format(#3/12/2005 15:05:00#, \"d.m.yy h:n am/pm\")", "12.3.05 15:5 pm"},
    {"Format(\"abc\", \">\")", "ABC"},
    {"Format(-1, \"Yes/No\")", "Ja"},
    {"Year(#3/12/2005#)", "2005"},
    {"Month(#3/12/2005#)", "3"},
    {"Day(#3/12/2005#)", "12"},
    {"Weekday(#3/12/2005#)", "7"},
    {"Weekday(#3/12/2005#, 2)", "6"},
    {"Year(\"12.03.2005\")", "2005"},
    {"Format(DateSerial(2005, 14, 1), \"dd.mm.yyyy\")", "01.02.2006"},
    {"Format(DateAdd(\"m\", 1, #1/31/2005#), \"dd.mm.yyyy\")", "28.02.2005"},
    {"Format(DateAdd(\"d\", -1, #3/1/2005#), \"dd.mm.yyyy\")", "28.02.2005"},
    {"DateDiff(\"d\", #1/1/2005#, #3/1/2005#)", "59"},
    {"DateDiff(\"yyyy\", #12/31/2004#, #1/1/2005#)", "1"},
    {"DateDiff(\"m\", #1/31/2005#, #2/1/2005#)", "1"},
    {"IIf(Date() = Int(Now()), 1, 0)", "1"},
    {"IIf(\"abc\" = \"ABC\", 1, 0)", "1"},
    {"IIf(\"Müller\" Like \"mü*\", 1, 0)", "1"},
    {"IIf(\"Muller\" Like \"mü*\", 1, 0)", "0"},
};

} // namespace

TEST_F(DaoTest, JetFunctionsGiveTheEnginesResults) {
    for (const Eval& e : kEvals) {
        // The expression is selected without a table, so it gives exactly one row and needs no
        // stored data.
        const QString sql = QStringLiteral("SELECT %1 AS R").arg(QString::fromUtf8(e.expr));
        // Catching inside the loop turns an engine error into a failure of that one expression,
        // with its number and description, and the remaining rows still run.
        try {
            auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
            const Variant v = rs->value(QStringLiteral("R"));
            // Null gets a mark of its own so that it can't pass for an empty text: Nz(Null) must
            // give "" while Len(Null) must stay Null.
            EXPECT_EQ((v.isNull() ? QStringLiteral("<Null>") : v.toString()).toStdString(), e.text) << e.expr;
        } catch (const dao::DaoError& err) {
            ADD_FAILURE() << e.expr << ": " << err.number() << " " << err.description().toStdString();
        }
    }
}

// Numbers narrowed by a function, at the edges of their range: inside it the result, one step
// beyond it the overflow error, never a wrapped number or a month out of nowhere. The calendar runs
// from 1 January 100 (day -657434) to 31 December 9999 (day 2958465).
TEST_F(DaoTest, FunctionsAtTheEdgesOfTheirRangesGiveTheResultOrTheOverflowError) {
    // The pairs stand one step apart where they can. CLng(2147483647.4) rounds back into range,
    // while 2147483647.5 rounds to the even 2147483648 and overflows; CInt(-32768.5) rounds to the
    // even -32768 and fits. 9223372036854774784 is the largest double below 2^63, so it is the
    // last one a 64-bit integer can take. Year 2000 plus 7999 is 9999, plus 8000 is past the
    // calendar. The seconds over the whole calendar are 3615899 days times 86400, far beyond 32
    // bits.
    const Eval cases[] = {
        {"Format(2958465, \"dd.mm.yyyy\")", "31.12.9999"},
        {"Format(2958466, \"dd.mm.yyyy\")", nullptr},
        {"Format(-657434, \"mmmm yyyy\")", "Januar 100"},
        {"Format(-657435, \"mmm\")", nullptr},
        {"Format(1e12, \"mmmm yyyy\")", nullptr},
        {"Format(-1e12, \"ddd\")", nullptr},
        {"Format(1e300, \"y\")", nullptr},
        {"Format(1e12, \"Long Date\")", nullptr},
        {"Format(1e12, \"0\")", "1000000000000"},
        {"Format(\"1e12\", \"ww\")", nullptr},
        {"Year(2958465)", "9999"},
        {"Month(1e12)", nullptr},
        {"Weekday(-1e300)", nullptr},
        {"CDate(3e6)", nullptr},
        {"CLng(2147483647.4)", "2147483647"},
        {"CLng(2147483647.5)", nullptr},
        {"CLng(-2147483648)", "-2147483648"},
        {"CInt(-32768.5)", "-32768"},
        {"CInt(32767.5)", nullptr},
        {"9223372036854774784 Mod 10", "4"},
        {"KEY Mod 9.99e999", nullptr},
        {"1e19 \\ 2", nullptr},
        {"-9223372036854774784 \\ -1", "9,22337203685477E+18"},
        {"Left(\"abc\", 2147483647)", "abc"},
        {"Left(\"abc\", 2147483648)", nullptr},
        {"Left(\"abc\", 1e20)", nullptr},
        {"Mid(\"abc\", 2, 1e20)", nullptr},
        {"Right(\"abc\", -1e20)", nullptr},
        {"Format(DateSerial(9999, 12, 31), \"dd.mm.yyyy\")", "31.12.9999"},
        {"DateSerial(9999, 12, 32)", nullptr},
        {"DateSerial(1e10, 1, 1)", nullptr},
        {"DateSerial(2000, 2147483647, 1)", nullptr},
        {"DateSerial(2000, -2147483648, -2147483648)", nullptr},
        {"Format(TimeSerial(36, 0, 0), \"dd.mm.yyyy hh:nn\")", "31.12.1899 12:00"},
        {"TimeSerial(1e10, 0, 0)", nullptr},
        {"TimeSerial(2147483647, 2147483647, 2147483647)", nullptr},
        {"Format(DateAdd(\"yyyy\", 7999, #1/1/2000#), \"dd.mm.yyyy\")", "01.01.9999"},
        {"DateAdd(\"yyyy\", 8000, #1/1/2000#)", nullptr},
        {"DateAdd(\"yyyy\", 200000000, #1/1/2000#)", nullptr},
        {"DateAdd(\"m\", 2147483648, #1/1/2000#)", nullptr},
        {"DateAdd(\"d\", 1e300, #1/1/2000#)", nullptr},
        {"DateDiff(\"d\", #1/1/2000#, 2958465)", "2921939"},
        {"DateDiff(\"d\", #1/1/2000#, 1e300)", nullptr},
        {"DateDiff(\"s\", -657434, 2958465)", "312413673600"},
    };
    // The statements read FROM PERSONEN so that one of them can use the column KEY. One stored
    // person gives each of them exactly one row; with none there would be no value to test.
    addPerson(1, QStringLiteral("Eins"));
    for (const Eval& e : cases) {
        const QString sql = QStringLiteral("SELECT %1 AS R FROM PERSONEN").arg(QString::fromUtf8(e.expr));
        try {
            auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
            const Variant v = rs->value(QStringLiteral("R"));
            // If a value comes back where an error was due, it is compared with the placeholder,
            // so the check fails and prints the value. The placeholder also keeps a null pointer
            // out of the string comparison.
            EXPECT_EQ(v.toString().toStdString(), e.text ? e.text : "<Überlauf>") << e.expr;
        } catch (const dao::DaoError& err) {
            // An error is right only in rows without a text. The description is checked as well,
            // so that a syntax or type error can't pass for the overflow.
            EXPECT_EQ(e.text, nullptr) << e.expr << ": " << err.description().toStdString();
            EXPECT_TRUE(err.description().contains(QStringLiteral("Überlauf")))
                << e.expr << ": " << err.description().toStdString();
        }
    }
}

// DateAdd on both sides of 30.12.1899: days and weeks step the day and keep the hour, however
// far a date before it goes; hours, minutes and seconds that land on a midnight land on it.
TEST_F(DaoTest, DateAddKeepsTheHourAcrossTheEpochAndLandsOnMidnight) {
    // Day 0 is 30.12.1899, and before it the fraction still counts the hour forward: 29.12.1899
    // 06:00 is -1.25. Plain addition would therefore go wrong across the epoch: 0.25 minus 1 is
    // -0.75, which reads as 30.12.1899 18:00 instead of 29.12.1899 06:00. The last row goes back
    // 1447 minutes, a day and seven minutes, and must end exactly on midnight, without a rounding
    // remainder that shows as 23:59:59.
    const Eval cases[] = {
        {"DateAdd(\"d\", 36500, #3/12/1850 14:30#)", "16.02.1950 14:30:00"},
        {"DateAdd(\"d\", -36500, #2/16/1950 14:30#)", "12.03.1850 14:30:00"},
        {"DateAdd(\"d\", -1, #12/30/1899 06:00#)", "29.12.1899 06:00:00"},
        {"DateAdd(\"y\", 2, #12/29/1899 23:59:59#)", "31.12.1899 23:59:59"},
        {"DateAdd(\"w\", -3, #1/1/1900 12:00#)", "29.12.1899 12:00:00"},
        {"DateAdd(\"ww\", 1, #12/25/1899 18:00#)", "01.01.1900 18:00:00"},
        {"DateAdd(\"n\", 5, #12/29/1899 23:55#)", "30.12.1899 00:00:00"},
        {"DateAdd(\"n\", -1447, #1/1/1900 00:07#)", "31.12.1899 00:00:00"},
    };
    for (const Eval& e : cases) {
        // The explicit pattern writes out the time even at midnight, so a missed midnight shows in
        // the text.
        const QString sql =
            QStringLiteral("SELECT Format(%1, \"dd.mm.yyyy hh:nn:ss\") AS R").arg(QString::fromUtf8(e.expr));
        auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
        EXPECT_EQ(rs->value(QStringLiteral("R")).toString().toStdString(), e.text) << e.expr;
    }
}

TEST_F(DaoTest, StoredConditionsCompareDatesWithDayNumbers) {
    addPerson(1, QStringLiteral("Alt"));
    addPerson(2, QStringLiteral("Jung"));
    // 12 March 1950 is day 18334, below the 25000 used in the condition further down; 24 December
    // 1990 is day 33231, above it.
    db->Execute(QStringLiteral("UPDATE PERSONEN SET GEBURTSTAG = #3/12/1950# WHERE KEY = 1"));
    // Text written by SQL into a date column is refused rather than stored as text; a
    // recordset converts it.
    EXPECT_EQ(daoErrorOf([&] {
                  db->Execute(QStringLiteral("UPDATE PERSONEN SET GEBURTSTAG = '24.12.1990' WHERE KEY = 2"),
                              dao::dbFailOnError);
              }),
              dao::err::TypeMismatch);
    // The same text that the UPDATE was refused goes through a recordset here: Edit opens the row
    // for change, setValue takes the German date, and Update writes it.
    auto edit = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE KEY = 2"));
    edit->Edit();
    edit->setValue(QStringLiteral("GEBURTSTAG"), Variant("24.12.1990"));
    edit->Update();
    // Compares the date column with a bare number, as stored conditions do. This works only while
    // dates are held as numbers, because SQLite sorts any text after every number.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT NAME FROM PERSONEN WHERE GEBURTSTAG < 25000"),
                                dao::dbOpenSnapshot);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Alt"));
    rs = db->OpenRecordset(QStringLiteral("SELECT GEBURTSTAG FROM PERSONEN WHERE KEY = 2"),
                           dao::dbOpenSnapshot);
    // The value must come back typed as a date and not just as a matching number, which shows that
    // the text was converted before it was stored.
    const Variant d = rs->value(QStringLiteral("GEBURTSTAG"));
    EXPECT_TRUE(d.isDate());
    EXPECT_DOUBLE_EQ(d.number(), dateSerial(1990, 12, 24));
}

TEST_F(DaoTest, DateAndNowReadTheProgramsClock) {
    // Sets the program's clock to 13:45:30 on a leap day. The SQL functions Date and Now must read
    // this clock and not SQLite's or the system's.
    FixedDateTimeSource clock(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30)));
    auto rs = db->OpenRecordset(
        QStringLiteral("SELECT Format(Date(), \"dd.mm.yyyy\") AS D, Format(Now(), \"hh:nn:ss\") AS T"),
        dao::dbOpenSnapshot);
    EXPECT_EQ(rs->value(QStringLiteral("D")).toString(), QStringLiteral("29.02.2024"));
    EXPECT_EQ(rs->value(QStringLiteral("T")).toString(), QStringLiteral("13:45:30"));
    // Twelve hours on it is 01:45:30 of 1 March, so the day must change. todayAsDate is asked
    // directly, which shows that C++ code and SQL follow the same clock.
    clock.advanceSeconds(12 * 3600);
    EXPECT_DOUBLE_EQ(todayAsDate(), dateSerial(2024, 3, 1));
}

namespace {

// sqlite3 alone on a test's file, with the engine's collation and functions: it writes what the
// program never writes (a blob, a number or an empty text where a text belongs) and shows plans.
class RawFile {
public:
    explicit RawFile(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        // SQLite keeps collations and functions per connection, so this one needs its own
        // registration before it can update a column indexed under GERMAN or prepare translated
        // statements.
        dao::registerJetFunctions(m_db);
        // Lets the updates below store values that a CHECK of the table would refuse. The setting
        // holds for this connection only.
        sqlite3_exec(m_db, "PRAGMA ignore_check_constraints = 1", nullptr, nullptr, nullptr);
    }
    // sqlite3_close refuses while a statement is open, so the methods finalize theirs before they
    // return.
    ~RawFile() { sqlite3_close(m_db); }
    // Stores value into column of the person with key: a text, a blob of its bytes, a number or Null.
    template <typename Bind> void set(int key, const char* column, Bind&& bind) {
        sqlite3_stmt* st = nullptr;
        // A column name can't be a bound parameter, so it is joined into the text; the value and
        // the key are bound.
        const QByteArray sql = QByteArray("UPDATE PERSONEN SET ") + column + " = ?1 WHERE KEY = ?2";
        // A failed ASSERT leaves this method at once, so bind is not called with a null statement.
        // It ends only this method, not the calling test.
        ASSERT_EQ(sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(m_db);
        // The caller's function must bind parameter 1, and through it chooses the storage class:
        // blob, text, real or Null. Memory bound with SQLITE_STATIC has to last until the step
        // below.
        bind(st);
        sqlite3_bind_int(st, 2, key);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(m_db);
        sqlite3_finalize(st);
    }
    QStringList plan(const QString& jetSql) {
        QStringList steps;
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = ("EXPLAIN QUERY PLAN " + dao::translateJetSql(jetSql)).toUtf8();
        // A statement that can't be prepared gives its error message as the only step, so a search
        // for an index range in the plan finds nothing and fails.
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            return {QString::fromUtf8(sqlite3_errmsg(m_db))};
        // Column 3 of EXPLAIN QUERY PLAN holds the readable description of a step.
        while (sqlite3_step(st) == SQLITE_ROW)
            steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return steps;
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace

// The span beside a prefix LIKE only lets the engine seek: over texts that differ in case,
// umlauts, ß, accents and the bounds, and over values no text column should hold, the rows and
// their order are those of the LIKE alone (a parenthesised column gets no span).
TEST_F(DaoTest, PrefixLikeFindsThroughTheIndexWhatTheLikeAloneFinds) {
    // Several names sit on or beside a bound: for Meie* the span ends at meif, so Meiez lies just
    // inside and Meif is the bound itself; Grost and Mv are the same for Groß* and Mü*. The keys
    // run from 1 in this order, and the checks below rely on that.
    const char* names[] = {"Meier",    "meier",     "MEIER",     "Meierhof", "Meiér",  "Meie",    "Meiez",
                           "Meif",     "Mei",       "Ärger",     "ärger",    "Aerger", "Arg",     "B",
                           "Großmann", "Grossmann", "GROSSMANN", "Grost",    "Müller", "Mueller", "Mv",
                           "Zz",       "Zzz",       "Inf",       "Øl",       "Ol",     "Om"};
    int key = 0;
    for (const char* name : names)
        addPerson(++key, QString::fromUtf8(name));
    // The six rows added here have keys 28 to 33. The first four get their NAME overwritten below;
    // the last two stay ordinary texts.
    const int firstOdd = key + 1;
    for (int k = 0; k < 6; ++k)
        addPerson(++key, QStringLiteral("x%1").arg(k));
    {
        // The inner block closes this second connection before the comparisons run through db.
        RawFile raw(path);
        constexpr double kInf = std::numeric_limits<double>::infinity();
        // In the text column: the bytes of "Meier" as a blob, an empty text and Null (a number
        // becomes text there); in the number and date columns: infinite reals, a number, texts.
        raw.set(firstOdd, "NAME",
                [](sqlite3_stmt* st) { sqlite3_bind_blob(st, 1, "Meier", 5, SQLITE_STATIC); });
        raw.set(firstOdd + 1, "NAME",
                [](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, "", 0, SQLITE_STATIC); });
        raw.set(firstOdd + 2, "NAME", [](sqlite3_stmt* st) { sqlite3_bind_null(st, 1); });
        raw.set(firstOdd + 3, "NAME", [](sqlite3_stmt* st) { sqlite3_bind_double(st, 1, kInf); });
        // Keys 1 to 4 get these values in both columns. Infinity reads as the text Inf under LIKE,
        // yet as a number it sorts before all text and so outside any span.
        const double values[] = {kInf, -kInf, 12, 1.5};
        for (int k = 0; k < 4; ++k) {
            raw.set(k + 1, "SORT", [&](sqlite3_stmt* st) { sqlite3_bind_double(st, 1, values[k]); });
            raw.set(k + 1, "GEBURTSTAG", [&](sqlite3_stmt* st) { sqlite3_bind_double(st, 1, values[k]); });
        }
        raw.set(5, "SORT", [](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, "Meier", -1, SQLITE_STATIC); });
        // A blob is greater than every text, so this row lies above the upper bound of Infr* and
        // can be found only through the part >= X''.
        raw.set(6, "SORT", [](sqlite3_stmt* st) { sqlite3_bind_blob(st, 1, "Infra", 5, SQLITE_STATIC); });
        raw.set(7, "SORT", [](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, "Inf", -1, SQLITE_STATIC); });
        // Equal rows would also come from a full scan, so the plan is checked for a seek with both
        // a lower and an upper bound. The steps are joined because the seek may stand in any of
        // them.
        EXPECT_TRUE(raw.plan(QStringLiteral("SELECT KEY FROM PERSONEN WHERE PERSONEN.NAME LIKE 'Meier*'"))
                        .join(QLatin1Char('|'))
                        .contains(QLatin1String("(NAME>? AND NAME<?)")));
    }
    // No span is possible where a wildcard stands inside the prefix, the star is missing or the
    // prefix is empty. Z* and Zz* have no following letter for an upper bound. I*, in* and INF*
    // could match an infinite number, which a span over texts would lose; Infr* can't, so it gets
    // one.
    struct Case {
        const char* pattern;
        bool spanned; // the translation adds a span
    } cases[] = {
        {"Meier*", true},  {"meier*", true}, {"MEIER*", true}, {"Meie*", true},  {"Meié*", true},
        {"Ä*", true},      {"ä*", true},     {"Ae*", true},    {"Groß*", true},  {"gross*", true},
        {"Mü*", true},     {"Mue*", true},   {"Ø*", true},     {"O*", true},     {"Infr*", true},
        {"Z*", false},     {"Zz*", false},   {"I*", false},    {"in*", false},   {"INF*", false},
        {"Mei?r*", false}, {"Mei1*", false}, {"M*r*", false},  {"Meier", false}, {"*", false},
    };
    for (const char* column : {"NAME", "SORT", "GEBURTSTAG", "VORNAME"}) {
        for (const Case& c : cases) {
            // Runs the same pattern on the operand as given, but sorts by the plain column both
            // times. KEY breaks ties, for instance among names that differ only in case, so the
            // two lists can be compared in order.
            const auto keys = [&](const char* operand) {
                const QString sql =
                    QStringLiteral("SELECT KEY FROM PERSONEN WHERE %1 LIKE '%2' ORDER BY %3, KEY")
                        .arg(QString::fromLatin1(operand), QString::fromUtf8(c.pattern),
                             QString::fromLatin1(column));
                QList<int> found;
                for (auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
                    found.append(rs->Fields(0).Value().toLong());
                return found;
            };
            // The parentheses leave the meaning alone but keep the translator from adding a span,
            // which makes this query the reference.
            const QByteArray alone = QByteArray("(") + column + ")";
            const QList<int> found = keys(column);
            EXPECT_EQ(found, keys(alone.constData())) << column << " LIKE " << c.pattern;
            // The odd values do meet the LIKE, so the comparison above weighs them.
            const QByteArray at = QByteArray(column) + ' ' + c.pattern;
            // Two lists that both miss a row would still be equal. These three checks make sure
            // that the blob in NAME, the blob in SORT (key 6) and the infinite date (key 1) are
            // really found.
            if (at == "NAME Meier*") {
                EXPECT_TRUE(found.contains(firstOdd));
            } else if (at == "SORT Infr*") {
                EXPECT_EQ(found, QList<int>{6});
            } else if (at == "GEBURTSTAG I*") {
                EXPECT_EQ(found, QList<int>{1});
            }
        }
    }
    // Checks the flags themselves: X'' appears in the translation just where a span was added.
    // Without this, a translator that never added one would still pass all the row comparisons.
    for (const Case& c : cases)
        EXPECT_EQ(dao::translateJetSql(QStringLiteral("NAME LIKE '%1'").arg(QString::fromUtf8(c.pattern)))
                      .contains(QLatin1String("X''")),
                  c.spanned)
            << c.pattern;
}
