/*
 * Opens the report chooser, the property dialog and the edit menu's report command through their
 * real entry points and checks what they show, answer and store in REPORTS. A ScriptedAnswerer
 * holds a queue of steps and box answers, and the dialogs take them in the order they open, so the
 * queue is filled before the call that opens the first one. A step that clicks a button may open
 * further dialogs before it returns, and these take the next entries while the outer step still
 * waits. The seen() list counts the dialogs of steps as well as message boxes, so with a chooser
 * at index 0 its first box is at index 1.
 */
#include "ReportRunFixture.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "platform/dao/Dao.h"
#include "platform/grid/KivGridView.h"
#include "reports/comReport.h"
#include "reports/comReportDialog.h"
#include "reports/comReportEigenschaften.h"
#include "shell/kivMain.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

namespace kivra::test {

namespace {

using ReportDialogs = ReportRunFixture;

// Reads the first column through the model in the order shown, so comparisons with a list of names
// check the sorting as well as the content. An empty grid gives an empty list.
QStringList listed(comReportDialog* chooser) {
    QStringList names;
    for (int row = 0; row < chooser->dbgListe->model()->rowCount(); ++row)
        names << chooser->dbgListe->model()->index(row, 0).data().toString();
    return names;
}

// Sets the current row through the view, without a mouse event. Rows count from 0 in the list as
// it stands, so the same number names another definition after a delete or another display choice.
void mark(comReportDialog* chooser, int row) {
    chooser->dbgListe->setCurrentIndex(chooser->dbgListe->model()->index(row, 0));
}

// Gives -1 when the grid has no current row, as an invalid model index does.
int currentRow(comReportDialog* chooser) {
    return chooser->dbgListe->currentIndex().row();
}

// Runs the chooser of the category with a step that looks at it and ends it.
qint32 choose(const QString& category, const std::function<void(comReportDialog*)>& step,
              bool bCreate = true) {
    ScriptedAnswerer answers;
    // Capturing the step by reference is enough here, because the chooser opens and closes inside
    // comReportSelect below, before this function returns.
    answers.then([&step](QDialog* dialog) {
        auto* chooser = qobject_cast<comReportDialog*>(dialog);
        // EXPECT and not ASSERT: a fatal gtest assertion needs a function returning void, and this
        // lambda returns a number. The null check after it therefore has to guard the call itself.
        EXPECT_NE(chooser, nullptr);
        if (chooser) step(chooser);
        // This 0 is not the key that choose returns. A step that double clicks the second row also
        // ends here with 0, and comReportSelect still answers 2.
        return 0;
    });
    return comReportSelect(category, bCreate);
}

// Looks the row up afresh in the database, so the tests compare what was stored and not what a
// dialog still holds. The column name goes in as the lookup expression, the key as the condition.
QString stored(qint32 key, const char* column) {
    return CStrErrorless(DLookUp(QString::fromLatin1(column),
                                 QStringLiteral("SELECT * FROM REPORTS WHERE REPKEY=") + QString::number(key),
                                 globalDatabase, Variant::null()));
}

// A window of the person category that answers the report members of the child-window protocol.
class PersonWindow : public QWidget, public comFormCommands {
    Q_OBJECT
public:
    // The object name is set first, so the window already carries it when it is registered.
    PersonWindow() {
        setObjectName(QStringLiteral("kivPersonenEigenschaften"));
        registerForm(this);
    }
    // Person 3 is Clara Abel. EditMenuCommandUsesTheActiveWindow finds her name in the finished
    // sheet and so knows that this key arrived there.
    std::optional<qint32> getReportkey() override { return 3; }
    // The name under which the key is handed to the template: together with the key above it makes
    // the row KEY = 3.
    std::optional<QString> getReportKeyType() override { return QStringLiteral("KEY"); }
    // Decides which reports the chooser offers: the three of this category, not the four of
    // "Person".
    std::optional<QString> getReportCategory() override { return QStringLiteral("Person (Liste)"); }
};

// The same words are expected before changing and before deleting a delivered definition, and they
// are compared letter for letter.
const QString kDeliveredNotice = QStringLiteral(
    "Dieser Bericht wird im Produkt mitgeliefert. Eine Änderung oder Löschung wirkt sich also nur bis zum "
    "nächsten Update aus. Empfehlung: teilen Sie uns Ihren Änderungswunsch mit oder erstellen Sie einen "
    "eigenen Bericht!");

} // namespace

// Own, delivered or all definitions of the category; the choice is kept for every chooser.
TEST_F(ReportDialogs, ChooserListsByDisplayChoice) {
    // Key 999 lies on the border and counts as neither own nor delivered. The own list shows only
    // 1001, the delivered list only its four, and only the full list has it: 4 + 2 = 6 rows.
    addReport(999, QStringLiteral("Grenzfall"), QStringLiteral("Person"), QString(), QString(),
              QStringLiteral("x.htt"), QStringLiteral("x.html"));
    addReport(1001, QStringLiteral("Eigener"), QStringLiteral("Person"), QString(), QString(),
              QStringLiteral("x.htt"), QStringLiteral("x.html"));
    // Stored before the chooser opens, since the option it starts with comes from this setting:
    // "0" checks optAnzeige[0].
    save(QStringLiteral("Global"), QStringLiteral("AnzeigeBerichte"), QStringLiteral("0"));
    choose(QStringLiteral("Person"), [](comReportDialog* chooser) {
        EXPECT_TRUE(chooser->optAnzeige[0]->isChecked());
        EXPECT_EQ(listed(chooser), QStringList{QStringLiteral("Eigener")});
        // click() emits clicked as a user's click does; setChecked() would emit only toggled.
        chooser->optAnzeige[1]->click();
        EXPECT_EQ(listed(chooser), (QStringList{"Personenliste", "Personenliste (CSV-Datei)",
                                                "Personenliste als Dokument", "Personenliste mit Filter"}));
        chooser->optAnzeige[2]->click();
        EXPECT_EQ(listed(chooser).size(), 6);
        EXPECT_TRUE(listed(chooser).contains(QStringLiteral("Grenzfall")));
        // Leaves the choice on 1, which differs from the 0 at the start and from the 2 clicked
        // just before. The "1" read afterwards can thus only come from this last click, and it
        // shows that cancelling does not take the choice back.
        chooser->optAnzeige[1]->click();
        clickButton(chooser, "cmdCancel");
    });
    EXPECT_EQ(setting(QStringLiteral("Global"), QStringLiteral("AnzeigeBerichte")), QStringLiteral("1"));
    // Another category starts with the same option, because the choice is one global setting and
    // not one for each category.
    choose(QStringLiteral("Person (Liste)"), [](comReportDialog* chooser) {
        EXPECT_TRUE(chooser->optAnzeige[1]->isChecked());
        EXPECT_EQ(listed(chooser),
                  (QStringList{"Personenblatt", "Personenliste (Excel)", "Personenliste (Word)"}));
        clickButton(chooser, "cmdCancel");
    });
    // A value the program never writes names no option: everything is listed.
    save(QStringLiteral("Global"), QStringLiteral("AnzeigeBerichte"), QStringLiteral("7"));
    choose(QStringLiteral("Person"), [](comReportDialog* chooser) {
        for (QRadioButton* option : chooser->optAnzeige)
            EXPECT_FALSE(option->isChecked());
        EXPECT_EQ(listed(chooser).size(), 6);
        clickButton(chooser, "cmdCancel");
    });
}

// The key the chooser answers after each way of closing it.
TEST_F(ReportDialogs, ChooserAnswersTheChosenKey) {
    // The close box right after opening: none.
    EXPECT_EQ(choose(QStringLiteral("Person"), [](comReportDialog*) {}), 0);
    // A double click chooses like "Erstellen".
    EXPECT_EQ(choose(QStringLiteral("Person"),
                     [](comReportDialog* chooser) {
                         // The list is sorted by name, so row 1 is the CSV list, whose key is 2.
                         const QModelIndex second = chooser->dbgListe->model()->index(1, 0);
                         chooser->dbgListe->setCurrentIndex(second);
                         // The signal is emitted directly, which does not move the current row as
                         // a real click would. That is why the row is set first.
                         emit chooser->dbgListe->doubleClicked(second);
                         // Already hidden while the step still runs, so the double click itself
                         // closed the chooser and not the end of the step.
                         EXPECT_FALSE(chooser->isVisible());
                     }),
              2);
    // "Ändern" of a delivered definition warns, opens it, and the close box then gives its key.
    ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        auto* chooser = qobject_cast<comReportDialog*>(dialog);
        mark(chooser, 0);
        // Returns only after the notice and the property dialog have both closed. The chooser is
        // then still open, and the step's end closes it.
        clickButton(chooser, "cmdAendern");
        return 0;
    });
    // Queued in the order of opening: the notice takes ansOK first, then the property dialog takes
    // the step.
    answers.answer(ansOK).then([](QDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), QStringLiteral("comReportEigenschaften"));
        clickButton(dialog, "cmdCancel");
        return 0;
    });
    // The key is 1 although the property dialog was cancelled: opening the definition is enough
    // for the chooser to answer it.
    EXPECT_EQ(comReportSelect(QStringLiteral("Person"), true), 1);
    EXPECT_EQ(answers.seen().at(1).text, kDeliveredNotice);
    EXPECT_EQ(answers.seen().at(1).icon, QMessageBox::Information);
}

// "OK" in place of "Erstellen" and no keeping buttons when the chooser only chooses.
TEST_F(ReportDialogs, ChooserWithoutKeepingButtons) {
    EXPECT_EQ(choose(
                  QStringLiteral("Person"),
                  [](comReportDialog* chooser) {
                      // isHidden() asks whether the button itself was hidden. isVisible() would
                      // also be false for a button whose window is merely not on screen.
                      EXPECT_TRUE(chooser->cmdNeu->isHidden());
                      EXPECT_TRUE(chooser->cmdAendern->isHidden());
                      EXPECT_TRUE(chooser->cmdLoeschen->isHidden());
                      EXPECT_EQ(chooser->cmdOK->text(), QStringLiteral("OK"));
                      // Row 2 by name is "Personenliste als Dokument", the definition with key 3.
                      mark(chooser, 2);
                      clickButton(chooser, "cmdOK");
                  },
                  false),
              3);
}

// Deleting: the notice for delivered keys, the question, the list ending on its new last row.
TEST_F(ReportDialogs, ChooserDeletes) {
    // The name sorts behind the four delivered ones, so this definition is row 4. Its key 999 is
    // the highest that could be taken for a delivered one; the boxes below show that it brings no
    // notice.
    addReport(999, QStringLiteral("Zuletzt"), QStringLiteral("Person"), QString(), QString(),
              QStringLiteral("x.htt"), QStringLiteral("x.html"));
    ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        auto* chooser = qobject_cast<comReportDialog*>(dialog);
        mark(chooser, 4);
        EXPECT_EQ(listed(chooser).at(4), QStringLiteral("Zuletzt"));
        clickButton(chooser, "cmdLoeschen");
        EXPECT_EQ(listed(chooser).size(), 4);
        // Five rows were 0 to 4; with row 4 gone the last one is 3, and the mark moves there
        // instead of being lost.
        EXPECT_EQ(currentRow(chooser), 3);
        // Acts on the row the mark moved to, "Personenliste mit Filter" with key 5. Its question
        // is answered with no, so the four rows stay.
        clickButton(chooser, "cmdLoeschen");
        EXPECT_EQ(listed(chooser).size(), 4);
        return 0;
    });
    // One yes for the question about 999, then for key 5 the OK of the notice and the no to its
    // question.
    answers.answer(ansYes).answer(ansOK).answer(ansNo);
    // Deleting chooses nothing, so the close box gives 0 here, unlike after "Ändern".
    EXPECT_EQ(comReportSelect(QStringLiteral("Person"), true), 0);
    // The chooser and three boxes make four; a notice for 999 would make five. ASSERT stops here,
    // because the at() calls below need all four entries.
    ASSERT_EQ(answers.seen().size(), 4);
    EXPECT_EQ(answers.seen().at(1).text, QStringLiteral("Den Bericht 'Zuletzt' wirklich löschen?"));
    EXPECT_EQ(answers.seen().at(1).defaultAnswer, ansNo);
    EXPECT_EQ(answers.seen().at(2).text, kDeliveredNotice);
    EXPECT_EQ(answers.seen().at(3).text,
              QStringLiteral("Den Bericht 'Personenliste mit Filter' wirklich löschen?"));
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM REPORTS WHERE REPKEY = 999")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM REPORTS WHERE REPKEY = 5")), 1);
}

// "Neu" on a marked definition offers a copy, which opens in the property dialog and is chosen.
TEST_F(ReportDialogs, ChooserCopiesTheMarkedDefinition) {
    ScriptedAnswerer answers;
    QStringList afterCopy;
    answers.then([&afterCopy](QDialog* dialog) {
        auto* chooser = qobject_cast<comReportDialog*>(dialog);
        mark(chooser, 0);
        // Comes back only when the question and the property dialog are done, so the list read
        // next already shows the stored copy under its new name.
        clickButton(chooser, "cmdNeu");
        afterCopy = listed(chooser);
        return 0;
    });
    answers.answer(ansYes).then([](QDialog* dialog) {
        auto* sheet = qobject_cast<comReportEigenschaften*>(dialog);
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Bericht bearbeiten..."));
        // The whole name is selected, so typing at once replaces it.
        EXPECT_EQ(sheet->fldAUSWAHL->selectedText(), sheet->fldAUSWAHL->text());
        // The copy counts as an own definition: its template can be changed, while a delivered one
        // has this field disabled.
        EXPECT_TRUE(sheet->fldQUELLE->isEnabled());
        sheet->fldAUSWAHL->setText(QStringLiteral("Meine Liste"));
        clickButton(sheet, "cmdOK");
        return 1;
    });
    const qint32 copy = comReportSelect(QStringLiteral("Person"), true);
    // Own keys start above 999, which keeps copies apart from the delivered definitions.
    EXPECT_GT(copy, 999);
    EXPECT_EQ(
        answers.seen().at(1).text,
        QStringLiteral("Für den neuen Bericht den aktuell markierten Bericht 'Personenliste' kopieren?"));
    EXPECT_TRUE(afterCopy.contains(QStringLiteral("Meine Liste")));
    // Not touched in the dialog, so template and category must have come from the marked
    // definition.
    EXPECT_EQ(stored(copy, "INFILE"), QStringLiteral("Personenliste.htt"));
    EXPECT_EQ(stored(copy, "CATEGORY"), QStringLiteral("Person"));
}

// A delete the database refuses shows its error and leaves the definition.
TEST_F(ReportDialogs, FailedDeleteKeepsTheDefinition) {
    // globalDatabase is shared by the whole program, so the writable connection is kept here and
    // put back at the end.
    const dao::DatabasePtr writable = globalDatabase;
    // The last argument opens the same file read-only, which makes the engine refuse the DELETE.
    globalDatabase = dao::jetWorkspace.OpenDatabase(mainDBPath, false, true);
    ScriptedAnswerer answers;
    answers.answer(ansOK);
    // With false as second argument neither the notice nor the question comes up, though key 1 is
    // delivered; the error box is the only dialog seen.
    comReportDelete(1, false);
    ASSERT_EQ(answers.seen().size(), 1);
    // Only the beginning is compared, since the engine's own error text follows the quote.
    EXPECT_TRUE(answers.seen().at(0).text.startsWith(QStringLiteral("Fehler beim Löschen: '")));
    EXPECT_EQ(answers.seen().at(0).icon, QMessageBox::Critical);
    globalDatabase->Close();
    globalDatabase = writable;
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM REPORTS WHERE REPKEY = 1")), 1);
}

// A new definition of a category without main table: save modes, defaults, checks, storing.
TEST_F(ReportDialogs, NewDefinitionWithoutTable) {
    ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        auto* sheet = qobject_cast<comReportEigenschaften*>(dialog);
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Neuer Bericht..."));
        EXPECT_EQ(sheet->fldAUSWAHL->text(), QStringLiteral("Neuer Bericht \"Sonstiges\""));
        // Without a main table there is nothing to filter, so this field offers the three save
        // modes: temporary, ask, or always as a document.
        EXPECT_EQ(sheet->cbFILTER->count(), 3);
        EXPECT_EQ(sheet->cbFILTER->currentText(),
                  QStringLiteral("Bericht temporär erstellen und wieder löschen."));
        EXPECT_TRUE(sheet->lblFilter[0]->text().startsWith(QStringLiteral("Hier können Sie festlegen")));
        EXPECT_EQ(sheet->fldFont->text(), QStringLiteral("Arial"));
        EXPECT_EQ(sheet->fldSize[1]->text(), QStringLiteral("14pt"));
        EXPECT_EQ(sheet->fldWeight[1]->currentText(), QStringLiteral("fett"));
        EXPECT_FALSE(sheet->cmdOpenQuelle->isEnabled());
        // No template yet: the style tab is gone.
        EXPECT_EQ(sheet->tbsOptions->count(), 1);
        // This first OK is refused for want of a template and output file. The box takes the ansOK
        // queued below, and the dialog stays open for the rest of the step.
        clickButton(sheet, "cmdOK");
        sheet->fldQUELLE->setText(QStringLiteral("eigen.htt"));
        // setText() does not emit editingFinished, so it is emitted by hand. Leaving the field is
        // what fills in the output name and brings the style tab back.
        emit sheet->fldQUELLE->editingFinished();
        EXPECT_EQ(sheet->fldZIEL->text(), QStringLiteral("eigen.html"));
        EXPECT_EQ(sheet->tbsOptions->count(), 2);
        EXPECT_EQ(sheet->tbsOptions->tabText(1), QStringLiteral("Einstellungen"));
        EXPECT_EQ(sheet->tbsOptions->tabToolTip(1), QStringLiteral("Einstellungen zu HTML-Berichten"));
        clickButton(sheet, "cmdOK");
        EXPECT_TRUE(sheet->wasChanged());
        return 1;
    });
    answers.answer(ansOK);
    comReportNew(QStringLiteral("Sonstiges"));
    // Index 0 is the property dialog, index 1 the box that its first OK raised.
    EXPECT_EQ(answers.seen().at(1).text,
              QStringLiteral("Bitte geben Sie mindestens eine Bezeichnung sowie Vorlage- "
                             "und Berichtdatei zu dieser Bericht-Definition ein!"));
    // The fallback 0 makes a definition that was never stored fail the check for a key above 999.
    const qint32 key = CLngErrorless(DLookUp(
        QStringLiteral("REPKEY"), QStringLiteral("SELECT REPKEY FROM REPORTS WHERE CATEGORY='Sonstiges'"),
        globalDatabase, Variant(0)));
    EXPECT_GT(key, 999);
    EXPECT_EQ(stored(key, "FILTER"), QStringLiteral("Bericht temporär erstellen und wieder löschen."));
    // QString() equals an empty string in Qt, so this check does not tell a null column from an
    // empty text.
    EXPECT_EQ(stored(key, "TABELLE"), QString());
    // The field shows "fett" and the column holds the CSS word. Fields count from 0 and columns
    // from 1, so fldWeight[1] belongs to FONTWEIGHT2.
    EXPECT_EQ(stored(key, "FONTWEIGHT2"), QStringLiteral("bold"));
    EXPECT_EQ(stored(key, "OUTFILE"), QStringLiteral("eigen.html"));
}

// A delivered definition keeps template and output; its filter list offers the table's filters.
TEST_F(ReportDialogs, DeliveredDefinitionKeepsItsFiles) {
    // Inserted before the dialog opens, so that its list can offer it. The doubled quotes store
    // the condition as WOHNORT = 'Berlin', and the brackets are needed because WHERE is a reserved
    // word.
    globalDatabase->Execute(QStringLiteral("INSERT INTO FILTER (FIKEY, TABLENAME, AUSWAHL, [WHERE]) VALUES "
                                           "(1000, 'PERSONEN', 'Berliner', 'WOHNORT = ''Berlin''')"),
                            dao::dbFailOnError);
    ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        auto* sheet = qobject_cast<comReportEigenschaften*>(dialog);
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Bericht bearbeiten..."));
        EXPECT_FALSE(sheet->fldQUELLE->isEnabled());
        EXPECT_FALSE(sheet->fldZIEL->isEnabled());
        EXPECT_FALSE(sheet->cmdSelectQuelle->isEnabled());
        EXPECT_TRUE(sheet->fldAUSWAHL->isEnabled());
        QStringList items;
        for (int i = 0; i < sheet->cbFILTER->count(); ++i)
            items << sheet->cbFILTER->itemText(i);
        EXPECT_EQ(items, (QStringList{"[Filterliste]", "Filter: Berliner", "Filter: Geboren ab"}));
        // The stored filter is empty and the field shows that, instead of falling on the first
        // entry of the list.
        EXPECT_EQ(sheet->cbFILTER->currentText(), QString());
        sheet->cbFILTER->setEditText(QStringLiteral("Filter: Berliner"));
        clickButton(sheet, "cmdOK");
        return 1;
    });
    comReportEdit(1);
    EXPECT_EQ(stored(1, "FILTER"), QStringLiteral("Filter: Berliner"));
}

// The style fields as leaving them, or loading a new definition, leaves them.
TEST_F(ReportDialogs, StyleFieldsAreNormalised) {
    ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        auto* sheet = qobject_cast<comReportEigenschaften*>(dialog);
        // A bare number gets "pt", and a given unit stays as typed: "12PX". Empty text falls back
        // to 8pt, text without a number becomes 0pt. A comma counts as decimal point, so "10,5"
        // gives 10.5pt, and an unknown word behind the number is dropped.
        const struct {
            const char* typed;
            const char* size;
        } sizes[] = {{"12", "12pt"},    {"12PX", "12PX"},          {"", "8pt"},
                     {"abc", "0pt"},    {"12.5 Punkte", "12.5pt"}, {"10,5", "10.5pt"},
                     {"12.5", "12.5pt"}};
        for (const auto& c : sizes) {
            sheet->fldSize[0]->setText(QString::fromLatin1(c.typed));
            emit sheet->fldSize[0]->editingFinished();
            EXPECT_EQ(sheet->fldSize[0]->text(), QString::fromLatin1(c.size)) << c.typed;
        }
        sheet->fldColor[2]->setText(QStringLiteral("ff"));
        emit sheet->fldColor[2]->editingFinished();
        // Font colours are put in capitals and filled with zeros from the left to six digits: "ff"
        // becomes 0000FF, pure blue.
        EXPECT_EQ(sheet->fldColor[2]->text(), QStringLiteral("0000FF"));
        // The background field doubles as a preview: its text takes the font colour and its base
        // the background colour of the same row.
        EXPECT_EQ(sheet->fldBack[2]->palette().color(QPalette::Text), QColor(0, 0, 255));
        sheet->fldBack[2]->setText(QString());
        emit sheet->fldBack[2]->editingFinished();
        EXPECT_EQ(sheet->fldBack[2]->text(), QStringLiteral("FFFFFF"));
        sheet->fldBack[2]->setText(QStringLiteral("xyz"));
        emit sheet->fldBack[2]->editingFinished();
        // Backgrounds are filled with F instead of 0, so three characters get FFF in front.
        // Characters that are no hex digits are kept in the text.
        EXPECT_EQ(sheet->fldBack[2]->text(), QStringLiteral("FFFXYZ"));
        // A text that names no colour is previewed as black.
        EXPECT_EQ(sheet->fldBack[2]->palette().color(QPalette::Base), QColor(0, 0, 0));
        // Switching between kinds of template takes the style tab away and brings it back.
        sheet->fldQUELLE->setText(QStringLiteral("brief.dot"));
        emit sheet->fldQUELLE->editingFinished();
        EXPECT_EQ(sheet->tbsOptions->count(), 1);
        sheet->fldQUELLE->setText(QStringLiteral("liste.htt"));
        emit sheet->fldQUELLE->editingFinished();
        EXPECT_EQ(sheet->tbsOptions->count(), 2);
        EXPECT_EQ(sheet->tbsOptions->tabText(0), QStringLiteral("Eigenschaften"));
        clickButton(sheet, "cmdCancel");
        return 0;
    });
    comReportNew(QStringLiteral("Person"));
    // The four definitions of "Person" and the three of "Person (Liste)" make seven, so the
    // cancelled one was not stored.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM REPORTS")), 7);
}

// A double click picks a colour as RRGGBB; Alt with the arrows walks the tabs.
TEST_F(ReportDialogs, ColourDialogAndTabKeys) {
    ScriptedAnswerer answers;
    answers.then([&answers](QDialog* dialog) {
        auto* sheet = qobject_cast<comReportEigenschaften*>(dialog);
        QTest::keyClick(sheet, Qt::Key_Right, Qt::AltModifier);
        EXPECT_EQ(sheet->tbsOptions->currentIndex(), 1);
        EXPECT_TRUE(sheet->tabControl[1]->isVisible());
        EXPECT_FALSE(sheet->tabControl[0]->isVisible());
        // Queued from inside the running step, before the double click: the colour dialog opens
        // within that click and takes the next entry.
        answers.then([](QDialog* colours) {
            auto* picker = qobject_cast<QColorDialog*>(colours);
            EXPECT_NE(picker, nullptr);
            if (!picker) return 0;
            // The picker starts from the field's present colour, 000080 for the second font colour
            // of this definition.
            EXPECT_EQ(picker->currentColor(), QColor(0, 0, 0x80));
            // The blue part is below 0x10 on purpose: it must be written as 0A, or the text would
            // have five digits.
            picker->setCurrentColor(QColor(0x12, 0x34, 0x0A));
            picker->accept();
            return 1;
        });
        QTest::mouseDClick(sheet->fldColor[1], Qt::LeftButton);
        EXPECT_EQ(sheet->fldColor[1]->text(), QStringLiteral("12340A"));
        EXPECT_EQ(sheet->fldBack[1]->palette().color(QPalette::Text), QColor(0x12, 0x34, 0x0A));
        // The second picker is dismissed, and the field has to keep the colour it had.
        answers.reject();
        QTest::mouseDClick(sheet->fldBack[1], Qt::LeftButton);
        EXPECT_EQ(sheet->fldBack[1]->text(), QStringLiteral("FFFFFF"));
        QTest::keyClick(sheet, Qt::Key_Home, Qt::AltModifier);
        EXPECT_EQ(sheet->tbsOptions->currentIndex(), 0);
        clickButton(sheet, "cmdOK");
        return 1;
    });
    comReportEdit(1);
    // fldColor[1] is stored in FONTCOLOR2, the columns counting from 1.
    EXPECT_EQ(stored(1, "FONTCOLOR2"), QStringLiteral("12340A"));
}

// An empty list offers no copy: Insert opens a new definition of the chooser's category, and
// the list shows it once stored.
TEST_F(ReportDialogs, InsertOnAnEmptyListMakesANewDefinition) {
    // The own definitions alone are listed, and there are none yet, so the chooser opens empty.
    save(QStringLiteral("Global"), QStringLiteral("AnzeigeBerichte"), QStringLiteral("0"));
    ScriptedAnswerer answers;
    QStringList afterStore;
    answers.then([&afterStore](QDialog* dialog) {
        auto* chooser = qobject_cast<comReportDialog*>(dialog);
        EXPECT_TRUE(listed(chooser).isEmpty());
        QTest::keyClick(chooser->dbgListe, Qt::Key_Insert);
        // The key click returns after the new definition was stored, so this reads the refreshed
        // list.
        afterStore = listed(chooser);
        return 0;
    });
    answers.then([](QDialog* dialog) {
        auto* sheet = qobject_cast<comReportEigenschaften*>(dialog);
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Neuer Bericht..."));
        EXPECT_EQ(sheet->fldAUSWAHL->text(), QStringLiteral("Neuer Bericht \"Person\""));
        // "Person" has a main table, so the three save modes offered for "Sonstiges" do not
        // appear.
        EXPECT_EQ(sheet->cbFILTER->count(), 0);
        sheet->fldQUELLE->setText(QStringLiteral("x.htt"));
        emit sheet->fldQUELLE->editingFinished();
        clickButton(sheet, "cmdOK");
        return 1;
    });
    // Unlike a copy, a new definition is not chosen: closing the chooser afterwards gives 0.
    EXPECT_EQ(comReportSelect(QStringLiteral("Person"), true), 0);
    EXPECT_EQ(afterStore, QStringList{QStringLiteral("Neuer Bericht \"Person\"")});
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM REPORTS WHERE TABELLE = 'PERSONEN' AND REPKEY > 999")), 1);
}

// The output name follows the template's kind; blanks and dots of its folders stay.
TEST(ReportOutputName, FollowsTheTemplate) {
    // In the file name, all from the first blank on is dropped before the new ending is set:
    // "neuer bericht.htt" gives "neuer.html". The ending is matched without regard to case, an
    // unknown one stays, and a name without one gets ".txt". Both kinds of slash end the folder
    // part.
    const struct {
        const char* templ;
        const char* output;
    } cases[] = {
        {"Personenliste.htt", "Personenliste.html"},
        {"neuer bericht.htt", "neuer.html"},
        {"brief.DOT", "brief.doc"},
        {"tabelle.xlt", "tabelle.xls"},
        {"liste.lst", "liste.csv"},
        {"text.rtf", "text.rtf"},
        {"notiz", "notiz.txt"},
        {"/home/anna/My Reports/x.htt", "/home/anna/My Reports/x.html"},
        {"/home/anna/my.reports/jahres bericht.htt", "/home/anna/my.reports/jahres.html"},
        {"C:\\Eigene Berichte\\x.htt", "C:\\Eigene Berichte\\x.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reportOutputName(QString::fromUtf8(c.templ)), QString::fromUtf8(c.output)) << c.templ;
}

// Opening a missing template starts an HTML one from the empty report; other kinds stay missing.
TEST_F(ReportDialogs, OpeningAMissingTemplate) {
    // The template name has no ending, so the first step can see that opening it fills in ".htt".
    addReport(1001, QStringLiteral("Neu"), QStringLiteral("Person"), QString(), QString(),
              QStringLiteral("frisch"), QStringLiteral("frisch.html"));
    addReport(1002, QStringLiteral("Word"), QStringLiteral("Person"), QString(), QString(),
              QStringLiteral("brief.dot"), QStringLiteral("brief.doc"));
    ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        clickButton(dialog, "cmdOpenQuelle");
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("fldQUELLE"))->text(),
                  QStringLiteral("frisch.htt"));
        clickButton(dialog, "cmdCancel");
        return 0;
    });
    // For the second definition: its template is a Word one, so no file is made and the box queued
    // behind this step appears.
    answers.then([](QDialog* dialog) {
        clickButton(dialog, "cmdOpenQuelle");
        clickButton(dialog, "cmdCancel");
        return 0;
    });
    answers.answer(ansOK);
    comReportEdit(1001);
    const QString fresh = templateFolder() + QStringLiteral("/frisch.htt");
    // Compared byte for byte with the delivered empty report, so the new template is an unchanged
    // copy of it.
    EXPECT_EQ(readFileBytes(fresh),
              readFileBytes(programFolder() + QStringLiteral("/Vorlagen/neuer bericht.htt")));
    EXPECT_EQ(opened(), QStringList{fresh});
    comReportEdit(1002);
    EXPECT_FALSE(FileExists(templateFolder() + QStringLiteral("/brief.dot")));
    // Indices 0 and 1 are the two property dialogs; the box comes third.
    EXPECT_EQ(answers.seen().at(2).text,
              QStringLiteral("Datei '") + templateFolder() + QStringLiteral("/brief.dot' nicht gefunden!"));
}

// The edit menu's command runs the reports of the active window's category with its key row.
TEST_F(ReportDialogs, EditMenuCommandUsesTheActiveWindow) {
    QMdiSubWindow* sub = main->showChildForm(new PersonWindow);
    // The command takes category and key from the active window, so the main window and this child
    // are both made active before the click.
    QApplication::setActiveWindow(main);
    main->clientArea()->setActiveSubWindow(sub);
    ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        auto* chooser = qobject_cast<comReportDialog*>(dialog);
        EXPECT_NE(chooser, nullptr);
        if (!chooser) return 0;
        EXPECT_EQ(listed(chooser),
                  (QStringList{"Personenblatt", "Personenliste (Excel)", "Personenliste (Word)"}));
        // No row is marked here: OK takes the first one, "Personenblatt".
        clickButton(chooser, "cmdOK");
        return 1;
    });
    click(QStringLiteral("Bearbeiten_Bearbeiten"), 6);
    // The sheet of the active window's person, without asking for one.
    const QString output = reportFolder() + QStringLiteral("/Personenblatt.html");
    EXPECT_EQ(opened(), QStringList{output});
    EXPECT_TRUE(readFileBytes(output).contains("<h1>Clara Abel</h1>"));
}

} // namespace kivra::test

#include "test_report_dialogs.moc"
