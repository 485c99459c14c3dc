// The person sheet in the running program: entering, storing, the family and documents tabs.

#include "PersonFixture.h"
#include "support/ScriptedAnswerer.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "common/comOptionen.h"
#include "persons/kivPersonenEigenschaften.h"
#include "persons/kivReferenzPersonenliste.h"
#include "persons/prgPerson.h"
#include "platform/dao/Dao.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "platform/variant/comClock.h"
#include "shell/prgGlobal.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QUrl>
#include <sqlite3.h>

using namespace kivra;
using namespace kivra::test;

namespace {

// Adds to the person fixture a known state of the key counter and static helpers that work the
// sheet as a user would and read back what reached the table. Sheets a test leaves open are
// removed at its end.
class Sheet : public PersonFixture {
protected:
    void SetUp() override {
        PersonFixture::SetUp();
        // Delete and insert leave exactly one counter row, whatever the database brought along.
        // With 41 as the last number used, the next new person must get key 42.
        mandantDatabase->Execute(QStringLiteral("DELETE FROM NUMMERN WHERE KEYNAME='KEY'"),
                                 dao::dbFailOnError);
        mandantDatabase->Execute(QStringLiteral("INSERT INTO NUMMERN (KEYNAME, KeyValue) VALUES ('KEY', 41)"),
                                 dao::dbFailOnError);
    }
    void TearDown() override {
        // Sheets go before the base fixture is torn down, since they work on its database.
        // Deleting the sub window skips the question that closing a changed sheet would ask.
        for (kivPersonenEigenschaften* sheet : sheets())
            delete sheet->parentWidget();
        PersonFixture::TearDown();
    }

    // Keeps the order of loadedForms(). lastSheet() takes the newest sheet to be at the end of it.
    static QList<kivPersonenEigenschaften*> sheets() {
        QList<kivPersonenEigenschaften*> found;
        for (QWidget* form : loadedForms())
            if (auto* sheet = qobject_cast<kivPersonenEigenschaften*>(form)) found.append(sheet);
        return found;
    }
    // Null when no sheet is open, which is why tests assert on it after an opening that might
    // fail.
    static kivPersonenEigenschaften* lastSheet() { return sheets().isEmpty() ? nullptr : sheets().last(); }

    // Sends the event straight to the control and does not move the real focus. The sheet's work
    // on leaving a field runs before this returns, even if the control never had the focus.
    static void leave(QWidget* control) {
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(control, &out);
    }
    // Reads the stored row, not the sheet, so it shows what was really written. The value comes
    // back as text: a date has to be compared in its printed form, like "13.12.2026 09:15:02".
    static QString column(int key, const char* name) {
        return CStrErrorless(DLookUp(
            QLatin1String(name), QStringLiteral("SELECT * FROM PERSONEN WHERE [KEY]=") + QString::number(key),
            mandantDatabase, Variant::null()));
    }
    // Captions keep the & that marks the shortcut letter, so expected texts must contain it.
    static QStringList tabs(kivPersonenEigenschaften* sheet) {
        QStringList captions;
        for (int i = 0; i < sheet->tbsProperties->count(); ++i)
            captions << sheet->tbsProperties->tabText(i);
        return captions;
    }
    // Joins the first two columns, relationship and search term, into rows like "Vater P21". The
    // grid is read instead of the recordset, so the order is the one the user sees.
    static QStringList familyRows(kivPersonenEigenschaften* sheet) {
        QStringList rows;
        for (int r = 0; r < sheet->dbgFamilie->rowCount(); ++r)
            rows << sheet->dbgFamilie->cellText(r, 0) + QLatin1Char(' ') + sheet->dbgFamilie->cellText(r, 1);
        return rows;
    }
    // "Übernehmen" with a changed street fails: the user is told, person 5 keeps its street.
    static void expectStoreRefused(kivPersonenEigenschaften* sheet) {
        // The sheet must be the one of person 5, since the check below reads that row. The changed
        // text is what makes "Übernehmen" clickable; a click on a disabled button would do
        // nothing.
        sheet->fldSTRASSE->setText(QStringLiteral("Anderswo 2"));
        ScriptedAnswerer answers;
        answers.answer(1);
        sheet->cmdApply->click();
        EXPECT_EQ(answers.texts(), QStringList(QStringLiteral("Es ist ein Fehler beim Speichern aufgetreten! "
                                                              "Der Datensatz wurde nicht gespeichert!")));
        EXPECT_EQ(column(5, "STRASSE"), QStringLiteral("Hauptstr. 1"));
    }
    // SUCHCODE|WEBNAME|LAND of every person stored after the fixture's six.
    static QStringList storedNewPersons() {
        QStringList rows;
        // Keys 1 to 6 belong to the fixture, so anything above was stored by the test.
        dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
            QStringLiteral("SELECT SUCHCODE, WEBNAME, LAND FROM PERSONEN WHERE [KEY] > 6 ORDER BY [KEY]"));
        for (; !rs->isEOF(); rs->MoveNext())
            rows << CStrErrorless(rs->value(QStringLiteral("SUCHCODE"))) + QLatin1Char('|') +
                        CStrErrorless(rs->value(QStringLiteral("WEBNAME"))) + QLatin1Char('|') +
                        CStrErrorless(rs->value(QStringLiteral("LAND")));
        rs->Close();
        return rows;
    }
    // setText moves no focus, so without the leave() at the end search term and short name would
    // not be proposed. Leaving the first name is enough for both: Abel and Kain give "Abel, Kain"
    // and "Kain".
    static void typeNewPerson(kivPersonenEigenschaften* sheet, const QString& name,
                              const QString& firstName) {
        sheet->fldNAME->setText(name);
        sheet->fldVORNAME->setText(firstName);
        leave(sheet->fldVORNAME);
    }
};

// Tabs of a stored person, joined by commas. A new person has only the first three, because family
// and documents need a key to refer to.
const QString fiveTabs = QStringLiteral("&Eigenschaften,&Zusatzfelder,&Memo,&Familie,&Dokumente");

} // namespace

// Return in a field stores what the same entry and a click on OK store: the field the focus
// leaves does its work of leaving (the proposals of search term and short name, the country in
// capitals) before the person is stored.
TEST_F(Sheet, ReturnInAFieldStoresWhatAClickOnOkStores) {
    const QString refused =
        QStringLiteral("Bitte geben Sie mindestens einen Suchbegriff für die Person ein!");
    // A first name alone gives both proposals, a name alone gives none, so the last case has no
    // search term and is refused. A search term typed by the user stays: Abel is kept while Kain
    // still becomes the short name.
    const struct {
        QList<QPair<const char*, const char*>> typed; // field, text; the focus stays in the last
        const char* stored;                           // SUCHCODE|WEBNAME|LAND, nullptr: refused
    } cases[] = {
        {{{"fldNAME", "Enterperson"}, {"fldVORNAME", "Eva"}}, "Enterperson, Eva|Eva|DE"},
        {{{"fldVORNAME", "Eva"}}, "Eva|Eva|DE"},
        {{{"fldSUCHCODE", "Abel"}, {"fldVORNAME", "Kain"}}, "Abel|Kain|DE"},
        {{{"fldVORNAME", "Eva"}, {"fldLAND", "at"}}, "Eva|Eva|AT"},
        {{{"fldNAME", "Enterperson"}}, nullptr},
    };
    for (const auto& c : cases) {
        // Both ways run through every case against the same expectation, which is what makes them
        // equal.
        for (const bool byReturn : {true, false}) {
            SCOPED_TRACE(std::string(c.typed.last().first) + (byReturn ? " Return" : " click on OK"));
            newPerson(0, 0, QString());
            kivPersonenEigenschaften* sheet = lastSheet();
            ASSERT_NE(sheet, nullptr);
            // Keyboard focus exists only in the active window; without this focusWidget() below
            // could be null.
            QApplication::setActiveWindow(sheet->window());
            for (const auto& [name, text] : c.typed) {
                auto* field = sheet->findChild<QLineEdit*>(QLatin1String(name));
                ASSERT_NE(field, nullptr) << name;
                // Moves the real focus, so the field before gets its leaving event from Qt and not
                // from leave(). Tab as the reason makes a line edit select its text, and typing
                // "at" replaces whatever the country field held.
                field->setFocus(Qt::TabFocusReason);
                QTest::keyClicks(field, QString::fromUtf8(text));
            }
            // The last field must still have the focus here. If it had been left already, Return
            // would have nothing to prove about the work of leaving.
            ASSERT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.typed.last().first));
            ScriptedAnswerer answers;
            // An answer is prepared for the refusal only; a stored person must bring up no box.
            if (!c.stored) answers.answer(1);
            if (byReturn)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                QTest::mouseClick(sheet->cmdOK, Qt::LeftButton);
            // No event loop runs between these steps, so a sheet that closed itself may still wait
            // for its deletion. Carrying it out here keeps sheets() from counting it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const QStringList stored = storedNewPersons();
            if (c.stored) {
                EXPECT_TRUE(answers.texts().isEmpty());
                EXPECT_EQ(stored, QStringList(QString::fromUtf8(c.stored)));
                EXPECT_TRUE(sheets().isEmpty());
            } else {
                EXPECT_EQ(answers.texts(), QStringList(refused));
                EXPECT_TRUE(stored.isEmpty());
                // The refused store leaves the sheet, the focus back where the user typed.
                ASSERT_EQ(sheets().size(), 1);
                // Checked for Return only, since a mouse click on OK moves the focus by itself.
                if (byReturn) EXPECT_EQ(sheet->window()->focusWidget(), sheet->fldNAME);
            }
            for (kivPersonenEigenschaften* open : sheets())
                delete open->parentWidget();
            // Empties the table down to the fixture's six, so the next pass again finds at most
            // the one person it stored.
            mandantDatabase->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE [KEY] > 6"),
                                     dao::dbFailOnError);
        }
    }
}

TEST_F(Sheet, ANewPersonIsProposedStoredUnderTheNextKeyAndUpdatedInPlaceByASecondApply) {
    // CHANGED is written from the program's clock. Held still, it gives an exact text to compare
    // with.
    FixedDateTimeSource clock(QDateTime(QDate(2026, 12, 13), QTime(9, 15, 2)));
    newPerson(0, 0, QString());
    kivPersonenEigenschaften* sheet = lastSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Anlegen einer neuen Person"));
    EXPECT_EQ(tabs(sheet).join(QLatin1Char(',')), QStringLiteral("&Eigenschaften,&Zusatzfelder,&Memo"));
    // Proposals and presets of a new sheet do not count as a change; only an entry switches
    // "Übernehmen" on.
    EXPECT_FALSE(sheet->cmdApply->isEnabled());

    typeNewPerson(sheet, QStringLiteral("Abel"), QStringLiteral("Kain"));
    EXPECT_EQ(sheet->fldSUCHCODE->text(), QStringLiteral("Abel, Kain"));
    EXPECT_EQ(sheet->fldWEBNAME->text(), QStringLiteral("Kain"));
    // A filled search term and short name are never overwritten.
    sheet->fldVORNAME->setText(QStringLiteral("Kainchen"));
    leave(sheet->fldVORNAME);
    EXPECT_EQ(sheet->fldSUCHCODE->text(), QStringLiteral("Abel, Kain"));
    sheet->fldVORNAME->setText(QStringLiteral("Kain"));
    sheet->fldLAND->setText(QStringLiteral("de"));
    leave(sheet->fldLAND);
    EXPECT_EQ(sheet->fldLAND->text(), QStringLiteral("DE"));
    ASSERT_TRUE(sheet->cmdApply->isEnabled());

    {
        // An answerer without answers, to show that no box came up. Its block ends here so that
        // another can be set up further down.
        ScriptedAnswerer none;
        sheet->cmdApply->click();
        EXPECT_TRUE(none.seen().isEmpty());
    }
    // The counter stood at 41, so the person gets 42. The caption pads the number to six digits:
    // 000042.
    EXPECT_EQ(sheet->key, 42);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Eigenschaften der Person 'Abel, Kain' - Nr. 000042"));
    // The first store gives the person a key, and the open sheet gains the family and documents
    // tabs at once, without being opened anew.
    EXPECT_EQ(tabs(sheet).join(QLatin1Char(',')), fiveTabs);
    EXPECT_FALSE(sheet->cmdApply->isEnabled());
    EXPECT_EQ(column(42, "WEBNAME"), QStringLiteral("Kain"));
    EXPECT_EQ(column(42, "LAND"), QStringLiteral("DE"));
    EXPECT_EQ(column(42, "CHANGED"), QStringLiteral("13.12.2026 09:15:02"));

    // One minute on, 09:15:02 becomes 09:16:02, so the second store shows in CHANGED.
    clock.advanceSeconds(60);
    sheet->fldSTRASSE->setText(QStringLiteral("Feldweg 1"));
    sheet->cmdApply->click();
    // Still one row of that name: the second click updated row 42 instead of inserting another
    // under the next number.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM PERSONEN WHERE NAME='Abel'")), 1);
    EXPECT_EQ(column(42, "STRASSE"), QStringLiteral("Feldweg 1"));
    EXPECT_EQ(column(42, "CHANGED"), QStringLiteral("13.12.2026 09:16:02"));

    // OK with nothing changed closes without asking or writing.
    ScriptedAnswerer none;
    sheet->cmdOK->click();
    // The sheet goes away through the event queue, so the events must run before sheets() can be
    // empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(none.seen().isEmpty());
    EXPECT_TRUE(sheets().isEmpty());
    // The tabs the store added grew the sheet, not the user: no size is stored.
    EXPECT_TRUE(setting(QStringLiteral("PersonenEigenschaften"), QStringLiteral("width")).isEmpty());
    EXPECT_TRUE(setting(QStringLiteral("PersonenEigenschaften"), QStringLiteral("height")).isEmpty());
}

TEST_F(Sheet, RefusedStoresWriteNothing) {
    // Person 11 has a quote in the name and Null as first name, and must be found by a new person
    // whose first name is an empty text. The doubled quotes are how SQL writes a single one.
    mandantDatabase->Execute(
        QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME, VORNAME) VALUES "
                       "(10, 'Abel, Kain', 'Abel', 'Kain'), (11, 'O''Neil', 'O''Neil', Null)"),
        dao::dbFailOnError);
    // %1 comes with its own quotes, around name and first name joined by a blank. Without a first
    // name there is no trailing blank: 'O'Neil'.
    const QString question =
        QStringLiteral("Es gibt bereits eine Person mit dem Namen %1! Sind Sie sicher, daß "
                       "Sie die Person mit diesem Namen neu anlegen wollen?");
    const struct {
        const char* what;
        QString name, firstName, searchTerm;
        QString text;
        // 7 declines to store a second person of that name; 1 is the OK of the plain refusal.
        int answer;
    } cases[] = {
        {"same name", "Abel", "Kain", "Abel, Kain", question.arg(QStringLiteral("'Abel Kain'")), 7},
        // A stored person without first name is found by a new one without first name.
        {"quote, no first name", "O'Neil", "", "O'Neil", question.arg(QStringLiteral("'O'Neil'")), 7},
        {"blank search term", "Neu", "Hans", "   ",
         QStringLiteral("Bitte geben Sie mindestens einen Suchbegriff für die Person ein!"), 1},
    };
    for (const auto& c : cases) {
        newPerson(0, 0, QString());
        kivPersonenEigenschaften* sheet = lastSheet();
        // Set before the names, because leaving the first name would fill an empty search term.
        // Three blanks are enough to keep the proposal "Neu, Hans" out, but not enough to be
        // stored.
        sheet->fldSUCHCODE->setText(c.searchTerm);
        typeNewPerson(sheet, c.name, c.firstName);
        ScriptedAnswerer answers;
        answers.answer(c.answer);
        sheet->cmdApply->click();
        ASSERT_EQ(answers.seen().size(), 1) << c.what;
        EXPECT_EQ(answers.seen().at(0).text, c.text) << c.what;
        // A refused store gives out no key. The sheet still counts as new and changed, so the user
        // can correct it and try again.
        EXPECT_EQ(sheet->key, 0) << c.what;
        EXPECT_TRUE(sheet->cmdApply->isEnabled()) << c.what;
        // Deleted, not closed, because closing a sheet with changes asks a question nobody here
        // answers.
        delete sheet->parentWidget();
    }
    // The fixture's six and the two inserted above.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM PERSONEN")), 8);
}

// The sheet finds out only while loading that there is no row, and then has to take itself out of
// the open forms again. No row 77 may come into being on the way.
TEST_F(Sheet, ASheetForAKeyWithoutRowSaysSoAndIsNotShown) {
    ScriptedAnswerer answers;
    answers.answer(1);
    openPerson(77);
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen().at(0).text, QStringLiteral("Die Person Nr. 77 ist nicht vorhanden!"));
    EXPECT_TRUE(sheets().isEmpty());
    EXPECT_FALSE(exists(77));
}

// A sheet whose row cannot be read says why: something that is no file of the user's at the
// database's journal name (a folder another account put there, say) keeps the engine from reading,
// and the box names it, never a person "not there".
TEST_F(Sheet, ASheetThatCannotReadItsRowSaysWhyNotThatThePersonIsMissing) {
    // SQLite looks for a rollback journal at the database's path with "-journal" added. A folder
    // of that name cannot be read as one.
    const QString journal = mandantDatabase->Name() + QStringLiteral("-journal");
    ASSERT_TRUE(QDir().mkdir(journal));
    const struct {
        const char* what;
        // A new person is tried as well: its sheet needs the table too, although it has no row to
        // load.
        std::function<void()> open;
    } rows[] = {
        {"a new person", [] { newPerson(0, 0, QString()); }},
        {"a stored person", [] { openPerson(1); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedAnswerer answers;
        answers.answer(1);
        row.open();
        ASSERT_EQ(answers.seen().size(), 1);
        // The text must go on with the full path right after the quote, so the user learns which
        // entry is in the way.
        EXPECT_TRUE(answers.seen().at(0).text.contains(QStringLiteral("Neben ihr liegt '") + journal))
            << answers.seen().at(0).text.toStdString();
        EXPECT_FALSE(answers.seen().at(0).text.contains(QStringLiteral("nicht vorhanden")));
        EXPECT_TRUE(sheets().isEmpty());
    }
    // With the folder gone the database can be read again, and the check after it shows that
    // person 1 is still there.
    ASSERT_TRUE(QDir().rmdir(journal));
    EXPECT_TRUE(exists(1));
}

TEST_F(Sheet, ClosingWithChangesAsksAndANewPersonNeverStoredLeavesNoRow) {
    newPerson(0, 0, QString());
    kivPersonenEigenschaften* sheet = lastSheet();
    typeNewPerson(sheet, QStringLiteral("Zu"), QStringLiteral("Verwerfen"));
    {
        ScriptedAnswerer answers;
        // No to the question about discarding leaves the sheet open with its entries, so the same
        // sheet can be cancelled a second time.
        answers.answer(7);
        sheet->cmdCancel->click();
        EXPECT_EQ(answers.texts(),
                  QStringList(QStringLiteral(
                      "Sie haben Änderungen an den Daten vorgenommen! Wollen Sie diese verwerfen?")));
        EXPECT_EQ(sheets().size(), 1);
    }
    ScriptedAnswerer answers;
    answers.answer(6);
    sheet->cmdCancel->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheets().isEmpty());
    // The fixture's six: a new person is written by the store alone, so giving it up has nothing
    // to remove.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM PERSONEN")), 6);
    // Merely opened and closed, the sheet stores no size it did not read.
    EXPECT_TRUE(setting(QStringLiteral("PersonenEigenschaften"), QStringLiteral("width")).isEmpty());
}

TEST_F(Sheet, AFailingUpdateOfAStoredPersonSaysSoAndKeepsTheChange) {
    openPerson(5);
    kivPersonenEigenschaften* sheet = lastSheet();
    // Opened before the trigger is made, the sheet has loaded its row normally. The trigger has no
    // condition and refuses every update of the table, and it stays in the file after this
    // connection closes.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((kivra::dataFolder + QStringLiteral("kivra.mdb")).toUtf8().constData(), &db),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  db,
                  "CREATE TRIGGER keep BEFORE UPDATE ON PERSONEN BEGIN SELECT RAISE(ABORT, 'gesperrt'); END",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    expectStoreRefused(sheet);
    // After the failure the sheet still counts as changed and keeps the typed street, so a second
    // try needs no new typing.
    EXPECT_TRUE(sheet->cmdApply->isEnabled());
    EXPECT_EQ(sheet->fldSTRASSE->text(), QStringLiteral("Anderswo 2"));
}

// A row another program holds the write lock on while the sheet opens cannot go into edit: the
// sheet opens all the same, and storing it later says it failed and writes nothing.
TEST_F(Sheet, APersonLockedWhileOpeningIsNotStoredLater) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((kivra::dataFolder + QStringLiteral("kivra.mdb")).toUtf8().constData(), &other),
              SQLITE_OK);
    // Takes the write lock at once, without having written anything. Reading goes on, which is why
    // the sheet can still show the person.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    openPerson(5);
    // The lock is gone before the store, so the later failure comes from the opening, when the row
    // could not go into edit, and not from a lock still held.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    kivPersonenEigenschaften* sheet = lastSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->key, 5);
    sheet->fldSUCHCODE->setText(QStringLiteral("Gesperrt"));
    expectStoreRefused(sheet);
}

TEST_F(Sheet, TheFamilyListShowsParentsChildrenByBirthdayAndAGrandchildOnce) {
    // 20 with father 21 and mother 22; children 23 (1950) and 24 (1948); 25 the child of both.
    for (int key : {20, 21, 22, 23, 24, 25})
        addPerson(key, QStringLiteral("P%1").arg(key));
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET VKEY=21, MKEY=22 WHERE [KEY]=20"));
    // The birthday goes in as a parameter, so no date format has to fit the engine.
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET VKEY=20, GEBURTSTAG=? WHERE [KEY]=23"),
                             {Variant::fromDate(dateSerial(1950, 5, 1))});
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET VKEY=20, GEBURTSTAG=? WHERE [KEY]=24"),
                             {Variant::fromDate(dateSerial(1948, 5, 1))});
    // Father 23 and mother 24 are both children of 20, so person 25 is reached by two ways and
    // must still be listed once.
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET VKEY=23, MKEY=24 WHERE [KEY]=25"));
    openPerson(20);
    kivPersonenEigenschaften* sheet = lastSheet();
    // Parents first, then the children by birthday: 24, born 1948, stands before 23, born 1950,
    // although its key is higher. The grandchild ends the list.
    EXPECT_EQ(familyRows(sheet),
              QStringList({"Vater P21", "Mutter P22", "Kind P24", "Kind P23", "Enkel P25"}));
    // The list starts on its first row and stays there when it is refilled.
    EXPECT_EQ(sheet->dbgFamilie->currentIndex().row(), 0);
    sheet->updateKEY(0);
    EXPECT_EQ(sheet->dbgFamilie->currentIndex().row(), 0);
    // The field shows the father's short name, as "Papa" in the picking test, and not the search
    // term P21 that the list shows.
    EXPECT_EQ(sheet->fldVATER->text(), QString());
    // A header click changes the sort state only; the order stays.
    sheet->selectTab(4);
    // The header's signal is raised directly, so no mouse position is needed. Two clicks go
    // through both directions of sorting.
    sheet->dbgFamilie->horizontalHeader()->sectionClicked(1);
    sheet->dbgFamilie->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(familyRows(sheet).first(), QStringLiteral("Vater P21"));
    // The main window's marking, print and export commands reach the list of the selected tab.
    comFormCommands* commands = formCommands(sheet);
    ASSERT_TRUE(commands);
    // Two layers: the optional says whether the sheet answers the command at all, the pointer
    // inside whether there is something to work on. Both have to be checked.
    const std::optional<comTDBGridSelController*> controller = commands->getMarkierenSelectionController();
    ASSERT_TRUE(controller);
    EXPECT_TRUE(*controller);
    const std::optional<QTableView*> grid = commands->getExportDBGrid();
    ASSERT_TRUE(grid);
    EXPECT_EQ(*grid, sheet->dbgFamilie);
    sheet->selectTab(1);
    const std::optional<dao::RecordsetPtr> recordset = commands->getExportRecordset();
    ASSERT_TRUE(recordset);
    // The first tab has no list: the command is answered, but with an empty recordset.
    EXPECT_FALSE(*recordset);
    delete sheet->parentWidget();

    // A person without relatives has an empty list.
    openPerson(6);
    EXPECT_TRUE(familyRows(lastSheet()).isEmpty());
}

TEST_F(Sheet, PickingAFatherStoresAtOnceAndSonsOfAWomanGetHerAsMother) {
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET WEBNAME='Papa' WHERE [KEY]=1"));
    openPerson(6);
    kivPersonenEigenschaften* sheet = lastSheet();
    sheet->selectTab(4);
    ScriptedAnswerer answers;
    // Runs while the picker is open and the click on cmdVKEYSeek below has not returned yet. It
    // does what the user would do: find the row, mark it, press OK.
    answers.then([](QDialog* dialog) {
        auto* picker = qobject_cast<kivReferenzPersonenliste*>(dialog);
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Den Vater auswählen..."));
        const int keyField = picker->datListe->fieldIndex(QStringLiteral("KEY"));
        // The row is found by its key, not by position, so the order of the list does not matter.
        // The bookmark carries the hit from the recordset over to the grid.
        for (int row = 0; row < picker->rowCount(); ++row)
            if (CLngErrorless(picker->datListe->value(row, keyField)) == 1)
                picker->dbgListe->setCurrentBookmark(picker->datListe->bookmark(row));
        picker->cmdOK->click();
        return 1;
    });
    sheet->cmdVKEYSeek->click();
    // Read from the table although "Übernehmen" was never clicked. The picked father is stored at
    // once and leaves no change behind, so the button stays off.
    EXPECT_EQ(parents(6), QStringLiteral("1/"));
    EXPECT_EQ(sheet->fldVATER->text(), QStringLiteral("Papa"));
    EXPECT_FALSE(sheet->cmdApply->isEnabled());
    // The first word is the relationship, the second the search term of person 1, which happens to
    // be the same.
    EXPECT_EQ(familyRows(sheet), QStringList({"Vater Vater"}));

    // Sex "Frau" (key from the value list) makes the sheet's person the mother of a new son.
    sheet->fldGESCHLECHT->setCurrentIndex(sheet->fldGESCHLECHT->findText(QStringLiteral("Frau")));
    ASSERT_EQ(sheet->fldGESCHLECHT->currentText(), QStringLiteral("Frau"));
    // No "Übernehmen" is clicked after the choice of "Frau", and person 6 still becomes the
    // mother. The new son gets 6 as mother, no father, and "Mann" as sex.
    sheet->cmdSohnNeu->click();
    kivPersonenEigenschaften* son = lastSheet();
    ASSERT_NE(son, sheet);
    EXPECT_EQ(son->windowTitle(), QStringLiteral("Anlegen eines Sohnes"));
    EXPECT_EQ(son->fldMKEY->text(), QStringLiteral("6"));
    EXPECT_EQ(son->fldVKEY->text(), QString());
    EXPECT_EQ(son->fldGESCHLECHT->currentText(), QStringLiteral("Mann"));
}

TEST_F(Sheet, OneDroppedFileOpensTheDocumentDialogAndTwoDoNothing) {
    FixedDateTimeSource clock(QDateTime(QDate(2026, 12, 13), QTime(9, 15, 2)));
    openPerson(5);
    kivPersonenEigenschaften* sheet = lastSheet();
    sheet->selectTab(5);
    EXPECT_EQ(sheet->dbgDokumente->rowCount(), 1);
    const QString first = QDir(kivra::dataFolder).filePath(QStringLiteral("a.txt"));
    const QString second = QDir(kivra::dataFolder).filePath(QStringLiteral("b.txt"));
    // The files must really exist, as the sheet tells a file from a folder: the folder dropped at
    // the end opens nothing.
    for (const QString& path : {first, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        // A drop reaches the widget that took the drag's entry.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Entry 4 counted from 0 is the page of the documents, the one selected above with
        // selectTab(5).
        QCoreApplication::sendEvent(sheet->tabControl[4], &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sheet->tabControl[4], &event);
    };
    {
        // The dropped file is listed: giving it up is asked first.
        ScriptedAnswerer answers;
        // The first entry rejects the document dialog, the second says Yes to the question that
        // follows, since the dropped file is already on the dialog's list.
        answers.reject().answer(6);
        drop({QUrl::fromLocalFile(first)});
        ASSERT_EQ(answers.seen().size(), 2);
        EXPECT_EQ(answers.seen().at(0).className, QStringLiteral("kivra::comDokumentEigenschaften"));
        EXPECT_TRUE(
            answers.seen().at(1).text.startsWith(QStringLiteral("Damit werden alle zugeordneten Dokumente")));
    }
    // Stays in force for both drops after it: two files at once and a folder bring up neither
    // dialog nor message.
    ScriptedAnswerer none;
    drop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    drop({QUrl::fromLocalFile(kivra::dataFolder)});
    EXPECT_TRUE(none.seen().isEmpty());
}

TEST_F(Sheet, ProfessionIsLimitedToItsColumnAndOfferedToItsListOnceAfterTyping) {
    // autoBerufActive is a global and outlives the test, so the old value is put back at the end.
    const bool wasOn = autoBerufActive;
    autoBerufActive = true;
    // Written before the sheet opens, so that the profession is loaded and not typed. Only typing
    // may lead to the question.
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET BERUF='Schmied' WHERE [KEY]=5"));
    openPerson(5);
    kivPersonenEigenschaften* sheet = lastSheet();
    ScriptedAnswerer none;
    // Passing through a loaded profession that is not in the list asks nothing.
    leave(sheet->fldBERUF);
    EXPECT_TRUE(none.seen().isEmpty());
    // The limit is read from the column itself, so the test follows a change of its length.
    const int size =
        mandantDatabase->OpenRecordset(QStringLiteral("SELECT BERUF FROM PERSONEN"), dao::dbOpenSnapshot)
            ->Fields(0)
            .Size();
    sheet->fldBERUF->setEditText(QString(size, QLatin1Char('x')));
    // One character too many: the entry is not cut but refused, and the x text that just fits
    // stays.
    sheet->fldBERUF->setEditText(QString(size + 1, QLatin1Char('y')));
    EXPECT_EQ(sheet->fldBERUF->currentText(), QString(size, QLatin1Char('x')));

    sheet->fldBERUF->setEditText(QStringLiteral("Glockengießer"));
    {
        ScriptedAnswerer answers;
        answers.answer(7);
        leave(sheet->fldBERUF);
        // Only one answer is prepared. A text already asked about is not asked about again on the
        // next leaving, even though the answer was No.
        leave(sheet->fldBERUF);
        EXPECT_EQ(answers.texts(),
                  QStringList(
                      QStringLiteral("Dieser Datensatz ist noch nicht in der Referenztabelle! Übernehmen?")));
    }
    // No keeps the profession out of the reference list.
    EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM VORLAGEN WHERE VORLAGE='Glockengießer'"), globalDatabase),
              0);
    autoBerufActive = wasOn;
}

// A question that comes while the mouse is pressed on "Übernehmen" takes the click away; the
// question about a typed profession comes from the store the click starts, and the store goes on.
TEST_F(Sheet, ATypedProfessionAcceptedOnTheWayToApplyIsStoredByThatOneClick) {
    const bool wasOn = autoBerufActive;
    autoBerufActive = true;
    openPerson(5);
    kivPersonenEigenschaften* sheet = lastSheet();
    QWidget* window = sheet->window();
    window->activateWindow();
    // Real focus changes need an active window, and here the press on the button has to take the
    // focus from the profession field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    sheet->fldBERUF->setFocus(Qt::TabFocusReason);
    sheet->fldBERUF->setEditText(QStringLiteral("Glockengießer"));
    ASSERT_TRUE(sheet->cmdApply->isEnabled());
    // Notes the press on the button. The answer below copies it at the moment the question
    // appears, which tells whether the question came before the press or after it.
    bool pressed = false;
    QObject::connect(sheet->cmdApply, &QPushButton::pressed, sheet, [&pressed] { pressed = true; });
    bool pressedBeforeTheQuestion = false;
    {
        ScriptedAnswerer answers;
        answers.then([&](QDialog* box) {
            pressedBeforeTheQuestion = pressed;
            // Clicks the box's own button, so the box closes as it would for a user; the returned
            // value names the same answer.
            static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
            return static_cast<int>(QMessageBox::Yes);
        });
        // A single click: press, question, entry in the list and store all have to come out of it,
        // without a second one.
        QTest::mouseClick(sheet->cmdApply, Qt::LeftButton);
        EXPECT_EQ(answers.texts(),
                  QStringList(
                      QStringLiteral("Dieser Datensatz ist noch nicht in der Referenztabelle! Übernehmen?")));
    }
    EXPECT_TRUE(pressedBeforeTheQuestion);
    // Yes puts the profession into the reference list, and the store that raised the question goes
    // on to write it to person 5 as well.
    EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM VORLAGEN WHERE VORLAGE='Glockengießer'"), globalDatabase),
              1);
    EXPECT_EQ(column(5, "BERUF"), QStringLiteral("Glockengießer"));
    EXPECT_FALSE(sheet->cmdApply->isEnabled());
    autoBerufActive = wasOn;
}

TEST_F(Sheet, DocumentsAreOrderedByTheClickedColumnOnlyWhenItIsAColumnOfTheTable) {
    // Document 4 has the same number 5 but another KEYTYPE, so it belongs to something else. The
    // list must filter by both columns and leave x.odt out.
    mandantDatabase->Execute(
        QStringLiteral("INSERT INTO DOKUMENTE (DKEY, FILENAME, KEYTYPE, [KEY]) VALUES "
                       "(2, 'a.odt', 'KEY', 5), (3, 'c.odt', 'KEY', 5), (4, 'x.odt', 'SATZ', 5)"),
        dao::dbFailOnError);
    openPerson(5);
    kivPersonenEigenschaften* sheet = lastSheet();
    sheet->selectTab(5);
    // Column 1 of the grid, counted from 0, holds the file name.
    const auto files = [sheet] {
        QStringList names;
        for (int r = 0; r < sheet->dbgDokumente->rowCount(); ++r)
            names << sheet->dbgDokumente->cellText(r, 1);
        return names;
    };
    // The first click on a column sorts upwards, the next one on the same column downwards.
    // brief.odt is the fixture's own document of person 5.
    sheet->dbgDokumente->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(files(), QStringList({"a.odt", "brief.odt", "c.odt"}));
    sheet->dbgDokumente->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(files(), QStringList({"c.odt", "brief.odt", "a.odt"}));
    sheet->cmdCancel->click();
    QCoreApplication::processEvents();
    // Closing stores the sorting: the column as its number counted from 0, and a direction that is
    // no longer ascending after the second click.
    EXPECT_EQ(setting(QStringLiteral("PersonenEigenschaften"), QStringLiteral("DokumenteSortCol")),
              QStringLiteral("1"));
    EXPECT_FALSE(CBoolErrorless(
        Variant(setting(QStringLiteral("PersonenEigenschaften"), QStringLiteral("DokumenteSortAsc")))));

    // A stored layout whose column names no column of the table orders nothing and fails nothing.
    save(QStringLiteral("PersonenEigenschaften"), QStringLiteral("DokumenteColumn02"),
         QStringLiteral("Datei|FILENAME; DROP TABLE X|Text|3000"));
    save(QStringLiteral("PersonenEigenschaften"), QStringLiteral("DokumenteSortCol"), QStringLiteral("1"));
    openPerson(5);
    // The three documents of person 5 are all listed: the sorting is dropped, not the list.
    EXPECT_EQ(lastSheet()->dbgDokumente->rowCount(), 3);
}
