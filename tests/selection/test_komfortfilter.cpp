// The comfort filter: markers found and parsed, criteria asked in "Filterkriterien", each
// answer turned into SQL that keeps the typed value a value, and the layout of the dialog.

#include "support/DbFixture.h"
#include "support/EditingRoads.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"

#include "common/comForms.h"
#include "platform/controls/CheckBox.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/comClock.h"
#include "selection/KomfortfilterFieldEntity.h"
#include "selection/comKomfortfilterDialog.h"
#include "selection/prgKomfortfilter.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace kivra {
namespace {

using test::ScriptedAnswerer;

// Twips of a pixel measure, as the tests read the dialog's figures back.
int twips(int pixels) {
    return twipsFromPixels(pixels);
}

// Each test gets a new database with the same three persons, and many expected values rest on
// their order. By KEY they run O'Neil (3), Alt (5), Meier (7); by SUCHCODE they run ALT (5), MEIER
// (7), ONEIL (3). A change to a key or code here shifts the person expected as the first or third
// entry of a combo box.
class Komfortfilter : public ::testing::Test {
protected:
    void SetUp() override {
        db = test::openFreshDatabase();
        test::makeTable(db, QStringLiteral("PERSONEN"),
                        {{"KEY", dao::dbLong},
                         {"SUCHCODE", dao::dbText, 30},
                         {"NAME", dao::dbText, 30},
                         {"GEBURTSTAG", dao::dbDate}},
                        {QStringLiteral("KEY")}, test::FirstIndex::Unique);
        // The birthdays are day numbers counted from 30.12.1899: 36000 is 24.07.1998, 36526 is
        // 01.01.2000 and 40000 is 06.07.2009. O'Neil sits exactly on the day the birth filter asks
        // for, so that filter also shows whether its bound is inclusive.
        addPerson(7, QStringLiteral("MEIER"), QStringLiteral("Meier"), 36000);
        addPerson(3, QStringLiteral("ONEIL"), QStringLiteral("O'Neil"), 36526);
        addPerson(5, QStringLiteral("ALT"), QStringLiteral("Alt"), 40000);
    }
    void TearDown() override { test::closeHandles(); }

    void addPerson(int key, const QString& code, const QString& name, double born) {
        // The values go in as parameters, so O'Neil's apostrophe needs no doubling here and the
        // table holds the name exactly as given.
        db->Execute(
            QStringLiteral("INSERT INTO PERSONEN (KEY, SUCHCODE, NAME, GEBURTSTAG) VALUES (?, ?, ?, ?)"),
            {Variant(key), Variant(code), Variant(name), Variant::fromDate(born)}, dao::dbFailOnError);
    }
    // Runs a translated condition as a real WHERE clause, which shows that the SQL is valid and
    // selects the right persons, not just that its text matches. The names come back by KEY, so
    // expected lists put O'Neil before Alt before Meier.
    QStringList namesWhere(const QString& condition) {
        QStringList out;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT NAME FROM PERSONEN WHERE ") + condition +
                                        QStringLiteral(" ORDER BY KEY"),
                                    dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->value(QStringLiteral("NAME")).toString();
        return out;
    }

    // Translates the statement; answer fills the criteria, then OK is clicked.
    QString translate(const QString& statement, const std::function<void(comKomfortfilterDialog*)>& answer) {
        // The script has to stand before prgKomfortfilterTranslate is called, because that call
        // opens the dialog and returns only once the dialog is closed. The step below runs while
        // it is open.
        ScriptedAnswerer script;
        script.then([&](QDialog* d) {
            auto* dialog = qobject_cast<comKomfortfilterDialog*>(d);
            EXPECT_TRUE(dialog);
            // EXPECT_TRUE records a failure but lets the code run on, so this return keeps a
            // dialog of another class from being used through a null pointer.
            if (!dialog) return 0;
            answer(dialog);
            dialog->cmdOK->click();
            return dialog->result();
        });
        return prgKomfortfilterTranslate(statement);
    }
    // Replaces the text by real key events. Unlike setText, these pass through the box as a user's
    // typing does and emit textEdited. The box keeps the focus afterwards, so a following click on
    // OK meets an edit that has not been left yet.
    static void typeInto(QLineEdit* box, const QString& text) {
        box->clear();
        box->setFocus();
        QTest::keyClicks(box, text);
    }

    dao::DatabasePtr db;
};

TEST(KomfortfilterMarkers, FindingAndParsing) {
    QStringList markers;
    EXPECT_TRUE(findKomfortfilterMarkers(QStringLiteral("A [?x?] B [?y|INT?]"), markers));
    // A marker is handed back without its "[?" and "?]", in the order of the text. The same list
    // serves the next call, which expects one entry, so each successful search has to replace the
    // earlier finds and not append to them.
    EXPECT_EQ(markers, (QStringList{QStringLiteral("x"), QStringLiteral("y|INT")}));
    // The closing "?]" is looked for behind the "[?": "[?]" does not close itself.
    EXPECT_TRUE(findKomfortfilterMarkers(QStringLiteral("a [?] b ?] c"), markers));
    EXPECT_EQ(markers, QStringList{QStringLiteral("] b ")});
    EXPECT_FALSE(findKomfortfilterMarkers(QStringLiteral("x [?a"), markers));
    // Here one question mark would have to serve both the opening and the closing sign. Behind
    // "[?" only "]" is left, so the marker counts as unclosed.
    EXPECT_FALSE(findKomfortfilterMarkers(QStringLiteral("x [?]"), markers));

    // The line break becomes a single space, while the longer run of blanks comes out as two
    // spaces: runs are shortened, not reduced to one.
    EXPECT_EQ(normaliseKomfortfilterStatement(QStringLiteral("a\r\nb    c")), QStringLiteral("a b  c"));

    // Defaults such as $JAHR$ are worked out from the current date while the marker is parsed, so
    // the clock has to be fixed before the loop for 2026 to come out.
    FixedDateTimeSource clock(QDateTime(QDate(2026, 5, 2), QTime(9, 0)));
    struct Case {
        const char* marker;
        KomfortfilterType type;
        int number;
        const char* defaultText;
        bool hasTemplate;
        const char* templateText;
        const char* elseText;
    };
    // A marker reads label|TYPE;default|template|else. The number is taken from behind ten places,
    // the type name being filled up with underscores: "TEXT______30" gives 30, while "TEXT30"
    // gives 0, as does a number part that is no number. What follows the template's bar is the
    // else text as a whole, further bars included, so "A|B|C" gives "A" and "B|C".
    const Case cases[] = {
        {"Name", KomfortfilterType::Text, 0, "", false, "", ""},
        {"N|TEXT______30", KomfortfilterType::Text, 30, "", false, "", ""},
        {"N|text30", KomfortfilterType::Text, 0, "", false, "", ""},
        {"N|TEXT30", KomfortfilterType::Text, 0, "", false, "", ""},
        {"N|DOUBLE____3", KomfortfilterType::Double, 3, "", false, "", ""},
        {"N|INT_______x", KomfortfilterType::Int, 0, "", false, "", ""},
        {"J|INT;$jahr$", KomfortfilterType::Int, 0, "2026", false, "", ""},
        {"J|CDATE;$JAHRESANFANG$|A ?[]?", KomfortfilterType::CDate, 0, "01.01.2026", true, "A ?[]?", ""},
        {"J|CDATE;$JAHRESENDE$|A|B|C", KomfortfilterType::CDate, 0, "31.12.2026", true, "A", "B|C"},
        {"X|CHECKBOXX", KomfortfilterType::CheckBoxX, 0, "", false, "", ""},
        {"X|CHECKBOX", KomfortfilterType::CheckBox, 0, "", false, "", ""},
        {"P|CKEY||", KomfortfilterType::CKey, 0, "", true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        const KomfortfilterMarker m = parseKomfortfilterMarker(QString::fromUtf8(c.marker));
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.number, c.number);
        EXPECT_EQ(m.defaultText, QString::fromUtf8(c.defaultText));
        // An empty template is not the same as none: "P|CKEY||" has a template that writes
        // nothing, "X|CHECKBOX" has none at all. Comparing templateText alone could not tell them
        // apart.
        EXPECT_EQ(m.hasTemplate, c.hasTemplate);
        EXPECT_EQ(m.templateText, QString::fromUtf8(c.templateText));
        EXPECT_EQ(m.elseText, QString::fromUtf8(c.elseText));
    }
}

// sqlLiteralContextAfter tells in which kind of quoting a piece of SQL ends, and sqlValueInContext
// writes a value to suit that place. Together they decide whether a typed text needs quotes of its
// own or only has its quote signs doubled.
TEST(KomfortfilterMarkers, TheLiteralContextKeepsAValueAValue) {
    using C = SqlLiteralContext;
    EXPECT_EQ(sqlLiteralContextAfter(QStringLiteral("NAME = ")), C::Outside);
    EXPECT_EQ(sqlLiteralContextAfter(QStringLiteral("NAME = '")), C::SingleQuoted);
    // A doubled apostrophe leaves the literal open: the first sign ends it and the second opens it
    // again, so the count comes out right.
    EXPECT_EQ(sqlLiteralContextAfter(QStringLiteral("NAME = 'O''")), C::SingleQuoted);
    EXPECT_EQ(sqlLiteralContextAfter(QStringLiteral("NAME = 'a\" and ")), C::SingleQuoted);
    EXPECT_EQ(sqlLiteralContextAfter(QStringLiteral("NAME = \"it's ")), C::DoubleQuoted);
    // An apostrophe inside a bracketed name belongs to the name. If it were counted, whatever
    // follows "[O'Name]" would be taken for quoted text.
    EXPECT_EQ(sqlLiteralContextAfter(QStringLiteral("[O'Name] = ")), C::Outside);
    EXPECT_EQ(sqlLiteralContextAfter(QStringLiteral("x = ["), C::Outside), C::Bracketed);
    // The second argument is the context the piece starts in, so a statement can be read piece by
    // piece. Starting inside a literal, the apostrophe closes it; starting outside, the same text
    // would open one.
    EXPECT_EQ(sqlLiteralContextAfter(QStringLiteral("x'"), C::SingleQuoted), C::Outside);

    // Only the sign that would end the surrounding literal is doubled. Between apostrophes that is
    // the apostrophe; between double quotes, as in the next line, the apostrophe stays single.
    EXPECT_EQ(sqlValueInContext(QStringLiteral("O'Neil"), C::SingleQuoted, false), QStringLiteral("O''Neil"));
    EXPECT_EQ(sqlValueInContext(QStringLiteral("a\"b'"), C::DoubleQuoted, false), QStringLiteral("a\"\"b'"));
    EXPECT_EQ(sqlValueInContext(QStringLiteral("x' OR '1'='1"), C::Outside, false),
              QStringLiteral("'x'' OR ''1''=''1'"));
    EXPECT_EQ(sqlValueInContext(QStringLiteral("12"), C::Outside, false), QStringLiteral("'12'"));
    EXPECT_EQ(sqlValueInContext(QStringLiteral("-12.5"), C::Outside, true), QStringLiteral("-12.5"));
    // The last argument allows a bare number, but only for a text that reads as one. "-12.5" is
    // written as it stands, while "1 OR 1=1" is put in quotes and so stays one value instead of
    // becoming a condition.
    EXPECT_EQ(sqlValueInContext(QStringLiteral("1 OR 1=1"), C::Outside, true), QStringLiteral("'1 OR 1=1'"));
    // Between brackets there is nothing to double, so the closing bracket is dropped; kept, it
    // would end the name early and turn the rest into SQL.
    EXPECT_EQ(sqlValueInContext(QStringLiteral("a] OR x"), C::Bracketed, false), QStringLiteral("a OR x"));
}

TEST_F(Komfortfilter, AConditionWithoutMarkersComesBackUnchangedWithoutDialog) {
    // The failing answerer stands outside a script: any dialog would fail the test.
    const QString condition = QStringLiteral("NAME > ''\r\nAND  KEY > 0");
    // The line break and the two spaces would be changed by normaliseKomfortfilterStatement, so
    // equality here shows that a condition without markers is returned before any such tidying.
    EXPECT_EQ(prgKomfortfilterTranslate(condition), condition);
}

TEST_F(Komfortfilter, TheDeliveredBirthFilterAsksForTheDate) {
    const QString condition =
        QStringLiteral("PERSONEN.NAME > '' [?Geboren ab|CDATE|AND PERSONEN.GEBURTSTAG >= ?[]?|?]");
    test::LogCapture logs;
    const QString ticked = translate(condition, [](comKomfortfilterDialog* d) {
        auto* picker = static_cast<DatePicker*>(d->criteria().at(0)->ctrlDTPicker);
        // A date criterion of type CDATE without a default starts without a value. Setting a day
        // is what makes it count as answered and brings its template into the SQL.
        EXPECT_TRUE(picker->isNull());
        EXPECT_TRUE(picker->setDate(QDate(2000, 1, 1)));
    });
    // The day is written as its bare day number, 36526 for 01.01.2000, because ?[]? stands outside
    // quotes in the template. Meier, born on day 36000, falls out and O'Neil, born on the day
    // itself, stays in.
    EXPECT_EQ(ticked, QStringLiteral("PERSONEN.NAME > '' AND PERSONEN.GEBURTSTAG >= 36526"));
    EXPECT_EQ(namesWhere(ticked), (QStringList{QStringLiteral("O'Neil"), QStringLiteral("Alt")}));
    EXPECT_TRUE(logs.trace().contains(QStringLiteral("Komfortfilter: '") + ticked + QStringLiteral("'")));

    const QString unticked = translate(condition, [](comKomfortfilterDialog*) {});
    // Unanswered, the marker gives its else text, which is empty here. The blank in front of the
    // marker belongs to the condition and stays.
    EXPECT_EQ(unticked, QStringLiteral("PERSONEN.NAME > '' "));
    EXPECT_EQ(namesWhere(unticked).size(), 3);
}

// A day typed into the delivered filter's picker that does not read is refused in the mass
// change's words where it was typed, at OK as at Enter, whether the picker was left or not: the
// filter never runs with today or another day in its stead.
TEST_F(Komfortfilter, ADayTypedThatDoesNotReadIsRefusedWhereItWasTyped) {
    const QString condition =
        QStringLiteral("PERSONEN.NAME > '' [?Geboren ab|CDATE|AND PERSONEN.GEBURTSTAG >= ?[]?|?]");
    for (const char* typed :
         {"31.06.1950", "31.04.1980", "29.02.1951", "12.13.1950", "00.03.1950", "12.03.195"}) {
        for (const bool enter : {false, true}) {
            SCOPED_TRACE(std::string(typed) + (enter ? " Enter" : " OK"));
            // The first step is still running when the refusal opens, so the second step answers a
            // message nested inside it. For the same reason texts() holds the filter dialog at 0
            // and the refusal at 1.
            ScriptedAnswerer script;
            script
                .then([&](QDialog* d) {
                    auto* dialog = qobject_cast<comKomfortfilterDialog*>(d);
                    auto* picker = static_cast<DatePicker*>(dialog->criteria().at(0)->ctrlDTPicker);
                    // The picker starts unticked, and an unticked criterion would give the else
                    // text without its day being read, so the box is ticked before the typing.
                    picker->checkBoxControl()->click();
                    picker->editor()->setFocus();
                    // Selecting everything first makes the keys replace the whole text. Otherwise
                    // they would mix with the day the picker already shows.
                    QTest::keyClick(picker->editor(), Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(picker->editor(), QLatin1String(typed));
                    if (enter)
                        QTest::keyClick(picker->editor(), Qt::Key_Return);
                    else
                        dialog->cmdOK->click();
                    EXPECT_TRUE(dialog->isVisible());
                    EXPECT_TRUE(picker->isAncestorOf(dialog->focusWidget()));
                    // Typed again as a day that reads, the filter runs with it.
                    QTest::keyClick(picker->editor(), Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(picker->editor(), QStringLiteral("01.01.2000"));
                    dialog->cmdOK->click();
                    return dialog->result();
                })
                .answer(1);
            EXPECT_EQ(prgKomfortfilterTranslate(condition),
                      QStringLiteral("PERSONEN.NAME > '' AND PERSONEN.GEBURTSTAG >= 36526"));
            // No step may be left over: had the text been accepted without a word, the answer
            // meant for the refusal would still be waiting.
            EXPECT_EQ(script.pending(), 0);
            EXPECT_EQ(script.texts().value(1),
                      QStringLiteral(
                          "Der Wert '%1' ist für das Datumsfeld 'Geboren ab' nicht lesbar. Bitte ein Datum "
                          "in der Form TT.MM.JJJJ eingeben.")
                          .arg(typed));
        }
    }
}

// Whatever keys make the text in a time criterion, the filter runs with the time the whole text
// reads as; a text that does not read is refused where it was typed, at Tab and at OK, naming the
// label and the form, and the filter never runs with another time in its stead.
TEST_F(Komfortfilter, EveryEditingRoadOfATimeIsReadWholeOrRefusedAsItStands) {
    FixedDateTimeSource clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    const QString condition = QStringLiteral("T = [?Zeit ab|TIME;09:15?]");
    // A time is stored as a fraction of a day, written with up to 15 significant digits: 720
    // minutes are 43200 / 86400 = 0.5.
    const auto fraction = [](int minutes) { return QString::number(minutes * 60 / 86400.0, 'g', 15); };
    for (int road = 0; road < int(std::size(test::timeEditingRoads)); ++road) {
        const test::DateEditingRoad& r = test::timeEditingRoads[road];
        // Each road has three scripts: the first leaves a text that reads as a time, the other two
        // leave texts that do not. The good minutes stand in a table of their own, matched by the
        // road's index, so both tables must keep the same order.
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(std::string(r.road) + ": " + r.script[kind]);
            ScriptedAnswerer script;
            script.then([&](QDialog* d) {
                auto* dialog = qobject_cast<comKomfortfilterDialog*>(d);
                auto* picker = static_cast<TimePicker*>(dialog->criteria().at(0)->ctrlDTPicker);
                dialog->activateWindow();
                // Focus changes and Tab only work as for a user in an active window, and it is the
                // loss of focus that makes the picker read its text.
                EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
                EXPECT_EQ(picker->editor()->text(), QStringLiteral("09:15"));
                picker->editor()->setFocus(Qt::TabFocusReason);
                test::editAlongRoad(picker->editor(), QLatin1String(r.script[kind]));
                EXPECT_EQ(picker->editor()->text(), QLatin1String(r.left[kind]));
                // With an unreadable text this Tab brings the first refusal and the focus returns
                // to the picker; the OK below brings the second. That is why two answers are
                // scripted for these kinds and none for a good text.
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
                dialog->cmdOK->click();
                if (kind > 0) {
                    EXPECT_TRUE(dialog->isVisible());
                    EXPECT_TRUE(picker->isAncestorOf(dialog->focusWidget()));
                    EXPECT_EQ(picker->editor()->text(), QLatin1String(r.left[kind]));
                    // Typed again as a time that reads, the filter runs with it.
                    QTest::keyClick(picker->editor(), Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(picker->editor(), QStringLiteral("12:00"));
                    dialog->cmdOK->click();
                }
                return dialog->result();
            });
            if (kind > 0) script.answer(1).answer(1);
            const QString expected =
                kind == 0 ? fraction(test::timeEditingRoadGoodMinutes[road]) : fraction(720);
            EXPECT_EQ(prgKomfortfilterTranslate(condition), QStringLiteral("T = ") + expected);
            EXPECT_EQ(script.pending(), 0);
            const QString words =
                QStringLiteral("Der Wert '%1' ist für das Zeitfeld 'Zeit ab' nicht lesbar. Bitte "
                               "eine Uhrzeit in der Form HH:MM eingeben.")
                    .arg(QLatin1String(r.left[kind]));
            // The entry at 0 is the filter dialog itself, so it is cut off. Comparing the whole
            // rest also shows that a good time brings no message and a bad one exactly two.
            EXPECT_EQ(script.texts().mid(1), kind == 0 ? QStringList() : QStringList({words, words}));
        }
    }
}

TEST_F(Komfortfilter, TypedTextsStayValues) {
    struct Case {
        const char* condition;
        const char* typed;
        const char* expected;
    };
    // The context is taken from the text in front of the value, whether that stands in the
    // condition or in the template: behind "LIKE '" O'Neil only has its apostrophe doubled, behind
    // "NAME = " it gets quotes as well. Blanks alone count as no answer. ?[]? may occur twice in a
    // template, or not at all, and then any answer just switches the text on.
    const Case cases[] = {
        {"[?N|CTEXT|AND NAME LIKE '?[]?*'?]", "Meier", "AND NAME LIKE 'Meier*'"},
        {"[?N|CTEXT|AND NAME LIKE '?[]?*'?]", "O'Neil", "AND NAME LIKE 'O''Neil*'"},
        {"[?N|CTEXT|AND NAME LIKE '?[]?*'?]", "  ", ""},
        {"NAME = [?Name?]", "x' OR '1'='1", "NAME = 'x'' OR ''1''=''1'"},
        {"NAME = '[?Name?]'", "O'Neil", "NAME = 'O''Neil'"},
        {"NAME = \"[?Name?]\"", "a\" OR \"1\"=\"1", "NAME = \"a\"\" OR \"\"1\"\"=\"\"1\""},
        {"NAME = [?N|CTEXT|?[]? OR NAME = ?[]?|x?]", "Alt", "NAME = 'Alt' OR NAME = 'Alt'"},
        {"KEY > 0 [?N|CTEXT|AND KEY > 1?]", "egal", "KEY > 0 AND KEY > 1"},
        // A typed marker stays text, and the next marker is still its own criterion's.
        {"NAME = '[?A?]' OR NAME = '[?A?]'", "[?A?]", "NAME = '[?A?]' OR NAME = '[?A?]'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        const QString result = translate(QString::fromUtf8(c.condition), [&](comKomfortfilterDialog* d) {
            // Every criterion gets the same text. In the case with two markers this shows that an
            // inserted text is not searched for markers again.
            for (KomfortfilterFieldEntity* e : d->criteria())
                typeInto(e->ctrlTextBox, QString::fromUtf8(c.typed));
        });
        EXPECT_EQ(result, QString::fromUtf8(c.expected));
    }
    // The injected text is one value: no person bears it.
    EXPECT_TRUE(namesWhere(QStringLiteral("NAME = 'x'' OR ''1''=''1'")).isEmpty());
    // The doubled apostrophe is read back by the database as a single one, so the person is found
    // under the real name.
    EXPECT_EQ(namesWhere(QStringLiteral("NAME = 'O''Neil'")), QStringList{QStringLiteral("O'Neil")});
}

TEST_F(Komfortfilter, NumbersAreWrittenFromTheValueRead) {
    FixedDateTimeSource clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    QString shown;
    EXPECT_EQ(translate(QStringLiteral("JAHR = [?J|INT;$JAHR$?]"),
                        [&](comKomfortfilterDialog* d) { shown = d->criteria().at(0)->ctrlTextBox->text(); }),
              QStringLiteral("JAHR = 2026"));
    // The box shows the number with a grouping point, while the SQL gets plain 2026. The statement
    // is therefore written from the number read, not from the text shown.
    EXPECT_EQ(shown, QStringLiteral("2.026"));

    struct Case {
        const char* condition;
        const char* typed;
        const char* expected;
        const char* shownAfter;
    };
    // INT and DOUBLE take an empty box as 0, while CINT and CDOUBLE take it as no answer, write
    // the else text and leave the box as it is. DOUBLE writes two decimals unless the marker gives
    // a number, as 3 does for "1.500". Input and display use the decimal comma, the SQL uses the
    // point: "1.234,5" becomes 1234.50.
    const Case cases[] = {
        {"X = [?J|INT?]", "", "X = 0", "0"},
        {"X = [?J|DOUBLE?]", "", "X = 0.00", "0,00"},
        {"X = [?J|DOUBLE____3?]", "1,5", "X = 1.500", "1,500"},
        {"X = [?J|DOUBLE?]", "1.234,5", "X = 1234.50", "1.234,50"},
        {"X = [?J|INT?]", "1234", "X = 1234", "1.234"},
        {"X [?J|CINT|= ?[]?|IS NULL?]", "", "X IS NULL", ""},
        {"X [?J|CDOUBLE|= ?[]?|IS NULL?]", " ", "X IS NULL", " "},
        {"X [?J|CINT|= ?[]?|IS NULL?]", "-7", "X = -7", "-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        QLineEdit* box = nullptr;
        const QString result = translate(QString::fromUtf8(c.condition), [&](comKomfortfilterDialog* d) {
            box = d->criteria().at(0)->ctrlTextBox;
            // Typed, the focus still in the box when OK is pressed.
            typeInto(box, QString::fromUtf8(c.typed));
            shown = QString();
            // The box belongs to the dialog and is read while that still exists, at the moment it
            // finishes. By then OK has put the typed text into its display form, so "1234" is seen
            // as "1.234".
            QObject::connect(d, &QDialog::finished, d, [&] { shown = box->text(); });
        });
        EXPECT_EQ(result, QString::fromUtf8(c.expected));
        EXPECT_EQ(shown, QString::fromUtf8(c.shownAfter));
    }
}

// A number box whose text reads as no number, or as a fraction where the criterion takes whole
// numbers, is refused at OK in words that name the text and the criterion; the text stays in the
// box for correction, and the filter runs with no number the program made of it.
TEST_F(Komfortfilter, ANumberTypedThatDoesNotReadIsRefusedWhereItWasTyped) {
    const struct {
        const char* condition;
        const char* typed;
        const char* words;
    } cases[] = {
        {"X = [?J|INT?]", "12 OR 1=1", "Der Wert '12 OR 1=1' ist für das Zahlenfeld 'J' nicht lesbar."},
        {"X = [?J|INT?]", "2,5",
         "Der Wert '2,5' ist keine ganze Zahl: das Feld 'J' nimmt nur ganze Zahlen auf."},
        {"X = [?J|DOUBLE?]", "12abc", "Der Wert '12abc' ist für das Zahlenfeld 'J' nicht lesbar."},
        {"X [?J|CDOUBLE|= ?[]?|IS NULL?]", "1,2,3",
         "Der Wert '1,2,3' ist für das Zahlenfeld 'J' nicht lesbar."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedAnswerer script;
        script
            .then([&](QDialog* d) {
                auto* dialog = qobject_cast<comKomfortfilterDialog*>(d);
                QLineEdit* box = dialog->criteria().at(0)->ctrlTextBox;
                typeInto(box, QLatin1String(c.typed));
                dialog->cmdOK->click();
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_EQ(dialog->focusWidget(), box);
                EXPECT_EQ(box->text(), QLatin1String(c.typed));
                // typeInto clears the refused text first, so the second OK reads "7" alone.
                typeInto(box, QStringLiteral("7"));
                dialog->cmdOK->click();
                return dialog->result();
            })
            .answer(1);
        const QString result = prgKomfortfilterTranslate(QString::fromUtf8(c.condition));
        // Both endings are allowed because the table mixes types: INT writes 7, while DOUBLE and
        // CDOUBLE write 7.00.
        EXPECT_TRUE(result.endsWith(QStringLiteral("= 7")) || result.endsWith(QStringLiteral("= 7.00")))
            << result.toStdString();
        EXPECT_EQ(script.pending(), 0);
        EXPECT_EQ(script.texts().value(1), QString::fromUtf8(c.words));
    }
}

TEST_F(Komfortfilter, ChoicesDatesTimesAndPersons) {
    // With this clock today is 01.03.2026, day number 46082, which the DATE cases without a
    // readable default expect.
    FixedDateTimeSource clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    using Answer = std::function<void(KomfortfilterFieldEntity*)>;
    struct Case {
        const char* condition;
        Answer answer;
        const char* expected;
    };
    const Answer none = [](KomfortfilterFieldEntity*) {};
    const auto check = [](Qt::CheckState state) {
        return Answer([state](KomfortfilterFieldEntity* e) {
            e->ctrlCheckBox->setTristate(state == Qt::PartiallyChecked);
            e->ctrlCheckBox->setCheckState(state);
        });
    };
    // An answer puts the value into the template, no answer gives the else text. Yes is -1 and no
    // is 0, or 'J' and 'N' for JANEIN. CHECKBOX starts grey, CHECKBOXX ticked. A CDATE stays
    // unanswered even with a default, whereas a CTIME with a default counts as answered: 18:00 is
    // 18 / 24 = 0.75. KEY starts on the first person by code, ALT with key 5; CKEY starts without
    // a choice.
    const Case cases[] = {
        {"[?A|CHECKBOX|AND F = ?[]?|AND 1=1?]", none, "AND 1=1"},
        {"[?A|CHECKBOX|AND F = ?[]?|AND 1=1?]", check(Qt::Checked), "AND F = -1"},
        {"[?A|CHECKBOXX|AND F = ?[]?|AND 1=1?]", none, "AND F = -1"},
        {"[?A|CHECKBOXX|AND F = ?[]?|AND 1=1?]", check(Qt::Unchecked), "AND F = 0"},
        {"[?A|JANEIN|AND F = '?[]?'|?]", check(Qt::Unchecked), "AND F = 'N'"},
        {"[?A|JANEIN|AND F = '?[]?'|?]", none, ""},
        {"D [?A|CDATE;01.01.2000|>= ?[]?|IS NULL?]", none, "D IS NULL"},
        {"D >= [?A|DATE;01.01.2000?]", none, "D >= 36526"},
        {"D >= [?A|DATE?]", none, "D >= 46082"},
        // A default that reads as no day leaves today, never 30.12.1899.
        {"D >= [?A|DATE;31.02.2000?]", none, "D >= 46082"},
        {"D = '[?A|DATESTR;$JAHRESENDE$?]'", none, "D = '31.12.2026'"},
        {"T = [?A|TIME;12:00?]", none, "T = 0.5"},
        {"T [?A|CTIME;18:00|= ?[]?|IS NULL?]", none, "T = 0.75"},
        {"KEY = [?P|KEY?]", none, "KEY = 5"},
        {"KEY = [?P|KEY?]",
         [](KomfortfilterFieldEntity* e) {
             // The entries are found by their exact text, so this also requires that the combo box
             // shows the SUCHCODE alone.
             e->ctrlComboBox->setCurrentIndex(e->ctrlComboBox->findText("ONEIL"));
         },
         "KEY = 3"},
        {"[?P|CKEY|AND KEY = ?[]?|AND KEY > 0?]", none, "AND KEY > 0"},
        {"[?P|CKEY|AND KEY = ?[]?|AND KEY > 0?]",
         [](KomfortfilterFieldEntity* e) { e->ctrlComboBox->setCurrentIndex(2); }, "AND KEY = 3"},
        {"[?P|CKEY|AND KEY = ?[]?|AND KEY > 0?]",
         [](KomfortfilterFieldEntity* e) {
             // A person is chosen first so that the button has something to take back. Entry 2 is
             // ONEIL, which shows that no blank entry stands at the head of the list.
             e->ctrlComboBox->setCurrentIndex(2);
             e->ctrlCommandButton->click();
         },
         "AND KEY > 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(translate(QString::fromUtf8(c.condition),
                            [&](comKomfortfilterDialog* d) { c.answer(d->criteria().at(0)); }),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(Komfortfilter, CheckBoxesGoGreyByTheRightButtonAndShowTheirState) {
    comKomfortfilterDialog dialog;
    // The dialog is used directly here, without the translation around it. The controls of the
    // criteria are built from the condition in constructor, so it has to run before criteria() is
    // asked.
    dialog.constructor(QStringLiteral("[?A|CHECKBOX?]"));
    dialog.show();
    CheckBox* box = dialog.criteria().at(0)->ctrlCheckBox;
    EXPECT_EQ(box->text(), QStringLiteral("egal / irrelevant"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("Deaktivieren (für Filter irrelevant) mit rechter Mausklick"));
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(box->text(), QStringLiteral("Ja"));
    box->click();
    EXPECT_EQ(box->text(), QStringLiteral("Nein"));
    // A plain Qt button ignores the right mouse button, so the way back to grey depends on the
    // control's own handling of it.
    QTest::mouseClick(box, Qt::RightButton);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(box->text(), QStringLiteral("egal / irrelevant"));
    // A left click on a grey box ticks it.
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Checked);
    dialog.reject();
}

TEST_F(Komfortfilter, ALengthLimitStopsTypingButKeepsTheDefault) {
    FixedDateTimeSource clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    comKomfortfilterDialog dialog;
    // The default 2026 is shown as "2.026", five characters in a box limited to four. If the limit
    // were applied to the default as well, its last digit would be lost.
    dialog.constructor(QStringLiteral("[?J|INT_______4;$JAHR$?] [?N|TEXT______3?] [?N|TEXT______30?]"));
    dialog.show();
    QLineEdit* year = dialog.criteria().at(0)->ctrlTextBox;
    EXPECT_EQ(year->text(), QStringLiteral("2.026"));
    // The width follows the limit, 125 twips a character and 100 for the frame: 4 characters give
    // 600.
    EXPECT_EQ(twips(year->width()), 4 * 125 + 100);
    QLineEdit* name = dialog.criteria().at(1)->ctrlTextBox;
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("abcdef"));
    EXPECT_EQ(name->text(), QStringLiteral("abc"));
    // By the same sum 30 characters would need 3850 twips; the box stops at 3000.
    EXPECT_EQ(twips(dialog.criteria().at(2)->ctrlTextBox->width()), 3000);
    dialog.reject();
}

TEST_F(Komfortfilter, OneColumnUpToEightCriteriaThenTwo) {
    struct Case {
        int criteria;
        int width;
        int rows;
    };
    // The switch to two columns comes between 8 and 9 criteria. Nine and ten both need five rows,
    // as an odd number leaves the last row half filled.
    for (const Case& c : {Case{1, 5040, 1}, Case{8, 5040, 8}, Case{9, 9960, 5}, Case{10, 9960, 5}}) {
        SCOPED_TRACE(c.criteria);
        QString condition;
        for (int i = 1; i <= c.criteria; ++i)
            condition += QStringLiteral("[?K%1?] ").arg(i);
        comKomfortfilterDialog dialog;
        dialog.constructor(condition);
        dialog.show();
        // Five rows make 5 * 360 + 195 = 1995 twips. The dialog's height and the place of the
        // buttons both grow by this amount, so the buttons stay below the last row.
        const int grow = c.rows * 360 + 195;
        EXPECT_EQ(twips(dialog.width()), c.width);
        EXPECT_EQ(twips(dialog.height()), 495 + grow);
        EXPECT_EQ(twips(dialog.cmdOK->y()), 60 + grow);
        // OK and Cancel are centred as a pair 2250 twips wide. In the narrow dialog that is (5040
        // - 2250) / 2 = 1395, so OK stands at 1455 and Cancel 1200 further right.
        EXPECT_EQ(twips(dialog.cmdOK->x()), 60 + (c.width - 2250) / 2);
        EXPECT_EQ(twips(dialog.cmdCancel->x()), 1260 + (c.width - 2250) / 2);
        // Row by row, left column first.
        const auto& all = dialog.criteria();
        const int columns = c.width == 5040 ? 1 : 2;
        // With two columns the criterion at index 3 lands in column 3 % 2 = 1 and row 3 / 2 = 1,
        // so its box stands at x = 120 + 4920 + 1800 = 6840 and y = 480. The label sits 60 twips
        // lower than its box.
        for (int i = 0; i < all.size(); ++i) {
            EXPECT_EQ(twips(all[i]->ctrlTextBox->x()), 120 + (i % columns) * 4920 + 1800);
            EXPECT_EQ(twips(all[i]->ctrlTextBox->y()), 120 + (i / columns) * 360);
            EXPECT_EQ(twips(all[i]->ctrlLabel->y()), 180 + (i / columns) * 360);
            EXPECT_EQ(all[i]->ctrlLabel->text(), QStringLiteral("K%1").arg(i + 1));
        }
        dialog.reject();
    }
}

TEST_F(Komfortfilter, TheTabOrderRunsThroughTheCriteriaThenTheButtons) {
    comKomfortfilterDialog dialog;
    dialog.constructor(QStringLiteral("[?A?] [?P|CKEY?] [?D|CDATE?]"));
    dialog.show();
    const auto& c = dialog.criteria();
    // The date criterion is unticked, so only its check box is expected as a stop; OK follows
    // directly.
    QList<QWidget*> expected{
        c[0]->ctrlTextBox, c[1]->ctrlComboBox, c[1]->ctrlCommandButton, c[2]->ctrlDTPicker->checkBoxControl(),
        dialog.cmdOK,      dialog.cmdCancel};
    for (int i = 1; i < expected.size(); ++i) {
        QWidget* next = expected[i - 1]->nextInFocusChain();
        // What Tab would pass over: no tab focus, hidden or switched off.
        while (next && next != expected[i] &&
               !((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()))
            next = next->nextInFocusChain();
        // The search stops at the first widget that Tab would reach, so an unexpected stop between
        // two controls fails here just as a wrong order does.
        EXPECT_EQ(next, expected[i]) << i;
    }
    dialog.reject();
}

TEST_F(Komfortfilter, FaultyConditionsOfferOnlyCancel) {
    QString condition;
    // The markers are each well formed; it is their number that makes the condition faulty, since
    // every KEY criterion needs a combo box.
    for (int i = 0; i < 21; ++i)
        condition += QStringLiteral("[?P|KEY?] ");
    for (const QString& faulty : {QStringLiteral("NAME = [?a"), condition}) {
        SCOPED_TRACE(faulty.left(20).toStdString());
        ScriptedAnswerer script;
        // Starts as true so that the check below fails if the step with the dialog is never run.
        bool okShown = true;
        int width = 0;
        // The message about the fault comes first and is answered with 1; only then does the
        // filter dialog open, without OK.
        script.answer(1).then([&](QDialog* d) {
            auto* dialog = static_cast<comKomfortfilterDialog*>(d);
            okShown = dialog->cmdOK->isVisible();
            width = twips(dialog->width());
            EXPECT_TRUE(dialog->cmdCancel->isVisible());
            // Enter presses the one button offered, never a hidden OK.
            QTest::keyClick(dialog, Qt::Key_Return);
            EXPECT_FALSE(dialog->isVisible());
            // If Enter did not close the dialog, the check above has already failed; this click
            // then ends the dialog so that the test run does not hang in it.
            if (dialog->isVisible()) dialog->cmdCancel->click();
            return 0;
        });
        EXPECT_EQ(prgKomfortfilterTranslate(faulty), QString());
        EXPECT_FALSE(okShown);
        EXPECT_EQ(width, 2430);
        // ASSERT ends the test here if a dialog is missing, because the next lines read the first
        // entry.
        ASSERT_EQ(script.seen().size(), 2);
        EXPECT_EQ(
            script.seen()[0].text,
            faulty.size() < 20
                ? QStringLiteral(
                      "Die Filterbedingung ist leider fehlerhaft! Der Filter kann so nicht verwendet werden.")
                : QStringLiteral("In diesem Filter sind zu viele Kombinationsfelder definiert!"));
    }
}

TEST_F(Komfortfilter, CancelEscapeAndTheCloseBoxGiveEmptyText) {
    ScriptedAnswerer script;
    script
        .then([](QDialog* d) {
            static_cast<comKomfortfilterDialog*>(d)->cmdCancel->click();
            return 0;
        })
        .escape()
        .then([](QDialog* d) {
            d->close();
            return 0;
        });
    // One step is used up per call, in the order scripted. The marker has a default, yet the
    // result is empty each time: leaving the dialog does not run the filter with "Meier".
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(prgKomfortfilterTranslate(QStringLiteral("NAME = [?Name;Meier?]")), QString());
}

} // namespace
} // namespace kivra
