/*
 * Drives the backup dialogs as a user would and checks what they show, store and start: the job
 * list, the job and set dialogs, the restore list and the folder chooser. Each test queues its
 * steps in a ScriptedAnswerer before opening the first dialog, and each modal dialog or message
 * box that opens takes the next step. A click inside a step may open another dialog, whose step
 * then runs nested before the click returns, so the queue follows the order of opening, not of
 * closing. In the recorded texts a dialog that is no message box counts as an empty string. The
 * answers 6 and 7 are Yes and No, and 1 acknowledges a plain message.
 */
#include "BackupFixture.h"

#include "backup/comBackup.h"
#include "backup/comBackupJobDetails.h"
#include "backup/comBackupJobs.h"
#include "backup/comBackupRestoreListe.h"
#include "backup/comBackupRunDialog.h"
#include "backup/comBackupSatz.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comFolders.h"
#include "platform/controls/CheckBox.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "shell/kivMain.h"
#include "shell_ui/comSelectDirectoryDialog.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"

#include <QAction>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kivra;

namespace {

class BackupDialogs : public test::BackupFixture {};

// The cast is unchecked, so this fits only a step whose dialog is a message box with an Ok button.
int clickOk(QDialog* box) {
    static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    return QMessageBox::Ok;
}

// A cell the model does not have reads as an empty string, so a missing row shows up as a wrong
// text rather than a crash.
QString cellText(QTableView* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString();
}

qint32 count(const QString& sql) {
    return DCount(sql, globalDatabase);
}

// The window system's close of the main window, as from its frame's close box, the first time
// the run's bar moves: it waits in the window system's queue for the run's next turn.
void closeMainAtFirstStep(QProgressBar* bar, QWidget* main) {
    // The flag is shared because the lambda's own copies are const. The exchange returns the old
    // value: false on the first change, which sends the close, and true on later ones, which
    // return at once. With the bar as context, the connection ends when the bar is destroyed.
    auto sent = std::make_shared<bool>(false);
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [sent, main] {
        if (std::exchange(*sent, true)) return;
        QWindowSystemInterface::handleCloseEvent(main->windowHandle());
    });
}

} // namespace

TEST_F(BackupDialogs, TheAutomaticBackupItemStoresThePickedJob) {
    addJob(1, "Erster");
    addJob(2, "Zweiter");
    const QString section = comBackupAutoSection();
    QAction* item = main->menuItem("Einstellungen_Eigenschaften_Backup");
    struct Case {
        const char* how;
        QString job; // stored afterwards
    };
    // Closing the list with its close box is no refusal here: the preselected job 1 is stored and
    // the automatic backup is switched on, just as after OK.
    for (const Case& c : {Case{"OK on the second job", "2"}, Case{"close box", "1"}}) {
        SCOPED_TRACE(c.how);
        // Each round starts with the switch off, no job and no tick, so the result of the first
        // case cannot pass for that of the second.
        comBackupAutoActive(0);
        save(section, "Job", "0");
        item->setChecked(false);
        test::ScriptedAnswerer answers;
        answers
            .then([&c](QDialog* d) {
                auto* jobs = static_cast<comBackupJobs*>(d);
                EXPECT_EQ(d->windowTitle(), "Automatische Datensicherung wählen...");
                EXPECT_EQ(jobs->cmdOK->text(), "Automatische Sicherung wählen");
                EXPECT_EQ(jobs->cmdOK->toolTip(), "");
                // The preselected job (none stored: 1) is the current row.
                EXPECT_EQ(jobs->dbgListe->currentIndex().row(), 0);
                if (QString(c.how).startsWith("OK")) {
                    jobs->dbgListe->setCurrentIndex(jobs->dbgListe->model()->index(1, 0));
                    jobs->cmdOK->click();
                } else {
                    d->close();
                }
                return d->result();
            })
            .answer(1);
        click("Einstellungen_Eigenschaften_Backup");
        // The list is the first entry in the texts, so the message about the switch is the last.
        EXPECT_EQ(answers.texts().last(),
                  "Die gewählte Eigenschaft 'Automatische Datensicherung' wurde eingeschaltet.");
        EXPECT_EQ(setting(section, "Job"), c.job);
        EXPECT_TRUE(comBackupAutoActive(-1));
        EXPECT_TRUE(item->isChecked());
    }
}

TEST_F(BackupDialogs, AJobStartedFromTheListRunsOnceWhileOnlyItsBarIsLive) {
    put(expandPlaceholders("[Kartei]") + "/Briefe/brief.doc", "Brief");
    addJob(1, "Wochensicherung");
    addSet(10, 1, "Briefe", "[Kartei]/Briefe", "*.*", backup, true, true, false);
    addJob(2, "Ohne Sätze"); // sorts first
    // Kept outside the steps because the last one, which runs while the list's own step is still
    // waiting in a click, looks at the list through it.
    comBackupJobs* jobs = nullptr;
    test::ScriptedAnswerer answers;
    // The queue in order: the list, Yes for "Ohne Sätze", the message that it has no sets, Yes for
    // "Wochensicherung", and the closing message of its run. The last four all open inside the two
    // OK clicks of the first step.
    answers
        .then([&](QDialog* d) {
            jobs = static_cast<comBackupJobs*>(d);
            EXPECT_EQ(d->windowTitle(), "Datensicherung starten...");
            EXPECT_EQ(cellText(jobs->dbgListe, 0, 0), "Ohne Sätze");
            // A job without sets: its message, then the list again with the first row current.
            jobs->cmdOK->click();
            EXPECT_FALSE(jobs->pbBackup->isVisible());
            EXPECT_TRUE(jobs->cmdNeu->isVisible());
            EXPECT_EQ(jobs->dbgListe->currentIndex().row(), 0);

            jobs->dbgListe->setCurrentIndex(jobs->dbgListe->model()->index(1, 0));
            // The click returns only after the run and its closing message, so the lines below see
            // the list as it is afterwards: the first row is current again, although the second
            // was run.
            jobs->cmdOK->click();
            EXPECT_EQ(jobs->dbgListe->currentIndex().row(), 0);
            EXPECT_FALSE(cellText(jobs->dbgListe, 1, 1).isEmpty()) << "the run's moment shows";
            EXPECT_TRUE(jobs->cmdNeu->isVisible());
            EXPECT_TRUE(jobs->cmdCancel->isEnabled());
            jobs->cmdCancel->click();
            return d->result();
        })
        .answer(6)
        .answer(1)
        .answer(6)
        .then([&](QDialog* box) {
            // The run is under way until its closing message is gone: only the bar is live.
            EXPECT_EQ(static_cast<QMessageBox*>(box)->text(),
                      "Die Datensicherung wurde erfolgreich durchgeführt!");
            EXPECT_TRUE(jobs->pbBackup->isVisible());
            EXPECT_EQ(jobs->pbBackup->maximum(), 100);
            EXPECT_FALSE(jobs->cmdNeu->isVisible());
            EXPECT_FALSE(jobs->cmdOK->isEnabled());
            EXPECT_FALSE(jobs->dbgListe->isEnabled());
            // Four ways to disturb a run are tried: OK again, closing the window, Escape and a
            // direct start of the same job. The list stays open, and the second start returns
            // false without opening a box, since the texts below hold no further entry.
            jobs->cmdOK->click();
            EXPECT_FALSE(jobs->close());
            QTest::keyClick(jobs, Qt::Key_Escape);
            EXPECT_TRUE(jobs->isVisible());
            EXPECT_FALSE(comBackupRunJob(1, "zweiter Lauf"));
            return clickOk(box);
        });
    EXPECT_EQ(comBackupSelectJob(0), 0);
    EXPECT_EQ(answers.texts(),
              QStringList({"", "Soll der Datensicherungsauftrag 'Ohne Sätze' nun durchgeführt werden?",
                           "In diesem Auftrag wurde noch kein Datensicherungssatz definiert!",
                           "Soll der Datensicherungsauftrag 'Wochensicherung' nun durchgeführt werden?",
                           "Die Datensicherung wurde erfolgreich durchgeführt!"}));
    // Entry 0 is the list, so entry 1 is the first start question, which has Yes as its default.
    EXPECT_EQ(answers.seen()[1].defaultAnswer, 6);
    // Only the job that really ran gets a moment; the one without sets keeps its null.
    EXPECT_EQ(count("SELECT * FROM BACKUPJOBS WHERE DATUM IS NOT NULL"), 1);
    EXPECT_TRUE(QFile::exists(backup + "/Backup20261213_110751.zip"));
}

TEST_F(BackupDialogs, TheJobListKeepsTheChangedJobMarkedAndTracesOtherKeys) {
    test::LogCapture log(test::LogCapture::TraceOnly);
    {
        // An empty list: OK does nothing, Insert opens the job dialog, other keys are traced.
        test::ScriptedAnswerer answers;
        answers
            .then([](QDialog* d) {
                auto* jobs = static_cast<comBackupJobs*>(d);
                // With no row to act on, OK must open nothing. A box here would take the step
                // meant for the job dialog, whose object name is checked there.
                jobs->cmdOK->click();
                QTest::keyClick(jobs->dbgListe, Qt::Key_F2);
                QTest::keyClick(jobs->dbgListe, Qt::Key_Insert);
                jobs->cmdCancel->click();
                return d->result();
            })
            .then([](QDialog* d) {
                EXPECT_EQ(d->objectName(), "comBackupJobDetails");
                static_cast<comBackupJobDetails*>(d)->cmdCancel->click();
                return d->result();
            });
        EXPECT_EQ(comBackupSelectJob(0), 0);
    }
    // F2 is traced by its Windows virtual-key number, 113, not by the value of Qt::Key_F2.
    EXPECT_TRUE(log.trace().contains("Taste ' 113'"));

    addJob(1, "Anton");
    addJob(2, "Berta");
    addJob(3, "Cäsar");
    test::ScriptedAnswerer answers;
    answers
        .then([](QDialog* d) {
            auto* jobs = static_cast<comBackupJobs*>(d);
            jobs->dbgListe->setCurrentIndex(jobs->dbgListe->model()->index(0, 0));
            // The click blocks until the job dialog of the next step has closed, so the list below
            // has already been read again. Sorted by name, the changed job moves from row 0 to row
            // 2, behind "Berta" and "Cäsar", and the mark has to follow the job rather than the
            // row number.
            jobs->cmdAendern->click();
            // "Anton" is now "Zeppelin", sorted last, and still marked.
            EXPECT_EQ(cellText(jobs->dbgListe, 2, 0), "Zeppelin");
            EXPECT_EQ(jobs->dbgListe->currentIndex().row(), 2);
            jobs->cmdCancel->click();
            return d->result();
        })
        .then([](QDialog* d) {
            auto* details = static_cast<comBackupJobDetails*>(d);
            EXPECT_EQ(details->fldNAME->text(), "Anton");
            details->fldNAME->setText("Zeppelin");
            details->cmdOK->click();
            return d->result();
        });
    EXPECT_EQ(comBackupSelectJob(0), 0);
}

TEST_F(BackupDialogs, ANewJobIsStoredBeforeItsFirstSetAndTheSetDialogKeepsItsRules) {
    // Filled by the first step and used only there: the set dialog opens on top of the job dialog
    // and has a step of its own.
    comBackupJobDetails* details = nullptr;
    test::ScriptedAnswerer answers;
    answers
        .then([&](QDialog* d) {
            details = static_cast<comBackupJobDetails*>(d);
            // Without a name the job cannot be stored, and a set needs the key of a stored job. So
            // the click ends in a message and no row is written.
            details->cmdNeu->click(); // no name yet
            EXPECT_EQ(count("SELECT * FROM BACKUPJOBS"), 0);
            details->fldNAME->setText("Fotos");
            // This click stores the job, opens the set dialog and returns when that is closed. The
            // new set is then the only row and the current one.
            details->cmdNeu->click();
            EXPECT_EQ(details->dbgBackup->model()->rowCount(), 1);
            EXPECT_EQ(details->dbgBackup->currentIndex().row(), 0);
            // Cancelled, the job stored for its set stays.
            details->cmdCancel->click();
            return d->result();
        })
        .answer(1)
        .then([&](QDialog* d) {
            auto* set = static_cast<comBackupSatz*>(d);
            EXPECT_EQ(d->windowTitle(), "Datensicherungssatz");
            EXPECT_EQ(count("SELECT * FROM BACKUPJOBS WHERE NAME='Fotos'"), 1);
            // Name, source and target are still empty, so OK brings the message about an
            // incomplete set and leaves the dialog open.
            set->cmdOK->click();
            // Zip ticks and locks "all files"; clearing it warns and frees the box again.
            set->chkALLES->setChecked(false);
            set->chkZIP->setChecked(true);
            EXPECT_TRUE(set->chkALLES->isChecked());
            EXPECT_FALSE(set->chkALLES->isEnabled());
            // The warning opens inside this call and takes one of the queued acknowledgements. The
            // clearing is kept, and the tick that zip had forced on "all files" goes with it.
            set->chkZIP->setChecked(false);
            EXPECT_FALSE(set->chkALLES->isChecked());
            EXPECT_TRUE(set->chkALLES->isEnabled());
            set->fldNAME->setText("Bilder");
            set->fldPFAD[1]->setText("[Kartei]/Fotos");
            set->fldPFAD[2]->setText(backup);
            set->cmdOK->click(); // the no-compression question, answered No: it stays
            EXPECT_TRUE(set->isVisible());
            // With zip ticked again the question about compression does not come, and this OK
            // stores the set.
            set->chkZIP->setChecked(true);
            set->cmdOK->click();
            return d->result();
        })
        .answer(1)
        .answer(1)
        .answer(7);
    // Key 0 opens the dialog for a new job.
    comBackupEditJob(0);

    const QStringList texts = answers.texts();
    // The six entries are the job dialog, the missing name, the set dialog, the incomplete set,
    // the warning on clearing zip and the question about storing without compression. Entries 0
    // and 2 are dialogs, so only the others are compared.
    ASSERT_EQ(texts.size(), 6);
    EXPECT_EQ(texts[1], "Geben Sie bitte den Namen des Datensicherungsauftrags ein!");
    EXPECT_EQ(texts[3], "Geben Sie bitte den Datensicherungssatz vollständig ein!\r\n(Name, Quelle, Ziel)");
    EXPECT_TRUE(texts[4].startsWith("Bitte beachten: eine automatische Daten-Wiederherstellung ist NUR"));
    EXPECT_TRUE(
        texts[5].endsWith("Soll dieser Datensicherungssatz trotzdem OHNE Komprimieren der Daten angelegt "
                          "werden?"));
    EXPECT_EQ(answers.seen()[5].defaultAnswer, 7);
    // The program picks the key of a new job, so it is looked up by name. The check for a value
    // above 0 makes a failed lookup visible before the key goes into the next query.
    const qint32 job = CLngErrorless(DLookUp("JOBKEY", "SELECT JOBKEY FROM BACKUPJOBS WHERE NAME='Fotos'",
                                             globalDatabase, Variant::null()));
    EXPECT_GT(job, 0);
    EXPECT_EQ(
        count("SELECT * FROM BACKUP WHERE NAME='Bilder' AND ZIP<>0 AND ALLES<>0 AND QUELLE='[Kartei]/Fotos' "
              "AND JOBKEY=" +
              QString::number(job)),
        1);
}

TEST_F(BackupDialogs, TabWalksTheSetDialogAsItReads) {
    addJob(1, "Fotos");
    QStringList walked;
    test::ScriptedAnswerer answers;
    answers.then([&](QDialog* d) {
        // The controls Tab stops at, from the name on.
        QWidget* w = d->findChild<QWidget*>("fldNAME");
        // Eleven stops are taken so that ten remain even when "chkALLES" is among them and is
        // removed below; the comparison then looks at the first ten only.
        for (int stop = 0; w && stop < 11; ++stop) {
            walked << w->objectName();
            // The focus chain holds every widget of the window, also those Tab passes over, so it
            // is followed until a widget accepts Tab, is enabled and is visible within the dialog.
            do {
                w = w->nextInFocusChain();
            } while (w && !((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(d)));
        }
        d->reject();
        return d->result();
    });
    comBackupEditSet(1, 0);
    walked.removeAll("chkALLES"); // switched off while zip is ticked
    EXPECT_EQ(walked.mid(0, 10),
              (QStringList{"fldNAME", "fldPFAD(1)", "cmdSelectOrdner(1)", "fldDATEIEN", "chkZIP", "chkFOLDER",
                           "fldPFAD(2)", "cmdSelectOrdner(2)", "cmdOK", "cmdCancel"}));
}

TEST_F(BackupDialogs, AChangedSetStaysMarkedAndAJobThatCannotBeStoredKeepsItsDialogOpen) {
    addJob(1, "Kurz");
    addSet(10, 1, "Eins", "[Kartei]", "*.*", backup, true, true, false);
    addSet(11, 1, "Zwei", "[Kartei]", "*.*", backup, true, true, false);
    addSet(12, 1, "Drei", "[Kartei]", "*.*", backup, true, true, false);
    test::ScriptedAnswerer answers;
    answers
        .then([](QDialog* d) {
            auto* details = static_cast<comBackupJobDetails*>(d);
            // After changing the second set, the second row is current again.
            details->dbgBackup->setCurrentIndex(details->dbgBackup->model()->index(1, 0));
            // The set dialog opens and closes inside this click. Without restoring the mark, the
            // reloaded list could stand on a row other than the set just changed.
            details->cmdAendern->click();
            EXPECT_EQ(details->dbgBackup->currentIndex().row(), 1);
            // A name of 300 characters makes storing fail. The message takes the last queued
            // answer, and the dialog stays open with the typed text until it is cancelled.
            details->fldNAME->setText(QString(300, 'x'));
            details->cmdOK->click();
            EXPECT_TRUE(details->isVisible());
            details->cmdCancel->click();
            return d->result();
        })
        .then([](QDialog* d) {
            auto* set = static_cast<comBackupSatz*>(d);
            EXPECT_EQ(set->fldNAME->text(), "Zwei");
            EXPECT_TRUE(set->chkZIP->isChecked());
            EXPECT_FALSE(set->chkALLES->isEnabled());
            set->fldPFAD[1]->setText("[Kartei]/Neu");
            set->cmdOK->click();
            return d->result();
        })
        .answer(1);
    comBackupEditJob(1);
    const QString failed =
        "Es ist ein Fehler beim Speichern aufgetreten! Der Datensatz wurde nicht gespeichert!";
    EXPECT_EQ(answers.texts(), QStringList({"", "", failed}));
    // The changed set was stored by its own dialog, so cancelling the job dialog afterwards does
    // not undo it, while the job keeps its old name "Kurz".
    EXPECT_EQ(count("SELECT * FROM BACKUP WHERE QUELLE='[Kartei]/Neu'"), 1);
    EXPECT_EQ(count("SELECT * FROM BACKUPJOBS WHERE NAME='Kurz'"), 1);
}

TEST_F(BackupDialogs, TheRestoreListShowsDeletesAndStartsRestoreSets) {
    const QString data = expandPlaceholders("[Kartei]");
    const QString folder = data + "/Backup";
    put(data + "/Briefe/brief.doc", "Brief");
    addJob(1, "Briefe sichern");
    addSet(10, 1, "Briefe", "[Kartei]/Briefe", "*.*", folder, true, true, false);
    {
        // Nothing is queued, because a job started directly rather than from the list asks and
        // reports nothing when it succeeds. The block ends this answerer before the next one is
        // made.
        test::ScriptedAnswerer run;
        ASSERT_TRUE(comBackupRunJob(1, "Briefe sichern"));
    }
    // An older set written by hand. Its date line holds only the day, so the 08:00:00 expected in
    // the list comes from the 080000 in the file name, and its two step lines give the 2 in the
    // last column.
    put(folder + "/Backup20260101_080000.bak",
        "[BackupDate]01.01.2026\r\n[BackupJob]Alt\r\n[Step]a\r\n[Step]b\r\n");
    // Changed after the backup, so the restore meets a file that differs and asks before
    // overwriting it, and the old content proves at the end that it was put back.
    put(data + "/Briefe/brief.doc", "geändert");

    test::ScriptedAnswerer answers;
    answers
        .then([&](QDialog* d) {
            auto* list = static_cast<comBackupRestoreListe*>(d);
            // The background of a dialog (F3F3EB at its top), not of a list (F9F9F3).
            const QColor top = list->palette().brush(QPalette::Window).texture().toImage().pixelColor(0, 0);
            EXPECT_NEAR(top.red(), 0xF3, 2);
            EXPECT_EQ(top.blue(), 0xEB);
            EXPECT_EQ(list->backupFolder(), folder);
            EXPECT_EQ(list->getRowCount(), 2);
            // The newest first and pre-selected, each with the time its run began.
            const QStringList row0 = {"13.12.2026 11:07:51", "Briefe sichern", "Backup20261213_110751.bak"};
            const QStringList row1 = {"01.01.2026 08:00:00", "Alt", "Backup20260101_080000.bak", "2"};
            for (int column = 0; column < row0.size(); ++column)
                EXPECT_EQ(cellText(list->dbgListe, 0, column), row0[column]) << column;
            for (int column = 0; column < row1.size(); ++column)
                EXPECT_EQ(cellText(list->dbgListe, 1, column), row1[column]) << column;
            EXPECT_EQ(list->dbgListe->currentIndex().row(), 0);
            // Deleting takes the restore-set file only.
            list->dbgListe->setCurrentIndex(list->dbgListe->model()->index(1, 0));
            // The question about deleting opens inside this click and is answered with Yes, so the
            // list is already one row shorter on the next line.
            list->cmdLoeschen->click();
            EXPECT_EQ(list->getRowCount(), 1);
            // The whole restore runs inside this click: the start question, the options dialog,
            // the question about the existing file and the closing message. The list stays open
            // afterwards and still names the set it used.
            list->cmdOK->click();
            EXPECT_EQ(list->getBackupDatei(), folder + "/Backup20261213_110751.bak");
            EXPECT_TRUE(list->isVisible());
            EXPECT_TRUE(list->cmdDetails->isVisible());
            list->cmdCancel->click();
            EXPECT_TRUE(list->wasCanceled());
            return d->result();
        })
        .answer(6)
        .answer(6)
        .then([](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), "Wiederherstellungs-Optionen");
            d->findChild<QPushButton*>("cmdOK")->click();
            return d->result();
        })
        .then([](QDialog* d) {
            EXPECT_TRUE(
                static_cast<QMessageBox*>(d)->text().startsWith("Soll die bereits existierende Datei"));
            static_cast<QMessageBox*>(d)->button(QMessageBox::Yes)->click();
            // The value handed back stands for Yes and must match the button clicked above.
            return 6;
        })
        .answer(1);
    comBackupShowRestoreList();
    const QStringList texts = answers.texts();
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[1],
              "Soll der Wiederherstellungssatz 'Backup20260101_080000.bak' wirklich gelöscht werden?");
    // Deleting defaults to No and restoring to Yes, so a hasty Enter does not remove a set.
    EXPECT_EQ(answers.seen()[1].defaultAnswer, 7);
    EXPECT_EQ(
        texts[2],
        "Soll die Daten-Wiederherstellung 'Briefe sichern' vom 13.12.2026 11:07:51 nun durchgeführt werden?");
    EXPECT_EQ(answers.seen()[2].defaultAnswer, 6);
    EXPECT_EQ(texts.last(),
              "Die Daten-Wiederherstellung wurde erfolgreich durchgeführt! (1 Datei wiederhergestellt)");
    EXPECT_FALSE(QFile::exists(folder + "/Backup20260101_080000.bak"));
    EXPECT_EQ(test::readFileBytes(data + "/Briefe/brief.doc"), "Brief");
}

TEST_F(BackupDialogs, AnEmptyRestoreListSaysSoAndShowsAtMost1001Files) {
    // The box comes as the list becomes active, and once only: its own return is no new activation.
    test::ScriptedAnswerer answers;
    // The box is queued before the list: it opens while the list is becoming active, ahead of the
    // list's own step.
    answers.answer(1).then([](QDialog* d) {
        auto* list = static_cast<comBackupRestoreListe*>(d);
        // Gives a repeated box the chance to appear. None is queued for it, so a second one would
        // disturb the script.
        QCoreApplication::processEvents();
        EXPECT_EQ(list->getRowCount(), 0);
        EXPECT_FALSE(list->cmdOK->isEnabled());
        list->cmdCancel->click();
        return d->result();
    });
    comBackupShowRestoreList();
    const QString folder = expandPlaceholders("[Kartei]") + "/Backup";
    // The box names the folder it looked in.
    EXPECT_EQ(answers.texts().first(), "In diesem Ordner existieren keine Wiederherstellungssätze!\r\n\r\n" +
                                           QString(folder).replace('\\', '/'));
    // Looking made no folder.
    EXPECT_FALSE(QFileInfo::exists(folder));

    // The names run from Backup0000.bak to Backup1002.bak. These are 1003 sets, two more than the
    // list takes, so the row count shows the limit and not the number of files.
    for (int i = 0; i < 1003; ++i)
        put(folder + QString("/Backup%1.bak").arg(i, 4, 10, QChar('0')), "[BackupJob]x\r\n");
    test::ScriptedAnswerer many;
    many.then([](QDialog* d) {
        EXPECT_EQ(static_cast<comBackupRestoreListe*>(d)->getRowCount(), 1001);
        d->reject();
        return d->result();
    });
    comBackupShowRestoreList();
}

TEST_F(BackupDialogs, TheSetDialogChoosesAndTakesFoldersInPlaceholderForm) {
    const QString data = QDir::cleanPath(expandPlaceholders("[Kartei]"));
    addJob(1, "Ordner");
    struct Case {
        QString typed;  // in the source box before the chooser opens
        QString opened; // where the chooser opens
    };
    // An empty box opens the data folder, a relative path is taken as lying below it, and a
    // placeholder is expanded. For example, "Daten/Fotos" opens the folder of that name inside the
    // data folder.
    const QList<Case> cases = {
        {"", data}, {"Daten/Fotos", data + "/Daten/Fotos"}, {"[Kartei]/Briefe", data + "/Briefe"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        test::ScriptedAnswerer answers;
        answers
            .then([&](QDialog* d) {
                auto* set = static_cast<comBackupSatz*>(d);
                set->fldPFAD[1]->setText(c.typed);
                // The chooser's step runs inside this click and takes the opened folder unchanged.
                // The source box gets the placeholder form, while the empty name is filled with
                // the plain path.
                set->cmdSelectOrdner[1]->click();
                // The chosen folder in placeholder form; a blank name takes it as chosen.
                EXPECT_EQ(set->fldPFAD[1]->text(), toFolderPlaceholder(c.opened, "[Kartei]"));
                EXPECT_TRUE(set->fldPFAD[1]->text().startsWith("[Kartei]"));
                EXPECT_EQ(QDir::cleanPath(set->fldNAME->text()), c.opened);

                // A drop of exactly one path is taken; two change nothing.
                QMimeData two;
                two.setUrls({QUrl::fromLocalFile(data + "/a"), QUrl::fromLocalFile(data + "/b")});
                // The first argument is the index of the path box, 2 being the target. A refused
                // drop must leave the box as it was, which is still empty here.
                EXPECT_FALSE(set->dropOn(2, &two));
                EXPECT_EQ(set->fldPFAD[2]->text(), "");
                QMimeData one;
                one.setUrls({QUrl::fromLocalFile(data + "/Ziel")});
                EXPECT_TRUE(set->dropOn(2, &one));
                EXPECT_EQ(set->fldPFAD[2]->text(), toFolderPlaceholder(data + "/Ziel", "[Kartei]"));
                set->cmdCancel->click();
                return d->result();
            })
            .then([&](QDialog* d) {
                // Both sides are compared as cleaned paths, so a trailing or doubled slash makes
                // no difference.
                EXPECT_EQ(QDir::cleanPath(static_cast<comSelectDirectoryDialog*>(d)->openedFolder()),
                          c.opened);
                EXPECT_TRUE(d->windowTitle().contains("Quell-Ordner wählen"))
                    << d->windowTitle().toStdString();
                d->findChild<QPushButton*>("cmdOK")->click();
                return d->result();
            });
        comBackupEditSet(1, 0);
    }
    // Every round ended with Cancel, so neither the chosen nor the dropped folders may have
    // reached the database.
    EXPECT_EQ(count("SELECT * FROM BACKUP"), 0);
}

TEST_F(BackupDialogs, AChosenFolderSaysItHoldsNoRestoreSetOnlyAfterItWasRead) {
    const QString base = QFileInfo(expandPlaceholders("[Kartei]")).absolutePath();
    put(base + "/MitSatz/Backup20260101_080000.bak", "[BackupDate]01.01.2026\r\n[BackupJob]Alt\r\n");
    QDir().mkpath(base + "/Leer");
    const QString none = "In diesem Ordner existieren keine Wiederherstellungssätze!\r\n\r\n";
    // The chooser is closed and, as a window manager does then, the list is active again.
    QDialog* list = nullptr;
    // The folder is copied into the step, but the list is held by reference: it is still null when
    // the steps are queued and is set only when the list's own step starts.
    auto choose = [&list](const QString& folder) {
        return [folder, &list](QDialog* dialog) {
            auto* d = qobject_cast<comSelectDirectoryDialog*>(dialog);
            // The tree selects by index, so the path is first turned into one by the file system
            // model.
            auto* model = qobject_cast<QFileSystemModel*>(d->selectDir->model());
            d->selectDir->setCurrentIndex(model->index(folder));
            d->cmdOK->click();
            QEvent deactivate(QEvent::WindowDeactivate), activate(QEvent::WindowActivate);
            // Both events are sent directly and so arrive before the chooser returns its result.
            // At this moment the list is active but has not read the new folder, so a message
            // about missing sets would speak of the wrong state.
            QCoreApplication::sendEvent(list, &deactivate);
            QCoreApplication::sendEvent(list, &activate);
            return d->result();
        };
    };
    struct Case {
        QString folder;
        int rows;
        QStringList boxes; // the boxes after the chooser
    };
    const QString standard = QString(expandPlaceholders("[Kartei]") + "/Backup").replace('\\', '/');
    for (const Case& c : {Case{base + "/MitSatz", 1, {}}, Case{base + "/Leer", 0, {none + base + "/Leer"}}}) {
        SCOPED_TRACE(c.folder.toStdString());
        // Each case opens on the default folder, not on the one the case before chose.
        DeleteSetting("Kivra", comBackupAutoSection(), "RestoreOrdner");
        test::ScriptedAnswerer answers;
        QStringList after;
        answers.answer(1)
            .then([&](QDialog* d) {
                list = d;
                auto* restoreList = static_cast<comBackupRestoreListe*>(d);
                QCoreApplication::processEvents();
                // The return from the box about the empty default folder.
                QEvent back(QEvent::WindowActivate);
                QCoreApplication::sendEvent(d, &back);
                // The chooser will be recorded at this position, so the boxes that follow it start
                // one further on. For "Leer" exactly one is expected there, for "MitSatz" none.
                const qsizetype before = answers.seen().size();
                restoreList->cmdSelectOrdner->click();
                QCoreApplication::processEvents();
                EXPECT_EQ(restoreList->backupFolder(), c.folder);
                EXPECT_EQ(restoreList->getRowCount(), c.rows);
                for (qsizetype i = before + 1; i < answers.seen().size(); ++i)
                    after.append(answers.seen()[i].text);
                restoreList->cmdCancel->click();
                return d->result();
            })
            .then(choose(c.folder));
        // One more acknowledgement is queued for each box the case expects after the chooser, so
        // the folder that holds a set gets none.
        for (int i = 0; i < c.boxes.size(); ++i)
            answers.answer(1);
        comBackupShowRestoreList();
        EXPECT_EQ(answers.texts().first(), none + standard); // the list opened on the empty default folder
        EXPECT_EQ(after, c.boxes);
    }
}

// The restore list opens where the sets are: in the folder the last backup wrote its restore set
// to, or in the folder the user chose in the list since, whichever came last; a remembered folder
// that is gone gives way to the default one.
TEST_F(BackupDialogs, TheRestoreListOpensWhereTheLastSetWasWrittenOrChosen) {
    const QString data = expandPlaceholders("[Kartei]");
    const QString base = QFileInfo(data).absolutePath();
    const QString standard = QString(data + "/Backup").replace('\\', '/');
    put(data + "/Briefe/brief.doc", "Brief");
    addJob(1, "Briefe sichern");
    addSet(10, 1, "Briefe", "[Kartei]/Briefe", "*.*", backup, true, true, false);
    put(base + "/Andere/Backup20260101_080000.bak", "[BackupDate]01.01.2026\r\n[BackupJob]Alt\r\n");
    // What the list shows as it opens (and the box it says first when it shows no set);
    // chooseThen: a folder the user then chooses in it.
    struct Opened {
        QString folder;
        int rows = -1;
        QStringList boxes;
    };
    // Opens the restore list once and reports what it showed. The argument empty must be true
    // exactly when the opened folder holds no set, because the box then comes first and needs its
    // own answer ahead of the list's step.
    const auto opened = [](bool empty, const QString& chooseThen = QString()) {
        Opened seen;
        test::ScriptedAnswerer answers;
        if (empty) answers.answer(1);
        answers.then([&](QDialog* d) {
            auto* list = static_cast<comBackupRestoreListe*>(d);
            seen.folder = list->backupFolder();
            seen.rows = list->getRowCount();
            // The list is left with Cancel after the choice, so a folder seen at the next opening
            // was remembered on choosing and not on OK.
            if (!chooseThen.isEmpty()) list->cmdSelectOrdner->click();
            list->cmdCancel->click();
            return d->result();
        });
        if (!chooseThen.isEmpty())
            answers.then([chooseThen](QDialog* dialog) {
                auto* d = qobject_cast<comSelectDirectoryDialog*>(dialog);
                auto* model = qobject_cast<QFileSystemModel*>(d->selectDir->model());
                d->selectDir->setCurrentIndex(model->index(chooseThen));
                d->cmdOK->click();
                return d->result();
            });
        comBackupShowRestoreList();
        // The list and the chooser are recorded too; the class name keeps only the message boxes.
        for (const test::ModalSeen& box : answers.seen())
            if (box.className == QLatin1String("QMessageBox")) seen.boxes.append(box.text);
        return seen;
    };
    {
        test::ScriptedAnswerer run;
        ASSERT_TRUE(comBackupRunJob(1, "Briefe sichern"));
    }
    // The job's target lies outside the default folder, so finding it here shows that the run
    // itself recorded where it wrote. The folder chosen in this opening is what the next one must
    // show.
    Opened seen = opened(false, base + "/Andere");
    EXPECT_EQ(seen.folder, backup);
    EXPECT_EQ(seen.rows, 1);
    seen = opened(false);
    EXPECT_EQ(seen.folder, base + "/Andere");
    EXPECT_EQ(seen.rows, 1);
    {
        test::ScriptedAnswerer run;
        // The clock stands still, so the second run writes a file of the same name. With the first
        // one removed, the single row found afterwards must come from the new run.
        QFile::remove(backup + "/Backup20261213_110751.bak");
        ASSERT_TRUE(comBackupRunJob(1, "Briefe sichern"));
    }
    seen = opened(false);
    EXPECT_EQ(seen.folder, backup);
    EXPECT_EQ(seen.rows, 1);
    // A remembered folder that is gone: the default folder, which says it holds no sets.
    ASSERT_TRUE(QDir(backup).removeRecursively());
    // The remembered target no longer exists, and the default folder holds no sets, so the box has
    // to be expected.
    seen = opened(true);
    EXPECT_EQ(seen.folder, standard);
    EXPECT_EQ(seen.boxes,
              QStringList{"In diesem Ordner existieren keine Wiederherstellungssätze!\r\n\r\n" + standard});
}

TEST_F(BackupDialogs, AJobOpenedWhileAnotherProgramWroteIsStoredOnceTheLockIsGone) {
    addJob(1, "Alt");
    // Another program holds the write lock while the dialog opens, and lets go before OK.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(mainDBPath).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write. Others
    // can still read, so the dialog can show the job while it cannot get a write lock itself.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.then([&](QDialog* d) {
        auto* details = static_cast<comBackupJobDetails*>(d);
        EXPECT_EQ(details->fldNAME->text(), "Alt");
        // The lock is released before OK is clicked. Storing must then succeed without an error
        // box, even though no write was possible when the dialog opened.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        details->fldNAME->setText("Neu");
        details->cmdOK->click();
        EXPECT_FALSE(details->isVisible());
        return d->result();
    });
    comBackupEditJob(1);
    sqlite3_close(other);
    EXPECT_EQ(answers.texts(), QStringList({""}));
    EXPECT_EQ(count("SELECT * FROM BACKUPJOBS WHERE NAME='Neu'"), 1);
    // Together with the count above, this shows that the existing row was renamed and no second
    // one added.
    EXPECT_EQ(count("SELECT * FROM BACKUPJOBS"), 1);
}

// Set files are the user's own: a link, a pipe, a file far too large for one and (with root)
// another account's files are neither listed nor restored, however many come before his own.
TEST_F(BackupDialogs, TheRestoreListTakesOnlyTheUsersOwnSetFiles) {
    const QString folder = expandPlaceholders("[Kartei]") + "/Backup";
    const QByteArray own = "[BackupDate]13.12.2026\r\n[BackupJob]Eigen\r\n";
    // The only file that may be listed. Its name sorts behind all the others made below, so it is
    // lost if refused files use up places in the list.
    put(folder + "/Backup9.bak", own);
    // The link leads to a perfectly good set, so it can be refused only for being a link.
    ASSERT_TRUE(QFile::link(folder + "/Backup9.bak", folder + "/Backup1_verweis.bak"));
    // Opening a pipe for reading normally waits for a writer, and none ever comes here: a list
    // that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/Backup2_rohr.bak").constData(), 0600), 0);
    {
        QFile large(folder + "/Backup3_gross.bak");
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        large.write(own);
        // Six gibibytes, or 6442450944 bytes, which needs the 64-bit type before the shift. The
        // file starts with a valid header, so its size alone rules it out.
        ASSERT_TRUE(large.resize(qint64(6) << 30)); // sparse
    }
    QStringList refused = {folder + "/Backup1_verweis.bak", folder + "/Backup3_gross.bak"};
    // Only root may give files to another account, so this part is skipped for ordinary users. The
    // 1001 foreign files equal the list's row limit and would fill it completely if they were
    // counted before being refused.
    if (::geteuid() == 0) {
        for (int i = 0; i < 1001; ++i) {
            const QString name = folder + QString("/Backup4_%1.bak").arg(i, 4, 10, QChar('0'));
            put(name, "[BackupDate]01.01.2000\r\n[BackupJob]Fremd\r\n");
            ASSERT_EQ(::chown(QFile::encodeName(name).constData(), 1001, 1001), 0);
        }
        refused.append(folder + "/Backup4_0000.bak");
    }
    test::ScriptedAnswerer answers;
    answers.then([&](QDialog* d) {
        auto* list = static_cast<comBackupRestoreListe*>(d);
        EXPECT_EQ(list->getRowCount(), 1);
        EXPECT_EQ(cellText(list->dbgListe, 0, 1), "Eigen");
        EXPECT_EQ(cellText(list->dbgListe, 0, 2), "Backup9.bak");
        list->cmdCancel->click();
        return d->result();
    });
    // The same files are now handed to the restore directly, bypassing the list. Each must be
    // refused with one message that names its path, before any question about restoring is asked.
    comBackupShowRestoreList();
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        test::ScriptedAnswerer told;
        told.answer(1);
        comBackupRestore(path);
        EXPECT_EQ(told.texts(),
                  QStringList({"Der Wiederherstellungssatz '" + path +
                               "' wird nicht gelesen: Er ist keine Datei des Benutzers oder zu groß!"}));
    }
}

// A click on the main window's close box while a backup or a restore runs in its dialog, which
// blocks the main window, is not dropped: the status bar says that the program ends after the
// command, and once the command is done its dialog closes and the program's close takes its
// usual way, its exit question first. With no command running the dialog keeps the main window
// as ever.
TEST_F(BackupDialogs, TheMainWindowsCloseBoxDuringABackupOrARestoreEndsTheProgramAfterIt) {
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Briefe/brief.doc", "Brief");
    addJob(1, "Briefe sichern");
    addSet(10, 1, "Briefe", "[Kartei]/Briefe", "*.*", data + "/Backup", true, true, false);
    {
        test::ScriptedAnswerer run;
        ASSERT_TRUE(comBackupRunJob(1, "Briefe sichern")); // the set the restore takes first
    }
    QLabel* status = main->findChild<QLabel*>("StatusText");
    ASSERT_TRUE(status);
    const QString closeWaits =
        "Der Befehl läuft noch: das Programm wird danach beendet. Mit Esc kann er abgebrochen werden.";
    const QString exitQuestion = "Sind Sie sicher, \"Kivra 2.2.0  -  Stammbaum-Erstellung\" zu beenden?";
    // Builds the step for a command's closing message. The expected text is copied, since the
    // parameter is gone by the time the step runs; the rest is reached by reference and outlives
    // it. At that message the command still counts as running: the notice stands and the main
    // window is open.
    const auto checkLastWord = [&](const QString& text) {
        return [&, text](QDialog* box) {
            EXPECT_EQ(static_cast<QMessageBox*>(box)->text(), text);
            EXPECT_EQ(status->text(), closeWaits);
            EXPECT_TRUE(main->isVisible());
            return clickOk(box);
        };
    };
    const struct {
        const char* command;
        bool runs;
        // A plain function pointer is enough, as the lambdas that open the dialogs capture
        // nothing.
        void (*open)();
        // The answers between the dialog's OK and the command's last word.
        std::function<void(test::ScriptedAnswerer&)> answers;
    } cases[] = {
        {"restore", true, [] { comBackupShowRestoreList(); },
         [&](test::ScriptedAnswerer& a) {
             // Yes to the start question, OK in the options, Yes to overwriting the unchanged
             // file, then the closing message.
             a.answer(6)
                 .then([](QDialog* d) {
                     d->findChild<QPushButton*>("cmdOK")->click();
                     return d->result();
                 })
                 .answer(6)
                 .then(checkLastWord("Die Daten-Wiederherstellung wurde erfolgreich durchgeführt! "
                                     "(1 Datei wiederhergestellt)"));
         }},
        {"backup", true, [] { comBackupSelectJob(0); },
         [&](test::ScriptedAnswerer& a) {
             a.answer(6).then(checkLastWord("Die Datensicherung wurde erfolgreich durchgeführt!"));
         }},
        {"backup list without a run", false, [] { comBackupSelectJob(0); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        status->clear();
        test::ScriptedAnswerer answers;
        answers.then([&](QDialog* d) {
            // Both lists derive from this dialog, which supplies the bar and the buttons used
            // below, so one step serves the restore and the backup.
            auto* dialog = qobject_cast<comBackupRunDialog*>(d);
            if (!dialog) {
                ADD_FAILURE() << "not the list: " << d->metaObject()->className();
                return static_cast<int>(QDialog::Rejected);
            }
            if (!c.runs) {
                // Without a running command, the modal dialog holds the main window as usual: the
                // close has no effect, leaves no notice in the status bar and is not kept for
                // later, since no exit question follows.
                QWindowSystemInterface::handleCloseEvent(main->windowHandle());
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_TRUE(d->isVisible());
                EXPECT_EQ(status->text(), QString());
                dialog->cmdCancel->click();
                return d->result();
            }
            // Must come before the click on OK, which returns only when the whole command is over
            // and the bar no longer moves.
            closeMainAtFirstStep(dialog->pbBackup, main);
            dialog->cmdOK->click();
            // The command is done; its dialog is still open until the code returns to its loop.
            EXPECT_TRUE(d->isVisible());
            EXPECT_TRUE(main->isVisible());
            EXPECT_EQ(status->text(), closeWaits);
            // The dialog's closing waits as a deferred deletion, which Qt normally carries out
            // once control is back in the event loop. Sending it by hand makes that happen here,
            // inside the step.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(d->isVisible());
            return d->result();
        });
        if (c.answers) c.answers(answers);
        // "Nein" keeps the program, so each case starts from the same frame.
        if (c.runs) answers.answer(7);
        c.open();
        // The program's own close is still waiting when the dialog call returns. Events and
        // deferred deletions are worked off here, so that the exit question appears within this
        // case and not in the next.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A step left over would mean that an expected dialog never opened, which the text
        // comparisons alone could miss.
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(answers.texts().contains(exitQuestion), c.runs);
        // After "Nein" the notice must be gone, since the program no longer intends to end.
        EXPECT_EQ(status->text(), QString());
        EXPECT_TRUE(main->isVisible());
    }
}
