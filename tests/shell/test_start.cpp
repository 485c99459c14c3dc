/*
 * Runs the program's start from Main() down to the first window, in the test's own process, and
 * checks what it leaves behind: settings, globals, files, logs, message boxes and windows. Dialogs
 * are answered by a ScriptedAnswerer queued before the call, one step per modal window in the
 * order they open. Because the globals outlive a start, a restart is imitated by closing the main
 * window, running pending deletions and closing the databases before Main() is called again.
 * Further tests call the logging, splash, notice and start window functions directly. Where a
 * program must be running at the same time, a child process or a second workspace holds the file.
 */
#include "ShellFixture.h"

#include "backup/comBackup.h"
#include "common/comAppFolder.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comModal.h"
#include "common/comOptionen.h"
#include "common/comSetting.h"
#include "database/comKarteiListe.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
#include "shell/comAbout.h"
#include "shell/comAboutDialog.h"
#include "shell/kivMain.h"
#include "shell/prgMain.h"
#include "shell_ui/comProgressLogger.h"
#include "shell_ui/comProgressLoggerForm.h"
#include "shell_ui/comSelectDirectoryDialog.h"
#include "support/HoldingChild.h"
#include "support/KilledWriter.h"
#include "support/ScriptedAnswerer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cmath>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kivra;

namespace {

const QString kExclusive = QStringLiteral("Die globale Datenbank konnte nicht geöffnet "
                                          "werden!\r\nMöglicherweise ist die Datenbank auf einem anderen "
                                          "Arbeitsplatz in exklusivem Zugriff.");

// The start as a new user meets it: the program folder with its delivered files, no settings.
class Start : public testing::Test {
protected:
    // QFile::copy does not overwrite, so a file that already lies in the program folder stays as
    // it is. That matters to a test which calls SetUp() again for every case.
    void SetUp() override {
        for (const char* file : {"kivinit.def", "Listen.def"}) {
            const QString source = QStringLiteral(KIVRA_PROGRAM_DIR "/") + QString::fromLatin1(file);
            if (QFile::exists(source)) QFile::copy(source, test::programFolder() + QLatin1Char('/') + file);
        }
    }
    // Works after a failed start too, when there is no main window. The window goes first, then
    // its deferred deletion is run by hand because no event loop does it here, and only then are
    // the databases and the workspace closed under it.
    void TearDown() override {
        if (kivMain* main = mainForm()) main->closeWithoutQuestion();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        closeAllDatabases();
        dao::jetWorkspace.Close();
    }

    static QString setting(const QString& section, const QString& key) {
        return GetSetting(QStringLiteral("Kivra"), section, key);
    }
    static void save(const QString& section, const QString& key, const QString& value) {
        SaveSetting(QStringLiteral("Kivra"), section, key, value);
    }
    // Chooses in the "Willkommen" dialog and confirms.
    static test::ScriptedAnswerer::Step welcome(const char* option) {
        // The step runs later, inside Main(), and keeps only the pointer to the option's name, so
        // callers pass string literals. It returns after the click, when the dialog already has
        // its result.
        return [option](QDialog* dialog) {
            EXPECT_EQ(dialog->objectName(), QStringLiteral("comDBMNewDB"));
            dialog->findChild<QRadioButton*>(QString::fromLatin1(option))->setChecked(true);
            dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            return dialog->result();
        };
    }
    // The settings a start left, as if the program never ran: the next start is a first one.
    static void forgetTheStart() {
        // Both the stored folder and the first card index entry must go: either of them would show
        // that a database had been opened before.
        DeleteSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("DBPath"));
        for (const char* key : {"01Kartei", "01Ordner"})
            DeleteSetting(QStringLiteral("Kivra"), QStringLiteral("KarteiListe"), QString::fromLatin1(key));
        // The path is a global that a real restart would set up anew; in this process it would
        // otherwise still name the folder of the last start.
        mainDBPath = test::programFolder() + QStringLiteral("/kivra.mdb");
    }
    // A database of the current schema without the print-list table.
    static void writeDatabaseWithoutPrintLists(const QString& path) {
        // The file has just enough to be taken for a database of this program: META_INF and
        // OPTIONEN with their TAG and VALUE columns, PERSONEN with its KEY, and a version entry.
        dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(path);
        for (const QString& name : {QStringLiteral("META_INF"), QStringLiteral("OPTIONEN")}) {
            dao::TableDef def = db->CreateTableDef(name);
            def.AppendField(def.CreateField(QStringLiteral("TAG"), dao::dbText, 50));
            def.AppendField(def.CreateField(QStringLiteral("VALUE"), dao::dbText, 255));
            db->AppendTableDef(def);
        }
        dao::TableDef persons = db->CreateTableDef(QStringLiteral("PERSONEN"));
        persons.AppendField(persons.CreateField(QStringLiteral("KEY"), dao::dbLong));
        db->AppendTableDef(persons);
        // The version equals the one a first start writes, so the file does not look like one from
        // an older program.
        db->Execute(QStringLiteral("INSERT INTO META_INF (TAG, [VALUE]) VALUES ('VERSION', '2.2.0')"));
        // Closed here, so that the start under test or another workspace can open the file itself.
        db->Close();
    }
};

} // namespace

TEST_F(Start, AFirstStartCreatesTheDatabaseAndOpensTheMainWindow) {
    test::ScriptedAnswerer answers;
    answers.then(welcome("optNew"));
    // The log's last line asks to close the window: Enter does so, no save dialog comes.
    QStringList logEnd;
    bool enterClosedTheLog = false;
    // The progress log is not answered by a queued step; this callback is handed the windows that
    // wait to be closed and ignores every other kind.
    setWindowCloser([&](QWidget* window) {
        auto* log = qobject_cast<comProgressLoggerForm*>(window);
        if (!log) return;
        // Takes the last two lines: the request to close and the empty line after it.
        for (int i = log->lineCount() - 2; i < log->lineCount(); ++i)
            logEnd << log->line(i);
        QWidget* focused = log->focusWidget();
        // The key goes to the widget that has the focus, as a real key press would, and to the
        // form itself if none has it.
        QTest::keyClick(focused ? focused : log, Qt::Key_Return);
        enterClosedTheLog = !log->isVisible();
    });

    ASSERT_TRUE(Main());
    // The callback holds references to locals of this test, so it is replaced by an empty one as
    // soon as the start is over.
    setWindowCloser([](QWidget*) {});
    EXPECT_EQ(logEnd, (QStringList{QStringLiteral("nun schliessen..."), QString()}));
    EXPECT_TRUE(enterClosedTheLog);
    const QString folder = test::programFolder();
    EXPECT_EQ(mainDBPath, folder + QStringLiteral("/kivra.mdb"));
    ASSERT_TRUE(QFile::exists(mainDBPath));
    ASSERT_TRUE(globalDatabase);
    // In a plain first start the global database and the client's database are one and the same
    // object, not two connections to the file.
    EXPECT_EQ(globalDatabase, mandantDatabase);
    dao::RecordsetPtr version =
        globalDatabase->OpenRecordset(QStringLiteral("SELECT [VALUE] FROM META_INF WHERE TAG='VERSION'"));
    EXPECT_EQ(version->value(QStringLiteral("VALUE")).toString(), QStringLiteral("2.2.0"));

    EXPECT_EQ(setting(QStringLiteral("Global"), QStringLiteral("Version")), QStringLiteral("2.2.0"));
    EXPECT_EQ(setting(QStringLiteral("Global"), QStringLiteral("Fehlersuche")), QStringLiteral("Nein"));
    EXPECT_EQ(setting(QStringLiteral("KarteiListe"), QStringLiteral("01Kartei")), QStringLiteral("Standard"));
    EXPECT_EQ(setting(QStringLiteral("KarteiListe"), QStringLiteral("01Ordner")), folder);
    EXPECT_FALSE(setting(QStringLiteral("Eigenschaften"), QStringLiteral("AnzeigeID")).isEmpty());
    // The start writes its default "0", which stands for the start menu; that window is expected
    // to be loaded below.
    EXPECT_EQ(setting(QStringLiteral("Eigenschaften"), QStringLiteral("StartWindow")), QStringLiteral("0"));
    EXPECT_FALSE(comOptGetValue(QStringLiteral("UniqueDatabaseID"), QString()).isEmpty());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Kivra.log")));

    kivMain* main = mainForm();
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Kivra 2.2.0  -  Stammbaum-Erstellung"));
    const QRect screen = QApplication::primaryScreen()->geometry();
    // Two pixels of tolerance allow for rounding when the frame is centred.
    EXPECT_NEAR(main->frameGeometry().center().x(), screen.center().x(), 2);
    EXPECT_EQ(main->panelText(QStringLiteral("Mandant")),
              QStringLiteral("  ") + folder + QStringLiteral("  "));
    EXPECT_EQ(main->panelText(QStringLiteral("UserID")), QStringLiteral("  "));
    EXPECT_TRUE(IsFormLoaded(QStringLiteral("kivStartMenue")));
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("comAboutDialog")));
    EXPECT_TRUE(test::openedUrls().isEmpty());
}

TEST_F(Start, GivingUpLeavesNoWindowAndNoDatabase) {
    // Both ways of giving up in the welcome dialog. Neither leaves anything on disk or in the
    // globals, so the cases can follow each other without a reset.
    const struct {
        const char* option; // null: the welcome dialog is cancelled
        QStringList boxes;
    } cases[] = {
        {nullptr, {}},
        {"optChangePath",
         {QStringLiteral("Die globale Datenbank '") + test::programFolder() +
          QStringLiteral("/kivra.mdb' ist nicht vorhanden!\r\nDas Programm kann nicht gestartet werden!")}},
    };
    for (const auto& c : cases) {
        test::ScriptedAnswerer answers;
        if (c.option) {
            // Changing the path opens the folder dialog, which is rejected here; the start then
            // explains in a box that the database is missing. Cancelling the welcome dialog itself
            // ends the start silently.
            answers.then(welcome(c.option)).reject();
            if (!c.boxes.isEmpty()) answers.answer(1);
        } else {
            answers.reject();
        }
        EXPECT_FALSE(Main());
        QStringList boxes;
        for (const test::ModalSeen& seen : answers.seen())
            if (seen.className == QLatin1String("QMessageBox")) boxes << seen.text;
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_FALSE(globalDatabase);
        EXPECT_FALSE(mandantDatabase);
        EXPECT_EQ(mainForm(), nullptr);
        EXPECT_FALSE(IsFormLoaded(QStringLiteral("comAboutDialog")));
        EXPECT_FALSE(QFile::exists(test::programFolder() + QStringLiteral("/kivra.mdb")));
    }
}

// The first start's "Datenbank-Ordner wählen...": while no database was ever opened, a chosen
// folder without a database is one to make it in, whatever else lies in it: the words of a folder
// without a database and "Datenbasis neu anlegen" pre-selected ("neuen" only for a folder that
// holds nothing yet, made in the folder dialog a moment ago). A folder with a database opens.
// The same words come at the next start when the first one was cancelled after the choice.
TEST_F(Start, AFolderChosenAtTheFirstStartIsOneWithoutADatabaseYet) {
    const QString base = test::dataFolder() + QStringLiteral("/gewaehlt");
    const QString made = QStringLiteral("Im neuen Ordner '$0' ist noch keine Datenbasis angelegt.\n\nBitte "
                                        "wählen Sie aus den folgenden Optionen:");
    const QString chosen = QStringLiteral("Im Ordner '$0' ist noch keine Datenbasis angelegt.\n\nBitte "
                                          "wählen Sie aus den folgenden Optionen:");
    // Each row is one state of the chosen folder. The three rows differ in whether it holds a
    // stray file, whether it holds a database, and whether the user gives up at the second
    // welcome.
    const struct {
        const char* kind;
        const char* stray;    // a file of the user's already in the folder; null: none
        bool database;        // a database of the program's in it
        const QString& words; // the welcome after the choice; "": none
        bool cancelled;       // the welcome cancelled, the next start welcomes the folder again
    } cases[] = {
        {"leer", nullptr, false, made, false},
        {"mit Dateien des Benutzers", "notizen.txt", false, chosen, true},
        {"mit Datenbank", "notizen.txt", true, QString(), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Every case gets a folder of its own ("gewaehlt1", "gewaehlt2", "gewaehlt3"), so files
        // left by one cannot change the wording in the next.
        const QString folder = base + QString::number(++n);
        QDir().mkpath(folder);
        if (c.stray) test::writeFileBytes(folder + QLatin1Char('/') + QString::fromLatin1(c.stray), "x");
        if (c.database) {
            // Made by a start of its own in that folder, which the user then left.
            save(QStringLiteral("Global"), QStringLiteral("DBPath"), folder);
            test::ScriptedAnswerer answers;
            answers.then(welcome("optNew"));
            ASSERT_TRUE(Main());
            mainForm()->closeWithoutQuestion();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            closeAllDatabases();
            // Removes the settings only; the database file stays, so the next start meets it as a
            // stranger would.
            forgetTheStart();
        }
        // The next start after a first one cancelled at the welcome shown for the chosen folder.
        for (const bool again : {false, true}) {
            SCOPED_TRACE(again ? "der Start danach" : "der erste Start");
            // A second start is of interest only where the first was cancelled. The other cases
            // already ended with an opened database.
            if (again && !c.cancelled) break;
            // The next start does not know the folder was made a moment ago.
            const QString expected = again ? chosen : c.words;
            QString words;
            bool newChecked = false;
            bool welcomed = false;
            test::ScriptedAnswerer answers;
            // Only the first start goes through the folder dialog. On the next one the folder is
            // already stored, so its welcome is the first dialog to come.
            if (!again)
                answers.then(welcome("optChangePath")).then([&folder](QDialog* dialog) {
                    auto* chooser = qobject_cast<comSelectDirectoryDialog*>(dialog);
                    EXPECT_NE(chooser, nullptr);
                    if (!chooser) return 0;
                    auto* model = qobject_cast<QFileSystemModel*>(chooser->selectDir->model());
                    chooser->selectDir->setCurrentIndex(model->index(folder));
                    chooser->cmdOK->click();
                    return chooser->result();
                });
            if (!c.words.isEmpty())
                answers.then([&](QDialog* dialog) {
                    welcomed = true;
                    words = dialog->findChild<QLabel*>(QStringLiteral("lblDescription"))->text();
                    newChecked = dialog->findChild<QRadioButton*>(QStringLiteral("optNew"))->isChecked();
                    // 0 is QDialog::Rejected. Nothing has been created at this point, but the
                    // chosen folder is already in the settings, as the DBPath check after the
                    // start confirms.
                    if (!again && c.cancelled) return 0; // the start gives up, the choice stays stored
                    dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
                    return dialog->result();
                });
            const bool started = Main();
            // Checked in every round, the cancelled one included: the choice is stored before a
            // database is made in the folder.
            EXPECT_EQ(setting(QStringLiteral("Global"), QStringLiteral("DBPath")), folder);
            if (c.words.isEmpty()) {
                EXPECT_TRUE(started);
                EXPECT_EQ(mainDBPath, folder + QStringLiteral("/kivra.mdb"));
            } else {
                EXPECT_TRUE(welcomed);
                EXPECT_EQ(words, QString(expected).replace(QStringLiteral("$0"), folder));
                EXPECT_TRUE(newChecked);
                // False only for the first round of the cancelled case. For "mit Dateien des
                // Benutzers" that gives no start and no file first, then a start and a new
                // database in the second round.
                EXPECT_EQ(started, again || !c.cancelled);
                EXPECT_EQ(QFile::exists(folder + QStringLiteral("/kivra.mdb")), again || !c.cancelled);
            }
            if (c.stray) {
                // Whatever the start does in the folder, the user's own file has to remain.
                EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + QString::fromLatin1(c.stray)));
            }
            // Zero pending steps shows that each expected dialog really came; a skipped dialog
            // would leave its step behind.
            EXPECT_EQ(answers.pending(), 0);
            // Ends this start as a user leaving the program would, so the next round begins
            // without a window or an open database.
            if (kivMain* main = mainForm()) main->closeWithoutQuestion();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            closeAllDatabases();
        }
        forgetTheStart();
    }
}

// Every data folder the user opened or made stays in the card index, entry "01" naming the one
// he started with, and each keeps the folder its restore list opens in, across a restart that
// opens the folder made last.
TEST_F(Start, EveryDataFolderKeepsItsEntryAndItsRestoreFolderAcrossARestart) {
    const QString first = test::programFolder();
    const QString second = test::dataFolder() + QStringLiteral("/Zweite Familie");
    const QString firstSets = test::dataFolder() + QStringLiteral("/Sicherung Eins");
    const QString secondSets = test::dataFolder() + QStringLiteral("/Sicherung Zwei");
    for (const QString& folder : {second, firstSets, secondSets})
        QDir().mkpath(folder);
    {
        // The answerer lives only for this block, so each phase of the test has its own queue and
        // its own record of dialogs.
        test::ScriptedAnswerer answers;
        answers.then(welcome("optNew"));
        ASSERT_TRUE(Main());
    }
    // The folder is remembered for the data folder open at this moment, the first one; the second
    // gets its own below.
    comBackupRememberRestoreFolder(firstSets);
    {
        test::ScriptedAnswerer answers;
        answers
            .then([&second](QDialog* dialog) {
                auto* chooser = qobject_cast<comSelectDirectoryDialog*>(dialog);
                EXPECT_NE(chooser, nullptr);
                if (!chooser) return 0;
                auto* model = qobject_cast<QFileSystemModel*>(chooser->selectDir->model());
                chooser->selectDir->setCurrentIndex(model->index(second));
                chooser->cmdOK->click();
                return chooser->result();
            })
            .then([](QDialog* dialog) {
                dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
                return dialog->result();
            })
            .then(welcome("optNew"))
            .answer(1);
        // trigger() runs the whole menu action before it returns: folder dialog, a dialog
        // confirmed as it stands, the welcome for the empty folder, and a box. All four steps must
        // be queued beforehand.
        mainForm()->menuItem(QStringLiteral("Datei_Neu"))->trigger();
        EXPECT_EQ(answers.pending(), 0);
    }
    ASSERT_EQ(mainDBPath, second + QStringLiteral("/kivra.mdb"));
    // The second family's list opens in its own folder, not where the first one's sets are.
    EXPECT_EQ(comBackupRestoreFolder(), second + QStringLiteral("/Backup"));
    comBackupRememberRestoreFolder(secondSets);

    // The in-process restart: window, deferred deletions, then databases, so that Main() finds
    // nothing of the earlier run but the settings and files.
    mainForm()->closeWithoutQuestion();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closeAllDatabases();
    // No step is queued for this start, since the stored folder has a database and nothing needs
    // to be asked.
    ASSERT_TRUE(Main());
    EXPECT_EQ(mainDBPath, second + QStringLiteral("/kivra.mdb"));
    // Entry "03" is read as well, to show that the restart added no third entry. The second entry
    // takes its name from the last part of its folder, "Zweite Familie".
    const QStringList listed = {setting(QStringLiteral("KarteiListe"), QStringLiteral("01Kartei")),
                                setting(QStringLiteral("KarteiListe"), QStringLiteral("01Ordner")),
                                setting(QStringLiteral("KarteiListe"), QStringLiteral("02Kartei")),
                                setting(QStringLiteral("KarteiListe"), QStringLiteral("02Ordner")),
                                setting(QStringLiteral("KarteiListe"), QStringLiteral("03Ordner"))};
    EXPECT_EQ(listed, QStringList({QStringLiteral("Standard"), first, QStringLiteral("Zweite Familie"),
                                   second, QString()}));
    // The restart kept the second family's own folder, although the first family's had been stored
    // too.
    EXPECT_EQ(comBackupRestoreFolder(), secondSets);

    // Datei › Öffnen… finds the first family, whose list still opens on its own sets.
    {
        test::ScriptedAnswerer answers;
        answers
            .then([&first](QDialog* dialog) {
                auto* list = qobject_cast<comKarteiListe*>(dialog);
                EXPECT_NE(list, nullptr);
                if (!list) return 0;
                const QAbstractItemModel* rows = list->dbgKarteiliste->model();
                EXPECT_EQ(rows->rowCount(), 2);
                // The folder is read from column 2 of the list. The row is searched by its path,
                // so the test does not depend on the order in which the entries are shown.
                for (int row = 0; row < rows->rowCount(); ++row)
                    if (rows->index(row, 2).data().toString() == first)
                        list->dbgKarteiliste->setCurrentIndex(rows->index(row, 0));
                list->cmdOK->click();
                return list->result();
            })
            .answer(1);
        mainForm()->menuItem(QStringLiteral("Datei_Öffnen"))->trigger();
        EXPECT_EQ(answers.pending(), 0);
    }
    EXPECT_EQ(mainDBPath, first + QStringLiteral("/kivra.mdb"));
    EXPECT_EQ(comBackupRestoreFolder(), firstSets);
}

TEST_F(Start, AFailureAfterTheDatabaseOpenedEndsTheStartWithABox) {
    // The missing print-list table lets the database open normally and makes the start fail only
    // later, which is the moment this test is after.
    writeDatabaseWithoutPrintLists(test::programFolder() + QStringLiteral("/kivra.mdb"));
    test::ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_FALSE(Main());
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen()[0].text.startsWith(QStringLiteral("Unerwarteter Laufzeitfehler Nr. ")));
    // The box carries the error number and the name of the procedure, "Main", in which it was
    // caught.
    EXPECT_TRUE(answers.seen()[0].text.contains(QStringLiteral(" in Main - \"")));
    EXPECT_EQ(mainForm(), nullptr);
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("kivMain")));
    // The database had been opened successfully before the failure, so an empty handle here means
    // that the start closed it again on its way out.
    EXPECT_FALSE(globalDatabase);
}

TEST_F(Start, AnUpdateShowsWhatsNewOnceWhenTheFileExists) {
    {
        test::ScriptedAnswerer answers;
        answers.then(welcome("optNew"));
        ASSERT_TRUE(Main());
    }
    mainForm()->closeWithoutQuestion();
    closeAllDatabases();
    // An older stored version (2.1.9 against 2.2.0) is what makes the next start an update.
    save(QStringLiteral("Global"), QStringLiteral("Version"), QStringLiteral("2.1.9"));
    // With the value "9" no start window opens, so the one page counted below can only be the news
    // file.
    save(QStringLiteral("Eigenschaften"), QStringLiteral("StartWindow"), QStringLiteral("9"));
    test::writeFileBytes(test::programFolder() + QStringLiteral("/neues.chm"), "neu");

    ASSERT_TRUE(Main());
    // The start raises the stored version to the current one, so a later start no longer counts as
    // an update.
    EXPECT_EQ(setting(QStringLiteral("Global"), QStringLiteral("Version")), QStringLiteral("2.2.0"));
    ASSERT_EQ(test::openedUrls().size(), 1);
    EXPECT_TRUE(test::openedUrls()[0].toLocalFile().endsWith(QStringLiteral("/neues.chm")));
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("kivStartMenue")));
}

TEST(StartLogging, OnlyExactlyJaStartsTheDebugModeForOneStart) {
    const struct {
        const char* value;
        bool debug;
    } cases[] = {{"Ja", true}, {"ja", false}, {"Nein", false}, {nullptr, false}};
    for (const auto& c : cases) {
        // The logging globals outlive a call, so each case clears them first; otherwise the trace
        // log of the "Ja" case would still exist in the next one.
        delete traceLog;
        traceLog = nullptr;
        debugAtStart = false;
        const QString trace = programFolder() + QStringLiteral("/trace.log");
        QFile::remove(trace);
        // Old content makes the effect visible: a debug start replaces the file, any other start
        // leaves "alt" in it.
        test::writeFileBytes(trace, "alt\r\n");
        if (c.value)
            SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("Fehlersuche"),
                        QString::fromLatin1(c.value));
        EXPECT_EQ(initLogging(QString()), c.debug) << c.value;
        EXPECT_EQ(traceLog != nullptr, c.debug) << c.value;
        // Both sides are truth values: the old text must be there exactly when debugging is off.
        EXPECT_EQ(test::readFileBytes(trace) == "alt\r\n", !c.debug) << c.value;
        // The start itself puts the setting back to "Nein", so debugging lasts for one start and
        // must be switched on again for another.
        EXPECT_EQ(
            GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("Fehlersuche")),
            QStringLiteral("Nein"));
        ASSERT_TRUE(generalLog);
        EXPECT_EQ(generalLog->filename(), programFolder() + QStringLiteral("/Kivra.log"));
    }
    debugAtStart = false;
}

TEST(StartLogging, TheLogbookKeepsOneLogPerMinute) {
    setProperty(QStringLiteral("Logbuch"), QStringLiteral("Ja"));
    // The argument becomes the beginning of the log's name, in place of the "Kivra" that an empty
    // one gives.
    initLogging(QStringLiteral("Lauf"));
    ASSERT_TRUE(generalLog);
    const QString name = generalLog->filename();
    EXPECT_TRUE(name.startsWith(programFolder() + QStringLiteral("/Logbuch/Lauf")));
    // Name, eight digits, a dash, four digits, as in "Lauf20200101-0800.log". The last four digits
    // stop at the minute, so two starts within one minute ask for the same name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Lauf\\d{8}-\\d{4}\\.log$")).match(name).hasMatch())
        << name.toStdString();
}

namespace {

// Another running program that writes a log: a child process holding the file's lock, with a
// line of its own in it, until the holder ends.
test::HoldingChild logHolder(const QString& path) {
    // held() is called only after the lock is taken and the line is written, so a parent that sees
    // holding() can rely on both. Any failure returns early, and the tests assert holding() before
    // they go on.
    return test::HoldingChild([&](const test::HoldingChild::Held& held) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return;
        // 17 is the length of the text with its line end: 15 characters plus CR and LF. A shorter
        // write counts as a failure.
        if (::write(fd, "erstes Programm\r\n", 17) != 17) return;
        held({});
    });
}

// Follows the XDG convention for state files; the variable is read at each call, so it gives the
// folder of the current test environment.
QString stateLogFolder() {
    return qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/kivra");
}

} // namespace

// A program folder that cannot be written (here a file stands where its folder must go): the
// logs go to the state folder, without a box.
TEST(StartLogging, AnUnwritableProgramFolderLogsIntoTheStateFolder) {
    test::writeFileBytes(test::programFolder() + QStringLiteral("/datei"), "kein Ordner");
    // The new program folder lies below a plain file, so creating it must fail, whatever rights
    // the user running the test has.
    setProgramFolder(test::programFolder() + QStringLiteral("/datei/kivra"));
    // No answer is queued, and its record is checked at the end: falling back to another folder
    // must not trouble the user with a box.
    test::ScriptedAnswerer noBox;
    for (const bool logbook : {false, true}) {
        // Set again in each round, because initLogging() puts the value back to "Nein".
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("Fehlersuche"),
                    QStringLiteral("Ja"));
        setPropertyBool(QStringLiteral("Logbuch"), logbook);
        // Taken over into the global before writeLog(), since the line is expected in the trace as
        // well as in the general log.
        debugMode = initLogging(QString());
        EXPECT_TRUE(debugMode);
        writeLog(QStringLiteral("Zeile"));
        ASSERT_TRUE(generalLog && traceLog);
        // With the logbook on, the name goes on with the date and time, so only its beginning is
        // compared.
        const QString expected = logbook ? stateLogFolder() + QStringLiteral("/Logbuch/Kivra")
                                         : stateLogFolder() + QStringLiteral("/Kivra.log");
        EXPECT_TRUE(generalLog->filename().startsWith(expected)) << generalLog->filename().toStdString();
        EXPECT_TRUE(test::readFileBytes(generalLog->filename()).endsWith("Zeile\r\n"));
        EXPECT_EQ(traceLog->filename(), stateLogFolder() + QStringLiteral("/trace.log"));
        EXPECT_TRUE(test::readFileBytes(traceLog->filename()).endsWith("Zeile\r\n"));
    }
    EXPECT_TRUE(noBox.seen().isEmpty());
    // The globals are put back, because the tests that follow in this process would otherwise go
    // on tracing or look for their files below "datei".
    delete traceLog;
    traceLog = nullptr;
    debugMode = debugAtStart = false;
    setProgramFolder(test::programFolder());
}

// A second start never cuts the log of a program still running: it writes a second file. Once
// that program has ended, the next start empties and takes the log again.
TEST(StartLogging, ASecondStartLeavesTheLogOfARunningProgram) {
    const QString log = programFolder() + QStringLiteral("/Kivra.log");
    const QString trace = programFolder() + QStringLiteral("/trace.log");
    {
        // The two children hold the plain log and the trace for the length of this block; when it
        // ends they are gone and their locks with them.
        const test::HoldingChild first = logHolder(log);
        const test::HoldingChild firstTrace = logHolder(trace);
        ASSERT_TRUE(first.holding() && firstTrace.holding());
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("Fehlersuche"),
                    QStringLiteral("Ja"));
        initLogging(QString());
        writeLog(QStringLiteral("zweites Programm"));
        EXPECT_EQ(generalLog->filename(), programFolder() + QStringLiteral("/Kivra-2.log"));
        EXPECT_EQ(traceLog->filename(), programFolder() + QStringLiteral("/trace-2.log"));
        // Both files still have exactly the other program's line: the second start neither emptied
        // them nor added to them.
        EXPECT_EQ(test::readFileBytes(log), "erstes Programm\r\n");
        EXPECT_EQ(test::readFileBytes(trace), "erstes Programm\r\n");
        // A third start while both run.
        comLogFile third;
        // "Kivra-2.log" is taken by this process's own generalLog, so the next free number is 3.
        // startFresh() returns the name it really took.
        EXPECT_EQ(third.startFresh(log), programFolder() + QStringLiteral("/Kivra-3.log"));
    }
    // The child has ended, so the plain name is free again. Its old line is gone afterwards, since
    // the log is emptied when it is taken over.
    initLogging(QString());
    writeLog(QStringLiteral("nach dem Ende"));
    EXPECT_EQ(generalLog->filename(), log);
    EXPECT_TRUE(test::readFileBytes(log).endsWith("nach dem Ende\r\n"));
    EXPECT_FALSE(test::readFileBytes(log).contains("erstes Programm"));
    delete traceLog;
    traceLog = nullptr;
    debugMode = debugAtStart = false;
}

// The logbook keeps the newest twenty logs of its name; a log another program still writes
// stays, and files of other names are not touched.
TEST(StartLogging, TheLogbookKeepsTheNewestLogs) {
    const QString folder = programFolder() + QStringLiteral("/Logbuch");
    QDir().mkpath(folder);
    QStringList old;
    // The day is padded to two digits ("01" to "25"), so the names sort in the order of their
    // dates.
    for (int day = 1; day <= 25; ++day)
        old.append(folder + QStringLiteral("/Kivra202001%1-0800.log").arg(day, 2, 10, QLatin1Char('0')));
    for (const QString& path : old)
        test::writeFileBytes(path, "alt\r\n");
    const QString others[] = {folder + QStringLiteral("/Anders20200101-0800.log"),
                              folder + QStringLiteral("/notizen.txt")};
    for (const QString& path : others)
        test::writeFileBytes(path, "fremd");
    // The oldest log is the one in use, the first that would be deleted if the lock were ignored.
    const test::HoldingChild running = logHolder(old.first());
    ASSERT_TRUE(running.holding());
    setPropertyBool(QStringLiteral("Logbuch"), true);
    initLogging(QString());
    for (qsizetype i = 0; i < old.size(); ++i)
        EXPECT_EQ(QFile::exists(old.at(i)), i == 0 || i >= 6) << old.at(i).toStdString();
    for (const QString& path : others)
        EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(generalLog->filename()));
}

TEST(Splash, ShowsWithoutButtonsAndClosesByTheStartOrItsTimer) {
    comAboutShowSplash(QStringLiteral("Das Programm wird gestartet..."));
    auto* splash = qobject_cast<comAboutDialog*>(FindForm(QStringLiteral("comAboutDialog")));
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->windowTitle(), QStringLiteral("Kivra 2.2.0"));
    EXPECT_FALSE(splash->cmdOK->isVisible());
    EXPECT_FALSE(splash->cmdSysInfo->isVisible());
    EXPECT_EQ(splash->lblTitle->text(), QStringLiteral("Kivra 2.2.0  -  Stammbaum-Erstellung"));
    EXPECT_EQ(splash->lblInfo->text(), QStringLiteral("Das Programm wird gestartet..."));
    // The timer is the splash's second way to go; while a start runs, it normally ends through the
    // close call instead.
    EXPECT_EQ(splash->Timer1->interval(), 2000);
    EXPECT_TRUE(splash->Timer1->isActive());
    comAboutCloseSplash();
    // Closing only schedules the deletion. It is run here by hand, otherwise the form would still
    // be found as loaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("comAboutDialog")));
    // A second close finds no splash and has to pass without effect, as happens when the timer was
    // faster than the start.
    comAboutCloseSplash();

    comAboutShowSplash(QString());
    // Shortens the wait: setting the interval of a running QTimer restarts it with the new value,
    // so it fires after a millisecond instead of two seconds.
    FindForm(QStringLiteral("comAboutDialog"))->findChild<QTimer*>(QStringLiteral("Timer1"))->setInterval(1);
    // The limit makes a timer that never fires end in a failed check and not in an endless loop.
    QDeadlineTimer deadline(2000);
    while (IsFormLoaded(QStringLiteral("comAboutDialog")) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() does not carry out deferred deletions here, so without this call the
        // closed form would stay in the list until the deadline.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("comAboutDialog")));
}

TEST(NoticePage, OpensOnlyAfterTheIntervalAndOnlyWithAnHttpsHost) {
    // The whole part of the number is the day and the fraction the time; the setting stores the
    // bare day.
    const double today = std::floor(todayAsDate());
    const QString https = QStringLiteral("https://hersteller.example");
    // 361 days are beyond the interval and 100 are within it. A missing or unreadable date starts
    // the interval today without opening anything. When the interval has passed but the host is
    // empty or not https, nothing opens either, yet the day is recorded, so the next attempt waits
    // a full interval again.
    const struct {
        QString before; // "": never recorded
        QString host;
        bool opened;
        bool recorded;
    } cases[] = {
        {QString(), https, false, true},
        {QString::number(qint64(today - 361)), https, true, true},
        {QString::number(qint64(today - 361)), https + QLatin1Char('/'), true, true},
        {QString::number(qint64(today - 361)), QString(), false, true},
        {QString::number(qint64(today - 361)), QStringLiteral("http://hersteller.example"), false, true},
        {QString::number(qint64(today - 361)), QStringLiteral("file:///etc"), false, true},
        {QString::number(qint64(today - 100)), https, false, false},
        {QStringLiteral("keine Zahl"), https, false, true},
    };
    for (const auto& c : cases) {
        // The list of opened addresses belongs to the whole test process, so each case starts it
        // empty.
        test::openedUrls().clear();
        if (c.before.isEmpty())
            DeleteSetting(QStringLiteral("Kivra"), QStringLiteral("Eigenschaften"),
                          QStringLiteral("AnzeigeID"));
        else
            setProperty(QStringLiteral("AnzeigeID"), c.before);
        // The maker's web site is not the notice server.
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Internet"), QStringLiteral("Webseite"), https);
        // A separate setting from the web site stored above, which is a valid https address in
        // every case: had the page been taken from there, the cases with a bad host would open
        // something.
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Internet"), QStringLiteral("AnzeigeServer"),
                    c.host);
        comAboutShowNotice(0);
        ASSERT_EQ(test::openedUrls().size(), c.opened ? 1 : 0)
            << c.before.toStdString() << c.host.toStdString();
        if (c.opened) {
            // The host is given once with and once without a slash at its end, and both must lead
            // to the same address without a doubled slash.
            EXPECT_EQ(test::openedUrls()[0].toString(),
                      QStringLiteral("https://hersteller.example/cgibin/anzeige.cgi?name=test_shell"));
        }
        // Only the 100-day case keeps its old date; moving it forward would put the notice off at
        // each start.
        EXPECT_EQ(getProperty(QStringLiteral("AnzeigeID"), QString()),
                  c.recorded ? QString::number(qint64(today)) : c.before)
            << c.before.toStdString();
    }
}

namespace {
// The person list needs its table.
class StartWindow : public test::ShellFixture {
protected:
    // The base fixture goes first, because it provides the mandantDatabase to which the table is
    // added.
    void SetUp() override {
        test::ShellFixture::SetUp();
        dao::TableDef t = mandantDatabase->CreateTableDef(QStringLiteral("PERSONEN"));
        t.AppendField(t.CreateField(QStringLiteral("KEY"), dao::dbLong, 0));
        for (const char* name : {"SUCHCODE", "LAND", "PLZ"})
            t.AppendField(t.CreateField(QLatin1String(name), dao::dbText, 50));
        mandantDatabase->AppendTableDef(t);
    }
};
} // namespace

TEST_F(StartWindow, ThePropertyChoosesTheFirstWindow) {
    // The tree page is looked for below this folder, where the test places an empty one.
    baseFolder = test::programFolder();
    // The tree page goes to the desktop, where the test sees it, not to the modal browser.
    save(QStringLiteral("Eigenschaften"), QStringLiteral("InternalBrowser"), QStringLiteral("Nein"));
    test::writeFileBytes(test::programFolder() + QStringLiteral("/Stammbaum/kiv00001.htm"), "<html></html>");
    // The row without a stored value has to come first: the later rows save theirs, and a saved
    // value stays for the rest of the test. "1" opens the start menu and the tree page together,
    // "9" opens nothing.
    const struct {
        const char* value; // null: never stored
        bool startMenu;
        bool personList;
        bool treePage;
        const char* stored;
    } cases[] = {
        {nullptr, true, false, false, "0"},
        {"1", true, false, true, "1"},
        {"2", false, true, false, "2"},
        {"9", false, false, false, "9"},
    };
    for (const auto& c : cases) {
        if (c.value)
            save(QStringLiteral("Eigenschaften"), QStringLiteral("StartWindow"),
                 QString::fromLatin1(c.value));
        test::openedUrls().clear();
        auto* main = new kivMain();
        main->show();
        showStartWindow();
        EXPECT_EQ(IsFormLoaded(QStringLiteral("kivStartMenue")), c.startMenu) << c.stored;
        EXPECT_EQ(IsFormLoaded(QStringLiteral("kivPersonenliste")), c.personList) << c.stored;
        EXPECT_EQ(test::openedUrls().size(), c.treePage ? 1 : 0) << c.stored;
        if (c.treePage) {
            EXPECT_TRUE(
                test::openedUrls()[0].toLocalFile().endsWith(QStringLiteral("/Stammbaum/kiv00001.htm")));
        }
        // Reading the missing property also stores its default "0"; the other values must come
        // through unchanged.
        EXPECT_EQ(setting(QStringLiteral("Eigenschaften"), QStringLiteral("StartWindow")),
                  QString::fromLatin1(c.stored));
        main->closeWithoutQuestion();
        // The closed window is deleted before the next round, so that the forms it loaded are not
        // counted for the next value.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(StartWindow, ThePersonListOpensOnceAndComesToTheFront) {
    auto* main = new kivMain();
    main->show();
    showPersonList();
    // The start window is opened in between, so the person list is no longer in front and the
    // second call has something to bring forward.
    showStartWindow();
    showPersonList();
    int lists = 0;
    // Counts by object name over all loaded forms: a second copy would raise the count even if it
    // lay hidden behind the first.
    for (QWidget* form : loadedForms())
        if (form->objectName() == QLatin1String("kivPersonenliste")) ++lists;
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(main->clientArea()->activeSubWindow()->widget()->objectName(),
              QStringLiteral("kivPersonenliste"));
    main->closeWithoutQuestion();
}

TEST_F(Start, AFailedCreationOrALockedDatabaseEndsTheStartWithItsMessage) {
    {
        // The definition file that SetUp() copied is needed to create a database, so without it
        // the choice "optNew" must fail.
        QFile::remove(test::programFolder() + QStringLiteral("/kivinit.def"));
        test::ScriptedAnswerer answers;
        answers.then(welcome("optNew")).answer(1).answer(1);
        EXPECT_FALSE(Main());
        ASSERT_FALSE(answers.seen().isEmpty());
        // Two boxes come, the cause first and the end of the start after it; the last one is
        // compared.
        EXPECT_EQ(
            answers.seen().last().text,
            QStringLiteral("Das Erstellen der globalen Datenbank ist gescheitert!\r\nDas Programm kann nicht "
                           "gestartet werden!"));
        EXPECT_EQ(mainForm(), nullptr);
        EXPECT_FALSE(globalDatabase);
    }
    {
        const QString path = test::programFolder() + QStringLiteral("/kivra.mdb");
        writeDatabaseWithoutPrintLists(path);
        dao::Workspace other;
        // The second argument asks for exclusive use, so the start cannot open the file while this
        // workspace holds it.
        dao::DatabasePtr holder = other.OpenDatabase(path, true);
        test::ScriptedAnswerer answers;
        answers.answer(1);
        EXPECT_FALSE(Main());
        ASSERT_EQ(answers.seen().size(), 1);
        // The program that holds it is named, here the test's own other workspace.
        const QString named = dao::lockHolder(path);
        ASSERT_TRUE(named.startsWith(QStringLiteral("das Programm '"))) << named.toStdString();
        EXPECT_EQ(
            answers.seen()[0].text,
            QStringLiteral("Die globale Datenbank konnte nicht geöffnet werden!\r\nDie Datei '%1' konnte "
                           "nicht verwendet werden; Datei wird bereits verwendet. Sie ist in Benutzung "
                           "durch %2.")
                .arg(path, named));
        EXPECT_FALSE(globalDatabase);
        other.Close();
    }
}

// A program killed while it changed the database: the next start undoes what it left unfinished
// and says so, in the log and in the main window's status bar.
TEST_F(Start, AStartAfterAKilledChangeSaysThatTheUnfinishedChangeWasUndone) {
    {
        test::ScriptedAnswerer answers;
        answers.then(welcome("optNew"));
        ASSERT_TRUE(Main());
    }
    const QString path = mainDBPath;
    // Counts the rows through whatever globalDatabase is at the moment of the call, so the same
    // lambda serves before the change and after the restart.
    const auto options = [] {
        return globalDatabase->OpenRecordset(QStringLiteral("SELECT * FROM OPTIONEN"), dao::dbOpenSnapshot)
            ->RecordCount();
    };
    const int before = options();
    // With no rows the deletion would change nothing, and an undone change could not be told from
    // a lost one.
    ASSERT_GT(before, 0);
    // The program must let go of the file first, so that the killed writer can change it.
    mainForm()->closeWithoutQuestion();
    closeAllDatabases();
    // The writer dies in the middle of deleting all rows and leaves its rollback journal; an empty
    // result would mean no journal and so nothing to undo. SQLite rolls such a journal back when
    // the database is next opened and read.
    ASSERT_FALSE(test::hotJournalOfKilledWriter(path, [](dao::Database& db) {
                     db.Execute(QStringLiteral("DELETE FROM OPTIONEN"));
                 }).isEmpty());

    test::ScriptedAnswerer answers;
    ASSERT_TRUE(Main());
    const QString notice =
        QStringLiteral(
            "Eine nicht abgeschlossene Änderung der Datenbank '%1' wurde beim Öffnen rückgängig gemacht.")
            .arg(path);
    EXPECT_EQ(mainForm()->panelText(QStringLiteral("StatusText")), notice);
    ASSERT_TRUE(generalLog);
    EXPECT_TRUE(QString::fromUtf8(test::readFileBytes(generalLog->filename())).contains(notice));
    // The same number of rows as before shows that the deletion was really undone and not merely
    // reported.
    EXPECT_EQ(options(), before);
}

TEST_F(StartWindow, TheStartMenuBoxWritesWhetherItOpensAtEveryStart) {
    auto* main = new kivMain();
    main->show();
    showStartWindow();
    auto* box =
        FindForm(QStringLiteral("kivStartMenue"))->findChild<QCheckBox*>(QStringLiteral("chkAnzeigen"));
    ASSERT_TRUE(box);
    // No value is stored yet, so the default applies and the box starts out checked. Each click is
    // written at once: unchecked gives "9", checked gives "0".
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_EQ(setting(QStringLiteral("Eigenschaften"), QStringLiteral("StartWindow")), QStringLiteral("9"));
    box->click();
    EXPECT_EQ(setting(QStringLiteral("Eigenschaften"), QStringLiteral("StartWindow")), QStringLiteral("0"));
    main->closeWithoutQuestion();
}

// Hostile files at start: each box names the file and what is wrong with it, and the welcome dialog
// does not call a file that is there "not found".
TEST_F(Start, AHostileFileIsNamedWithWhatIsWrongWithIt) {
    const QString db = test::programFolder() + QStringLiteral("/kivra.mdb");
    const QString def = test::programFolder() + QStringLiteral("/kivinit.def");
    QByteArray noise;
    // The bytes follow from the index alone, 7, 138, 18 and so on, so the file is the same in
    // every run and a failure can be repeated.
    for (int i = 0; i < 4096; ++i)
        noise.append(char((i * 131 + 7) % 251));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        // An ASSERT inside a lambda leaves only the lambda, which must return void for it; the
        // case itself goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const auto cutDatabase = [&] {
        writeDatabaseWithoutPrintLists(db);
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A piece from the start of a real database keeps the SQLite header, which takes up the
        // first 100 bytes, but lacks most of what follows. It is read before write() truncates the
        // same file.
        const QByteArray head = file.read(1024);
        file.close();
        write(db, head);
    };
    // Another program's SQLite file: none of our tables.
    const auto writeForeign = [&] {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other,
                               "CREATE TABLE kunden (nr INTEGER PRIMARY KEY, name TEXT);"
                               "INSERT INTO kunden (name) VALUES ('Muster');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    };
    // META_INF with its version stays, so the file is still recognised as the program's own and
    // only the table PERSONEN is missing. That separates this case from the foreign file.
    const auto withoutPersons = [&] {
        writeDatabaseWithoutPrintLists(db);
        dao::DatabasePtr open = dao::jetWorkspace.OpenDatabase(db);
        open->DeleteTableDef(QStringLiteral("PERSONEN"));
        open->Close();
    };
    // A file that is there and opens but cannot be used: the box before the welcome dialog, the
    // welcome text and the end of the start name it and what is wrong with it.
    const auto unusable = [&](const QString& why, const QString& remedy) {
        return std::make_pair(
            QStringLiteral("Die Datenbank '") + db +
                QStringLiteral("' ist vorhanden, kann aber nicht geöffnet "
                               "werden: ") +
                why,
            QStringList{QStringLiteral("Die Datenbank '") + db +
                            QStringLiteral("' kann nicht verwendet werden: ") + why + QStringLiteral("\r\n") +
                            remedy,
                        QStringLiteral("Die globale Datenbank '") + db +
                            QStringLiteral("' kann nicht geöffnet werden: ") + why +
                            QStringLiteral("\r\nDas Programm kann nicht gestartet werden!")});
    };
    const auto foreign = unusable(
        QStringLiteral(
            "Sie ist keine Datenbank dieses Programms (ihr fehlen die Tabellen PERSONEN und META_INF)."),
        QStringLiteral("Sie wird nicht konvertiert; ihr Inhalt bleibt unverändert."));
    const auto noPersons =
        unusable(QStringLiteral("Die Tabelle PERSONEN fehlt; die Datei wurde beschädigt oder "
                                "von einem anderen Programm verändert."),
                 QStringLiteral("Stellen Sie sie aus einer Datensicherung wieder her."));
    const QString unrecognised =
        QStringLiteral("Nicht erkanntes Datenbankformat '") + db + QStringLiteral("'.");
    const QString notStarted = QStringLiteral("\r\nDas Programm kann nicht gestartet werden!");
    // Not SQLite and cut short fail alike: the layer does not recognise the file.
    const QString unusableWelcome = QStringLiteral("Die Datenbank '") + db +
                                    QStringLiteral("' ist vorhanden, kann aber nicht geöffnet werden: ") +
                                    unrecognised;
    const QStringList unusableBoxes = {unrecognised, QStringLiteral("Die globale Datenbank '") + db +
                                                         QStringLiteral("' kann nicht geöffnet werden: ") +
                                                         unrecognised + notStarted};
    // The number of modal windows follows from the route. A file that is there but unusable gives
    // a box, the welcome, the folder dialog and the final box. A missing file skips the first box.
    // The damaged definition file gives the welcome and two boxes.
    const struct {
        const char* name;
        std::function<void()> prepare;
        const char* option; // chosen in the welcome dialog; the folder dialog is then cancelled
        int modals;
        QString welcome; // what the welcome text starts with
        QStringList boxes;
    } cases[] = {
        {"kein SQLite", [&] { write(db, noise); }, "optChangePath", 4, unusableWelcome, unusableBoxes},
        {"abgeschnitten", cutDatabase, "optChangePath", 4, unusableWelcome, unusableBoxes},
        {"Datei eines anderen Programms", writeForeign, "optChangePath", 4, foreign.first, foreign.second},
        {"ohne PERSONEN", withoutPersons, "optChangePath", 4, noPersons.first, noPersons.second},
        {"fehlt",
         [] {},
         "optChangePath",
         3,
         QStringLiteral("Sie starten"),
         {QStringLiteral("Die globale Datenbank '") + db + QStringLiteral("' ist nicht vorhanden!") +
          notStarted}},
        {"kivinit.def beschädigt",
         [&] { write(def, noise); },
         "optNew",
         3,
         QStringLiteral("Sie starten"),
         {QStringLiteral(
              "Die Definitionsdatei 'kivinit.def' ist beschädigt und kann nicht gelesen werden: Nicht "
              "erkanntes Datenbankformat 'kivinit.def'.\r\nDie Aktion wird abgebrochen! Bitte "
              "installieren Sie das Programm neu."),
          QStringLiteral("Das Erstellen der globalen Datenbank ist gescheitert!") + notStarted}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the database of the previous case. SetUp() brings back a missing definition file
        // but does not replace a damaged one, so the case that damages it has to stand last.
        QFile::remove(db);
        SetUp();
        c.prepare();
        // Names and bytes are taken after the preparation and before the start, so any difference
        // found later comes from the start alone.
        const QStringList before = QDir(test::programFolder()).entryList(QDir::Files, QDir::Name);
        const QByteArray bytes = QFile::exists(db) ? test::readFileBytes(db) : QByteArray();
        QString welcomeText;
        test::ScriptedAnswerer answers;
        // Every box is confirmed, the welcome dialog answered, the folder dialog cancelled.
        for (int i = 0; i < c.modals; ++i) {
            answers.then([&](QDialog* dialog) {
                if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                    box->buttons().first()->click();
                    return box->result();
                }
                if (dialog->objectName() == QLatin1String("comDBMNewDB")) {
                    welcomeText = dialog->findChild<QLabel*>(QStringLiteral("lblDescription"))->text();
                    dialog->findChild<QRadioButton*>(QString::fromLatin1(c.option))->setChecked(true);
                    dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
                    return dialog->result();
                }
                // What is neither a box nor the welcome dialog is the folder dialog; rejecting it
                // leaves the start without a usable database.
                dialog->reject();
                return dialog->result();
            });
        }
        EXPECT_FALSE(Main());
        QStringList boxes;
        for (const test::ModalSeen& seen : answers.seen())
            if (seen.className == QLatin1String("QMessageBox")) boxes << seen.text;
        EXPECT_TRUE(welcomeText.startsWith(c.welcome)) << welcomeText.toStdString();
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(mainForm(), nullptr);
        // Nothing is converted, kept aside or changed: the file is left as the user had it.
        if (!bytes.isEmpty()) {
            EXPECT_EQ(test::readFileBytes(db), bytes);
        }
        QStringList after = QDir(test::programFolder()).entryList(QDir::Files, QDir::Name);
        // The start may write its logs. Every other name must have been there before, so what is
        // left after taking away the earlier names is empty: no converted copy, no backup, no new
        // database.
        after.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".log")); });
        EXPECT_TRUE(
            QSet<QString>(after.begin(), after.end()).subtract({before.begin(), before.end()}).isEmpty())
            << after.join(QLatin1Char(' ')).toStdString();
        // Closes what this round opened before the next one begins. The test framework calls it
        // once more after the last case, which it copes with because there is no main window by
        // then.
        TearDown();
    }
}
