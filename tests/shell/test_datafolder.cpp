// The main window's commands on data folders and the database: opening another data folder,
// choosing the start folder, the check and the repair.

#include "MainWindowFixture.h"
#include "support/DbFixture.h"
#include "support/LogCapture.h"

#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comOptionen.h"
#include "database/comDBManagement.h"
#include "database/comKarteiListe.h"
#include "database/comPrimaryKey.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"
#include "shell/kivMain.h"
#include "shell/kivMainCommands.h"
#include "shell/kivStartMenue.h"
#include "shell/prgMain.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comProgressIndicatorForm.h"
#include "shell_ui/comProgressLoggerForm.h"
#include "shell_ui/comSelectDirectoryDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <grp.h>
#include <pwd.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace kivra;

namespace {

class DataFolder : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // home holds the database that is open when a test begins. other is only a path beside it:
        // a test that needs the folder makes it, and some rely on it not being there.
        home = test::dataFolder();
        // Folders keep the case they were given.
        other = QDir(test::dataFolder() + QStringLiteral("/..")).absolutePath() +
                QStringLiteral("/Zweite Kartei/Daten");
    }
    // Serves directly as an answer callback: it presses OK in the open dialog and hands on the
    // result the dialog then has.
    static int clickOK(QDialog* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        return dialog->result();
    }
    // The message names the folder without a closing slash, although dataFolder itself ends with
    // one.
    static QString opened(const QString& folder) {
        return QStringLiteral("Die Datenbanken im Ordner '") + folder +
               QStringLiteral("' sind nun geöffnet.");
    }
    QString home;
    QString other;
};

// Gives path an access list as the system stores it: the owner, the owning group and others as
// its mode has them, entries that let the named accounts ("u1001") and groups ("g1002") write,
// and a mask that lets all of them.
bool setAccessList(const QString& path, const QStringList& named) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return false;
    QByteArray list;
    // Writes a number with its lowest byte first, as the stored form wants it: 0x0203 in two bytes
    // becomes 03 02.
    auto put = [&list](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            list.append(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    // Each entry takes eight bytes: two for the kind, two for the rights, four for the id. Entries
    // that name no account or group carry an id with all bits set.
    auto entry = [&](quint16 tag, quint16 rights, quint32 id) {
        put(tag, 2);
        put(rights, 2);
        put(id, 4);
    };
    put(2, 4);
    entry(0x01, (st.st_mode >> 6) & 7, 0xffffffffu);
    // The system wants the entries ordered by kind, with named accounts before the owning group
    // and named groups after it. That is why the same list is walked twice. "u1001" loses its
    // letter and becomes 1001.
    for (const QString& n : named)
        if (n.startsWith(QLatin1Char('u'))) entry(0x02, 7, n.mid(1).toUInt());
    entry(0x04, (st.st_mode >> 3) & 7, 0xffffffffu);
    for (const QString& n : named)
        if (n.startsWith(QLatin1Char('g'))) entry(0x08, 7, n.mid(1).toUInt());
    // The mask caps what named entries and the owning group may do. Once it exists, the mode's
    // group bits show the mask, so a folder of mode 0700 reads as 0770 afterwards.
    entry(0x10, 7, 0xffffffffu);
    entry(0x20, st.st_mode & 7, 0xffffffffu);
    return ::setxattr(name.constData(), "system.posix_acl_access", list.constData(), list.size(), 0) == 0;
}

// "das Konto Nr. 1001" as the question says it where the system knows the account by name.
QString namedAsAsked(QString named) {
    // Only these two numbers are used for other accounts and groups. If account 1001 were called
    // "muster", "das Konto Nr. 1001" would become "das Konto 'muster'"; a number without a name
    // stays as it is.
    for (const unsigned id : {1001u, 1002u}) {
        if (const passwd* pw = ::getpwuid(id))
            named.replace(QStringLiteral("das Konto Nr. %1").arg(id),
                          QStringLiteral("das Konto '%1'").arg(QString::fromLocal8Bit(pw->pw_name)));
        if (const group* gr = ::getgrgid(id))
            named.replace(QStringLiteral("die Gruppe Nr. %1").arg(id),
                          QStringLiteral("die Gruppe '%1'").arg(QString::fromLocal8Bit(gr->gr_name)));
    }
    return named;
}

} // namespace

TEST_F(DataFolder, OpeningAFolderClosesEveryWindowAndOpensItsDatabase) {
    writeDatabase(other + QStringLiteral("/kivra.mdb"));
    comOptStartWindow(0);
    QPointer<QWidget> child = new test::TestChild(QStringLiteral("kivPersonenliste"));
    main->showChildForm(child);
    showNewStartMenue();
    QPointer<QWidget> oldMenu = FindForm(QStringLiteral("kivStartMenue"));
    // Holding this reference keeps the old database object alive after the switch. It can then be
    // asked whether it was really closed, not just dropped.
    const dao::DatabasePtr before = globalDatabase;

    test::ScriptedAnswerer answers;
    answers.answer(1);
    openDataFolder(other);

    EXPECT_EQ(answers.texts(), QStringList({opened(other)}));
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Information);
    EXPECT_EQ(mainDBPath, other + QStringLiteral("/kivra.mdb"));
    EXPECT_EQ(dataFolder, other + QStringLiteral("/"));
    ASSERT_TRUE(globalDatabase);
    EXPECT_NE(globalDatabase, before);
    // Both globals must hold the same new handle, or part of the program would go on with the
    // closed one.
    EXPECT_EQ(globalDatabase, mandantDatabase);
    EXPECT_FALSE(before->isOpen());
    EXPECT_EQ(main->panelText(QStringLiteral("Mandant")),
              QStringLiteral("  ") + other + QStringLiteral("  "));
    EXPECT_FALSE(child);
    EXPECT_FALSE(oldMenu);
    // The start window of the new folder's property: the start menu, anew.
    EXPECT_NE(FindForm(QStringLiteral("kivStartMenue")), nullptr);
}

TEST_F(DataFolder, AWindowThatStaysOpenKeepsTheOpenDatabaseAndItsFolder) {
    writeDatabase(other + QStringLiteral("/kivra.mdb"));
    // The second argument makes this window refuse to close, which must stop the switch before
    // anything is changed.
    QPointer<QWidget> sheet = new test::TestChild(QStringLiteral("kivPersonenEigenschaften"), true);
    main->showChildForm(sheet);
    const dao::DatabasePtr before = globalDatabase;
    const QString path = mainDBPath;
    const QString folder = dataFolder;

    openDataFolder(other);

    EXPECT_TRUE(sheet);
    EXPECT_EQ(mainDBPath, path);
    EXPECT_EQ(dataFolder, folder);
    // Path, folder and handle must stay together: a new path beside the old handle would name a
    // database that isn't the open one.
    EXPECT_EQ(globalDatabase, before);
    EXPECT_TRUE(before->isOpen());
}

TEST_F(DataFolder, OpeningACardIndexEntryWithoutDatabaseEndsInTheFallBackFolder) {
    // The stored start folder is where the program returns when the chosen entry can't be opened.
    save(QStringLiteral("Global"), QStringLiteral("DBPath"), home);
    save(QStringLiteral("KarteiListe"), QStringLiteral("01Kartei"), QStringLiteral("Standard"));
    save(QStringLiteral("KarteiListe"), QStringLiteral("01Ordner"), home);
    save(QStringLiteral("KarteiListe"), QStringLiteral("02Kartei"), QStringLiteral("Verein"));
    save(QStringLiteral("KarteiListe"), QStringLiteral("02Ordner"), other);
    // Builds the answer for the card index dialog. A negative row cancels; otherwise rows count
    // from 0, so row 1 is the entry stored as "02".
    auto choose = [](int row) {
        return [row](QDialog* dialog) {
            auto* list = qobject_cast<comKarteiListe*>(dialog);
            EXPECT_NE(list, nullptr);
            if (!list) return 0;
            if (row < 0) {
                list->cmdCancel->click();
            } else {
                list->dbgKarteiliste->setCurrentIndex(list->dbgKarteiliste->model()->index(row, 0));
                list->cmdOK->click();
            }
            return list->result();
        };
    };
    const dao::DatabasePtr before = globalDatabase;
    test::ScriptedAnswerer answers;
    answers.then(choose(-1));
    click(QStringLiteral("Datei_Öffnen"));
    EXPECT_EQ(globalDatabase, before);

    // The entry's folder is made; its database is missing, and the new one is not wanted.
    ASSERT_FALSE(QDir(other).exists());
    answers.then(choose(1)).reject().answer(1);
    click(QStringLiteral("Datei_Öffnen"));
    EXPECT_TRUE(QDir(other).exists());
    // Position 0 is the cancelled card index, 1 the second one, 2 the offer of a new database, 3
    // the message about the folder opened in its place.
    EXPECT_EQ(answers.seen()[2].objectName, QStringLiteral("comDBMNewDB"));
    EXPECT_EQ(answers.texts().last(), opened(home));
    EXPECT_EQ(mainDBPath, home + QStringLiteral("/kivra.mdb"));
}

TEST_F(DataFolder, ASwitchThatOpensNothingLeavesTheUserOnTheFolderHeHad) {
    // No data folder was ever stored: the program started on its own folder's data.
    const QString mine = QDir(home + QStringLiteral("/..")).absolutePath() + QStringLiteral("/Verein");
    writeDatabase(mine + QStringLiteral("/kivra.mdb"));
    test::ScriptedAnswerer answers;
    answers.answer(1);
    openDataFolder(mine);
    ASSERT_EQ(mainDBPath, mine + QStringLiteral("/kivra.mdb"));

    // The folder has no database, and the new one is not wanted. The program runs: no first start.
    QString greeting;
    answers
        .then([&](QDialog* d) {
            // Read before rejecting, while the dialog still exists. The wording shows that the
            // running program doesn't greet the user as at a first start.
            greeting = d->findChild<QLabel*>(QStringLiteral("lblDescription"))->text();
            d->reject();
            return d->result();
        })
        .answer(1);
    openDataFolder(other);
    EXPECT_EQ(answers.seen()[1].objectName, QStringLiteral("comDBMNewDB"));
    EXPECT_TRUE(greeting.startsWith(QStringLiteral("Die dem Programm"))) << greeting.toStdString();
    // The way back leads to the folder that was open last, not to home, where the program began.
    EXPECT_EQ(answers.texts().last(), opened(mine));
    EXPECT_EQ(mainDBPath, mine + QStringLiteral("/kivra.mdb"));
    EXPECT_EQ(dataFolder, mine + QStringLiteral("/"));
    ASSERT_TRUE(globalDatabase);
    // The handle is asked for its own file, so path variables that are right beside a wrong open
    // database wouldn't pass.
    EXPECT_EQ(QFileInfo(globalDatabase->Name()).absolutePath(), mine);
}

TEST_F(DataFolder, ABlankOrUnmakeableFolderChangesNothing) {
    const dao::DatabasePtr before = globalDatabase;
    // A plain file with this name stands in the way, so no folder can be made below it.
    test::writeFileBytes(other + QStringLiteral("/Datei"), "keine Ordner");
    test::ScriptedAnswerer answers;
    // One answer serves four calls, because the two blank paths and the one with a drive letter
    // are dropped without a message.
    answers.answer(1);
    for (const QString& folder :
         {QString(), QStringLiteral("  "), other + QStringLiteral("/Datei/Unterordner"),
          QStringLiteral("C:\\Kivra\\Daten")}) {
        openDataFolder(folder);
        EXPECT_EQ(globalDatabase, before) << folder.toStdString();
        EXPECT_EQ(mainDBPath, home + QStringLiteral("/kivra.mdb"));
    }
    // Only the folder that could not be made is worth a word.
    EXPECT_EQ(answers.texts(),
              QStringList({QStringLiteral("Der Ordner '") + other +
                           QStringLiteral("/Datei/Unterordner/' kann nicht angelegt werden.")}));
}

TEST_F(DataFolder, ChoosingTheOpenFolderAsStartFolderOnlyRecordsIt) {
    save(QStringLiteral("Global"), QStringLiteral("DBPath"), home);
    // The entry already has a colour; recording name and folder must not wipe what else is stored
    // under the same number.
    save(QStringLiteral("KarteiListe"), QStringLiteral("01Hintergrundfarbe"), QStringLiteral("FF0000"));
    const dao::DatabasePtr before = globalDatabase;
    test::ScriptedAnswerer answers;
    // OK in the folder dialog, then Yes to opening at once. As that folder is already open, Yes
    // must leave the handle alone and bring no further message.
    answers.then(clickOK).answer(6);
    click(QStringLiteral("Einstellungen_Ordner"));

    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(answers.seen()[1].text, QStringLiteral("Sollen die Datenbanken aus dem gewählten Ordner '") +
                                          home + QStringLiteral("/' sofort geöffnet werden?"));
    EXPECT_EQ(answers.seen()[1].defaultAnswer, 6);
    EXPECT_EQ(setting(QStringLiteral("KarteiListe"), QStringLiteral("01Kartei")), QStringLiteral("Standard"));
    // The card index gets the folder with a closing slash, though the start folder was stored
    // without one.
    EXPECT_EQ(setting(QStringLiteral("KarteiListe"), QStringLiteral("01Ordner")), home + QLatin1Char('/'));
    EXPECT_EQ(setting(QStringLiteral("KarteiListe"), QStringLiteral("01Hintergrundfarbe")),
              QStringLiteral("FF0000"));
    EXPECT_EQ(globalDatabase, before);
}

TEST_F(DataFolder, ChoosingAnotherFolderWithADatabaseOpensItOnYes) {
    writeDatabase(other + QStringLiteral("/kivra.mdb"));
    // The folder dialog starts from the stored start folder, so a plain OK is enough to choose
    // other.
    save(QStringLiteral("Global"), QStringLiteral("DBPath"), other);
    test::ScriptedAnswerer answers;
    // In order: OK in the dialog, Yes to opening now, OK to the message that the databases are
    // open.
    answers.then(clickOK).answer(6).answer(1);
    click(QStringLiteral("Einstellungen_Ordner"));
    EXPECT_EQ(answers.texts().last(), opened(other));
    EXPECT_EQ(mainDBPath, other + QStringLiteral("/kivra.mdb"));
    EXPECT_EQ(setting(QStringLiteral("Global"), QStringLiteral("DBPath")), other);
}

TEST_F(DataFolder, AStartFolderWithoutDatabaseTakesEffectAtTheNextStart) {
    QDir().mkpath(other);
    save(QStringLiteral("Global"), QStringLiteral("DBPath"), other);
    test::ScriptedAnswerer answers;
    // No question about opening; the note, then the exit question, answered No.
    answers.then(clickOK).answer(1).answer(7);
    click(QStringLiteral("Einstellungen_Ordner"));

    ASSERT_EQ(answers.seen().size(), 3);
    EXPECT_EQ(answers.seen()[1].text, QStringLiteral("Als neuer Start-Ordner ist '") + other +
                                          QStringLiteral("/' festgelegt. Die Änderung wird beim nächsten "
                                                         "Starten der Anwendung wirksam."));
    EXPECT_TRUE(answers.seen()[2].text.startsWith(QStringLiteral("Sind Sie sicher, ")));
    EXPECT_EQ(mainForm(), main);
    // The choice is recorded but the open database stays, as the program was not ended.
    EXPECT_EQ(mainDBPath, home + QStringLiteral("/kivra.mdb"));
    EXPECT_EQ(setting(QStringLiteral("KarteiListe"), QStringLiteral("01Ordner")), other + QLatin1Char('/'));
}

TEST_F(DataFolder, TheCheckRunsInsideItsProgressWindow) {
    QString title;
    QString line;
    test::ScriptedAnswerer answers;
    // This callback runs while the result box is open. The progress window must still be there at
    // that moment, and its texts can be read only now.
    answers.then([&](QDialog* box) {
        if (comProgressIndicatorForm* progress = comProgressIndicatorWindow()) {
            title = progress->windowTitle();
            line = progress->labLine[0]->text();
        }
        // The comma clicks OK first and then gives 1 as the answer.
        return static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(), 1;
    });
    click(QStringLiteral("Datei_Pruefen"));
    EXPECT_EQ(answers.texts(), QStringList({"Die Datenbank scheint völlig in Ordnung zu sein!"}));
    EXPECT_EQ(title, QStringLiteral("Datenbankprüfung..."));
    EXPECT_EQ(line, QStringLiteral("Die Datenbankprüfung läuft...   Bitte warten..."));
    EXPECT_EQ(comProgressIndicatorWindow(), nullptr);
    // The main window must accept input again after the progress window has gone.
    EXPECT_TRUE(main->isEnabled());
}

namespace {

class Repair : public DataFolder {
protected:
    void SetUp() override {
        DataFolder::SetUp();
        // The lists are replaced by two with known keys: 3 for a delivered one, and 1005 for one
        // of the user's own, whose keys lie above 999.
        globalDatabase->Execute(QStringLiteral("DELETE FROM DRUCKLISTEN"));
        for (const auto& [key, name] : {std::pair{3, "Geburtstage"}, std::pair{1005, "Eigene Liste"}})
            globalDatabase->Execute(
                QStringLiteral("INSERT INTO DRUCKLISTEN (LSTKEY, NAME, CATEGORY) VALUES (?, ?, 'Person')"),
                {Variant::fromLong(key), QString::fromUtf8(name)});
        // The keys leave gaps on purpose, so a repair that renumbered persons would be noticed;
        // the next free key is 10.
        for (qint32 key : {4, 9})
            mandantDatabase->Execute(
                QStringLiteral("INSERT INTO PERSONEN (KEY, SUCHCODE, VKEY) VALUES (?, 'P', 4)"),
                {Variant::fromLong(key)});
        main->fillPrintListMenu(QStringLiteral("Person"));
        // Outside the debug mode the repair isn't offered, so it is switched on here by hand; the
        // tests start it through this menu item.
        main->menuItem(QStringLiteral("Datei_Reparatur"))->setVisible(true);
        main->menuItem(QStringLiteral("Datei_Reparatur"))->setEnabled(true);
    }
    // Collects the first column of every row as text; a query without rows gives an empty list.
    QStringList rows(const QString& sql) {
        QStringList out;
        dao::RecordsetPtr rs = globalDatabase->OpenRecordset(sql, dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->Fields(0).Value().toString();
        return out;
    }
};

} // namespace

TEST_F(Repair, NoChangesNothing) {
    const dao::DatabasePtr before = globalDatabase;
    test::ScriptedAnswerer answers;
    answers.answer(7);
    click(QStringLiteral("Datei_Reparatur"));
    EXPECT_EQ(answers.seen()[0].text, QStringLiteral("Datenbanken jetzt reparieren?"));
    EXPECT_EQ(answers.seen()[0].defaultAnswer, 6);
    // No must be asked for before anything is closed: the handle is the same and still open.
    EXPECT_EQ(globalDatabase, before);
    EXPECT_TRUE(before->isOpen());
}

TEST_F(Repair, OwnListsStayAboveTheDeliveredOnesAndTheMenuFollows) {
    // A list window's recordset, open while the repair runs.
    dao::RecordsetPtr list =
        globalDatabase->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"), dao::dbOpenDynaset);

    test::ScriptedAnswerer answers;
    // Yes to the question, then OK to the closing message.
    answers.answer(6).answer(1);
    click(QStringLiteral("Datei_Reparatur"));
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Reparatur erfolgreich abgeschlossen!"));
    EXPECT_EQ(answers.seen().last().icon, QMessageBox::Information);

    // The delivered list moves from key 3 to 1, which proves that the keys were really given out
    // anew.
    EXPECT_EQ(rows(QStringLiteral("SELECT LSTKEY FROM DRUCKLISTEN WHERE NAME='Geburtstage'")),
              QStringList({"1"}));
    const QStringList own = rows(QStringLiteral("SELECT LSTKEY FROM DRUCKLISTEN WHERE NAME='Eigene Liste'"));
    ASSERT_EQ(own.size(), 1);
    // The exact number is left open; what counts is that an own list never drops into the range of
    // the delivered ones.
    EXPECT_GT(own[0].toInt(), 999);
    // Person keys, which other rows refer to, keep their numbers.
    EXPECT_EQ(rows(QStringLiteral("SELECT KEY FROM PERSONEN ORDER BY KEY")), QStringList({"4", "9"}));
    // The highest key is 9, so the counter must offer 10 next.
    EXPECT_EQ(comPrimaryKeyReadNextValue(QStringLiteral("KEY"), mandantDatabase), 10);

    bool found = false;
    for (int i = 1; i <= 9; ++i) {
        QAction* item = main->menuItem(QStringLiteral("Person_Drucken_Liste"), i);
        if (item->isVisible() && item->text() == QLatin1String("Eigene Liste")) {
            // The menu item carries the list's key. If the menu weren't filled again after the
            // repair, it could still hold the old number and call a list that no longer has it.
            EXPECT_EQ(item->data().toString(), own[0]);
            found = true;
        }
    }
    EXPECT_TRUE(found);

    // The list's recordset went with the closed handle: it fails instead of writing.
    EXPECT_THROW(list->MoveNext(), dao::DaoError);
    // The compaction leaves a copy of the database beside it under this name.
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/backupCompact_kivra.mdb")));
}

// A person key another tool stored in a KEY column without a declared type: a text, which no
// number the counter hands out meets, and a number beyond the counter's 32 bits. The repair
// never sets the counter below a stored number (it set 0, and the next new person took key 1)
// and does not call a counter it cannot set a success.
TEST_F(Repair, ThePersonCounterNeverFallsBelowAStoredKey) {
    // The column is changed in the file itself, so the handle has to be closed first and the
    // database opened again afterwards.
    globalDatabase->Close();
    ASSERT_TRUE(test::untypeWholeNumberColumn(mainDBPath, QStringLiteral("PERSONEN"), QStringLiteral("KEY")));
    ASSERT_EQ(comDBMOpenDatabase(globalDatabase, mainDBPath, false), QStringLiteral("opened"));
    // Opening fills only the handle passed in; without this line the second global would still
    // point to the closed database.
    mandantDatabase = globalDatabase;
    const struct {
        const char* key;
        const char* word;
    } cases[] = {
        {"'3x'", "Reparatur erfolgreich abgeschlossen!"},
        {"4294967298", "Die Reparatur konnte nicht vollständig ausgeführt werden! Einzelheiten stehen in der "
                       "Logdatei."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Takes out the row of the case before, so each case has just one foreign key in the
        // table.
        mandantDatabase->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE SUCHCODE = 'Fremd'"));
        mandantDatabase->Execute(QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE) VALUES (") +
                                     QLatin1String(c.key) + QStringLiteral(", 'Fremd')"),
                                 dao::dbFailOnError);
        // Listens to the log for this case only, so the count below isn't mixed with the other
        // case.
        test::LogCapture log;
        test::ScriptedAnswerer answers;
        answers.answer(6).answer(1);
        click(QStringLiteral("Datei_Reparatur"));
        EXPECT_EQ(answers.texts().last(), QString::fromUtf8(c.word));
        // The counter stands at Kind's 9 at least, after the repair as before it.
        EXPECT_EQ(comPrimaryKeyReadNextValue(QStringLiteral("KEY"), mandantDatabase), 10);
        // The message that begins with D is the one for an incomplete repair. It must come with
        // exactly one log line naming the table, and the success message with none.
        EXPECT_EQ(log.generalContaining(QStringLiteral("'PERSONEN' NICHT erfolgreich")).size(),
                  c.word[0] == 'D' ? 1 : 0);
    }
}

// The windows over the database close before the repair; one that refuses to close keeps the
// repair from running, and the database stays as it is.
TEST_F(Repair, WindowsOverTheDatabaseCloseFirstOrTheRepairDoesNotRun) {
    comOptStartWindow(0);
    showNewStartMenue();
    QPointer<QWidget> menu = FindForm(QStringLiteral("kivStartMenue"));
    QPointer<QWidget> list = new test::TestChild(QStringLiteral("kivPersonenliste"));
    main->showChildForm(list);
    // Opening windows set the menus anew: the hidden command is switched on again.
    const auto offerRepair = [this] {
        main->menuItem(QStringLiteral("Datei_Reparatur"))->setVisible(true);
        main->menuItem(QStringLiteral("Datei_Reparatur"))->setEnabled(true);
    };
    offerRepair();
    test::ScriptedAnswerer answers;
    answers.answer(6).answer(1);
    click(QStringLiteral("Datei_Reparatur"));
    ASSERT_FALSE(answers.texts().isEmpty());
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Reparatur erfolgreich abgeschlossen!"));
    EXPECT_FALSE(list);
    // The start menu is the exception: it may stay open during the repair, while the list window
    // is closed and deleted.
    EXPECT_TRUE(menu);

    const dao::DatabasePtr before = globalDatabase;
    QPointer<QWidget> sheet = new test::TestChild(QStringLiteral("kivPersonenEigenschaften"), true);
    main->showChildForm(sheet);
    offerRepair();
    // The bytes taken before are compared afterwards, so even a small write to the file by a
    // repair that should not run would show.
    const QByteArray bytes = test::readFileBytes(mainDBPath);
    test::ScriptedAnswerer refused;
    // Only the question is answered: after Yes the refusing window ends the command, and no
    // further box may appear.
    refused.answer(6);
    click(QStringLiteral("Datei_Reparatur"));
    EXPECT_EQ(refused.texts(), QStringList({QStringLiteral("Datenbanken jetzt reparieren?")}));
    EXPECT_TRUE(sheet);
    EXPECT_EQ(globalDatabase, before);
    EXPECT_TRUE(before->isOpen());
    EXPECT_EQ(test::readFileBytes(mainDBPath), bytes);
    // Lets the window close when the test is cleared away; until then it would refuse.
    static_cast<test::TestChild*>(sheet.data())->refuse = false;
}

TEST_F(Repair, AFailedCompactionIsReportedAtTheEnd) {
    dao::Workspace elsewhere;
    // A second workspace opens the same file for itself alone, as another user would, so the
    // compaction can't get hold of it.
    dao::DatabasePtr holder = elsewhere.OpenDatabase(mainDBPath, true);
    test::ScriptedAnswerer answers;
    // Three boxes follow one another: the question, the compaction's error and the summary. The
    // middle one is where the file is released.
    answers.answer(6);
    answers.then([&holder](QDialog* box) {
        // The compaction's own error; the other user lets go before the database reopens.
        holder->Close();
        static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        return 1;
    });
    answers.answer(1);
    click(QStringLiteral("Datei_Reparatur"));
    ASSERT_EQ(answers.seen().size(), 3);
    EXPECT_TRUE(answers.seen()[1].text.contains(QStringLiteral("comDBMCompactDatabase()")));
    EXPECT_EQ(answers.seen()[2].text,
              QStringLiteral("Die Reparatur konnte nicht vollständig ausgeführt werden! "
                             "Einzelheiten stehen in der Logdatei."));
    EXPECT_EQ(answers.seen()[2].icon, QMessageBox::Critical);
    // The steps after the failed one ran: the database is open and reorganised.
    ASSERT_TRUE(globalDatabase);
    // Key 3 became 1 although the compaction failed, so the later steps were not skipped.
    EXPECT_EQ(rows(QStringLiteral("SELECT LSTKEY FROM DRUCKLISTEN WHERE NAME='Geburtstage'")),
              QStringList({"1"}));
}

namespace {

// The welcome dialog's choice of a new database.
int chooseNew(QDialog* dialog) {
    dialog->findChild<QRadioButton*>(QStringLiteral("optNew"))->setChecked(true);
    dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    return dialog->result();
}

} // namespace

TEST_F(DataFolder, AFolderThatCannotBeWrittenIsSaidOnceAndItsWritesAreRefusedInABox) {
    writeDatabase(other + QStringLiteral("/kivra.mdb"));
    // Comes after the database was written: from here on the folder can be read and entered but
    // takes no new or changed files.
    QFile::setPermissions(other, QFile::ReadOwner | QFile::ExeOwner);
    test::RightsEnforced rights;
    // Root passes over permission bits, and then the folder would still be writable and the test
    // would prove nothing.
    if (!rights.enforced()) GTEST_SKIP() << "file rights cannot be enforced here";
    test::ScriptedAnswerer answers;
    answers.answer(1);
    openDataFolder(other);
    // The notice instead of "sind nun geöffnet".
    EXPECT_EQ(answers.texts(),
              QStringList({QStringLiteral("Die Datenbank '") + other +
                           QStringLiteral("/kivra.mdb' kann nur gelesen werden: In den Ordner '") + other +
                           QStringLiteral("' darf nicht geschrieben werden.\r\nÄnderungen "
                                          "können nicht gespeichert werden.")}));
    ASSERT_TRUE(globalDatabase);
    EXPECT_TRUE(globalDatabase->isReadOnly());

    answers.answer(1);
    click(QStringLiteral("Datei_Pruefen"));
    // A check that can't write must say so and not report the database as being in order.
    EXPECT_TRUE(answers.texts().last().contains(QStringLiteral("kann nur gelesen werden")));
    EXPECT_FALSE(answers.texts().last().contains(QStringLiteral("völlig in Ordnung")));

    // Options OK: the failure in a box, the dialog stays for Cancel, the program goes on.
    bool stayedOpen = false;
    answers.then([&](QDialog* dialog) {
        // Changes one option, so that OK has something to store.
        dialog->findChild<QCheckBox*>(QStringLiteral("chkAutoRef(1)"))->toggle();
        dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
        // Asked directly after OK: the dialog must still be open so that the user can leave it by
        // Cancel.
        stayedOpen = dialog->isVisible();
        dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
        return dialog->result();
    });
    // Queued after the dialog's callback because the error box opens from within it; answers are
    // used in the order in which the boxes appear.
    answers.answer(1);
    click(QStringLiteral("Einstellungen_Optionen"));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(answers.texts().last().startsWith(
        QStringLiteral("Unerwarteter Laufzeitfehler Nr. 3027 in comOptionenDialog - \"")))
        << answers.texts().last().toStdString();
    EXPECT_EQ(answers.seen().last().icon, QMessageBox::Critical);
    EXPECT_EQ(mainForm(), main);
}

TEST_F(DataFolder, AFailedCreationSaysSoAndOffersTheCardIndexWhileTheProgramRuns) {
    save(QStringLiteral("Global"), QStringLiteral("DBPath"), home);
    QDir().mkpath(other);
    QFile::setPermissions(other, QFile::ReadOwner | QFile::ExeOwner);
    const QString path = other + QStringLiteral("/kivra.mdb");
    QStringList logLines;
    // The log window's lines are copied when it is about to close, since they can't be read from
    // it later.
    setWindowCloser([&](QWidget* window) {
        if (auto* log = qobject_cast<comProgressLoggerForm*>(window))
            for (int i = 0; i < log->lineCount(); ++i)
                logLines << log->line(i);
    });
    {
        test::RightsEnforced rights;
        if (!rights.enforced()) GTEST_SKIP() << "file rights cannot be enforced here";
        test::ScriptedAnswerer answers;
        // Five boxes in order: a new database is chosen, the reason it can't be made, the failure
        // itself, No to another folder from the card index, and the message that home is open
        // again.
        answers.then(chooseNew).answer(1).answer(1).answer(7).answer(1);
        openDataFolder(other);
        ASSERT_EQ(answers.seen().size(), 5);
        EXPECT_EQ(answers.seen()[0].objectName, QStringLiteral("comDBMNewDB"));
        EXPECT_EQ(answers.texts().mid(1),
                  QStringList({QStringLiteral("Die Datenbank '") + path +
                                   QStringLiteral("' kann nicht erstellt werden: In den Ordner '") + other +
                                   QStringLiteral("' darf nicht geschrieben werden."),
                               QStringLiteral("Das Erstellen der Datenbank '") + path +
                                   QStringLiteral("' ist gescheitert!"),
                               QStringLiteral("Möchten Sie einen anderen Ordner aus der Kartei öffnen?"),
                               opened(home)}));
    }
    EXPECT_EQ(mainDBPath, home + QStringLiteral("/kivra.mdb"));
    EXPECT_EQ(mainForm(), main);
    ASSERT_FALSE(logLines.isEmpty());
    // The log must begin with the attempt and say that it was broken off.
    EXPECT_EQ(logLines.first(), QStringLiteral("Erzeuge Hauptdatenbank '") + path + QStringLiteral("':"));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Erstellung abgebrochen...")));
    // The later steps of a creation must not show up in the log once the file could not be made.
    EXPECT_TRUE(logLines.filter(QStringLiteral("Konvertierung")).isEmpty());
    EXPECT_TRUE(logLines.filter(QStringLiteral("gestartet")).isEmpty());
}

// Whoever besides the user may change a data folder is named and asked about once; without the
// user's trust nothing of the folder is read and the program stays on the folder it had. The
// other accounts' folders are handed over as root; without root those cases are skipped. Groups
// 1001 and 1002 are in no group list: a group the program cannot look up counts as others'.
TEST_F(DataFolder, AFolderOthersMayChangeOpensOnlyWithTheUsersTrust) {
    const bool asRoot = ::geteuid() == 0;
    save(QStringLiteral("Global"), QStringLiteral("DBPath"), home);
    struct Case {
        const char* what;
        bool needsRoot;
        uid_t owner; // kKeep: the user's
        gid_t group; // kKeep: as made
        mode_t mode;
        int answer;        // 0: nothing asked; 6 yes, 7 no
        const char* named; // who the question names
        bool opens;
        const char* acl = nullptr; // an access list's named writer ("u1001", "g1002")
    };
    // All bits set tells chown to leave the owner or the group as it is.
    constexpr unsigned kKeep = static_cast<unsigned>(-1);
    // The table sets owner, group, mode and access list against each other. Right to write is what
    // counts: 0750 lets the group read and enter and raises no question, 0770 raises one. The
    // sticky bit doesn't spare the user the question, while a group that belongs to root alone
    // does.
    const Case cases[] = {
        {"only the user", false, kKeep, kKeep, 0700, 0, nullptr, true},
        {"the group may read, not write", true, kKeep, 1001, 0750, 0, nullptr, true},
        {"a group of root alone, setgid and sticky", true, kKeep, 0, 03770, 0, nullptr, true},
        {"writable by all, trusted", false, kKeep, kKeep, 0777, 6, "alle Konten", true},
        {"writable by all and sticky, not trusted", false, kKeep, kKeep, 01777, 7, "alle Konten", false},
        {"another's group, setgid and sticky, trusted", true, kKeep, 1001, 03770, 6, "die Gruppe Nr. 1001",
         true},
        {"another's group, not trusted", true, kKeep, 1002, 0770, 7, "die Gruppe Nr. 1002", false},
        {"another account's folder, trusted", true, 1001, kKeep, 0755, 6, "das Konto Nr. 1001", true},
        {"another account's folder and group, not trusted", true, 1001, 1001, 02775, 7,
         "das Konto Nr. 1001 und die Gruppe Nr. 1001", false},
        {"the user's alone by its mode, an access list lets another account write, not trusted", true, kKeep,
         kKeep, 0700, 7, "das Konto Nr. 1001", false, "u1001"},
        {"a group that may only read, an access list lets another group write, trusted", true, kKeep, 1002,
         02750, 6, "die Gruppe Nr. 1001", true, "g1001"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !asRoot) continue;
        // Each case gets a folder of its own, so trust given in one case can't answer the question
        // of another. Skipped cases use up no number.
        const QString folder = other + QString::number(++number);
        writeDatabase(folder + QStringLiteral("/kivra.mdb"));
        const QByteArray name = QFile::encodeName(folder);
        ASSERT_EQ(::chown(name.constData(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
        // The access list comes last: it is built from the mode just set, and a later chmod would
        // change its mask.
        if (c.acl) ASSERT_TRUE(setAccessList(folder, {QString::fromLatin1(c.acl)}));

        test::ScriptedAnswerer answers;
        // The answers follow the order of the boxes: first the question of trust, if one is
        // expected, then either the message that the folder is open or the refusal's two boxes.
        if (c.answer) answers.answer(c.answer);
        if (c.opens)
            answers.answer(1);
        else
            answers.reject().answer(1); // the offer of another folder, then the old one again
        // Not necessarily home: the case before may have left its own folder open, and a refusal
        // must return to exactly that one.
        const QString had = QFileInfo(mainDBPath).absolutePath();
        openDataFolder(folder);
        ASSERT_EQ(answers.pending(), 0);
        if (c.answer) {
            // Accounts and groups the system knows by name are named so (the test account may
            // hold number 1001).
            const QString named = namedAsAsked(QString::fromUtf8(c.named));
            // Only the beginning is compared; the full stop after the names makes sure that nobody
            // else is listed.
            EXPECT_TRUE(answers.texts().first().startsWith(
                QStringLiteral("Den Ordner '") + folder + QStringLiteral("' darf außer Ihnen auch ändern: ") +
                named + QLatin1Char('.')))
                << answers.texts().first().toStdString();
        }
        EXPECT_EQ(mainDBPath, (c.opens ? folder : had) + QStringLiteral("/kivra.mdb"));
        if (!c.opens) {
            // Position 0 is the question, so the offer of another database follows directly after
            // it.
            EXPECT_EQ(answers.seen()[1].objectName, QStringLiteral("comDBMNewDB"));
            EXPECT_EQ(answers.texts().last(), opened(had));
            continue;
        }
        EXPECT_EQ(answers.texts().last(), opened(folder));
        // Kept: opened again, nothing is asked.
        answers.answer(1).answer(1);
        openDataFolder(home);
        openDataFolder(folder);
        ASSERT_EQ(answers.pending(), 0);
        EXPECT_EQ(answers.texts().last(), opened(folder));
        // A change of an access list's writers: see the test below.
        if (!c.answer || !asRoot || c.acl) continue;
        // A folder that changed hands asks again.
        answers.answer(1).answer(7).reject().answer(1);
        openDataFolder(home);
        ASSERT_EQ(::chown(name.constData(), kKeep, 1002), 0);
        // Adds the group's right to write: 0755 becomes 0775. For 0777 nothing changes in the
        // mode, so there the new group alone must bring the question back.
        ASSERT_EQ(::chmod(name.constData(), c.mode | 0020), 0);
        openDataFolder(folder);
        ASSERT_EQ(answers.pending(), 0);
        // The last three boxes are the question, the offer of a database and the message about
        // home, so the question is third from the end.
        EXPECT_TRUE(answers.texts()[answers.texts().size() - 3].contains(QStringLiteral("darf außer Ihnen")));
        EXPECT_EQ(mainDBPath, home + QStringLiteral("/kivra.mdb"));
    }
}

TEST_F(DataFolder, TheWindowTheUserWorkedInIsActiveAgainAfterAProgressWindowOrABox) {
    // The start menu first, then the window the user works in.
    showStartWindow();
    ASSERT_NE(FindForm(QStringLiteral("kivStartMenue")), nullptr);
    auto* list = new test::TestChild(QStringLiteral("Liste"));
    main->showChildForm(list);
    QApplication::setActiveWindow(main);
    // The frame must really be active first, since only then does the client area treat the list
    // as the window being worked in.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QMdiArea* area = main->clientArea();
    // The client area knows the frame around the form, not the form itself, so the frame is looked
    // up first.
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(formWindow(list)));
    ASSERT_EQ(area->activeSubWindow()->widget(), list);

    struct Case {
        const char* command;
        bool box;
        std::function<void()> run;
    };
    // Each entry takes the activation away in its own way; box tells whether an answer has to be
    // queued for it.
    const Case cases[] = {
        {"Datenbank prüfen", true, [this] { click(QStringLiteral("Datei_Pruefen")); }},
        {"a box", true, [] { showMessage(QStringLiteral("Hinweis"), msgInformation); }},
        {"a stopped progress window", false,
         [] {
             comProgressIndicatorStart(QStringLiteral("Drucken..."), 1, true, true, mainForm(), 100);
             QCoreApplication::processEvents();
             // Cancelled without asking, so no box appears, and then stopped, which closes the
             // progress window.
             comProgressIndicatorCancelWithoutQuestion();
             comProgressIndicatorStop();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        test::ScriptedAnswerer answers;
        if (c.box) answers.answer(1);
        c.run();
        // The window manager hands the frame its activation back.
        QApplication::setActiveWindow(main);
        // Gives activation changes that are still queued time to run; a start menu that came to
        // the front late would otherwise go unnoticed.
        QTest::qWait(20);
        ASSERT_NE(area->activeSubWindow(), nullptr);
        EXPECT_EQ(area->activeSubWindow()->widget(), list);
        // In stacking order the last window is the topmost. The list must be in front and not only
        // marked as active.
        EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last()->widget(), list);
        EXPECT_EQ(answers.pending(), 0);
    }
}

TEST_F(DataFolder, AFolderMadeByDateiNeuIsOfferedItsDatabaseAndOpensAtTheNextStart) {
    // The definitions a new database is made from lie in the program folder.
    for (const char* file : {"kivinit.def", "Listen.def"})
        QFile::copy(QStringLiteral(KIVRA_PROGRAM_DIR "/") + QString::fromLatin1(file),
                    test::programFolder() + QLatin1Char('/') + QString::fromLatin1(file));
    save(QStringLiteral("Global"), QStringLiteral("DBPath"), home);
    // The folder must exist before the dialog opens, because the directory tree can only select
    // what is on the disk.
    QDir().mkpath(other);
    QString welcome;
    bool newChosen = false;
    test::ScriptedAnswerer answers;
    answers
        .then([this](QDialog* dialog) {
            // The new entry starts with choosing its folder.
            auto* chooser = qobject_cast<comSelectDirectoryDialog*>(dialog);
            EXPECT_NE(chooser, nullptr);
            if (!chooser) return 0;
            auto* model = qobject_cast<QFileSystemModel*>(chooser->selectDir->model());
            // The file system model finds the tree entry for a path, so the folder is chosen
            // without unfolding the tree step by step.
            chooser->selectDir->setCurrentIndex(model->index(other));
            chooser->cmdOK->click();
            return chooser->result();
        })
        .then(clickOK)
        .then([&](QDialog* dialog) {
            welcome = dialog->findChild<QLabel*>(QStringLiteral("lblDescription"))->text();
            // A new database is already chosen for an empty new folder, so a plain OK creates it.
            newChosen = dialog->findChild<QRadioButton*>(QStringLiteral("optNew"))->isChecked();
            return clickOK(dialog);
        })
        .answer(1);
    click(QStringLiteral("Datei_Neu"));
    EXPECT_EQ(welcome, QStringLiteral("Im neuen Ordner '") + other +
                           QStringLiteral("' ist noch keine Datenbasis angelegt.\n\nBitte wählen Sie aus den "
                                          "folgenden Optionen:"));
    EXPECT_TRUE(newChosen);
    EXPECT_EQ(answers.texts().last(), opened(other));
    EXPECT_EQ(mainDBPath, other + QStringLiteral("/kivra.mdb"));
    // The new folder becomes the start folder as well; it is stored with the closing slash that
    // the folder dialog gives it.
    EXPECT_EQ(setting(QStringLiteral("Global"), QStringLiteral("DBPath")), other + QStringLiteral("/"));
    EXPECT_EQ(answers.pending(), 0);
}

// A trusted folder whose access list later lets another account write asks again, its mode bits
// unchanged: the trust was given to who could write then.
TEST_F(DataFolder, ATrustedFolderWhoseAccessListLaterLetsAnotherWriteAsksAgain) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another group";
    save(QStringLiteral("Global"), QStringLiteral("DBPath"), home);
    const QString folder = other + QStringLiteral("1");
    writeDatabase(folder + QStringLiteral("/kivra.mdb"));
    const QByteArray name = QFile::encodeName(folder);
    // Keeps the owner and changes only the group, so the first question concerns the group alone.
    ASSERT_EQ(::chown(name.constData(), static_cast<uid_t>(-1), 1001), 0);
    ASSERT_EQ(::chmod(name.constData(), 03770), 0);
    test::ScriptedAnswerer answers;
    // Yes trusts the folder as it is now; the trust is what the second half puts to the test.
    answers.answer(6).answer(1);
    openDataFolder(folder);
    ASSERT_EQ(answers.pending(), 0);
    EXPECT_EQ(answers.texts().last(), opened(folder));

    answers.answer(1).answer(7).reject().answer(1);
    openDataFolder(home);
    // Done while home is open, so the change is met only when the folder is opened again.
    ASSERT_TRUE(setAccessList(folder, {QStringLiteral("u1002")}));
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    // The group bits were already 7, and the mask of the new list is 7 too, so the mode stays
    // 03770. Comparing modes alone would therefore miss the new writer.
    EXPECT_EQ(st.st_mode & 07777, 03770u);
    openDataFolder(folder);
    ASSERT_EQ(answers.pending(), 0);
    // Third from the end again, before the rejected offer and the message about home. The question
    // must now name the account added by the access list.
    const QString asked = answers.texts()[answers.texts().size() - 3];
    EXPECT_TRUE(asked.contains(namedAsAsked(QStringLiteral("das Konto Nr. 1002")))) << asked.toStdString();
    EXPECT_EQ(mainDBPath, home + QStringLiteral("/kivra.mdb"));
}

// The start asks about what it opens: the folder the database really lies in once the link
// kivra.mdb is followed, and the database file itself when others may write it. Not trusted,
// nothing of it is opened.
TEST_F(DataFolder, TheDatabaseFileAndTheFolderItsLinkLeadsToAreAskedAbout) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another account";
    save(QStringLiteral("Global"), QStringLiteral("DBPath"), home);
    // Only the beginning of the path: each linked case adds its number, so the real folders lie
    // beside the ones that are opened.
    const QString shared = other + QStringLiteral("-geteilt");
    struct Case {
        const char* what;
        bool link;         // kivra.mdb is the user's link to the database in the shared folder
        mode_t folderMode; // of the folder that holds the database (group 1001)
        uid_t dbOwner;     // kKeep: the user's
        mode_t dbMode;     // of the database (group 1001)
        const char* about; // what the question names: the real folder or the file
        const char* named;
    };
    constexpr unsigned kKeep = static_cast<unsigned>(-1);
    // In the first case folder and file are both open to others, and the one question names the
    // folder. In the second the group may only read the folder, so the file itself is named.
    const Case cases[] = {
        {"a link into another account's shared folder", true, 02770, 1001, 0660, "folder",
         "das Konto Nr. 1001 und die Gruppe Nr. 1001"},
        {"a database the group may write in a folder it may only read", false, 02750, kKeep, 0660, "file",
         "die Gruppe Nr. 1001"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = other + QString::number(++number);
        // With a link the database lies in the shared folder; otherwise the opened folder holds it
        // itself.
        const QString real = c.link ? shared + QString::number(number) : folder;
        writeDatabase(real + QStringLiteral("/kivra.mdb"));
        const QByteArray db = QFile::encodeName(real + QStringLiteral("/kivra.mdb"));
        ASSERT_EQ(::chown(db.constData(), c.dbOwner, 1001), 0);
        ASSERT_EQ(::chmod(db.constData(), c.dbMode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(real).constData(), c.dbOwner, 1001), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), c.folderMode), 0);
        if (c.link) {
            ASSERT_TRUE(QDir().mkpath(folder));
            // The folder with the link belongs to the user alone, so the question can only come
            // from following the link.
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
            ASSERT_TRUE(
                QFile::link(real + QStringLiteral("/kivra.mdb"), folder + QStringLiteral("/kivra.mdb")));
        }
        const QByteArray before = test::readFileBytes(QFile::decodeName(db));
        test::ScriptedAnswerer answers;
        // No to the question, the offer of a database rejected, then the message that the folder
        // used before is open again.
        answers.answer(7).reject().answer(1);
        const QString had = QFileInfo(mainDBPath).absolutePath();
        openDataFolder(folder);
        ASSERT_EQ(answers.pending(), 0);
        // The path is compared with every link resolved, because the question names the real place
        // and not the path that was opened.
        const QString expected =
            (QLatin1String(c.about) == QLatin1String("folder")
                 ? QStringLiteral("Den Ordner '") + QFileInfo(real).canonicalFilePath()
                 : QStringLiteral("Die Datei '") + QFileInfo(QFile::decodeName(db)).canonicalFilePath()) +
            QStringLiteral("' darf außer Ihnen auch ändern: ") + namedAsAsked(QString::fromUtf8(c.named)) +
            QLatin1Char('.');
        EXPECT_TRUE(answers.texts().first().startsWith(expected)) << answers.texts().first().toStdString();
        EXPECT_EQ(mainDBPath, had + QStringLiteral("/kivra.mdb"));
        // The content is the same as before the attempt, so nothing was written to a database the
        // user didn't trust.
        EXPECT_EQ(test::readFileBytes(QFile::decodeName(db)), before);
    }
}
