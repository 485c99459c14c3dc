// The binding controller of a dialog: its binders by column, defaults of new records, the walks,
// the change summary and the refresh of combo lists.

#include "BindingFixture.h"
#include "platform/controls/CheckBox.h"
#include "platform/controls/ControlProperties.h"
#include "platform/controls/DatePicker.h"
#include "platform/variant/comClock.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace kivra;
using namespace kivra::test;

namespace {

// Runs one controller over the five controls of a PERSONEN row. The row is put into edit mode by
// Edit or AddNew, bindAll registers the binders, and initFieldsWithSrcRS or initFieldsWithDefault
// fills the controls. fillFieldsToSrcRS then puts the control values into the row, and
// person->Update stores them. The tests also look at what happens when a step is left out or a
// single column fails.
class Controller : public BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        makeTable(db, QStringLiteral("PERSONEN"),
                  {{"KEY", dao::dbLong},
                   {"NAME", dao::dbText, 30},
                   {"VORNAME", dao::dbText, 30},
                   {"BERUF", dao::dbText, 30},
                   {"GEBURTSTAG", dao::dbDate},
                   {"KIVRAUM", dao::dbBoolean},
                   {"ANZAHL", dao::dbLong}});
        // Only KEY and NAME get values. The other columns stay Null, and the tests that load and
        // write this row count on it.
        db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME) VALUES (1, 'Meier')"));
        makeTable(db, QStringLiteral("VORLAGEN"), {{"ART", dao::dbText, 20}, {"VORLAGE", dao::dbText, 50}});
        db->Execute(QStringLiteral("INSERT INTO VORLAGEN (ART, VORLAGE) VALUES ('Beruf', 'Schreiner')"));
        person = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE KEY=1"), dao::dbOpenDynaset);
        jobs =
            db->OpenRecordset(QStringLiteral("SELECT * FROM VORLAGEN WHERE ART='Beruf'"), dao::dbOpenDynaset);
        setComboStyle(&beruf, 0);
        // Without a third state the box can show Null only as unchecked, so the binder has to
        // remember the Null itself.
        kivraum.setTristate(false);
        geburtstag.setCheckBox(true);
    }
    void TearDown() override {
        // The recordsets were opened on the fixture's db, so they are let go before the base class
        // tears down.
        person.reset();
        jobs.reset();
        BindingTest::TearDown();
    }
    // The person sheet's controls, bound in this order.
    void bindAll() {
        ctl.addTextBox(&name, person, QStringLiteral("NAME"));
        ctl.addTextBox(&vorname, person, QStringLiteral("VORNAME"));
        // The bound column is empty, so the text of VORLAGE is what goes into BERUF. The limit of
        // 30 is the width of that column.
        ctl.addComboBox(&beruf, person, QStringLiteral("BERUF"), jobs, QStringLiteral("VORLAGE"), QString(),
                        30);
        ctl.addDTPicker(&geburtstag, person, QStringLiteral("GEBURTSTAG"));
        ctl.addCheckBox(&kivraum, person, QStringLiteral("KIVRAUM"));
        ctl.addingFinished();
    }
    // Kept out of SetUp because one test needs the table to be missing at first.
    void makeDefaults() {
        makeTable(db, QStringLiteral("STDWERTE"),
                  {{"KEY", dao::dbText, 50},
                   {"FIELD", dao::dbText, 50},
                   {"Type", dao::dbLong},
                   {"VALTEXT", dao::dbText, 255},
                   {"VALLONG", dao::dbLong},
                   {"VALDOUBLE", dao::dbDouble}});
    }
    // The type picks where the default comes from: with 1 it is the text in VALTEXT, with 4 it is
    // today's date and the value columns stay Null.
    void addDefault(const QString& kind, const QString& field, const Variant& type, const Variant& text,
                    const Variant& number = Variant::null(), const Variant& real = Variant::null()) {
        db->Execute(QStringLiteral("INSERT INTO STDWERTE (KEY, FIELD, Type, VALTEXT, VALLONG, VALDOUBLE) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {kind, field, type, text, number, real}, dao::dbFailOnError);
    }

    dao::RecordsetPtr person, jobs;
    comFormDAORSBindController ctl;
    QLineEdit name, vorname;
    QComboBox beruf;
    DatePicker geburtstag;
    CheckBox kivraum;
};

TEST_F(Controller, KeysIgnoreCaseAndADuplicateFailsKeepingTheFirst) {
    person->Edit();
    bindAll();
    QLineEdit other;
    // "Name" and "NAME" are the same key. The second binder is refused with 457, the count stays
    // 5, and its text box is left out of the later load.
    EXPECT_EQ(runtimeErrorOf([&] { ctl.addTextBox(&other, person, QStringLiteral("Name")); }), 457);
    EXPECT_EQ(ctl.count(), 5);
    EXPECT_EQ(&ctl.getItem(QStringLiteral("name")), &ctl.getItem(1));
    EXPECT_EQ(ctl.getItem(QStringLiteral("name")).srcField, QStringLiteral("NAME"));
    EXPECT_EQ(runtimeErrorOf([&] { ctl.getItem(QStringLiteral("FEHLT")); }), 5);
    // Items are counted from 1, so with five binders both 0 and 6 are out of range and give 9. An
    // unknown name gives 5 instead.
    EXPECT_EQ(runtimeErrorOf([&] { ctl.getItem(0); }), 9);
    EXPECT_EQ(runtimeErrorOf([&] { ctl.getItem(6); }), 9);
    ctl.initFieldsWithSrcRS();
    EXPECT_EQ(name.text(), QStringLiteral("Meier"));
    EXPECT_EQ(other.text(), QString());
}

TEST_F(Controller, LoadsComparesSummarisesAndWritesTheRow) {
    person->Edit();
    bindAll();
    EXPECT_EQ(beruf.count(), 1);
    ctl.initFieldsWithSrcRS();
    // Four of the columns are Null while their controls look empty or unchecked, and that must not
    // count as a change.
    EXPECT_FALSE(ctl.isDataChanged());
    EXPECT_EQ(ctl.getDataChanged(), QString());
    name.setText(QStringLiteral("Maier"));
    vorname.setText(QStringLiteral("Hans"));
    EXPECT_TRUE(ctl.isDataChanged());
    // Only changed fields are listed, in the order they were bound. A Null old value reads as '',
    // and each part ends in " - ", the last one too.
    EXPECT_EQ(ctl.getDataChanged(),
              QStringLiteral("NAME: alt 'Meier', neu 'Maier' - VORNAME: alt '', neu 'Hans' - "));
    // Writing does not stop at the changed fields: BERUF was never touched, yet its Null becomes
    // the empty text.
    ctl.fillFieldsToSrcRS();
    person->Update();
    // A new recordset is opened to see what Update stored and not what person holds.
    dao::RecordsetPtr check = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE KEY=1"));
    EXPECT_EQ(check->value(QStringLiteral("NAME")), Variant("Maier"));
    EXPECT_EQ(check->value(QStringLiteral("VORNAME")), Variant("Hans"));
    // An empty free-text combo stores the empty text into a text column.
    EXPECT_EQ(check->value(QStringLiteral("BERUF")), Variant(QString()));
    EXPECT_TRUE(check->value(QStringLiteral("GEBURTSTAG")).isNull());
    // The box was unchecked for Null and stayed so; writing it back must not turn Null into False.
    EXPECT_TRUE(check->value(QStringLiteral("KIVRAUM")).isNull());
}

TEST_F(Controller, WithoutBindersNothingIsChanged) {
    EXPECT_FALSE(ctl.isDataChanged());
    EXPECT_EQ(ctl.getDataChanged(), QString());
}

TEST_F(Controller, AMissingColumnIsLoggedAndTheOthersStillLoad) {
    LogCapture logs(LogCapture::GeneralOnly);
    person->Edit();
    QLineEdit missing;
    // Adding the binder for a column that does not exist raises nothing; the error comes with the
    // load. It is bound first, so a filled NAME shows that the walk goes on after the failure.
    ctl.addTextBox(&missing, person, QStringLiteral("FEHLT"));
    bindAll();
    ctl.initFieldsWithSrcRS();
    EXPECT_EQ(name.text(), QStringLiteral("Meier"));
    EXPECT_EQ(logs.generalContaining(QStringLiteral("initFieldWithSrcRS():  Feld 'FEHLT', Err.Number '3265'"))
                  .size(),
              1);
}

TEST_F(Controller, WritingARowInNoEditModeChangesNothingAndLogsEveryBinder) {
    LogCapture logs(LogCapture::GeneralOnly);
    // Edit is left out. Loading works without it, but each write is refused with 3020.
    bindAll();
    ctl.initFieldsWithSrcRS();
    name.setText(QStringLiteral("Maier"));
    ctl.fillFieldsToSrcRS();
    // One line for each of the five binders: the walk neither stops at the first refusal nor skips
    // the four unchanged fields.
    EXPECT_EQ(logs.generalContaining(QStringLiteral("fillFieldToSrcRS():  Feld '")).size(), 5);
    EXPECT_EQ(logs.generalContaining(QStringLiteral("Err.Number '3020'")).size(), 5);
    EXPECT_EQ(person->value(QStringLiteral("NAME")), Variant("Meier"));
}

TEST_F(Controller, DefaultsOfANewRecordReachOnlyTheControls) {
    LogCapture logs(LogCapture::GeneralOnly);
    FixedDateTimeSource clock(QDateTime(QDate(2026, 3, 14), QTime(17, 45, 0)));
    makeDefaults();
    // The kind has two defaults for NAME, this one in small letters. Both find the same binder,
    // and "Mustermann", further down, is the one that stays.
    addDefault("NeuePerson", "name", 1, "Muster");
    addDefault("NeuePerson", "FEHLT", 1, "x");
    addDefault("NeuePerson", "VORNAME", 1, Variant::null());
    addDefault("NeuePerson", "ANZAHL", 2, Variant::null(), Variant::null());
    addDefault("NeuePerson", "GEBURTSTAG", 4, Variant::null());
    addDefault("NeuePerson", "KIVRAUM", 1, "ja");
    // Types 0, 5 and Null set nothing, so the combo box stays empty instead of showing "nie".
    addDefault("NeuePerson", "BERUF", 0, "nie");
    addDefault("NeuePerson", "BERUF", 5, "nie");
    addDefault("NeuePerson", "BERUF", Variant::null(), "nie");
    addDefault("NeuePerson", "NAME", 1, "Mustermann");
    // The last row belongs to another kind. If the kind were not checked, it would overwrite NAME
    // with "falsch".
    addDefault("NeuerBericht", "NAME", 1, "falsch");
    person->AddNew();
    QLineEdit anzahl;
    // Both boxes start with a text so that the two Null defaults can be told apart: VORNAME with
    // type 1 is emptied, ANZAHL with type 2 is left alone.
    anzahl.setText(QStringLiteral("bleibt"));
    vorname.setText(QStringLiteral("weg"));
    ctl.addTextBox(&anzahl, person, QStringLiteral("ANZAHL"));
    bindAll();
    ctl.initFieldsWithDefault(db, QStringLiteral("NeuePerson"));
    EXPECT_EQ(name.text(), QStringLiteral("Mustermann"));
    EXPECT_EQ(vorname.text(), QString());
    EXPECT_EQ(anzahl.text(), QStringLiteral("bleibt"));
    EXPECT_FALSE(geburtstag.isNull());
    EXPECT_EQ(geburtstag.date(), QDate(2026, 3, 14));
    EXPECT_EQ(kivraum.checkState(), Qt::Checked);
    EXPECT_EQ(beruf.currentText(), QString());
    const QStringList lines =
        logs.generalContaining(QStringLiteral("initFieldsWithDefault():  Err.Number '"));
    // Ten rows of the kind give two lines. The first carries the number getItem raises for an
    // unknown name, as FEHLT is; the rows after it are still applied.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Err.Number '5'")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Err.Number '94'")));
    // The new row itself is still Null. The controls differ from it, so the defaults count as
    // changes to be written.
    EXPECT_TRUE(person->value(QStringLiteral("NAME")).isNull());
    EXPECT_TRUE(ctl.isDataChanged());
}

TEST_F(Controller, DefaultsOfAKindWithAQuoteOrWithoutRowsOrTable) {
    LogCapture logs(LogCapture::GeneralOnly);
    person->AddNew();
    bindAll();
    // The table does not exist yet. The call logs one error and returns, and the dialog goes on
    // without defaults.
    ctl.initFieldsWithDefault(db, QStringLiteral("Neu"));
    EXPECT_EQ(logs.generalContaining(QStringLiteral("initFieldsWithDefault():  Err.Number '")).size(), 1);

    makeDefaults();
    addDefault("O'Neil", "NAME", 1, "zitiert");
    // Clears the expected error of the missing table, so that the last check sees only the two
    // calls below.
    logs.clear();
    ctl.initFieldsWithDefault(db, QStringLiteral("Nichts"));
    EXPECT_EQ(name.text(), QString());
    // An apostrophe would end a quoted text in SQL too early; the kind must still find its row.
    ctl.initFieldsWithDefault(db, QStringLiteral("O'Neil"));
    EXPECT_EQ(name.text(), QStringLiteral("zitiert"));
    EXPECT_TRUE(logs.general().filter(QStringLiteral("initFieldsWithDefault")).isEmpty());
}

TEST_F(Controller, ATodayDefaultReachesATextBoxAsAWholeDayNumber) {
    FixedDateTimeSource clock(QDateTime(QDate(2026, 3, 14), QTime(17, 45, 0)));
    makeDefaults();
    addDefault("NeuePerson", "NAME", 4, Variant::null());
    person->AddNew();
    bindAll();
    ctl.initFieldsWithDefault(db, QStringLiteral("NeuePerson"));
    // The clock says 17:45, which would add about 0.74 to the day number. The box shows the whole
    // number, 46095 for 14.03.2026.
    EXPECT_EQ(name.text(), QString::number(static_cast<int>(dateSerial(2026, 3, 14))));
}

TEST_F(Controller, ComboRefreshMatchesTheColumnExactlyAndKeepsTheValue) {
    person->Edit();
    bindAll();
    ctl.initFieldsWithSrcRS();
    beruf.setEditText(QStringLiteral("Maurer"));
    // jobs was opened before this row was added, so a count of 2 later shows that the refresh also
    // brings in new rows.
    db->Execute(QStringLiteral("INSERT INTO VORLAGEN (ART, VORLAGE) VALUES ('Beruf', 'Maurer')"));
    // getItem ignores case but updateComboBox does not: "beruf" finds no column, and nothing
    // happens, without an error.
    ctl.updateComboBox(QStringLiteral("beruf"));
    EXPECT_EQ(beruf.count(), 1);
    EXPECT_EQ(ctl.getItem(QStringLiteral("beruf")).srcField, QStringLiteral("BERUF"));
    ctl.updateComboBox(QStringLiteral("BERUF"));
    EXPECT_EQ(beruf.count(), 2);
    EXPECT_EQ(beruf.currentText(), QStringLiteral("Maurer"));
    // NAME is bound to a text box, which has no list to refresh; that raises 438 instead of being
    // passed over.
    EXPECT_EQ(runtimeErrorOf([&] { ctl.updateComboBox(QStringLiteral("NAME")); }), 438);

    dao::RecordsetPtr other =
        db->OpenRecordset(QStringLiteral("SELECT * FROM VORLAGEN WHERE VORLAGE='Maurer'"));
    // The new list is filled in at once, without a call of updateComboBox, and the text typed by
    // the user stays.
    ctl.updateRS(QStringLiteral("BERUF"), other);
    EXPECT_EQ(beruf.count(), 1);
    EXPECT_EQ(beruf.currentText(), QStringLiteral("Maurer"));

    ctl.setFieldValueText(QStringLiteral("vorname"), QStringLiteral("nicht"));
    ctl.setFieldValueText(QStringLiteral("VORNAME"), QStringLiteral("Hans"));
    EXPECT_EQ(vorname.text(), QStringLiteral("Hans"));
    ctl.setFieldValueLong(QStringLiteral("VORNAME"), 12);
    EXPECT_EQ(vorname.text(), QStringLiteral("12"));
}

} // namespace
