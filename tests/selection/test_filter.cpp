// Stored filters: choosing one in "Filterliste", keeping them (new, copy, change, delete) and
// their property dialog with the field list and the condition test.

#include "support/DbFixture.h"
#include "support/ScriptedAnswerer.h"
#include "support/Widgets.h"

#include "common/comHooks.h"
#include "common/comRegistry.h"
#include "database/comPrimaryKey.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "selection/KomfortfilterFieldEntity.h"
#include "selection/comFilter.h"
#include "selection/comFilterDialog.h"
#include "selection/comFilterEigenschaften.h"
#include "selection/comKomfortfilterDialog.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

namespace kivra {
namespace {

using test::child;
using test::ScriptedAnswerer;

// A condition with one prompted criterion. With 1 January 2000 entered, the bracketed part is
// replaced by its own AND clause and the date goes in as a day number: PERSONEN.NAME > '' AND
// PERSONEN.GEBURTSTAG >= 36526.
const QString birthFilter =
    QStringLiteral("PERSONEN.NAME > '' [?Geboren ab|CDATE|AND PERSONEN.GEBURTSTAG >= ?[]?|?]");
// The notice expected before a delivered filter is changed or deleted. The tests compare it whole,
// so a reworded text in the product has to be repeated here.
const QString deliveredText = QStringLiteral(
    "Dieser Filter wird im Produkt mitgeliefert. Eine Änderung oder Löschung wirkt sich also nur bis zum "
    "nächsten Update aus. Empfehlung: teilen Sie uns Ihren Änderungswunsch mit oder erstellen Sie einen "
    "eigenen "
    "Filter!");

// Gives each test a fresh database with a small set of filters, and static helpers that read or
// move the list of a comFilterDialog. The tests drive the real dialogs; a ScriptedAnswerer queued
// beforehand answers the message boxes and nested dialogs that a click opens, in queue order. The
// chosen display option lives in the settings and not in the database, so tests that depend on it
// store it before they construct the dialog.
class Filters : public ::testing::Test {
protected:
    void SetUp() override {
        db = test::openFreshDatabase();
        test::makeCounterTable(db);
        // The counter starts above all seeded keys, so a row stored through the dialogs can be
        // told from the seeded ones by FIKEY > 1010.
        db->Execute(QStringLiteral("INSERT INTO NUMMERN (KEYNAME, KeyValue) VALUES ('FIKEY', 1010)"));
        // AUSWAHL holds 30 characters; the test of over-long copy names depends on this width.
        test::makeTable(db, QStringLiteral("FILTER"),
                        {{"FIKEY", dao::dbLong},
                         {"TABLENAME", dao::dbText, 50},
                         {"AUSWAHL", dao::dbText, 30},
                         {"WHERE", dao::dbMemo}},
                        {QStringLiteral("FIKEY")});
        test::makeTable(db, QStringLiteral("PERSONEN"),
                        {{"KEY", dao::dbLong},
                         {"SUCHCODE", dao::dbText, 30},
                         {"NAME", dao::dbText, 30},
                         {"GEBURTSTAG", dao::dbDate}},
                        {QStringLiteral("KEY")});
        // The birthdays are day numbers counted from 30 December 1899: 30000 falls in 1982 and
        // 40000 in 2009.
        db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, SUCHCODE, NAME, GEBURTSTAG) VALUES "
                                   "(1, 'A', 'Alt', 30000), (2, 'B', 'Jung', 40000)"));
        // The keys decide the group: 1 is listed as delivered, 1000 and above as the user's own.
        // 999 lies between and is listed only when all filters are shown.
        addFilter(1, QStringLiteral("PERSONEN"), QStringLiteral("Geboren ab"), birthFilter);
        addFilter(999, QStringLiteral("PERSONEN"), QStringLiteral("Mitte"), QStringLiteral("KEY > 0"));
        addFilter(1000, QStringLiteral("PERSONEN"), QStringLiteral("Eigene B"),
                  QStringLiteral("NAME LIKE 'J*'"));
        // The table name is in lower case here, yet the filter is expected in the list for
        // PERSONEN, so the match must ignore case.
        addFilter(1001, QStringLiteral("personen"), QStringLiteral("Eigene A"), QStringLiteral("NAME > ''"));
        addFilter(1002, QStringLiteral("ANDERE"), QStringLiteral("Fremd"), QStringLiteral("1=1"));
        // The condition holds blanks only, which the list must treat as no condition when the
        // filter is applied.
        addFilter(1003, QStringLiteral("PERSONEN"), QStringLiteral("Leer"), QStringLiteral("  "));
        // New records get their key through this hook, which is global and therefore taken back in
        // TearDown.
        hooks().storeNewRecord = comPrimaryKeyUpdateAndGenerate;
    }
    void TearDown() override {
        hooks().storeNewRecord = nullptr;
        test::closeHandles();
    }

    // Writes the row directly, past the dialogs and the key counter, so the caller must pass a key
    // that is still free. Values go in as parameters, which lets conditions with quotes such as
    // birthFilter through unchanged; WHERE is an SQL keyword and needs its brackets.
    void addFilter(int key, const QString& table, const QString& name, const QString& where) {
        db->Execute(
            QStringLiteral("INSERT INTO FILTER (FIKEY, TABLENAME, AUSWAHL, [WHERE]) VALUES (?, ?, ?, ?)"),
            {Variant(key), Variant(table), Variant(name), Variant(where)}, dao::dbFailOnError);
    }
    // The condition is pasted into the statement as it stands, so quotes inside it must already be
    // doubled. Names come back in key order, which callers use to pick a row by position.
    QStringList filterNames(const QString& condition = QStringLiteral("1=1")) {
        QStringList out;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT AUSWAHL FROM FILTER WHERE ") + condition +
                                        QStringLiteral(" ORDER BY FIKEY"),
                                    dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->value(QStringLiteral("AUSWAHL")).toString();
        return out;
    }
    // The default "-" is no option number, so a missing entry cannot be mistaken for a stored
    // choice.
    static QString setting() {
        return GetSetting(QCoreApplication::applicationName(), QStringLiteral("Global"),
                          QStringLiteral("AnzeigeFilter"), QStringLiteral("-"));
    }
    static void storeSetting(const QString& value) {
        SaveSetting(QCoreApplication::applicationName(), QStringLiteral("Global"),
                    QStringLiteral("AnzeigeFilter"), value);
    }
    // Reads the names from the first column of the model in display order, so comparing the result
    // checks the sorting as well as the content.
    static QStringList shown(comFilterDialog* d) {
        QStringList out;
        QAbstractItemModel* m = d->dbgListe->model();
        for (int row = 0; row < m->rowCount(); ++row)
            out << m->index(row, 0).data().toString();
        return out;
    }
    // Returns an empty string when no row is current.
    static QString current(comFilterDialog* d) {
        const QModelIndex i = d->dbgListe->currentIndex();
        return i.isValid() ? i.data().toString() : QString();
    }
    // Looks the row up by name, because its place changes with the display option and after each
    // reload. A failed ASSERT leaves only this helper; the calling test goes on with the previous
    // row.
    static void select(comFilterDialog* d, const QString& name) {
        const int row = static_cast<int>(shown(d).indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        d->dbgListe->setCurrentIndex(d->dbgListe->model()->index(row, 0));
    }

    dao::DatabasePtr db;
};

// Options 0, 1 and 2 stand for own, delivered and all filters. The test follows one stored choice
// from an unusable value through two clicks into a second dialog.
TEST_F(Filters, TheListShowsOwnDeliveredOrAllFiltersOfItsTableAndStoresTheChoice) {
    storeSetting(QStringLiteral("7"));
    comFilterDialog dialog;
    dialog.constructor(QStringLiteral("PERSONEN"));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Filterliste"));
    EXPECT_TRUE(dialog.cmdOK->isDefault());
    // A value naming no option shows all, which is stored at once.
    EXPECT_TRUE(dialog.optAnzeige[2]->isChecked());
    EXPECT_EQ(setting(), QStringLiteral("2"));
    // The order is by name and not by key: Eigene A has key 1001 and still stands before Eigene B
    // with 1000. Fremd is left out because it belongs to another table.
    EXPECT_EQ(shown(&dialog),
              (QStringList{QStringLiteral("Eigene A"), QStringLiteral("Eigene B"),
                           QStringLiteral("Geboren ab"), QStringLiteral("Leer"), QStringLiteral("Mitte")}));
    EXPECT_EQ(current(&dialog), QStringLiteral("Eigene A"));
    dialog.optAnzeige[0]->click();
    EXPECT_EQ(setting(), QStringLiteral("0"));
    // Mitte with key 999 drops out here, and it is missing from the delivered filters below too.
    EXPECT_EQ(shown(&dialog),
              (QStringList{QStringLiteral("Eigene A"), QStringLiteral("Eigene B"), QStringLiteral("Leer")}));
    dialog.optAnzeige[1]->click();
    EXPECT_EQ(shown(&dialog), QStringList{QStringLiteral("Geboren ab")});
    dialog.reject();

    // The next opening starts with the stored choice; a table's name is a value in the statement.
    comFilterDialog next;
    // The apostrophe would end a text literal if the name were pasted into the SQL; passed as a
    // value it merely matches no filter.
    next.constructor(QStringLiteral("O'Brien"));
    next.show();
    // Option 1 was the last one clicked in the first dialog, so it must have been read back from
    // the settings.
    EXPECT_TRUE(next.optAnzeige[1]->isChecked());
    EXPECT_TRUE(shown(&next).isEmpty());
    EXPECT_FALSE(next.dbgListe->currentIndex().isValid());
    next.reject();
}

// comFilterSelect returns false when the list is cancelled and true when a choice was made, and
// choosing no filter counts as a choice. Only a true result may touch the two output strings.
TEST_F(Filters, SelectAnswersByTheButtonThatClosedTheList) {
    storeSetting(QStringLiteral("2"));
    // Both start with a recognisable old value, so an overwrite after a cancel would show.
    QString where = QStringLiteral("alt"), name = QStringLiteral("alt");
    {
        ScriptedAnswerer script;
        script
            .then([](QDialog* d) {
                static_cast<comFilterDialog*>(d)->cmdCancel->click();
                return 0;
            })
            .escape()
            .then([](QDialog* d) {
                d->close();
                return 0;
            });
        // One pass for each way out queued above: the Cancel button, the Escape key and closing
        // the window.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(comFilterSelect(QStringLiteral("PERSONEN"), where, name));
        EXPECT_EQ(where, QStringLiteral("alt"));
        EXPECT_EQ(name, QStringLiteral("alt"));
    }
    {
        ScriptedAnswerer script;
        script.then([](QDialog* d) {
            static_cast<comFilterDialog*>(d)->cmdNoFilter->click();
            return 0;
        });
        // The old values must be emptied here, since the caller can tell "no filter" from a cancel
        // only by the result true.
        EXPECT_TRUE(comFilterSelect(QStringLiteral("PERSONEN"), where, name));
        EXPECT_EQ(where, QString());
        EXPECT_EQ(name, QString());
    }
    {
        // A blank condition and cancelled criteria keep the list open; a double click applies.
        ScriptedAnswerer script;
        script.then([&](QDialog* d) {
            auto* list = static_cast<comFilterDialog*>(d);
            select(list, QStringLiteral("Leer"));
            list->cmdOK->click();
            EXPECT_TRUE(list->isVisible());
            select(list, QStringLiteral("Geboren ab"));
            // Queued while the list is already open: the next click on OK opens the criteria
            // dialog inside this handler, and that dialog takes this answer.
            script.reject();
            list->cmdOK->click();
            EXPECT_TRUE(list->isVisible());
            script.then([](QDialog* k) {
                auto* criteria = static_cast<comKomfortfilterDialog*>(k);
                static_cast<DatePicker*>(criteria->criteria().at(0)->ctrlDTPicker)
                    ->setDate(QDate(2000, 1, 1));
                criteria->cmdOK->click();
                return 1;
            });
            // Measured only now, after the selection, and in the coordinates of the viewport,
            // which is why the mouse events below go to the viewport and not to the view.
            const QRect cell = list->dbgListe->visualRect(list->dbgListe->currentIndex());
            // Qt's item views accept a double click only on the item that was pressed before, so a
            // plain click has to come first.
            QTest::mouseClick(list->dbgListe->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(list->dbgListe->viewport(), Qt::LeftButton, {}, cell.center());
            return 1;
        });
        EXPECT_TRUE(comFilterSelect(QStringLiteral("PERSONEN"), where, name));
        // 36526 is the day number of 1 January 2000, the date set in the criteria dialog.
        EXPECT_EQ(where, QStringLiteral("PERSONEN.NAME > '' AND PERSONEN.GEBURTSTAG >= 36526"));
        EXPECT_EQ(name, QStringLiteral("Geboren ab"));
        // Nothing left in the queue shows that the double click really opened the criteria dialog.
        EXPECT_EQ(script.pending(), 0);
    }
    {
        ScriptedAnswerer script;
        script.then([](QDialog* d) {
            auto* list = static_cast<comFilterDialog*>(d);
            // This filter has no criteria, so no second dialog is queued and the condition must
            // come back exactly as stored.
            select(list, QStringLiteral("Eigene B"));
            list->cmdOK->click();
            return 1;
        });
        EXPECT_TRUE(comFilterSelect(QStringLiteral("PERSONEN"), where, name));
        EXPECT_EQ(where, QStringLiteral("NAME LIKE 'J*'"));
        EXPECT_EQ(name, QStringLiteral("Eigene B"));
    }
}

// Answers are message box codes: 6 is Yes, 7 is No and 1 is OK. The own filters Eigene A, Eigene B
// and Leer are removed from the middle and then from the end, to cover both ways of finding the
// next current row.
TEST_F(Filters, DeletingAsksFirstAndKeepsThePlaceInTheList) {
    storeSetting(QStringLiteral("0"));
    comFilterDialog dialog;
    dialog.constructor(QStringLiteral("PERSONEN"));
    dialog.show();
    select(&dialog, QStringLiteral("Eigene B"));
    {
        ScriptedAnswerer script;
        script.answer(7);
        dialog.cmdLoeschen->click();
        EXPECT_EQ(script.texts(), QStringList{QStringLiteral("Filter 'Eigene B' wirklich löschen?")});
        // No is the default button, so a hasty Enter deletes nothing.
        EXPECT_EQ(script.seen().value(0).defaultAnswer, 7);
        EXPECT_EQ(shown(&dialog).size(), 3);
    }
    {
        // The row at the same place becomes current.
        ScriptedAnswerer script;
        script.answer(6);
        dialog.cmdLoeschen->click();
        // Eigene B stood in row 1; after the reload Leer has moved up into that row.
        EXPECT_EQ(shown(&dialog), (QStringList{QStringLiteral("Eigene A"), QStringLiteral("Leer")}));
        EXPECT_EQ(current(&dialog), QStringLiteral("Leer"));
    }
    {
        ScriptedAnswerer script;
        script.answer(6);
        dialog.cmdLoeschen->click();
        // Leer was the last row, so its place no longer exists and the new last row becomes
        // current.
        EXPECT_EQ(current(&dialog), QStringLiteral("Eigene A"));
    }
    {
        // A delivered filter shows its notice first and is still asked for.
        dialog.optAnzeige[1]->click();
        ScriptedAnswerer script;
        // Two answers are needed: OK for the notice, then Yes for the question.
        script.answer(1).answer(6);
        dialog.cmdLoeschen->click();
        EXPECT_EQ(script.texts().value(0), deliveredText);
        EXPECT_EQ(script.seen().value(0).icon, static_cast<int>(QMessageBox::Information));
        EXPECT_TRUE(shown(&dialog).isEmpty());
    }
    // Without a current row nothing is asked.
    dialog.cmdLoeschen->click();
    // No script is alive at this point, so a message box opened by one of these clicks would find
    // no queued answer.
    dialog.cmdAendern->click();
    dialog.cmdOK->click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
    // Keys 1000, 1003 and 1 are gone; 999, 1001 and 1002 remain, in key order.
    EXPECT_EQ(filterNames(),
              (QStringList{QStringLiteral("Mitte"), QStringLiteral("Eigene A"), QStringLiteral("Fremd")}));
}

TEST_F(Filters, AFailingDeleteIsReportedAndUndone) {
    // The path has to be read before the handles are closed, as the same file is opened again
    // below.
    const QString path = db->Name();
    test::closeHandles();
    // The last argument opens the database read-only, which makes the delete fail after the
    // question was answered with Yes.
    db = dao::jetWorkspace.OpenDatabase(path, false, true);
    // The code under test works on the global handles, so they must point to the reopened database
    // too.
    globalDatabase = mandantDatabase = db;
    ScriptedAnswerer script;
    script.answer(6).answer(1);
    comFilterDelete(1000, true);
    EXPECT_TRUE(script.texts().value(1).startsWith(QStringLiteral("Fehler beim Löschen: '")))
        << script.texts().value(1).toStdString();
    EXPECT_EQ(script.seen().value(1).icon, static_cast<int>(QMessageBox::Critical));
    // The row must still be there after the failure.
    EXPECT_EQ(filterNames(QStringLiteral("FIKEY = 1000")), QStringList{QStringLiteral("Eigene B")});
}

// Answering Yes stores a copy first and then opens it for editing; answering No opens an empty
// filter that is stored only with OK. In both cases the list must end up on the new row.
TEST_F(Filters, NewCopiesTheMarkedFilterOrStartsAnEmptyOne) {
    storeSetting(QStringLiteral("2"));
    addFilter(1004, QStringLiteral("PERSONEN"), QStringLiteral("Ein recht langer Filtername"),
              QStringLiteral("1=1"));
    comFilterDialog dialog;
    dialog.constructor(QStringLiteral("PERSONEN"));
    dialog.show();
    select(&dialog, QStringLiteral("Geboren ab"));
    {
        ScriptedAnswerer script;
        QString selected;
        script.answer(6).then([&](QDialog* p) {
            EXPECT_EQ(p->windowTitle(), QStringLiteral("Filter bearbeiten..."));
            // Kept in an outer variable so that it can be compared after the dialog has closed.
            // The whole name is expected to be selected, so typing replaces it.
            selected = child<QLineEdit>(p, "fldAUSWAHL")->selectedText();
            // The list was reloaded before the copy opened.
            EXPECT_TRUE(shown(&dialog).contains(QStringLiteral("- Kopie von \"Geboren ab\"")));
            // Cancel drops only the editing; the copy is already stored and is looked up in the
            // table below.
            child<QPushButton>(p, "cmdCancel")->click();
            return 0;
        });
        dialog.cmdNeu->click();
        EXPECT_EQ(
            script.texts().value(0),
            QStringLiteral("Für den neuen Filter den aktuell markierten Filter 'Geboren ab' kopieren?"));
        EXPECT_EQ(script.seen().value(0).defaultAnswer, 7);
        EXPECT_EQ(selected, QStringLiteral("- Kopie von \"Geboren ab\""));
        // The list stands on the copy the user goes on with.
        EXPECT_EQ(current(&dialog), QStringLiteral("- Kopie von \"Geboren ab\""));
    }
    // 1004 is the highest key added by hand, so the only row above it is the copy.
    auto copy =
        db->OpenRecordset(QStringLiteral("SELECT * FROM FILTER WHERE FIKEY > 1004"), dao::dbOpenSnapshot);
    ASSERT_FALSE(copy->isEOF());
    EXPECT_EQ(copy->value(QStringLiteral("TABLENAME")).toString(), QStringLiteral("PERSONEN"));
    EXPECT_EQ(copy->value(QStringLiteral("WHERE")).toString(), birthFilter);
    copy->Close();

    {
        // A name too long for AUSWAHL is cut.
        select(&dialog, QStringLiteral("Ein recht langer Filtername"));
        ScriptedAnswerer script;
        script.answer(6).then([](QDialog* p) {
            p->reject();
            return 0;
        });
        dialog.cmdNeu->click();
        // Value 1 is the second copy in key order. The prefix with its quote takes 13 characters,
        // which leaves 17 of the 30 for "Ein recht langer " including the blank; the closing quote
        // is lost.
        EXPECT_EQ(filterNames(QStringLiteral("FIKEY > 1010 AND AUSWAHL LIKE '- Kopie von*'")).value(1),
                  QStringLiteral("- Kopie von \"Ein recht langer "));
    }
    {
        // Answered No: an empty new filter of the list's table, stored with a key of its own.
        ScriptedAnswerer script;
        script.answer(7).then([&](QDialog* p) {
            EXPECT_EQ(p->windowTitle(), QStringLiteral("Neuer Filter..."));
            EXPECT_TRUE(child<QLineEdit>(p, "fldAUSWAHL")->text().isEmpty());
            EXPECT_TRUE(child<QPlainTextEdit>(p, "fldWHERE")->toPlainText().isEmpty());
            child<QLineEdit>(p, "fldAUSWAHL")->setText(QStringLiteral("Neu"));
            child<QPlainTextEdit>(p, "fldWHERE")->setPlainText(QStringLiteral("KEY = 2"));
            child<QPushButton>(p, "cmdOK")->click();
            return 1;
        });
        dialog.cmdNeu->click();
        EXPECT_TRUE(shown(&dialog).contains(QStringLiteral("Neu")));
        EXPECT_EQ(current(&dialog), QStringLiteral("Neu"));
    }
    dialog.reject();
    auto fresh =
        db->OpenRecordset(QStringLiteral("SELECT * FROM FILTER WHERE AUSWAHL = 'Neu'"), dao::dbOpenSnapshot);
    ASSERT_FALSE(fresh->isEOF());
    // The key comes from the counter, which started at 1010.
    EXPECT_GT(fresh->value(QStringLiteral("FIKEY")).toLong(), 1010);
    EXPECT_EQ(fresh->value(QStringLiteral("TABLENAME")).toString(), QStringLiteral("PERSONEN"));
    EXPECT_EQ(fresh->value(QStringLiteral("WHERE")).toString(), QStringLiteral("KEY = 2"));
    fresh->Close();
}

// Only one delivered filter is listed, and it is current from the start, so the test needs no
// selection before the click.
TEST_F(Filters, ChangingADeliveredFilterShowsTheNoticeFirst) {
    storeSetting(QStringLiteral("1"));
    comFilterDialog dialog;
    dialog.constructor(QStringLiteral("PERSONEN"));
    dialog.show();
    ScriptedAnswerer script;
    script.answer(1).then([](QDialog* p) {
        EXPECT_EQ(child<QLineEdit>(p, "fldAUSWAHL")->text(), QStringLiteral("Geboren ab"));
        // Unlike a fresh copy, an existing filter opens without its name selected, so typing does
        // not wipe it out by accident.
        EXPECT_TRUE(child<QLineEdit>(p, "fldAUSWAHL")->selectedText().isEmpty());
        child<QLineEdit>(p, "fldAUSWAHL")->setText(QStringLiteral("Geboren seit"));
        child<QPushButton>(p, "cmdOK")->click();
        return 1;
    });
    dialog.cmdAendern->click();
    EXPECT_EQ(script.texts().value(0), deliveredText);
    EXPECT_EQ(shown(&dialog), QStringList{QStringLiteral("Geboren seit")});
    dialog.reject();
}

TEST_F(Filters, ThePropertyDialogInsertsColumnsAndRefusesAnEmptyName) {
    comFilterEigenschaften dialog;
    // Key 0 stands for a new filter; a real key loads the stored one.
    dialog.constructor(0, QStringLiteral("PERSONEN"));
    dialog.show();
    QStringList fields;
    for (int i = 0; i < dialog.fldFieldList->count(); ++i)
        fields << dialog.fldFieldList->item(i)->text();
    // The fields appear in the order of the table definition, not sorted by name; item 2 below
    // relies on that.
    EXPECT_EQ(fields, (QStringList{QStringLiteral("KEY"), QStringLiteral("SUCHCODE"), QStringLiteral("NAME"),
                                   QStringLiteral("GEBURTSTAG")}));
    dialog.fldWHERE->setPlainText(QStringLiteral("x =  AND y"));
    QTextCursor caret = dialog.fldWHERE->textCursor();
    // Position 4 lies between the two blanks after the equals sign, so the inserted column ends up
    // with one blank on each side.
    caret.setPosition(4);
    dialog.fldWHERE->setTextCursor(caret);
    QListWidgetItem* name = dialog.fldFieldList->item(2);
    dialog.fldFieldList->setCurrentItem(name);
    const QPoint at = dialog.fldFieldList->visualItemRect(name).center();
    QTest::mouseClick(dialog.fldFieldList->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dialog.fldFieldList->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(dialog.fldWHERE->toPlainText(), QStringLiteral("x = PERSONEN.NAME AND y"));
    // The focus must return to the condition so that the user can type on right after the inserted
    // column.
    EXPECT_EQ(dialog.focusWidget(), dialog.fldWHERE);
    // With no field selected, the button inserts just the table name and its dot. The caret still
    // stands behind the first insertion, hence NAMEPERSONEN. in the result.
    dialog.fldFieldList->clearSelection();
    dialog.cmdAdd->click();
    EXPECT_EQ(dialog.fldWHERE->toPlainText(), QStringLiteral("x = PERSONEN.NAMEPERSONEN. AND y"));

    // Ctrl+A selects the whole text of the control with the focus.
    QTest::keyClick(dialog.fldWHERE, Qt::Key_A, Qt::ControlModifier);
    // The comparison works because the text is a single line; Qt returns line breaks in a
    // selection as paragraph separators.
    EXPECT_EQ(dialog.fldWHERE->textCursor().selectedText(), dialog.fldWHERE->toPlainText());

    ScriptedAnswerer script;
    script.answer(1);
    dialog.cmdOK->click();
    EXPECT_EQ(script.texts(),
              QStringList{QStringLiteral("Bitte geben Sie eine Bezeichnung zu diesem Filter ein!")});
    EXPECT_TRUE(dialog.isVisible());
    // The refused OK must not count as a change, or the caller would take the filter for edited.
    EXPECT_FALSE(dialog.wasChanged());
    // Blanks are a name.
    dialog.fldAUSWAHL->setText(QStringLiteral("  "));
    dialog.cmdOK->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.wasChanged());
    EXPECT_EQ(filterNames(QStringLiteral("FIKEY > 1010")), QStringList{QStringLiteral("  ")});
}

TEST_F(Filters, ATableWithoutDefinitionGivesAnEmptyFieldListAndAFailedStoreKeepsTheDialog) {
    // Without the counter table no key can be generated, so storing the new filter has to fail.
    db->DeleteTableDef(QStringLiteral("NUMMERN"));
    comFilterEigenschaften dialog;
    dialog.constructor(0, QStringLiteral("GIBTESNICHT"));
    dialog.show();
    EXPECT_EQ(dialog.fldFieldList->count(), 0);
    dialog.cmdAdd->click();
    // Columns are unknown for this table, but its name can still be inserted.
    EXPECT_EQ(dialog.fldWHERE->toPlainText(), QStringLiteral("GIBTESNICHT."));
    dialog.fldAUSWAHL->setText(QStringLiteral("Ohne Schlüssel"));
    ScriptedAnswerer script;
    script.answer(1);
    dialog.cmdOK->click();
    EXPECT_EQ(script.texts().value(0),
              QStringLiteral(
                  "Es ist ein Fehler beim Speichern aufgetreten! Der Datensatz wurde nicht gespeichert!"));
    // The dialog stays open after the failed store, so the input is not lost.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.wasChanged());
    dialog.reject();
}

// On a read-only database a message comes first and then the dialog opens with OK disabled. The
// loop covers both entries: key 1000 edits a stored filter, key 0 starts a new one.
TEST_F(Filters, AFilterThatCannotBeEditedOpensReadOnly) {
    const QString path = db->Name();
    test::closeHandles();
    db = dao::jetWorkspace.OpenDatabase(path, false, true);
    globalDatabase = mandantDatabase = db;
    for (int key : {1000, 0}) {
        ScriptedAnswerer script;
        script.answer(1).then([&](QDialog* p) {
            EXPECT_EQ(p->windowTitle(), key ? QStringLiteral("Filter bearbeiten...  (schreibgeschützt)")
                                            : QStringLiteral("Neuer Filter...  (schreibgeschützt)"));
            EXPECT_FALSE(child<QPushButton>(p, "cmdOK")->isEnabled());
            if (key) {
                EXPECT_EQ(child<QPlainTextEdit>(p, "fldWHERE")->toPlainText(),
                          QStringLiteral("NAME LIKE 'J*'"));
            }
            p->close();
            return 0;
        });
        if (key)
            comFilterEdit(key);
        else
            comFilterNew(QStringLiteral("PERSONEN"));
        // An empty queue proves that the dialog did open after the message; otherwise the checks
        // inside the handler would be skipped unnoticed.
        EXPECT_EQ(script.pending(), 0);
    }
}

// The test button must report a condition that cannot be run and must never alter data, even when
// the text carries a second statement.
TEST_F(Filters, TheConditionTestRunsOnlyOneReadingStatement) {
    comFilterEigenschaften dialog;
    dialog.constructor(1000, QStringLiteral("PERSONEN"));
    dialog.show();
    struct Case {
        const char* condition;
        bool error;
    };
    // The cases are a valid condition, an appended DELETE, an unfinished comparison, an empty text
    // and an unknown column. The empty condition counts as an error too.
    for (const Case& c : {Case{"NAME LIKE 'J*'", false}, Case{"1=1; DELETE FROM PERSONEN", true},
                          Case{"NAME = ", true}, Case{"", true}, Case{"GIBTESNICHT > 0", true}}) {
        SCOPED_TRACE(c.condition);
        dialog.fldWHERE->setPlainText(QString::fromUtf8(c.condition));
        ScriptedAnswerer script;
        script.answer(1);
        dialog.cmdTest->click();
        // Stops the test here if no message came, because the checks below index the first entry
        // directly.
        ASSERT_EQ(script.seen().size(), 1);
        if (c.error) {
            EXPECT_TRUE(script.texts()[0].startsWith(
                QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n")));
            EXPECT_EQ(script.seen()[0].icon, static_cast<int>(QMessageBox::Critical));
        } else {
            EXPECT_EQ(
                script.texts()[0],
                QStringLiteral("Keinen Fehler gefunden, die Filterbedingung scheint in Ordnung zu sein!"));
        }
    }
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"), dao::dbOpenSnapshot);
    // A DAO snapshot counts only the rows visited so far, so RecordCount is complete only after
    // moving to the last one.
    rs->MoveLast();
    // Both seeded persons are still there, so the appended DELETE was not run.
    EXPECT_EQ(rs->RecordCount(), 2);
    rs->Close();

    // Criteria are asked first; cancelled, the test ends without a word.
    dialog.fldWHERE->setPlainText(birthFilter);
    {
        ScriptedAnswerer script;
        script.reject();
        dialog.cmdTest->click();
        // The one entry is the criteria dialog itself; a message box after the cancel would make
        // it two.
        EXPECT_EQ(script.seen().size(), 1);
    }
    {
        ScriptedAnswerer script;
        script
            .then([](QDialog* k) {
                static_cast<comKomfortfilterDialog*>(k)->cmdOK->click();
                return 1;
            })
            .answer(1);
        dialog.cmdTest->click();
        // The criteria dialog takes index 0 in the log, so the message stands at index 1.
        EXPECT_EQ(script.texts().value(1),
                  QStringLiteral("Keinen Fehler gefunden, die Filterbedingung scheint in Ordnung zu sein!"));
    }
    // Abbrechen leaves the stored row as it was.
    dialog.reject();
    // The condition text was replaced several times above, but none of it may reach the table; the
    // quotes are doubled for the SQL literal.
    EXPECT_EQ(filterNames(QStringLiteral("[WHERE] = 'NAME LIKE ''J*'''")),
              QStringList{QStringLiteral("Eigene B")});
}

} // namespace
} // namespace kivra
