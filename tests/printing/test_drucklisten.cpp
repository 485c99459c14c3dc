// Print lists: the list dialog to choose and manage them, the property dialog and its two field
// groups with their default headings and sizes.

#include "PrintFixture.h"
#include "support/DbFixture.h"
#include "support/ScriptedAnswerer.h"
#include "support/Widgets.h"

#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFormMembers.h"
#include "common/comModal.h"
#include "common/comRegistry.h"
#include "platform/dao/Dao.h"
#include "printing/comDrucklisten.h"
#include "printing/comDrucklistenDialog.h"
#include "printing/comDrucklistenEigenschaften.h"
#include "printing/comDrucklistenFelder.h"
#include "printing/comDrucklistenPflege.h"
#include "shell/prgGlobal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>

using namespace kivra;
using namespace kivra::test;

namespace {

// The delivered print list would join every listing: these cases bring their own lists.
class Drucklisten : public PrintFixture {
protected:
    // The base SetUp has to run first, since mandantDatabase is used right after it. Emptying the
    // table lets the tests compare complete listings and row counts, and it makes the first key
    // handed out to a new list predictable: 1000.
    void SetUp() override {
        PrintFixture::SetUp();
        mandantDatabase->Execute(QStringLiteral("DELETE FROM DRUCKLISTEN"));
    }
};

QTableView* grid(QDialog* d) {
    return child<QTableView>(d, "dbgListe");
}

// Without a current row the index is invalid and its data converts to an empty string, so a test
// sees "" rather than a crash.
QString currentName(QDialog* d) {
    return grid(d)->currentIndex().data().toString();
}

// Reads the model and not the painted rows, so rows scrolled out of view count as well. The model
// is fetched anew on each call, and the result therefore follows a reload of the dialog.
QStringList shownNames(QDialog* d) {
    QStringList names;
    for (int row = 0; row < grid(d)->model()->rowCount(); ++row)
        names.append(grid(d)->model()->index(row, 0).data().toString());
    return names;
}

// The row counts from 0 in the order currently shown, so the same number can mean another list
// after a change of display mode, an insert or a delete.
void setRow(QDialog* d, int row) {
    grid(d)->setCurrentIndex(grid(d)->model()->index(row, 0));
}

QStringList entries(QWidget* d, const char* name) {
    QStringList texts;
    auto* list = child<QListWidget>(d, name);
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// Gives the entries of the drop-down list. Text typed into an editable combo is not among them;
// the tests read that through currentText().
QStringList comboEntries(QWidget* d, const char* name) {
    QStringList texts;
    auto* combo = child<QComboBox>(d, name);
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

// Writes a list directly, without any dialog. The field, heading and size columns are parallel
// texts split by "|": entry 1 is NAME, "Name", 20 and entry 2 is VORNAME, "Vorname", 15. The key
// matters to the tests: 5 and 6 are shown as delivered lists, 1200 and above as own ones.
void addList(int key, const QString& name, const QString& category) {
    globalDatabase->Execute(
        QStringLiteral(
            "INSERT INTO DRUCKLISTEN (LSTKEY, NAME, CATEGORY, TABELLE1, felder1, header1, format1, "
            "SUMMEN, PRINTDEF) VALUES (?, ?, ?, 'PERSONEN', 'NAME|VORNAME', 'Name|Vorname', '20|15', "
            "True, 3)"),
        {Variant(key), Variant(name), Variant(category)}, dao::dbFailOnError);
}

// Reads one stored value with a fresh snapshot, so it sees what the dialogs have written. Three
// outcomes stay distinguishable: "-" for no such row, "<Null>" for a Null, and the text itself,
// which may be empty.
QString column(int key, const QString& name) {
    dao::RecordsetPtr rs = globalDatabase->OpenRecordset(
        QStringLiteral("SELECT * FROM DRUCKLISTEN WHERE LSTKEY=") + QString::number(key),
        dao::dbOpenSnapshot);
    if (rs->isEOF()) return QStringLiteral("-");
    const Variant v = rs->value(name);
    return v.isNull() ? QStringLiteral("<Null>") : v.toString();
}

// Chooses the entry of a combo as the user does from its list.
void choose(QWidget* d, const char* combo, const QString& text) {
    auto* cb = child<QComboBox>(d, combo);
    const int index = cb->findText(text);
    // A failed ASSERT leaves only this helper, and it needs a function returning void. The calling
    // step runs on, so a missing entry shows up as this failure followed by others.
    ASSERT_GE(index, 0) << text.toStdString();
    cb->setCurrentIndex(index);
}

// Goes through the current item and the button, as a user would. The field stays in the list of
// available fields afterwards, so the same one can be added twice.
void addField(QWidget* d, const char* list, const char* button, const QString& field) {
    auto* available = child<QListWidget>(d, list);
    const QList<QListWidgetItem*> found = available->findItems(field, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << field.toStdString();
    available->setCurrentItem(found.first());
    child<QPushButton>(d, button)->click();
}

// Answers an input box with the text.
ScriptedAnswerer::Step typeInto(const QString& text) {
    // The text is captured by value because the step runs later, when the caller's temporary
    // string is gone.
    return [text](QDialog* d) {
        auto* input = qobject_cast<QInputDialog*>(d);
        // EXPECT with the check below instead of ASSERT, which cannot return from a lambda that
        // has a result. The dialog is accepted even when it is not an input box, so that its modal
        // loop ends.
        EXPECT_NE(input, nullptr);
        if (input) input->setTextValue(text);
        d->accept();
        return d->result();
    };
}

const QString deliveredNote = QStringLiteral(
    "Diese Druckliste wird im Produkt mitgeliefert. Eine Änderung oder Löschung wirkt sich also nur "
    "bis zum nächsten Update aus. Empfehlung: teilen Sie uns Ihren Änderungswunsch mit oder "
    "erstellen Sie eine eigene Druckliste!");

} // namespace

// The category is passed in and out: empty on entry it means lists of every category, and on a
// choice it receives the category of the chosen row.
TEST_F(Drucklisten, AnEmptyCategoryOffersOnlyChoosingAndReturnsTheListsCategory) {
    addList(5, QStringLiteral("Geburtstage"), QStringLiteral("Person"));
    addList(1200, QStringLiteral("Adressen"), QStringLiteral("Person"));
    addList(1300, QStringLiteral("Alle"), QStringLiteral("Dokument"));
    addList(999, QStringLiteral("Grenzfall"), QStringLiteral("Person"));
    ScriptedAnswerer answers;
    // Steps are queued before the call that opens the dialog, because that call does not return
    // until the dialog is closed. The step then runs inside the open dialog.
    answers.then([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Druckliste wählen..."));
        EXPECT_TRUE(child<QRadioButton>(d, "optAnzeige(2)")->isChecked());
        // Ordered by category, then name.
        EXPECT_EQ(shownNames(d), (QStringList{QStringLiteral("Alle"), QStringLiteral("Adressen"),
                                              QStringLiteral("Geburtstage"), QStringLiteral("Grenzfall")}));
        for (const char* name : {"cmdNeu", "cmdAendern", "cmdLoeschen"}) {
            EXPECT_FALSE(child<QPushButton>(d, name)->isVisible()) << name;
            EXPECT_FALSE(child<QPushButton>(d, name)->isEnabled()) << name;
        }
        EXPECT_TRUE(child<QPushButton>(d, "cmdOK")->isVisible());
        EXPECT_EQ(child<QPushButton>(d, "cmdOK")->text(), QStringLiteral("Drucken"));
        // Insert and Delete act only through enabled buttons: nothing happens here.
        QTest::keyClick(grid(d), Qt::Key_Insert);
        QTest::keyClick(grid(d), Qt::Key_Delete);
        // Key 999 is neither own nor delivered.
        QTest::mouseClick(child<QRadioButton>(d, "optAnzeige(0)"), Qt::LeftButton);
        // Of the four keys 1300 and 1200 pass as own lists. "Alle" comes first because its
        // category Dokument sorts before Person.
        EXPECT_EQ(shownNames(d), (QStringList{QStringLiteral("Alle"), QStringLiteral("Adressen")}));
        QTest::mouseClick(child<QRadioButton>(d, "optAnzeige(1)"), Qt::LeftButton);
        EXPECT_EQ(shownNames(d), QStringList{QStringLiteral("Geburtstage")});
        // The frame's refresh of list dialogs reaches this one by its name.
        addList(6, QStringLiteral("Adressbuch"), QStringLiteral("Person"));
        refreshListDialog(QStringLiteral("comDrucklistenDialog"), "updateDruckliste",
                          &comFormRefresh::updateDruckliste);
        // The refresh keeps the chosen display mode: the new delivered key 6 appears next to 5,
        // while the own lists stay hidden.
        EXPECT_EQ(shownNames(d), (QStringList{QStringLiteral("Adressbuch"), QStringLiteral("Geburtstage")}));
        // Row 1 of these two is Geburtstage, hence the key 5 and the category Person expected
        // below.
        setRow(d, 1);
        clickButton(d, "cmdOK");
        return d->result();
    });
    QString category;
    EXPECT_EQ(selectDruckliste(category), 5);
    EXPECT_EQ(category, QStringLiteral("Person"));
    // Nothing pending means that each queued step found its dialog. Without this check a dialog
    // that failed to open could go unnoticed.
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_EQ(setting(QStringLiteral("Global"), QStringLiteral("AnzeigeDrucklisten")), QStringLiteral("1"));

    // The stored mode applies at the next opening; one that names no option shows everything.
    answers.then([](QDialog* d) {
        EXPECT_TRUE(child<QRadioButton>(d, "optAnzeige(1)")->isChecked());
        clickButton(d, "cmdCancel");
        return d->result();
    });
    category.clear();
    // Cancelling gives 0 and leaves the category as it was passed, here empty.
    EXPECT_EQ(selectDruckliste(category), 0);
    EXPECT_EQ(category, QString());
    save(QStringLiteral("Global"), QStringLiteral("AnzeigeDrucklisten"), QStringLiteral("7"));
    answers.then([](QDialog* d) {
        EXPECT_TRUE(child<QRadioButton>(d, "optAnzeige(2)")->isChecked());
        // The five are the four lists from the start plus key 6, added while the first dialog was
        // open. In order they are Alle, Adressbuch, Adressen, Geburtstage, Grenzfall, so row 2 is
        // Adressen with key 1200.
        EXPECT_EQ(shownNames(d).size(), 5);
        // A double click chooses.
        setRow(d, 2);
        // The signal is emitted directly, which spares working out the position of a cell in the
        // viewport.
        emit grid(d)->doubleClicked(grid(d)->currentIndex());
        return d->result();
    });
    EXPECT_EQ(selectDruckliste(category), 1200);
    // The stored 7 has been replaced by the mode actually in effect, although no option was
    // clicked in this round.
    EXPECT_EQ(setting(QStringLiteral("Global"), QStringLiteral("AnzeigeDrucklisten")), QStringLiteral("2"));
}

// Ändern records the key of the row it works on even if the property dialog is then cancelled, and
// the close box hands that key back. The keys set here are 1200, 5 and 1200 again.
TEST_F(Drucklisten, TheCloseBoxReturnsTheKeyLastSetByAendern) {
    addList(5, QStringLiteral("Geliefert"), QStringLiteral("Person"));
    addList(1200, QStringLiteral("Eigene"), QStringLiteral("Person"));
    addList(1300, QStringLiteral("Fremd"), QStringLiteral("Dokument"));
    ScriptedAnswerer answers;
    // Captured by reference because the step queues further steps on the same answerer while it is
    // running.
    answers.then([&](QDialog* d) {
        // With a category given, the list 1300 of category Dokument is left out and the buttons to
        // manage lists are visible.
        EXPECT_EQ(shownNames(d), (QStringList{QStringLiteral("Eigene"), QStringLiteral("Geliefert")}));
        EXPECT_TRUE(child<QPushButton>(d, "cmdNeu")->isVisible());
        // Must be queued before the click below: the click opens the property dialog modally and
        // returns only once that dialog is closed.
        answers.then([](QDialog* p) {
            EXPECT_EQ(p->windowTitle(), QStringLiteral("Druckliste bearbeiten..."));
            EXPECT_EQ(child<QLineEdit>(p, "fldAUSWAHL")->text(), QStringLiteral("Eigene"));
            clickButton(p, "cmdCancel");
            return p->result();
        });
        clickButton(d, "cmdAendern");
        // A delivered list: the note first, then its dialog all the same.
        setRow(d, 1);
        // The order in the queue is the order of the dialogs: this answer acknowledges the note,
        // the next step handles the property dialog.
        answers.answer(1);
        answers.then([](QDialog* p) {
            EXPECT_EQ(child<QLineEdit>(p, "fldAUSWAHL")->text(), QStringLiteral("Geliefert"));
            clickButton(p, "cmdCancel");
            return p->result();
        });
        clickButton(d, "cmdAendern");
        setRow(d, 0);
        answers.then([](QDialog* p) {
            clickButton(p, "cmdCancel");
            return p->result();
        });
        clickButton(d, "cmdAendern");
        d->close();
        return d->result();
    });
    QString category = QStringLiteral("Person");
    EXPECT_EQ(selectDruckliste(category), 1200);
    EXPECT_EQ(category, QStringLiteral("Person"));
    // The answerer records one entry per dialog in the order they open: 0 is the list dialog, 1
    // the first property dialog, 2 the note on the delivered list.
    EXPECT_EQ(answers.texts().value(2), deliveredNote);
    EXPECT_EQ(answers.seen().value(2).icon, static_cast<int>(QMessageBox::Information));

    // Without anything set, the close box gives 0.
    answers.then([](QDialog* d) {
        d->close();
        return d->result();
    });
    // The key does not survive from the dialog before: each call starts again from 0.
    EXPECT_EQ(selectDruckliste(category), 0);
}

// Neu asks whether to copy when a row is marked. Yes (6) opens the property dialog on a copy, No
// (7) opens it on an empty list of the dialog's category. Both paths are run in one dialog, so the
// keys 1000 and 1001 follow each other.
TEST_F(Drucklisten, NeuCopiesTheMarkedListOrOpensANewOne) {
    addList(5, QStringLiteral("Geburtstage"), QStringLiteral("Person"));
    ScriptedAnswerer answers;
    qint32 copyKey = 0;
    answers.then([&](QDialog* d) {
        answers.answer(6);
        answers.then([&](QDialog* p) {
            auto* name = child<QLineEdit>(p, "fldAUSWAHL");
            EXPECT_EQ(name->text(), QStringLiteral("- Kopie von \"Geburtstage\""));
            // The suggested name is fully selected, so that typing replaces it.
            EXPECT_EQ(name->selectedText(), name->text());
            // The copy shows the fields of the original.
            EXPECT_EQ(entries(p, "lstFelder"),
                      (QStringList{QStringLiteral("NAME"), QStringLiteral("VORNAME")}));
            name->setText(QStringLiteral("Meine Geburtstage"));
            clickButton(p, "cmdOK");
            return p->result();
        });
        clickButton(d, "cmdNeu");
        // The dialog was reloaded and keeps the copy's key as chosen.
        EXPECT_EQ(shownNames(d),
                  (QStringList{QStringLiteral("Geburtstage"), QStringLiteral("Meine Geburtstage")}));
        // getListkey belongs to the concrete dialog class, hence the cast. The key is generated
        // while storing, so it is read from the dialog here and compared with the returned one
        // later.
        copyKey = static_cast<comDrucklistenDialog*>(d)->getListkey();
        // No: a new list of the dialog's category.
        answers.answer(7);
        answers.then([](QDialog* p) {
            EXPECT_EQ(p->windowTitle(), QStringLiteral("Neue Druckliste..."));
            auto* name = child<QLineEdit>(p, "fldAUSWAHL");
            EXPECT_EQ(name->text(), QStringLiteral("Neue Druckliste \"Person\""));
            EXPECT_EQ(name->selectedText(), name->text());
            // The defaults of a new list: sums on, printer definition 1, and no table, filter or
            // fields. Storing it without touching anything but OK shows below how these reach the
            // table.
            EXPECT_TRUE(child<QCheckBox>(p, "chkSummen")->isChecked());
            EXPECT_EQ(child<QLineEdit>(p, "fldPrintDef")->text(), QStringLiteral("1"));
            EXPECT_EQ(child<QComboBox>(p, "cbFILTER")->currentText(), QString());
            EXPECT_EQ(child<QComboBox>(p, "cbTabelle")->currentText(), QString());
            EXPECT_TRUE(entries(p, "lstFieldList").isEmpty());
            clickButton(p, "cmdOK");
            return p->result();
        });
        clickButton(d, "cmdNeu");
        // One original, one copy and one new list.
        EXPECT_EQ(shownNames(d).size(), 3);
        d->close();
        return d->result();
    });
    QString category = QStringLiteral("Person");
    // copyKey is still 0 when this line begins and is set while the dialog runs. EXPECT_EQ holds
    // it by reference and so compares the new value. The result is the copy's 1000 although 1001
    // was created after it: a new empty list does not become the chosen one.
    EXPECT_EQ(selectDruckliste(category), copyKey);
    // With 5 as the highest existing key the copy gets 1000, in the range of the own lists, and
    // not 6.
    EXPECT_EQ(copyKey, 1000);
    EXPECT_EQ(
        answers.texts().value(1),
        QStringLiteral("Für die neue Druckliste die aktuell markierte Druckliste 'Geburtstage' kopieren?"));
    // No is the default button, so pressing Enter starts an empty list instead of a copy.
    EXPECT_EQ(answers.seen().value(1).defaultAnswer, 7);
    EXPECT_EQ(column(1000, QStringLiteral("NAME")), QStringLiteral("Meine Geburtstage"));
    EXPECT_EQ(column(1000, QStringLiteral("CATEGORY")), QStringLiteral("Person"));
    // The sizes were not touched in the dialog, so they can only come from the row that addList
    // wrote.
    EXPECT_EQ(column(1000, QStringLiteral("format1")), QStringLiteral("20|15"));
    // The new list without fields: no main table and empty texts; its category and printer 1.
    EXPECT_EQ(column(1001, QStringLiteral("NAME")), QStringLiteral("Neue Druckliste \"Person\""));
    EXPECT_EQ(column(1001, QStringLiteral("CATEGORY")), QStringLiteral("Person"));
    EXPECT_EQ(column(1001, QStringLiteral("PRINTDEF")), QStringLiteral("1"));
    EXPECT_EQ(column(1001, QStringLiteral("SUMMEN")), QStringLiteral("Wahr"));
    // The missing tables are stored as Null and the unused texts below as empty strings. Code
    // reading these columns meets both forms, which is why column() keeps them apart.
    for (const char* c : {"TABELLE1", "TABELLE2"})
        EXPECT_EQ(column(1001, QString::fromLatin1(c)), QStringLiteral("<Null>")) << c;
    for (const char* c : {"felder1", "header1", "format1", "felder2", "header2", "format2"})
        EXPECT_EQ(column(1001, QString::fromLatin1(c)), QString()) << c;
}

// The rows are A with key 5, B with 1200 and C with 1201. Deleting C and then A covers the end and
// the start of the list, with a refused deletion in between.
TEST_F(Drucklisten, DeletingAsksKeepsThePlaceAndShowsAFailure) {
    addList(5, QStringLiteral("A geliefert"), QStringLiteral("Person"));
    addList(1200, QStringLiteral("B eigene"), QStringLiteral("Person"));
    addList(1201, QStringLiteral("C eigene"), QStringLiteral("Person"));
    ScriptedAnswerer answers;
    answers.then([&](QDialog* d) {
        auto* dialog = static_cast<comDrucklistenDialog*>(d);
        // The last row deleted: the new last row is current.
        setRow(d, 2);
        answers.answer(6);
        clickButton(d, "cmdLoeschen");
        EXPECT_EQ(currentName(d), QStringLiteral("B eigene"));
        // Answered No: nothing is deleted.
        answers.answer(7);
        clickButton(d, "cmdLoeschen");
        EXPECT_EQ(shownNames(d).size(), 2);
        // A delivered list: the note, then the question.
        setRow(d, 0);
        // Two dialogs follow one click for a delivered list: the note is acknowledged first, then
        // the question is answered with Yes.
        answers.answer(1).answer(6);
        clickButton(d, "cmdLoeschen");
        // Row 0 stays current after its list is gone, and B has moved up into it.
        EXPECT_EQ(currentName(d), QStringLiteral("B eigene"));
        // Deleting does not set a key, so closing the dialog afterwards returns 0.
        EXPECT_EQ(dialog->getListkey(), 0);
        d->close();
        return d->result();
    });
    QString category = QStringLiteral("Person");
    EXPECT_EQ(selectDruckliste(category), 0);
    // Entry 0 is the list dialog. The question on C is 1, the one answered No is 2, and the
    // delivered list adds its note as 3 and its question as 4.
    EXPECT_EQ(answers.texts().value(1), QStringLiteral("Druckliste 'C eigene' wirklich löschen?"));
    EXPECT_EQ(answers.seen().value(1).defaultAnswer, 7);
    EXPECT_EQ(answers.texts().value(3), deliveredNote);
    EXPECT_EQ(answers.texts().value(4), QStringLiteral("Druckliste 'A geliefert' wirklich löschen?"));
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM DRUCKLISTEN")), 1);

    // A database that refuses the change: the error, and the row stays.
    globalDatabase->Execute(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON DRUCKLISTEN BEGIN "
                                           "SELECT RAISE(ABORT, 'gesperrt'); END"));
    answers.answer(1);
    // Called with false no question is asked, so the single queued answer goes to the error
    // message. It is the sixth dialog of this test, entry 5; a question would have made it seven.
    deleteDruckliste(1200, false);
    // ASSERT, since the checks below read entry 5.
    ASSERT_EQ(answers.texts().size(), 6);
    EXPECT_TRUE(answers.texts().value(5).startsWith(QStringLiteral("Fehler beim Löschen: '")))
        << answers.texts().value(5).toStdString();
    EXPECT_EQ(answers.seen().value(5).icon, static_cast<int>(QMessageBox::Critical));
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM DRUCKLISTEN")), 1);
}

TEST_F(Drucklisten, DefaultSizesFollowTheColumnType) {
    // One column for each type under test, and four text lengths around the points where the size
    // changes.
    makeTable(mandantDatabase, QStringLiteral("TYPEN"),
              {{"T4", dao::dbText, 4},
               {"T5", dao::dbText, 5},
               {"T6", dao::dbText, 6},
               {"T255", dao::dbText, 255},
               {"D", dao::dbDouble},
               {"J", dao::dbBoolean},
               {"L", dao::dbLong},
               {"I", dao::dbInteger},
               {"DT", dao::dbDate},
               {"C", dao::dbCurrency},
               {"M", dao::dbMemo},
               {"B", dao::dbByte}});
    // Text sizes do not simply grow with the length: 4 gives 5, but 5 and 6 both give 6, and 255
    // gives 50. Long and Integer share ">6". Memo and Byte have no size of their own and get the
    // same "15" as an unknown column.
    const struct {
        const char* table;
        const char* field;
        const char* size;
    } cases[] = {
        {"TYPEN", "T4", "5"},
        {"TYPEN", "T5", "6"},
        {"TYPEN", "T6", "6"},
        {"TYPEN", "T255", "50"},
        {"TYPEN", "D", ">9"},
        {"TYPEN", "J", "^4"},
        {"TYPEN", "L", ">6"},
        {"TYPEN", "I", ">6"},
        {"TYPEN", "DT", "12"},
        {"TYPEN", "C", ">10"},
        {"TYPEN", "M", "15"},
        {"TYPEN", "B", "15"},
        // The column name counts with its case; unknown tables and names give the default.
        {"TYPEN", "t4", "15"},
        {"TYPEN", "FEHLT", "15"},
        {"", "T4", "15"},
        {"GIBTSNICHT", "T4", "15"},
        {"BEZIEHUNGEN", "T4", "15"},
        {"TYPEN'; DROP TABLE TYPEN", "T4", "15"},
    };
    // The table and field names are added to the message because every case fails on the same
    // line.
    for (const auto& c : cases)
        EXPECT_EQ(defaultFieldSize(QString::fromLatin1(c.table), QString::fromLatin1(c.field)),
                  QString::fromLatin1(c.size))
            << c.table << "." << c.field;
    // The table name containing a DROP statement was treated as an unknown name, so TYPEN still
    // exists.
    EXPECT_TRUE(TableExists(mandantDatabase, QStringLiteral("TYPEN")));

    // What stands before the first dot is dropped, then each word gets a capital and the rest is
    // lowered. So "a.b.C" becomes "b.C" and then "B.c": a later dot stays and does not start a new
    // word, while the blank in "vor name" does.
    const struct {
        const char* field;
        const char* heading;
    } headings[] = {{"PERSONEN.NAME", "Name"},
                    {"GEBURTSTAG", "Geburtstag"},
                    {"a.b.C", "B.c"},
                    {"vor name", "Vor Name"},
                    {"", ""}};
    for (const auto& h : headings)
        EXPECT_EQ(defaultFieldHeading(QString::fromLatin1(h.field)), QString::fromLatin1(h.heading))
            << h.field;
}

// Runs a definition through its full cycle: fill in both field groups, store, compare the columns,
// reopen and compare the dialog. The property dialog is opened directly, so it is entry 0 of the
// recorded dialogs.
TEST_F(Drucklisten, AListOfPersonsIsDefinedStoredAndReopenedAsStored) {
    // Definition 7 is created up front because cmdDrucker offers it for choice further down.
    addPrinterDef(7, QStringLiteral("Quer"));
    usePrinters({QStringLiteral("PDF-Datei")});
    ScriptedAnswerer answers;
    answers.then([&](QDialog* p) {
        EXPECT_EQ(comboEntries(p, "cbTabelle"), QStringList{QStringLiteral("PERSONEN")});
        choose(p, "cbTabelle", QStringLiteral("PERSONEN"));
        const QStringList available = entries(p, "lstFieldList");
        // The number depends on the columns of PERSONEN and has to change when that table does.
        EXPECT_EQ(available.size(), 42);
        EXPECT_EQ(available.value(0), QStringLiteral("BERUF"));
        // The sort combo offers the same names in the same order as the available fields.
        EXPECT_EQ(comboEntries(p, "cbSortiert"), available);
        // The link rows of the category offer their detail tables; none is chosen yet.
        EXPECT_EQ(comboEntries(p, "cbTabelle2"), QStringList{QStringLiteral("DOKUMENTE")});
        EXPECT_EQ(child<QComboBox>(p, "cbTabelle2")->currentText(), QString());
        // The table's stored filters: the delivered one only.
        EXPECT_EQ(comboEntries(p, "cbFILTER"),
                  (QStringList{QStringLiteral("[Filterliste]"), QStringLiteral("Filter: Geboren ab")}));

        // NAME is added twice on purpose: duplicates are accepted, and the chosen fields keep the
        // order in which they were added.
        for (const char* field : {"NAME", "GEBURTSTAG", "KIVRAUM", "NAME"})
            addField(p, "lstFieldList", "cmdAdd", QString::fromLatin1(field));
        EXPECT_EQ(entries(p, "lstFelder"), (QStringList{QStringLiteral("NAME"), QStringLiteral("GEBURTSTAG"),
                                                        QStringLiteral("KIVRAUM"), QStringLiteral("NAME")}));
        // Each added field also appends its default heading and size, so that row n of the three
        // lists describes one column.
        EXPECT_EQ(entries(p, "lstTitel"), (QStringList{QStringLiteral("Name"), QStringLiteral("Geburtstag"),
                                                       QStringLiteral("Kivraum"), QStringLiteral("Name")}));
        // 12 and "^4" are the sizes expected in the test above for date and Boolean columns.
        EXPECT_EQ(entries(p, "lstSize"), (QStringList{QStringLiteral("50"), QStringLiteral("12"),
                                                      QStringLiteral("^4"), QStringLiteral("50")}));
        // Space in the chosen fields removes the current column from all three lists.
        child<QListWidget>(p, "lstFelder")->setCurrentRow(3);
        QTest::keyClick(child<QListWidget>(p, "lstFelder"), Qt::Key_Space);
        // Row 3 was the second NAME; the first one stays because removal goes by row and not by
        // name.
        EXPECT_EQ(entries(p, "lstSize").size(), 3);
        EXPECT_EQ(entries(p, "lstTitel").size(), 3);
        // A click in the sizes selects the same row in the other two.
        child<QListWidget>(p, "lstSize")->setCurrentRow(2);
        EXPECT_EQ(child<QListWidget>(p, "lstFelder")->currentRow(), 2);
        EXPECT_EQ(child<QListWidget>(p, "lstTitel")->currentRow(), 2);
        // Headings: a "|" typed is dropped; cancelling or an empty answer keeps the old text.
        child<QListWidget>(p, "lstTitel")->setCurrentRow(0);
        answers.then(typeInto(QStringLiteral("Name|Ort")));
        QTest::keyClick(child<QListWidget>(p, "lstTitel"), Qt::Key_Space);
        // The box is accepted with empty text, so the heading from the step before must survive:
        // header1 is later expected to begin with "NameOrt". The "|" is dropped because it
        // separates the headings when they are stored.
        answers.then(typeInto(QString()));
        emit child<QListWidget>(p, "lstTitel")->itemDoubleClicked(child<QListWidget>(p, "lstTitel")->item(0));
        // This cancels the input box for the size, the next step then enters ">30". A size is free
        // text, including its leading sign.
        answers.reject();
        emit child<QListWidget>(p, "lstSize")->itemDoubleClicked(child<QListWidget>(p, "lstSize")->item(0));
        answers.then(typeInto(QStringLiteral(">30")));
        emit child<QListWidget>(p, "lstSize")->itemDoubleClicked(child<QListWidget>(p, "lstSize")->item(0));

        choose(p, "cbTabelle2", QStringLiteral("DOKUMENTE"));
        addField(p, "lstFieldList2", "cmdAdd2", QStringLiteral("DATUM"));
        addField(p, "lstFieldList2", "cmdAdd2", QStringLiteral("FILENAME"));
        // Fields of the detail group start with a single blank as heading instead of a name, while
        // their sizes still follow the column type.
        EXPECT_EQ(entries(p, "lstTitel2"), (QStringList{QStringLiteral(" "), QStringLiteral(" ")}));
        EXPECT_EQ(entries(p, "lstSize2"), (QStringList{QStringLiteral("12"), QStringLiteral("50")}));
        // The sort field takes free text, so more than one column can be given although the list
        // offers single names.
        child<QComboBox>(p, "cbSortiert")->setEditText(QStringLiteral("NAME, VORNAME"));
        choose(p, "cbSortiert2", QStringLiteral("DATUM"));

        // The printer definition is chosen from the list of definitions.
        answers.then([](QDialog* list) {
            EXPECT_EQ(list->objectName(), QStringLiteral("comPrinterDefListe"));
            // The helper works here too because the grid of that dialog is also named dbgListe.
            setRow(list, 0);
            clickButton(list, "cmdOK");
            return list->result();
        });
        clickButton(p, "cmdDrucker");
        EXPECT_EQ(child<QLineEdit>(p, "fldPrintDef")->text(), QStringLiteral("7"));

        // The filter page by Alt+Right; a typed condition is taken as written.
        QTest::keyClick(child<QLineEdit>(p, "fldAUSWAHL"), Qt::Key_Right, Qt::AltModifier);
        EXPECT_EQ(child<QTabBar>(p, "tbsOptions")->currentIndex(), 1);
        EXPECT_TRUE(child<QWidget>(p, "tabControl(1)")->isVisible());
        EXPECT_FALSE(child<QWidget>(p, "tabControl(0)")->isVisible());
        // Typed into the combo and not chosen from its entries, so it carries no "Filter: "
        // prefix.
        child<QComboBox>(p, "cbFILTER")->setEditText(QStringLiteral("NAME LIKE 'M*'"));
        child<QLineEdit>(p, "fldAUSWAHL")->setText(QStringLiteral("Personen mit Geburtstag"));
        clickButton(p, "cmdOK");
        return p->result();
    });
    newDruckliste(QStringLiteral("Person"));
    EXPECT_EQ(answers.pending(), 0);
    // Entries 1 to 3 are the two heading boxes and the cancelled size box, 4 is the accepted size
    // box and 5 the list of printer definitions.
    EXPECT_EQ(answers.seen().value(1).title, QStringLiteral("Überschrift ändern..."));
    EXPECT_EQ(answers.seen().value(4).title, QStringLiteral("Größe ändern..."));
    EXPECT_EQ(column(1000, QStringLiteral("NAME")), QStringLiteral("Personen mit Geburtstag"));
    EXPECT_EQ(column(1000, QStringLiteral("TABELLE1")), QStringLiteral("PERSONEN"));
    // Read by position across this and the next two columns: NAME with NameOrt and >30, GEBURTSTAG
    // with Geburtstag and 12, KIVRAUM with Kivraum and ^4.
    EXPECT_EQ(column(1000, QStringLiteral("felder1")), QStringLiteral("NAME|GEBURTSTAG|KIVRAUM"));
    EXPECT_EQ(column(1000, QStringLiteral("header1")), QStringLiteral("NameOrt|Geburtstag|Kivraum"));
    EXPECT_EQ(column(1000, QStringLiteral("format1")), QStringLiteral(">30|12|^4"));
    EXPECT_EQ(column(1000, QStringLiteral("ORDER1")), QStringLiteral("NAME, VORNAME"));
    EXPECT_EQ(column(1000, QStringLiteral("TABELLE2")), QStringLiteral("DOKUMENTE"));
    EXPECT_EQ(column(1000, QStringLiteral("felder2")), QStringLiteral("DATUM|FILENAME"));
    // Two headings of one blank each around a single separator.
    EXPECT_EQ(column(1000, QStringLiteral("header2")), QStringLiteral(" | "));
    EXPECT_EQ(column(1000, QStringLiteral("format2")), QStringLiteral("12|50"));
    EXPECT_EQ(column(1000, QStringLiteral("ORDER2")), QStringLiteral("DATUM"));
    EXPECT_EQ(column(1000, QStringLiteral("PRINTDEF")), QStringLiteral("7"));
    EXPECT_EQ(column(1000, QStringLiteral("FILTER")), QStringLiteral("NAME LIKE 'M*'"));

    // Reopened, the dialog shows exactly what was stored, although the choices refill the lists.
    globalDatabase->Execute(QStringLiteral("INSERT INTO FILTER (FIKEY, TABLENAME, AUSWAHL) VALUES "
                                           "(1, 'PERSONEN', 'Männer'), (2, 'PERSONEN', 'Frauen')"),
                            dao::dbFailOnError);
    answers.then([](QDialog* p) {
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Druckliste bearbeiten..."));
        EXPECT_EQ(child<QComboBox>(p, "cbTabelle")->currentText(), QStringLiteral("PERSONEN"));
        EXPECT_EQ(child<QComboBox>(p, "cbTabelle2")->currentText(), QStringLiteral("DOKUMENTE"));
        EXPECT_EQ(entries(p, "lstFelder"), (QStringList{QStringLiteral("NAME"), QStringLiteral("GEBURTSTAG"),
                                                        QStringLiteral("KIVRAUM")}));
        EXPECT_EQ(entries(p, "lstTitel"),
                  (QStringList{QStringLiteral("NameOrt"), QStringLiteral("Geburtstag"),
                               QStringLiteral("Kivraum")}));
        EXPECT_EQ(entries(p, "lstSize"),
                  (QStringList{QStringLiteral(">30"), QStringLiteral("12"), QStringLiteral("^4")}));
        EXPECT_EQ(entries(p, "lstFelder2"),
                  (QStringList{QStringLiteral("DATUM"), QStringLiteral("FILENAME")}));
        EXPECT_EQ(child<QComboBox>(p, "cbSortiert")->currentText(), QStringLiteral("NAME, VORNAME"));
        EXPECT_EQ(child<QComboBox>(p, "cbSortiert2")->currentText(), QStringLiteral("DATUM"));
        // The typed condition comes back as current text even though no entry of the list matches
        // it.
        EXPECT_EQ(child<QComboBox>(p, "cbFILTER")->currentText(), QStringLiteral("NAME LIKE 'M*'"));
        // The two stored filters are sorted in among the delivered one by name; the placeholder
        // stays on top.
        EXPECT_EQ(comboEntries(p, "cbFILTER"),
                  (QStringList{QStringLiteral("[Filterliste]"), QStringLiteral("Filter: Frauen"),
                               QStringLiteral("Filter: Geboren ab"), QStringLiteral("Filter: Männer")}));
        EXPECT_TRUE(child<QCheckBox>(p, "chkSummen")->isChecked());
        // Choosing the main table again loses the chosen fields and refills the detail group
        // with the row's stored detail table.
        child<QComboBox>(p, "cbTabelle")->setCurrentIndex(-1);
        // The detour over -1 is necessary because setCurrentIndex reports no change when the index
        // stays the same, and nothing would be refilled.
        choose(p, "cbTabelle", QStringLiteral("PERSONEN"));
        EXPECT_TRUE(entries(p, "lstFelder").isEmpty());
        EXPECT_EQ(child<QComboBox>(p, "cbTabelle2")->currentText(), QStringLiteral("DOKUMENTE"));
        // Only the detail table is taken from the stored row again, not its fields.
        EXPECT_TRUE(entries(p, "lstFelder2").isEmpty());
        clickButton(p, "cmdCancel");
        return p->result();
    });
    editDruckliste(1000);
    // Cancel discards the emptied lists: the row still has its three fields.
    EXPECT_EQ(column(1000, QStringLiteral("felder1")), QStringLiteral("NAME|GEBURTSTAG|KIVRAUM"));
}

TEST_F(Drucklisten, TheChoicesFollowTheRelationRowsOfTheCategory) {
    // Rows without TABELLE2 define a main table and its field query, rows with one offer a detail
    // table. The doubled quotes are SQL spelling for the category Karte'n. "Personen" differs in
    // case and GIBTSNICHT does not exist, so two main tables remain.
    globalDatabase->Execute(
        QStringLiteral(
            "INSERT INTO RELATIONEN (CATEGORY, TABELLE1, TABELLE2, [Select], [From], [where]) VALUES "
            "('Karte''n', 'PERSONEN', NULL, 'P.NAME, P.KEY * 2 AS DOPPELT', 'PERSONEN AS P', "
            "'P.KEY > 0'), "
            "('Karte''n', 'DOKUMENTE', NULL, 'FEHLT FROM', NULL, NULL), "
            "('Karte''n', 'Personen', NULL, '*', NULL, NULL), "
            "('Karte''n', 'GIBTSNICHT', NULL, '*', NULL, NULL), "
            "('Karte''n', 'PERSONEN', 'BEZIEHUNGEN', NULL, NULL, NULL), "
            "('Karte''n', 'PERSONEN', 'GIBTSNICHT', NULL, NULL, NULL), "
            "('Leer', 'PERSONEN', NULL, '', NULL, NULL)"),
        dao::dbFailOnError);
    ScriptedAnswerer answers;
    answers.then([](QDialog* p) {
        // Only tables the data folder has, spelt exactly; a quote in the category stays a value.
        EXPECT_EQ(comboEntries(p, "cbTabelle"),
                  (QStringList{QStringLiteral("DOKUMENTE"), QStringLiteral("PERSONEN")}));
        choose(p, "cbTabelle", QStringLiteral("PERSONEN"));
        // The names are those of the query's result columns, so the alias DOPPELT appears instead
        // of its expression, and they are sorted.
        EXPECT_EQ(entries(p, "lstFieldList"),
                  (QStringList{QStringLiteral("DOPPELT"), QStringLiteral("NAME")}));
        // The product's relation list is offered although no such table exists.
        EXPECT_EQ(comboEntries(p, "cbTabelle2"), QStringList{QStringLiteral("BEZIEHUNGEN")});
        // A computed column has no type to go by.
        addField(p, "lstFieldList", "cmdAdd", QStringLiteral("DOPPELT"));
        addField(p, "lstFieldList", "cmdAdd", QStringLiteral("NAME"));
        // DOPPELT is no column of PERSONEN and gets the default 15. NAME is found there and gets
        // 50.
        EXPECT_EQ(entries(p, "lstSize"), (QStringList{QStringLiteral("15"), QStringLiteral("50")}));
        choose(p, "cbTabelle2", QStringLiteral("BEZIEHUNGEN"));
        // The relation row for BEZIEHUNGEN has no select list and there is no such table, so no
        // fields can be offered. The choice itself is still accepted.
        EXPECT_TRUE(entries(p, "lstFieldList2").isEmpty());
        // A field query that cannot be opened leaves the list empty and the dialog open.
        choose(p, "cbTabelle", QStringLiteral("DOKUMENTE"));
        EXPECT_TRUE(entries(p, "lstFieldList").isEmpty());
        EXPECT_TRUE(entries(p, "lstFelder").isEmpty());
        // The sort entries are there although the field query of DOKUMENTE failed, so they do not
        // depend on that query.
        EXPECT_FALSE(comboEntries(p, "cbSortiert").isEmpty());
        // Leaving the main table empty empties its sort and its lists.
        auto* table = child<QComboBox>(p, "cbTabelle");
        table->setEditText(QString());
        // Setting the text from code does not finish the editing as leaving the field would, so
        // the signal is emitted by hand.
        emit table->lineEdit()->editingFinished();
        EXPECT_TRUE(comboEntries(p, "cbSortiert").isEmpty());
        // The empty name is refused, a blank one taken.
        child<QLineEdit>(p, "fldAUSWAHL")->clear();
        clickButton(p, "cmdOK");
        // The refusal keeps the dialog open, which lets the same step correct the name and press
        // OK again.
        EXPECT_TRUE(p->isVisible());
        child<QLineEdit>(p, "fldAUSWAHL")->setText(QStringLiteral(" "));
        clickButton(p, "cmdOK");
        return p->result();
    });
    // Queued after the step but still before the dialog opens. The step takes the property dialog,
    // and this answer is used for the error message raised inside it.
    answers.answer(1);
    newDruckliste(QStringLiteral("Karte'n"));
    EXPECT_EQ(answers.texts().value(1),
              QStringLiteral("Bitte geben Sie eine Bezeichnung zu dieser Drucklisten-Definition ein!"));
    EXPECT_EQ(answers.seen().value(1).icon, static_cast<int>(QMessageBox::Critical));
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM DRUCKLISTEN WHERE NAME=' ' AND CATEGORY='Karte''n'")), 1);

    // A category whose rows have no select list offers no main table.
    answers.then([](QDialog* p) {
        // An empty select list counts like a missing one: the row for Leer names an existing table
        // and still offers nothing.
        EXPECT_TRUE(comboEntries(p, "cbTabelle").isEmpty());
        clickButton(p, "cmdCancel");
        return p->result();
    });
    newDruckliste(QStringLiteral("Leer"));
    // The one row is the list named with a blank from before; the cancelled dialog added none.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM DRUCKLISTEN")), 1);
}

TEST_F(Drucklisten, AFailedStoreKeepsTheDialogOpenAndStillCountsAsChanged) {
    addList(1200, QStringLiteral("Eigene"), QStringLiteral("Person"));
    // Built here instead of through editDruckliste, because the test has to ask the dialog object
    // for wasChanged while it runs. constructor loads the list, so the row must still exist at
    // that point.
    comDrucklistenEigenschaften dialog;
    dialog.constructor(1200, QStringLiteral("Person"));
    ScriptedAnswerer answers;
    answers.then([&](QDialog* p) {
        EXPECT_FALSE(dialog.wasChanged());
        // The row goes away while the dialog is open.
        globalDatabase->Execute(QStringLiteral("DELETE FROM DRUCKLISTEN WHERE LSTKEY=1200"),
                                dao::dbFailOnError);
        answers.answer(1);
        clickButton(p, "cmdOK");
        EXPECT_TRUE(p->isVisible());
        // The flag is set although nothing was stored, so a caller that goes by it must not take
        // it as proof of a successful store.
        EXPECT_TRUE(dialog.wasChanged());
        clickButton(p, "cmdCancel");
        return p->result();
    });
    execModal(&dialog);
    EXPECT_EQ(answers.texts().value(1),
              QStringLiteral(
                  "Es ist ein Fehler beim Speichern aufgetreten! Der Datensatz wurde nicht gespeichert!"));
    // The failed update did not bring the deleted row back as a new one.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM DRUCKLISTEN")), 0);
}

// Row n of the three lists belongs to one column, so they must show the same part when any of them
// is scrolled. Adding every field of PERSONEN makes the lists longer than their visible area.
TEST_F(Drucklisten, TheThreeListsScrollTogether) {
    comDrucklistenFeldgruppe* group = nullptr;
    ScriptedAnswerer answers;
    answers.then([&](QDialog* p) {
        choose(p, "cbTabelle", QStringLiteral("PERSONEN"));
        auto* available = child<QListWidget>(p, "lstFieldList");
        for (int i = 0; i < available->count(); ++i) {
            available->setCurrentRow(i);
            // Space in the available fields adds the current one, like the button. The list itself
            // does not shrink, so the loop can count through it.
            QTest::keyClick(available, Qt::Key_Space);
        }
        auto* felder = child<QListWidget>(p, "lstFelder");
        EXPECT_EQ(felder->count(), available->count());
        auto* titel = child<QListWidget>(p, "lstTitel");
        auto* size = child<QListWidget>(p, "lstSize");
        EXPECT_EQ(titel->count(), felder->count());
        // The lists lay out their rows when the events run.
        QCoreApplication::processEvents();
        // Guards the check that follows: a scroll bar limits its value to the maximum, and with a
        // short list setValue(5) would end up lower.
        EXPECT_GT(titel->verticalScrollBar()->maximum(), 5);
        titel->verticalScrollBar()->setValue(5);
        EXPECT_EQ(felder->verticalScrollBar()->value(), 5);
        EXPECT_EQ(size->verticalScrollBar()->value(), 5);
        group = static_cast<comDrucklistenEigenschaften*>(p)->felder1;
        // Names are joined with "|", so there is one separator fewer than there are fields: 42
        // fields give 41.
        EXPECT_EQ(group->storedFields().count(QLatin1Char('|')), felder->count() - 1);
        clickButton(p, "cmdCancel");
        return p->result();
    });
    newDruckliste(QStringLiteral("Person"));
    // Shows that the step really ran. The pointer is only compared here, since the dialog its
    // group belongs to is already closed.
    EXPECT_NE(group, nullptr);
}

TEST_F(Drucklisten, AListThatCannotBeEditedOpensReadOnly) {
    ScriptedAnswerer answers;
    // Taken by the message of the edit probe, which appears before the property dialog opens.
    answers.answer(1);
    answers.then([](QDialog* p) {
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Druckliste bearbeiten...  (schreibgeschützt)"));
        // With OK disabled the dialog can be looked at and cancelled, but not stored.
        EXPECT_FALSE(child<QPushButton>(p, "cmdOK")->isEnabled());
        clickButton(p, "cmdCancel");
        return p->result();
    });
    // The row is gone: the edit probe fails and says so.
    showDrucklistenEigenschaften(4711, QStringLiteral("Person"));
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM DRUCKLISTEN")), 0);
}

TEST_F(Drucklisten, WithoutRowsOnlyNeuActs) {
    ScriptedAnswerer answers;
    answers.then([&](QDialog* d) {
        EXPECT_EQ(grid(d)->currentIndex().row(), -1);
        // The three clicks have no row to work on and must pass without effect. If one of them
        // opened a message, the count of dialogs at the end would be higher.
        clickButton(d, "cmdOK");
        clickButton(d, "cmdAendern");
        clickButton(d, "cmdLoeschen");
        EXPECT_TRUE(d->isVisible());
        // No row to copy: no question, a new list of the category.
        answers.then([](QDialog* p) {
            EXPECT_EQ(child<QLineEdit>(p, "fldAUSWAHL")->text(),
                      QStringLiteral("Neue Druckliste \"Dokument\""));
            clickButton(p, "cmdOK");
            return p->result();
        });
        clickButton(d, "cmdNeu");
        EXPECT_EQ(shownNames(d), QStringList{QStringLiteral("Neue Druckliste \"Dokument\"")});
        // After the reload the new list is the current row, so the other buttons have something to
        // act on.
        EXPECT_EQ(currentName(d), QStringLiteral("Neue Druckliste \"Dokument\""));
        d->close();
        return d->result();
    });
    QString category = QStringLiteral("Dokument");
    // As with the empty list in the test of Neu, creating one does not make it the chosen key.
    EXPECT_EQ(selectDruckliste(category), 0);
    EXPECT_EQ(answers.pending(), 0);
    // The list dialog and one property dialog: no question about copying was asked.
    EXPECT_EQ(answers.seen().size(), 2);
}
