// The user-defined fields on a form: their type syntax, the controls built from ZUSATZ, and the
// values they load from and store into the person's FELD columns.

#include "UserFieldFixture.h"
#include "binding/comZusatzfelder.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comSystemError.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Dao.h"
#include "platform/variant/comClock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace kivra;
using namespace kivra::test;

namespace {

// Checks how a PIC text is split into type, option and length, and which tag the control for it
// gets. The tag holds the two-digit field number, the type and, for text fields, a format.
TEST(UserFieldTypes, ReadTypeAndOptionAndGiveTheTag) {
    struct Case {
        const char* pic;
        const char* tag; // of field 7
        const char* option;
        const char* lengthText;
    };
    // Parts are split at semicolons and trimmed, the type ignores case, and a third part is
    // dropped; a comma stays inside the option. For a text field a numeric option is the length,
    // as in 'TEXT;20', and any other option becomes the format, as in 'text;Abc'. A first part
    // that is no known type still gives a text field, so '20' alone yields length 20.
    const Case cases[] = {
        {" TEXT ; 20 ; dritter", "Zusatzfeld;07;TEXT;", "20", "20"},
        {"text;Abc", "Zusatzfeld;07;TEXT;Abc", "Abc", "TEXT"},
        {"ZAHL;10", "Zusatzfeld;07;TEXT;#0", "10", "10"},
        {"Betrag", "Zusatzfeld;07;TEXT;#,##0.00", "", ""},
        {"jn;Ja, bitte", "Zusatzfeld;07;JN", "Ja, bitte", ""},
        {"JA/NEIN", "Zusatzfeld;07;JN", "", ""},
        {"datum;egal", "Zusatzfeld;07;DATUM", "egal", ""},
        {"liste ; Farbe ; x", "Zusatzfeld;07;LISTE", "Farbe", ""},
        {"MEMO;abc", "Zusatzfeld;07;TEXT;abc", "abc", "MEMO"},
        {"20", "Zusatzfeld;07;TEXT;", "", "20"},
        {"", "Zusatzfeld;07;TEXT;", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pic);
        const ZusatzfeldTyp t = zusatzfeldTyp(QString::fromUtf8(c.pic));
        EXPECT_EQ(zusatzfeldTag(7, t), QString::fromUtf8(c.tag));
        EXPECT_EQ(t.option, QString::fromUtf8(c.option));
        EXPECT_EQ(t.lengthText, QString::fromUtf8(c.lengthText));
    }
    // The first name wins, then the second, and 'Liste' is the last resort when both are empty.
    EXPECT_EQ(zusatzListName(QString(), QString()), QStringLiteral("Liste"));
    EXPECT_EQ(zusatzListName(QString(), QStringLiteral("Farbe")), QStringLiteral("Farbe"));
    EXPECT_EQ(zusatzListName(QStringLiteral("Töne"), QStringLiteral("Farbe")), QStringLiteral("Töne"));
}

TEST(UserFieldTypes, NumberPatternsFormatNumbersAndLeaveOtherTexts) {
    EXPECT_EQ(zusatzfeldDisplayText(QStringLiteral("1234,5"), QStringLiteral("#,##0.00")),
              QStringLiteral("1.234,50"));
    // A pattern never drops a decimal the stored number has: what is shown reads back the same.
    EXPECT_EQ(zusatzfeldDisplayText(QStringLiteral("1234,4"), QStringLiteral("#0")),
              QStringLiteral("1234,4"));
    EXPECT_EQ(zusatzfeldDisplayText(QStringLiteral("1234"), QStringLiteral("#0")), QStringLiteral("1234"));
    // The value has three decimals and the pattern two; cutting to '1.250,51' would change the
    // number on the next store.
    EXPECT_EQ(zusatzfeldDisplayText(QStringLiteral("1.250,505"), QStringLiteral("#,##0.00")),
              QStringLiteral("1.250,505"));
    // '2.5' is no number in the user's form, where the dot groups thousands, so it is passed
    // through like any other text.
    EXPECT_EQ(zusatzfeldDisplayText(QStringLiteral("2.5"), QStringLiteral("#0")), QStringLiteral("2.5"));
    EXPECT_EQ(zusatzfeldDisplayText(QStringLiteral("viele"), QStringLiteral("#0")), QStringLiteral("viele"));
    // This pattern is not a number pattern, so even a numeric text stays as it is.
    EXPECT_EQ(zusatzfeldDisplayText(QStringLiteral("12"), QStringLiteral(">@")), QStringLiteral("12"));
    EXPECT_EQ(zusatzfeldDisplayText(QStringLiteral("12"), QString()), QStringLiteral("12"));
}

// Holds the property form under test. Field definitions, list choices and person values have to be
// set before build(), because that call creates the controls from them and loads them.
class UserFields : public UserFieldTest {
protected:
    // The form goes first, while the database objects of the base fixture that it works on still
    // exist.
    void TearDown() override {
        sheet.reset();
        UserFieldTest::TearDown();
    }
    // Finds a control by its object name: 'zctrl' or 'zlabel' plus the two-digit field number. The
    // result is null if there is none or if it has another type, so tests also use it to check the
    // class of an input.
    template <typename T = QWidget> T* control(const QString& name) { return sheet->findChild<T*>(name); }
    // Converts each value on its own, so rounding affects position and size separately.
    QRect twips(double left, double top, double width, double height) {
        return QRect(pixelsFromTwips(left), pixelsFromTwips(top), pixelsFromTwips(width),
                     pixelsFromTwips(height));
    }
    void build(qint16 count = 16) {
        sheet = std::make_unique<kivPersonenEigenschaften>(count);
        sheet->updateZusatzfelderPerson();
    }
    std::unique_ptr<kivPersonenEigenschaften> sheet;
};

// Covers the whole layout. One TAB unit is 60 twips: TAB2 = 24 puts the left inputs at 1440, and
// TAB3 = 80 and TAB4 = 100 put the right labels and inputs at 4800 and 6000. The 16 fields make
// two columns of eight rows.
TEST_F(UserFields, BuildsLabelsAndInputsInTwoColumnsByFieldNumber) {
    define(QStringLiteral("Person"), {{"TAB1", 0},
                                      {"TAB2", 24},
                                      {"TAB3", 80},
                                      {"TAB4", 100},
                                      {"FELDNAME02", "Kürzel"},
                                      {"PIC02", " TEXT ; 12.5 ; x"},
                                      {"FELDNAME03", "Farbe"},
                                      {"PIC03", "liste"},
                                      {"FELDNAME07", "Alter"},
                                      {"PIC07", "ZAHL;10"},
                                      {"FELDNAME09", "Neun"},
                                      {"FELDNAME10", "Geboren"},
                                      {"PIC10", "DATUM"},
                                      {"FELDNAME11", "Mitglied"},
                                      {"PIC11", "jn;Ja, bitte"}});
    // PIC03 names no list, so the field name 'Farbe' selects it. The choices are added out of
    // order to show that they are sorted by their number, and the entry of another list must not
    // appear.
    addChoice(QStringLiteral("Farbe"), QStringLiteral("rot"), 2);
    addChoice(QStringLiteral("Farbe"), QStringLiteral("blau"), 1);
    addChoice(QStringLiteral("Andere"), QStringLiteral("grün"), 1);
    build();

    auto* zahl = control<QLineEdit>(QStringLiteral("zctrl07"));
    ASSERT_NE(zahl, nullptr);
    EXPECT_EQ(zahl->parentWidget(), sheet->tabControl[1]);
    EXPECT_EQ(zahl->property("tag").toString(), QStringLiteral("Zusatzfeld;07;TEXT;#0"));
    EXPECT_TRUE(zahl->alignment() & Qt::AlignRight);
    // The field's length counts the number as stored: the box takes its shown form, thousands
    // marks and all, and the length is said when it is stored.
    zahl->setText(QStringLiteral("1.234.567.890"));
    EXPECT_EQ(zahl->text(), QStringLiteral("1.234.567.890"));
    zahl->clear();
    // Rows are 360 twips high, so field 7 lies at 6 * 360 = 2160, with its label 45 lower. The
    // width is 180 twips per character: 10 * 180 = 1800.
    EXPECT_EQ(zahl->geometry(), twips(1440, 2160, 1800, 315));
    EXPECT_EQ(control<QLabel>(QStringLiteral("zlabel07"))->geometry(), twips(0, 2205, 3000, 315));

    auto* kurz = control<QLineEdit>(QStringLiteral("zctrl02"));
    // The length '12.5' is cut to 12 for the limit, but the width uses the fraction: 12.5 * 180 =
    // 2250.
    EXPECT_EQ(kurz->maxLength(), 12);
    EXPECT_EQ(kurz->width(), pixelsFromTwips(2250));
    EXPECT_EQ(kurz->property("tag").toString(), QStringLiteral("Zusatzfeld;02;TEXT;"));

    auto* farbe = control<QComboBox>(QStringLiteral("zctrl03"));
    ASSERT_NE(farbe, nullptr);
    EXPECT_EQ(farbe->count(), 2);
    EXPECT_EQ(farbe->itemText(0), QStringLiteral("blau"));
    // Without a stored value nothing is selected, rather than the first choice. The box stays
    // editable so that values outside the list can be kept.
    EXPECT_EQ(farbe->currentIndex(), -1);
    EXPECT_TRUE(farbe->isEditable());

    auto* neun = control<QLineEdit>(QStringLiteral("zctrl09"));
    // No length of its own: the column's.
    EXPECT_EQ(neun->maxLength(), 255);
    // Field 9 is the first of the second half and so starts the right column at row 0.
    EXPECT_EQ(neun->geometry(), twips(6000, 0, 3000, 315));
    EXPECT_EQ(control<QLabel>(QStringLiteral("zlabel09"))->geometry().topLeft(),
              twips(4800, 45, 0, 0).topLeft());
    EXPECT_EQ(control<QLabel>(QStringLiteral("zlabel09"))->text(), QStringLiteral("Neun"));

    auto* geboren = control<DatePicker>(QStringLiteral("zctrl10"));
    ASSERT_NE(geboren, nullptr);
    EXPECT_TRUE(geboren->hasCheckBox());
    EXPECT_TRUE(geboren->isNull());
    // Wide enough for check box, whole date and button; ticked, it starts at today.
    EXPECT_GE(geboren->width(), qMax(pixelsFromTwips(1500), geboren->sizeHint().width()));
    EXPECT_GE(geboren->editor()->width(), geboren->editor()->sizeHint().width());
    // An empty picker still answers today's date here, so isNull() must be asked before date() is
    // used.
    EXPECT_EQ(geboren->date(), currentDate());
    auto* mitglied = control<QCheckBox>(QStringLiteral("zctrl11"));
    ASSERT_NE(mitglied, nullptr);
    EXPECT_EQ(mitglied->text(), QStringLiteral("Ja, bitte"));
    EXPECT_EQ(mitglied->checkState(), Qt::Unchecked);

    // Field 1 has no FELDNAME, so it gets neither input nor label.
    EXPECT_EQ(control(QStringLiteral("zctrl01")), nullptr);
    EXPECT_EQ(control(QStringLiteral("zlabel01")), nullptr);
    // The form has not been shown, so isVisible() would be false for every child; isHidden() tells
    // whether the label itself was hidden.
    EXPECT_TRUE(sheet->labNoFields->isHidden());

    // The tab order runs over the inputs by field number.
    QWidget* order[] = {kurz, farbe, zahl, neun, geboren, mitglied};
    for (int i = 0; i + 1 < 6; ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        // Skips widgets that take no focus and the inner parts of the current control. A compound
        // control may pass the focus to a child, so the check accepts a descendant of the expected
        // input too.
        while (next && next != order[i] &&
               (next->focusPolicy() == Qt::NoFocus || order[i]->isAncestorOf(next)))
            next = next->nextInFocusChain();
        EXPECT_TRUE(next == order[i + 1] || order[i + 1]->isAncestorOf(next)) << i;
    }

    // A second build replaces the controls.
    sheet->updateZusatzfelderPerson();
    // No event loop runs between the two builds, so the old controls must have left the widget
    // tree by the time the call returns.
    EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("zctrl07")).size(), 1);
    EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("zlabel09")).size(), 1);
}

// TAB2 = 5 lies left of TAB1 = 10 and is replaced, and TAB3 and TAB4 are not given. The inputs
// then start 27 units after their labels and the right labels 52 units after the left inputs: 10,
// 37, 89 and 116, which times 60 gives 600, 2220, 5340 and 6960 twips.
TEST_F(UserFields, PositionsAreRepairedAndAnOddCountSplitsRowsInHalves) {
    define(
        QStringLiteral("Person"),
        {{"TAB1", 10}, {"TAB2", 5}, {"FELDNAME01", "Eins"}, {"FELDNAME03", "Drei"}, {"FELDNAME05", "Fünf"}});
    build(5);
    EXPECT_EQ(control(QStringLiteral("zlabel01"))->x(), pixelsFromTwips(600));
    EXPECT_EQ(control(QStringLiteral("zctrl01"))->x(), pixelsFromTwips(2220));
    EXPECT_EQ(control(QStringLiteral("zlabel03"))->x(), pixelsFromTwips(5340));
    EXPECT_EQ(control(QStringLiteral("zctrl03"))->x(), pixelsFromTwips(6960));
    // Half of 5 is 2.5: field 3 sits half a row above the first row, field 5 at row 2.5.
    EXPECT_EQ(control(QStringLiteral("zctrl03"))->y(), pixelsFromTwips(-180));
    // With rows of 360 twips, (5 - 1 - 2.5) * 360 = 540; for field 3 the same sum gives -180.
    EXPECT_EQ(control(QStringLiteral("zctrl05"))->y(), pixelsFromTwips(540));
}

TEST_F(UserFields, NoDefinitionShowsTheHintAndTooManyFieldsFailToTheCaller) {
    build();
    EXPECT_FALSE(sheet->labNoFields->isHidden());

    define(QStringLiteral("Person"), {{"FELDNAME01", "Eins"}, {"FELDNAME30", "Dreißig"}});
    // Room for 31 fields is asked for, so that field 30 is built at all; the error comes from
    // looking up something its collection does not hold.
    auto big = std::make_unique<kivPersonenEigenschaften>(31);
    int number = 0;
    try {
        big->updateZusatzfelderPerson();
    } catch (const dao::DaoError& e) {
        number = e.number();
    }
    EXPECT_EQ(number, dao::err::NotInCollection);
    // Both inputs exist despite the error, so the controls are created before the access that
    // fails, and the error does not take them down again.
    EXPECT_NE(big->findChild<QWidget*>(QStringLiteral("zctrl01")), nullptr);
    EXPECT_NE(big->findChild<QWidget*>(QStringLiteral("zctrl30")), nullptr);
}

TEST_F(UserFields, AMissingContainerFailsToTheCaller) {
    QWidget form;
    comZusatzfelderController zusatz;
    try {
        // The form has no child called tabControl. The call must throw, which is why the line
        // after it reports a failure when it is reached.
        zusatz.initialize(&form, QStringLiteral("tabControl"), 1, 0, 16);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.number(), 730);
    }
}

// Several stored values do not fit their control: 'X' is no yes or no, 'um 1850' is no date and
// 'viele' is no number. Loading and storing without an edit must keep each of them, although the
// control shows something else or nothing.
TEST_F(UserFields, UntouchedValuesAreUnchangedAndStoredAsTheyWere) {
    define(QStringLiteral("Person"), {{"FELDNAME01", "Ja"},
                                      {"PIC01", "JN"},
                                      {"FELDNAME02", "X"},
                                      {"PIC02", "JN"},
                                      {"FELDNAME03", "Leer"},
                                      {"PIC03", "JN"},
                                      {"FELDNAME04", "Datum"},
                                      {"PIC04", "DATUM"},
                                      {"FELDNAME05", "Betrag"},
                                      {"PIC05", "BETRAG"},
                                      {"FELDNAME06", "Zahl"},
                                      {"PIC06", "ZAHL"},
                                      {"FELDNAME07", "Liste"},
                                      {"PIC07", "LISTE"},
                                      {"FELDNAME08", "Tag"},
                                      {"PIC08", "DATUM"},
                                      {"FELDNAME09", "Text"}});
    setPersonField(1, "ja");
    setPersonField(2, "X");
    setPersonField(4, "um 1850");
    setPersonField(5, "1234,5");
    setPersonField(6, "viele");
    setPersonField(7, "frei getippt");
    setPersonField(8, "05.05.1950");
    setPersonField(9, "Wort");
    build();
    EXPECT_EQ(control<QCheckBox>(QStringLiteral("zctrl01"))->checkState(), Qt::Checked);
    EXPECT_EQ(control<QCheckBox>(QStringLiteral("zctrl02"))->checkState(), Qt::Unchecked);
    EXPECT_EQ(control<QCheckBox>(QStringLiteral("zctrl03"))->checkState(), Qt::Unchecked);
    EXPECT_TRUE(control<DatePicker>(QStringLiteral("zctrl04"))->isNull());
    // Shown with the pattern's thousands mark and two decimals, yet the column keeps '1234,5', so
    // display form and stored form must not be mixed up when comparing.
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("zctrl05"))->text(), QStringLiteral("1.234,50"));
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("zctrl06"))->text(), QStringLiteral("viele"));
    EXPECT_EQ(control<QComboBox>(QStringLiteral("zctrl07"))->currentText(), QStringLiteral("frei getippt"));
    EXPECT_EQ(control<DatePicker>(QStringLiteral("zctrl08"))->date(), QDate(1950, 5, 5));
    // Field 3 is null and shown unticked, which does not count as a change, even though storing
    // below writes 'N' into it.
    EXPECT_FALSE(sheet->zusatz->isDataChanged(*sheet->rs));

    // A DAO recordset takes new values only between Edit() and Update(), and the controller leaves
    // both calls to its caller here.
    sheet->rs->Edit();
    sheet->zusatz->fillFieldsToSrcRS(*sheet->rs);
    sheet->rs->Update();
    const Variant expected[] = {"ja",           "X",          "N",   "um 1850", "1234,5", "viele",
                                "frei getippt", "05.05.1950", "Wort"};
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(personField(n), expected[n - 1]) << n;
}

TEST_F(UserFields, ChangedValuesAreStoredInTheirForm) {
    // Pins today's date, so the result cannot depend on the day the test runs.
    FixedDateTimeSource clock(QDateTime(QDate(2026, 3, 14), QTime(9, 0)));
    define(QStringLiteral("Person"), {{"FELDNAME01", "Ja"},
                                      {"PIC01", "JN"},
                                      {"FELDNAME02", "Datum"},
                                      {"PIC02", "DATUM"},
                                      {"FELDNAME03", "Betrag"},
                                      {"PIC03", "BETRAG"},
                                      {"FELDNAME04", "Tag"},
                                      {"PIC04", "DATUM"}});
    setPersonField(1, "X");
    setPersonField(2, "um 1850");
    setPersonField(3, "1234,5");
    setPersonField(4, "05.05.1950");
    build();
    // Attached after build(), so signals sent while loading are not counted.
    QSignalSpy changes(sheet->zusatz, &comZusatzfelderController::zusatzfeldChanged);
    sheet->show();
    // 'X' was loaded as unticked, so one click ticks the box and 'J' replaces the odd value.
    control<QCheckBox>(QStringLiteral("zctrl01"))->click();
    control<DatePicker>(QStringLiteral("zctrl02"))->setDate(QDate(1850, 1, 1));
    auto* betrag = control<QLineEdit>(QStringLiteral("zctrl03"));
    // Typed with a thousands mark but stored without it: '1.234,5' becomes '1234,5', the plain
    // form the column already held.
    betrag->setText(QStringLiteral("1.234,5"));
    // Clearing the picker must store null, in contrast to an untouched picker that is empty
    // because its text is no date.
    control<DatePicker>(QStringLiteral("zctrl04"))->setNull();
    // At least one signal for each of the four edits; a control may send more than one.
    EXPECT_GE(changes.count(), 4);
    EXPECT_TRUE(sheet->zusatz->isDataChanged(*sheet->rs));

    sheet->rs->Edit();
    sheet->zusatz->fillFieldsToSrcRS(*sheet->rs);
    sheet->rs->Update();
    EXPECT_EQ(CStrErrorless(personField(1)), QStringLiteral("J"));
    EXPECT_EQ(CStrErrorless(personField(2)), QStringLiteral("01.01.1850"));
    EXPECT_EQ(CStrErrorless(personField(3)), QStringLiteral("1234,5"));
    EXPECT_TRUE(personField(4).isNull());
}

// The tag decides which controls the controller fills. One extra box has no tag at all, the other
// has one with the right field number but the prefix 'Feld' instead of 'Zusatzfeld'.
TEST_F(UserFields, ControlsWithoutTheTagAreNeverTouched) {
    define(QStringLiteral("Person"), {{"FELDNAME01", "Eins"}});
    setPersonField(1, "eins");
    auto* foreign = new QLineEdit(QStringLiteral("bleibt"));
    auto* tagged = new QLineEdit(QStringLiteral("auch"));
    build();
    // The containers exist only once the form is built. Setting the parent also hands the two
    // boxes over to the form, which deletes them.
    foreign->setParent(sheet->tabControl[1]);
    tagged->setParent(sheet->tabControl[1]);
    tagged->setProperty("tag", QStringLiteral("Feld;01;TEXT;"));
    // Loads a second time, because the load during build() ran before the two boxes were on the
    // form.
    sheet->zusatz->initFieldsWithSrcRS(*sheet->rs);
    EXPECT_EQ(foreign->text(), QStringLiteral("bleibt"));
    EXPECT_EQ(tagged->text(), QStringLiteral("auch"));
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("zctrl01"))->text(), QStringLiteral("eins"));
}

} // namespace
