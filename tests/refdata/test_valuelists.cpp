// The value lists: the operations, the value-list window and the entry dialog, on a real data
// file with the tables VORLAGEN and ZUSATZLISTEN.

#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "platform/dao/Dao.h"
#include "platform/grid/KivGridView.h"
#include "refdata/comReferenzdaten.h"
#include "refdata/comReferenzdatenEigenschaften.h"
#include "refdata/comReferenzdatenListe.h"
#include "support/DbFixture.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

namespace {

// A loaded window that notes the broadcasts it hears.
class Sheet : public QWidget, public comFormRefresh {
    Q_OBJECT
public:
    Sheet() {
        setObjectName(QStringLiteral("kivPersonenEigenschaften"));
        registerForm(this);
    }
    void updateRefDat(const QString& value) override { heard << value; }
    QStringList heard;
};

// Each test runs on its own fresh file. Rows are prepared and checked with direct SQL through db,
// while the code under test finds the same database by itself, so a check does not depend on the
// functions it is checking.
class ValueLists : public ::testing::Test {
protected:
    void SetUp() override {
        db = openFreshDatabase();
        // The width of 120 matters: tests store 121 characters to make the engine refuse a row.
        // SORT may stay Null, which stands for a value without a place in the order.
        makeTable(db, "VORLAGEN",
                  {{"ART", dao::dbText, 50}, {"VORLAGE", dao::dbText, 120}, {"SORT", dao::dbInteger}},
                  {"ART"});
        makeTable(db, "ZUSATZLISTEN",
                  {{"ART", dao::dbText, 50}, {"INHALT", dao::dbText, 255}, {"SORT", dao::dbInteger}},
                  {"ART"});
    }
    void TearDown() override { closeHandles(); }

    // Writes past the code under test, so nothing is broadcast and no number is assigned. The
    // values travel as parameters, but table and column are joined into the statement, so pass
    // fixed names there.
    void add(const QString& kind, const QString& value, const Variant& sort = Variant::null(),
             const QString& table = "VORLAGEN", const QString& column = "VORLAGE") {
        db->Execute("INSERT INTO " + table + " (ART, " + column + ", SORT) VALUES (?, ?, ?)",
                    {Variant(kind), Variant(value), sort}, dao::dbFailOnError);
    }
    // The rows of a kind as "value:sort", in the order of the values.
    QStringList rows(const QString& kind, const QString& table = "VORLAGEN",
                     const QString& column = "VORLAGE") {
        // A Null SORT turns into an empty text: "Maurer:" has no number, "Maurer:1" has the number
        // 1. As the rows come in order of value, expected lists are alphabetical whatever their
        // numbers are.
        QStringList out;
        dao::RecordsetPtr rs =
            db->OpenRecordset("SELECT " + column + ", SORT FROM " + table + " WHERE ART=? ORDER BY " + column,
                              {Variant(kind)}, dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->value(column).toString() + ":" + rs->value("SORT").toString();
        return out;
    }
    // A database that refuses every change: the same file opened read-only.
    void reopenReadOnly() {
        // The path has to be read while the database is still open. Rows a test needs must be
        // added before this call, because add() fails afterwards.
        const QString path = db->Name();
        closeHandles();
        db = dao::jetWorkspace.OpenDatabase(path, false, true);
        // Both global handles get the read-only database too, so that code which takes its
        // database from them meets the same refusal as db.
        globalDatabase = db;
        mandantDatabase = db;
    }

    dao::DatabasePtr db;
};

// Types the text into the entry dialog and presses OK.
ScriptedAnswerer::Step typeAndOk(const QString& text, const QString& second = QString()) {
    // The texts are captured by value because the step runs later, when the dialog opens and this
    // function has long returned. A null second text leaves the second box alone, while an empty
    // but non-null one would clear it.
    return [text, second](QDialog* dialog) {
        auto* entry = qobject_cast<comReferenzdatenEigenschaften*>(dialog);
        // EXPECT with an explicit return stands in for ASSERT, which cannot be used in a lambda
        // that returns a value. The 0 equals QDialog::Rejected, so a wrong dialog counts as
        // cancelled.
        EXPECT_NE(entry, nullptr);
        if (!entry) return 0;
        entry->fldREFDAT->setText(text);
        if (!second.isNull()) entry->fldREFDAT2->setText(second);
        entry->cmdOK->click();
        return entry->result();
    };
}

TEST_F(ValueLists, ExistsAndAddIfMissingCompareWithoutCaseAndAskOnlyForNewValues) {
    add("Beruf", "Maurer");
    add("Beruf", "Ärztin");
    add("Notiz-P", "Anruf");
    Sheet sheet;
    ScriptedAnswerer answers;

    EXPECT_TRUE(comReferenzdatenExists("maurer", "VORLAGEN", "VORLAGE", "Beruf"));
    // The umlaut has to fold as well as the plain letters, and table and column names are also
    // accepted in another case.
    EXPECT_TRUE(comReferenzdatenExists("ärztin", "vorlagen", "Vorlage", "Beruf"));
    // "Anruf" is in the table, but under Notiz-P, so a search limited to Beruf must miss it.
    EXPECT_FALSE(comReferenzdatenExists("Anruf", "VORLAGEN", "VORLAGE", "Beruf"));
    EXPECT_TRUE(comReferenzdatenExists("Anruf", "VORLAGEN", "VORLAGE", "")); // blank kind: the whole table
    // Known values and the empty text give false without a question.
    EXPECT_FALSE(comReferenzdatenAddIfMissing("maurer", "VORLAGEN", "VORLAGE", "Beruf", false));
    EXPECT_FALSE(comReferenzdatenAddIfMissing("", "VORLAGEN", "VORLAGE", "Beruf", false));
    EXPECT_TRUE(answers.seen().isEmpty());

    // Answers are used in the order they are queued: No goes to "Schreiner", Yes to "O'Brien". The
    // apostrophe in the second value would break a statement that merely put quotes around it.
    answers.answer(ansNo).answer(ansYes);
    EXPECT_FALSE(comReferenzdatenAddIfMissing("Schreiner", "VORLAGEN", "VORLAGE", "Beruf", false));
    EXPECT_TRUE(comReferenzdatenAddIfMissing("O'Brien", "VORLAGEN", "VORLAGE", "Beruf", false));
    // ASSERT rather than EXPECT, because the next lines index the second entry and would run past
    // the end of a shorter list.
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(answers.seen()[1].text, "Dieser Datensatz ist noch nicht in der Referenztabelle! Übernehmen?");
    EXPECT_EQ(answers.seen()[1].defaultAnswer, ansYes);
    EXPECT_TRUE(comReferenzdatenExists("o'brien", "VORLAGEN", "VORLAGE", "Beruf"));
    // noAsk inserts unasked; no value gets a SORT from here.
    EXPECT_TRUE(comReferenzdatenAddIfMissing("Bäcker", "VORLAGEN", "VORLAGE", "Beruf", true));
    // "Schreiner" is missing because it was declined. Nothing follows the colons, as this way of
    // adding leaves SORT empty.
    EXPECT_EQ(rows("Beruf"), QStringList({"Ärztin:", "Bäcker:", "Maurer:", "O'Brien:"}));
    // Only values that were really stored are broadcast; the known, the empty and the declined
    // ones left no trace here.
    EXPECT_EQ(sheet.heard, QStringList({"O'Brien", "Bäcker"}));
    // A blank kind inserts the value alone.
    EXPECT_TRUE(comReferenzdatenAddIfMissing("Rot", "ZUSATZLISTEN", "INHALT", "", true));
    // The count asks for IS NULL, so a row stored with an empty text as its kind would not be
    // found and the test would fail.
    EXPECT_EQ(DCount("SELECT * FROM ZUSATZLISTEN WHERE ART IS NULL AND INHALT='Rot'", db), 1);
}

TEST_F(ValueLists, RefusedListsAndFailedInsertsChangeNothingAndAreLogged) {
    Sheet sheet;
    LogCapture log;
    installFailingAnswerer();
    // Another table or column never reaches a statement.
    EXPECT_FALSE(comReferenzdatenExists("x", "PERSONEN", "NAME", "Beruf"));
    // The table name carries a second statement. It has to be refused as a name, since names
    // cannot be passed as parameters.
    EXPECT_FALSE(
        comReferenzdatenAddIfMissing("x", "VORLAGEN; DROP TABLE VORLAGEN", "VORLAGE", "Beruf", true));
    // Both names exist, but INHALT belongs to ZUSATZLISTEN, so table and column must be checked as
    // a pair.
    EXPECT_FALSE(comReferenzdatenAddIfMissing("x", "VORLAGEN", "INHALT", "Beruf", true));
    // One log entry for each of the three refused calls above.
    EXPECT_EQ(log.generalContaining("ist keine Referenzliste").size(), 3);
    // A value longer than the column: false, logged in the error form, no box, no broadcast.
    EXPECT_FALSE(comReferenzdatenAddIfMissing(QString(121, 'x'), "VORLAGEN", "VORLAGE", "Beruf", true));
    EXPECT_EQ(log.generalContaining("comReferenzdatenAddIfMissing() Fehler ").size(), 1);
    EXPECT_TRUE(sheet.heard.isEmpty());
    // Besides finding no row, this count shows that VORLAGEN itself survived the call with the
    // DROP TABLE in its name.
    EXPECT_EQ(DCount("SELECT * FROM VORLAGEN", db), 0);
}

TEST_F(ValueLists, TheOpenersNameTheirLists) {
    QStringList opened;
    // The hook is global, and its replacement holds a reference to the local list. It must be put
    // back before the test ends, or a later call would write into a list that no longer exists.
    const auto saved = hooks().showReferenceList;
    hooks().showReferenceList = [&opened](const QString& table, const QString& field, const QString& kind,
                                          const QString& title, const QString& sort, int maxLen,
                                          int maxLen2) {
        opened << QStringList(
                      {table, field, kind, title, sort, QString::number(maxLen), QString::number(maxLen2)})
                      .join('|');
    };
    comReferenzdatenEditBerufe();
    comReferenzdatenEditDokumenttypen();
    comReferenzdatenEditNotizvorlagen("P");
    hooks().showReferenceList = saved;
    // The parts are table, field, kind, title, sort and the two length limits. Title and kind may
    // differ, as with Dokumenttyp, and the argument "P" becomes part of the kind Notiz-P.
    EXPECT_EQ(opened, QStringList({"VORLAGEN|VORLAGE|Beruf|Beruf|Nein|0|0",
                                   "VORLAGEN|VORLAGE|Dokumenttyp|Dokument-Kategorie|Ja|25|0",
                                   "VORLAGEN|VORLAGE|Notiz-P|Notizvorlage|Nein|0|0"}));
}

TEST_F(ValueLists, TheWindowOrdersSortableListsBySortAndOthersByValue) {
    // The numbers run against the alphabet: Maurer has 0 and Bäcker 1. The first row therefore
    // tells which order the window used.
    add("Beruf", "Maurer", 0);
    add("Beruf", "Bäcker", 1);
    add("Notiz-P", "Anruf", 0);
    struct Case {
        const char* sort;
        bool sortable;
        const char* statement;
    };
    // Of the three settings only "Nein" turns sorting by number off; a blank one behaves like
    // "Ja".
    for (const Case& c :
         {Case{"Nein", false,
               "SELECT VORLAGE AS REFDAT, SORT FROM VORLAGEN WHERE [ART]='Beruf' ORDER BY VORLAGE"},
          Case{"", true, "SELECT VORLAGE AS REFDAT, SORT FROM VORLAGEN WHERE [ART]='Beruf' ORDER BY SORT"},
          Case{"Ja", true,
               "SELECT VORLAGE AS REFDAT, SORT FROM VORLAGEN WHERE [ART]='Beruf' ORDER BY SORT"}}) {
        SCOPED_TRACE(c.sort);
        comReferenzdatenListe list;
        list.constructor("VORLAGEN", "VORLAGE", "Beruf", "Beruf", c.sort);
        list.show();
        EXPECT_EQ(list.windowTitle(), "Referenzdaten 'Beruf'");
        EXPECT_EQ(list.isSortable(), c.sortable);
        EXPECT_EQ(list.statement(), c.statement);
        EXPECT_EQ(list.cmdUp->isVisible(), c.sortable);
        EXPECT_EQ(list.cmdDown->isVisible(), c.sortable);
        // Column 1 holds SORT. It is part of the statement in either case, so an unsortable list
        // has to hide it rather than leave it out.
        EXPECT_EQ(list.dbgListe->column(1).visible, c.sortable);
        EXPECT_EQ(list.dbgListe->rowCount(), 2);
        // The first row is current after opening: Maurer with SORT 0 in a sortable list, Bäcker by
        // the alphabet in the other.
        EXPECT_EQ(list.currentValue(), c.sortable ? "Maurer" : "Bäcker");
        // A header click reverses the values' order; a sortable list stays in SORT order.
        list.headerClicked();
        // In an unsortable list the first click adds DESC and the second takes it away again. In a
        // sortable list both clicks leave the statement as it was.
        EXPECT_EQ(list.statement().endsWith(" DESC"), !c.sortable);
        list.headerClicked();
        EXPECT_EQ(list.statement(), c.statement);
    }
    comReferenzdatenListe untitled;
    untitled.constructor("VORLAGEN", "VORLAGE", "Beruf", "", "Nein");
    EXPECT_EQ(untitled.windowTitle(), "Referenzdaten");
}

// A list that hides the number column leaves it to the sortable lists that share the widths.
TEST_F(ValueLists, TheNumberColumnOutlivesAListThatHidesIt) {
    add("Beruf", "Maurer", 1);
    int shown = 0;
    // The three windows have the same table and kind, so they share one set of stored widths. The
    // middle one hides the number column; were its width of 0 stored, the third would open with a
    // column nobody can see.
    for (const char* sort : {"Ja", "Nein", "Ja"}) {
        SCOPED_TRACE(sort);
        comReferenzdatenListe list;
        list.constructor("VORLAGEN", "VORLAGE", "Beruf", "Beruf", sort);
        list.show();
        QApplication::processEvents();
        if (QLatin1String(sort) == QLatin1String("Ja")) {
            EXPECT_FALSE(list.dbgListe->isColumnHidden(1));
            // The first window sets the measure, and the third has to match it after the hiding
            // window in between.
            if (shown == 0) shown = list.dbgListe->columnWidth(1);
            EXPECT_EQ(list.dbgListe->columnWidth(1), shown);
        }
        // Closes the window inside the loop, so that the next one starts from the settings this
        // one left behind.
        list.reject();
    }
    // Guards the comparison above, which would also hold if the column had collapsed to nothing
    // both times.
    EXPECT_GT(shown, 10);
    // Qt reports a width of 0 for a hidden column, so "0" is the value that must not get stored.
    // With "" as the default, a missing entry passes too.
    EXPECT_NE(GetSetting(QCoreApplication::applicationName(), "Referenzdaten",
                         "Allgemein.VORLAGEN.BerufColumn1", ""),
              "0");
}

TEST_F(ValueLists, KeysAndButtonsEnterChangeAndDeleteValues) {
    add("Beruf", "Maurer");
    // The same text under another kind is the control row: changing and deleting in the Beruf list
    // must leave it alone.
    add("Notiz-P", "Maurer");
    Sheet sheet;
    ScriptedAnswerer answers;
    comReferenzdatenListe list;
    list.constructor("VORLAGEN", "VORLAGE", "Beruf", "Beruf", "Nein");
    list.show();
    // Lets pending layout and paint events run, so the row rectangle used for the double click
    // below is the final one.
    QApplication::processEvents();

    // Insert: a new value becomes the current row.
    answers.then(typeAndOk("Zimmerer"));
    QTest::keyClick(list.dbgListe, Qt::Key_Insert);
    EXPECT_EQ(answers.seen().last().title, "Beruf neu...");
    EXPECT_EQ(list.currentValue(), "Zimmerer");
    EXPECT_EQ(sheet.heard, QStringList({"Zimmerer"}));

    // A double click on a row opens it for a change.
    answers.reject();
    const QRect first = list.dbgListe->visualRect(list.dbgListe->model()->index(0, 0));
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the grid
    // around it.
    QTest::mouseDClick(list.dbgListe->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(answers.seen().last().title, "Beruf ändern...");

    // Ändern opens the current value; only its capitals change.
    list.makeCurrent("maurer");
    answers.then([](QDialog* dialog) {
        auto* entry = qobject_cast<comReferenzdatenEigenschaften*>(dialog);
        EXPECT_EQ(entry->windowTitle(), "Beruf ändern...");
        EXPECT_EQ(entry->fldREFDAT->text(), "Maurer");
        // Runs the shared step from within this one, after the checks on the opened dialog.
        // "MAURER" equals the stored value but for its capitals, so the duplicate check has to let
        // a value be changed into itself.
        return typeAndOk("MAURER")(dialog);
    });
    list.cmdAendern->click();
    EXPECT_EQ(list.currentValue(), "MAURER");
    // Zimmerer came in through the dialog and got a number, although this list is not sortable.
    // The changed row keeps its empty SORT.
    EXPECT_EQ(rows("Beruf"), QStringList({"MAURER:", "Zimmerer:1"}));

    // Typing searches the values; Home goes back to the first row.
    QTest::keyClicks(list.dbgListe, "zi");
    EXPECT_EQ(list.currentValue(), "Zimmerer");
    QTest::keyClick(list.dbgListe, Qt::Key_Home);
    EXPECT_EQ(list.currentValue(), "MAURER");

    // Delete asks with No as default; No keeps, Yes removes only this list's value.
    answers.answer(ansNo);
    QTest::keyClick(list.dbgListe, Qt::Key_Delete);
    EXPECT_EQ(answers.seen().last().text, "Soll der aktuell markierte Eintrag wirklich gelöscht werden?");
    EXPECT_EQ(answers.seen().last().defaultAnswer, ansNo);
    answers.answer(ansYes);
    list.cmdLoeschen->click();
    EXPECT_EQ(rows("Beruf"), QStringList({"Zimmerer:1"}));
    EXPECT_EQ(rows("Notiz-P"), QStringList({"Maurer:"}));
    // A deletion is broadcast with the text of the value that went away.
    EXPECT_EQ(sheet.heard.last(), "MAURER");
    // No queued answer is left over, so each expected dialog really appeared.
    EXPECT_EQ(answers.pending(), 0);
}

TEST_F(ValueLists, AnEmptyListOffersOnlyNewEntries) {
    ScriptedAnswerer answers;
    comReferenzdatenListe list;
    list.constructor("VORLAGEN", "VORLAGE", "Beruf", "Beruf", "Nein");
    list.show();
    EXPECT_FALSE(list.cmdAendern->isEnabled());
    EXPECT_FALSE(list.cmdLoeschen->isEnabled());
    // The double click, the direct call and the Delete key do not go through the disabled buttons,
    // so each of these ways has to notice by itself that there is no current value.
    QTest::mouseDClick(list.dbgListe->viewport(), Qt::LeftButton);
    list.loeschen();
    QTest::keyClick(list.dbgListe, Qt::Key_Delete);
    EXPECT_TRUE(answers.seen().isEmpty()); // a beep, no dialog
    // Keys that neither the search nor the window takes are traced.
    LogCapture log;
    QTest::keyClick(list.dbgListe, Qt::Key_F2);
    // F2 is traced as 113, not as Qt's own, much larger key number. Exactly one entry means the
    // key is reported once on its way through grid and window.
    EXPECT_EQ(log.trace().filter("Taste '113'").size(), 1);
}

TEST_F(ValueLists, AFailedDeleteIsShownAndRolledBack) {
    add("Beruf", "Maurer");
    // Reading still works on the reopened file, so the window fills as usual and the failure comes
    // with the delete itself.
    reopenReadOnly();
    Sheet sheet;
    ScriptedAnswerer answers;
    comReferenzdatenListe list;
    list.constructor("VORLAGEN", "VORLAGE", "Beruf", "Beruf", "Nein");
    // The Yes answers the question, the OK closes the error box that follows.
    answers.answer(ansYes).answer(ansOK);
    list.loeschen();
    ASSERT_EQ(answers.seen().size(), 2);
    // Only the start of the text is compared, because the rest depends on the error.
    EXPECT_TRUE(answers.seen()[1].text.startsWith("Fehler beim Löschen: '"));
    EXPECT_EQ(answers.seen()[1].icon, QMessageBox::Critical);
    // Nothing changed in the table, so the other windows must not be told to refresh.
    EXPECT_TRUE(sheet.heard.isEmpty());
    EXPECT_EQ(rows("Beruf"), QStringList({"Maurer:"}));
}

TEST_F(ValueLists, UpAndDownSwapNeighboursBySort) {
    struct Case {
        const char* name;
        const char* value;
        bool up;
        QStringList expected; // A, B, C, D with their SORT afterwards
    };
    // Each case starts from A:0, B:1, C:2 and D without a number. Up on C moves it from 2 to 1 and
    // gives B, which held 1, the 2. Down on C finds no neighbour with 3, so C alone moves to 3.
    // Down on D takes 1 while B keeps its own 1. Up does nothing at 0 or on an empty number.
    const QList<Case> cases = {
        {"up on 0", "A", true, {"A:0", "B:1", "C:2", "D:"}},
        {"up on empty", "D", true, {"A:0", "B:1", "C:2", "D:"}},
        {"up on 2", "C", true, {"A:0", "B:2", "C:1", "D:"}},
        {"down on empty", "D", false, {"A:0", "B:1", "C:2", "D:1"}},
        {"down on the last", "C", false, {"A:0", "B:1", "C:3", "D:"}},
        {"down on 0", "A", false, {"A:1", "B:0", "C:2", "D:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table outlives the single case, so it is emptied here; otherwise the numbers swapped
        // by one case would be the start of the next.
        db->Execute("DELETE FROM VORLAGEN");
        add("Dokumenttyp", "D");
        add("Dokumenttyp", "A", 0);
        add("Dokumenttyp", "B", 1);
        add("Dokumenttyp", "C", 2);
        comReferenzdatenListe list;
        list.constructor("VORLAGEN", "VORLAGE", "Dokumenttyp", "Dokument-Kategorie", "Ja");
        list.makeCurrent(c.value);
        if (c.up)
            list.cmdUp->click();
        else
            list.cmdDown->click();
        EXPECT_EQ(rows("Dokumenttyp"), c.expected);
        // The moved value stays current after the list is read again, so repeated clicks carry the
        // same value further.
        EXPECT_EQ(list.currentValue(), c.value);
    }
}

TEST_F(ValueLists, EmptyingAListLeavesTheOtherKindsOfItsTable) {
    add("Beruf", "Maurer");
    add("Beruf", "Bäcker");
    add("Notiz-P", "Anruf");
    add("Dokumenttyp", "Brief", 0);
    Sheet sheet;
    ScriptedAnswerer answers;
    comReferenzdatenListe list;
    list.constructor("VORLAGEN", "VORLAGE", "Beruf", "Beruf", "Nein");
    // The No is used up by the direct call, the Yes by the menu entry. The two rows counted in
    // between show that declining deletes nothing.
    answers.answer(ansNo).answer(ansYes);
    list.allesLoeschen();
    EXPECT_EQ(rows("Beruf").size(), 2);
    list.mnuAllesLoeschen->trigger();
    EXPECT_EQ(answers.seen()[1].text, "Sollen wirklich ALLE Datensätze in dieser Tabelle gelöscht werden?");
    EXPECT_EQ(answers.seen()[1].defaultAnswer, ansNo);
    // The question speaks of all records in the table, but only the rows of this list's kind are
    // deleted. The other two kinds in VORLAGEN stay.
    EXPECT_TRUE(rows("Beruf").isEmpty());
    EXPECT_EQ(rows("Notiz-P"), QStringList({"Anruf:"}));
    EXPECT_EQ(rows("Dokumenttyp"), QStringList({"Brief:0"}));
    // Emptying sends a single broadcast with an empty text, not one for each value, and the
    // declined attempt sends none.
    EXPECT_EQ(sheet.heard, QStringList({""}));
    EXPECT_EQ(list.dbgListe->rowCount(), 0);
}

TEST_F(ValueLists, ClosingKeepsTheColumnWidths) {
    comReferenzdatenListe list;
    list.constructor("VORLAGEN", "VORLAGE", "Beruf", "Beruf", "Ja");
    list.dbgListe->setColumnWidthTwips(0, 3000);
    list.cmdClose->click();
    // The setting's name is built from the table, the kind and the column index, which is what
    // keeps the lists apart.
    EXPECT_EQ(GetSetting("Kivra", "Referenzdaten", "Allgemein.VORLAGEN.BerufColumn0"), "3000");
    comReferenzdatenListe again;
    again.constructor("VORLAGEN", "VORLAGE", "Beruf", "Beruf", "Ja");
    // The grid works in whole pixels, and at 96 dpi one pixel is 15 twips, so a width may come
    // back off by up to that much.
    EXPECT_NEAR(again.dbgListe->columnWidthTwips(0), 3000, 15);
    // Each list keeps its own widths.
    comReferenzdatenListe other;
    other.constructor("VORLAGEN", "VORLAGE", "Dokumenttyp", "Dokument-Kategorie", "Ja");
    // Nothing is stored for this kind, so the column opens at its default of 4200 and not at the
    // 3000 kept for Beruf.
    EXPECT_NEAR(other.dbgListe->columnWidthTwips(0), 4200, 15);
}

TEST_F(ValueLists, TheEntryDialogRefusesEmptyAndDuplicateValues) {
    add("Beruf", "Maurer", 0);
    add("Beruf", "Schreiner", 1);
    add("Notiz-P", "Anruf", 0);
    ScriptedAnswerer answers;
    struct Case {
        const char* opened;
        const char* typed;
        const char* message; // "" when stored
    };
    // An empty opening value means a new entry, any other one a change. "Maurer" to "Maurer" is
    // stored because a row may equal itself, whereas "Schreiner" to "Maurer" would make a second
    // row with the same text.
    for (const Case& c :
         {Case{"", "", "Geben Sie bitte einen Wert ein!"},
          Case{"", "maurer", "Dieser Datensatz existiert bereits!"},
          Case{"", "Anruf", ""}, // held only by another kind
          Case{"", "   ", ""},   // blanks are a value
          Case{"Maurer", "Maurer", ""}, Case{"Schreiner", "Maurer", "Dieser Datensatz existiert bereits!"}}) {
        SCOPED_TRACE(std::string(c.opened) + "->" + c.typed);
        comReferenzdatenEigenschaften entry;
        entry.constructor(c.opened, "VORLAGEN", "VORLAGE", "Beruf", "");
        entry.show();
        // The answerer collects over all cases, so what counts is whether the number of dialogs
        // grew during this one.
        const int before = static_cast<int>(answers.seen().size());
        if (*c.message) answers.answer(ansOK);
        entry.fldREFDAT->setText(c.typed);
        entry.cmdOK->click();
        if (*c.message) {
            ASSERT_EQ(answers.seen().size(), before + 1);
            EXPECT_EQ(answers.seen().last().text, c.message);
            EXPECT_EQ(answers.seen().last().icon, QMessageBox::Critical);
            EXPECT_FALSE(entry.wasChanged());
        } else {
            EXPECT_EQ(answers.seen().size(), before);
            EXPECT_TRUE(entry.wasChanged());
            EXPECT_EQ(entry.getRefDat(), c.typed);
        }
    }
}

TEST_F(ValueLists, NewValuesAreNumberedAndChangedOnesKeepTheirPlace) {
    // Numbers are given in the order of entry: Brief 0, Rechnung 1, Foto 2. The check below lists
    // them by value, which puts Foto before Rechnung.
    for (const char* value : {"Brief", "Rechnung", "Foto"}) {
        comReferenzdatenEigenschaften entry;
        entry.constructor("", "VORLAGEN", "VORLAGE", "Dokumenttyp", "Dokument-Kategorie");
        entry.show();
        EXPECT_EQ(entry.windowTitle(), "Dokument-Kategorie neu...");
        EXPECT_EQ(entry.labRefDat->text(), "Dokument-Kategorie");
        entry.fldREFDAT->setText(value);
        entry.cmdOK->click();
        EXPECT_TRUE(entry.wasChanged());
    }
    EXPECT_EQ(rows("Dokumenttyp"), QStringList({"Brief:0", "Foto:2", "Rechnung:1"}));
    comReferenzdatenEigenschaften entry;
    entry.constructor("Brief", "VORLAGEN", "VORLAGE", "Dokumenttyp", "");
    entry.show();
    // With a blank title the caption falls back to the word "Daten".
    EXPECT_EQ(entry.windowTitle(), "Daten ändern...");
    entry.fldREFDAT->setText("Briefe");
    entry.cmdOK->click();
    // The renamed row still has SORT 0, so a change updates the row in place and does not number
    // it anew.
    EXPECT_EQ(rows("Dokumenttyp"), QStringList({"Briefe:0", "Foto:2", "Rechnung:1"}));
}

TEST_F(ValueLists, ASecondPartIsSplitOnOpeningAndJoinedOnSaving) {
    add("Farben", "ab = ein langer Text = mit Gleichheit", Variant::null(), "ZUSATZLISTEN", "INHALT");
    comReferenzdatenEigenschaften entry;
    entry.constructor("ab = ein langer Text = mit Gleichheit", "ZUSATZLISTEN", "INHALT", "Farben", "Farben");
    // The limits are plain settings made after constructor() and before show(). The second limit
    // brings up the second box, so it has to be known by the time the dialog is shown.
    entry.MaxLen = 40;
    entry.MaxLen2 = 80;
    entry.show();
    EXPECT_TRUE(entry.fldREFDAT2->isVisible());
    EXPECT_EQ(entry.fldREFDAT->text(), "ab");
    // The text is split at the first " = " alone: "ab" goes to the first box, and the later equals
    // sign stays in the second. Splitting at each one would lose text on saving.
    EXPECT_EQ(entry.fldREFDAT2->text(), "ein langer Text = mit Gleichheit");
    EXPECT_LT(entry.fldREFDAT->width(), entry.fldREFDAT2->width());
    // The opening value of the first box is "ab = ...": the unchanged text is no duplicate.
    entry.cmdOK->click();
    EXPECT_TRUE(entry.wasChanged());
    // getRefDat() gives just the first part, while the table receives both parts joined again by "
    // = ".
    EXPECT_EQ(entry.getRefDat(), "ab");
    EXPECT_EQ(rows("Farben", "ZUSATZLISTEN", "INHALT"),
              QStringList({"ab = ein langer Text = mit Gleichheit:"}));
}

TEST_F(ValueLists, TypingStopsAtTheLimitWhileALongerStoredValueStaysWhole) {
    const QString stored(30, 'x');
    add("Dokumenttyp", stored, 0);
    comReferenzdatenEigenschaften entry;
    entry.constructor(stored, "VORLAGEN", "VORLAGE", "Dokumenttyp", "");
    // The stored value has 30 characters, the limit is 25. QLineEdit's own maxLength would cut the
    // text when it is set, and pressing OK would then shorten the stored value.
    entry.MaxLen = 25;
    entry.show();
    EXPECT_EQ(entry.fldREFDAT->text(), stored);
    // Puts the cursor behind the text and drops any selection, so that the Backspace below removes
    // a single character.
    QTest::keyClick(entry.fldREFDAT, Qt::Key_End);
    QTest::keyClicks(entry.fldREFDAT, "yy");
    EXPECT_EQ(entry.fldREFDAT->text(), stored);
    // Going from 30 to 29 is still above the limit of 25, but shortening has to be allowed all the
    // same.
    QTest::keyClick(entry.fldREFDAT, Qt::Key_Backspace);
    EXPECT_EQ(entry.fldREFDAT->text().size(), 29);
    entry.fldREFDAT->clear();
    QTest::keyClicks(entry.fldREFDAT, QString(30, 'a'));
    EXPECT_EQ(entry.fldREFDAT->text().size(), 25);
}

TEST_F(ValueLists, AReadOnlyRowOrAFailedStoreKeepsTheDialogOpen) {
    add("Beruf", "Maurer", 0);
    {
        // The inner block ends the life of this dialog and its answerer before the database is
        // closed and the second answerer is set up.
        ScriptedAnswerer answers;
        answers.answer(ansOK); // the store fails: the value is longer than the column
        comReferenzdatenEigenschaften entry;
        entry.constructor("", "VORLAGEN", "VORLAGE", "Beruf", "Beruf");
        entry.show();
        // MaxLen is not set here, so the box takes all 121 characters and the refusal comes from
        // the column of 120.
        entry.fldREFDAT->setText(QString(121, 'x'));
        entry.cmdOK->click();
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen()[0].text,
                  "Es ist ein Fehler beim Speichern aufgetreten! Der Datensatz wurde nicht gespeichert!");
        EXPECT_FALSE(entry.wasChanged());
        // The dialog stays open after the failed store, so the typed text is not lost.
        EXPECT_TRUE(entry.isVisible());
    }
    reopenReadOnly();
    ScriptedAnswerer answers;
    // Queued before the dialog is opened, because the warning already comes on opening and not on
    // OK.
    answers.answer(ansOK); // the lock probe's warning
    comReferenzdatenEigenschaften entry;
    entry.constructor("Maurer", "VORLAGEN", "VORLAGE", "Beruf", "Beruf");
    entry.show();
    EXPECT_EQ(entry.windowTitle(), "Beruf ändern...  (schreibgeschützt)");
    // A row that cannot be written is still shown, but OK is blocked from the start, so no change
    // can be typed in and then refused.
    EXPECT_FALSE(entry.cmdOK->isEnabled());
}

} // namespace

#include "test_valuelists.moc"
