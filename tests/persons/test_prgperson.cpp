// Opening, announcing, choosing and deleting persons in the running program.

#include "PersonFixture.h"
#include "support/LogCapture.h"
#include "support/RunningTicks.h"
#include "support/ScriptedAnswerer.h"

#include "common/comBusyCancelScope.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "persons/kivPersonenEigenschaften.h"
#include "persons/prgPerson.h"
#include "platform/dao/Dao.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <sqlite3.h>

using namespace kivra;
using namespace kivra::test;

namespace {

using Persons = PersonFixture;

// The order is that of loadedForms(), and the tests count on it being the order of opening: at(0)
// is the sheet opened first. Forms of another class give a null cast and are left out.
QList<kivPersonenEigenschaften*> sheets() {
    QList<kivPersonenEigenschaften*> found;
    for (QWidget* form : loadedForms())
        if (auto* sheet = qobject_cast<kivPersonenEigenschaften*>(form)) found.append(sheet);
    return found;
}

// %1 takes the search term of a stored person, as in 'Mutter'. For a person not stored yet it
// takes the caption, as in 'Anlegen einer Tochter'.
const QString stillOpen =
    QStringLiteral("Eigenschaften von '%1' sind noch geöffnet! Bitte schließen Sie das Fenster!");
// Begins with its own line break, so it is simply appended to a question. When no remaining person
// loses a parent, the question must come without it.
const QString linkLine =
    QStringLiteral("\r\nBei %1 Person(en) wird dabei die Angabe von Vater bzw. Mutter entfernt.");
const QString firstMarked =
    QStringLiteral("Sind Sie sicher, alle markierten Datensätze unwiederbringlich zu löschen?");

QString secondMarked(int n) {
    return QStringLiteral(
               "Es handelt sich dabei um %1 Datensätze INKLUSIVE aller sonstigen anhängenden Daten!!! "
               "Sicher???")
        .arg(n);
}

// A trigger refuses to delete the person, as a locked row or a refusing engine would.
void blockDeletionOf(int key) {
    // A second connection, opened past the program's own handle. The trigger becomes part of the
    // database file, so it still holds for the program after this connection is closed. An ASSERT
    // in here leaves only the helper, not the calling test.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((kivra::dataFolder + QStringLiteral("kivra.mdb")).toUtf8().constData(), &db),
              SQLITE_OK);
    // KEY is a word of SQL, hence the quotes around it. The WHEN clause limits the refusal to one
    // row: deleting the other persons still works, so a deletion can fail halfway.
    const QByteArray sql =
        QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON PERSONEN WHEN OLD.\"KEY\" = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END")
            .arg(key)
            .toUtf8();
    // EXPECT instead of ASSERT, so that the connection is closed on failure too. The error text
    // belongs to the connection and must be read before sqlite3_close.
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

} // namespace

// Three calls for two persons leave two sheets, because the second call for person 2 finds the
// open one. New persons have no key to be found by, so each newPerson adds a sheet: 2 + 2 = 4.
TEST_F(Persons, OpenPersonReusesTheSheetOfThePersonAndNewPersonAlwaysOpensAnother) {
    openPerson(2);
    openPerson(3);
    openPerson(2);
    ASSERT_EQ(sheets().size(), 2);
    kivPersonenEigenschaften* child = sheets().at(0);
    EXPECT_EQ(child->property("key").toInt(), 2);
    // A child window of the main window, and the one in front after the second call.
    auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    // The sheet is the content of an MDI sub window, so being in front is a matter of the parent.
    // Person 3 was opened after person 2, so only the repeated call can have brought this one
    // forward.
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->mdiArea()->activeSubWindow(), sub);
    // Father first, then mother; 0 stands for a parent not given, as the empty new sheet below
    // shows.
    EXPECT_EQ(child->parentKeys(), QList<qint32>({1, 4}));

    newPerson(0, 0, QString());
    newPerson(1, 4, QStringLiteral("Mann"));
    ASSERT_EQ(sheets().size(), 4);
    EXPECT_EQ(sheets().at(2)->key, 0);
    EXPECT_EQ(sheets().at(2)->parentKeys(), QList<qint32>({0, 0}));
    EXPECT_EQ(sheets().at(3)->parentKeys(), QList<qint32>({1, 4}));
    // The hourglass is gone again.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The listener built with true stands between the two others, so last hearing both keys shows that
// the round goes on behind it. Two windows of the same name both hear: the announcement does not
// stop at the first match.
TEST_F(Persons, NotifyKeyChangedReachesEveryWindowThatListensAndSkipsTheOthersSilently) {
    KeyListener first(QStringLiteral("kivPersonenliste"));
    TestChild deaf(QStringLiteral("kivStartMenue"));
    KeyListener failing(QStringLiteral("kivReferenzPersonenliste"), true);
    KeyListener last(QStringLiteral("kivPersonenliste"));
    notifyKeyChanged(7);
    // Key 0 goes out like any other key. Deleting marked persons announces it in place of the
    // single keys.
    notifyKeyChanged(0);
    EXPECT_EQ(first.heard, QList<int>({7, 0}));
    EXPECT_EQ(last.heard, QList<int>({7, 0}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Persons, DeletingOnePersonAsksClearsTheLinksToItAndAnnouncesIt) {
    KeyListener list(QStringLiteral("kivPersonenliste"));
    // Persons 2 and 3 have person 1 as father, so the question counts two links.
    const QString question = QStringLiteral("Die Person 'Vater' wirklich löschen?") + linkLine.arg(2);
    {
        ScriptedAnswerer answers;
        // The answers are numbered as in a MsgBox: 7 is No, 6 is Yes, 1 is OK.
        answers.answer(7);
        deletePerson(1, true);
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen().at(0).text, question);
        // No is the default, so Return pressed too quickly deletes nothing.
        EXPECT_EQ(answers.seen().at(0).defaultAnswer, 7);
        EXPECT_TRUE(exists(1));
        EXPECT_TRUE(list.heard.isEmpty());
    }
    {
        ScriptedAnswerer answers;
        answers.answer(6);
        deletePerson(1, true);
        EXPECT_EQ(answers.texts(), QStringList({question}));
    }
    EXPECT_FALSE(exists(1));
    // Only the link to the deleted person is cleared. Person 2 goes from 1/4 to /4 and keeps the
    // mother, person 3 goes from 1/ to no parent at all.
    EXPECT_EQ(parents(2), QStringLiteral("/4"));
    EXPECT_EQ(parents(3), QStringLiteral("/"));
    EXPECT_EQ(list.heard, QList<int>({1}));

    // Without links the question stays as it is; a key without a row deletes nothing and is
    // still announced.
    for (const auto& [key, term] : {std::pair{3, "Kind2"}, std::pair{99, ""}}) {
        // Nobody names person 3 as a parent, so the line about links is missing. Key 99 finds no
        // search term and the question shows an empty name between the quotes.
        ScriptedAnswerer answers;
        answers.answer(6);
        deletePerson(key, true);
        EXPECT_EQ(answers.texts(),
                  QStringList({QStringLiteral("Die Person '%1' wirklich löschen?").arg(term)}));
    }
    EXPECT_FALSE(exists(3));
    // The listener lives through the whole test, so the list adds up: one entry for each confirmed
    // deletion, none for the one declined at the start.
    EXPECT_EQ(list.heard, QList<int>({1, 3, 99}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Persons, OpenSheetsAndDocumentsStopTheDeletionBeforeAnythingIsWritten) {
    KeyListener list(QStringLiteral("kivPersonenliste"));
    const struct {
        const char* what;
        // Brings about the state that must stop the deletion of key. The last case needs nothing
        // opened, since the document of person 5 is already in the fixture.
        std::function<void()> open;
        int key;
        QString message;
    } cases[] = {
        {"own sheet", [] { openPerson(4); }, 4, stillOpen.arg(QStringLiteral("Mutter"))},
        {"a child's sheet", [] { openPerson(2); }, 1, stillOpen.arg(QStringLiteral("Kind"))},
        {"a new child's sheet", [] { newPerson(0, 4, QStringLiteral("Frau")); }, 4,
         stillOpen.arg(QStringLiteral("Anlegen einer Tochter"))},
        {"documents", [] {}, 5,
         QStringLiteral(
             "Zu der Person 'Muster' gibt es noch 1 Dokument(e)! Bitte löschen Sie diese oder ordnen "
             "Sie sie einer anderen Person zu.")},
    };
    for (const auto& c : cases) {
        // Runs before the answerer is set up, so that seen() holds the boxes of the deletion
        // alone.
        c.open();
        ScriptedAnswerer answers;
        answers.answer(1);
        // With false no confirming question comes, and the refusal is the single box to answer.
        deletePerson(c.key, false);
        ASSERT_EQ(answers.seen().size(), 1) << c.what;
        EXPECT_EQ(answers.seen().at(0).text, c.message) << c.what;
        EXPECT_EQ(answers.seen().at(0).icon, int(QMessageBox::Information)) << c.what;
        EXPECT_TRUE(exists(c.key)) << c.what;
        // Deleting the sub window takes the sheet with it. A sheet left over would spoil a later
        // case: the sheet of person 4 from the first one would stop the third, with 'Mutter' in
        // the message instead of the daughter's caption.
        for (QWidget* sheet : sheets())
            delete sheet->parentWidget();
    }
    // The links of person 2 are whole after the refused deletions of both parents, so the checks
    // come before any link is cleared.
    EXPECT_EQ(parents(2), QStringLiteral("1/4"));
    EXPECT_EQ(count(QStringLiteral("SELECT DKEY FROM DOKUMENTE")), 1);
    EXPECT_TRUE(list.heard.isEmpty());
}

TEST_F(Persons, DeletingMarkedPersonsAsksTwiceAndDeletesAllOrNone) {
    KeyListener list(QStringLiteral("kivPersonenliste"));
    {
        // No to the second question deletes nothing; the persons left without a parent are counted
        // once, the deleted ones not at all.
        ScriptedAnswerer answers;
        // Of the marked persons 1, 4 and 2, the first two are parents of 2 and 3. Person 2 goes as
        // well and does not count, which leaves person 3 and a link count of 1.
        answers.answer(6).answer(7);
        deleteMarkedPersons({1, 4, 2}, true);
        EXPECT_EQ(answers.texts(), QStringList({firstMarked, secondMarked(3) + linkLine.arg(1)}));
        EXPECT_EQ(answers.seen().at(1).defaultAnswer, 7);
    }
    {
        // An open sheet among them names the person; nothing is deleted.
        openPerson(4);
        ScriptedAnswerer answers;
        answers.answer(1);
        deleteMarkedPersons({1, 4}, false);
        EXPECT_EQ(answers.texts(), QStringList({stillOpen.arg(QStringLiteral("Mutter"))}));
        for (QWidget* sheet : sheets())
            delete sheet->parentWidget();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT [KEY] FROM PERSONEN")), 6);
    EXPECT_TRUE(list.heard.isEmpty());

    {
        ScriptedAnswerer answers;
        // Both children of person 1 are marked too, so nobody remaining loses a parent and the
        // second question has no line about links.
        answers.answer(6).answer(6);
        deleteMarkedPersons({1, 2, 3}, true);
        EXPECT_EQ(answers.texts(), QStringList({firstMarked, secondMarked(3)}));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT [KEY] FROM PERSONEN")), 3);
    // Three persons deleted, one announcement: listeners get a single 0 instead of a key for each
    // person.
    EXPECT_EQ(list.heard, QList<int>({0}));
}

// The deletion of a person with thousands of children is a command Escape stops: nothing is
// deleted, every child keeps the father, and nobody hears of a change.
TEST_F(Persons, EscapeStopsTheDeletionOfAPersonWithManyChildren) {
    {
        // One transaction around the 3000 inserts. It is committed and closed before the deletion
        // starts, which needs a transaction of its own to roll back.
        dao::WriteTransaction many;
        for (int key = 100; key < 3100; ++key)
            addPerson(key, QStringLiteral("Kind%1").arg(key), 1);
        many.commit();
    }
    // The 3000 new children and the fixture's persons 2 and 3. The number is read before the
    // command and compared with afterwards.
    const int children = count(QStringLiteral("SELECT [KEY] FROM PERSONEN WHERE VKEY = 1"));
    KeyListener list(QStringLiteral("kivPersonenliste"));
    // Takes the Escape key. The question box is closed by the time the posted event is delivered,
    // so the event needs a receiver that outlives it.
    QDialog behind;
    behind.show();
    ScriptedAnswerer answers;
    answers
        .then([&behind](QDialog*) {
            // Yes, then Escape: the command's first turn past the wait takes it.
            QCoreApplication::postEvent(&behind,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            return 6;
        })
        .answer(1);
    {
        RunningTicks ticks(comBusyCancelScope::escapeAfterMs);
        deletePerson(1, true);
    }
    // Both prepared answers were used: the Yes to the question and the OK to the message about the
    // stop.
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_EQ(answers.texts().last(),
              QStringLiteral("Das Löschen wurde abgebrochen. Es wurde nichts gelöscht."));
    EXPECT_TRUE(exists(1));
    EXPECT_EQ(count(QStringLiteral("SELECT [KEY] FROM PERSONEN WHERE VKEY = 1")), children);
    EXPECT_TRUE(list.heard.isEmpty());
}

// The persons sharing a key are looked up inside the running command (the keys of a million
// marks): a stop taken there, in the look-up's statement or in a turn of its walk over the keys,
// refuses the command without a box. The walk's stop went unheard and the command went on; the
// statement's was called a read error.
TEST_F(Persons, AStopWhileSharedKeysAreLookedUpRefusesTheCommandWithoutABox) {
    QList<qint32> keys;
    {
        dao::WriteTransaction many;
        for (int key = 100; key < 3100; ++key) {
            addPerson(key, QStringLiteral("P%1").arg(key));
            keys << key;
        }
        many.commit();
    }
    // Kind2 holds Kind's key, as another tool stored it: the walk runs, none of the keys is shared.
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET [KEY] = 2 WHERE SUCHCODE = 'Kind2'"),
                             dao::dbFailOnError);
    // The counter-check without a stop: the same keys are not refused. A refusal in the cases
    // below can therefore only come from the stop.
    ASSERT_FALSE(refusedForSharedKeys(keys));
    QDialog behind;
    behind.show();
    const struct {
        const char* where;
        bool inStatement;
    } cases[] = {
        {"in the statement", true},
        {"in a turn of the walk", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // No answer is prepared, because any box at all would be a failure; its text would show up
        // in texts().
        ScriptedAnswerer answers;
        bool refused = false;
        bool canceled = false;
        {
            RunningTicks ticks(comBusyCancelScope::escapeAfterMs);
            // Stands for the running command the look-up is part of. The stop is noted here, so
            // canceled() has to be asked before the block ends.
            comBusyCancelScope running;
            if (c.inStatement) {
                // The stop is already there when the look-up begins, so its first statement meets
                // it.
                comBusyCancelScope::stopRunningCommand();
            } else {
                // The Escape waits for the walk's first turn, which takes it.
                comTurnByClock::stepWatch() = [&behind](int) {
                    QCoreApplication::postEvent(
                        &behind, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                };
            }
            refused = refusedForSharedKeys(keys);
            // The hook is static and its function refers to the local dialog, so it is emptied
            // before the dialog goes.
            comTurnByClock::stepWatch() = {};
            canceled = running.canceled();
        }
        EXPECT_TRUE(canceled);
        EXPECT_TRUE(refused);
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(Persons, AFailingDeletionRollsEverythingBackAndSaysSoInAPlainBoxOnly) {
    KeyListener list(QStringLiteral("kivPersonenliste"));
    // Person 2 is in the middle of the three marked ones. Anything already done for person 1, the
    // cleared links included, has to be taken back.
    blockDeletionOf(2);
    LogCapture log(LogCapture::GeneralOnly);
    ScriptedAnswerer answers;
    answers.answer(1);
    deleteMarkedPersons({1, 2, 3}, false);
    ASSERT_EQ(answers.seen().size(), 1);
    const ModalSeen& box = answers.seen().at(0);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Fehler beim Löschen: '"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("gesperrt"))) << box.text.toStdString();
    // No icon, unlike the refusals for open sheets and documents, which carry the information
    // icon.
    EXPECT_EQ(box.icon, int(QMessageBox::NoIcon));
    EXPECT_EQ(box.answers, QList<int>({1}));
    EXPECT_EQ(box.title, QStringLiteral("Kivra 2.2.0"));
    EXPECT_TRUE(log.generalContaining(QStringLiteral("Fehler beim Löschen")).isEmpty());

    EXPECT_EQ(count(QStringLiteral("SELECT [KEY] FROM PERSONEN")), 6);
    EXPECT_EQ(parents(2), QStringLiteral("1/4"));
    // Person 3 still has its father, although its link would be cleared by the deletion of person
    // 1.
    EXPECT_EQ(parents(3), QStringLiteral("1/"));
    EXPECT_TRUE(list.heard.isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Person 99 has no row and adds nothing. The second call for person 5 adds nothing either: the
// size stays at one entry per column, not twice that.
TEST_F(Persons, AddPersonToTemplateAppendsTheFieldsOncePerTable) {
    QList<TemplateVariable> variables;
    addPersonToTemplate(variables, 99);
    EXPECT_TRUE(variables.isEmpty());
    addPersonToTemplate(variables, 5);
    addPersonToTemplate(variables, 5);
    // The expected number comes from the table itself, so a new column in PERSONEN does not break
    // the test.
    const int fields = mandantDatabase->OpenRecordset(QStringLiteral("PERSONEN"))->FieldCount();
    ASSERT_EQ(variables.size(), fields);
    // A variable's name is the table name followed by the column name, in the order of the
    // columns: KEY becomes PERSONENKEY, SUCHCODE becomes PERSONENSUCHCODE.
    EXPECT_EQ(variables.at(0).name, QStringLiteral("PERSONENKEY"));
    EXPECT_EQ(variables.at(0).value, QStringLiteral("5"));
    EXPECT_EQ(variables.at(1).name, QStringLiteral("PERSONENSUCHCODE"));
    EXPECT_EQ(variables.at(1).value, QStringLiteral("Muster"));
}
