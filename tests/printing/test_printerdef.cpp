// Printer definitions: the list to manage and to choose, the property dialog, deletion.

#include "PrintFixture.h"
#include "support/DbFixture.h"
#include "support/ScriptedAnswerer.h"
#include "support/Widgets.h"

#include "common/comDatabaseHandles.h"
#include "common/comFormMembers.h"
#include "common/comModal.h"
#include "common/comRegistry.h"
#include "database/comPrimaryKey.h"
#include "platform/dao/Dao.h"
#include "printing/comPrinterDef.h"
#include "printing/comPrinterDefEigenschaften.h"
#include "printing/comPrinterDefListe.h"
#include "printing/comPrinterOptionen.h"
#include "shell/prgGlobal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace kivra;
using namespace kivra::test;

namespace {

using PrinterDefs = PrintFixture;

// With no row current the index is invalid and its data reads as an empty string, so an empty
// result means "no current row". The deletion test relies on this once the last definition is
// gone.
QString currentName(QDialog* list) {
    auto* grid = child<QTableView>(list, "dbgListe");
    return grid->currentIndex().data().toString();
}

// Reads the table itself by a fresh snapshot, so a check sees what was stored and not what a
// dialog still shows. "-" stands for a missing row, which keeps it apart from a row whose name is
// blank.
QString column(int key, const QString& name) {
    dao::RecordsetPtr rs = globalDatabase->OpenRecordset(
        QStringLiteral("SELECT * FROM PRINTDEF WHERE PRINTDEF=") + QString::number(key), dao::dbOpenSnapshot);
    if (rs->isEOF()) return QStringLiteral("-");
    return rs->value(name).toString();
}

const QString saveFailed =
    QStringLiteral("Es ist ein Fehler beim Speichern aufgetreten! Der Datensatz wurde nicht gespeichert!");

} // namespace

// The outer step runs while the list is open and queues the steps for the property dialogs it
// opens itself. Those steps must be queued before the click, because the click returns only after
// the inner dialog has closed.
TEST_F(PrinterDefs, TheListManagesDefinitionsFromTheSettingsMenu) {
    usePrinters({QStringLiteral("Laser")});
    // "Mitte" goes in before "Anfang", so "Anfang" as the first current row shows that the list
    // sorts and does not follow the order of insertion.
    addPrinterDef(3, QStringLiteral("Mitte"));
    addPrinterDef(1, QStringLiteral("Anfang"));
    ScriptedAnswerer answers;
    answers.then([&](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("comPrinterDefListe"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Drucker-Definitionen..."));
        EXPECT_TRUE(child<QPushButton>(d, "cmdAendern")->isDefault());
        EXPECT_FALSE(child<QPushButton>(d, "cmdOK")->isVisible());
        EXPECT_TRUE(child<QPushButton>(d, "cmdLoeschen")->isVisible());
        EXPECT_EQ(child<QPushButton>(d, "cmdCancel")->text(), QStringLiteral("Schliessen"));
        EXPECT_EQ(currentName(d), QStringLiteral("Anfang"));
        // A new definition sorted before the current row: the row's place is kept.
        child<QTableView>(d, "dbgListe")
            ->setCurrentIndex(child<QTableView>(d, "dbgListe")->model()->index(1, 0));
        answers.then([](QDialog* p) {
            EXPECT_EQ(p->windowTitle(), QStringLiteral("Neue Druckerdefinition..."));
            // The proposed name is the printer with the number of definitions already stored, not
            // the highest key: keys 3 and 1 give "(2)". The empty table further down gives "(0)"
            // and three rows give "(3)".
            EXPECT_EQ(child<QLineEdit>(p, "fldNAME")->text(), QStringLiteral("Laser (2)"));
            child<QLineEdit>(p, "fldNAME")->setText(QStringLiteral("Aaa"));
            clickButton(p, "cmdOK");
            return p->result();
        });
        clickButton(d, "cmdNeu");
        // Row 1 was "Mitte" in the list Anfang, Mitte. "Aaa" comes in at row 0, so the rows are
        // Aaa, Anfang, Mitte, and row 1 now holds "Anfang". The position is kept, not the record.
        EXPECT_EQ(currentName(d), QStringLiteral("Anfang"));
        // "&Ändern" opens the current row; Abbrechen changes nothing and reloads nothing.
        answers.then([](QDialog* p) {
            EXPECT_EQ(p->windowTitle(), QStringLiteral("Druckerdefinition bearbeiten..."));
            EXPECT_EQ(child<QLineEdit>(p, "fldNAME")->text(), QStringLiteral("Anfang"));
            clickButton(p, "cmdAbbrechen");
            return p->result();
        });
        clickButton(d, "cmdAendern");
        // The cast is unchecked: it is valid because the menu click opens this class. Its public
        // key member is read to see which row was last acted on.
        auto* list = static_cast<comPrinterDefListe*>(d);
        EXPECT_EQ(list->printdef, 1);
        clickButton(d, "cmdCancel");
        return d->result();
    });
    click(QStringLiteral("Einstellungen_Druckerdefinitionen"));
    // All three steps must have been used up. A dialog that did not open would otherwise leave its
    // checks unrun without any failure.
    EXPECT_EQ(answers.pending(), 0);
    // The condition on the key also shows that the new row received a real key and not 0.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM PRINTDEF WHERE NAME='Aaa' AND PRINTDEF>0")), 1);
}

// The blocks build on one another: 5, 7 and 9 exist at first, the second block deletes 7, and the
// later ones work on 5 and 9. Each block has its own answerer, so the positions in texts() and
// seen() begin again at 0.
TEST_F(PrinterDefs, SelectModePreselectsAndTheCloseBoxKeepsTheKeyAsLastSet) {
    usePrinters({QStringLiteral("Laser")});
    for (int key : {5, 7, 9})
        addPrinterDef(key, QStringLiteral("Def %1").arg(key));
    {
        ScriptedAnswerer answers;
        answers.then([](QDialog* d) {
            EXPECT_EQ(currentName(d), QStringLiteral("Def 7"));
            EXPECT_TRUE(child<QPushButton>(d, "cmdOK")->isVisible());
            EXPECT_TRUE(child<QPushButton>(d, "cmdOK")->isDefault());
            EXPECT_FALSE(child<QPushButton>(d, "cmdAendern")->isDefault());
            EXPECT_FALSE(child<QPushButton>(d, "cmdLoeschen")->isVisible());
            EXPECT_EQ(child<QPushButton>(d, "cmdCancel")->text(), QStringLiteral("&Abbrechen"));
            d->close();
            return d->result();
        });
        // Closing by the box hands back the key that was passed in, unlike the cancel button,
        // which gives 0 further down.
        EXPECT_EQ(selectPrinterDef(7), 7);
    }
    {
        // The Delete key still deletes, after the question; the close box then gives 0.
        ScriptedAnswerer answers;
        answers.then([&](QDialog* d) {
            // Queued from inside the running step, since the question opens during the key press
            // below. Answer 6 lets the deletion go ahead; 7 leaves the row, as the deletion test
            // shows.
            answers.answer(6);
            QTest::keyClick(child<QTableView>(d, "dbgListe"), Qt::Key_Delete);
            // Row 1 of Def 5, Def 7, Def 9 was deleted, so the row that moves up into its place
            // becomes current.
            EXPECT_EQ(currentName(d), QStringLiteral("Def 9"));
            d->close();
            return d->result();
        });
        // The key that was passed in no longer names a row, so the close box must not give it
        // back: the deletion has set it to 0.
        EXPECT_EQ(selectPrinterDef(7), 0);
        // Place 0 in the record is the list dialog itself; the question it raises comes second.
        EXPECT_EQ(answers.texts().value(1), QStringLiteral("Druckerdefinition 'Def 7' wirklich löschen?"));
        EXPECT_EQ(answers.seen().value(1).defaultAnswer, 7);
        EXPECT_EQ(count(QStringLiteral("SELECT * FROM PRINTDEF")), 2);
    }
    {
        // OK and a double click choose; "&Abbrechen" gives 0.
        ScriptedAnswerer answers;
        answers.then([](QDialog* d) {
            auto* grid = child<QTableView>(d, "dbgListe");
            grid->setCurrentIndex(grid->model()->index(1, 0));
            clickButton(d, "cmdOK");
            return d->result();
        });
        // Only 5 and 9 are left, so row 1 is key 9.
        EXPECT_EQ(selectPrinterDef(0), 9);
        answers.then([](QDialog* d) {
            clickButton(d, "cmdCancel");
            return d->result();
        });
        EXPECT_EQ(selectPrinterDef(9), 0);
        answers.then([](QDialog* d) {
            auto* grid = child<QTableView>(d, "dbgListe");
            grid->setCurrentIndex(grid->model()->index(0, 0));
            // The signal is raised directly, so the check does not depend on where the row is
            // drawn. Key 9 was preselected, and the result 5 shows that the double-clicked row
            // counts.
            emit grid->doubleClicked(grid->currentIndex());
            return d->result();
        });
        EXPECT_EQ(selectPrinterDef(9), 5);
    }
    {
        // A key the list does not hold leaves no row current: OK chooses none the user did not
        // choose, and the list stays open.
        ScriptedAnswerer answers;
        answers.then([](QDialog* d) {
            // Falling back to the first row here would let OK return 5 for a caller that asked for
            // 8.
            EXPECT_FALSE(child<QTableView>(d, "dbgListe")->currentIndex().isValid());
            clickButton(d, "cmdOK");
            EXPECT_TRUE(d->isVisible());
            clickButton(d, "cmdCancel");
            return d->result();
        });
        EXPECT_EQ(selectPrinterDef(8), 0);
    }
}

TEST_F(PrinterDefs, AnEmptyListDoesNothingButOffersNew) {
    usePrinters({QStringLiteral("PDF-Datei")});
    ScriptedAnswerer answers;
    answers.then([&](QDialog* d) {
        auto* list = static_cast<comPrinterDefListe*>(d);
        // Three actions that need a row, tried without one. No step is queued for them, because
        // none of them may open a dialog or a message.
        clickButton(d, "cmdAendern");
        clickButton(d, "cmdOK");
        QTest::keyClick(child<QTableView>(d, "dbgListe"), Qt::Key_Delete);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(list->printdef, 0);
        // Insert opens a new definition, the first ever.
        answers.then([](QDialog* p) {
            EXPECT_EQ(child<QLineEdit>(p, "fldNAME")->text(), QStringLiteral("PDF-Datei (0)"));
            clickButton(p, "cmdOK");
            return p->result();
        });
        QTest::keyClick(child<QTableView>(d, "dbgListe"), Qt::Key_Insert);
        // The list had no current row before; after the first definition is stored, that one
        // becomes current.
        EXPECT_EQ(currentName(d), QStringLiteral("PDF-Datei (0)"));
        d->close();
        return d->result();
    });
    // A row is current by now, yet the result is 0: creating a definition does not choose it, and
    // the close box returns the key as last set.
    EXPECT_EQ(selectPrinterDef(0), 0);
}

TEST_F(PrinterDefs, ANewDefinitionTakesTheGeneralSettingsAndAKeyFromTheCounter) {
    usePrinters({QStringLiteral("Laser")});
    save(QStringLiteral("DrucklistenEinstellungen"), QStringLiteral("Schriftart"), QStringLiteral("Courier"));
    save(QStringLiteral("DrucklistenEinstellungen"), QStringLiteral("Papierformat"), QStringLiteral("2"));
    for (int key : {1, 2, 3})
        addPrinterDef(key, QStringLiteral("Def %1").arg(key));
    // The counter is set far beyond the stored keys 1 to 3. The new row must therefore get 41,
    // where "highest key plus one" would give 4.
    comPrimaryKeySetNewValue(QStringLiteral("PRINTDEF"), globalDatabase, 40);
    ScriptedAnswerer answers;
    answers.then([&](QDialog* p) {
        EXPECT_EQ(child<QLineEdit>(p, "fldNAME")->text(), QStringLiteral("Laser (3)"));
        EXPECT_EQ(child<QComboBox>(p, "cbFont")->currentText(), QStringLiteral("Courier"));
        EXPECT_TRUE(child<QRadioButton>(p, "optQuer")->isChecked());
        EXPECT_EQ(child<QLineEdit>(p, "fldFormat")->text(), QStringLiteral("2"));
        EXPECT_FALSE(child<QLineEdit>(p, "fldFormat")->isVisible());
        // A real click is needed, as setChecked() does not raise clicked(). The choice of
        // orientation lands in the hidden field fldFormat, which goes from "2" for landscape to
        // "1" for portrait.
        QTest::mouseClick(child<QRadioButton>(p, "optHoch"), Qt::LeftButton);
        EXPECT_EQ(child<QLineEdit>(p, "fldFormat")->text(), QStringLiteral("1"));
        // No name: the message, and the dialog stays.
        child<QLineEdit>(p, "fldNAME")->setText(QString());
        // Queued ahead of the click because the message is modal and holds cmdOK until it is
        // answered.
        answers.answer(1);
        clickButton(p, "cmdOK");
        EXPECT_TRUE(p->isVisible());
        // One blank passes: the check refuses an empty name but does not trim, and the blank is
        // stored as typed.
        child<QLineEdit>(p, "fldNAME")->setText(QStringLiteral(" "));
        clickButton(p, "cmdOK");
        return p->result();
    });
    newPrinterDef();
    EXPECT_EQ(answers.texts().value(1),
              QStringLiteral("Bitte geben Sie eine Bezeichnung zu dieser Druckerdefinition ein!"));
    EXPECT_EQ(answers.seen().value(1).icon, static_cast<int>(QMessageBox::Critical));
    EXPECT_EQ(column(41, QStringLiteral("NAME")), QStringLiteral(" "));
    // The values come from three places: the font from the stored general settings, the paper
    // format 1 from the click that replaced the stored 2, and the 72 lines and the underlined
    // title from the defaults, since nothing was stored for them.
    const PrintSettings s = getPrinterDef(41);
    EXPECT_EQ(s.printerName, QStringLiteral("Laser"));
    EXPECT_EQ(s.fontName, QStringLiteral("Courier"));
    EXPECT_EQ(s.paperFormat, 1);
    EXPECT_EQ(s.linesPerPage, 72);
    EXPECT_TRUE(s.underlineTitle);
}

TEST_F(PrinterDefs, EditingStoresTheControlsAndAStoredPrinterNoLongerInstalledStays) {
    // The definition added below names "Laser", which is not among the installed printers, so the
    // combo box has no entry to select and can only show the stored text.
    usePrinters({QStringLiteral("Tinte")});
    addPrinterDef(4, QStringLiteral("Breit"));
    ScriptedAnswerer answers;
    answers.then([](QDialog* p) {
        auto* printers = child<QComboBox>(p, "cbPrinter");
        EXPECT_EQ(printers->currentIndex(), -1);
        EXPECT_EQ(printers->currentText(), QStringLiteral("Laser"));
        EXPECT_EQ(child<QLineEdit>(p, "fldTitel")->text(), QStringLiteral("14"));
        EXPECT_TRUE(child<QRadioButton>(p, "optQuer")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(p, "chkAuswahl")->isChecked());
        child<QLineEdit>(p, "fldZeilen")->setText(QStringLiteral("66"));
        child<QCheckBox>(p, "chkFett1")->setChecked(true);
        clickButton(p, "cmdOK");
        return p->result();
    });
    editPrinterDef(4);
    // Two controls were changed, the lines and the bold title. The other values checked must come
    // back as stored, above all the printer, which a box without a selected entry could easily
    // have blanked.
    const PrintSettings s = getPrinterDef(4);
    EXPECT_EQ(s.printerName, QStringLiteral("Laser"));
    EXPECT_EQ(s.linesPerPage, 66);
    EXPECT_TRUE(s.boldTitle);
    EXPECT_EQ(s.fontSizeTitle, 14);
    EXPECT_EQ(s.paperFormat, 2);
}

TEST_F(PrinterDefs, AFailedStoreKeepsTheDialogOpenAndStillCountsAsChanged) {
    usePrinters({QStringLiteral("Laser")});
    addPrinterDef(4, QStringLiteral("Breit"));
    // Built directly and not through editPrinterDef(), so that wasChanged() can still be asked
    // after the dialog has closed. constructor() loads the row and has to run before execModal().
    comPrinterDefEigenschaften dialog;
    dialog.constructor(4);
    ScriptedAnswerer answers;
    answers.then([&](QDialog* p) {
        EXPECT_FALSE(dialog.wasChanged());
        // The row goes away while the dialog is open.
        globalDatabase->Execute(QStringLiteral("DELETE FROM PRINTDEF WHERE PRINTDEF=4"), dao::dbFailOnError);
        answers.answer(1);
        clickButton(p, "cmdOK");
        EXPECT_TRUE(p->isVisible());
        clickButton(p, "cmdAbbrechen");
        return p->result();
    });
    execModal(&dialog);
    EXPECT_EQ(answers.texts().value(1), saveFailed);
    // False before OK and true after the failed attempt, although the dialog was then left by
    // Abbrechen: trying to store is what sets it.
    EXPECT_TRUE(dialog.wasChanged());
    // The failed store must not bring the deleted row back as a new one.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM PRINTDEF")), 0);
}

TEST_F(PrinterDefs, ADefinitionThatCannotBeEditedOpensReadOnly) {
    usePrinters({QStringLiteral("Laser")});
    addPrinterDef(4, QStringLiteral("Breit"));
    // The path has to be read before closeHandles(), because it comes from the handle that call
    // closes.
    const QString path = globalDatabase->Name();
    closeHandles();
    globalDatabase = dao::jetWorkspace.OpenDatabase(path, false, true);
    // Both globals point to the same read-only database, so code that reaches the table through
    // either one meets the same refusal.
    mandantDatabase = globalDatabase;
    // Key 4 opens the stored row and key 0 a new definition; the two have different titles but
    // must both be read-only.
    for (int key : {4, 0}) {
        ScriptedAnswerer answers;
        // The message comes before the dialog appears, so its answer stands first in the queue.
        answers.answer(1).then([&](QDialog* p) {
            EXPECT_EQ(p->windowTitle(),
                      key ? QStringLiteral("Druckerdefinition bearbeiten...  (schreibgeschützt)")
                          : QStringLiteral("Neue Druckerdefinition...  (schreibgeschützt)"));
            EXPECT_FALSE(child<QPushButton>(p, "cmdOK")->isEnabled());
            if (key) {
                EXPECT_EQ(child<QLineEdit>(p, "fldNAME")->text(), QStringLiteral("Breit"));
            }
            p->close();
            return p->result();
        });
        showPrinterDefEigenschaften(key);
        EXPECT_EQ(answers.pending(), 0);
    }
    // Deleting fails there too: the message, and the row stays.
    ScriptedAnswerer answers;
    // 6 agrees to the deletion, 1 acknowledges the error that follows. The error is therefore the
    // second text recorded.
    answers.answer(6).answer(1);
    deletePrinterDef(4, true);
    // Just the beginning is compared, since the rest is the error text passed on from below.
    EXPECT_TRUE(answers.texts().value(1).startsWith(QStringLiteral("Fehler beim Löschen: '")))
        << answers.texts().value(1).toStdString();
    EXPECT_EQ(answers.seen().value(1).icon, static_cast<int>(QMessageBox::Critical));
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM PRINTDEF")), 1);
}

TEST_F(PrinterDefs, DeletingAsksWithNoAsDefaultAndRefreshesTheOpenList) {
    usePrinters({QStringLiteral("Laser")});
    // An apostrophe would end a quoted SQL string early. The name must reach the question
    // unchanged, and the row must still be deletable.
    addPrinterDef(4, QStringLiteral("O'Brien"));
    addPrinterDef(6, QStringLiteral("Zweite"));
    {
        ScriptedAnswerer answers;
        answers.answer(7);
        deletePrinterDef(4, true);
        EXPECT_EQ(answers.texts().value(0), QStringLiteral("Druckerdefinition 'O'Brien' wirklich löschen?"));
        EXPECT_EQ(count(QStringLiteral("SELECT * FROM PRINTDEF")), 2);
    }
    comPrinterDefListe list;
    list.constructor(0, false);
    // Shown without a modal loop, so the test can go on while the list is open and see whether a
    // deletion made outside it refreshes it.
    list.show();
    EXPECT_EQ(currentName(&list), QStringLiteral("O'Brien"));
    // With false as the second argument the row is deleted without a question, which is why no
    // answerer is in scope here.
    deletePrinterDef(4, false);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM PRINTDEF")), 1);
    EXPECT_EQ(currentName(&list), QStringLiteral("Zweite"));
    deletePrinterDef(6, false);
    EXPECT_EQ(currentName(&list), QString());
    // The frame's refresh of list dialogs reaches the list by its name and member.
    addPrinterDef(8, QStringLiteral("Dritte"));
    // The row was added directly to the table, so the open list knows nothing of it yet. The text
    // must equal the dialog's object name, as checked in the first test, or the list is not found.
    refreshListDialog(QStringLiteral("comPrinterDefListe"), "updatePrinterDefListe",
                      &comFormRefresh::updatePrinterDefListe);
    EXPECT_EQ(currentName(&list), QStringLiteral("Dritte"));
}
