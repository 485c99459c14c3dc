// The dialog "Willkommen" shown when the data folder holds no usable database.

#include "common/comRegistry.h"
#include "database/comDBMNewDB.h"
#include "database/comDBManagement.h"
#include "support/ScriptedAnswerer.h"
#include "support/Widgets.h"

#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivra;
using kivra::test::child;
using kivra::test::ScriptedAnswerer;

// The scripted handler runs while comDBMShowNewDBDialog() is still waiting for the dialog, so
// every check inside it sees the live dialog as the user would find it. The result it returns is
// the one the final click has produced.
TEST(NewDBDialog, ShowsItsControlsAndTheFirstStartText) {
    QString text;
    ScriptedAnswerer answers;
    answers.then([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Willkommen"));
        // Copied into a variable outside the handler, so the long text can be compared after the
        // call has returned and the dialog is gone.
        text = child<QLabel>(d, "lblDescription")->text();
        EXPECT_EQ(child<QGroupBox>(d, "optAction")->title(), QStringLiteral("Auswahl"));
        EXPECT_EQ(child<QRadioButton>(d, "optNew")->text(), QStringLiteral("Datenbasis neu anlegen"));
        EXPECT_FALSE(child<QRadioButton>(d, "optNew")->isChecked());
        EXPECT_EQ(child<QRadioButton>(d, "optChangePath")->text(),
                  QStringLiteral("Datenbank-Ordner wählen..."));
        EXPECT_TRUE(child<QRadioButton>(d, "optChangePath")->isChecked());
        EXPECT_TRUE(child<QPushButton>(d, "cmdOK")->isDefault());
        EXPECT_EQ(child<QPushButton>(d, "cmdCancel")->text(), QStringLiteral("Abbrechen"));
        // The click must come after the checks, because it ends the dialog.
        QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        return d->result();
    });
    // OK without touching the choices picks another folder.
    EXPECT_EQ(comDBMShowNewDBDialog(), QStringLiteral("CHANGE"));
    EXPECT_EQ(text,
              QStringLiteral("Sie starten 'Kivra 2.2.0' soeben das erste Mal. Die dem Programm "
                             "zugrundeliegende Datenbasis ist noch nicht angelegt. \n\nBitte wählen Sie aus "
                             "den folgenden Optionen:"));
}

TEST(NewDBDialog, StoredDataFolderGivesTheNotFoundText) {
    // Has to be stored before the dialog is constructed: the label is read straight after
    // construction, without the dialog ever being shown.
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("DBPath"),
                QStringLiteral("/nirgends/Daten/"));
    comDBMNewDB dialog;
    EXPECT_EQ(
        dialog.lblDescription->text(),
        QStringLiteral("Die dem Programm 'Kivra 2.2.0' zugrundeliegende Datenbasis konnte nicht gefunden "
                       "werden. \nMögliche Ursache: Datenbank oder Ordner wurde umbenannt oder "
                       "Netzwerk-Problem. \nBitte korrigieren oder Option wählen:"));
    // A blank stored folder counts as none.
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("DBPath"),
                QStringLiteral("  "));
    // A second dialog is built because the changed setting is to be met by a constructor, not by a
    // dialog whose text is already set.
    comDBMNewDB fresh;
    EXPECT_TRUE(fresh.lblDescription->text().startsWith(QStringLiteral("Sie starten")));
    // A new folder opened while the program runs on another is no first start either.
    comDBMNewDB another(nullptr, QString(), QString(), true);
    EXPECT_TRUE(another.lblDescription->text().startsWith(QStringLiteral("Die dem Programm")));
}

// A reason given with a file that is there keeps the file aside; a reason of the folder (not
// trusted) given where no file is there must not say a database is there.
TEST(NewDBDialog, AReasonSaysWhetherTheDatabaseIsThere) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString there = dir.filePath(QStringLiteral("kivra.mdb"));
    QFile file(there);
    // Opening for writing creates the file with no content. That is enough here, since an empty
    // file is already described as "vorhanden".
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The folder "fehlt" is never created, so neither the file nor its folder exists.
    const QString missing = dir.filePath(QStringLiteral("fehlt/kivra.mdb"));
    const QString why = QStringLiteral("Der Ordner wird nicht benutzt.");
    EXPECT_EQ(newDBDescription(true, there, why),
              QStringLiteral("Die Datenbank '") + there +
                  QStringLiteral("' ist vorhanden, kann aber nicht geöffnet werden: Der Ordner wird nicht "
                                 "benutzt.\nStellen Sie sie aus einer Datensicherung wieder her, legen Sie "
                                 "eine neue Datenbasis an (die bisherige Datei bleibt umbenannt daneben "
                                 "erhalten) oder wählen Sie einen anderen Ordner:"));
    // Flag and reason are the same as above and only the path differs, so the wording depends on
    // the file itself. Without a file, the text offers no new database and no renamed old one.
    EXPECT_EQ(newDBDescription(true, missing, why),
              QStringLiteral("Die Datenbank '") + missing +
                  QStringLiteral("' kann nicht geöffnet oder angelegt werden: Der Ordner wird nicht "
                                 "benutzt.\nWählen Sie einen anderen Ordner oder stellen Sie die Daten aus "
                                 "einer Datensicherung wieder her:"));
}

TEST(NewDBDialog, AnswersByChoiceAndWay) {
    // Each case names a way to leave the dialog and the answer expected from it. An empty answer
    // stands for leaving without a decision.
    struct Case {
        const char* what;
        std::function<void(QDialog*)> act;
        const char* result;
    } cases[] = {
        {"new and OK",
         [](QDialog* d) {
             QTest::mouseClick(child<QRadioButton>(d, "optNew"), Qt::LeftButton);
             QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
         },
         "NEW"},
        {"new and Enter",
         [](QDialog* d) {
             // Checked directly instead of clicked, so the test does not depend on the mouse. The
             // Return key then goes to the dialog, which passes it to its default button, cmdOK.
             child<QRadioButton>(d, "optNew")->setChecked(true);
             QTest::keyClick(d, Qt::Key_Return);
         },
         "NEW"},
        {"new and Cancel",
         [](QDialog* d) {
             // "Neu" is selected first, so the empty answer shows that Cancel discards a choice
             // already made.
             child<QRadioButton>(d, "optNew")->setChecked(true);
             QTest::mouseClick(child<QPushButton>(d, "cmdCancel"), Qt::LeftButton);
         },
         ""},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, ""},
        {"close box", [](QDialog* d) { d->close(); }, ""},
    };
    for (const Case& c : cases) {
        ScriptedAnswerer answers;
        answers.then([&](QDialog* d) {
            c.act(d);
            // An action that fails to end the dialog is reported here under the name of its case.
            EXPECT_FALSE(d->isVisible()) << c.what;
            return d->result();
        });
        EXPECT_EQ(comDBMShowNewDBDialog(), QString::fromLatin1(c.result)) << c.what;
    }
}
