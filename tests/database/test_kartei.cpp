/*
 * Checks how card indexes are stored as numbered settings entries, how folders are matched to
 * them, and how the user picks, edits and deletes them in dialogs. The first tests call the
 * storing functions directly and compare the settings afterwards. The dialog tests write entries,
 * queue their answers in a ScriptedAnswerer, and then call a function that opens dialogs; the
 * answers are used in the order in which the dialogs open, nested ones included. The expectations
 * assume that no foreign entries exist at the start. The open folder in dataFolder is shared state
 * too, and tests that change it put it back.
 */
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comRegistry.h"
#include "database/comKartei.h"
#include "database/comKarteiDetails.h"
#include "database/comKarteiListe.h"
#include "shell_ui/comSelectDirectoryDialog.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace kivra;

namespace {
// A value's name is the two-digit number followed by the field, such as "01Ordner". A value that
// is not set and one stored empty both compare equal to QString(), so the tests cannot tell them
// apart.
QString entry(const QString& name) {
    return GetSetting(QStringLiteral("Kivra"), QStringLiteral("KarteiListe"), name);
}
// Writes one value past comKarteiSave, which lets a test set up half entries, such as a name
// without a folder.
void saveEntry(const QString& name, const QString& value) {
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("KarteiListe"), name, value);
}
} // namespace

// The text "(leer)" means that the stored colour or picture stays as it is, while an empty text
// erases it. The second call passes one of each, which shows that the two fields are treated
// separately.
TEST(KarteiSave, LeerKeepsColourAndPictureAndAnEmptyTextClearsThem) {
    saveEntry(QStringLiteral("01Hintergrundfarbe"), QStringLiteral("FF0000"));
    saveEntry(QStringLiteral("01Hintergrundbild"), QStringLiteral("[Kartei]/logo.jpg"));
    EXPECT_EQ(comKarteiSave(QStringLiteral("Standard"), QStringLiteral("/daten/a"), QStringLiteral("(leer)"),
                            QStringLiteral("(leer)"), QStringLiteral("01")),
              QStringLiteral("01"));
    EXPECT_EQ(entry(QStringLiteral("01Kartei")), QStringLiteral("Standard"));
    EXPECT_EQ(entry(QStringLiteral("01Ordner")), QStringLiteral("/daten/a"));
    EXPECT_EQ(entry(QStringLiteral("01Hintergrundfarbe")), QStringLiteral("FF0000"));
    EXPECT_EQ(entry(QStringLiteral("01Hintergrundbild")), QStringLiteral("[Kartei]/logo.jpg"));

    comKarteiSave(QStringLiteral("Standard"), QStringLiteral("/daten/b"), QString(), QStringLiteral("(leer)"),
                  QStringLiteral("01"));
    EXPECT_EQ(entry(QStringLiteral("01Ordner")), QStringLiteral("/daten/b"));
    EXPECT_EQ(entry(QStringLiteral("01Hintergrundfarbe")), QString());
    EXPECT_EQ(entry(QStringLiteral("01Hintergrundbild")), QStringLiteral("[Kartei]/logo.jpg"));
}

// Number "00" asks for a new entry. Number 02 has a name but no folder and so counts as free: it
// is taken and its old name overwritten. The next call then finds 01 and 02 complete and gets 03.
TEST(KarteiSave, ANewEntryTakesTheFirstNumberWithoutNameOrFolder) {
    saveEntry(QStringLiteral("01Kartei"), QStringLiteral("Standard"));
    saveEntry(QStringLiteral("01Ordner"), QStringLiteral("/daten/a"));
    saveEntry(QStringLiteral("02Kartei"), QStringLiteral("nur Name"));
    EXPECT_EQ(comKarteiSave(QStringLiteral("Verein"), QStringLiteral("/daten/v"), QStringLiteral("00FF00"),
                            QString(), QStringLiteral("00")),
              QStringLiteral("02"));
    EXPECT_EQ(entry(QStringLiteral("02Kartei")), QStringLiteral("Verein"));
    EXPECT_EQ(entry(QStringLiteral("02Hintergrundfarbe")), QStringLiteral("00FF00"));
    EXPECT_EQ(comKarteiSave(QStringLiteral("Dritte"), QStringLiteral("/daten/d"), QString(), QString(),
                            QStringLiteral("00")),
              QStringLiteral("03"));
}

// Every folder opened or made stays listed: a folder no entry names becomes a new entry named
// after its last part; entry "01" is written as "Standard" only while it is free or names that
// very folder, never over another folder. The entries are given as "NN=name|folder" ("NN=name"
// for one without folder).
TEST(KarteiKeep, EveryFolderStaysListedAndEntry01NeverTakesAnotherFolder) {
    // Wipes the four values of each possible number before writing, because the cases share one
    // settings section and an entry left by the previous case would change which number is free.
    const auto put = [](const QStringList& entries) {
        for (int i = 1; i <= karteiMaxEntries; ++i)
            for (const char* what : {"Kartei", "Ordner", "Hintergrundfarbe", "Hintergrundbild"})
                DeleteSetting("Kivra", "KarteiListe", karteiNumber(i) + what);
        for (const QString& e : entries) {
            const QString nr = e.left(2);
            // For "02=Familie|/daten/b/" the number is "02" and the rest after the equals sign
            // splits into name and folder. Without a bar there is one part, and the folder stays
            // deleted.
            const QStringList parts = e.mid(3).split('|');
            saveEntry(nr + "Kartei", parts.value(0));
            if (parts.size() > 1) saveEntry(nr + "Ordner", parts.value(1));
        }
    };
    // Reads the settings back in the notation that put takes, so before and after can be compared
    // as lists. An entry appears as soon as either its name or its folder is set, which makes half
    // entries and stray writes visible.
    const auto listed = [] {
        QStringList entries;
        for (int i = 1; i <= karteiMaxEntries; ++i) {
            const QString nr = karteiNumber(i);
            if (!entry(nr + "Kartei").isEmpty() || !entry(nr + "Ordner").isEmpty())
                entries << nr + "=" + entry(nr + "Kartei") +
                               (entry(nr + "Ordner").isEmpty() ? "" : "|" + entry(nr + "Ordner"));
        }
        return entries;
    };
    // Fills each number with both a name and a folder, so that no entry counts as free.
    QStringList full;
    for (int i = 1; i <= karteiMaxEntries; ++i)
        full << karteiNumber(i) + "=K" + QString::number(i) + "|/daten/k" + QString::number(i);
    // The number is what comKarteiKeepFolder is expected to return: the entry that now holds the
    // folder, or an empty text when there is no room.
    struct Case {
        const char* what;
        QStringList before;
        QString folder;
        bool standard; // the start's folder
        QString number;
        QStringList after;
    };
    const QList<Case> cases = {
        {"the first start", {}, "/daten/a", true, "01", {"01=Standard|/daten/a"}},
        {"a start in the standard folder, renamed",
         {"01=Meier|/daten/a/"},
         "/daten/a",
         true,
         "01",
         {"01=Standard|/daten/a"}},
        {"a start in a folder made by Datei › Neu…",
         {"01=Standard|/daten/a", "02=Familie|/daten/b/"},
         "/daten/b",
         true,
         "02",
         {"01=Standard|/daten/a", "02=Familie|/daten/b/"}},
        {"a start in a folder no entry names",
         {"01=Standard|/daten/a"},
         "/daten/c",
         true,
         "02",
         {"01=Standard|/daten/a", "02=c|/daten/c"}},
        {"the same folder written with backslashes",
         {"01=Standard|/daten/a", "02=Familie|\\daten\\b\\"},
         "/daten/b",
         true,
         "02",
         {"01=Standard|/daten/a", "02=Familie|\\daten\\b\\"}},
        {"a free 01 and a folder listed elsewhere",
         {"01=nur Name", "03=Verein|/daten/v"},
         "/daten/v",
         true,
         "03",
         {"01=nur Name", "03=Verein|/daten/v"}},
        {"a free 01 and a new folder",
         {"01=nur Name", "03=Verein|/daten/v"},
         "/daten/c",
         true,
         "01",
         {"01=Standard|/daten/c", "03=Verein|/daten/v"}},
        {"a folder opened while running",
         {"01=Standard|/daten/a"},
         "/daten/c/",
         false,
         "02",
         {"01=Standard|/daten/a", "02=c|/daten/c/"}},
        {"a full card index", full, "/daten/neu", true, "", full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.before);
        // The returned number and the whole list are both compared, since a right number alone
        // would not show that another entry had been changed.
        EXPECT_EQ(comKarteiKeepFolder(c.folder, c.standard), c.number);
        EXPECT_EQ(listed(), c.after);
    }

    // The start folder the user chooses becomes "Standard"; the folder entry 01 named before
    // keeps an entry of its own, unless another names it too.
    struct Chosen {
        const char* what;
        QStringList before;
        QString folder;
        QStringList after;
    };
    // The displaced folder goes to the first free number: with 02 in use, Meier moves from 01 to
    // 03 and keeps the name the user gave. An entry still called Standard cannot keep that name,
    // so it is renamed after its folder, here "a". A second entry that names the folder with a
    // closing slash counts as the same one, and no copy is made.
    const QList<Chosen> chosen = {
        {"another folder", {"01=Standard|/daten/a"}, "/daten/b/", {"01=Standard|/daten/b/", "02=a|/daten/a"}},
        {"a renamed 01",
         {"01=Meier|/daten/a", "02=Verein|/daten/v"},
         "/daten/b/",
         {"01=Standard|/daten/b/", "02=Verein|/daten/v", "03=Meier|/daten/a"}},
        {"01's folder listed twice",
         {"01=Standard|/daten/a", "02=Alt|/daten/a/"},
         "/daten/b/",
         {"01=Standard|/daten/b/", "02=Alt|/daten/a/"}},
        {"the same folder", {"01=Standard|/daten/a"}, "/daten/a/", {"01=Standard|/daten/a/"}},
    };
    for (const Chosen& c : chosen) {
        SCOPED_TRACE(c.what);
        put(c.before);
        comKarteiSetStandard(c.folder);
        EXPECT_EQ(listed(), c.after);
    }
}

// ---- the dialogs -----------------------------------------------------------------------------

namespace {

using kivra::test::ScriptedAnswerer;

// Writes a complete entry, which the list shows and a new entry will not take over; colour and
// picture are left alone.
void useEntry(int i, const QString& name, const QString& folder) {
    const QString nr = karteiNumber(i);
    saveEntry(nr + "Kartei", name);
    saveEntry(nr + "Ordner", folder);
}

// Joins number, name and folder of a row with blanks, as "01 Standard /pfad". It reads the model
// behind the view, so the order compared is the order on screen.
QStringList rowsOf(comKarteiListe* list) {
    QStringList rows;
    QAbstractItemModel* m = list->dbgKarteiliste->model();
    for (int r = 0; r < m->rowCount(); ++r)
        rows.append(m->index(r, 0).data().toString() + " " + m->index(r, 1).data().toString() + " " +
                    m->index(r, 2).data().toString());
    return rows;
}

// A wrong dialog is recorded as a failure and comes back as null instead of ending the test,
// because the fatal assertions need a function that returns void. Callers check the pointer before
// they use it.
comKarteiListe* asList(QDialog* dialog) {
    auto* list = qobject_cast<comKarteiListe*>(dialog);
    EXPECT_NE(list, nullptr) << dialog->metaObject()->className();
    return list;
}

comKarteiDetails* asDetails(QDialog* dialog) {
    auto* details = qobject_cast<comKarteiDetails*>(dialog);
    EXPECT_NE(details, nullptr) << dialog->metaObject()->className();
    return details;
}

void selectRow(comKarteiListe* list, int row) {
    list->dbgKarteiliste->setCurrentIndex(list->dbgKarteiliste->model()->index(row, 0));
}

// Picks the folder through the model of the tree and confirms. The model has no valid index for a
// path that does not exist, so the folder has to be created beforehand.
int chooseFolder(QDialog* dialog, const QString& folder) {
    auto* d = qobject_cast<comSelectDirectoryDialog*>(dialog);
    EXPECT_NE(d, nullptr) << dialog->metaObject()->className();
    if (!d) return 0;
    auto* model = qobject_cast<QFileSystemModel*>(d->selectDir->model());
    d->selectDir->setCurrentIndex(model->index(folder));
    d->cmdOK->click();
    return d->result();
}

class KarteiDialogs : public testing::Test {
protected:
    // Sets baseFolder, against which the placeholder [Programmordner] is resolved, and takes the
    // data folder as root for the paths of the entries.
    void SetUp() override {
        baseFolder = test::programFolder();
        root = test::dataFolder();
    }
    QString root;
};

} // namespace

// Follows a new entry from the open list through the folder choice and the details back into the
// list, and then opens it.
TEST_F(KarteiDialogs, TheListShowsUsedEntriesInOrderAndANewEntryTakesTheFirstFreeNumber) {
    useEntry(1, "Standard", root + "/a");
    useEntry(2, "Verein", root + "/b");
    useEntry(5, "Firma", root + "/e");
    // A name without a folder is not listed and does not hold its number, so the new entry gets 03
    // although 05 is in use.
    saveEntry("03Kartei", "nur Name");
    // Has to exist before the dialogs run, as chooseFolder selects it in the tree.
    QDir().mkpath(root + "/Familie");
    // The user works in the folder of "Verein".
    const QString had = dataFolder;
    // The closing slash is missing in the stored folder of Verein, yet its row is expected to be
    // the current one when the list opens.
    dataFolder = root + "/b/";

    ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        comKarteiListe* list = asList(dialog);
        if (!list) return 0;
        EXPECT_EQ(rowsOf(list), (QStringList{"01 Standard " + root + "/a", "02 Verein " + root + "/b",
                                             "05 Firma " + root + "/e"}));
        EXPECT_EQ(list->rowCount(), 3);
        EXPECT_EQ(list->columnCount(), 2);
        EXPECT_EQ(list->dbgKarteiliste->currentIndex().row(), 1);
        EXPECT_TRUE(list->cmdOK->isEnabled());
        // Both further dialogs run inside this click: the two answers queued below are used up
        // before it returns, so the new row can be checked right after it.
        list->cmdNeu->click();
        EXPECT_EQ(rowsOf(list).size(), 4);
        EXPECT_EQ(rowsOf(list)[2], "03 Familie " + root + "/Familie");
        // The entry just made is the one to open.
        EXPECT_EQ(list->dbgKarteiliste->currentIndex().row(), 2);
        list->cmdOK->click();
        return list->result();
    });
    // The new entry starts with choosing its folder, which also names it.
    answers.then([&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Neuen DB-Ordner wählen...");
        return chooseFolder(dialog, root + "/Familie");
    });
    answers.then([&](QDialog* dialog) {
        comKarteiDetails* d = asDetails(dialog);
        if (!d) return 0;
        EXPECT_EQ(d->windowTitle(), "Neue Kartei...");
        EXPECT_EQ(d->fldNAME->text(), "Familie");
        EXPECT_EQ(d->fldORDNER->text(), root + "/Familie");
        d->cmdOK->click();
        EXPECT_EQ(d->getNr(), "03");
        // The dialog shows the folder as it was chosen and hands it out with a closing separator,
        // the form that comKarteiSelect returns as well.
        EXPECT_EQ(d->getOrdner(), root + "/Familie/");
        return d->result();
    });
    EXPECT_EQ(comKarteiSelect(), root + "/Familie/");
    EXPECT_EQ(entry("03Kartei"), "Familie");
    // The checks above do not leave the test early when they fail, so this line is reached and
    // later tests see the former folder.
    dataFolder = had;
}

// The list opens on the entry of the folder open now; a folder no entry names leaves no entry
// current, and "Öffnen" then opens none the user did not choose.
TEST_F(KarteiDialogs, AnOpenFolderNoEntryNamesLeavesNoEntryCurrent) {
    useEntry(1, "Standard", root + "/a");
    useEntry(2, "Verein", root + "/b");
    const QString had = dataFolder;
    dataFolder = root + "/anderswo/";
    ScriptedAnswerer answers;
    // Starts as true so that the check below fails if the scripted answer was not run or met
    // another dialog.
    bool current = true;
    answers.then([&](QDialog* dialog) {
        comKarteiListe* list = asList(dialog);
        if (!list) return 0;
        current = list->dbgKarteiliste->currentIndex().isValid();
        list->cmdOK->click();
        return list->result();
    });
    EXPECT_EQ(comKarteiSelect(), QString());
    EXPECT_FALSE(current);
    dataFolder = had;
}

// Both ways to a new entry keep the limit of ten themselves. comKarteiNew reports it before a
// folder is asked for, as the one recorded text shows, and comKarteiSave returns an empty number
// and writes nothing to 11.
TEST_F(KarteiDialogs, AFullCardIndexTakesNoNewEntry) {
    for (int i = 1; i <= 10; ++i)
        useEntry(i, QString("K%1").arg(i), root + QString("/k%1").arg(i));
    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_EQ(comKarteiNew(), QString());
    EXPECT_EQ(answers.texts(), QStringList{"Es können höchstens 10 Karteien angelegt werden!"});
    EXPECT_EQ(entry("11Kartei"), QString());
    EXPECT_EQ(comKarteiSave("Elf", "/elf", QString(), QString(), "00"), QString());
    EXPECT_EQ(entry("11Ordner"), QString());
}

TEST_F(KarteiDialogs, TheCloseBoxAndAbbrechenChooseNothing) {
    useEntry(1, "Standard", root + "/a");
    useEntry(2, "Verein", root + "/b");
    ScriptedAnswerer answers;
    // Löschen reads the selection before it refuses; closing afterwards still chooses nothing.
    answers.then([&](QDialog* dialog) {
        comKarteiListe* list = asList(dialog);
        if (!list) return 0;
        selectRow(list, 0);
        // Opens the refusal while the list is still open; the answer queued after this block
        // closes it, and only then does the click return.
        list->cmdLoeschen->click();
        dialog->close();
        EXPECT_TRUE(list->wasCanceled());
        // Row 0 is still the current one, but a cancelled list gives out no number, so a caller
        // cannot open an entry by mistake.
        EXPECT_EQ(list->getNr(), QString());
        return dialog->result();
    });
    answers.answer(1);
    EXPECT_EQ(comKarteiSelect(), QString());
    // The recorded dialogs are counted in the order in which they opened: 0 is the list, 1 the
    // message raised from it.
    EXPECT_EQ(answers.seen()[1].text, "Die Standard-Kartei kann nicht gelöscht werden!");

    // The same answerer goes on with a second run: Abbrechen with a row selected has to end like
    // the close box.
    answers.then([&](QDialog* dialog) {
        selectRow(asList(dialog), 1);
        asList(dialog)->cmdCancel->click();
        return dialog->result();
    });
    EXPECT_EQ(comKarteiSelect(), QString());
}

// Four dialogs open in turn: the list, the question twice, and the message that nothing is left.
// The first question is answered with 7, which keeps the entry, the second with 6, which deletes
// it.
TEST_F(KarteiDialogs, DeletingAsksWithNeinAsDefaultAndTheLastDeletionClosesTheList) {
    useEntry(4, "Verein", root + "/v");
    saveEntry("04Hintergrundfarbe", "00FF00");
    ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        comKarteiListe* list = asList(dialog);
        if (!list) return 0;
        list->cmdLoeschen->click();
        EXPECT_EQ(rowsOf(list).size(), 1);
        // The Delete key in the table takes the same path as the button, including the question.
        // With the last row gone the list closes itself, so it is already hidden when this call
        // returns.
        QTest::keyClick(list->dbgKarteiliste, Qt::Key_Delete);
        EXPECT_FALSE(list->isVisible());
        return list->result();
    });
    answers.answer(7);
    answers.answer(6);
    answers.answer(1);
    EXPECT_EQ(comKarteiSelect(), QString());
    ASSERT_EQ(answers.seen().size(), 4);
    EXPECT_EQ(answers.seen()[1].text, "Die Kartei 'Verein' wirklich löschen?");
    EXPECT_EQ(answers.seen()[1].defaultAnswer, 7);
    EXPECT_EQ(answers.seen()[3].text, "Keine Karteien definiert!");
    EXPECT_EQ(answers.seen()[3].icon, QMessageBox::Information);
    EXPECT_EQ(entry("04Kartei"), QString());
    EXPECT_EQ(entry("04Ordner"), QString());
    // Deleting clears the name and the folder, which is enough to free the number; the colour
    // stays stored.
    EXPECT_EQ(entry("04Hintergrundfarbe"), "00FF00");
}

// An entry with a folder but no name is not listed, so the list counts as empty. The message comes
// first and the list reaches its answer already hidden, which is why the answers are queued in
// this order.
TEST_F(KarteiDialogs, AnEmptyCardIndexSaysSoAndEndsAsCancelled) {
    saveEntry("02Ordner", root + "/ohne Namen");
    ScriptedAnswerer answers;
    answers.answer(1);
    answers.then([](QDialog* dialog) {
        EXPECT_FALSE(dialog->isVisible());
        return dialog->result();
    });
    EXPECT_EQ(comKarteiSelect(), QString());
    EXPECT_EQ(answers.seen()[0].text, "Keine Karteien definiert!");
}

// Saving without a name raises a message and leaves the dialog open with its input, so the same
// session can correct the name and save. The entry stays under 02.
TEST_F(KarteiDialogs, EditingNeedsNameAndFolderAndKeepsTheNumber) {
    useEntry(2, "Verein", root + "/v");
    saveEntry("02Hintergrundfarbe", "FF0000");
    ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        comKarteiDetails* d = asDetails(dialog);
        if (!d) return 0;
        EXPECT_EQ(d->windowTitle(), "Kartei bearbeiten...");
        EXPECT_EQ(d->fldFARBE->text(), "FF0000");
        // No picture is stored for this entry, so there is nothing to open yet.
        EXPECT_FALSE(d->cmdOpenLogo->isEnabled());
        d->fldNAME->clear();
        d->cmdOK->click();
        EXPECT_TRUE(d->isVisible());
        d->fldNAME->setText("Sportverein");
        // The Delete key empties the colour field as a whole. Saving then passes an empty text,
        // which erases the stored colour instead of keeping it.
        QTest::keyClick(d->fldFARBE, Qt::Key_Delete);
        EXPECT_EQ(d->fldFARBE->text(), QString());
        d->cmdOK->click();
        return d->result();
    });
    answers.answer(1);
    EXPECT_TRUE(comKarteiEdit("02"));
    EXPECT_EQ(answers.seen()[1].text, "Für eine Kartei werden die Bezeichnung und der Ordner benötigt!");
    EXPECT_EQ(entry("02Kartei"), "Sportverein");
    EXPECT_EQ(entry("02Hintergrundfarbe"), QString());

    answers.then([](QDialog* dialog) {
        asDetails(dialog)->cmdCancel->click();
        return dialog->result();
    });
    EXPECT_FALSE(comKarteiEdit("02"));
}

// Cancelling the folder choice does not end the new entry: the details still open, just without a
// name. The answers are therefore a chooser, the details, and a second chooser that the double
// click opens from within the details.
TEST_F(KarteiDialogs, ACancelledFolderChoiceLeavesTheNewEntryEmpty) {
    ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        dialog->reject();
        return 0;
    });
    answers.then([](QDialog* dialog) {
        comKarteiDetails* d = asDetails(dialog);
        EXPECT_EQ(d->fldNAME->text(), QString());
        // A double click on the empty folder field asks again.
        QTest::mouseDClick(d->fldORDNER, Qt::LeftButton);
        d->cmdCancel->click();
        return d->result();
    });
    answers.then([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Neuen DB-Ordner wählen...");
        dialog->reject();
        return 0;
    });
    EXPECT_EQ(comKarteiNew(), QString());
}

// Takes the picture through its whole course in one dialog: chosen as a file, shown with a
// placeholder, opened, missing, cleared and saved. In between, the folder field is tested with
// dropped files.
TEST_F(KarteiDialogs, TheLogoIsChosenStoredOpenedAndClearedAndFilledFieldsIgnoreDoubleClicks) {
    useEntry(3, "Familie", root + "/f");
    const QString logo = baseFolder + "/Logos/wappen.gif";
    // The file must exist, because opening a logo whose file is missing brings up a message
    // instead.
    test::writeFileBytes(logo, "GIF89a");
    ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        comKarteiDetails* d = asDetails(dialog);
        if (!d) return 0;
        // Filled fields keep their text on a double click; no chooser opens.
        QTest::mouseDClick(d->fldORDNER, Qt::LeftButton);
        // The file dialog is served by the second answer below. Had the double click before this
        // line opened a chooser, it would have used up that answer and the order would no longer
        // fit.
        d->cmdSelectLogo->click();
        EXPECT_EQ(d->fldLOGO->text(), "[Programmordner]/Logos/wappen.gif");
        EXPECT_TRUE(d->cmdOpenLogo->isEnabled());
        QTest::mouseDClick(d->fldLOGO, Qt::LeftButton);
        d->cmdOpenLogo->click();
        // The field holds the placeholder, but the address opened is the full path: it is expanded
        // at the time of opening.
        EXPECT_EQ(test::openedUrls(), QList<QUrl>{QUrl::fromLocalFile(logo)});

        // A folder dropped on the folder field replaces it; several files do not.
        QMimeData one;
        one.setUrls({QUrl::fromLocalFile(root + "/neu")});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
        // A real drop is preceded by an enter event, so the test sends both. sendEvent returns
        // after the event is handled, so the mime data may live on the stack.
        QApplication::sendEvent(d->fldORDNER, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(d->fldORDNER, &drop);
        EXPECT_EQ(d->fldORDNER->text(), root + "/neu");
        QMimeData two;
        two.setUrls({QUrl::fromLocalFile(root + "/x"), QUrl::fromLocalFile(root + "/y")});
        QDropEvent drop2(QPointF(5, 5), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(d->fldORDNER, &drop2);
        EXPECT_EQ(d->fldORDNER->text(), root + "/neu");

        // This file was not written, so opening it raises the message checked below as number 2,
        // after the details and the file dialog. Its text names the expanded path, not the
        // placeholder.
        d->fldLOGO->setText("[Programmordner]/Logos/fehlt.gif");
        d->cmdOpenLogo->click();
        QTest::keyClick(d->fldLOGO, Qt::Key_Delete);
        EXPECT_EQ(d->fldLOGO->text(), QString());
        d->fldLOGO->setText("[Programmordner]/Logos/wappen.gif");
        d->cmdOK->click();
        return d->result();
    });
    answers.then([&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        EXPECT_NE(files, nullptr) << dialog->metaObject()->className();
        if (!files) return 0;
        EXPECT_EQ(files->windowTitle(), "Bilddatei als Logo auswählen...");
        // Both paths go through QDir so that a closing separator makes no difference.
        EXPECT_EQ(QDir(files->directory()).absolutePath(), QDir(baseFolder).absolutePath());
        files->findChild<QLineEdit*>("fileNameEdit")->setText(logo);
        // accept is protected in QFileDialog but public in QDialog, hence the cast; the call is
        // virtual and still runs the file dialog's own version.
        static_cast<QDialog*>(files)->accept();
        return files->result();
    });
    answers.answer(1);
    EXPECT_TRUE(comKarteiEdit("03"));
    EXPECT_EQ(answers.seen()[2].text, "Datei '" + baseFolder + "/Logos/fehlt.gif' nicht gefunden!");
    // The dropped folder is stored as shown in the field, without the closing separator that
    // getOrdner adds.
    EXPECT_EQ(entry("03Ordner"), root + "/neu");
    EXPECT_EQ(entry("03Hintergrundbild"), "[Programmordner]/Logos/wappen.gif");
}

// An existing separator of either kind is kept and not doubled. An empty folder stays empty;
// adding a slash would turn it into the root of the file system.
TEST(KarteiPaths, FoldersEndWithASeparatorAndLogosInTheStartFolderKeepAPlaceholder) {
    EXPECT_EQ(karteiFolderWithSeparator("/daten"), "/daten/");
    EXPECT_EQ(karteiFolderWithSeparator("/daten/"), "/daten/");
    EXPECT_EQ(karteiFolderWithSeparator("C:\\Daten\\"), "C:\\Daten\\");
    EXPECT_EQ(karteiFolderWithSeparator(""), "");

    // This test does not use the fixture, so it has to set the program folder itself before a path
    // can be compared with it.
    baseFolder = test::programFolder();
    const QString inside = baseFolder + "/Logos/wappen.gif";
    test::writeFileBytes(inside, "GIF89a");
    const QString stored = karteiLogoPath(inside);
    EXPECT_EQ(stored, "[Programmordner]/Logos/wappen.gif");
    // Expanding the stored form gives back the original path, so the two functions undo each other
    // for files below the program folder. A path outside it is stored unchanged.
    EXPECT_EQ(expandPlaceholders(stored), inside);
    EXPECT_EQ(karteiLogoPath("/srv/bilder/wappen.gif"), "/srv/bilder/wappen.gif");
}
