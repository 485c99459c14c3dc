/*
 * Checks the list of name and value pairs that report templates draw on, from single lookups to
 * batches filled from the clock or a database record. Each test builds a small list, runs the
 * functions on it and checks the results along with the number of rows, since one kind of lookup
 * adds a row. Positions matter: row 0 usually holds an empty name, and lookups take the first of
 * several like-named rows. The record test gets its database from the shared report fixture.
 */
#include "ReportTestSupport.h"

#include "common/comSetting.h"
#include "platform/variant/comClock.h"
#include "reports/comTemplateVariables.h"

namespace kivra {
namespace {

using test::ReportTest;

// Keeps order and duplicates, so a test can tell by index which of two like-named rows was hit.
// The literals are read as UTF-8, which names such as "währung" need.
QList<TemplateVariable> rows(std::initializer_list<std::pair<const char*, const char*>> list) {
    QList<TemplateVariable> t;
    for (const auto& [n, v] : list)
        t.append({QString::fromUtf8(n), QString::fromUtf8(v)});
    return t;
}

TEST(TemplateVariables, LookupsCompareAsEachOperationSays) {
    QList<TemplateVariable> t = rows({{"", ""}, {"DATUM", "05.03.2007"}, {"Name", "a"}, {"NAME", "b"}});
    // Lookup and set ignore case and take the first row; tests and indexes compare exactly.
    EXPECT_EQ(getVariable(t, QStringLiteral("datum")), QStringLiteral("05.03.2007"));
    EXPECT_EQ(getVariantVariable(t, QStringLiteral("name")), QStringLiteral("a"));
    EXPECT_FALSE(existsVariable(t, QStringLiteral("datum")));
    EXPECT_TRUE(existsVariable(t, QStringLiteral("NAME")));
    EXPECT_EQ(findVariableIndex(t, QStringLiteral("NAME")), 3);
    // Row 0 takes part: the empty name is there, and its index reads as missing.
    EXPECT_TRUE(existsVariable(t, QString()));
    EXPECT_EQ(findVariableIndex(t, QString()), 0);
    EXPECT_EQ(findVariableIndex(t, QStringLiteral("fehlt")), 0);
    EXPECT_EQ(t.size(), 4);

    setVariable(t, QStringLiteral("name"), QStringLiteral("c"));
    EXPECT_EQ(t[2].value, QStringLiteral("c"));
    EXPECT_EQ(t[3].value, QStringLiteral("b"));
    setVariantVariable(t, QStringLiteral("Neu"), QStringLiteral("n"));
    EXPECT_EQ(t.size(), 5);
    EXPECT_EQ(t[4].name, QStringLiteral("Neu"));
}

TEST(TemplateVariables, OnlyThePlainLookupAddsAMissingName) {
    QList<TemplateVariable> t = rows({{"", ""}});
    EXPECT_EQ(getVariantVariable(t, QStringLiteral("X")), QString());
    EXPECT_EQ(t.size(), 1);
    // Unlike the call before, this one appends a row "X" with an empty value and returns that
    // value.
    EXPECT_EQ(getVariable(t, QStringLiteral("X")), QString());
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[1].name, QStringLiteral("X"));
    EXPECT_EQ(getVariable(t, QStringLiteral("x")), QString());
    EXPECT_EQ(t.size(), 2);
    // Appending never merges: duplicates stay, the first wins.
    appendVariable(t, QStringLiteral("X"), QStringLiteral("zwei"));
    appendVariantVariable(t, QStringLiteral("X"), QStringLiteral("drei"));
    EXPECT_EQ(t.size(), 4);
    // The empty row that the first getVariable call left stands before "zwei" and "drei", so the
    // name still reads as empty.
    EXPECT_EQ(getVariable(t, QStringLiteral("X")), QString());
}

TEST(TemplateVariables, NamesWithUmlautsCompareInCapitals) {
    QList<TemplateVariable> t = rows({{"währung", "EUR"}});
    EXPECT_EQ(getVariantVariable(t, QStringLiteral("WÄHRUNG")), QStringLiteral("EUR"));
    // Ignoring case matches ä with Ä but not with AE, so each spelling needs a row of its own.
    EXPECT_EQ(getVariantVariable(t, QStringLiteral("WAEHRUNG")), QString());
}

TEST(TemplateVariables, StandardVariablesComeFromOneReadingOfTheClock) {
    // Day, month, hour, minute and second all have one digit, so padded and plain forms differ:
    // the day gives "5" and "05".
    FixedDateTimeSource clock(QDateTime(QDate(2007, 3, 5), QTime(9, 7, 3)));
    // Must be stored before addStandardVariables runs, which copies it into the row BEARBEITER.
    setProperty(QStringLiteral("Bearbeiter"), QStringLiteral("Erika Muster"));
    QList<TemplateVariable> t = rows({{"", ""}});
    addStandardVariables(t);
    const QList<TemplateVariable> expected = rows({{"", ""},
                                                   {"datum_D", "5"},
                                                   {"datum_DD", "05"},
                                                   {"datum_DDD", "Mo"},
                                                   {"datum_DDDD", "Montag"},
                                                   {"datum_M", "3"},
                                                   {"datum_MM", "03"},
                                                   {"datum_MMM", "Mrz"},
                                                   {"datum_MMMM", "März"},
                                                   {"datum_YY", "07"},
                                                   {"datum_YYYY", "2007"},
                                                   {"time_HH", "09"},
                                                   {"time_NN", "07"},
                                                   {"time_SS", "03"},
                                                   {"datum", "05.03.2007"},
                                                   {"DATUM", "05.03.2007"},
                                                   {"währung", "EUR"},
                                                   {"waehrung", "EUR"},
                                                   {"WAEHRUNG", "EUR"},
                                                   {"BEARBEITER", "Erika Muster"}});
    ASSERT_EQ(t.size(), 20);
    // Order is part of the check, as the index tests below rely on "datum" in row 14 and "DATUM"
    // in row 15.
    for (qsizetype i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].name, expected[i].name);
        EXPECT_EQ(t[i].value, expected[i].value) << t[i].name.toStdString();
    }
    // "DATUM" set ignoring case changes the first such row, "datum".
    setVariantVariable(t, QStringLiteral("DATUM"), QStringLiteral("01.01.2000"));
    EXPECT_EQ(t[14].value, QStringLiteral("01.01.2000"));
    EXPECT_EQ(t[15].value, QStringLiteral("05.03.2007"));

    // Sunday and December end the name tables; no editor stored gives "" and stores nothing.
    clock.set(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)));
    setProperty(QStringLiteral("Bearbeiter"), QString());
    // This list starts without the empty row, so each index is one lower than above: the short
    // weekday is s[2] here and t[3] there.
    QList<TemplateVariable> s;
    addStandardVariables(s);
    EXPECT_EQ(s[2].value, QStringLiteral("So"));
    EXPECT_EQ(s[3].value, QStringLiteral("Sonntag"));
    EXPECT_EQ(s[6].value, QStringLiteral("Dez"));
    EXPECT_EQ(s[7].value, QStringLiteral("Dezember"));
    EXPECT_EQ(s[18].value, QString());
    EXPECT_EQ(getProperty(QStringLiteral("Bearbeiter"), noInitDefault), QString());
}

using RecordFields = ReportTest;

TEST_F(RecordFields, CopiesARecordOncePerPrefix) {
    QList<TemplateVariable> t = {TemplateVariable{}};
    dao::RecordsetPtr none = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE [KEY]=99"));
    // A query without a record counts as success and adds nothing.
    EXPECT_TRUE(addRecordFieldsToTemplate(t, *none, QStringLiteral("PERSONEN"), QString()));
    EXPECT_EQ(t.size(), 1);

    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE [KEY]=3"));
    EXPECT_TRUE(addRecordFieldsToTemplate(t, *rs, QStringLiteral("PERSONEN"), QString()));
    // One row that was there plus the seven fields of the record; each name is the prefix, the
    // field name and the suffix.
    ASSERT_EQ(t.size(), 8);
    EXPECT_EQ(t[1].name, QStringLiteral("PERSONENKEY"));
    EXPECT_EQ(getVariantVariable(t, QStringLiteral("PERSONENNAME")), QStringLiteral("Cramer"));
    // Cramer has no amount, yet the row reads "0,00", while the empty note stays empty.
    EXPECT_EQ(getVariantVariable(t, QStringLiteral("PERSONENBETRAG")), QStringLiteral("0,00"));
    EXPECT_EQ(getVariantVariable(t, QStringLiteral("PERSONENNOTIZ")), QString());

    // The names with this prefix are in the list already, so the call returns false and leaves the
    // number of rows as it is.
    EXPECT_FALSE(addRecordFieldsToTemplate(t, *rs, QStringLiteral("PERSONEN"), QString()));
    EXPECT_EQ(t.size(), 8);
    // Another prefix and suffix make new names, so the same record goes in again: 8 + 7 = 15 rows,
    // the new ones from index 8.
    EXPECT_TRUE(addRecordFieldsToTemplate(t, *rs, QStringLiteral("P_"), QStringLiteral("_2")));
    EXPECT_EQ(t.size(), 15);
    EXPECT_EQ(t[8].name, QStringLiteral("P_KEY_2"));

    addPerson(4, QStringLiteral("Dorn"), QStringLiteral("D"), QStringLiteral("M"), Variant(1234.5));
    dao::RecordsetPtr big = db->OpenRecordset(QStringLiteral("SELECT BETRAG FROM PERSONEN WHERE [KEY]=4"));
    EXPECT_TRUE(addRecordFieldsToTemplate(t, *big, QStringLiteral("X"), QString()));
    EXPECT_EQ(t.last().value, QStringLiteral("1.234,50"));
}

} // namespace
} // namespace kivra
