/*
 * Checks how value tags in a report template turn into text: single field specifications first,
 * then whole rows, then the sum row under them. A specification is read from the current record,
 * formatted, padded and, if a substitution pair matches, replaced. Filling a row also adds its
 * summed columns to running totals in the variable list; filling the sum row prints those totals
 * and starts them afresh, so rows must be filled before their sum row. Some tests repeat the check
 * through a whole report run.
 */
#include "ReportTestSupport.h"

#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"
#include "reports/comTemplateVariables.h"
#include "reports/comValueTags.h"

namespace kivra {
namespace {

// Adds person 5 to those of ReportTest, with a decimal amount, an umlaut, a two-line note and a
// birthday.
class ValueTags : public test::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        addPerson(5, QStringLiteral("ab"), QStringLiteral("Müller"), QStringLiteral("M"), Variant(1234.5),
                  Variant(QStringLiteral("Zeile 1\r\nZeile 2")));
        // The date literal is month first: 5 March 2007, a Monday, as the weekday cases expect.
        db->Execute(QStringLiteral("UPDATE PERSONEN SET GEBURTSTAG=#3/5/2007# WHERE [KEY]=5"));
    }
    dao::RecordsetPtr row(int key) {
        return db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE [KEY]=") +
                                 QString::number(key));
    }
};

TEST_F(ValueTags, FieldSpecificationsWidthAlignmentAndFormat) {
    const dao::RecordsetPtr rs = row(5);
    // The parts are field, width, alignment and format. Whatever follows the third comma is the
    // format, so "#,##0.00" keeps its own comma. Width only pads: "Müller" at width 2 stays whole.
    // With "z" an odd blank goes to the left, so "ab" at width 5 gets two before and one after; a
    // capital "R" leaves the text at the left. "1.234,50" has 8 characters and gets 4 blanks at
    // width 12. A number format leaves text such as "ab" unchanged.
    const struct {
        const char* tagText;
        const char* expected;
    } cases[] = {
        {"NAME", "ab"},
        {"name", "ab"},
        {"NAME,5", "ab   "},
        {"NAME,5,r", "   ab"},
        {"NAME,5,z", "  ab "},
        {"NAME,6,z", "  ab  "},
        {"NAME,5,R", "ab   "},
        {"NAME,,r", "ab"},
        {"VORNAME,2", "Müller"},
        {"BETRAG,12,r,#,##0.00", "    1.234,50"},
        {"BETRAG,,,0", "1235"},
        {"GEBURTSTAG,,,DD.MM.YYYY", "05.03.2007"},
        {"GEBURTSTAG,,,dddd, d. mmmm yy", "Montag, 5. März 07"},
        {"GEBURTSTAG,,,DDD D.M.", "Mo 5.3."},
        {"NAME,,,#,##0.00", "ab"},
        {"KEY,,,000", "005"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFieldValue(QString::fromUtf8(c.tagText), *rs), QString::fromUtf8(c.expected))
            << c.tagText;

    const dao::RecordsetPtr empty = row(3);
    EXPECT_EQ(formatFieldValue(QStringLiteral("BETRAG"), *empty), QString());
    EXPECT_EQ(formatFieldValue(QStringLiteral("BETRAG,3,r,#,##0.00"), *empty), QStringLiteral("   "));

    // Failures: an empty or bad width after one comma, a missing field, no current row.
    EXPECT_THROW(formatFieldValue(QStringLiteral("NAME,"), *rs), RuntimeException);
    EXPECT_THROW(formatFieldValue(QStringLiteral("NAME,x"), *rs), RuntimeException);
    // A bad width raises RuntimeException, while a missing field or record comes from the database
    // layer as DaoError.
    EXPECT_THROW(formatFieldValue(QStringLiteral("FEHLT"), *rs), dao::DaoError);
    rs->MoveNext();
    EXPECT_THROW(formatFieldValue(QStringLiteral("NAME"), *rs), dao::DaoError);
}

TEST_F(ValueTags, SubstitutionPairsCompareThePaddedTextExactly) {
    ValueSubstitutions pairs;
    EXPECT_EQ(addValueSubst(QStringLiteral("M=Mann"), pairs, variables), QString());
    // Only the first "=" separates, so W stands for "Frau=weiblich". An empty return means
    // success, and the pair is also written to the variables.
    EXPECT_EQ(addValueSubst(QStringLiteral("W=Frau=weiblich"), pairs, variables), QString());
    EXPECT_EQ(addValueSubst(QStringLiteral("kaputt"), pairs, variables),
              QStringLiteral("Falsche Verwendung des Befehls <valuesubst>kaputt !"));
    EXPECT_EQ(getVariantVariable(variables, QStringLiteral("M")), QStringLiteral("Mann"));
    EXPECT_EQ(getVariantVariable(variables, QStringLiteral("W")), QStringLiteral("Frau=weiblich"));

    const dao::RecordsetPtr rs = row(2);
    // Substitution comes after padding: "M" matches its pair, but at width 3 the text is "M" with
    // two blanks and stays.
    QString text =
        QStringLiteral("<value>GESCHLECHT</value>|<value>GESCHLECHT,3</value>|<value>NAME</value>");
    EXPECT_EQ(fillValueTags(text, *rs, pairs, variables, QString()), QString());
    EXPECT_EQ(text, QStringLiteral("Mann|M  |Berg"));
    // Pairs respect case, though lookups of variable names don't.
    EXPECT_EQ(substituteValue(QStringLiteral("m"), pairs), QStringLiteral("m"));

    // Pairs have no upper limit.
    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ(
            addValueSubst(QString::number(i) + QStringLiteral("=v") + QString::number(i), pairs, variables),
            QString());
    EXPECT_EQ(substituteValue(QStringLiteral("1199"), pairs), QStringLiteral("v1199"));
}

TEST_F(ValueTags, SumsCountsAndTheSumRow) {
    const QString body =
        QStringLiteral("<value>NAME</value>;<value>BETRAG,6,r,0.00</value>;<value>VORNAME</value>\r\n");
    // Columns are counted by value tag from 1, so these are BETRAG and VORNAME.
    const QString sumSpec = QStringLiteral("|2|3|");
    dao::RecordsetPtr rs =
        db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE [KEY]<4 ORDER BY [KEY]"));
    QStringList written;
    for (; !rs->isEOF(); rs->MoveNext()) {
        QString r = body;
        // Besides filling r, each call updates _Summe_2 and _Summe_3 in variables, so a row filled
        // twice would count twice.
        ASSERT_EQ(fillValueTags(r, *rs, {}, variables, sumSpec), QString());
        written << r;
    }
    EXPECT_EQ(written.join(QString()),
              QStringLiteral("Abel;  1,50;Anna\r\nBerg;  2,00;Bernd\r\nCramer;      ;Clara\r\n"));
    // The padded "1,50" adds as a number; the blank third value leaves the number sum alone.
    EXPECT_EQ(getVariantVariable(variables, QStringLiteral("_Summe_2")), QStringLiteral("3,5"));
    EXPECT_EQ(getVariantVariable(variables, QStringLiteral("_Summe_3")), QStringLiteral("Anzahl: 3"));

    QString sumRow = body;
    EXPECT_EQ(fillSumTags(sumRow, variables, sumSpec), QString());
    // The label goes into the first column, which isn't summed. The total takes the tag's own
    // width and format: 3.5 becomes "3,50" with two blanks before it at width 6.
    EXPECT_EQ(sumRow, QStringLiteral("<b>SUMMEN:</b>;<b>  3,50</b>;<b>Anzahl: 3</b>\r\n"));
    QString other = QStringLiteral("<value>A</value><value>B</value><value>C</value>");
    // With column 1 summed, the label is left out; no total exists for that column yet, so its
    // cell is empty, and the columns not listed get a non-breaking space.
    EXPECT_EQ(fillSumTags(other, variables, QStringLiteral("|1|")), QString());
    EXPECT_EQ(other, QStringLiteral("<b></b><b>&nbsp;</b><b>&nbsp;</b>"));

    // After the sum row a number column starts at "0" again and a counted column counts anew.
    EXPECT_EQ(getVariantVariable(variables, QStringLiteral("_Summe_2")), QStringLiteral("0"));
    EXPECT_EQ(getVariantVariable(variables, QStringLiteral("_Summe_3")), QString());
    rs->MoveFirst();
    QString again = body;
    ASSERT_EQ(fillValueTags(again, *rs, {}, variables, sumSpec), QString());
    EXPECT_EQ(getVariantVariable(variables, QStringLiteral("_Summe_2")), QStringLiteral("1,5"));
    EXPECT_EQ(getVariantVariable(variables, QStringLiteral("_Summe_3")), QStringLiteral("Anzahl: 1"));
}

TEST_F(ValueTags, TheSumRowAddsTheAmountsWhateverTheirFormatShows) {
    // With 1,5, 2 and 1.234,5 of the fixture the amounts add up to 1.001.249,41; one of them is
    // negative.
    const double more[] = {1000000, -3.75, 0.1, 0.2, 9.8, 4.99, 0.07};
    int key = 10;
    for (const double amount : more)
        addPerson(key++, QStringLiteral("N"), QStringLiteral("V"), QStringLiteral("M"), Variant(amount));
    // The sum is built from the field values, not from their text: -3.75 shows in brackets with
    // "0.00;(0.00)" and still subtracts, and Percent scales the total, 1001249.41 to
    // 100124941,00%.
    const struct {
        const char* format;
        const char* sum;
    } cases[] = {
        {"Currency", "1.001.249,41 €"}, {"0.00 €", "1001249,41 €"},    {"0.00 EUR", "1001249,41 EUR"},
        {"Percent", "100124941,00%"},   {"0.00;(0.00)", "1001249,41"}, {"#,##0.00", "1.001.249,41"},
        {"Standard", "1.001.249,41"},   {"0.00", "1001249,41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const QString body = QStringLiteral("<value>NAME</value><value>BETRAG,,,") +
                             QString::fromUtf8(c.format) + QStringLiteral("</value>");
        const QString sumRow =
            QStringLiteral("<b>SUMMEN:</b><b>") + QString::fromUtf8(c.sum) + QStringLiteral("</b>");
        // Row by row, as a row whose markers a variable completes is filled.
        const dao::RecordsetPtr rs =
            db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY [KEY]"));
        for (; !rs->isEOF(); rs->MoveNext()) {
            QString r = body;
            ASSERT_EQ(fillValueTags(r, *rs, {}, variables, QStringLiteral("|2|")), QString());
        }
        QString filled = body;
        // Also sets the total back to 0, without which the next format would start from this one's
        // sum.
        EXPECT_EQ(fillSumTags(filled, variables, QStringLiteral("|2|")), QString());
        EXPECT_EQ(filled, sumRow);
        // And through a whole run, whose rows take the prepared way; template and page are in
        // Windows-1252.
        const auto windows1252 = [](QString text) {
            // Byte 0x80 is the euro sign in Windows-1252. toLatin1 can't encode the sign itself
            // but passes this character through as that byte.
            return text.replace(QStringLiteral("€"), QChar(0x80)).toLatin1();
        };
        QByteArray out;
        ASSERT_EQ(run(QByteArrayLiteral("<source>SELECT * FROM PERSONEN ORDER BY [KEY]</source>"
                                        "<setsummen>|2|</setsummen><repeat>") +
                          windows1252(body) + QByteArrayLiteral("\r\n</repeat>"),
                      &out),
                  QString());
        EXPECT_TRUE(out.endsWith(windows1252(sumRow) + "\r\n")) << out.right(60).constData();
    }
}

// Numbers stored as text (a user field's) add up in decimals, every digit kept, in the row by
// row filling and in a whole run alike; a text that is no number leaves the sum alone.
TEST_F(ValueTags, TextAmountsAddUpInEveryDigit) {
    // Person 5 keeps her two lines of text.
    const char* notes[] = {"12345678901234567890", "0,1", "0,2"};
    for (int key = 1; key <= 3; ++key)
        db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ=? WHERE [KEY]=?"),
                    dao::Params{Variant(QString::fromLatin1(notes[key - 1])), Variant::fromLong(key)});
    // A double carries about 17 significant digits and would lose the end of this 20-digit number;
    // 0,1 and 0,2 also have no exact binary form.
    const QString wanted = QStringLiteral("12345678901234567890,3");
    const QString body = QStringLiteral("<value>NOTIZ</value>");
    const dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY [KEY]"));
    // Person 5 comes last with text; as the column already holds a number sum, her note is passed
    // over and doesn't turn it into a count.
    for (; !rs->isEOF(); rs->MoveNext()) {
        QString r = body;
        ASSERT_EQ(fillValueTags(r, *rs, {}, variables, QStringLiteral("|1|")), QString());
    }
    EXPECT_EQ(getVariantVariable(variables, QStringLiteral("_Summe_1")), wanted);
    QString sumRow = body;
    EXPECT_EQ(fillSumTags(sumRow, variables, QStringLiteral("|1|")), QString());
    EXPECT_EQ(sumRow, QStringLiteral("<b>") + wanted + QStringLiteral("</b>"));
    // And through a whole run, whose rows take the prepared way.
    QByteArray out;
    ASSERT_EQ(run(QByteArrayLiteral("<source>SELECT * FROM PERSONEN ORDER BY [KEY]</source>"
                                    "<setsummen>|1|</setsummen><repeat><value>NOTIZ</value>\r\n</repeat>"),
                  &out),
              QString());
    EXPECT_TRUE(out.endsWith("<b>" + wanted.toLatin1() + "</b>\r\n")) << out.right(60).constData();
}

TEST_F(ValueTags, ACountRestartsAsASumAtItsFirstNumber) {
    dao::RecordsetPtr rs =
        db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE [KEY]<4 ORDER BY [KEY] DESC"));
    QStringList sums;
    // Descending order brings the blank amount of person 3 first. It is counted, giving "Anzahl:
    // 1"; then the amount 2 replaces the count with a sum, and 1.5 raises it to "3,5".
    for (; !rs->isEOF(); rs->MoveNext()) {
        QString r = QStringLiteral("<value>BETRAG</value>");
        ASSERT_EQ(fillValueTags(r, *rs, {}, variables, QStringLiteral("|1|")), QString());
        sums << getVariantVariable(variables, QStringLiteral("_Summe_1"));
    }
    EXPECT_EQ(sums, QStringList({QStringLiteral("Anzahl: 1"), QStringLiteral("2"), QStringLiteral("3,5")}));
}

TEST_F(ValueTags, FailuresOfMarkersAndOfTheSetTag) {
    const dao::RecordsetPtr rs = row(1);
    QString text = QStringLiteral("<value>NAME</value> <value>FEHLT,3</value> <value>NAME</value>");
    // Filling goes from left to right and stops at the failing tag: the NAME before it is
    // replaced, the one after it stays. The message quotes the whole specification, width
    // included.
    EXPECT_EQ(fillValueTags(text, *rs, {}, variables, QString()),
              QStringLiteral("Fehler beim Lesen des Feldes 'FEHLT,3'!"));
    EXPECT_EQ(text, QStringLiteral("Abel <value>FEHLT,3</value> <value>NAME</value>"));

    // A field that holds its own marker, or ends in an opening one, is written as it stands:
    // a person's text is never read as a marker.
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ='<value>NOTIZ</value>' WHERE [KEY]=1"));
    db->Execute(QStringLiteral("UPDATE PERSONEN SET VORNAME='Anna<value>' WHERE [KEY]=1"));
    const dao::RecordsetPtr self = row(1);
    QString selfText =
        QStringLiteral("x<value>NOTIZ</value>;<value>VORNAME</value>;<value>NOTIZ,22,r</value>");
    EXPECT_EQ(fillValueTags(selfText, *self, {}, variables, QString()), QString());
    EXPECT_EQ(selfText, QStringLiteral("x<value>NOTIZ</value>;Anna<value>;  <value>NOTIZ</value>"));

    variables.append({QStringLiteral("X"), QStringLiteral("alt")});
    // Four calls that can't yield a value: a missing field, an empty width, no recordset and no
    // "=". None throws, and X keeps "alt".
    setVariableFromField(variables, QStringLiteral("X=FEHLT"), rs.get());
    setVariableFromField(variables, QStringLiteral("X=NAME,"), rs.get());
    setVariableFromField(variables, QStringLiteral("X=NAME"), nullptr);
    setVariableFromField(variables, QStringLiteral("XNAME"), rs.get());
    EXPECT_EQ(getVariantVariable(variables, QStringLiteral("X")), QStringLiteral("alt"));
    // The part before "=" names the variable, found ignoring case; the rest is a full
    // specification, so "Abel" gets two blanks in front to reach width 6.
    setVariableFromField(variables, QStringLiteral("x=NAME,6,r"), rs.get());
    EXPECT_EQ(getVariantVariable(variables, QStringLiteral("X")), QStringLiteral("  Abel"));
}

} // namespace
} // namespace kivra
