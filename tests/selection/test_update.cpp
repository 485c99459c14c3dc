// The mass change of one field: the dialog, the content forms and field functions on one record,
// and whole runs over a small person table, all or nothing.

#include "support/DbFixture.h"
#include "support/LogCapture.h"
#include "support/MassChangeSteps.h"
#include "support/RunningTicks.h"
#include "support/ScriptedAnswerer.h"

#include "common/comBusyCancelScope.h"
#include "common/comFolders.h"
#include "common/comHooks.h"
#include "common/comMessage.h"
#include "common/comTickCount.h"
#include "platform/dao/Recordset.h"
#include "selection/comUpdate.h"
#include "selection/comUpdateDialog.h"
#include "selection/prgFunctionsDep.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

namespace kivra {
namespace {

using test::copyInMassChange;
using test::fillInMassChange;
using test::ScriptedAnswerer;

// Runs the mass change of one field against a fresh database that holds five known persons. Whole
// runs first script a queue of answers (the dialog step, the answer to the start question and,
// where one is due, the closing message), then call comUpdateField, and last compare the message
// texts and the records read back. The queue has to stand before the call, because the answers are
// given while it runs. Other tests skip the run and drive the dialog object or fillFieldWithString
// on a single record in edit mode. The expected results rest on the exact names, lengths and Nulls
// of the five persons.
class MassChange : public ::testing::Test {
protected:
    // dataFolder must end in a slash because mainDBPath is built by plain appending. The tests
    // that stop a run derive the journal's name from mainDBPath, so that path has to name the
    // database under test.
    void SetUp() override {
        baseFolder = test::programFolder();
        dataFolder = test::dataFolder() + QStringLiteral("/");
        mainDBPath = dataFolder + QStringLiteral("kivra.mdb");
        db = test::openFreshDatabase();
        // The size 12 of NAME carries several tests: "Schmidtbauer" has exactly 12 characters, so
        // it fits as stored and any replacement that lengthens it is refused. ZUSATZ takes 50,
        // which a case below fills to the last character. Widening a field here would silently
        // turn refusals into successes.
        test::makeTable(db, QStringLiteral("PERSONEN"),
                        {{"KEY", dao::dbLong},
                         {"NAME", dao::dbText, 12, false},
                         {"VORNAME", dao::dbText, 20},
                         {"SUCHCODE", dao::dbText, 30},
                         {"ZUSATZ", dao::dbText, 50},
                         {"GEBURTSTAG", dao::dbDate},
                         {"ANZAHL", dao::dbLong},
                         {"PREIS", dao::dbDouble},
                         {"DATEINAME", dao::dbText, 250},
                         {"CHANGED", dao::dbDate},
                         {"STATUS", dao::dbLong}},
                        {QStringLiteral("KEY")}, test::FirstIndex::Unique);
        // Persons 2 and 3 share the name "Müller" so that a change of one shows that records are
        // found by key and not by content. Person 3 has no first name, which gives the tests a
        // Null to copy and to leave out.
        addPerson(1, QStringLiteral("Baer Bu"), QStringLiteral("Anna"));
        addPerson(2, QStringLiteral("Müller"), QStringLiteral("Anna"));
        addPerson(3, QStringLiteral("Müller"), QString());
        addPerson(4, QStringLiteral("Schmidtbauer"), QStringLiteral("Jo"));
        addPerson(5, QStringLiteral("Wolf"), QStringLiteral("Ina"));
    }
    // The hook is global and one test sets it to a lambda that captures a local variable by
    // reference. Left in place, it would be called by a later test after that variable is gone.
    void TearDown() override {
        hooks().fieldFunction = nullptr;
        test::closeHandles();
    }

    // A null QString is stored as Null, while an empty but non-null one would be stored as an
    // empty text; person 3 passes QString() to get the Null. PREIS is 2.125 for each person, so
    // the sum with 10 in a later test comes to exactly 12.125 without a rounding error.
    void addPerson(int key, const QString& name, const QString& vorname) {
        db->Execute(
            QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, VORNAME, PREIS) VALUES (?, ?, ?, 2.125)"),
            {Variant(key), Variant(name), vorname.isNull() ? Variant::null() : Variant(vorname)},
            dao::dbFailOnError);
    }
    // Reads the first record found without testing for the end, so the key has to exist. It opens
    // a new recordset for each call and therefore sees what is stored now, not what an earlier
    // recordset held.
    Variant valueOf(int key, const QString& field) {
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT * FROM PERSONEN WHERE KEY = ") + QString::number(key), dao::dbOpenDynaset);
        return rs->value(field);
    }
    // Sorted by KEY, so with the keys 1 to 5 the entry at position n belongs to key n + 1. Tests
    // compare the whole list, which also shows that the persons not marked kept their names.
    QStringList names() {
        QStringList out;
        auto rs =
            db->OpenRecordset(QStringLiteral("SELECT NAME FROM PERSONEN ORDER BY KEY"), dao::dbOpenDynaset);
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->value(QStringLiteral("NAME")).toString();
        return out;
    }
    // The record of the key in edit mode, for the routines that work on one record.
    dao::RecordsetPtr editRecord(int key) {
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT * FROM PERSONEN WHERE KEY = ") + QString::number(key), dao::dbOpenDynaset);
        // fillFieldWithString sets the field of a record that is already being edited and leaves
        // saving to its caller. The tests that use this helper end with CancelUpdate, so the
        // stored person stays as SetUp made it.
        rs->Edit();
        return rs;
    }
    dao::DatabasePtr db;
};

TEST_F(MassChange, NoKeysShowsNothingAndCancelChangesNothing) {
    // With an empty key list the run has to return before it opens the dialog. No answer is
    // scripted for this call, so there is nothing that could serve a dialog or a message.
    test::installFailingAnswerer();
    comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {}, true);
    {
        // The block limits the scripted answers to the second call. There the keys are valid and
        // the dialog does open, but leaving it by reject must end the run without a question and
        // without a write.
        ScriptedAnswerer answers;
        answers.reject();
        comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {1, 2}, true);
    }
    EXPECT_EQ(names(), (QStringList{"Baer Bu", "Müller", "Müller", "Schmidtbauer", "Wolf"}));
}

TEST_F(MassChange, DialogOffersFieldsAndChecksTheChoice) {
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"), dao::dbOpenDynaset);
    // The key field is passed in small letters while the column is called KEY. It still has to be
    // missing from the list of changeable fields below, so the comparison of names ignores case.
    comUpdateDialog dialog(rs, QStringLiteral("key"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Massenänderung Einzelfeld"));
    QStringList felder, inhalt;
    for (int i = 0; i < dialog.cbFelder->count(); ++i)
        felder << dialog.cbFelder->itemText(i);
    for (int i = 0; i < dialog.cbInhalt->count(); ++i)
        inhalt << dialog.cbInhalt->itemText(i);
    // Eight of the eleven columns may be changed, in alphabetical order: the key, CHANGED and
    // STATUS are held back. As a source to copy from, all eleven are offered, since reading those
    // three does no harm to them.
    EXPECT_EQ(felder, (QStringList{"ANZAHL", "DATEINAME", "GEBURTSTAG", "NAME", "PREIS", "SUCHCODE",
                                   "VORNAME", "ZUSATZ"}));
    EXPECT_TRUE(inhalt.contains("KEY") && inhalt.contains("CHANGED") && inhalt.contains("STATUS"));
    EXPECT_EQ(inhalt.size(), 11);
    // The three options share one index with the control they enable: 0 is the typed text, 1
    // another field, 2 deleting. The dialog starts with 0, and choosing another option must switch
    // the controls over, so that an input that will not be used cannot be edited.
    EXPECT_TRUE(dialog.optFillWith[0]->isChecked());
    EXPECT_TRUE(dialog.txtInhalt->isEnabled());
    EXPECT_FALSE(dialog.cbInhalt->isEnabled());
    EXPECT_FALSE(dialog.lblDelete->isEnabled());
    dialog.optFillWith[1]->click();
    EXPECT_FALSE(dialog.txtInhalt->isEnabled());
    EXPECT_TRUE(dialog.cbInhalt->isEnabled());

    ScriptedAnswerer answers;
    // Six message boxes come up in the order of the steps below: no field chosen, same field
    // twice, no source field, blank text, then the start question twice. The first four take OK;
    // the question gets No and then Yes. A step added in between needs its answer at the same
    // place in this chain.
    answers.answer(ansOK).answer(ansOK).answer(ansOK).answer(ansOK).answer(ansNo).answer(ansYes);
    // OK without a field; the same field in both lists.
    dialog.cmdOK->click();
    dialog.cbFelder->setCurrentIndex(dialog.cbFelder->findText("NAME"));
    dialog.cbInhalt->setCurrentIndex(dialog.cbInhalt->findText("NAME"));
    // In Qt, setCurrentIndex does not emit activated, which stands for a choice by the user. The
    // test emits it by hand to set off the check for identical fields. That check clears the list
    // to -1, and the next click on OK then finds option 1 without a source.
    emit dialog.cbInhalt->activated(dialog.cbInhalt->currentIndex());
    EXPECT_EQ(dialog.cbInhalt->currentIndex(), -1);
    dialog.cmdOK->click(); // option 1 without a field to copy
    dialog.optFillWith[0]->click();
    // Three blanks count as no content. Emptying a field has its own option, so a blank input is
    // not taken as a wish to delete, and the message points to that option.
    dialog.txtInhalt->setText("   ");
    dialog.cmdOK->click(); // blank text
    dialog.txtInhalt->setText("=gross");
    dialog.cmdOK->click(); // No keeps the dialog open
    // The dialog counts as cancelled from the start until the question is answered with Yes. A
    // refusal or a No leaves it so, which lets the caller go by wasCanceled alone after the dialog
    // has closed.
    EXPECT_TRUE(dialog.wasCanceled());
    dialog.cmdOK->click();
    EXPECT_FALSE(dialog.wasCanceled());
    EXPECT_EQ(dialog.getFeld(), QStringLiteral("NAME"));
    EXPECT_EQ(dialog.getNewValue(), QStringLiteral("=gross"));

    const QList<test::ModalSeen>& seen = answers.seen();
    ASSERT_EQ(seen.size(), 6);
    EXPECT_EQ(seen[0].text, QStringLiteral("Bitte zuerst das zu ändernde Feld auswählen!"));
    EXPECT_EQ(seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(seen[1].text,
              QStringLiteral("Das zu ändernde Feld und das Feld mit dem neuen Feldinhalt können "
                             "nicht identisch sein!"));
    EXPECT_EQ(seen[2].text, QStringLiteral("Bitte das Feld für den neuen Feldinhalt auswählen!"));
    EXPECT_EQ(seen[3].text,
              QStringLiteral("Der neue Feldinhalt darf nicht leer sein! Zum Löschen bitte die Option "
                             "'Feldinhalt löschen' verwenden."));
    EXPECT_EQ(seen[4].text, QStringLiteral("Jetzt mit der Massenänderung des Feldes 'NAME' beginnen?"));
    // No is the default button of the start question, so a hasty Enter does not begin a change of
    // many records.
    EXPECT_EQ(seen[4].defaultAnswer, ansNo);
}

TEST_F(MassChange, DialogGivesFieldAndDeleteForms) {
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"), dao::dbOpenDynaset);
    ScriptedAnswerer answers;
    answers.answer(ansYes).answer(ansYes);
    // The dialog hands its choice on as one string, whichever option was used: a typed text as it
    // stands, another field as "_FIELD_" followed by its name, deleting as "_DELETE_". The same
    // forms are what fillFieldWithString takes as content in the tests below, so a change of a
    // prefix has to be made on both sides.
    comUpdateDialog copy(rs, QStringLiteral("KEY"));
    copy.cbFelder->setCurrentIndex(copy.cbFelder->findText("ZUSATZ"));
    copy.optFillWith[1]->click();
    copy.cbInhalt->setCurrentIndex(copy.cbInhalt->findText("VORNAME"));
    copy.cmdOK->click();
    EXPECT_EQ(copy.getNewValue(), QStringLiteral("_FIELD_VORNAME"));
    comUpdateDialog clear(rs, QStringLiteral("KEY"));
    clear.cbFelder->setCurrentIndex(clear.cbFelder->findText("ZUSATZ"));
    clear.optFillWith[2]->click();
    clear.cmdOK->click();
    EXPECT_EQ(clear.getNewValue(), QStringLiteral("_DELETE_"));
}

// Typed texts, other fields and the field functions on one record.
TEST_F(MassChange, ContentFormsOnOneRecord) {
    // One row runs one content against one field of a fresh edit of person key. The expected
    // Variant also says whether the result is Null, which the loop checks separately from the
    // text, because Null and an empty text both read as an empty string.
    struct Case {
        int key;
        const char* field;
        QString content;
        Variant expected;
    };
    // Cut to 50 below, this text fills ZUSATZ exactly and has to be accepted: the limit counts as
    // allowed.
    const QString sixty(60, QLatin1Char('x'));
    // In the date the letter O is read as a zero: "12.O5.2OO3" is 12 May 2003, day 37753 counted
    // from 30 December 1899. In "1.250" the dot groups thousands, giving 1250. Copying the Null
    // first name of person 3 gives an empty text, whereas _DELETE_ gives Null. In ERSETZE an empty
    // search text means a blank ("Baer-Bu"), and a first argument that names no field is taken as
    // the text itself ("Meier" to "Maier").
    const Case cases[] = {
        {1, "GEBURTSTAG", "12.O5.2OO3", Variant::fromDate(37753)},
        {1, "PREIS", "1.250", Variant(1250.0)},
        {1, "ZUSATZ", sixty.left(50), Variant(sixty.left(50))},
        {3, "ZUSATZ", "_FIELD_VORNAME", Variant(QString(""))},
        {1, "ZUSATZ", "_FIELD_NAME", Variant(QStringLiteral("Baer Bu"))},
        {1, "VORNAME", "_DELETE_", Variant::null()},
        {1, "NAME", "=ERSETZE,NAME,ae,ä", Variant(QStringLiteral("Bär Bu"))},
        {1, "NAME", "=ERSETZE, NAME, ae, ä", Variant(QStringLiteral("B är Bu"))},
        {1, "NAME", "=ERSETZE,NAME,,-", Variant(QStringLiteral("Baer-Bu"))},
        {1, "ZUSATZ", "=ERSETZE,Meier,ei,ai", Variant(QStringLiteral("Maier"))},
        {1, "NAME", "=klein", Variant(QStringLiteral("baer bu"))},
        {1, "NAME", "=funktion(GROSS)", Variant(QStringLiteral("BAER BU"))},
        {1, "NAME", "=Funktion(ERSETZE,NAME,ae,ä)", Variant(QStringLiteral("Bär Bu"))},
        {1, "NAME", "=NAME", Variant(QStringLiteral("Baer Bu"))},
        {1, "PREIS", "=BERECHNE,Summe,PREIS,10", Variant(12.125)},
        {2, "SUCHCODE", "=standard", Variant(QStringLiteral("Müller, Anna"))},
        {3, "SUCHCODE", "=Funktion()", Variant(QStringLiteral("Müller"))},
    };
    // With blanks after the commas, ERSETZE trims the field name and the search text but keeps the
    // blank of the replacement: "ae" becomes " ä", so "Baer Bu" turns into "B är Bu". The wrapper
    // Funktion(...) gives the same as its bare content, and with empty brackets the same as
    // "=standard". For SUCHCODE that is name, comma and first name, or the name alone where the
    // first name is Null.
    for (const Case& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        auto rs = editRecord(c.key);
        // The return value alone does not prove success: a value the field refuses also gives true
        // and is told through failure. Each case therefore checks both.
        std::optional<RuntimeError> failure;
        EXPECT_TRUE(fillFieldWithString(rs, field, c.content, &failure)) << c.content.toStdString();
        EXPECT_FALSE(failure.has_value()) << c.content.toStdString();
        const Variant got = rs->value(field);
        EXPECT_EQ(got.isNull(), c.expected.isNull()) << c.content.toStdString();
        if (!c.expected.isNull()) {
            // Dates and prices are compared as numbers, so the test does not depend on how a
            // Variant writes them as text.
            if (field == "GEBURTSTAG" || field == "PREIS")
                EXPECT_DOUBLE_EQ(got.toDouble(), c.expected.toDouble()) << c.content.toStdString();
            else
                EXPECT_EQ(got.toString(), c.expected.toString()) << c.content.toStdString();
        }
        // Drops the edit, so the next case starts from the stored person and not from this result.
        // Several cases change NAME of person 1 and each expects to begin with "Baer Bu".
        rs->CancelUpdate();
    }
}

TEST_F(MassChange, UnknownFunctionsAskTheExitAndTellTheUser) {
    QString exitText;
    // The exit is asked about functions the program does not know itself. It gets the text behind
    // the equals sign unchanged, arguments and letter case included, and sets the field on its
    // own. True means it has done the work; false hands the call back, and the user is then told
    // that the function does not exist.
    hooks().fieldFunction = [&exitText](dao::Recordset& rs, const QString& field, const QString& text) {
        exitText = text;
        if (!text.startsWith(QLatin1String("Sterne"))) return false;
        rs.setValue(field, Variant(QStringLiteral("***")));
        return true;
    };
    auto rs = editRecord(1);
    EXPECT_TRUE(fillFieldWithString(rs, "ZUSATZ", "=Sterne,3"));
    EXPECT_EQ(exitText, QStringLiteral("Sterne,3"));
    EXPECT_EQ(rs->value("ZUSATZ").toString(), QStringLiteral("***"));

    ScriptedAnswerer answers;
    answers.answer(ansOK).answer(ansOK);
    // The exit stays installed and declines "foo", so the message follows. It shows the name alone
    // in capitals, without the arguments. The second call fails for another reason: "standard" is
    // known, but NAME has no standard function. Both return false, which is the sign for a run to
    // stop.
    EXPECT_FALSE(fillFieldWithString(rs, "ZUSATZ", "=foo, 1, 2"));
    EXPECT_FALSE(fillFieldWithString(rs, "NAME", "=standard"));
    EXPECT_EQ(answers.texts(), (QStringList{"Die Funktion 'FOO' gibt es leider nicht!",
                                            "Für das Feld 'NAME' gibt es leider keine Standardfunktion für "
                                            "Massenupdates!"}));
    EXPECT_EQ(rs->value("NAME").toString(), QStringLiteral("Baer Bu"));
    rs->CancelUpdate();
}

TEST_F(MassChange, RefusedValueIsTracedAndReported) {
    test::LogCapture logs;
    auto rs = editRecord(1);
    std::optional<RuntimeError> failure;
    // "Baer Bu" has one e, and ten in its place make 16 characters where NAME takes 12. The
    // function as such worked, so the return value is true and the refusal arrives in failure.
    // That differs from an unknown function, which returns false after its message. The edited
    // record must keep its former text.
    EXPECT_TRUE(fillFieldWithString(rs, "NAME", "=ERSETZE,NAME,e,eeeeeeeeee", &failure));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(rs->value("NAME").toString(), QStringLiteral("Baer Bu"));
    EXPECT_EQ(logs.trace().filter(QStringLiteral("fillFieldWithString() Fehler ")).size(), 1);
    rs->CancelUpdate();
}

TEST_F(MassChange, RunChangesEveryMarkedPersonAndSkipsMissingKeys) {
    ScriptedAnswerer answers;
    // The marks are out of order and 99 has no record. The run passes over 99 and still reports
    // the change as done, because other marks were reached. The second "Müller" is person 3, who
    // is not marked and keeps the small letters.
    answers.then(fillInMassChange("NAME", "=gross")).answer(ansYes).answer(ansOK);
    comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {4, 99, 1, 2}, true);
    EXPECT_EQ(names(), (QStringList{"BAER BU", "MÜLLER", "Müller", "SCHMIDTBAUER", "Wolf"}));
    EXPECT_EQ(answers.texts().last(),
              QStringLiteral("Die Massenänderung des Feldes 'NAME' wurde durchgeführt!"));
}

TEST_F(MassChange, RunWithoutDoneMessageCopiesAField) {
    ScriptedAnswerer answers;
    // Two answers are enough here: the last argument of comUpdateField is false, which leaves out
    // the message of success. Messages about a refusal or a stop are not affected by it, as later
    // tests show.
    answers.then(copyInMassChange("ZUSATZ", "VORNAME")).answer(ansYes);
    comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {2, 3}, false);
    EXPECT_EQ(valueOf(2, "ZUSATZ").toString(), QStringLiteral("Anna"));
    EXPECT_EQ(valueOf(3, "ZUSATZ").toString(), QString());
    EXPECT_TRUE(valueOf(1, "ZUSATZ").isNull());
}

// A yes/no field takes the words its column shows, in any case, and numbers; any other text is
// refused before a record is changed, and the dialog stays open for another try.
TEST_F(MassChange, AYesNoFieldTakesWhatItsColumnShowsAndRefusesTheRest) {
    test::makeTable(db, QStringLiteral("FAMILIE"), {{"KEY", dao::dbLong}, {"VERSTORBEN", dao::dbBoolean}},
                    {QStringLiteral("KEY")}, test::FirstIndex::Unique);
    struct Case {
        const char* typed;
        std::optional<bool> stored;
    };
    // Words are trimmed and read in any letter case, and the first letter alone is enough ("j",
    // "N"), but a longer text has to match as a whole, so "Jaa" and "Ja Nein" are refused. Numbers
    // follow German writing: "1,5" is not zero and gives yes, while "2.5" and "0.0" are no
    // numbers, since a dot may only group thousands.
    const Case cases[] = {{"Ja", true},      {"nein", false}, {"JA", true},       {" Wahr ", true},
                          {"falsch", false}, {"True", true},  {"FALSE", false},   {"Ein", true},
                          {"aus", false},    {"1", true},     {"0", false},       {"-1", true},
                          {"Jaa", {}},       {"j", true},     {"vielleicht", {}}, {"Ja Nein", {}},
                          {"N", false},      {"0.0", {}},     {"2.5", {}},        {"1,5", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each record starts at the other value, so a stored value shows in both directions.
        const bool before = c.stored ? !*c.stored : false;
        db->Execute(QStringLiteral("DELETE FROM FAMILIE"));
        for (const int key : {1, 2})
            db->Execute(QStringLiteral("INSERT INTO FAMILIE (KEY, VERSTORBEN) VALUES (?, ?)"),
                        {Variant(key), Variant(before)}, dao::dbFailOnError);
        ScriptedAnswerer answers;
        if (c.stored) {
            answers.then(fillInMassChange("VERSTORBEN", c.typed)).answer(ansYes);
        } else {
            // The refusal comes up while this first step is still at work: filling in the dialog
            // ends with its OK, which opens the message box. The OK queued behind the step is
            // therefore used up before the lambda goes on to check that the dialog is still open
            // and cancels it.
            answers
                .then([&](QDialog* dialog) {
                    fillInMassChange("VERSTORBEN", c.typed)(dialog);
                    // Still open after the refusal: the user leaves it.
                    EXPECT_TRUE(dialog->isVisible());
                    static_cast<comUpdateDialog*>(dialog)->cmdCancel->click();
                    return dialog->result();
                })
                .answer(ansOK);
        }
        comUpdateField(QStringLiteral("FAMILIE"), QStringLiteral("KEY"), {1, 2}, false);
        // No answer may be left over. A leftover would mean that an expected question or message
        // did not appear, which the stored values alone would not show.
        EXPECT_EQ(answers.pending(), 0);
        for (const int key : {1, 2}) {
            auto rs = db->OpenRecordset(QStringLiteral("SELECT VERSTORBEN FROM FAMILIE WHERE KEY = ") +
                                            QString::number(key),
                                        dao::dbOpenSnapshot);
            // For a refused text value_or falls back to the starting value, so the same line
            // proves both outcomes: the new value was stored, or nothing was touched.
            EXPECT_EQ(rs->value(QStringLiteral("VERSTORBEN")).toBool(), c.stored.value_or(before)) << key;
        }
        if (!c.stored) {
            EXPECT_TRUE(answers.texts().contains(
                QStringLiteral("'%1' ist kein Ja/Nein-Wert! Das Feld 'VERSTORBEN' nimmt nur Ja oder "
                               "Nein auf (auch Wahr/Falsch, True/False oder eine Zahl).")
                    .arg(QString::fromUtf8(c.typed))))
                << answers.texts().join(QLatin1Char('\n')).toStdString();
        }
    }
}

// A value copied into a yes/no field is read as a typed one: a value the field cannot read stops
// the change before any record is written, naming the field and the value.
TEST_F(MassChange, AValueCopiedIntoAYesNoFieldReadsAsTypedOrStopsTheChange) {
    test::makeTable(db, QStringLiteral("FAMILIE"),
                    {{"KEY", dao::dbLong},
                     {"VERSTORBEN", dao::dbBoolean},
                     {"QUELLE", dao::dbText, 20},
                     {"LEBT", dao::dbBoolean},
                     {"ANZAHL", dao::dbLong}},
                    {QStringLiteral("KEY")}, test::FirstIndex::Unique);
    struct Case {
        const char* source;
        Variant value;
        std::optional<bool> stored; // none: the change stops
        const char* shown;          // the value as the message names it
    };
    // Numbers copied from ANZAHL count as yes when they are not zero, so 7 gives yes and 0 gives
    // no. "Yes", "X" and "Richtig" are not among the words the field reads. Null is refused too
    // and shown as "(leer)": a yes/no field does not turn it into no, although copying Null into a
    // text field gives an empty text.
    const Case cases[] = {
        {"QUELLE", Variant(QStringLiteral("Ja")), true, ""},
        {"QUELLE", Variant(QStringLiteral(" falsch ")), false, ""},
        {"QUELLE", Variant(QStringLiteral("1")), true, ""},
        {"LEBT", Variant(true), true, ""},
        {"ANZAHL", Variant(0), false, ""},
        {"ANZAHL", Variant(7), true, ""},
        {"QUELLE", Variant(QStringLiteral("Yes")), {}, "Yes"},
        {"QUELLE", Variant(QStringLiteral("X")), {}, "X"},
        {"QUELLE", Variant(QStringLiteral("Richtig")), {}, "Richtig"},
        {"QUELLE", Variant::null(), {}, "(leer)"},
        {"ANZAHL", Variant::null(), {}, "(leer)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.value.toString().toStdString());
        db->Execute(QStringLiteral("DELETE FROM FAMILIE"));
        // Record 1 copies a value that reads, which a stop must leave unwritten too; record 2
        // the case's value. Both start at the value neither case of record 1 gives.
        db->Execute(QStringLiteral("INSERT INTO FAMILIE (KEY, VERSTORBEN, QUELLE, LEBT, ANZAHL) "
                                   "VALUES (1, True, 'Nein', False, 0)"),
                    dao::dbFailOnError);
        // Record 2 starts at the opposite of what is expected: at no when yes is to be stored,
        // otherwise at yes. Where the change has to stop it starts at yes, so a value wrongly
        // stored as no would show.
        db->Execute(QStringLiteral("INSERT INTO FAMILIE (KEY, VERSTORBEN) VALUES (2, ?)"),
                    {Variant(!c.stored.value_or(false))}, dao::dbFailOnError);
        // A parameter can stand for a value but not for a column name in SQL, so the name is put
        // into the text and the value alone is bound. Bound, it keeps its type: text, number,
        // yes/no or Null.
        db->Execute(QStringLiteral("UPDATE FAMILIE SET ") + QLatin1String(c.source) +
                        QStringLiteral(" = ? WHERE KEY = 2"),
                    {c.value}, dao::dbFailOnError);
        const bool before2 = !c.stored.value_or(false);
        ScriptedAnswerer answers;
        answers.then(copyInMassChange("VERSTORBEN", QLatin1String(c.source))).answer(ansYes);
        // The closing message is switched off for these runs, so a run that succeeds asks two
        // things. A stop is reported all the same and needs a third answer.
        if (!c.stored) answers.answer(ansOK);
        comUpdateField(QStringLiteral("FAMILIE"), QStringLiteral("KEY"), {1, 2}, false);
        EXPECT_EQ(answers.pending(), 0);
        auto stored = [&](int key) {
            auto rs = db->OpenRecordset(QStringLiteral("SELECT VERSTORBEN FROM FAMILIE WHERE KEY = ") +
                                            QString::number(key),
                                        dao::dbOpenSnapshot);
            return rs->value(QStringLiteral("VERSTORBEN")).toBool();
        };
        if (c.stored) {
            EXPECT_FALSE(stored(1));
            EXPECT_EQ(stored(2), *c.stored);
        } else {
            // Record 1 holds yes and copies "Nein", which is readable. Were the values checked one
            // by one while writing, it would already be no when record 2 stops the run.
            EXPECT_TRUE(stored(1)) << "written before the stop";
            EXPECT_EQ(stored(2), before2);
            EXPECT_EQ(
                answers.texts().last(),
                QStringLiteral("Die Massenänderung des Feldes 'VERSTORBEN' wurde nicht durchgeführt: der "
                               "Wert '%1' des Feldes '%2' ist kein Ja/Nein-Wert. Es wurde nichts geändert.")
                    .arg(QLatin1String(c.shown), QLatin1String(c.source)));
        }
    }
}

// Every field reads a typed or copied value by its type, or the change stops before a record is
// written, naming the value and the field: nothing unreadable is stored as 0, Null or another
// person's key. A typed value is refused in the dialog, which stays open; a copied one stops the
// run although the first marked record copies a value that reads.
TEST_F(MassChange, AValueIsStoredAsItsFieldReadsItOrRefusedBeforeAnythingIsWritten) {
    test::makeTable(db, QStringLiteral("FAMILIE"),
                    {{"KEY", dao::dbLong},
                     {"VKEY", dao::dbLong},
                     {"TIEFE", dao::dbInteger},
                     {"ANZAHL", dao::dbLong},
                     {"GEBURTSTAG", dao::dbDate},
                     {"PREIS", dao::dbDouble},
                     {"NAME", dao::dbText, 20},
                     {"QUELLE", dao::dbText, 40}},
                    {QStringLiteral("KEY")}, test::FirstIndex::Unique);
    const QString number = QStringLiteral("Der Wert '%1' ist für das Zahlenfeld '%2' nicht lesbar.");
    const QString date = QStringLiteral("Der Wert '%1' ist für das Datumsfeld '%2' nicht lesbar. Bitte ein "
                                        "Datum in der Form TT.MM.JJJJ eingeben.");
    const QString range =
        QStringLiteral("Der Wert '%1' liegt außerhalb des Zahlenbereichs des Feldes '%2': es "
                       "nimmt ganze Zahlen von -2147483648 bis 2147483647 auf.");
    const QString shortRange =
        QStringLiteral("Der Wert '%1' liegt außerhalb des Zahlenbereichs des Feldes '%2': "
                       "es nimmt ganze Zahlen von -32768 bis 32767 auf.");
    // VKEY and ANZAHL have the same column type, but VKEY is treated as the key of a person and
    // has its own wording. "2,5" in VKEY draws this text, "12,7" in ANZAHL the one after it.
    const QString fraction = QStringLiteral(
        "Der Wert '%1' ist keine ganze Zahl: das Feld '%2' nimmt nur den Schlüssel einer Person auf.");
    const QString whole =
        QStringLiteral("Der Wert '%1' ist keine ganze Zahl: das Feld '%2' nimmt nur ganze Zahlen auf.");
    struct Case {
        const char* field;
        const char* value;
        const char* stored; // as the field shows it; none when refused
        const QString* refusal;
    };
    const Case cases[] = {
        {"VKEY", "3x", nullptr, &number},
        {"VKEY", "abc", nullptr, &number},
        {"VKEY", "0x10", nullptr, &number},
        {"VKEY", "2.5", nullptr, &number}, // no German number: not 25
        {"VKEY", "5.0", nullptr, &number},
        {"VKEY", "99999999999", nullptr, &range},
        {"VKEY", "2,5", nullptr, &fraction}, // never rounded into another person's key
        {"VKEY", "3,5", nullptr, &fraction},
        {"VKEY", " 4 ", "4", nullptr},
        {"VKEY", "1.000", "1000", nullptr},
        {"TIEFE", "3x", nullptr, &number},
        {"TIEFE", "40000", nullptr, &shortRange},
        {"TIEFE", "2,5", nullptr, &whole}, // never rounded into a number nobody typed
        {"ANZAHL", "abc", nullptr, &number},
        {"ANZAHL", "-2.147.483.649", nullptr, &range},
        {"ANZAHL", "-2.147.483.648", "-2147483648", nullptr},
        {"ANZAHL", "12,7", nullptr, &whole},
        {"GEBURTSTAG", "abc", nullptr, &date},
        {"GEBURTSTAG", "31.02.1980", nullptr, &date},
        {"GEBURTSTAG", "12.13.1980", nullptr, &date},
        {"GEBURTSTAG", "1.1.10000", nullptr, &date},
        {"GEBURTSTAG", "1.2.3.4.5", nullptr, &date},
        {"GEBURTSTAG", "3x", nullptr, &date}, // no year 2003
        {"GEBURTSTAG", "29.02.1980", "29.02.1980", nullptr},
        {"GEBURTSTAG", "12.O5.2OO3", "12.05.2003", nullptr},
        {"PREIS", "2.5", nullptr, &number},
        {"PREIS", "12 EUR", nullptr, &number},
        {"PREIS", "1.250", "1250", nullptr},
        {"PREIS", "-3,25", "-3,25", nullptr},
        {"NAME", "3x", "3x", nullptr},
    };
    // The order here is that of the column list looked up by indexOf further down, and the values
    // are those of the INSERT as the fields show them (1.5 as "1,5"). The three places have to
    // change together.
    const QString before[] = {QStringLiteral("7"),          QStringLiteral("5"),   QStringLiteral("9"),
                              QStringLiteral("01.01.1950"), QStringLiteral("1,5"), QStringLiteral("Alt")};
    auto values = [this](int key, const char* field) {
        return db
            ->OpenRecordset(QStringLiteral("SELECT * FROM FAMILIE WHERE KEY = ") + QString::number(key),
                            dao::dbOpenSnapshot)
            ->value(QString::fromLatin1(field))
            .toString();
    };
    for (const Case& c : cases) {
        for (const bool copied : {false, true}) {
            SCOPED_TRACE(std::string(c.field) + " <- '" + c.value + (copied ? "' copied" : "' typed"));
            db->Execute(QStringLiteral("DELETE FROM FAMILIE"));
            // The first marked record copies a value every field reads.
            const char* readable = QByteArray(c.field) == "GEBURTSTAG" ? "1.1.2000" : "4";
            // There is no column list, so the values follow the order of the fields in makeTable
            // above, with QUELLE last. QUELLE is a text field and can hold the case's value
            // exactly as typed, blanks and unreadable characters included.
            db->Execute(QStringLiteral("INSERT INTO FAMILIE VALUES (1, 7, 5, 9, #1/1/1950#, 1.5, 'Alt', ?), "
                                       "(2, 7, 5, 9, #1/1/1950#, 1.5, 'Alt', ?)"),
                        {Variant(QString::fromLatin1(readable)), Variant(QString::fromUtf8(c.value))},
                        dao::dbFailOnError);
            ScriptedAnswerer answers;
            const QString reason =
                c.refusal ? c.refusal->arg(QString::fromUtf8(c.value), QLatin1String(c.field)) : QString();
            // A copied value can be judged only against the records, so the dialog accepts the
            // choice and the run itself ends with a message, either of the stop or of success:
            // three answers in both cases. A typed value is refused inside the dialog, before the
            // start question, which leaves two.
            if (copied) {
                answers.then(copyInMassChange(QLatin1String(c.field), QStringLiteral("QUELLE")))
                    .answer(ansYes)
                    .answer(ansOK);
            } else if (c.refusal) {
                answers
                    .then([&](QDialog* dialog) {
                        fillInMassChange(QLatin1String(c.field), QString::fromUtf8(c.value))(dialog);
                        EXPECT_TRUE(dialog->isVisible());
                        static_cast<comUpdateDialog*>(dialog)->cmdCancel->click();
                        return dialog->result();
                    })
                    .answer(ansOK);
            } else {
                answers.then(fillInMassChange(QLatin1String(c.field), QString::fromUtf8(c.value)))
                    .answer(ansYes)
                    .answer(ansOK);
            }
            comUpdateField(QStringLiteral("FAMILIE"), QStringLiteral("KEY"), {1, 2}, true);
            EXPECT_EQ(answers.pending(), 0);
            const int column = QStringList{"VKEY", "TIEFE", "ANZAHL", "GEBURTSTAG", "PREIS", "NAME"}.indexOf(
                QLatin1String(c.field));
            if (c.refusal) {
                // A copied value gives the same reason as a typed one, set between the name of the
                // changed field and the assurance that nothing was changed. The typed one shows
                // the bare reason.
                EXPECT_EQ(answers.texts().last(),
                          copied
                              ? QStringLiteral("Die Massenänderung des Feldes '%1' wurde nicht durchgeführt: "
                                               "%2 Es wurde nichts geändert.")
                                    .arg(QLatin1String(c.field), reason)
                              : reason);
                EXPECT_EQ(values(1, c.field), before[column]);
                EXPECT_EQ(values(2, c.field), before[column]);
            } else {
                EXPECT_EQ(answers.texts().last(),
                          QStringLiteral("Die Massenänderung des Feldes '%1' wurde durchgeführt!")
                              .arg(QLatin1String(c.field)));
                EXPECT_EQ(values(2, c.field), QString::fromUtf8(c.stored));
                // In a copied run record 1 takes its own readable value, such as 4, and not the
                // value of the case. Both records hold the expected value only when it was typed.
                if (!copied) {
                    EXPECT_EQ(values(1, c.field), QString::fromUtf8(c.stored));
                }
            }
        }
    }
}

// A field function's result is read by the field's type too; a calculation that names no
// keyword, or an amount that is no number, stops the change instead of storing 0.
TEST_F(MassChange, AFieldFunctionsResultIsReadByTheFieldsType) {
    test::makeTable(db, QStringLiteral("FAMILIE"),
                    {{"KEY", dao::dbLong},
                     {"VKEY", dao::dbLong},
                     {"ANZAHL", dao::dbLong},
                     {"HALB", dao::dbDouble},
                     {"QUELLE", dao::dbText, 20}},
                    {QStringLiteral("KEY")}, test::FirstIndex::Unique);
    // Arguments may name a field or be a number, so KEY plus 10 gives 11 and 12. The kind of
    // calculation has to be written exactly: "summe" is refused, although names of functions are
    // read in any letter case. KEY plus HALB is 1 + 0.5 = 1,5 for record 1, which is no key.
    // ERSETZE turns "2.5" into "2x5", which is no number, or with an empty replacement into "25",
    // which is.
    const struct {
        const char* field;
        const char* content;
        const char* stored; // of records 1 and 2, or
        const char* refusal;
    } cases[] = {
        {"ANZAHL", "=BERECHNE,+,KEY,0", nullptr, "Die Rechenart '+' der Funktion BERECHNE gibt es nicht."},
        {"ANZAHL", "=BERECHNE,summe,1,2", nullptr,
         "Die Rechenart 'summe' der Funktion BERECHNE gibt es nicht."},
        {"ANZAHL", "=BERECHNE,Summe,QUELLE,1", nullptr,
         "Der Wert '2.5' ist für die Funktion BERECHNE keine Zahl."},
        {"VKEY", "=BERECHNE,Summe,KEY,HALB", nullptr,
         "Der Wert '1,5' ist keine ganze Zahl: das Feld 'VKEY' nimmt nur den Schlüssel einer Person auf."},
        {"ANZAHL", "=ERSETZE,QUELLE,.,x", nullptr,
         "Der Wert '2x5' ist für das Zahlenfeld 'ANZAHL' nicht lesbar."},
        {"ANZAHL", "=BERECHNE,Summe,KEY,10", "11/12", nullptr},
        {"ANZAHL", "=ERSETZE,QUELLE,.,", "25/25", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.content);
        db->Execute(QStringLiteral("DELETE FROM FAMILIE"));
        // Both records hold 7 in VKEY and 9 in ANZAHL, so "7/7" or "9/9" afterwards proves that a
        // refused result left the two of them alone.
        db->Execute(
            QStringLiteral("INSERT INTO FAMILIE VALUES (1, 7, 9, 0.5, '2.5'), (2, 7, 9, 0.5, '2.5')"));
        ScriptedAnswerer answers;
        // A content that begins with an equals sign passes the dialog, because its result is known
        // only when a record is read. The refusal therefore comes from the run, after the start
        // question, and takes the third answer.
        answers.then(fillInMassChange(QLatin1String(c.field), QLatin1String(c.content)))
            .answer(ansYes)
            .answer(ansOK);
        comUpdateField(QStringLiteral("FAMILIE"), QStringLiteral("KEY"), {1, 2}, true);
        EXPECT_EQ(answers.pending(), 0);
        auto stored = [&](int key) {
            return db
                ->OpenRecordset(QStringLiteral("SELECT * FROM FAMILIE WHERE KEY = ") + QString::number(key),
                                dao::dbOpenSnapshot)
                ->value(QLatin1String(c.field))
                .toString();
        };
        if (c.refusal) {
            EXPECT_EQ(
                answers.texts().last(),
                QStringLiteral("Die Massenänderung des Feldes '%1' wurde nicht durchgeführt: %2 Es wurde "
                               "nichts geändert.")
                    .arg(QLatin1String(c.field), QString::fromUtf8(c.refusal)));
            EXPECT_EQ(stored(1) + QLatin1Char('/') + stored(2),
                      QByteArray(c.field) == "VKEY" ? QStringLiteral("7/7") : QStringLiteral("9/9"));
        } else {
            EXPECT_EQ(stored(1) + QLatin1Char('/') + stored(2), QLatin1String(c.stored));
        }
    }
}

// A stop by an unknown function, or an error on the third record, leaves every record as it was.
TEST_F(MassChange, RunIsAllOrNothing) {
    const QStringList before = names();
    {
        ScriptedAnswerer answers;
        answers.then(fillInMassChange("NAME", "=standard")).answer(ansYes).answer(ansOK);
        comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {1, 2}, true);
        // The three are the dialog, the start question and the message about the missing standard
        // function. A fourth would be a report of success for a run that was stopped.
        EXPECT_EQ(answers.seen().size(), 3); // no done message
    }
    {
        ScriptedAnswerer answers;
        answers.then(fillInMassChange("NAME", "=foo")).answer(ansYes).answer(ansOK);
        comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {1, 2}, true);
        EXPECT_EQ(answers.texts().last(), QStringLiteral("Die Funktion 'FOO' gibt es leider nicht!"));
    }
    // Capturing starts after the two runs above, so the count of trace lines at the end belongs to
    // the run with the text that is too long.
    test::LogCapture logs;
    {
        // "Schmidtbauer" grows past the twelve characters of NAME; the two before it must not stay changed.
        ScriptedAnswerer answers;
        answers.then(fillInMassChange("NAME", "=ERSETZE,NAME,er,erin")).answer(ansYes).answer(ansOK);
        // The order of the marks puts the failing record third. "Baer Bu" would become "Baerin Bu"
        // with 9 characters and "Müller" "Müllerin" with 8, which both fit, before "Schmidtbauer"
        // grows to 14 and has to undo them.
        comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {1, 2, 4, 3, 5}, true);
        // A result too long for the field is refused with the word a typed text gets, not as an
        // unexpected fault.
        ASSERT_EQ(answers.seen().size(), 3);
        EXPECT_EQ(answers.texts().last(),
                  QStringLiteral("Die Massenänderung des Feldes 'NAME' wurde nicht durchgeführt: Der Text "
                                 "'Schmidtbauerin' ist zu lang für das Feld 'NAME': es nimmt höchstens 12 "
                                 "Zeichen auf. Es wurde nichts geändert."));
        EXPECT_EQ(answers.seen().last().icon, QMessageBox::Warning);
    }
    EXPECT_EQ(names(), before);
    EXPECT_EQ(logs.trace().filter(QStringLiteral("fillFieldWithString() Fehler ")).size(), 1);
}

// An Escape typed while the run writes its records stops it on every path: the message says so
// once, every record is as it was, no journal is left, and the window behind the run stays.
TEST_F(MassChange, EscapeDuringTheRunLeavesEveryRecordAsItWas) {
    // Takes every column of every person, because the cases below change four different fields and
    // a stop must not leave a trace in any of them.
    auto table = [this] {
        QStringList rows;
        auto rs =
            db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY KEY"), dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            for (int i = 0; i < rs->FieldCount(); ++i)
                rows << rs->Fields(i).Value().toString();
        return rows;
    };
    const QStringList before = table();
    // A QDialog closes when it gets an Escape. It stands for the window behind the run and shows
    // whether the key that stops the run is passed on to it afterwards.
    QDialog behind;
    behind.show();
    const struct {
        const char* path;
        const char* field;
        const char* content;
    } cases[] = {{"typed text", "NAME", "Neu"},
                 {"date", "GEBURTSTAG", "01.02.2003"},
                 {"number", "ANZAHL", "7"},
                 {"another field", "ZUSATZ", "_FIELD_NAME"},
                 {"ERSETZE", "NAME", "=ERSETZE,NAME,er,ER"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ScriptedAnswerer answers;
        // The second step answers the start question with Yes and puts the Escape into the event
        // queue at the same time, so the key is already waiting when the run begins to write.
        // postEvent takes ownership of the event, which is why it is created with new and not
        // deleted here.
        answers.then(fillInMassChange(c.field, c.content))
            .then([&behind](QDialog*) {
                QCoreApplication::postEvent(&behind,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                return int(ansYes);
            })
            .answer(ansOK);
        {
            test::RunningTicks ticks(comBusyCancelScope::escapeAfterMs);
            comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {1, 2, 3, 4, 5}, true);
        }
        ASSERT_EQ(answers.seen().size(), 3);
        EXPECT_EQ(
            answers.texts().last(),
            QStringLiteral("Die Massenänderung des Feldes '%1' wurde abgebrochen. Es wurde nichts geändert.")
                .arg(QLatin1String(c.field)));
        EXPECT_EQ(table(), before);
        // SQLite keeps this file next to the database while a transaction writes. If it were still
        // there, the transaction would not have been brought to an end.
        EXPECT_FALSE(QFileInfo::exists(mainDBPath + QStringLiteral("-journal")));
        // Delivers whatever is still queued before the window is checked. Without it an Escape
        // left over from the run would go unnoticed here and close the window later.
        QCoreApplication::processEvents();
        EXPECT_TRUE(behind.isVisible());
    }
}

// The set-based path against the record-by-record path it stands in for, over every field type
// and content form: EINZELN has one record per key (known from the data, no unique index), so
// whatever has a set form runs in a few statements; DOPPELT holds the same rows and a second record
// of a marked key, so it always goes record by record and changes the first record of that key
// alone. Both end with the same values, the same messages, the same trace lines and every record
// written as often.
// EINZELN takes the set-based path; DOPPELT (a key twice) and SELTSAM (keys another tool stored:
// 2.5 and Null, ahead of the others) take the record path, which changes the same records.
TEST_F(MassChange, SetBasedRunGivesWhatEachRecordGets) {
    // The position in this list is the index of messages and traces below: 0 is the set-based
    // path, 1 and 2 are the record path that it is compared with.
    const QStringList tables{QStringLiteral("EINZELN"), QStringLiteral("DOPPELT"), QStringLiteral("SELTSAM")};
    for (const QString& table : tables) {
        test::makeTable(db, table,
                        {{"KEY", dao::dbLong},
                         {"NAME", dao::dbText, 12, false},
                         {"VORNAME", dao::dbText, 20},
                         {"ZUSATZ", dao::dbText, 50},
                         {"KURZ", dao::dbText, 4},
                         {"NOTIZ", dao::dbMemo},
                         {"GEBURTSTAG", dao::dbDate},
                         {"ANZAHL", dao::dbLong},
                         {"PREIS", dao::dbDouble},
                         {"LEBT", dao::dbBoolean}},
                        {QStringLiteral("KEY")});
        // The two odd records go in before the others and so get the first two rowids. snapshot
        // sorts by rowid, which lets the comparison split them off with first(2) and mid(2). A
        // column declared as Long can hold 2.5 here because SQLite does not enforce the declared
        // type.
        if (table == QLatin1String("SELTSAM"))
            db->Execute(QStringLiteral("INSERT INTO SELTSAM (KEY, NAME, VORNAME, ZUSATZ, PREIS) VALUES (2.5, "
                                       "'Halb', 'Hanna', 'halb', 7), (Null, 'Ohne', 'Otto', 'ohne', 8)"));
        // The texts are chosen for places where SQL and program code may differ: umlauts, a
        // character outside the basic plane, Null, and ß, which becomes SS in capitals.
        // "Großstraßeß" has 11 characters and fits NAME, but in capitals it has 14 and does not.
        // "Käthe-Marie Annegret" fills the 20 of VORNAME exactly.
        const char* rows[][4] = {{"1", "Baer Bu", "Anna", "Ä😀ÖÜxyz"},
                                 {"2", "Weiß", nullptr, "Grüße"},
                                 {"3", "Großstraßeß", "Jo", nullptr},
                                 {"4", "Müller", "Käthe-Marie Annegret", "ab"},
                                 {"5", "Wolf", "Ina", "nicht markiert"}};
        for (const auto& row : rows)
            db->Execute(
                QStringLiteral("INSERT INTO ") + table +
                    QStringLiteral(" (KEY, NAME, VORNAME, ZUSATZ, GEBURTSTAG, PREIS) VALUES (?, ?, ?, "
                                   "?, 37000.5, 2.125)"),
                {Variant(QString::fromLatin1(row[0]).toInt()), Variant(QString::fromUtf8(row[1])),
                 row[2] ? Variant(QString::fromUtf8(row[2])) : Variant::null(),
                 row[3] ? Variant(QString::fromUtf8(row[3])) : Variant::null()},
                dao::dbFailOnError);
        // Records nobody marks but a marking of the whole table: a few marked keys are looked
        // up by lists, most of the table by one read of its keys.
        for (int k = 100; k < 120; ++k)
            db->Execute(QStringLiteral("INSERT INTO ") + table +
                            QStringLiteral(" (KEY, NAME, VORNAME, ZUSATZ) VALUES (?, ?, 'Uwe', 'füll')"),
                        {Variant(k), Variant(QStringLiteral("Füller%1").arg(k))}, dao::dbFailOnError);
    }
    // Inserted last, the second record of key 2 has the highest rowid, so the comparison can drop
    // it with removeLast. Key 2 is in all three markings, so each case tests that this record is
    // left out.
    db->Execute(QStringLiteral("INSERT INTO DOPPELT (KEY, NAME, PREIS) VALUES (2, 'Zweiter', 1.5)"));
    db->Execute(QStringLiteral("CREATE TABLE WRITES (TBL TEXT, K INTEGER)"));
    // The triggers are made after the tables are filled, so WRITES counts the updates of the runs
    // alone. They fire for each updated record whichever path wrote it. An insert into WRITES
    // belongs to the same transaction and disappears with it when a run is rolled back.
    for (const QString& table : tables)
        db->Execute(QStringLiteral("CREATE TRIGGER written_%1 AFTER UPDATE ON %1 BEGIN INSERT INTO WRITES "
                                   "VALUES ('%1', NEW.KEY); END")
                        .arg(table));
    // Cycled through the cases: some records, and every record of EINZELN (one statement without
    // a key list) with the first record found marked once or again.
    QList<qint32> markings[] = {{4, 99, 2, 1, 2, 3}, {5, 2, 4, 1, 3, 2}, {2, 5, 4, 1, 3, 2}};
    for (int k = 100; k < 120; ++k) {
        // The second marking becomes 5, 2, 4, 1, 3, 2, 100 to 119. The third gets the same keys
        // inserted behind its first, so it begins 2, 119, 118 and ends 5, 4, 1, 3, 2. Both cover
        // the whole of EINZELN, with key 2 marked twice.
        markings[1].append(k);
        markings[2].insert(1, k);
    }
    int caseNumber = 0;
    // The cases build on each other, since the tables are not reset in between, and the place of a
    // case also picks its marking. Moving, adding or removing one changes what later cases start
    // from, and with that the values spelled out at the end.
    const struct {
        const char* field;
        const char* content;
    } cases[] = {{"VORNAME", "_FIELD_ZUSATZ"},
                 {"KURZ", "_FIELD_ZUSATZ"},     // "Ä😀ÖÜxyz" does not fit: refused, never cut
                 {"KURZ", "=ERSETZE,ZUSATZ,,"}, // the same texts as the function's result
                 {"KURZ", "_FIELD_NAME"},       // "Baer Bu" does not fit, and Null is no text
                 {"KURZ", "Grüß"},
                 {"KURZ", "=UCASE"}, // "GRÜSS" does not fit
                 {"KURZ", "=klein"},
                 {"VORNAME", "=gross"},
                 {"NAME", "=gross"}, // "GROSSSTRASSESS" does not fit
                 {"NOTIZ", "Eine Notiz"},
                 {"NOTIZ", "_FIELD_VORNAME"},
                 {"ZUSATZ", "_FIELD_NOTIZ"},
                 {"ZUSATZ", "_FIELD_GEBURTSTAG"},
                 {"ANZAHL", "_FIELD_PREIS"},
                 {"NAME", "_FIELD_VORNAME"}, // an empty text where none is allowed
                 {"ZUSATZ", "=Funktion(KLEIN)"},
                 {"NAME", "=ERSETZE,NAME,e,E"},
                 {"ZUSATZ", "Gültig ab heute, mit 'Apostroph'"},
                 {"NAME", "Kurz"},
                 {"GEBURTSTAG", "1.5.2OO1"},
                 {"GEBURTSTAG", "_FIELD_ZUSATZ"}, // no text of ZUSATZ is a date
                 {"ANZAHL", "-12"},
                 {"PREIS", "3,25"},
                 {"LEBT", "ja"},
                 {"PREIS", "_DELETE_"},
                 {"VORNAME", "_DELETE_"}};
    // Each value is written with its type in front, so the number 7 and the text "7" differ, and
    // Null differs from an empty text. Without that the two paths could store different types and
    // still look the same.
    auto snapshot = [this](const QString& table, const QString& field) {
        QStringList values;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT ") + field + QStringLiteral(" FROM ") + table +
                                        QStringLiteral(" ORDER BY rowid"),
                                    dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            values << (rs->value(field).isNull() ? QStringLiteral("Null")
                                                 : QString::number(int(rs->value(field).type())) +
                                                       QLatin1Char(':') + rs->value(field).toString());
        return values;
    };
    auto writes = [this](const QString& table) {
        QStringList keys;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT K FROM WRITES WHERE TBL = '") + table +
                                        QStringLiteral("' ORDER BY K"),
                                    dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            keys << rs->value("K").toString();
        return keys;
    };
    // The trace without the time of the entry.
    auto traced = [](const test::LogCapture& logs) {
        // The runs take place one after another, so their trace lines bear different times. With
        // the time removed, the rest must be identical.
        QStringList lines;
        for (QString line : logs.trace())
            lines << line.remove(QRegularExpression(QStringLiteral("[0-9]{2}[.:][0-9]{2}[.:][0-9]{2,4}")));
        return lines;
    };
    test::LogCapture logs;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.content);
        const QList<qint32>& marked = markings[caseNumber++ % 3];
        QStringList messages[3];
        QStringList traces[3];
        db->Execute(QStringLiteral("DELETE FROM WRITES"));
        // Taken anew for each case, because the column under test changes from case to case. The
        // two odd records are marked by no list and have to look the same after the run.
        const QStringList oddBefore = snapshot(QStringLiteral("SELTSAM"), c.field).first(2);
        for (int t = 0; t < 3; ++t) {
            logs.clear();
            ScriptedAnswerer answers;
            answers.then(fillInMassChange(c.field, c.content)).answer(ansYes).answer(ansOK);
            comUpdateField(tables[t], QStringLiteral("KEY"), marked, true);
            messages[t] = answers.texts();
            traces[t] = traced(logs);
        }
        EXPECT_EQ(messages[0], messages[1]);
        EXPECT_EQ(messages[0], messages[2]);
        EXPECT_EQ(traces[0], traces[1]);
        EXPECT_EQ(traces[0], traces[2]);
        // A record is counted as often as it was written, so the set-based path has to write a key
        // marked twice as often as the record path does, not just end with the same value.
        EXPECT_EQ(writes(tables[0]), writes(tables[1]));
        EXPECT_EQ(writes(tables[0]), writes(tables[2]));
        QStringList doubled = snapshot(QStringLiteral("DOPPELT"), c.field);
        doubled.removeLast();
        EXPECT_EQ(snapshot(QStringLiteral("EINZELN"), c.field), doubled);
        QStringList odd = snapshot(QStringLiteral("SELTSAM"), c.field);
        EXPECT_EQ(odd.first(2), oddBefore) << "the records of keys 2.5 and Null stay as they were";
        EXPECT_EQ(snapshot(QStringLiteral("EINZELN"), c.field), odd.mid(2));
    }
    // A few results spelled out, so that both paths cannot agree on a wrong value.
    auto einzeln = [this](int key, const char* field) {
        return db
            ->OpenRecordset(QStringLiteral("SELECT * FROM EINZELN WHERE KEY = ") + QString::number(key),
                            dao::dbOpenSnapshot)
            ->value(QString::fromLatin1(field));
    };
    // "Grüß" was stored in every record by a typed text; "=UCASE" was refused because GRÜSS has 5
    // characters; "=klein" then reached keys 1 to 4 and left "grüß".
    EXPECT_EQ(einzeln(1, "KURZ").toString(), QStringLiteral("grüß"));
    EXPECT_EQ(einzeln(2, "KURZ").toString(), QStringLiteral("grüß"));
    // Key 3 had Null in ZUSATZ. Copied to VORNAME it became an empty text, stayed one in capitals
    // and was copied on to NOTIZ, so it is empty but not Null. Key 4 took the same way with "ab",
    // which "=gross" turned into "AB".
    EXPECT_EQ(einzeln(3, "NOTIZ").toString(), QString());
    EXPECT_FALSE(einzeln(3, "NOTIZ").isNull());
    EXPECT_EQ(einzeln(4, "NOTIZ").toString(), QStringLiteral("AB"));
    // WRITES is emptied before each case, so this is the last one alone. It is the 26th and uses
    // the second marking: 1 to 5 with 2 written twice, then 100 to 119.
    QStringList written{"1", "2", "2", "3", "4", "5"};
    for (int k = 100; k < 120; ++k)
        written << QString::number(k);
    EXPECT_EQ(writes(QStringLiteral("EINZELN")), written);
    // The second record of key 2 is found by its name, which still being "Zweiter" is part of the
    // proof. Its price outlived both the typed "3,25" and the deletion.
    auto second = db->OpenRecordset(QStringLiteral("SELECT * FROM DOPPELT WHERE NAME = 'Zweiter'"),
                                    dao::dbOpenSnapshot);
    EXPECT_DOUBLE_EQ(second->value("PREIS").toDouble(), 1.5);
    EXPECT_TRUE(second->value("ZUSATZ").isNull());
}

// A key stored as 2.5 is no key 2: a run over the mark 2 reaches no record and says so, on the
// set-based path and on the record path alike.
TEST_F(MassChange, ARunThatReachesNoRecordIsNotReportedAsDone) {
    db->Execute(QStringLiteral("UPDATE PERSONEN SET KEY = 2.5 WHERE KEY = 2"));
    EXPECT_EQ(valueOf(1, "KEY").toString(), "1");
    auto rs = db->OpenRecordset(QStringLiteral("SELECT KEY FROM PERSONEN WHERE NAME = 'Müller' AND VORNAME = "
                                               "'Anna'"),
                                dao::dbOpenSnapshot);
    EXPECT_EQ(rs->value("KEY").toString(), "2,5") << "read as stored, not cut to 2";
    rs->Close();
    // Neither mark matches a record now: 99 does not exist and key 2 has become 2.5. Unlike a run
    // that misses one mark among several, this one must not claim success.
    for (const char* content : {"=gross", "Neu"}) {
        ScriptedAnswerer answers;
        answers.then(fillInMassChange("NAME", content)).answer(ansYes).answer(ansOK);
        comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {2, 99}, true);
        EXPECT_EQ(answers.texts().last(),
                  QStringLiteral("Die Massenänderung des Feldes 'NAME' hat keinen der "
                                 "markierten Datensätze erreicht. Es wurde nichts "
                                 "geändert."))
            << content;
        EXPECT_EQ(names(), (QStringList{"Baer Bu", "Müller", "Müller", "Schmidtbauer", "Wolf"})) << content;
    }
}

// Stopped mid-way, by the set-based path and by the record-by-record path: one message, every
// record as it was, and the database free for the next writer.
TEST_F(MassChange, StopRollsBackAndSaysSoOnce) {
    const QStringList before = names();
    const struct {
        // The numbers place the stop at different points of a run. The same content stopped at
        // check 1 and check 3, or at 3 and 5, has got further each time, and the outcome must not
        // differ.
        const char* content;
        int stopAtCheck;
    } cases[] = {{"Neuer Name", 1},
                 {"Neuer Name", 3},
                 {"_FIELD_VORNAME", 2},
                 {"=ERSETZE,NAME,e,E", 3},
                 {"=ERSETZE,NAME,e,E", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " stopped at check " + std::to_string(c.stopAtCheck));
        // A stop as the busy scope's Escape gives it: the token of the running command cancelled
        // while the run gives the windows their turn.
        auto token = std::make_shared<dao::CancelToken>();
        int checks = 0;
        // An interval of 0 has the poll called at each check instead of after some time, so the
        // stop depends on a count and not on the speed of the machine. checks starts at 0 for each
        // case.
        token->setPoll(
            [&] {
                if (++checks == c.stopAtCheck) token->cancel();
            },
            std::chrono::milliseconds(0));
        {
            // The token is bound to the database for this block only. The reads and the
            // transaction that follow must not run under a token that is already cancelled.
            dao::CancelScope scope(db, token);
            ScriptedAnswerer answers;
            answers.then(fillInMassChange("NAME", c.content)).answer(ansYes).answer(ansOK);
            comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {1, 2, 3, 4, 5}, true);
            // Proves that the run got as far as the chosen check. If it had ended earlier, the
            // case would have stopped nothing.
            ASSERT_TRUE(token->isCancelled());
            ASSERT_EQ(answers.seen().size(), 3);
            EXPECT_EQ(answers.texts().last(), QStringLiteral("Die Massenänderung des Feldes 'NAME' wurde "
                                                             "abgebrochen. Es wurde nichts geändert."));
        }
        EXPECT_EQ(names(), before);
        EXPECT_FALSE(QFile::exists(mainDBPath + QStringLiteral("-journal")));
        // A new write transaction needs the lock that the stopped run held, so error 0 shows that
        // it was released. Its own change is rolled back, so the next case finds the table
        // unchanged.
        EXPECT_EQ(test::daoErrorOf([&] {
                      dao::WriteTransaction next;
                      db->Execute(QStringLiteral("UPDATE PERSONEN SET ZUSATZ = 'frei' WHERE KEY = 5"));
                      next.rollback();
                  }),
                  0);
    }
}

TEST_F(MassChange, StandardFileNameIsLookedUpAgain) {
    // The backslash at the end belongs to the placeholder form in which file names are stored. The
    // file made below is empty, since it is looked up by name and its content does not matter.
    const QString documents = expandPlaceholders(QStringLiteral("[Dokumente]\\"));
    QDir().mkpath(documents);
    QFile moved(documents + QStringLiteral("/brief.txt"));
    ASSERT_TRUE(moved.open(QIODevice::WriteOnly));
    moved.close();
    // Person 1 names a file in a folder where it no longer lies, person 2 a file that is created
    // nowhere in this test. The doubled backslashes are single ones in the stored text.
    db->Execute(QStringLiteral("UPDATE PERSONEN SET DATEINAME = '[Briefordner]\\brief.txt' WHERE KEY = 1"));
    db->Execute(QStringLiteral("UPDATE PERSONEN SET DATEINAME = 'C:\\alt\\weg.doc' WHERE KEY = 2"));
    ScriptedAnswerer answers;
    answers.then(fillInMassChange("DATEINAME", "=standard")).answer(ansYes);
    comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {1, 2}, false);
    EXPECT_EQ(valueOf(1, "DATEINAME").toString(), QStringLiteral("[Dokumente]/brief.txt"));
    EXPECT_EQ(valueOf(2, "DATEINAME").toString(), QStringLiteral("[???]\\weg.doc"));
}

} // namespace
} // namespace kivra
