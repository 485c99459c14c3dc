/*
 * Runs the four modal selection dialogs (directory, option, three options, value) through their
 * calling functions and checks both the dialog's state and the returned value. Each call blocks
 * until its dialog closes, so a test first queues steps in a ScriptedAnswerer; the steps are used
 * up in the order in which modal windows open, nested ones included. A step receives the open
 * dialog, checks its widgets, operates it and returns the dialog's result. The folder tests work
 * on real folders below the test's data folder, and the checks after the call look at what is left
 * on disk.
 */
#include "common/comFolders.h"
#include "common/comLogFile.h"
#include "shell_ui/comSelectDialogs.h"
#include "shell_ui/comSelectDirectoryDialog.h"
#include "shell_ui/comSelectOptionDialog.h"
#include "shell_ui/comSelectValueDialog.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

// On a dialog of another class the cast gives null; the EXPECT then records a failure with the
// real class name, but it does not end the step.
comSelectDirectoryDialog* asDirectoryDialog(QDialog* dialog) {
    auto* d = qobject_cast<comSelectDirectoryDialog*>(dialog);
    EXPECT_NE(d, nullptr) << dialog->metaObject()->className();
    return d;
}

// click() runs the button's handlers before it returns, so result() already holds what OK set. A
// step returns this number as its own answer.
int clickOK(QDialog* dialog) {
    dialog->findChild<QPushButton*>("cmdOK")->click();
    return dialog->result();
}

// Selects a folder the way a click in the tree would, by asking the model for the path's index.
// The cast needs the tree's model to be a QFileSystemModel itself, without a proxy in between.
void highlight(comSelectDirectoryDialog* d, const QString& folder) {
    auto* model = qobject_cast<QFileSystemModel*>(d->selectDir->model());
    d->selectDir->setCurrentIndex(model->index(folder));
}

// Points the program's folder globals at the test folders, so that a start folder beginning with
// "[Kartei]" resolves below the data folder. dataFolder ends with a slash, which is why the
// database name is appended without one.
void useDataFolder() {
    baseFolder = test::programFolder();
    dataFolder = test::dataFolder() + "/";
    mainDBPath = dataFolder + "kivra.mdb";
}

// Has to run before the dialog whose trace is wanted: it sets the global traceLog and switches
// debugMode on. The returned path lets the test read the file afterwards.
QString startTrace() {
    const QString path = test::programFolder() + "/trace.log";
    traceLog = new comLogFile;
    traceLog->setFilename(path);
    debugMode = true;
    return path;
}

} // namespace

TEST(SelectDirectory, MakesAPlaceholderStartFolderAndReturnsTheOpenedFolderOnOK) {
    useDataFolder();
    const QString elsewhere = test::dataFolder();
    // The working directory is set to a known folder, so the last check can tell whether the
    // dialog left it as it was.
    QDir::setCurrent(elsewhere);
    const QString start = test::dataFolder() + "/Neu/Unter";
    test::ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        comSelectDirectoryDialog* d = asDirectoryDialog(dialog);
        // Neither "Neu" nor "Unter" exists before the call; both are on disk by the time the
        // dialog is shown, and the dialog stands in the inner one.
        EXPECT_TRUE(QFileInfo(start).isDir());
        EXPECT_EQ(d->openedFolder(), start);
        EXPECT_EQ(dialog->windowTitle(), "Ordner wählen...");
        EXPECT_EQ(dialog->property("tag").toString(), "Farbe:1");
        return clickOK(dialog);
    });
    // The placeholder is replaced and the backslashes come back as forward slashes:
    // "[Kartei]\Neu\Unter" becomes the data folder followed by "/Neu/Unter".
    EXPECT_EQ(comSelectDirectory("[Kartei]\\Neu\\Unter"), start);
    EXPECT_EQ(QDir::currentPath(), elsewhere);
}

TEST(SelectDirectory, AStartFolderMadeForTheDialogGoesAgainUnlessChosenOrFilled) {
    useDataFolder();
    const QString root = test::dataFolder();
    // One way of leaving the dialog, with what it should mean for the folder created for it. The
    // function must close the dialog itself and return its result.
    struct Case {
        const char* way;
        std::function<int(comSelectDirectoryDialog*, const QString& start)> end;
        bool kept; // the start folder "Neu/Unter" after the dialog
    };
    const Case cases[] = {
        {"cancelled",
         [](comSelectDirectoryDialog* d, const QString&) {
             d->findChild<QPushButton*>("cmdCancel")->click();
             return d->result();
         },
         false},
        {"another folder chosen",
         [&root](comSelectDirectoryDialog* d, const QString&) {
             // OK takes the highlighted folder, here the parent root, so the folder made for the
             // dialog was not the one chosen.
             highlight(d, root);
             return clickOK(d);
         },
         false},
        {"the start folder chosen", [](comSelectDirectoryDialog* d, const QString&) { return clickOK(d); },
         true},
        {"a file put in it, cancelled",
         [](comSelectDirectoryDialog* d, const QString& start) {
             // Opening for writing creates the file at once, so the folder is no longer empty when
             // Cancel is clicked. The QFile object closes itself at the end of the step.
             QFile file(start + "/brief.txt");
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             d->findChild<QPushButton*>("cmdCancel")->click();
             return d->result();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        // Two of the cases leave the folders behind. Without this removal the next case would find
        // an existing start folder instead of one the dialog has to make.
        QDir(root + "/Neu").removeRecursively();
        const QString start = root + "/Neu/Unter";
        test::ScriptedAnswerer answers;
        answers.then([&](QDialog* dialog) { return c.end(asDirectoryDialog(dialog), start); });
        comSelectDirectory("[Kartei]\\Neu\\Unter");
        EXPECT_EQ(QFileInfo(start).isDir(), c.kept);
        // The intermediate folder shares the fate of the inner one, since both were made for the
        // dialog. The root existed before and has to stay in every case.
        EXPECT_EQ(QFileInfo(root + "/Neu").isDir(), c.kept);
        EXPECT_TRUE(QFileInfo(root).isDir());
    }
}

TEST(SelectDirectory, ClickedEntryProposalsAndCancel) {
    const QString root = test::dataFolder();
    QDir().mkpath(root + "/Sub/Inner");
    QDir().mkpath(root + "/Other");
    test::ScriptedAnswerer answers;
    // A proposed subfolder that exists opens the dialog inside it with "Neuer Ordner" proposed.
    answers.then([&](QDialog* dialog) {
        comSelectDirectoryDialog* d = asDirectoryDialog(dialog);
        EXPECT_EQ(d->openedFolder(), root + "/Sub");
        EXPECT_EQ(d->proposedName(), "Neuer Ordner");
        EXPECT_EQ(dialog->windowTitle(), "Ordner für Test wählen...");
        highlight(d, root + "/Sub/Inner");
        return clickOK(dialog);
    });
    EXPECT_EQ(comSelectDirectory(root, "Ordner für Test wählen...", "Sub"), root + "/Sub/Inner");

    // A name that is no valid file name is proposed cleaned.
    answers.then([&](QDialog* dialog) {
        EXPECT_EQ(asDirectoryDialog(dialog)->openedFolder(), root);
        // The slash, which cannot be part of a file name, turns into a space and "ü" into "ue".
        // The cleaned name matches no existing folder, so the dialog stays in the root and only
        // proposes it.
        EXPECT_EQ(asDirectoryDialog(dialog)->proposedName(), "Brief an Meier Mueller");
        dialog->findChild<QPushButton*>("cmdCancel")->click();
        return dialog->result();
    });
    // Cancel gives an empty string, and so does Escape below; callers tell a choice from giving up
    // by that alone.
    EXPECT_EQ(comSelectDirectory(root, "", "Brief an Meier/Müller"), "");

    answers.escape();
    EXPECT_EQ(comSelectDirectory(root), "");
}

TEST(SelectDirectory, CreatesFoldersThroughTheInputBox) {
    const QString root = test::dataFolder();
    test::ScriptedAnswerer answers;
    // This step is still running while the two input boxes open inside it: the click is served by
    // the second step and createFolder() by the third. The steps are therefore queued in the order
    // of opening, not of closing.
    answers.then([&](QDialog* dialog) {
        comSelectDirectoryDialog* d = asDirectoryDialog(dialog);
        d->cmdOrdnerNeu->click(); // takes the proposal
        EXPECT_TRUE(QFileInfo(root + "/Briefe").isDir());
        EXPECT_EQ(d->openedFolder(), root + "/Briefe");
        // The proposal "Briefe" is used up once its folder exists, so the standard name is offered
        // next.
        EXPECT_EQ(d->proposedName(), "Neuer Ordner");
        d->createFolder(); // a blank answer makes nothing
        return clickOK(dialog);
    });
    answers.then([&](QDialog* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        EXPECT_NE(input, nullptr);
        // A plain EXPECT does not leave the step, so it must return here itself before input is
        // used.
        if (!input) return int(QDialog::Rejected);
        EXPECT_EQ(input->windowTitle(), "Neuen Ordner erstellen");
        EXPECT_TRUE(input->labelText().startsWith("Aktueller Ordner '" + root + "/'. "));
        EXPECT_TRUE(
            input->labelText().endsWith("Bitte geben Sie den Namen des neuen Ordners als Unterordner des "
                                        "aktuellen Ordners ein."));
        EXPECT_EQ(input->textValue(), "Briefe");
        input->accept();
        return int(QDialog::Accepted);
    });
    answers.then([](QDialog* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        // Three spaces are accepted with OK, not cancelled, so this checks that the text is
        // trimmed before it is judged empty.
        if (input) input->setTextValue("   ");
        dialog->accept();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(comSelectDirectory(root, "", "Briefe"), root + "/Briefe");
    // "Briefe" has no subfolders, which shows that the blank name created nothing, neither a
    // folder of spaces nor a "Neuer Ordner".
    EXPECT_EQ(QDir(root + "/Briefe").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

    // A folder that cannot be made (a file of that name is in the way) reports error 75.
    test::writeFileBytes(root + "/Datei", "x");
    answers.then([&](QDialog* dialog) {
        asDirectoryDialog(dialog)->createFolder();
        dialog->reject();
        return int(QDialog::Rejected);
    });
    answers.then([](QDialog* dialog) {
        // "Datei" is a file, so no folder "Unter" can be made below it.
        static_cast<QInputDialog*>(dialog)->setTextValue("Datei/Unter");
        dialog->accept();
        return int(QDialog::Accepted);
    });
    answers.answer(1);
    comSelectDirectory(root);
    // The error box opened after the directory dialog and the input box, so it is the last modal
    // recorded.
    EXPECT_EQ(answers.seen().last().text, "Fehler beim Erstellen des neuen Ordners.");
    EXPECT_EQ(answers.seen().last().icon, QMessageBox::Critical);
}

// Deletion has three barriers: the opened folder is refused at once, another folder is asked about
// first, and one that still holds something survives even a Yes. The four attempts in the step go
// through these outcomes in turn and end with a deletion that succeeds.
TEST(SelectDirectory, DeletesOnlyOtherEmptyFoldersAfterAsking) {
    const QString root = test::dataFolder();
    QDir().mkpath(root + "/Leer");
    test::writeFileBytes(root + "/Voll/a.txt", "a");
    test::ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        comSelectDirectoryDialog* d = asDirectoryDialog(dialog);
        d->deleteFolder(); // the opened folder
        highlight(d, root + "/Voll");
        d->deleteFolder(); // holds a file
        highlight(d, root + "/Leer");
        d->deleteFolder(); // answered No
        highlight(d, root + "/Leer");
        QTest::keyClick(d->selectDir, Qt::Key_Delete); // the key works on release too
        return clickOK(dialog);
    });
    // One answer per message box: 1 confirms the refusal for the opened folder, 6 (Yes) and 1 go
    // to the question and the error for "Voll", 7 is No for "Leer", and the last 6 is Yes for
    // "Leer".
    answers.answer(1);
    answers.answer(6).answer(1);
    answers.answer(7);
    answers.answer(6);
    EXPECT_EQ(comSelectDirectory(root), root);

    const QList<test::ModalSeen>& seen = answers.seen();
    // The directory dialog itself is entry 0 and the five boxes follow it, which makes six. Had
    // the Delete key asked twice, on press and on release, there would be one more.
    ASSERT_EQ(seen.size(), 6);
    EXPECT_EQ(seen[1].text, "Der gerade aktuelle Ordner kann nicht gelöscht werden!");
    EXPECT_EQ(seen[1].icon, QMessageBox::Information);
    EXPECT_EQ(seen[2].text, "Den Ordner '" + root + "/Voll' wirklich löschen?");
    // The question defaults to 7, No, so a hasty Enter deletes nothing.
    EXPECT_EQ(seen[2].defaultAnswer, 7);
    EXPECT_EQ(seen[3].text,
              "Fehler beim Löschen des Ordners. Möglicherweise enthält der Ordner bereits Dateien "
              "oder andere Ordner.");
    EXPECT_EQ(seen[3].icon, QMessageBox::Critical);
    EXPECT_TRUE(QFileInfo(root + "/Voll/a.txt").exists());
    EXPECT_FALSE(QFileInfo(root + "/Leer").exists());
}

// The keys move through the folders from the start; the volume box switches the tree only on a
// choice from its list: browsing it (keys, wheel) opens the list and leaves the tree and the
// folder OK takes where they were.
TEST(SelectDirectory, TheFocusStartsInTheTreeAndOnlyAChoiceSwitchesTheVolume) {
    const QString root = test::dataFolder();
    struct Case {
        const char* way;
        std::function<void(QComboBox*)> browse;
    };
    // Builds the browsing function for one key. The inner lambda copies the key, because it is
    // stored in the table and runs long after this call has returned.
    const auto key = [](Qt::Key k) { return [k](QComboBox* box) { QTest::keyClick(box, k); }; };
    const Case cases[] = {
        {"Down", key(Qt::Key_Down)},
        {"Up", key(Qt::Key_Up)},
        {"PageDown", key(Qt::Key_PageDown)},
        {"End", key(Qt::Key_End)},
        {"Home", key(Qt::Key_Home)},
        {"wheel",
         [](QComboBox* box) {
             // One notch in each direction: with a neighbour on both sides of the shown volume, at
             // least one notch would move a box that reacts to the wheel.
             for (const int delta : {-120, 120}) {
                 QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                 QCoreApplication::sendEvent(box, &wheel);
             }
         }},
    };
    // The two extra entries are real folders, so a tree that wrongly followed the browsing would
    // land on another root, which the comparison would notice.
    QDir().mkpath(root + "/VolA");
    QDir().mkpath(root + "/VolB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        test::ScriptedAnswerer answers;
        answers.then([&](QDialog* dialog) {
            comSelectDirectoryDialog* d = asDirectoryDialog(dialog);
            EXPECT_EQ(dialog->focusWidget(), d->selectDir);
            // The root index and the shown text are taken before entries are added. Inserting at
            // position 0 moves the current entry's number, so the text is compared and not the
            // index.
            const QModelIndex tree = d->selectDir->rootIndex();
            const QString shown = d->selectDrv->currentText();
            // A volume before and after the one shown: every way of browsing reaches another.
            d->selectDrv->insertItem(0, root + "/VolA");
            d->selectDrv->addItem(root + "/VolB");
            d->selectDrv->setFocus();
            c.browse(d->selectDrv);
            d->selectDrv->hidePopup();
            EXPECT_EQ(d->selectDir->rootIndex(), tree);
            EXPECT_EQ(d->selectDrv->currentText(), shown);
            EXPECT_EQ(d->openedFolder(), root);
            return clickOK(dialog);
        });
        EXPECT_EQ(comSelectDirectory(root), root);
    }
    // A choice from the list switches the tree to the volume's root.
    test::ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        comSelectDirectoryDialog* d = asDirectoryDialog(dialog);
        const int slash = d->selectDrv->findText("/");
        // If the box already shows "/", choosing it would be no switch and there is nothing to
        // test; the dialog is simply confirmed.
        if (d->selectDrv->currentIndex() == slash) return clickOK(dialog);
        // QComboBox emits activated() only for a user's choice, not when code sets the index, so
        // the test emits the signal itself to stand for a click in the list.
        emit d->selectDrv->activated(slash);
        EXPECT_EQ(d->openedFolder(), "/");
        d->findChild<QPushButton*>("cmdCancel")->click();
        return dialog->result();
    });
    comSelectDirectory(root);
}

TEST(SelectOption, ShrinksForOneLineTextsAndHidesBlankOptions) {
    // Option height 420 twips less 60 (option 4 blank); three blank options give back
    // 360 + 360 + 330 twips.
    const int expectedShort = (3165 - 4 * 60 - 360 - 360 - 330) / 15;
    const QString longText =
        QString("Vor Feld 3 ein Zusatzfeld einfügen, alle Felder ab dort nach hinten verschieben");
    // With a text too long for one line the options keep their full 420 twips, and the blank ones
    // give back 420 + 420 + 390: 1935 twips or 129 pixels.
    const int expectedLong = (3165 - 420 - 420 - 390) / 15;
    test::ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        auto* d = static_cast<comSelectOptionDialog*>(dialog);
        EXPECT_EQ(d->height(), expectedShort);
        // 360 twips are 24 pixels, and the second option begins exactly that far below the first:
        // 18 + 24 = 42.
        EXPECT_EQ(d->Option[0]->height(), 24);
        EXPECT_EQ(d->Option[0]->y(), 18);
        EXPECT_EQ(d->Option[1]->y(), 42);
        // The preselection passed by the caller counts from 1 while the Option array counts from
        // 0, so a 2 checks Option[1], and OK returns 2 again.
        EXPECT_TRUE(d->Option[1]->isChecked());
        EXPECT_FALSE(d->Option[2]->isVisibleTo(d));
        EXPECT_FALSE(d->Option[4]->isEnabled());
        // Frame and button lose the same 1290 twips as the dialog: the frame is (2400 - 1290) / 15
        // = 74 pixels high and the button sits at (2640 - 1290) / 15 = 90.
        EXPECT_EQ(d->Frame1->height(), (2400 - 240 - 1050) / 15);
        EXPECT_EQ(d->cmdOK->y(), (2640 - 240 - 1050) / 15);
        EXPECT_EQ(dialog->windowTitle(), "Listen-Einstellungen");
        return clickOK(dialog);
    });
    EXPECT_EQ(comSelectOption("Allgemein", "Spalten", "Listen-Einstellungen", 2), 2);

    answers.then([&](QDialog* dialog) {
        auto* d = static_cast<comSelectOptionDialog*>(dialog);
        EXPECT_EQ(d->height(), expectedLong);
        EXPECT_EQ(d->Option[0]->height(), 28);
        EXPECT_TRUE(d->Option[0]->isChecked());
        EXPECT_EQ(dialog->windowTitle(), "Bitte wählen Sie...");
        return clickOK(dialog);
    });
    // A preselection of 0 still checks the first option, so OK returns 1, and the empty title is
    // replaced by "Bitte wählen Sie...".
    EXPECT_EQ(comSelectOption(longText, "Kurz", "", 0), 1);
}

TEST(SelectOption, ThreeOptionsCloseBoxAndTrace) {
    const QString trace = startTrace();
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        auto* d = static_cast<comSelectOptionDialog*>(dialog);
        EXPECT_TRUE(d->Option[2]->isVisibleTo(d));
        EXPECT_FALSE(d->Option[3]->isVisibleTo(d));
        d->Option[2]->setChecked(true);
        return clickOK(dialog);
    });
    EXPECT_EQ(comSelectOption3("Eins", "Zwei", "Drei", "Wiederherstellen"), 3);
    answers.then([](QDialog* dialog) {
        static_cast<comSelectOptionDialog*>(dialog)->Option[1]->setChecked(true);
        dialog->close();
        return dialog->result();
    });
    // Closing by the window's close box gives 0 although the second option was checked, so 0
    // stands for "nothing chosen" and the options count from 1.
    EXPECT_EQ(comSelectOption("Eins", "Zwei", "Auswahl"), 0);
    // The trace is read while traceLog is still open, so each line has to be in the file as soon
    // as the call returns. It names the function, the window title and the result.
    const QString lines = QString::fromUtf8(test::readFileBytes(trace));
    EXPECT_TRUE(lines.contains("comSelectOption3('Wiederherstellen') = 3")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("comSelectOption('Auswahl') = 0")) << lines.toStdString();
}

// Arguments are the start value, the label, the window title and whether the value is numeric. An
// empty title is replaced by the label, which is why the first dialog shows "Anzahl" in both
// places.
TEST(SelectValue, ArrowKeysCountAndTheResultFollowsTheButton) {
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        auto* d = static_cast<comSelectValueDialog*>(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Anzahl");
        EXPECT_EQ(d->lbl->text(), "Anzahl");
        EXPECT_EQ(d->fldValue->text(), "7");
        QTest::keyClick(d->fldValue, Qt::Key_Up);
        EXPECT_EQ(d->fldValue->text(), "8");
        // Text that is no number counts as 0 for the arrow keys, so Up gives 1. Two Downs then go
        // through 0 to -1: there is no lower limit at zero.
        d->fldValue->setText("abc");
        QTest::keyClick(d->fldValue, Qt::Key_Up);
        EXPECT_EQ(d->fldValue->text(), "1");
        QTest::keyClick(d->fldValue, Qt::Key_Down);
        QTest::keyClick(d->fldValue, Qt::Key_Down);
        EXPECT_EQ(d->fldValue->text(), "-1");
        d->fldValue->setText("12,5");
        return clickOK(dialog);
    });
    // The decimal comma survives: a valid number is returned as typed and not reformatted.
    EXPECT_EQ(comSelectValue("7", "Anzahl", "", true), "12,5");

    answers.then([](QDialog* dialog) {
        static_cast<comSelectValueDialog*>(dialog)->fldValue->setText("abc");
        return clickOK(dialog);
    });
    // The numeric flag decides what OK makes of text that is no number: here "abc" becomes "0",
    // while the call below with the flag off returns its text untouched.
    EXPECT_EQ(comSelectValue("", "Wert", "Titel", true), "0");
    answers.then([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Titel");
        return clickOK(dialog);
    });
    EXPECT_EQ(comSelectValue("Text bleibt", "Wert", "Titel", false), "Text bleibt");
    answers.then([](QDialog* dialog) {
        dialog->findChild<QPushButton*>("cmdCancel")->click();
        return dialog->result();
    });
    // Cancel returns an empty string and not the start value "7".
    EXPECT_EQ(comSelectValue("7", "Wert", "Titel", false), "");
}
