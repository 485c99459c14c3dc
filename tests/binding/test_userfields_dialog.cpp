// The definition dialog of the user-defined fields, its chooser of other kinds' definitions and
// the menu command that opens it.

#include "UserFieldFixture.h"
#include "binding/comZusatzfelder.h"
#include "binding/comZusatzfelderEigenschaften.h"
#include "binding/comZusatzfelderListe.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "platform/dao/Dao.h"
#include "shell/kivMain.h"
#include "shell/prgHooks.h"
#include "shell/prgMain.h"
#include "shell_ui/comSelectOptionDialog.h"
#include "support/ScriptedAnswerer.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace kivra;
using namespace kivra::test;

namespace {

// Chooses an option of the option dialog and confirms it; keeps what it offered.
ScriptedAnswerer::Step chooseOption(int option, QStringList* offered = nullptr) {
    // The step runs later, when the option dialog comes up, so the list behind offered must
    // outlive the click that opens it. The returned 0 or 1 is handed back to the answerer as the
    // step's result.
    return [option, offered](QDialog* d) {
        auto* dialog = qobject_cast<comSelectOptionDialog*>(d);
        if (!dialog) {
            ADD_FAILURE() << "no option dialog";
            return 0;
        }
        // The dialog wraps long options into lines.
        if (offered)
            *offered = {dialog->Option[0]->text().replace(QLatin1Char('\n'), QLatin1Char(' ')),
                        dialog->Option[1]->text().replace(QLatin1Char('\n'), QLatin1Char(' ')),
                        dialog->windowTitle()};
        // Options are counted from 1 but the array from 0, so chooseOption(2) checks Option[1].
        dialog->Option[option - 1]->setChecked(true);
        dialog->cmdOK->click();
        return 1;
    };
}

// Holds one definition dialog at a time and opens it for the kind Person unless told otherwise.
// The tests script their answers before the click that raises a message, since that click does not
// return until the message is answered.
class DefinitionDialog : public UserFieldTest {
protected:
    void TearDown() override {
        // The dialog goes before the base class tears down its own state. The move hook is then
        // set back, because a test may have left a lambda there that refers to its own local
        // variables.
        dialog.reset();
        hooks().moveZusatzfelder = userExitMoveZusatzfelder;
        UserFieldTest::TearDown();
    }
    comZusatzfelderEigenschaften& open(const QString& art = QStringLiteral("Person"), int count = 16,
                                       bool copy = false) {
        // The new dialog is built before the old one is deleted, so a reference from an earlier
        // open() is invalid after the next call.
        dialog = std::make_unique<comZusatzfelderEigenschaften>();
        dialog->constructor(art, QStringLiteral("Personendatensätze"), count, copy);
        dialog->show();
        // The row boxes note the current row when they lose the focus; the window must have it.
        QApplication::setActiveWindow(dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return *dialog;
    }
    // The user was in the row's caption box before clicking elsewhere.
    void leaveRow(int row) {
        // The current row is noted when a row box loses the focus, so the box has to get the focus
        // first and then give it up to the button. Setting the focus only on cmdMove would leave
        // the former row current.
        QApplication::setActiveWindow(dialog.get());
        dialog->fldFELDNAME[row]->setFocus();
        dialog->cmdMove->setFocus();
    }
    // Returning false says that the contents of the records were not moved, and the dialog then
    // leaves its rows where they are.
    static bool userExitMoveZusatzfelder(const QString&, int, int, int) { return false; }
    std::unique_ptr<comZusatzfelderEigenschaften> dialog;
};

// Opening a kind that has no row yet already writes one with the default tab positions. Cancel
// drops the typed caption but not that row.
TEST_F(DefinitionDialog, TheFirstOpeningStoresTheRowEvenWhenCancelled) {
    comZusatzfelderEigenschaften& d = open();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Zusatzfelder für Personendatensätze definieren..."));
    EXPECT_TRUE(d.cmdOK->isEnabled());
    EXPECT_EQ(d.fldTab[2]->text(), QStringLiteral("24"));
    d.fldFELDNAME[1]->setText(QStringLiteral("verworfen"));
    d.cmdCancel->click();
    EXPECT_FALSE(d.wasChanged());
    const char* tabs[] = {"0", "24", "80", "100"};
    // The column numbers start at 1 and the array at 0, so TAB2 is compared with "24".
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(CStrErrorless(definition(QStringLiteral("Person"), QStringLiteral("TAB%1").arg(i))),
                  QString::fromLatin1(tabs[i - 1]));
    EXPECT_TRUE(definition(QStringLiteral("Person"), QStringLiteral("FELDNAME01")).isNull());
    EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM ZUSATZ"), globalDatabase), 1);
}

// Covers the layout for 16 fields, the filling of the boxes from the stored row, and OK, which
// writes changed boxes and keeps the values of the others.
TEST_F(DefinitionDialog, SixteenRowsInTwoColumnsAndOKStoresEveryBox) {
    define(QStringLiteral("Person"), {{"TAB1", 0},
                                      {"TAB2", 24},
                                      {"TAB3", 80},
                                      {"TAB4", 100},
                                      {"FELDNAME03", "Farbe"},
                                      {"PIC03", "LISTE"},
                                      {"PIC04", "TEXT;20"}});
    comZusatzfelderEigenschaften& d = open();
    EXPECT_EQ(d.height(), pixelsFromTwips(4785));
    EXPECT_EQ(d.width(), pixelsFromTwips(7560));
    // Sixteen rows make two columns of eight. Row 9 is back at the top, 330 twips down, and row 16
    // is the eighth of its column, at 330 + 7 * 360 = 2850 twips.
    EXPECT_EQ(d.fldFELDNAME[9]->pos(), QPoint(pixelsFromTwips(4050), pixelsFromTwips(330)));
    EXPECT_EQ(d.fldPIC[16]->pos(), QPoint(pixelsFromTwips(5670), pixelsFromTwips(330 + 7 * 360)));
    EXPECT_EQ(d.fldFELDNAME[8]->pos(), QPoint(pixelsFromTwips(270), pixelsFromTwips(330 + 7 * 360)));
    // The boxes exist for 30 rows whatever the count is; those above the count are only hidden.
    for (int n = 1; n <= 30; ++n) {
        EXPECT_EQ(d.fldFELDNAME[n]->isVisible(), n <= 16) << n;
        EXPECT_EQ(d.Label[n]->isVisible(), n <= 16) << n;
    }
    EXPECT_EQ(d.lblPos[0]->y(), pixelsFromTwips(3300));
    EXPECT_EQ(d.cmdOK->y(), pixelsFromTwips(3810));
    EXPECT_FALSE(d.cmdCopy->isVisible());
    EXPECT_EQ(d.cmdMove->x(), pixelsFromTwips(90));
    EXPECT_EQ(d.fldFELDNAME[3]->text(), QStringLiteral("Farbe"));
    // The list offers six types and LISTE is the last one, at index 5. The tooltip appears only on
    // a list field: row 3 has one, row 4 with TEXT;20 has none.
    EXPECT_EQ(d.fldPIC[3]->count(), 6);
    EXPECT_EQ(d.fldPIC[3]->itemText(5), QStringLiteral("LISTE"));
    EXPECT_EQ(d.fldPIC[3]->currentText(), QStringLiteral("LISTE"));
    EXPECT_FALSE(d.fldPIC[3]->toolTip().isEmpty());
    EXPECT_TRUE(d.fldPIC[4]->toolTip().isEmpty());

    d.fldFELDNAME[1]->setText(QStringLiteral("Spitzname"));
    d.fldPIC[1]->setEditText(QStringLiteral("TEXT;30"));
    d.fldTab[3]->setText(QStringLiteral("70"));
    d.cmdOK->click();
    EXPECT_TRUE(d.wasChanged());
    EXPECT_EQ(definition(QStringLiteral("Person"), QStringLiteral("FELDNAME01")), Variant("Spitzname"));
    EXPECT_EQ(definition(QStringLiteral("Person"), QStringLiteral("PIC01")), Variant("TEXT;30"));
    EXPECT_EQ(CStrErrorless(definition(QStringLiteral("Person"), QStringLiteral("TAB3"))),
              QStringLiteral("70"));
    // Row 3 was not touched in the dialog, so its caption must come through the save unchanged.
    EXPECT_EQ(definition(QStringLiteral("Person"), QStringLiteral("FELDNAME03")), Variant("Farbe"));
}

// Only the part before the first semicolon is completed: "l;Farben" becomes "LISTE;Farben". "jn"
// begins no listed type, as JA/NEIN goes on with "a", and so it stays as typed.
TEST_F(DefinitionDialog, ATypedBeginningOfAListedTypeIsStoredAsThatType) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"D", "DATUM"},               // picked by its first letter
        {"l;Farben", "LISTE;Farben"}, // the option stays as typed
        {"ja;Ja, bitte", "JA/NEIN;Ja, bitte"},
        {"jn;Ja", "jn;Ja"},       // a type the reader knows but the list lacks
        {"20", "20"},             // a length as the type
        {"MEMO;abc", "MEMO;abc"}, // any other type: a text box with a format
        {"datum", "datum"},       // a listed type in other letters is one already
    };
    // Each pass opens the row that the pass before has stored, so the box starts out with the
    // former type.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        comZusatzfelderEigenschaften& d = open();
        d.fldFELDNAME[1]->setText(QStringLiteral("Feld"));
        d.fldPIC[1]->setFocus();
        // Selecting everything makes the first key replace the type left by the pass before
        // instead of adding to it.
        d.fldPIC[1]->lineEdit()->selectAll();
        QTest::keyClicks(d.fldPIC[1]->lineEdit(), QString::fromLatin1(c.typed));
        // The text is entered key by key and the box is left before OK, as a user would do it.
        // Setting the text directly would skip the handling of keys and of the lost focus.
        d.fldTab[1]->setFocus();
        d.cmdOK->click();
        EXPECT_EQ(definition(QStringLiteral("Person"), QStringLiteral("PIC01")), Variant(c.stored));
    }
}

TEST_F(DefinitionDialog, AReadOnlyRowDisablesOK) {
    define(QStringLiteral("Person"), {{"FELDNAME01", "Eins"}});
    // The path has to be read while the database is still open; afterwards the same file is opened
    // again, this time read-only.
    const QString path = globalDatabase->Name();
    closeAllDatabases();
    globalDatabase = dao::jetWorkspace.OpenDatabase(path, false, true);
    // Both global handles were closed, so both must point to the reopened database before the
    // dialog uses them.
    mandantDatabase = globalDatabase;
    ScriptedAnswerer answers;
    // The message about the read-only row comes up during open(), so its answer must be waiting
    // before that call. No answer pending afterwards proves that it was shown.
    answers.answer(1);
    comZusatzfelderEigenschaften& d = open();
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_FALSE(d.cmdOK->isEnabled());
    EXPECT_EQ(d.windowTitle(),
              QStringLiteral("Zusatzfelder für Personendatensätze definieren...  (schreibgeschützt)"));
    EXPECT_EQ(d.fldFELDNAME[1]->text(), QStringLiteral("Eins"));
}

TEST_F(DefinitionDialog, AFailedOKIsToldAndKeepsTheDialogOpen) {
    comZusatzfelderEigenschaften& d = open();
    d.fldFELDNAME[1]->setText(QStringLiteral("neu"));
    // Closing the database under the open dialog is what makes the save fail.
    globalDatabase->Close();
    ScriptedAnswerer answers;
    answers.answer(1);
    d.cmdOK->click();
    ASSERT_EQ(answers.seen().size(), 1);
    // Only the beginning is compared, because the text of the database error follows the quote.
    EXPECT_TRUE(answers.seen()[0].text.startsWith(
        QStringLiteral("Die Zusatzfelder konnten nicht gespeichert werden: '")));
    EXPECT_FALSE(d.wasChanged());
    // The dialog stays open so that the typed caption is not lost. wasChanged() remains false,
    // both after the failed OK and after Cancel.
    EXPECT_TRUE(d.isVisible());
    d.cmdCancel->click();
    EXPECT_FALSE(d.wasChanged());
}

// F5 opens the list only for a list type, in capitals or not. The list is named by the second part
// of the type, trimmed, or else by the caption: row 1 gives "Hobby" and row 3 "Töne". Row 2 has
// neither name, row 4 is a text field, and Shift+F5 does nothing.
TEST_F(DefinitionDialog, F5EditsTheListOfAListField) {
    define(QStringLiteral("Person"), {{"FELDNAME01", "Hobby"},
                                      {"PIC01", "liste"},
                                      {"PIC02", "Liste"},
                                      {"FELDNAME03", "Farbe"},
                                      {"PIC03", "LISTE ; Töne ; x"},
                                      {"FELDNAME04", "Text"},
                                      {"PIC04", "TEXT"}});
    QStringList opened;
    // Writes down the arguments of each call as one line, so that the number of calls, their order
    // and their values are checked in a single comparison.
    hooks().showReferenceList = [&opened](const QString& table, const QString& field, const QString& kind,
                                          const QString& title, const QString& sort, int maxLen,
                                          int maxLen2) {
        opened
            << QStringList{table, field, kind, title, sort, QString::number(maxLen), QString::number(maxLen2)}
                   .join(QLatin1Char('|'));
    };
    comZusatzfelderEigenschaften& d = open();
    QTest::keyClick(d.fldPIC[1], Qt::Key_F5);
    QTest::keyClick(d.fldPIC[1], Qt::Key_F5, Qt::ShiftModifier);
    QTest::keyClick(d.fldPIC[2], Qt::Key_F5);
    QTest::keyClick(d.fldPIC[3], Qt::Key_F5);
    QTest::keyClick(d.fldPIC[4], Qt::Key_F5);
    EXPECT_EQ(opened, QStringList({"ZUSATZLISTEN|INHALT|Hobby|Hobby|Ja|40|0",
                                   "ZUSATZLISTEN|INHALT|Töne|Töne|Ja|40|0"}));
    // The recording hook refers to the local list, so the frame's hooks are installed again before
    // that list goes out of scope.
    installFrameHooks();
}

// Row 5 is to be deleted, but the hook refuses to move the contents. The user is told so, and
// captions, focus and buttons end up as they were.
TEST_F(DefinitionDialog, VerschiebenTellsThatNothingMovesAndChangesNoRow) {
    define(QStringLiteral("Person"), {{"FELDNAME05", "Beruf"}, {"PIC05", "TEXT"}, {"FELDNAME06", "Hobby"}});
    // The defaults are the opposite of what is expected, so the checks below also fail if the hook
    // is never called.
    struct Seen {
        bool buttons = true;
        bool hourglass = false;
        int position = 0;
    } seen;
    // Runs in the middle of the move and so sees what the user sees meanwhile: disabled buttons
    // and the hourglass.
    hooks().moveZusatzfelder = [this, &seen](const QString&, int, int position, int) {
        seen.buttons =
            dialog->cmdOK->isEnabled() || dialog->cmdMove->isEnabled() || dialog->cmdCancel->isEnabled();
        seen.hourglass = QApplication::overrideCursor() != nullptr;
        seen.position = position;
        return false;
    };
    comZusatzfelderEigenschaften& d = open();
    leaveRow(5);
    QStringList offered;
    ScriptedAnswerer answers;
    // The answers are used in the order of the windows: the option dialog, the question whether to
    // move, where 6 lets the move go on, and the closing message.
    answers.then(chooseOption(2, &offered)).answer(6).answer(1);
    d.cmdMove->click();
    EXPECT_EQ(
        offered,
        QStringList(
            {"Vor Feld 'Beruf' (Nr. 5) ein Zusatzfeld einfügen, alle Felder ab dort nach hinten verschieben",
             "Zusatzfeld 'Beruf' (Nr. 5) löschen, alle nachfolgenden Felder nach vorne verschieben",
             "Zusatzfeld einfügen oder löschen"}));
    ASSERT_EQ(answers.seen().size(), 3);
    EXPECT_EQ(answers.seen()[1].text,
              QStringLiteral(
                  "Achtung: Beim Verschieben der Zusatzfelder werden auch die entsprechenden Inhalte mit "
                  "verschoben! Sollen die Zusatzfelder jetzt wie angegeben verschoben werden?"));
    // The default of the question is 7 and not the 6 that starts the move, so pressing Enter by
    // habit moves nothing.
    EXPECT_EQ(answers.seen()[1].defaultAnswer, 7);
    EXPECT_EQ(
        answers.seen()[2].text,
        QStringLiteral("Die Zusatzfelder wurden nicht verschoben, da die Inhalte der Datensätze nicht mit "
                       "verschoben werden können."));
    EXPECT_FALSE(seen.buttons);
    EXPECT_TRUE(seen.hourglass);
    EXPECT_EQ(seen.position, 5);
    // The hourglass and the disabled buttons must also be undone when the move is refused, or the
    // dialog could no longer be used.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(d.cmdOK->isEnabled() && d.cmdMove->isEnabled() && d.cmdCancel->isEnabled());
    EXPECT_EQ(d.fldFELDNAME[5]->text(), QStringLiteral("Beruf"));
    EXPECT_EQ(d.fldFELDNAME[6]->text(), QStringLiteral("Hobby"));
    EXPECT_EQ(d.focusWidget(), d.fldFELDNAME[5]);
    EXPECT_EQ(definition(QStringLiteral("Person"), QStringLiteral("FELDNAME05")), Variant("Beruf"));
}

// A short caption is shown with its number, as in 'Beruf' (Nr. 5); a long one stands alone and a
// row without caption shows only the number. With row 16 in use, inserting is refused, since its
// definition would be pushed off the end.
TEST_F(DefinitionDialog, RowTextsAndTheFullLastRow) {
    define(QStringLiteral("Person"), {{"FELDNAME02", "Ein sehr langer Feldname"}, {"FELDNAME16", "Letztes"}});
    comZusatzfelderEigenschaften& d = open();
    QStringList first, second, third;
    ScriptedAnswerer answers;
    // Before any row was current, the first row is meant.
    answers.then(chooseOption(1, &first)).answer(1);
    d.cmdMove->click();
    EXPECT_TRUE(first.value(0).startsWith(QStringLiteral("Vor Feld Nr. 1 ein")));
    EXPECT_EQ(
        answers.seen().last().text,
        QStringLiteral(
            "Sie können kein Zusatzfeld einfügen, wenn das letzte Zusatzfeld auch schon definiert ist!"));
    leaveRow(2);
    // Deleting is still offered when the last row is in use, because it needs no free row. The
    // answer 7 to the question then stops it.
    answers.then(chooseOption(2, &second)).answer(7);
    d.cmdMove->click();
    EXPECT_TRUE(second.value(1).startsWith(QStringLiteral("Zusatzfeld 'Ein sehr langer Feldname' löschen")));
    // Closing the option dialog ends the command at once, without a question or a message.
    answers.then([](QDialog* dlg) {
        dlg->reject();
        return 0;
    });
    d.cmdMove->click();
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_EQ(d.fldFELDNAME[16]->text(), QStringLiteral("Letztes"));
}

// Inserting before row 2 moves "Zwei" with its type DATUM from 2 to 3 and "Drei" from 3 to 4, and
// leaves row 2 empty. Row 1 lies before the place and stays.
TEST_F(DefinitionDialog, AnExitThatMovesTheContentsLetsTheRowsMove) {
    define(QStringLiteral("Person"),
           {{"FELDNAME01", "Eins"}, {"FELDNAME02", "Zwei"}, {"PIC02", "DATUM"}, {"FELDNAME03", "Drei"}});
    hooks().moveZusatzfelder = [](const QString&, int, int, int) { return true; };
    comZusatzfelderEigenschaften& d = open();
    leaveRow(2);
    ScriptedAnswerer answers;
    answers.then(chooseOption(1)).answer(6);
    d.cmdMove->click();
    // The rows are read from the database before OK is clicked, so it is the move itself that
    // stores them.
    EXPECT_EQ(definition(QStringLiteral("Person"), QStringLiteral("FELDNAME01")), Variant("Eins"));
    EXPECT_TRUE(definition(QStringLiteral("Person"), QStringLiteral("FELDNAME02")).isNull());
    EXPECT_EQ(definition(QStringLiteral("Person"), QStringLiteral("FELDNAME03")), Variant("Zwei"));
    EXPECT_EQ(definition(QStringLiteral("Person"), QStringLiteral("PIC03")), Variant("DATUM"));
    EXPECT_EQ(definition(QStringLiteral("Person"), QStringLiteral("FELDNAME04")), Variant("Drei"));
    // The row is in edit mode again: OK still stores.
    d.fldFELDNAME[2]->setText(QStringLiteral("Neu"));
    d.cmdOK->click();
    EXPECT_EQ(definition(QStringLiteral("Person"), QStringLiteral("FELDNAME02")), Variant("Neu"));
}

// Copying only fills the boxes, and the row of the kind is written by OK alone. After Cancel,
// Person still has its caption "Alt" and TAB2 of 30, although the box already showed 40.
TEST_F(DefinitionDialog, KopierenFillsTheBoxesFromAnotherKindAndStoresNothing) {
    define(QStringLiteral("Person"), {{"FELDNAME01", "Alt"}, {"TAB2", 30}});
    define(QStringLiteral("Firma"), {{"FELDNAME01", "Branche"}, {"FELDNAME03", "Umsatz"}, {"TAB2", 40}});
    define(QStringLiteral(""), {{"FELDNAME01", "ohne Art"}});
    comZusatzfelderEigenschaften& d = open(QStringLiteral("Person"), 16, true);
    EXPECT_TRUE(d.cmdCopy->isVisible());
    QStringList lines;
    ScriptedAnswerer answers;
    answers.then([&lines](QDialog* dlg) {
        auto* chooser = qobject_cast<comZusatzfelderListe*>(dlg);
        if (!chooser) return 0;
        EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Zusatzfelderdefinitionen kopieren..."));
        for (int i = 0; i < chooser->listZusatzArt->count(); ++i)
            lines << chooser->listZusatzArt->item(i)->text();
        // OK without a chosen line must leave the chooser open; only the second click, with a row
        // selected, closes it.
        chooser->cmdOK->click();
        EXPECT_TRUE(chooser->isVisible());
        chooser->listZusatzArt->setCurrentRow(0);
        chooser->cmdOK->click();
        return 1;
    });
    d.cmdCopy->click();
    // A line has the kind, a tab and the first three captions, each after " - ". An undefined
    // caption keeps its place, so Firma shows a gap between "Branche" and "Umsatz".
    EXPECT_EQ(lines, QStringList({"Firma\t - Branche -  - Umsatz", "Person\t - Alt -  - "}));
    EXPECT_EQ(d.fldFELDNAME[1]->text(), QStringLiteral("Branche"));
    EXPECT_EQ(d.fldFELDNAME[3]->text(), QStringLiteral("Umsatz"));
    EXPECT_EQ(d.fldTab[2]->text(), QStringLiteral("40"));
    d.cmdCancel->click();
    EXPECT_EQ(definition(QStringLiteral("Person"), QStringLiteral("FELDNAME01")), Variant("Alt"));
    EXPECT_EQ(CStrErrorless(definition(QStringLiteral("Person"), QStringLiteral("TAB2"))),
              QStringLiteral("30"));
    EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM ZUSATZ WHERE ART='Person'"), globalDatabase), 1);
}

TEST_F(DefinitionDialog, ClosingTheChooserCopiesNothing) {
    define(QStringLiteral("Person"), {{"FELDNAME01", "Alt"}});
    define(QStringLiteral("Firma"), {{"FELDNAME01", "Branche"}});
    comZusatzfelderEigenschaften& d = open(QStringLiteral("Person"), 16, true);
    ScriptedAnswerer answers;
    answers.then([](QDialog* dlg) {
        auto* chooser = qobject_cast<comZusatzfelderListe*>(dlg);
        // A line is selected before Cancel, so the empty result comes from cancelling and not from
        // a missing choice.
        chooser->listZusatzArt->setCurrentRow(0);
        chooser->cmdCancel->click();
        EXPECT_EQ(chooser->chosenArt(), QString());
        return 0;
    });
    d.cmdCopy->click();
    EXPECT_EQ(d.fldFELDNAME[1]->text(), QStringLiteral("Alt"));
}

// Here the command creates the dialog itself, so the plain fixture is used. The sheet exists
// before the click, as only open sheets are refreshed.
TEST_F(UserFieldTest, TheMenuCommandOpensTheDialogAndRefreshesOpenSheets) {
    define(QStringLiteral("Person"), {{"TAB1", 0}, {"TAB2", 24}, {"TAB3", 80}, {"TAB4", 100}});
    kivPersonenEigenschaften sheet;
    sheet.updateZusatzfelderPerson();
    EXPECT_FALSE(sheet.labNoFields->isHidden());
    ScriptedAnswerer answers;
    answers.then([](QDialog* dlg) {
        auto* d = qobject_cast<comZusatzfelderEigenschaften*>(dlg);
        if (!d) return 0;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Zusatzfelder für Personendatensätze definieren..."));
        EXPECT_FALSE(d->cmdCopy->isVisible());
        d->fldFELDNAME[1]->setText(QStringLiteral("Spitzname"));
        d->cmdOK->click();
        return 1;
    });
    click(QStringLiteral("Einstellungen_ZusatzfelderPerson"));
    EXPECT_EQ(answers.pending(), 0);
    // The first update is the direct call above, the second comes from the command after OK.
    EXPECT_EQ(sheet.updates, 2);
    EXPECT_TRUE(sheet.labNoFields->isHidden());
    auto* label = sheet.findChild<QLabel*>(QStringLiteral("zlabel01"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Spitzname"));

    // Cancelled, the sheets are left alone.
    answers.reject();
    click(QStringLiteral("Einstellungen_ZusatzfelderPerson"));
    EXPECT_EQ(sheet.updates, 2);
}

} // namespace
