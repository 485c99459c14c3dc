// The product's answers to the framework, asked through the hooks the frame fills.

#include "PersonFixture.h"
#include "support/ScriptedAnswerer.h"

#include "common/comDatabaseHandles.h"
#include "common/comHooks.h"
#include "platform/dao/Dao.h"
#include "platform/variant/comClock.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kivra;
using namespace kivra::test;

namespace {

using UserExits = PersonFixture;

// The person selection dialog, answered by typing a number and pressing OK.
ScriptedAnswerer::Step choosePerson(const QString& number) {
    // The lambda copies the number, so the step can run later, once the dialog is open. It finds
    // the controls by object name, so renaming fldKEY or cmdOK in the dialog breaks each test that
    // picks a person.
    return [number](QDialog* dialog) {
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fldKEY"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"));
        // A dialog without these controls fails the test and is answered as rejected, instead of
        // crashing on a null pointer.
        if (!field || !ok) {
            ADD_FAILURE() << "no person selection dialog: " << dialog->metaObject()->className();
            return int(QDialog::Rejected);
        }
        field->setText(number);
        QTest::mouseClick(ok, Qt::LeftButton);
        // The click is handled before this line, so the result already shows whether OK closed the
        // dialog or left it open.
        return dialog->result();
    };
}

// The defaults suit calls that only ask for names or SQL; filling a row needs the template, and
// also the row number or an open recordset. The variables are passed by reference, so the caller's
// own list reaches the hook.
QString documentFunction(const QString& name, QList<TemplateVariable>& variables,
                         const QString& rowTemplate = QString(), dao::Recordset* rs = nullptr,
                         qint16 row = 0) {
    return callHook(hooks().documentFunction, "documentFunction", QString(), name, variables, rowTemplate, rs,
                    row);
}

} // namespace

TEST_F(UserExits, DocumentFunctionsNameTheirListsAndFillTheirRows) {
    // An empty list and one holding only row 0 must both count as no rows: the answer is LOOP:0,
    // not LOOP:-1.
    QList<TemplateVariable> none;
    QList<TemplateVariable> blank = {{}};
    // Row 0 holds no variable: the list is rows 1 to the last.
    QList<TemplateVariable> variables = {{},
                                         {QStringLiteral("BEARBEITER"), QStringLiteral("Anna")},
                                         {QStringLiteral("inhalt"), QStringLiteral("<textmarke>")}};
    // Four entries give LOOP:3, and the row number is the index itself: row 2 is B. Row 4 is past
    // the end and row 0 is the unused entry, so both give an empty text.
    QList<TemplateVariable> abc = {
        {}, {QStringLiteral("A"), "1"}, {QStringLiteral("B"), "2"}, {QStringLiteral("C"), "3"}};
    // Function names count with case: the lower-case spelling of ListePersonen:GetSQL gets an
    // empty answer, just like an unknown name.
    const struct {
        QString name;
        QList<TemplateVariable>* variables;
        QString rowTemplate;
        qint16 row;
        QString answer;
    } cases[] = {
        {"GetFunctions", &none, {}, 0, "ListeTextmarken;ListePersonen"},
        {"ListeTextmarken:GetSQL", &none, {}, 0, "LOOP:0"},
        {"ListeTextmarken:GetSQL", &blank, {}, 0, "LOOP:0"},
        {"ListeTextmarken:GetSQL", &variables, {}, 0, "LOOP:2"},
        {"ListeTextmarken:GetSQL", &abc, {}, 0, "LOOP:3"},
        {"ListeTextmarken", &abc, "<textmarke>|<platzhalter>|<inhalt>", 1, "A|<A>|1"},
        {"ListeTextmarken", &abc, "<textmarke>|<platzhalter>|<inhalt>", 2, "B|<B>|2"},
        {"ListeTextmarken", &abc, "<textmarke>|<platzhalter>|<inhalt>", 3, "C|<C>|3"},
        {"ListeTextmarken", &abc, "<textmarke>", 4, ""},
        {"ListeTextmarken", &abc, "<textmarke>", 0, ""},
        {"ListeTextmarken", &variables, "<textmarke>=<inhalt> (<platzhalter>)", 1,
         "BEARBEITER=Anna (<BEARBEITER>)"},
        // Inserted texts are never read again as placeholders.
        {"ListeTextmarken", &variables, "<textmarke>|<platzhalter>|<inhalt>", 2,
         "inhalt|<inhalt>|<textmarke>"},
        {"ListePersonen:GetSQL", &none, {}, 0, "SELECT * FROM PERSONEN ORDER BY SUCHCODE"},
        {"listepersonen:getsql", &none, {}, 0, ""},
        {"Unbekannt", &variables, "<textmarke>", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(documentFunction(c.name, *c.variables, c.rowTemplate, nullptr, c.row), c.answer)
            << c.name.toStdString() << " " << c.row;
}

TEST_F(UserExits, ListePersonenFillsFieldsThenAddressAndAgeWhileAPlaceholderRemains) {
    // The age depends on today's date, so the clock is held still. For a birth year of 1850 the
    // expected age is 2026 - 1850 = 176, although the birthday in June has not yet come round on 5
    // January.
    FixedDateTimeSource clock(QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
    // Only the street is set here, which shows how the address looks with parts missing: "Alte
    // Gasse, -".
    mandantDatabase->Execute(
        QStringLiteral("UPDATE PERSONEN SET STRASSE='Alte Gasse', GEBURTSTAG=? WHERE [KEY]=1"),
        {Variant::fromDate(dateSerial(1850, 6, 1))}, dao::dbFailOnError);
    QList<TemplateVariable> variables;
    // The query text comes from the hook itself, so the order of the rows checked below is the one
    // the product asks for.
    dao::RecordsetPtr rs =
        mandantDatabase->OpenRecordset(documentFunction(QStringLiteral("ListePersonen:GetSQL"), variables));
    const QString row = QStringLiteral("<SUCHCODE>: <anschrift> (<alter>) <name>");
    QStringList rows;
    // The caller moves the recordset and the hook reads the current record. The row number
    // therefore stays 1 throughout, and the empty variable list does not matter.
    for (; !rs->isEOF(); rs->MoveNext())
        rows << documentFunction(QStringLiteral("ListePersonen"), variables, row, rs.get(), 1);
    // Search-term order; field names count with case, so "<name>" stays.
    EXPECT_EQ(rows, QStringList({
                        "Kind: , - (0) <name>",
                        "Kind2: , - (0) <name>",
                        "Muster: Hauptstr. 1, 80331-München (46) <name>",
                        "Mutter: , - (0) <name>",
                        "Ohne: , 80331-München (0) <name>",
                        "Vater: Alte Gasse, - (176) <name>",
                    }));

    // Without "<" and ">" after the fields the row comes back as filled.
    rs->MoveFirst();
    // The loop left the recordset at its end, so it must go back to the first record, Kind, before
    // this call. Once <SUCHCODE> is filled no bracket is left, and the bare word anschrift stays
    // as it is.
    EXPECT_EQ(documentFunction(QStringLiteral("ListePersonen"), variables,
                               QStringLiteral("<SUCHCODE> anschrift"), rs.get(), 1),
              QStringLiteral("Kind anschrift"));
    // An opening bracket alone is not enough: <alter without its closing bracket is left
    // untouched.
    EXPECT_EQ(documentFunction(QStringLiteral("ListePersonen"), variables,
                               QStringLiteral("<SUCHCODE> <alter"), rs.get(), 1),
              QStringLiteral("Kind <alter"));
}

TEST_F(UserExits, ThePersonParameterIsAskedOncePerTableAndOnlyForListReports) {
    const QString list = QStringLiteral("Person (Liste)");
    QList<TemplateVariable> variables;
    const auto ask = [](const QString& category, QList<TemplateVariable>& table) {
        return callHook(hooks().askReportParameter, "askReportParameter", false, category, table);
    };
    // Any category other than the list report is accepted at once, without a dialog and without
    // adding a variable.
    EXPECT_TRUE(ask(QStringLiteral("Person"), variables));
    EXPECT_TRUE(variables.isEmpty());
    {
        ScriptedAnswerer answers;
        // A number that is no person's key is refused; the dialog stays open for the next one.
        answers.then([](QDialog* dialog) {
            // The result of this first try is dropped because the dialog is still open; the second
            // try overwrites the number in the same field.
            choosePerson(QStringLiteral("42"))(dialog);
            return choosePerson(QStringLiteral("5"))(dialog);
        });
        // The refusal message appears while the first click is still being handled, so its answer
        // must be queued before the hook is called. It is recorded second, after the dialog, hence
        // index 1 below.
        answers.answer(1);
        EXPECT_TRUE(ask(list, variables));
        EXPECT_EQ(answers.seen().at(1).text,
                  QStringLiteral("Der von Ihnen eingegebene Name ist nicht bekannt!"));
    }
    // Stops the test here if the entry is missing, since reading index 0 of an empty list is not
    // allowed.
    ASSERT_EQ(variables.size(), 1);
    EXPECT_EQ(variables.at(0).name, QStringLiteral("KEY"));
    EXPECT_EQ(variables.at(0).value, QStringLiteral("5"));
    EXPECT_TRUE(ask(list, variables)); // no dialog: the failing answerer would say so
    EXPECT_EQ(variables.size(), 1);

    // A fresh table is needed: the KEY entry in the first one would keep the dialog from opening.
    QList<TemplateVariable> cancelled;
    {
        // OK with no number keeps the dialog open; Escape cancels it.
        ScriptedAnswerer answers;
        answers.then([](QDialog* dialog) {
            choosePerson(QString())(dialog);
            EXPECT_TRUE(dialog->isVisible());
            QTest::keyClick(dialog, Qt::Key_Escape);
            return dialog->result();
        });
        EXPECT_FALSE(ask(list, cancelled));
    }
    // Cancelling returns false but still leaves an entry, with the value 0, so callers must look
    // at the return value and not at whether the table is filled.
    ASSERT_EQ(cancelled.size(), 1);
    EXPECT_EQ(cancelled.at(0).value, QStringLiteral("0"));
}

TEST_F(UserExits, DocumentsAreReassignedToAPersonChosenByTheUser) {
    // The list arrives with an entry already in it; the hook must keep that entry and append its
    // own after it.
    QList<QStringList> targets = {{QStringLiteral("DKEY"), QStringLiteral("Dokument")}};
    callHook(hooks().assignTargets, "assignTargets", targets);
    EXPECT_EQ(targets,
              QList<QStringList>({{"DKEY", "Dokument"}, {"KEY", "Dokument einer anderen Person zuordnen"}}));

    const auto pick = [](const QString& keyType) {
        return callHook(hooks().pickKey, "pickKey", qint32(-1), QStringLiteral("Ziel"), QString(), QString(),
                        keyType, qint32(0));
    };
    // Only the key type KEY asks for a person. These two calls come before the scripted answerer
    // exists, so they must return 0 without opening a dialog.
    EXPECT_EQ(pick(QStringLiteral("DKEY")), 0);
    EXPECT_EQ(pick(QString()), 0);
    ScriptedAnswerer answers;
    answers.then(choosePerson(QStringLiteral("6")));
    // The number typed as text comes back as the numeric key.
    EXPECT_EQ(pick(QStringLiteral("KEY")), 6);

    // The exits this product leaves empty.
    EXPECT_EQ(
        callHook(hooks().relationSQL, "relationSQL", QStringLiteral("x"), QStringLiteral("Beziehungen"), 1),
        QString());
    EXPECT_EQ(callHook(hooks().documentFolder, "documentFolder", QStringLiteral("x"), qint32(5),
                       QStringLiteral("KEY")),
              QString());
}
