#include "BackupFixture.h"
#include "platform/variant/comWholeFile.h"

#include "backup/comBackup.h"
#include "backup/comRestoreRecovery.h"
#include "backup/comRestoreTransaction.h"
#include "backup/comZIP32.h"
#include "common/comBusyCancelScope.h"
#include "common/comDBFunctions.h"
#include "common/comFileHandling.h"
#include "common/comFolderTrust.h"
#include "common/comFolders.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comModal.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "common/comTickCount.h"
#include "database/comDBManagement.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/variant/comCodepage.h"
#include "shell/kivMain.h"
#include "shell/prgMain.h"
#include "shell_ui/comSelectOptionDialog.h"
#include "support/AccessLists.h"
#include "support/ForkedChild.h"
#include "support/HeldWork.h"
#include "support/LogCapture.h"
#include "support/OtherAccount.h"
#include "support/ScriptedAnswerer.h"
#include "support/StickMount.h"
#include "support/TestEnv.h"
#include "support/TurnLedger.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <grp.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

using namespace kivra;

namespace {

// The box of a restore that put no file in place, with its reason.
const QString kNothingRestored = QStringLiteral(
    "Es wurden KEINE Dateien wiederhergestellt!\r\n\r\nKeine Datei der Datensicherung wurde übernommen: Sie "
    "fehlten, waren nicht lesbar oder sollten nicht überschrieben werden (siehe Logdatei).");

int pickOption(QDialog* dialog, int option);
// Anything below folder whose name starts with a dot: files or folders.
QStringList hiddenBelow(const QString& folder);

class Restore : public test::BackupFixture {
protected:
    // The open data folder: its database carries an identity, a letter and a note.
    void SetUp() override {
        BackupFixture::SetUp();
        comOptSetValue("UniqueDatabaseID", "Kennung-A");
        data = expandPlaceholders("[Kartei]");
        put(data + "/Briefe/brief.doc", "Brief");
        put(data + "/notiz.txt", "Notiz");
        addJob(1, "Kartei sichern");
    }

    // Backs the whole data folder up into one archive; the restore-set file's path.
    QString backUpDataFolder() {
        addSet(10, 1, "Kartei", "[Kartei]", "*.*", backup, true, true, true);
        test::ScriptedAnswerer answers;
        EXPECT_TRUE(comBackupRunJob(1, "Kartei sichern"));
        // In the first set's target.
        const QString bak = "/Backup20261213_110751.bak";
        return QFile::exists(backup + bak) ? backup + bak : backup + "/Briefe" + bak;
    }

    // Opens another data folder with a database of its own identity.
    void openOtherFolder(const QString& folder) {
        closeAllDatabases();
        kivra::dataFolder = folder + "/";
        mainDBPath = folder + "/kivra.mdb";
        writeDatabase(mainDBPath);
        ASSERT_EQ(comDBMOpenDatabase(globalDatabase, mainDBPath, false), "opened");
        mandantDatabase = globalDatabase;
        comOptSetValue("UniqueDatabaseID", "Kennung-B");
    }

    static qint32 jobs() { return DCount("SELECT * FROM BACKUPJOBS", globalDatabase); }

    // Restores the set file bak, every file overwritten, and expects it to say success.
    static void restoreOverwritingAll(const QString& bak) {
        test::ScriptedAnswerer answers;
        answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(1);
        comBackupRestore(bak);
        EXPECT_TRUE(
            answers.texts().last().startsWith("Die Daten-Wiederherstellung wurde erfolgreich durchgeführt!"))
            << answers.texts().join('|').toStdString();
    }

    // Makes the data folder Kartei in base a family folder (setgid 2770, group familie) the user
    // trusts, opens it with a letter, and keeps the database and the letter as the family's
    // (-rw-rw----); the folder's path.
    QString openFamilyFolder(const QString& base);

    QString data;
};

int pickOption(QDialog* dialog, int option) {
    EXPECT_EQ(dialog->windowTitle(), "Wiederherstellungs-Optionen");
    auto* d = static_cast<comSelectOptionDialog*>(dialog);
    d->Option[option - 1]->setChecked(true);
    dialog->findChild<QPushButton*>("cmdOK")->click();
    return dialog->result();
}

// Files left under a temporary name anywhere below the folder.
QStringList leftovers(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.startsWith('.')) out.append(name);
    }
    return out;
}

} // namespace

TEST_F(Restore, ABackupOfTheOpenFolderBringsDatabaseAndFilesBackAndOpens) {
    const QString bak = backUpDataFolder();
    put(data + "/Briefe/brief.doc", "geändert");
    QFile::remove(data + "/notiz.txt");
    addJob(7, "später angelegt");
    ASSERT_EQ(jobs(), 2);

    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(1);
    comBackupRestore(bak);

    EXPECT_EQ(answers.pending(), 0);
    EXPECT_TRUE(
        answers.texts().last().startsWith("Die Daten-Wiederherstellung wurde erfolgreich durchgeführt! ("))
        << answers.texts().join('|').toStdString();
    ASSERT_TRUE(globalDatabase);
    EXPECT_EQ(jobs(), 1); // the database as it was backed up
    EXPECT_EQ(test::readFileBytes(data + "/Briefe/brief.doc"), "Brief");
    EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "Notiz");
    EXPECT_EQ(leftovers(data), QStringList());
    EXPECT_FALSE(QFile::exists(mainDBPath + "-journal"));
    EXPECT_TRUE(log.general().contains("===== Datenwiederherstellung 'Kartei sichern' gestartet ====="))
        << log.general().join("\n").toStdString();
}

// A restore under each umask a user may keep, into a data folder of his own and into one shared
// the README's way (setgid, sticky, the group may write): each runs, brings the files back and
// leaves no staging folder behind.
TEST_F(Restore, ARestoreRunsUnderEveryUmaskInAPrivateAndASharedFolder) {
    const QString bak = backUpDataFolder();
    const QByteArray folder = QFile::encodeName(data);
    for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(007), mode_t(077)}) {
        for (const mode_t mode : {mode_t(0700), mode_t(03770)}) {
            SCOPED_TRACE("umask 0" + QString::number(mask, 8).toStdString() +
                         (mode == 0700 ? ", private" : ", shared") + " folder");
            ASSERT_EQ(::chmod(folder.constData(), mode), 0);
            if (!folderOtherWriters(data).isEmpty()) {
                // The user's group holds other accounts here: the shared folder would ask for trust.
                std::fprintf(stderr, "übersprungen (die Gruppe hat weitere Konten): %s\n", qPrintable(data));
                continue;
            }
            put(data + "/notiz.txt", "geändert");
            const mode_t before = kivra::setUserFileMask(mask);
            restoreOverwritingAll(bak);
            kivra::setUserFileMask(before);
            EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "Notiz");
            EXPECT_EQ(hiddenBelow(data), QStringList());
        }
    }
    ::chmod(folder.constData(), 0755);
}

// What keeps a restore from beginning is said by its cause; a settings folder that cannot be
// written (a full or read-only home) keeps none from running: what the restore needs to find
// again lies in the data folder.
TEST_F(Restore, WhatKeepsARestoreFromBeginningIsNamedAndTheSettingsFolderIsNoneOfIt) {
    const QString bak = backUpDataFolder();
    const QString settings = QFileInfo(settingsFilePath(QCoreApplication::applicationName())).absolutePath();
    const QString nothing = "Es wurden KEINE Dateien wiederhergestellt!\r\n\r\nIm Ordner '" + data + "' ";
    struct Case {
        const char* what;
        QString folder;          // made read-only for the restore
        bool another;            // another program's restore runs in the data folder
        QString told;            // the box's beginning
        bool unrecorded = false; // a restore cut short lies there that these settings do not know
    };
    const Case cases[] = {
        {"the settings folder read-only", settings, false,
         "Die Daten-Wiederherstellung wurde erfolgreich durchgeführt!"},
        {"the data folder read-only", data, false,
         nothing + "kann die Ablage der Daten-Wiederherstellung nicht angelegt werden: Keine Berechtigung."},
        {"another restore running", QString(), true, nothing + "läuft bereits eine Daten-Wiederherstellung!"},
        {"a restore cut short under other settings", QString(), false,
         nothing + "liegt noch eine abgebrochene Daten-Wiederherstellung, die diese Einstellungen nicht "
                   "kennen und die nicht übernommen wurde; eine neue kann erst beginnen, wenn sie zu Ende "
                   "geführt ist. Das Programm bietet das beim Öffnen der Datenbank dieses Ordners und vor "
                   "jeder Daten-Wiederherstellung an, wo nur Sie ihre Ablage umbenennen können!",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(data + "/notiz.txt", "geändert");
        QDir().mkpath(settings);
        std::optional<RestoreTransaction> other;
        if (c.another) other.emplace(data);
        const QString area = data + "/.kivra-wiederherstellung-anderswo";
        if (c.unrecorded) {
            put(area + "/neu-abcdef/notiz.txt", "neu");
            put(area + "/bereiche", QFile::encodeName(area).toPercentEncoding() + "\n");
            ASSERT_EQ(::chmod(QFile::encodeName(area).constData(), 0700), 0);
        }
        test::RightsEnforced rights;
        if (!rights.enforced()) GTEST_SKIP() << "root could not give up its override of file rights";
        if (!c.folder.isEmpty()) ASSERT_EQ(::chmod(QFile::encodeName(c.folder).constData(), 0555), 0);
        // Every file overwritten; a settings folder that cannot be written says so in a box of its own;
        // the offer of the restore cut short, when the database opens again, is declined.
        QStringList texts;
        setModalAnswerer([&texts](QDialog* d) {
            if (d->windowTitle() == "Wiederherstellungs-Optionen") return pickOption(d, 2);
            const auto* box = qobject_cast<QMessageBox*>(d);
            if (box && box->text().endsWith("Soll sie jetzt von hier aus zu Ende geführt werden?")) {
                d->reject();
                return 7;
            }
            if (box) texts.append(box->text());
            d->accept();
            return 1;
        });
        comBackupRestore(bak);
        test::installFailingAnswerer();
        if (!c.folder.isEmpty()) ::chmod(QFile::encodeName(c.folder).constData(), 0755);
        other.reset();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts.last().startsWith(c.told)) << texts.join('|').toStdString();
        EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), c.told.startsWith("Die") ? "Notiz" : "geändert");
        // What was cut short stays for the start to offer, untouched.
        EXPECT_EQ(test::readFileBytes(area + "/neu-abcdef/notiz.txt"), c.unrecorded ? "neu" : "");
        QDir(area).removeRecursively();
        EXPECT_EQ(hiddenBelow(data), QStringList());
    }
}

// A set file or an archive others may rewrite decides where the restore writes as if it were the
// user's: whoever may write it is named and asked about, and without trust nothing is restored.
// Everybody's write right stands for the family group's (that needs another account, made as root).
TEST_F(Restore, ASetFileOrArchiveOthersMayRewriteIsRestoredOnlyWithTheUsersTrust) {
    const QString bak = backUpDataFolder();
    const QStringList archives = QDir(QFileInfo(bak).absolutePath()).entryList({"*.zip"});
    ASSERT_EQ(archives.size(), 1);
    const QString archive = QFileInfo(bak).absolutePath() + "/" + archives.first();
    const struct {
        const char* what;
        QString file;
        gid_t group; // kKeep: as made
        mode_t mode;
        const char* named;
    } cases[] = {
        {"a set file all may write", bak, static_cast<gid_t>(-1), 0666, "alle Konten"},
        {"an archive all may write", archive, static_cast<gid_t>(-1), 0666, "alle Konten"},
        {"a set file the family group may write", bak, 1001, 0660, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.group != static_cast<gid_t>(-1) && ::geteuid() != 0) continue;
        ASSERT_EQ(::chown(QFile::encodeName(c.file).constData(), static_cast<uid_t>(-1), c.group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(c.file).constData(), c.mode), 0);
        put(data + "/notiz.txt", "geändert");
        test::ScriptedAnswerer answers;
        answers.answer(7).answer(1);
        comBackupRestore(bak);
        ASSERT_EQ(answers.pending(), 0);
        const QString named = c.named ? QString::fromUtf8(c.named)
                              : ::getgrgid(1001)
                                  ? "die Gruppe '" + QString::fromLocal8Bit(::getgrgid(1001)->gr_name) + "'"
                                  : QString("die Gruppe Nr. 1001");
        EXPECT_TRUE(answers.texts().first().startsWith("Die Datei '" + c.file +
                                                       "' darf außer Ihnen auch ändern: " + named + "."))
            << answers.texts().first().toStdString();
        EXPECT_EQ(answers.texts().last(), "Die Datei '" + c.file +
                                              "' wird nicht benutzt: Außer Ihnen darf sie auch "
                                              "ändern: " +
                                              named +
                                              ". Ihnen haben Sie bei dieser Datei nicht vertraut. Das "
                                              "Programm fragt beim nächsten Start wieder.");
        EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "geändert");
        ASSERT_EQ(::chmod(QFile::encodeName(c.file).constData(), 0644), 0);
    }
}

TEST_F(Restore, ABackupOfAnotherFolderReplacesTheOpenOneOnlyWhenConfirmed) {
    const QString bak = backUpDataFolder();
    const QString other = QFileInfo(data).absolutePath() + "/Andere Kartei";
    for (const int answer : {7, 6}) {
        SCOPED_TRACE(answer);
        closeAllDatabases();
        QDir(other).removeRecursively();
        openOtherFolder(other);
        addJob(5, "nur in B");
        addJob(6, "auch nur in B");

        test::ScriptedAnswerer answers;
        answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(answer).answer(1);
        comBackupRestore(bak);

        ASSERT_EQ(answers.seen().size(), 3);
        EXPECT_EQ(answers.seen()[1].text,
                  "Die Datensicherung 'Kartei sichern' stammt aus einer anderen Datenbasis. Soll die "
                  "Datenbasis im Ordner '" +
                      other + "' damit wirklich überschrieben werden?");
        EXPECT_EQ(answers.seen()[1].defaultAnswer, 7);
        ASSERT_TRUE(globalDatabase);
        if (answer == 7) {
            EXPECT_EQ(answers.seen()[2].text, kNothingRestored);
            EXPECT_EQ(jobs(), 2);
            EXPECT_FALSE(QFile::exists(other + "/notiz.txt"));
        } else {
            EXPECT_TRUE(answers.seen()[2].text.startsWith("Die Daten-Wiederherstellung wurde erfolgreich"));
            EXPECT_EQ(jobs(), 1);
            EXPECT_EQ(comOptGetValue("UniqueDatabaseID", ""), "Kennung-A");
            EXPECT_EQ(test::readFileBytes(other + "/Briefe/brief.doc"), "Brief");
        }
        EXPECT_EQ(leftovers(other), QStringList());
    }
}

TEST_F(Restore, AnArchiveCutOffHalfwayLeavesNoHalfFileAndKeepsTheDatabase) {
    addSet(11, 1, "Briefe", "[Kartei]/Briefe", "*.*", backup + "/Briefe", true, true, false);
    const QString bak = backUpDataFolder();
    const QString archive = backup + "/Backup20261213_110751.zip";
    QByteArray bytes = test::readFileBytes(archive);
    ASSERT_GT(bytes.size(), 1000);
    test::writeFileBytes(archive, bytes.left(bytes.size() / 2));
    put(data + "/Briefe/brief.doc", "geändert");
    addJob(7, "später angelegt");

    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(7);
    comBackupRestore(bak);

    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(answers.seen()[1].text, "Die Daten-Wiederherstellung ist unvollständig: 1 Datei wurde "
                                      "wiederhergestellt, folgende NICHT:\r\n\r\n" +
                                          archive + "\r\n\r\nSoll die Logdatei angezeigt werden?");
    ASSERT_TRUE(globalDatabase);
    EXPECT_EQ(jobs(), 2); // the database kept
    EXPECT_EQ(test::readFileBytes(data + "/Briefe/brief.doc"), "Brief");
    EXPECT_EQ(leftovers(data), QStringList());
}

TEST_F(Restore, NothingLeavesTheSourceFolderAndNoJournalIsRestored) {
    // A restore-set file written by hand: a copy step whose names try to leave the folder, and a
    // zip step whose archive carries a journal, restored while a journal lies beside the open
    // database, which therefore stays.
    const QString from = backup + "/Kopie";
    put(from + "/gut.txt", "gut");
    put(from + "/kivra.mdb-journal", "journal");
    put(backup + "/ausserhalb.txt", "hinaus");
    put(data + "/Zip/kivra.mdb-journal", "journal");
    put(data + "/Zip/inhalt.txt", "Inhalt");
    ASSERT_GT(comZipFiles(data + "/Zip/*.*", backup + "/z.zip", false), 0);
    QDir(data + "/Zip").removeRecursively();
    const QString bak = backup + "/Hand.bak";
    test::writeFileBytes(bak, "[BackupDate]13.12.2026\r\n[BackupJob]Hand\r\n"
                              "[Step]Kopie\r\n[Source][Kartei]/Ziel\r\n[Target]" +
                                  from.toUtf8() +
                                  "\r\n[Files]*.*\r\ngut.txt\r\n../ausserhalb.txt\r\nkivra.mdb-journal\r\n"
                                  "[Step]Zip\r\n[Source][Kartei]/Zip\r\n[Target]" +
                                  backup.toUtf8() + "\r\n[zipFile]z.zip\r\n");

    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(7);
    comBackupRestore(bak);

    EXPECT_TRUE(answers.texts().last().startsWith(
        "Die Daten-Wiederherstellung ist unvollständig: 2 Dateien wurden wiederhergestellt, folgende NICHT:"))
        << answers.texts().last().toStdString();
    EXPECT_EQ(test::readFileBytes(data + "/Ziel/gut.txt"), "gut");
    EXPECT_FALSE(QFile::exists(data + "/ausserhalb.txt"));
    EXPECT_FALSE(QFile::exists(data + "/Ziel/kivra.mdb-journal"));
    EXPECT_EQ(test::readFileBytes(data + "/Zip/inhalt.txt"), "Inhalt");
    EXPECT_FALSE(QFile::exists(data + "/Zip/kivra.mdb-journal"));
    ASSERT_TRUE(globalDatabase);
}

TEST_F(Restore, AJournalBesideTheOpenDatabaseKeepsIt) {
    const QString bak = backUpDataFolder();
    addJob(7, "später angelegt");
    // An empty journal is no hot one for the open database, but it bars the replacement.
    put(mainDBPath + "-journal", "");

    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(7);
    comBackupRestore(bak);

    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_TRUE(answers.seen()[1].text.startsWith("Die Daten-Wiederherstellung ist unvollständig: "));
    EXPECT_TRUE(answers.seen()[1].text.contains("NICHT:\r\n\r\n" + mainDBPath + "\r\n"))
        << answers.seen()[1].text.toStdString();
    ASSERT_TRUE(globalDatabase);
    EXPECT_EQ(jobs(), 2);
    EXPECT_EQ(leftovers(data), QStringList());
}

TEST_F(Restore, ARestoreSetInWindows1252WithALongPathIsRestoredThere) {
    QString target = QFileInfo(data).absolutePath() + "/Fotos á";
    while (target.size() < 300)
        target += "/Ordner " + QString(40, QChar(0xe1));
    ASSERT_GE(target.size(), 300);
    put(data + "/Quelle/bild.jpg", "Bild");
    QDir().mkpath(backup);
    ASSERT_EQ(comZipFiles(data + "/Quelle/*.*", backup + "/lang.zip", false), 1);
    const QString bak = backup + "/Lang.bak";
    test::writeFileBytes(bak, "[BackupDate]13.12.2026\r\n[BackupJob]Fotos \xe1\r\n[Step]Fotos\r\n[Source]" +
                                  toWindows1252(target) + "\r\n[Target]" + backup.toUtf8() +
                                  "\r\n[zipFile]lang.zip\r\n");

    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(1);
    comBackupRestore(bak);
    EXPECT_EQ(test::readFileBytes(target + "/bild.jpg"), "Bild");
    EXPECT_EQ(readRestoreSet(bak, false).job, "Fotos á");
}

TEST_F(Restore, ReadingTakesKeysExactlyAndFindsArchivesBesideTheFile) {
    const QString moved = backup + "/Verschoben";
    put(moved + "/a.zip", "a");
    put(moved + "/liste.txt", "l");
    test::writeFileBytes(moved + "/R.bak",
                         "[BackupDate]01.02.2026\r\n[BackupJob]Erster\r\n[BackupJob]Zweiter\n"
                         "[Step]Eins\r[Source][Kartei]\r\n[Target]/nirgends\r\n"
                         "[zipFile]a.zip\r\n[step]klein\r\n"
                         "[Step]Zwei\r\n[Files]\r\nliste.txt\r\n"
                         "[Step]Drei\r\n[Target]/nirgends\r\n[zipFile]a.zip\r\n");
    const RestoreSet set = readRestoreSet(moved + "/R.bak", true);
    EXPECT_EQ(set.date, "01.02.2026");
    EXPECT_EQ(set.job, "Zweiter");
    EXPECT_EQ(set.stepLines, 3);
    ASSERT_EQ(set.steps.size(), 3);
    // The archive beside the file makes its folder the backup folder up to the next "[Target]".
    EXPECT_EQ(set.steps[0].folder, moved);
    EXPECT_TRUE(set.steps[0].zip);
    EXPECT_EQ(set.steps[1].folder, moved);
    EXPECT_EQ(set.steps[1].file, "*.*");
    EXPECT_FALSE(set.steps[1].zip);
    EXPECT_EQ(set.steps[2].folder, moved);
    // "[step]klein" is no key: a file name, but no such file lies there.
    ASSERT_EQ(set.files.size(), 1);
    EXPECT_EQ(set.files[0], std::make_pair(2, QString("liste.txt")));
}

TEST_F(Restore, HeadLinesOnlyOrCopyStepsAskNoOverwriteChoice) {
    const QString from = backup + "/Kopie";
    put(from + "/notiz.txt", "alt gesichert");
    // A copy open to all comes back no wider than the user's file it replaces, which keeps the
    // mode he gave it.
    ASSERT_EQ(::chmod(QFile::encodeName(from + "/notiz.txt").constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(data + "/notiz.txt").constData(), 0600), 0);
    const mode_t umaskBefore = kivra::setUserFileMask(027);
    const QByteArray head = "[BackupDate]13.12.2026\r\n[BackupJob]Kopien\r\n";
    struct Case {
        QByteArray bak;
        QList<int> answers; // after the restore, in order
        QStringList texts;
    };
    const QString ask = "Soll die bereits existierende Datei '" + data + "/notiz.txt' mit der Datei '" +
                        from + "/notiz.txt' überschrieben werden?";
    const QList<Case> cases = {
        // Every set failed or was copied: no question, the databases closed and opened again.
        {head, {1}, {kNothingRestored}},
        // A copy step asks for each existing file; a declined one is not counted.
        {head + "[Step]Notizen\r\n[Source][Kartei]\r\n[Target]" + from.toUtf8() +
             "\r\n[Files]*.txt\r\nnotiz.txt\r\n",
         {7, 1},
         {ask, kNothingRestored}},
        {head + "[Step]Notizen\r\n[Source][Kartei]\r\n[Target]" + from.toUtf8() +
             "\r\n[Files]*.txt\r\nnotiz.txt\r\n",
         {6, 1},
         {ask, "Die Daten-Wiederherstellung wurde erfolgreich durchgeführt! (1 Datei wiederhergestellt)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.first().toStdString());
        test::writeFileBytes(backup + "/K.bak", c.bak);
        const dao::DatabasePtr before = globalDatabase;
        test::ScriptedAnswerer answers;
        for (int a : c.answers)
            answers.answer(a);
        comBackupRestore(backup + "/K.bak");
        EXPECT_EQ(answers.texts(), c.texts);
        ASSERT_TRUE(globalDatabase);
        EXPECT_NE(globalDatabase, before);
    }
    kivra::setUserFileMask(umaskBefore);
    EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "alt gesichert");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(data + "/notiz.txt").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Restore, ADatabaseThatDoesNotOpenAgainIsReportedAndNotTouched) {
    const QString bak = backUpDataFolder();
    const auto open = hooks().openDatabases;
    hooks().openDatabases = [] { return false; };
    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(1);
    comBackupRestore(bak);
    hooks().openDatabases = open;
    EXPECT_FALSE(globalDatabase);
    EXPECT_TRUE(log.general().contains("Fehler: Nach der Datenwiederherstellung 'Kartei sichern' konnte die "
                                       "Datenbank nicht wieder geöffnet werden!"));
    EXPECT_TRUE(answers.texts().last().startsWith("Die Daten-Wiederherstellung wurde erfolgreich"));
}

namespace {

using Snapshot = std::map<QString, QByteArray>;

// Every file below folder by its relative path, hidden ones included.
Snapshot snapshotOf(const QString& folder) {
    Snapshot out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(folder).relativeFilePath(path)] = test::readFileBytes(path);
    }
    return out;
}

// Puts folder back into the state of a snapshot: files not in it go, the others get its bytes.
void restoreSnapshot(const QString& folder, const Snapshot& snapshot) {
    for (const auto& [name, bytes] : snapshotOf(folder))
        if (!snapshot.count(name)) QFile::remove(folder + "/" + name);
    for (const auto& [name, bytes] : snapshot) {
        QDir().mkpath(QFileInfo(folder + "/" + name).absolutePath());
        test::writeFileBytes(folder + "/" + name, bytes);
    }
}

// Anything below folder whose name starts with a dot: files or folders.
QStringList hiddenBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.fileName().startsWith('.')) out.append(QDir(folder).relativeFilePath(info.filePath()));
    }
    return out;
}

// The restore in a child process that opens the databases for itself: killed after delay
// (never, when negative). Without a kill, journalAt gets when the journal of the moves appeared.
bool restoreInChild(const QString& bak, const QString& data, qint64 delayMicroseconds,
                    qint64* journalAt = nullptr) {
    const pid_t pid = test::forkChild();
    if (pid == 0) {
        test::ScriptedAnswerer answers;
        answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(1);
        if (callHook(hooks().openDatabases, "openDatabases", false)) comBackupRestore(bak);
        ::_exit(0);
    }
    if (pid < 0) return false;
    int status = 0;
    if (delayMicroseconds >= 0) {
        ::usleep(static_cast<useconds_t>(delayMicroseconds));
        ::kill(pid, SIGKILL);
    } else if (journalAt) {
        QElapsedTimer timer;
        timer.start();
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            // The staging folder's name is the run's own, recorded in the user's settings.
            const QByteArray journal = QFile::encodeName(restoreStagingFolder(data) + "/journal");
            if (*journalAt < 0 && ::access(journal.constData(), F_OK) == 0)
                *journalAt = timer.nsecsElapsed() / 1000;
            ::usleep(200);
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST_F(Restore, ARestoreKilledAnywhereLeavesTheFolderAsItWasOrRestoredAfterTheNextStart) {
    for (int i = 0; i < 1500; ++i)
        put(data + QString("/Akten/%1/akte%2.txt").arg(i % 40).arg(i), "gesichert " + QByteArray::number(i));
    const QString bak = backUpDataFolder();
    for (int i = 0; i < 1500; i += 2)
        put(data + QString("/Akten/%1/akte%2.txt").arg(i % 40).arg(i), "geändert " + QByteArray::number(i));
    put(data + "/Akten/neu.txt", "nach der Sicherung");
    addJob(7, "später angelegt");

    closeAllDatabases();
    const Snapshot before = snapshotOf(data);
    // The files as the backup has them, over those that were there.
    Snapshot restored = before;
    {
        int code = 0;
        zip_t* za =
            zip_open(QFile::encodeName(backup + "/Backup20261213_110751.zip").constData(), ZIP_RDONLY, &code);
        ASSERT_NE(za, nullptr);
        for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(za, i, 0, &st);
            QByteArray bytes(static_cast<qsizetype>(st.size), '\0');
            zip_file_t* f = zip_fopen_index(za, i, 0);
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
            restored[QString::fromUtf8(st.name)] = bytes;
        }
        zip_discard(za);
    }
    ASSERT_NE(before, restored);

    // A whole run first, to learn when its moves begin; the kills fall before and after that.
    qint64 journalAt = -1;
    ASSERT_TRUE(restoreInChild(bak, data, -1, &journalAt));
    ASSERT_GT(journalAt, 0);
    EXPECT_TRUE(snapshotOf(data) == restored);
    EXPECT_EQ(hiddenBelow(data), QStringList());

    std::mt19937 random(std::random_device{}());
    QStringList outcomes;
    for (int run = 0; run < 10; ++run) {
        restoreSnapshot(data, before);
        const qint64 delay = std::uniform_int_distribution<qint64>(0, 2 * journalAt)(random);
        restoreInChild(bak, data, delay);
        // What the next start says, if anything.
        QString told;
        setModalAnswerer([&told](QDialog* d) {
            told = static_cast<QMessageBox*>(d)->text();
            d->accept();
            return 1;
        });
        comBackupFinishRestore(data);
        test::installFailingAnswerer();
        const Snapshot after = snapshotOf(data);
        const bool asItWas = after == before;
        const bool complete = after == restored;
        EXPECT_TRUE(asItWas || complete) << "killed after " << delay << " µs";
        EXPECT_EQ(hiddenBelow(data), QStringList()) << "killed after " << delay << " µs";
        outcomes.append(QString("%1 µs: %2 %3")
                            .arg(delay)
                            .arg(asItWas    ? "unverändert"
                                 : complete ? "wiederhergestellt"
                                            : "HALB")
                            .arg(told));
    }
    std::printf("Journal after %lld µs; killed:\n%s\n", static_cast<long long>(journalAt),
                outcomes.join("\n").toUtf8().constData());
    ASSERT_TRUE(callHook(hooks().openDatabases, "openDatabases", false));
}

TEST_F(Restore, ADamagedDatabaseInTheArchiveIsNotPutInPlaceButTheOtherFilesAre) {
    // Bytes that are no database, and a sound SQLite file of another program: neither replaces ours.
    const auto otherProgramsFile = [](const QString& path) {
        dao::Workspace workspace;
        const dao::DatabasePtr db = workspace.CreateDatabase(path);
        db->Execute(QStringLiteral("CREATE TABLE KUNDEN (NR INTEGER)"));
        db->Close();
    };
    const struct {
        const char* what;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"keine Datenbank", [](const QString& path) { put(path, "keine Datenbank"); }},
        {"ohne PERSONEN", otherProgramsFile},
    };
    qint32 jobKey = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(data + "/notiz.txt");
        QFile::remove(backup + "/kaputt.zip");
        QFile::remove(backup + "/Quelle/kivra.mdb");
        c.make(backup + "/Quelle/kivra.mdb");
        put(backup + "/Quelle/notiz.txt", "gesichert");
        ASSERT_EQ(comZipFiles(backup + "/Quelle/*.*", backup + "/kaputt.zip", false), 2);
        test::writeFileBytes(backup + "/K.bak",
                             "[BackupDate]13.12.2026\r\n[BackupJob]Kaputt\r\n[Step]Kartei\r\n"
                             "[Source][Kartei]\r\n[Target]" +
                                 backup.toUtf8() + "\r\n[zipFile]kaputt.zip\r\n");
        addJob(jobKey++, "bleibt");
        const int before = jobs();
        test::LogCapture log(test::LogCapture::GeneralOnly);
        log.clear();
        test::ScriptedAnswerer answers;
        answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(7);
        comBackupRestore(backup + "/K.bak");
        ASSERT_TRUE(globalDatabase);
        EXPECT_EQ(jobs(), before);
        EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "gesichert");
        EXPECT_EQ(log.generalContaining("lässt sich nicht öffnen").size(), 1);
        EXPECT_EQ(hiddenBelow(data), QStringList());
    }
}

TEST_F(Restore, AnArchiveThatDoesNotFitIsRefusedWithBothFigures) {
    int code = 0;
    QDir().mkpath(backup);
    zip_t* za =
        zip_open(QFile::encodeName(backup + "/gross.zip").constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (int i = 0; i < 1000; ++i) {
        static const char one[] = "x";
        zip_file_add(za, ("d" + QByteArray::number(i)).constData(), zip_source_buffer(za, one, 1, 0),
                     ZIP_FL_ENC_UTF_8);
    }
    ASSERT_EQ(zip_close(za), 0);
    // Every entry claims 4 GiB, in its local and its central header.
    QByteArray bytes = test::readFileBytes(backup + "/gross.zip");
    for (const auto& [signature, offset] :
         {std::pair(QByteArray("PK\x03\x04", 4), 22), std::pair(QByteArray("PK\x01\x02", 4), 24)})
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4))
            for (int i = 0; i < 4; ++i)
                bytes[at + offset + i] = '\xf0';
    test::writeFileBytes(backup + "/gross.zip", bytes);
    if (kivra::zip::freeSpace(data) >= 1000LL * 0xf0f0f0f0LL) GTEST_SKIP();
    test::writeFileBytes(backup + "/G.bak", "[BackupDate]13.12.2026\r\n[BackupJob]Gross\r\n[Step]Gross\r\n"
                                            "[Source][Kartei]\r\n[Target]" +
                                                backup.toUtf8() + "\r\n[zipFile]gross.zip\r\n");
    const Snapshot before = snapshotOf(data);
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(1).answer(7);
    comBackupRestore(backup + "/G.bak");
    ASSERT_GE(answers.texts().size(), 2);
    EXPECT_TRUE(
        answers.texts()[1].startsWith("Die Sicherungsdatei '" + backup + "/gross.zip' braucht entpackt " +
                                      QString::number((1000LL * 0xf0f0f0f0LL + (1 << 20) - 1) >> 20) +
                                      " MB, im Ordner '" + QDir::cleanPath(data) + "' sind aber nur "))
        << answers.texts()[1].toStdString();
    EXPECT_TRUE(answers.texts()[2].startsWith("Die Daten-Wiederherstellung ist unvollständig: 0 Dateien"));
    ASSERT_TRUE(globalDatabase);
    closeAllDatabases();
    EXPECT_TRUE(snapshotOf(data) == before);
    ASSERT_TRUE(callHook(hooks().openDatabases, "openDatabases", false));
}

// The files behind the user's link to a folder on another file system need their room there
// too: an archive that fits into the data folder but not there is refused before anything is
// unpacked, the words naming that folder; one that fits comes back behind the link.
TEST_F(Restore, AnArchiveMustFitOnEveryFileSystemItsFilesLandOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "a small file system of its own is mounted as root";
    const QString small = QFileInfo(data).absolutePath() + "/Klein";
    QDir().mkpath(small);
    QDir().mkpath(backup);
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(backup + "/g.zip").constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    const QByteArray big(2 << 20, '\0');
    zip_file_add(za, "Bilder/gross.bin", zip_source_buffer(za, big.constData(), zip_uint64_t(big.size()), 0),
                 ZIP_FL_ENC_UTF_8);
    zip_file_add(za, "notiz.txt", zip_source_buffer(za, "gesichert", 9, 0), ZIP_FL_ENC_UTF_8);
    ASSERT_EQ(zip_close(za), 0);
    test::writeFileBytes(backup + "/K.bak", "[BackupDate]13.12.2026\r\n[BackupJob]Bilder\r\n[Step]Bilder\r\n"
                                            "[Source][Kartei]\r\n[Target]" +
                                                backup.toUtf8() + "\r\n[zipFile]g.zip\r\n");
    ASSERT_TRUE(QFile::link(small, data + "/Bilder"));
    const struct {
        const char* size; // of the file system behind the link
        bool fits;
    } cases[] = {{"1m", false}, {"8m", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray options = QByteArray("size=") + c.size + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, options.constData()) != 0)
            GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount(at.constData()); }
        } unmount{QFile::encodeName(small)};
        put(data + "/notiz.txt", "vorher");
        test::ScriptedAnswerer answers;
        answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(1);
        if (!c.fits) answers.answer(7);
        comBackupRestore(backup + "/K.bak");
        if (c.fits) {
            EXPECT_EQ(answers.texts().value(1),
                      "Die Daten-Wiederherstellung wurde erfolgreich durchgeführt! (2 "
                      "Dateien wiederhergestellt)");
            EXPECT_EQ(test::readFileBytes(small + "/gross.bin"), big);
            EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "gesichert");
        } else {
            EXPECT_EQ(answers.texts().value(1), "Die Sicherungsdatei '" + backup +
                                                    "/g.zip' braucht entpackt 2 MB, im Ordner '" +
                                                    QFileInfo(small).canonicalFilePath() +
                                                    "' sind aber nur 1 MB frei. Der Datensicherungssatz "
                                                    "'Bilder' wird nicht wiederhergestellt!");
            EXPECT_TRUE(answers.texts().value(2).startsWith(
                "Die Daten-Wiederherstellung ist unvollständig: 0 Dateien"));
            EXPECT_EQ(QDir(small).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList());
            EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "vorher");
        }
        EXPECT_EQ(hiddenBelow(data), QStringList());
        ASSERT_TRUE(globalDatabase);
    }
    QFile::remove(data + "/Bilder");
}

TEST_F(Restore, NamesOfTheStagingFolderAreRefusedAtAnyDepthAndEachFileCountsOnce) {
    QDir().mkpath(backup);
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(backup + "/s.zip").constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    const char* const names[] = {".kivra-wiederherstellung/journal",
                                 "Briefe/.kivra-wiederherstellung/neu-abcdef/x",
                                 "Briefe/Tief/.kivra-wiederherstellung",
                                 "Briefe/.KIVRA-Wiederherstellung/journal",
                                 "KIVRA.MDB",
                                 "gut.txt"};
    for (const char* name : names)
        zip_file_add(za, name, zip_source_buffer(za, name, std::strlen(name), 0), ZIP_FL_ENC_UTF_8);
    ASSERT_EQ(zip_close(za), 0);
    const QString from = backup + "/Kopie";
    put(from + "/kopie.txt", "kopiert");
    put(from + "/.kivra-wiederherstellung", "x");
    test::writeFileBytes(backup + "/S.bak",
                         "[BackupDate]13.12.2026\r\n[BackupJob]Namen\r\n[Step]Zip\r\n"
                         "[Source][Kartei]\r\n[Target]" +
                             backup.toUtf8() +
                             "\r\n[zipFile]s.zip\r\n[Step]Kopie\r\n[Source][Kartei]/Ziel\r\n"
                             "[Target]" +
                             from.toUtf8() +
                             "\r\n[Files]*.*\r\nkopie.txt\r\nkopie.txt\r\n"
                             ".kivra-wiederherstellung\r\n");

    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(7);
    comBackupRestore(backup + "/S.bak");

    EXPECT_TRUE(answers.texts().last().startsWith(
        "Die Daten-Wiederherstellung ist unvollständig: 2 Dateien wurden wiederhergestellt, folgende NICHT:"))
        << answers.texts().last().toStdString();
    EXPECT_EQ(test::readFileBytes(data + "/gut.txt"), "gut.txt");
    EXPECT_EQ(test::readFileBytes(data + "/Ziel/kopie.txt"), "kopiert");
    EXPECT_FALSE(QFileInfo::exists(data + "/Briefe/Tief"));
    EXPECT_EQ(hiddenBelow(data), QStringList());
    EXPECT_EQ(log.generalContaining("ist der Name der Ablage der Daten-Wiederherstellung").size(), 5)
        << log.general().join("\n").toStdString();
    // Another spelling of the database's name is the database where cases are not told apart.
    EXPECT_FALSE(QFileInfo::exists(data + "/KIVRA.MDB"));
    EXPECT_EQ(log.generalContaining("in anderer Schreibweise").size(), 1);
}

// What another account puts in the data folder under the name the restore's staging folder once
// had (a folder, a file, a pipe, a link) stops no restore: the staging folder takes a name nobody
// foresees, recorded in the user's own settings, and what was planted stays as it was.
TEST_F(Restore, NothingPlantedUnderTheStagingFoldersOldNameStopsARestore) {
    const QString bak = backUpDataFolder();
    const QString planted = data + "/.kivra-wiederherstellung";
    const QByteArray name = QFile::encodeName(planted);
    const QString elsewhere = backup + "/anderswo";
    const struct {
        const char* what;
        std::function<void()> plant;
    } plants[] = {
        {"a folder", [&] { ASSERT_EQ(::mkdir(name.constData(), 0777), 0); }},
        {"a file", [&] { put(planted, "fremd"); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(name.constData(), 0666), 0); }},
        {"a link to a folder elsewhere",
         [&] {
             QDir().mkpath(elsewhere);
             ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), name.constData()), 0);
         }},
    };
    for (const auto& p : plants) {
        for (const bool others : {false, true}) {
            SCOPED_TRACE(std::string(p.what) + (others ? ", another account's" : ", the user's own"));
            if (others && ::geteuid() != 0) continue; // another account's things are made as root
            p.plant();
            if (others) ASSERT_EQ(::lchown(name.constData(), 1001, 1001), 0);
            struct stat before {};
            ASSERT_EQ(::lstat(name.constData(), &before), 0);
            put(data + "/Briefe/brief.doc", "geändert");
            test::ScriptedAnswerer answers;
            answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(1);
            comBackupRestore(bak);
            EXPECT_TRUE(answers.texts().last().startsWith(
                "Die Daten-Wiederherstellung wurde erfolgreich durchgeführt! ("))
                << answers.texts().join('|').toStdString();
            EXPECT_EQ(test::readFileBytes(data + "/Briefe/brief.doc"), "Brief");
            struct stat after {};
            ASSERT_EQ(::lstat(name.constData(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, before.st_uid);
            // Nothing of the restore's own is left beside it.
            EXPECT_EQ(QDir(data).entryList({".kivra-wiederherstellung*"},
                                           QDir::AllEntries | QDir::Hidden | QDir::System),
                      QStringList({".kivra-wiederherstellung"}));
            if (S_ISDIR(after.st_mode))
                ::rmdir(name.constData());
            else
                ::unlink(name.constData());
            QDir(elsewhere).removeRecursively();
        }
    }
}

TEST_F(Restore, ALinkedPrivateDatabaseIsReplacedWhereItLiesAndStaysPrivate) {
    closeAllDatabases();
    const QString elsewhere = QFileInfo(data).absolutePath() + "/Echt";
    const QString real = elsewhere + "/kartei.mdb";
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::rename(mainDBPath, real));
    ASSERT_TRUE(QFile::link(real, mainDBPath));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0600), 0);
    ASSERT_TRUE(callHook(hooks().openDatabases, "openDatabases", false));
    const QString bak = backUpDataFolder();
    addJob(7, "später angelegt");

    restoreOverwritingAll(bak);
    ASSERT_TRUE(globalDatabase);
    EXPECT_EQ(jobs(), 1);
    EXPECT_EQ(QFileInfo(mainDBPath).symLinkTarget(), real);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(hiddenBelow(data), QStringList());
    EXPECT_EQ(hiddenBelow(elsewhere), QStringList());
}

TEST_F(Restore, JournalsOfAnyDatabaseStayOutAndEachRefusalIsLoggedOnce) {
    // A step into the open data folder, so the database's own pass runs first; its archive carries
    // journals and write-ahead files, which would be played into the database beside them.
    struct Case {
        QByteArray name;
        bool restored;
    };
    const QList<Case> cases = {
        {"kivra.mdb-wal", false},
        {"kivra.mdb-shm", false},
        {"kivra.mdb-journal", false},
        {"Unter/alt.mdb-WAL", false},
        {"Unter/alt.mdb-journal", false},
        {"../hinaus.txt", false},
        {"gut.txt", true},
        {"Unter/wal.txt", true},
    };
    const QString archive = backup + "/hand.zip";
    QDir().mkpath(backup);
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const Case& c : cases)
        ASSERT_GE(zip_file_add(za, c.name.constData(), zip_source_buffer(za, "x", 1, 0), 0), 0);
    ASSERT_EQ(zip_close(za), 0);
    const QString bak = backup + "/Hand.bak";
    test::writeFileBytes(bak,
                         "[BackupDate]13.12.2026\r\n[BackupJob]Hand\r\n[Step]Hand\r\n[Source][Kartei]\r\n"
                         "[Target]" +
                             backup.toUtf8() + "\r\n[zipFile]hand.zip\r\n");

    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(7);
    comBackupRestore(bak);

    EXPECT_TRUE(answers.texts().last().startsWith(
        "Die Daten-Wiederherstellung ist unvollständig: 2 Dateien wurden wiederhergestellt, folgende NICHT:"))
        << answers.texts().last().toStdString();
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(data + "/" + QString::fromUtf8(c.name)), c.restored)
            << c.name.constData();
    EXPECT_EQ(log.generalContaining("Die Journaldatei '").size(), 5)
        << log.general().join("\n").toStdString();
    EXPECT_EQ(log.generalContaining("führt aus dem Zielordner hinaus").size(), 1)
        << log.general().join("\n").toStdString();
    ASSERT_TRUE(globalDatabase);
    EXPECT_EQ(jobs(), 1);
}

TEST_F(Restore, TheRunningProgramsLogStaysInPlaceAndReceivesTheRestoresLines) {
    // As by default, the log lies in the data folder, so the backup of the folder holds it.
    comLogFile* const before = generalLog;
    auto own = std::make_unique<comLogFile>();
    own->setAddDate(false);
    own->setAddTime(false);
    own->setFilename(data + "/Kivra.log");
    generalLog = own.get();
    writeLog("vor der Sicherung");
    const QString bak = backUpDataFolder();
    writeLog("nach der Sicherung");
    struct stat was {};
    ASSERT_EQ(::stat(QFile::encodeName(data + "/Kivra.log").constData(), &was), 0);

    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(1);
    comBackupRestore(bak);
    writeLog("danach");

    const QByteArray text = test::readFileBytes(data + "/Kivra.log");
    struct stat now {};
    EXPECT_EQ(::stat(QFile::encodeName(data + "/Kivra.log").constData(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    for (const char* line :
         {"nach der Sicherung", "===== Datenwiederherstellung 'Kartei sichern' beendet =====",
          "des laufenden Programms wird nicht wiederhergestellt.", "danach"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.constData();
    EXPECT_TRUE(logFileInUse(data + "/Kivra.log"));
    EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "Notiz");
    generalLog = before;
}

TEST_F(Restore, ADatabaseLinkOfAnotherAccountIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the link to a second account";
    const passwd* account = ::getpwnam("kivra-test");
    const uid_t foreign = account ? account->pw_uid : 65534;
    // Whoever may write into the data folder put a link in the database's place, to a database
    // of the user's outside it.
    closeAllDatabases();
    const QString elsewhere = QFileInfo(data).absolutePath() + "/Echt";
    const QString real = elsewhere + "/kartei.mdb";
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::rename(mainDBPath, real));
    ASSERT_TRUE(QFile::link(real, mainDBPath));
    ASSERT_TRUE(callHook(hooks().openDatabases, "openDatabases", false));
    const QString bak = backUpDataFolder();
    addJob(7, "später angelegt");
    ASSERT_EQ(::lchown(QFile::encodeName(mainDBPath).constData(), foreign, foreign), 0);

    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(7);
    comBackupRestore(bak);

    ASSERT_TRUE(globalDatabase);
    EXPECT_EQ(jobs(), 2);
    EXPECT_EQ(QFileInfo(mainDBPath).symLinkTarget(), real);
    EXPECT_EQ(hiddenBelow(elsewhere), QStringList());
    EXPECT_FALSE(log.generalContaining("gehört einem anderen Benutzer").isEmpty())
        << log.general().join("\n").toStdString();
}

TEST_F(Restore, ARelativeDatabaseLinkBehindAFolderLinkIsFollowedAsTheSystemDoes) {
    // kivra.mdb -> Zwischen/kartei.mdb, Zwischen -> Anders/Tief, there kartei.mdb ->
    // ../Echt/kartei.mdb: the ".." leaves Anders/Tief, not the data folder.
    closeAllDatabases();
    const QString parent = QFileInfo(data).absolutePath();
    const QString real = parent + "/Anders/Echt/kartei.mdb";
    QDir().mkpath(parent + "/Anders/Tief");
    QDir().mkpath(parent + "/Anders/Echt");
    ASSERT_TRUE(QFile::rename(mainDBPath, real));
    ASSERT_TRUE(QFile::link(parent + "/Anders/Tief", data + "/Zwischen"));
    ASSERT_TRUE(QFile::link("../Echt/kartei.mdb", parent + "/Anders/Tief/kartei.mdb"));
    ASSERT_TRUE(QFile::link("Zwischen/kartei.mdb", mainDBPath));
    ASSERT_TRUE(callHook(hooks().openDatabases, "openDatabases", false));
    const QString bak = backUpDataFolder();
    addJob(7, "später angelegt");

    test::LogCapture log(test::LogCapture::GeneralOnly);
    log.clear();
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(1);
    comBackupRestore(bak);

    ASSERT_TRUE(globalDatabase);
    EXPECT_EQ(jobs(), 1) << answers.texts().join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(data + "/Echt"));
    EXPECT_TRUE(QFileInfo(mainDBPath).isSymLink());
    // The backup read the database once more through the folder link; that name of it stays a
    // link to the database, which came back under its own name.
    EXPECT_TRUE(QFileInfo(parent + "/Anders/Tief/kartei.mdb").isSymLink());
    EXPECT_EQ(log.generalContaining("ist die Datenbank unter einem anderen Namen").size(), 1)
        << log.general().join("\n").toStdString();
    EXPECT_TRUE(answers.texts().last().startsWith("Die Daten-Wiederherstellung wurde erfolgreich"))
        << answers.texts().join('|').toStdString();
    // The box names the file it left out, and why.
    EXPECT_TRUE(answers.texts().last().contains("Nicht wiederhergestellt wurde die Datei '" + data +
                                                "/Zwischen/kartei.mdb': Sie ist die Datenbank '" +
                                                mainDBPath + "' unter einem anderen Namen"))
        << answers.texts().last().toStdString();
}

// A set of the data folder, which now lies under another path (a stick back under another mount
// point, the folder moved): the restore asks whether the open data folder of the same name is the
// same data, and restores into it; the old path is not made anew.
TEST_F(Restore, ASetOfTheDataFolderUnderItsOldPathIsRestoredIntoTheOpenOneOnRequest) {
    // The data folder on a stick; the set names it by its path, as one made before the folder had
    // a placeholder.
    const QString stick = QFileInfo(data).absolutePath() + "/STICK";
    const QString old = stick + "/Kartei";
    openOtherFolder(old);
    put(old + "/notiz.txt", "Notiz");
    addJob(1, "Kartei sichern");
    addSet(10, 1, "Kartei", old, "*.*", backup, true, true, true);
    {
        test::ScriptedAnswerer answers;
        ASSERT_TRUE(comBackupRunJob(1, "Kartei sichern"));
    }
    const QString bak = backup + "/Backup20261213_110751.bak";
    put(old + "/notiz.txt", "Notiz, später geändert");
    addJob(7, "später angelegt");
    // The stick back under another mount point.
    closeAllDatabases();
    const QString moved = stick + "1/Kartei";
    ASSERT_TRUE(QDir().rename(stick, stick + "1"));
    kivra::dataFolder = moved + "/";
    mainDBPath = moved + "/kivra.mdb";
    ASSERT_EQ(comDBMOpenDatabase(globalDatabase, mainDBPath, false), "opened");
    mandantDatabase = globalDatabase;

    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(6).answer(1);
    comBackupRestore(bak);
    const QStringList said = answers.texts();
    ASSERT_GE(said.size(), 2);
    EXPECT_TRUE(
        said[said.size() - 2].startsWith("Der Ordner '" + old +
                                         "', aus dem der Datensicherungssatz stammt, ist nicht vorhanden. "
                                         "Der geöffnete Datenordner '" +
                                         moved + "' trägt denselben Namen"))
        << said.join('|').toStdString();
    EXPECT_TRUE(said.last().startsWith("Die Daten-Wiederherstellung wurde erfolgreich"))
        << said.join('|').toStdString();
    ASSERT_TRUE(globalDatabase);
    EXPECT_EQ(jobs(), 1);
    EXPECT_EQ(test::readFileBytes(moved + "/notiz.txt"), "Notiz");
    EXPECT_FALSE(QFileInfo::exists(stick));
}

// A set's source replaced by a link to a private folder of the user's: the restore writes
// through it only when the link is the user's own, as the backup read through it; another
// account's link there asks nothing about the files behind it and changes none of them. Each
// kind of set alike.
TEST_F(Restore, ALinkAtTheTopOfASetsSourceIsFollowedOnlyWhenItIsTheUsers) {
    const passwd* account = ::getpwnam("kivra-test");
    const uid_t foreign = account ? account->pw_uid : 65534;
    const QString privat = QFileInfo(data).absolutePath() + "/Privat";
    const QString src = QDir::cleanPath(data + "/Dokumente");
    const QString from = backup + "/Oben";
    for (const uid_t owner : {::geteuid(), foreign}) {
        for (const bool zip : {true, false}) {
            const bool own = owner == ::geteuid();
            SCOPED_TRACE(std::string(own ? "the user's own link" : "another account's link") +
                         (zip ? ", zip" : ", copy"));
            if (!own && ::geteuid() != 0) continue; // another account's link is made as root
            QFile::remove(src);
            QDir(privat).removeRecursively();
            QDir(from).removeRecursively();
            put(privat + "/brief.txt", "privater Brief");
            ASSERT_EQ(::chmod(QFile::encodeName(privat).constData(), 0700), 0);
            ASSERT_TRUE(QFile::link(privat, src));
            if (!own) ASSERT_EQ(::lchown(QFile::encodeName(src).constData(), owner, owner), 0);
            QByteArray bak = "[BackupDate]13.12.2026\r\n[BackupJob]Dokumente\r\n[Step]Dokumente\r\n[Source]" +
                             src.toUtf8() + "\r\n[Target]" + from.toUtf8() + "\r\n";
            if (zip) {
                QDir().mkpath(from);
                int code = 0;
                zip_t* za = zip_open(QFile::encodeName(from + "/dok.zip").constData(), ZIP_CREATE, &code);
                ASSERT_NE(za, nullptr);
                ASSERT_GE(zip_file_add(za, "brief.txt", zip_source_buffer(za, "aus der Sicherung", 17, 0), 0),
                          0);
                ASSERT_EQ(zip_close(za), 0);
                bak += "[zipFile]dok.zip\r\n";
            } else {
                put(from + "/brief.txt", "aus der Sicherung");
                bak += "[Files]*.*\r\nbrief.txt\r\n";
            }
            test::writeFileBytes(backup + "/Oben.bak", bak);
            test::LogCapture log(test::LogCapture::GeneralOnly);
            log.clear();
            test::ScriptedAnswerer answers;
            if (zip) answers.then([](QDialog* d) { return pickOption(d, 2); });
            if (!zip && own) answers.answer(6);
            answers.answer(own ? 1 : 7);
            comBackupRestore(backup + "/Oben.bak");

            ASSERT_EQ(answers.pending(), 0) << answers.texts().join('|').toStdString();
            EXPECT_EQ(test::readFileBytes(privat + "/brief.txt"),
                      own ? "aus der Sicherung" : "privater Brief");
            EXPECT_TRUE(
                answers.texts().last().startsWith(own ? "Die Daten-Wiederherstellung wurde erfolgreich"
                                                      : "Die Daten-Wiederherstellung ist unvollständig"))
                << answers.texts().join('|').toStdString();
            for (const QString& text : answers.texts())
                EXPECT_FALSE(text.contains("existierende Datei") && !own) << text.toStdString();
            EXPECT_EQ(
                log.generalContaining("Im Ordner '" + src + "' kann nicht wiederhergestellt werden!").size(),
                own ? 0 : 1)
                << log.general().join("\n").toStdString();
            EXPECT_EQ(hiddenBelow(privat), QStringList());
            EXPECT_EQ(QFileInfo(src).symLinkTarget(), privat);
            ASSERT_TRUE(globalDatabase);
        }
    }
    QFile::remove(src);
}

// What stands in the way of some of an archive's files: the rest comes back, and the end of the
// restore names what did not instead of calling it a success.
// A restore whose files can be neither all put in place nor all put back (the folder of the files
// it replaced taken away midway) is never told as one that restored nothing: some files are the
// backup's already. The box names the staging folder by its name, and the next start finishes
// the restore.
TEST_F(Restore, ARestoreLeftPartlyDoneIsNeverToldAsNoneRestored) {
    const QString bak = backUpDataFolder();
    put(data + "/notiz.txt", "geändert");
    put(data + "/Briefe/brief.doc", "geändert");
    QString alt;
    int renames = 0;
    setRestoreMoveWatch([&](const QByteArray&, const QByteArray&) {
        if (++renames != 3) return;
        const QStringList staging = QDir(data).entryList({".kivra-wiederherstellung*"},
                                                         QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        ASSERT_EQ(staging.size(), 1);
        alt = data + "/" + staging.first() + "/alt";
        ASSERT_TRUE(QDir().rename(alt, alt + "-weg"));
    });
    QStringList texts;
    {
        test::ScriptedAnswerer answers;
        answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(1).answer(1);
        comBackupRestore(bak);
        texts = answers.texts();
    }
    setRestoreMoveWatch({});
    ASSERT_FALSE(alt.isEmpty());
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().startsWith("Die Daten-Wiederherstellung ist NICHT abgeschlossen"))
        << texts.last().toStdString();
    EXPECT_TRUE(texts.last().contains("'" + QFileInfo(alt).absolutePath() + "'"))
        << texts.last().toStdString();
    EXPECT_TRUE(texts.last().contains("Der nächste Start des Programms")) << texts.last().toStdString();
    ASSERT_TRUE(QDir().rename(alt + "-weg", alt));
    closeAllDatabases();
    EXPECT_EQ(comBackupRecoverRestore(data), RestoreRecovery::Finished);
    EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "Notiz");
    EXPECT_EQ(test::readFileBytes(data + "/Briefe/brief.doc"), "Brief");
    EXPECT_EQ(hiddenBelow(data), QStringList());
}

TEST_F(Restore, WhatStoodInTheWayIsNamedAndNeverToldAsASuccess) {
    QDir().mkpath(backup);
    const QByteArray damaged(64, 'B');
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(backup + "/b.zip").constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    const std::pair<const char*, QByteArray> entries[] = {
        {"Bilder/a.jpg", QByteArray(64, 'A')}, {"Bilder/b.jpg", damaged}, {"notiz.txt", "gesichert"}};
    for (const auto& [name, bytes] : entries) {
        const zip_int64_t at =
            zip_file_add(za, name, zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0),
                         ZIP_FL_ENC_UTF_8);
        // Stored as they are, so that a byte of one can be spoilt where it lies.
        zip_set_file_compression(za, zip_uint64_t(at), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(za), 0);
    const QByteArray whole = test::readFileBytes(backup + "/b.zip");
    QByteArray spoilt = whole;
    spoilt[spoilt.indexOf(damaged) + 10] = 'X';
    test::writeFileBytes(backup + "/K.bak", "[BackupDate]13.12.2026\r\n[BackupJob]Bilder\r\n[Step]Bilder\r\n"
                                            "[Source][Kartei]\r\n[Target]" +
                                                backup.toUtf8() + "\r\n[zipFile]b.zip\r\n");
    const QString elsewhere = QFileInfo(data).absolutePath() + "/Woanders";
    // A folder of the user's on another file system, where a link of his may lead as well.
    const QString onOther = "/dev/shm/kivra-test-" + QString::number(::getpid()) + "/Woanders";
    struct stat here {
    }, there{};
    const bool otherSystem = ::stat(QFile::encodeName(data).constData(), &here) == 0 &&
                             ::stat("/dev/shm", &there) == 0 && here.st_dev != there.st_dev;
    const passwd* account = ::getpwnam("kivra-test");
    const uid_t foreign = account ? account->pw_uid : 65534;
    const QString a = data + "/Bilder/a.jpg", b = data + "/Bilder/b.jpg";
    const auto unfinished = [&](int restored, const QStringList& names) {
        return "Die Daten-Wiederherstellung ist unvollständig: " + QString::number(restored) +
               (restored == 1 ? " Datei wurde" : " Dateien wurden") +
               " wiederhergestellt, folgende NICHT:\r\n\r\n" + names.join("\r\n") +
               "\r\n\r\nSoll die Logdatei angezeigt werden?";
    };
    const auto linkTo = [&](const QString& folder, uid_t linkOwner, uid_t folderOwner) {
        QDir().mkpath(folder);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        ASSERT_TRUE(QFile::link(folder, data + "/Bilder"));
        if (linkOwner != ::geteuid())
            ASSERT_EQ(::lchown(QFile::encodeName(data + "/Bilder").constData(), linkOwner, linkOwner), 0);
        if (folderOwner != ::geteuid())
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), folderOwner, folderOwner), 0);
    };
    const QString success =
        "Die Daten-Wiederherstellung wurde erfolgreich durchgeführt! (3 Dateien wiederhergestellt)";
    struct Case {
        const char* what;
        bool needsRoot; // another account's link or folder is made as root
        std::function<void()> inTheWay;
        QString box;
        QStringList back;  // the files that came back
        QString linkedTo;  // the folder the pictures' link leads to
        bool landedBehind; // the pictures came back into that folder
    };
    const QList<Case> cases = {
        {"nothing", false, [] {}, success, {a, b, data + "/notiz.txt"}, QString(), false},
        // The backup read the pictures through the user's link: they come back there.
        {"the pictures' folder is the user's own link to his folder",
         false,
         [&] { linkTo(elsewhere, ::geteuid(), ::geteuid()); },
         success,
         {a, b, data + "/notiz.txt"},
         elsewhere,
         true},
        {"the user's own link to his folder on another file system",
         false,
         [&] { linkTo(onOther, ::geteuid(), ::geteuid()); },
         success,
         {a, b, data + "/notiz.txt"},
         onOther,
         true},
        {"another account's link to the user's folder",
         true,
         [&] { linkTo(elsewhere, foreign, ::geteuid()); },
         unfinished(1, {a, b}),
         {data + "/notiz.txt"},
         elsewhere,
         false},
        {"the user's own link to another account's folder",
         true,
         [&] { linkTo(elsewhere, ::geteuid(), foreign); },
         unfinished(1, {a, b}),
         {data + "/notiz.txt"},
         elsewhere,
         false},
        {"a damaged entry",
         false,
         [&] { test::writeFileBytes(backup + "/b.zip", spoilt); },
         unfinished(2, {b}),
         {a, data + "/notiz.txt"},
         QString(),
         false},
        {"a file where the folder goes",
         false,
         [&] { put(data + "/Bilder", "eine Datei"); },
         unfinished(1, {a, b}),
         {data + "/notiz.txt"},
         QString(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            std::fprintf(stderr, "übersprungen (nur root legt Dateien eines anderen Kontos an): %s\n",
                         c.what);
            continue;
        }
        if (c.linkedTo == onOther && !otherSystem) {
            std::fprintf(stderr, "übersprungen (/dev/shm liegt auf demselben Dateisystem): %s\n", c.what);
            continue;
        }
        QFile::remove(data + "/Bilder");
        QDir(data + "/Bilder").removeRecursively();
        QDir(elsewhere).removeRecursively();
        QDir(QFileInfo(onOther).absolutePath()).removeRecursively();
        put(data + "/notiz.txt", "vorher");
        test::writeFileBytes(backup + "/b.zip", whole);
        c.inTheWay();
        test::LogCapture log(test::LogCapture::GeneralOnly);
        log.clear();
        test::ScriptedAnswerer answers;
        answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(c.box.endsWith("werden?") ? 7 : 1);
        comBackupRestore(backup + "/K.bak");
        EXPECT_EQ(answers.texts().value(1), c.box);
        for (const auto& [name, bytes] : entries) {
            const QString file = data + "/" + name;
            EXPECT_EQ(test::readFileBytes(file) == bytes, c.back.contains(file)) << file.toStdString();
        }
        if (!c.linkedTo.isEmpty()) {
            // The link stays a link; behind it, the pictures or nothing, and no bookkeeping.
            EXPECT_EQ(QFileInfo(data + "/Bilder").symLinkTarget(), c.linkedTo);
            EXPECT_EQ(QDir(c.linkedTo).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      c.landedBehind ? QStringList({"a.jpg", "b.jpg"}) : QStringList());
            if (!c.landedBehind)
                EXPECT_EQ(log.generalContaining("An seiner Stelle steht eine Datei, ein Ordner oder eine "
                                                "Verknüpfung ('" +
                                                data + "/Bilder')")
                              .size(),
                          2)
                    << log.general().join("\n").toStdString();
        }
        if (QFileInfo(data + "/Bilder").isFile()) {
            EXPECT_EQ(test::readFileBytes(data + "/Bilder"), "eine Datei");
        }
        EXPECT_EQ(hiddenBelow(data), QStringList());
        ASSERT_TRUE(globalDatabase);
    }
    QFile::remove(data + "/Bilder");
    QDir(QFileInfo(onOther).absolutePath()).removeRecursively();
}

// Escape stops the restore as one command, whichever of its helpers takes the turn that sees it:
// while the files are only staged, the restore stops, says so, and the data stay as they were;
// once they go into place, the Escape is told at once that the restore can no longer be
// stopped, and the restore ends whole, its last word saying what happened.
TEST_F(Restore, EscapeStopsTheRestoreWhileStagedAndIsToldTooLateOnceFilesGoIntoPlace) {
    for (int i = 0; i < 2000; ++i)
        put(data + QStringLiteral("/Viele/%1.txt").arg(i), "alt");
    const QString bak = backUpDataFolder();
    auto* status = main->findChild<QLabel*>(QStringLiteral("StatusText"));
    ASSERT_TRUE(status);
    enum When { WhileStaging, WhilePlacing };
    for (const When when : {WhileStaging, WhilePlacing}) {
        SCOPED_TRACE(when == WhileStaging ? "while staging" : "while placing");
        put(data + "/Briefe/brief.doc", "geändert");
        QFile::remove(data + "/notiz.txt");
        addJob(7, "später angelegt");
        status->clear();
        SteppedTickSource ticks(1000);
        QLineEdit behind;
        behind.show();
        const auto escape = [&] {
            ticks.advance(comBusyCancelScope::escapeAfterMs + 1);
            QCoreApplication::postEvent(&behind,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        };
        // While staging: the key comes as the step begins. While placing: once the last step is
        // staged, so that the first turn to see it is one of the moves into place.
        QLineEdit setNumber;
        QObject::connect(&setNumber, &QLineEdit::textChanged, [&](const QString& number) {
            if (when == WhileStaging && number == "1") escape();
        });
        QProgressBar bar;
        QObject::connect(&bar, &QProgressBar::valueChanged, [&](int value) {
            if (when == WhilePlacing && value > 0 && value == bar.maximum()) escape();
        });
        QStringList said;
        comTurnByClock::stepWatch() = [&](int) {
            if (!status->text().isEmpty()) said.append(status->text());
        };
        test::LogCapture log(test::LogCapture::GeneralOnly);
        test::ScriptedAnswerer answers;
        answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(1);
        comBackupRestore(bak, &bar, {}, &setNumber);
        comTurnByClock::stepWatch() = nullptr;

        ASSERT_EQ(answers.seen().size(), 2) << answers.texts().join('|').toStdString();
        ASSERT_TRUE(globalDatabase);
        EXPECT_EQ(leftovers(data), QStringList());
        EXPECT_FALSE(QFileInfo::exists(data + "/" + restoreStagingName()));
        if (when == WhileStaging) {
            EXPECT_EQ(answers.texts().last(), "Die Daten-Wiederherstellung wurde abgebrochen. Es wurde keine "
                                              "Datei ersetzt: Die Daten sind unverändert.");
            EXPECT_EQ(
                log.generalContaining("===== Die Datenwiederherstellung wurde abgebrochen. =====").size(), 1);
            EXPECT_EQ(status->text(), "Der Befehl wurde abgebrochen.");
            EXPECT_EQ(jobs(), 2);
            EXPECT_EQ(test::readFileBytes(data + "/Briefe/brief.doc"), "geändert");
            EXPECT_FALSE(QFileInfo::exists(data + "/notiz.txt"));
        } else {
            EXPECT_TRUE(said.contains("Der Befehl kann nicht mehr abgebrochen werden."))
                << said.join('|').toStdString();
            EXPECT_TRUE(answers.texts().last().startsWith(
                "Der Abbruch kam zu spät: Die Dateien wurden bereits ersetzt.\r\nDie Daten-Wiederherstellung "
                "wurde erfolgreich durchgeführt! ("))
                << answers.texts().last().toStdString();
            EXPECT_NE(status->text(), "Der Befehl wurde abgebrochen.");
            EXPECT_EQ(jobs(), 1);
            EXPECT_EQ(test::readFileBytes(data + "/Briefe/brief.doc"), "Brief");
            EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "Notiz");
        }
        EXPECT_EQ(test::readFileBytes(data + "/Viele/1999.txt"), "alt");
    }
}

// A copied file of a copy set is staged beside the window: a big one gives the window its turns,
// and an Escape then drops it with everything staged, the data as they were.
TEST_F(Restore, EscapeWhileABigCopiedFileIsStagedLeavesTheDataAsTheyWere) {
    const QString from = backup + "/Kopie";
    put(from + "/m.bin", QByteArray(1 << 20, 'n'));
    put(data + "/m.bin", "alt");
    test::writeFileBytes(backup + "/K.bak", "[BackupDate]13.12.2026\r\n[BackupJob]Kopie\r\n[Step]Kopie\r\n"
                                            "[Source][Kartei]\r\n[Target]" +
                                                from.toUtf8() + "\r\n[Files]*.*\r\nm.bin\r\n");
    // Sixteen chunks, each taking a while on the copy's thread: the copy outlasts several turns.
    FileCopyChunks& chunks = fileCopyChunks();
    const FileCopyChunks before = chunks;
    chunks.bytes = 64 << 10;
    // However late the window's turns come, the copy waits before its last chunk until the
    // Escape has reached it.
    test::RunningWork copying;
    int chunk = 0;
    chunks.passed = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (++chunk == 15) copying.holdUntilStopped();
    };
    SteppedTickSource ticks(1000);
    QLineEdit behind;
    behind.show();
    // Escape at the third turn the window has while the file grows under its hidden name.
    QTimer watch;
    int turnsDuringTheCopy = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!leftovers(data).filter(".m.bin.kivtmp-").isEmpty() && ++turnsDuringTheCopy == 3) {
            ticks.advance(comBusyCancelScope::escapeAfterMs + 1);
            QTest::keyClick(&behind, Qt::Key_Escape);
        }
    });
    watch.start(0);
    test::ScriptedAnswerer answers;
    answers.answer(6).answer(1);
    test::TurnLedger ledger;
    comBackupRestore(backup + "/K.bak");
    chunks = before;

    EXPECT_GE(turnsDuringTheCopy, 3);
    EXPECT_EQ(ledger.runsWithoutTurns(), 0);
    EXPECT_TRUE(std::any_of(ledger.runs().begin(), ledger.runs().end(),
                            [](const WorkerRunSteps& run) { return run.waits >= 3; }));
    EXPECT_EQ(answers.texts().last(), "Die Daten-Wiederherstellung wurde abgebrochen. Es wurde keine "
                                      "Datei ersetzt: Die Daten sind unverändert.");
    EXPECT_EQ(test::readFileBytes(data + "/m.bin"), "alt");
    EXPECT_EQ(leftovers(data), QStringList());
}

// A restore over files the user shut others out of keeps them shut out: the restored file takes the
// old file's access list (read with getfacl), and a file new in a folder with a default access list
// gets what a plain create there gives.
TEST_F(Restore, ARestoredFileKeepsTheAccessListTheUserGaveTheOldOne) {
    const QString missing = test::accessListsMissing(data);
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    // Backed up readable for the group: the list the user gives since lets in no more than that.
    ASSERT_EQ(::chmod(QFile::encodeName(mainDBPath).constData(), 0640), 0);
    const QString letter = data + "/Briefe/brief.doc";
    // Backed up with the modes a user under umask 022 has, whatever the umask of the run.
    for (const QString& file : {letter, data + "/notiz.txt"})
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    const QString bak = backUpDataFolder();
    put(letter, "geändert");
    ASSERT_TRUE(test::setfacl({"-m", "u:1002:---,u:1003:r", letter}));
    ASSERT_TRUE(test::setfacl({"-m", "u:1002:---,u:1003:r", mainDBPath}));
    const QString letterList = test::getfacl(letter);
    const QString dbList = test::getfacl(mainDBPath);
    QFile::remove(data + "/notiz.txt");
    ASSERT_TRUE(test::setfacl({"-d", "-m", "u:1002:r", data}));
    const QString plain = test::plainCreateList(data, 0644);

    restoreOverwritingAll(bak);
    EXPECT_EQ(test::readFileBytes(letter), "Brief");
    EXPECT_EQ(test::getfacl(letter), letterList);
    EXPECT_EQ(test::getfacl(mainDBPath), dbList);
    EXPECT_EQ(test::getfacl(data + "/notiz.txt"), plain);
    test::setfacl({"-k", data});
}

namespace {

// Answers a restore's modals as a user of a family folder does: every file overwritten, yes to
// each question whether he trusts the family with a file (asked again for each file the restore
// put in place), no to the offer of the log. The texts of the boxes other than those questions.
class FamilyRestoreAnswers {
public:
    // trusts: the answer to the question whether the user trusts a folder or a file.
    // overwrites: yes to a copy step's question whether a file is overwritten.
    explicit FamilyRestoreAnswers(bool trusts = true, bool overwrites = false) {
        setModalAnswerer([this, trusts, overwrites](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (overwrites && box && box->text().contains("überschrieben werden?") &&
                box->button(QMessageBox::Yes)) {
                box->button(QMessageBox::Yes)->click();
                return 6;
            }
            if (!box) return pickOption(dialog, 2);
            const bool trust = box->text().contains("Vertrauen Sie");
            if (trust)
                trustQuestions.append(box->text());
            else
                boxes.append(box->text());
            const QMessageBox::StandardButton which = trust && trusts                ? QMessageBox::Yes
                                                      : trust                        ? QMessageBox::No
                                                      : box->button(QMessageBox::No) ? QMessageBox::No
                                                                                     : QMessageBox::Ok;
            QAbstractButton* button = box->button(which);
            if (!button) return static_cast<int>(QDialog::Rejected);
            button->click();
            return which == QMessageBox::Yes ? 6 : which == QMessageBox::No ? 7 : 1;
        });
    }
    ~FamilyRestoreAnswers() { test::installFailingAnswerer(); }
    FamilyRestoreAnswers(const FamilyRestoreAnswers&) = delete;
    FamilyRestoreAnswers& operator=(const FamilyRestoreAnswers&) = delete;
    QString last() const { return boxes.isEmpty() ? QString() : boxes.last(); }

    QStringList boxes;
    QStringList trustQuestions;
};

// While it lives, the backup folder and the files in it are the acting member's, on a way he may
// walk: the test's folders above it are opened for passing through, and closed again when it goes.
class BackupHandedToMember {
public:
    explicit BackupHandedToMember(const QString& folder) {
        for (QString up = QFileInfo(folder).absolutePath(); up != "/tmp" && up.size() > 1;
             up = QFileInfo(up).absolutePath()) {
            struct stat st {};
            const QByteArray name = QFile::encodeName(up);
            if (::stat(name.constData(), &st) != 0) return;
            m_opened.append({name, st.st_mode & 07777});
            if (::chmod(name.constData(), (st.st_mode & 07777) | 0111) != 0) return;
        }
        const QStringList own = QDir(folder).entryList(QDir::Files) << QString();
        for (const QString& name : own)
            if (::chown(QFile::encodeName(folder + "/" + name).constData(), test::kActingMember,
                        test::kActingMember) != 0)
                return;
        m_made = true;
    }
    ~BackupHandedToMember() {
        for (const auto& [name, mode] : m_opened)
            ::chmod(name.constData(), mode);
    }
    BackupHandedToMember(const BackupHandedToMember&) = delete;
    BackupHandedToMember& operator=(const BackupHandedToMember&) = delete;
    bool made() const { return m_made; }

private:
    QList<std::pair<QByteArray, mode_t>> m_opened;
    bool m_made = false;
};

} // namespace

QString Restore::openFamilyFolder(const QString& base) {
    const QString family = base + "/Kartei";
    const QByteArray folder = QFile::encodeName(family);
    EXPECT_EQ(::mkdir(folder.constData(), 0700), 0);
    EXPECT_EQ(::chown(folder.constData(), ::geteuid(), test::kFamilyGroup), 0);
    EXPECT_EQ(::chmod(folder.constData(), 02770), 0);
    {
        FamilyRestoreAnswers trust;
        EXPECT_TRUE(comFolderTrust(family));
    }
    openOtherFolder(family);
    addJob(1, "Kartei sichern");
    put(family + "/Briefe/brief.doc", "Brief");
    for (const QString& name : {family + "/Briefe/brief.doc", mainDBPath})
        EXPECT_EQ(::chmod(QFile::encodeName(name).constData(), 0660), 0);
    return family;
}

// A restore gives each file what the backup holds, no more than the user's file it replaces had
// and never less than both hold, whatever the umask takes from new files; a replaced file of
// another member of the family passes its mode and group on alike. In a private folder and in a
// family folder (setgid, with and without the sticky bit), under each umask a user may keep: read
// back with stat, and by the other member opening the database for a change (the sqlite3 shell
// as that account). A file with nothing to replace gets what a new file gets; where that gives
// the family less than the backup, the box names the file and why.
TEST_F(Restore, ARestoreGivesBackWhatTheBackupHoldsAndTheFamilyKeepsItsDatabase) {
    if (::geteuid() != 0) GTEST_SKIP() << "a family of two accounts needs root";
    const test::SharedTempFolder base("kivra-familie", 0755);
    ASSERT_TRUE(base.made());
    // The backup holds both files as the family's: -rw-rw----.
    const QString family = openFamilyFolder(base.path());
    ASSERT_FALSE(HasFailure());
    const QByteArray folder = QFile::encodeName(family);
    const QString letter = family + "/Briefe/brief.doc";
    const QByteArray letterName = QFile::encodeName(letter), dbName = QFile::encodeName(mainDBPath);
    addSet(10, 1, "Kartei", "[Kartei]", "*.*", backup, true, true, true);
    {
        FamilyRestoreAnswers answers;
        ASSERT_TRUE(comBackupRunJob(1, "Kartei sichern"));
    }
    const QString bak = backup + "/Backup20261213_110751.bak";

    enum Replaced { Same, OwnNarrower, None };
    const struct {
        const char* what;
        mode_t folderMode; // 0700: the user's own folder
        bool byMember;     // the files replaced are the other member's
        Replaced replaced;
    } rows[] = {
        {"private folder", 0700, false, Same},
        {"family folder", 02770, false, Same},
        {"family folder, the other member's files", 02770, true, Same},
        {"sticky family folder, the other member's files", 03770, true, Same},
        {"family folder, the user's letter kept to himself", 02770, false, OwnNarrower},
        {"family folder, no letter to replace", 02770, false, None},
    };
    for (const auto& row : rows) {
        for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(007), mode_t(077)}) {
            SCOPED_TRACE(
                QStringLiteral("%1, umask %2").arg(row.what).arg(mask, 3, 8, QChar('0')).toStdString());
            ASSERT_EQ(::chmod(folder.constData(), row.folderMode), 0);
            const gid_t group = row.folderMode == 0700 ? ::getegid() : test::kFamilyGroup;
            const uid_t owner = row.byMember ? test::kGroupMember : ::geteuid();
            put(letter, "geändert");
            if (row.replaced == None) QFile::remove(letter);
            for (const QByteArray& name : {letterName, dbName}) {
                if (!QFile::exists(QFile::decodeName(name))) continue;
                ASSERT_EQ(::chown(name.constData(), owner, group), 0);
                ASSERT_EQ(::chmod(name.constData(),
                                  row.replaced == OwnNarrower && name == letterName ? 0600 : 0660),
                          0);
            }
            const mode_t before = kivra::setUserFileMask(mask);
            QString box;
            {
                FamilyRestoreAnswers answers;
                comBackupRestore(bak);
                box = answers.last();
            }
            kivra::setUserFileMask(before);
            EXPECT_TRUE(
                box.startsWith("Die Daten-Wiederherstellung wurde erfolgreich durchgeführt! (2 Dateien "
                               "wiederhergestellt)"))
                << box.toStdString();
            EXPECT_EQ(test::readFileBytes(letter), "Brief");

            mode_t letterMode = 0660;
            QString why;
            if (row.replaced == OwnNarrower) {
                letterMode = 0600;
            } else if (row.replaced == None && (0660 & mask) != 0) {
                letterMode = 0660 & ~mask;
                why = QStringLiteral("'%1': %2 statt rw-rw---- (so viel erhalten neue Dateien bei Ihrer "
                                     "Dateimaske (umask) %3)")
                          .arg(letter, mask == 022 ? "rw-r-----" : "rw-------")
                          .arg(mask, 4, 8, QChar('0'));
            }
            for (const auto& [name, mode] :
                 {std::pair{dbName, mode_t(0660)}, std::pair{letterName, letterMode}}) {
                struct stat st {};
                ASSERT_EQ(::stat(name.constData(), &st), 0) << name.constData();
                EXPECT_EQ(st.st_mode & 07777, mode) << name.constData();
                EXPECT_EQ(st.st_gid, group) << name.constData();
            }
            if (why.isEmpty())
                EXPECT_FALSE(box.contains("Mit weniger Rechten")) << box.toStdString();
            else
                EXPECT_TRUE(
                    box.contains("Mit weniger Rechten als in der Sicherung wiederhergestellt:\r\n" + why))
                    << box.toStdString();
            if (row.folderMode != 0700) EXPECT_TRUE(test::memberMayWriteDatabase(mainDBPath));
        }
    }
    ::chmod(folder.constData(), 0700);
}

// A backup copied (not packed) onto an exFAT stick, where every file shows 0755, restored into a
// family folder on a disk: the stick's mode is none the backup holds, so the family's database
// and letter, the user's own or the other member's, come back 0660 in the family's group under
// every umask, and the other member changes the database; a letter with nothing to replace gets
// what a new file gets, no execute bit, and the box says nothing of fewer rights.
TEST_F(Restore, ACopyOnAStickGivesTheFamilyBackItsFilesAsTheyWere) {
    if (::geteuid() != 0) GTEST_SKIP() << "a family of two accounts needs root";
    test::StickMount stick(test::StickMount::ExfatStick);
    if (!stick.available()) GTEST_SKIP() << stick.skipReason().toStdString();
    const test::SharedTempFolder base("kivra-stickfamilie", 0755);
    ASSERT_TRUE(base.made());
    const QString family = openFamilyFolder(base.path());
    ASSERT_FALSE(HasFailure());
    const QByteArray folder = QFile::encodeName(family);
    const QString onStick = stick.path() + "/Sicherung";
    ASSERT_TRUE(QDir().mkpath(onStick));
    {
        FamilyRestoreAnswers trust;
        ASSERT_TRUE(comFolderTrust(onStick));
    }
    const QString letter = family + "/Briefe/brief.doc";
    const QByteArray letterName = QFile::encodeName(letter), dbName = QFile::encodeName(mainDBPath);
    addSet(10, 1, "Kartei", "[Kartei]", "*.*", onStick, false, true, true);
    {
        FamilyRestoreAnswers answers;
        ASSERT_TRUE(comBackupRunJob(1, "Kartei sichern"));
    }
    // The set file of the copy: one step for each folder.
    test::writeFileBytes(onStick + "/Kopie.bak",
                         "[BackupDate]13.12.2026\r\n[BackupJob]Kartei sichern\r\n[Step]Kartei\r\n[Source]" +
                             family.toUtf8() + "\r\n[Target]" + onStick.toUtf8() +
                             "\r\n[Files]*.*\r\nkivra.mdb\r\n[Step]Briefe\r\n[Source]" + family.toUtf8() +
                             "/Briefe\r\n[Target]" + onStick.toUtf8() +
                             "/Briefe\r\n[Files]*.*\r\nbrief.doc\r\n");
    enum Replaced { Own, Members, NoLetter };
    for (const Replaced replaced : {Own, Members, NoLetter}) {
        for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(007), mode_t(077)}) {
            SCOPED_TRACE(QStringLiteral("%1, umask %2")
                             .arg(replaced == Own       ? "the user's files"
                                  : replaced == Members ? "the other member's files"
                                                        : "no letter to replace")
                             .arg(mask, 3, 8, QChar('0'))
                             .toStdString());
            put(letter, "geändert");
            if (replaced == NoLetter) QFile::remove(letter);
            for (const QByteArray& name : {letterName, dbName}) {
                if (!QFile::exists(QFile::decodeName(name))) continue;
                ASSERT_EQ(::chown(name.constData(), replaced == Members ? test::kGroupMember : ::geteuid(),
                                  test::kFamilyGroup),
                          0);
                ASSERT_EQ(::chmod(name.constData(), 0660), 0);
            }
            const mode_t before = kivra::setUserFileMask(mask);
            QString box;
            {
                FamilyRestoreAnswers answers(true, true);
                comBackupRestore(onStick + "/Kopie.bak");
                box = answers.last();
            }
            kivra::setUserFileMask(before);
            EXPECT_TRUE(box.startsWith("Die Daten-Wiederherstellung wurde erfolgreich durchgeführt!"))
                << box.toStdString();
            EXPECT_FALSE(box.contains("Mit weniger Rechten")) << box.toStdString();
            EXPECT_EQ(test::readFileBytes(letter), "Brief");
            for (const auto& [name, mode] :
                 {std::pair{dbName, mode_t(0660)},
                  std::pair{letterName, replaced == NoLetter ? mode_t(0666 & ~mask) : mode_t(0660)}}) {
                struct stat st {};
                ASSERT_EQ(::stat(name.constData(), &st), 0) << name.constData();
                EXPECT_EQ(st.st_mode & 07777, mode) << name.constData();
                EXPECT_EQ(st.st_gid, test::kFamilyGroup) << name.constData();
            }
            EXPECT_TRUE(test::memberMayWriteDatabase(mainDBPath));
        }
    }
    ::chmod(folder.constData(), 0700);
}

// A member without root's rights restores over the database and letter another member made, in a
// family folder with and without the sticky bit, under a narrow and a wide umask: where he may
// replace them, the family keeps them as the backup holds them (the maker changes the database
// with the sqlite3 shell); where the sticky bit keeps him from replacing them, the box says no
// success and the maker's files stay as they were.
TEST_F(Restore, AMemberWithoutRootsRightsRestoresOverTheOtherMembersFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "a family of three accounts needs root";
    const test::SharedTempFolder base("kivra-familie", 0755);
    ASSERT_TRUE(base.made());
    const QString family = base.path() + "/Kartei";
    const QByteArray folder = QFile::encodeName(family);
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    ASSERT_EQ(::chown(folder.constData(), test::kGroupMember, test::kFamilyGroup), 0);
    ASSERT_EQ(::chmod(folder.constData(), 02770), 0);
    openOtherFolder(family);
    addJob(1, "Kartei sichern");
    const QString letter = family + "/Briefe/brief.doc";
    put(letter, "Brief");
    const QByteArray letterName = QFile::encodeName(letter), dbName = QFile::encodeName(mainDBPath);
    const QByteArray letters = QFile::encodeName(family + "/Briefe");
    for (const QByteArray& name : {letterName, dbName})
        ASSERT_EQ(::chmod(name.constData(), 0660), 0);
    addSet(10, 1, "Kartei", "[Kartei]", "*.*", backup, true, true, true);
    {
        FamilyRestoreAnswers answers;
        ASSERT_TRUE(comBackupRunJob(1, "Kartei sichern"));
    }
    // The backup is the acting member's own, in a folder he reaches.
    const QString bak = backup + "/Backup20261213_110751.bak";
    const BackupHandedToMember handed(backup);
    ASSERT_TRUE(handed.made());
    ASSERT_EQ(::chown(letters.constData(), test::kGroupMember, test::kFamilyGroup), 0);
    ASSERT_EQ(::chmod(letters.constData(), 02770), 0);

    for (const mode_t folderMode : {mode_t(02770), mode_t(03770)}) {
        for (const mode_t mask : {mode_t(022), mode_t(077)}) {
            SCOPED_TRACE(QStringLiteral("folder %1, umask %2")
                             .arg(folderMode, 4, 8, QChar('0'))
                             .arg(mask, 3, 8, QChar('0'))
                             .toStdString());
            for (const QByteArray& name : {folder, letters})
                ASSERT_EQ(::chmod(name.constData(), folderMode), 0);
            put(letter, "geändert");
            for (const QByteArray& name : {letterName, dbName}) {
                ASSERT_EQ(::chown(name.constData(), test::kGroupMember, test::kFamilyGroup), 0);
                ASSERT_EQ(::chmod(name.constData(), 0660), 0);
            }
            const mode_t before = kivra::setUserFileMask(mask);
            QString box;
            {
                const test::ActingMember member;
                ASSERT_TRUE(member.made());
                FamilyRestoreAnswers answers;
                comBackupRestore(bak);
                box = answers.last();
            }
            kivra::setUserFileMask(before);
            const bool sticky = (folderMode & S_ISVTX) != 0;
            EXPECT_EQ(box.contains("erfolgreich"), !sticky) << box.toStdString();
            EXPECT_EQ(test::readFileBytes(letter), sticky ? "geändert" : "Brief");
            for (const QByteArray& name : {dbName, letterName}) {
                struct stat st {};
                ASSERT_EQ(::stat(name.constData(), &st), 0) << name.constData();
                EXPECT_EQ(st.st_mode & 07777, 0660u) << name.constData();
                EXPECT_EQ(st.st_gid, test::kFamilyGroup) << name.constData();
            }
            EXPECT_TRUE(test::memberMayWriteDatabase(mainDBPath));
        }
    }
    ::chmod(folder.constData(), 0700);
}

// A whole restore by the restore command onto a stick mounted as fstab mounts it without uid=, by
// a user without root's rights: the stick's data folder and the restore's own bookkeeping there
// show as root's and open to all, so the folder is asked about. Once he trusts it the restore is
// whole and leaves nothing of its own behind; without the trust none of his files changes and the
// box says why.
TEST_F(Restore, AWholeRestoreOnAStickShownAsRootsIsTheUsersOnceHeTrustsTheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "another account needs root";
    test::StickMount stick(test::StickMount::ShownAsRoots);
    if (!stick.available()) GTEST_SKIP() << stick.skipReason().toStdString();
    for (const bool trusts : {false, true}) {
        SCOPED_TRACE(trusts ? "trusted" : "not trusted");
        const QString data = stick.path() + (trusts ? "/Kartei vertraut" : "/Kartei");
        QDir().mkpath(data);
        openOtherFolder(data);
        addJob(1, "Kartei sichern");
        const QString letter = data + "/Briefe/brief.doc";
        put(letter, "Brief");
        const QString target = backup + (trusts ? " vertraut" : "");
        addSet(10, 1, "Kartei", "[Kartei]", "*.*", target, true, true, true);
        {
            FamilyRestoreAnswers answers;
            ASSERT_TRUE(comBackupRunJob(1, "Kartei sichern"));
        }
        // The backup and the user's settings are his own, in folders he reaches.
        const BackupHandedToMember handed(target);
        ASSERT_TRUE(handed.made());
        const test::SharedTempFolder settings("kivra-einstellungen", 0700);
        ASSERT_TRUE(settings.made());
        ASSERT_EQ(
            ::chown(QFile::encodeName(settings.path()).constData(), test::kActingMember, test::kActingMember),
            0);
        const QByteArray rootSettings = qgetenv("XDG_CONFIG_HOME");
        put(letter, "geändert");
        QString box;
        QStringList asked;
        {
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
            const test::ActingMember member;
            ASSERT_TRUE(member.made());
            FamilyRestoreAnswers answers(trusts);
            comBackupRestore(target + "/Backup20261213_110751.bak");
            box = answers.last();
            asked = answers.trustQuestions;
        }
        qputenv("XDG_CONFIG_HOME", rootSettings);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked.first().contains(data)) << asked.first().toStdString();
        EXPECT_EQ(box.contains("erfolgreich"), trusts) << box.toStdString();
        EXPECT_EQ(test::readFileBytes(letter), trusts ? "Brief" : "geändert");
        if (!trusts) EXPECT_TRUE(box.contains("nicht vertraut")) << box.toStdString();
        EXPECT_EQ(hiddenBelow(data), QStringList());
    }
}

// A backup by a user without root's rights onto a stick mounted as fstab mounts it without uid=:
// the archives' placeholders and the restore-set file he writes there show as root's and open to
// all. Once he trusts the folders, each set of the job gets its archive and one restore-set file
// names them all, as on his own disk, and the restore from the stick gives his files back; a
// database there with its journal beside it is named as in use, as on his own disk.
TEST_F(Restore, ABackupOntoAStickShownAsRootsIsTheUsersAndRestoresFromThere) {
    if (::geteuid() != 0) GTEST_SKIP() << "another account needs root";
    test::StickMount stick(test::StickMount::ShownAsRoots);
    if (!stick.available()) GTEST_SKIP() << stick.skipReason().toStdString();
    const QString data = stick.path() + "/Kartei";
    QDir().mkpath(data);
    openOtherFolder(data);
    const QString letter = data + "/Briefe/brief.doc";
    const QString note = data + "/Notizen/notiz.txt";
    put(letter, "Brief");
    put(note, "Notiz");
    const QString target = stick.path() + "/Sicherung";
    QDir().mkpath(target);
    addJob(2, "Stick sichern");
    addSet(20, 2, "Briefe", "[Kartei]/Briefe", "*.*", target, true, true, false);
    addSet(21, 2, "Notizen", "[Kartei]/Notizen", "*.*", target, true, true, false);
    const test::SharedTempFolder settings("kivra-einstellungen", 0700);
    ASSERT_TRUE(settings.made());
    ASSERT_EQ(
        ::chown(QFile::encodeName(settings.path()).constData(), test::kActingMember, test::kActingMember), 0);
    const QByteArray rootSettings = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    // As the user, trusting the folders he is asked about.
    const auto asUser = [](const std::function<void()>& work) {
        const test::ActingMember member;
        EXPECT_TRUE(member.made());
        FamilyRestoreAnswers answers;
        if (member.made()) work();
        return answers.boxes;
    };
    bool backedUp = false;
    const QStringList backupBoxes = asUser([&] { backedUp = comBackupRunJob(2, "Stick sichern"); });
    EXPECT_TRUE(backedUp) << backupBoxes.join('|').toStdString();
    EXPECT_EQ(QDir(target).entryList({"*.bak"}, QDir::Files), QStringList{"Backup20261213_110751.bak"});
    // Each archive read by another program.
    const auto entries = [&](const QString& archive) {
        QProcess unzip;
        unzip.start("unzip", {"-Z1", target + "/" + archive});
        return unzip.waitForFinished(30000) ? QString::fromUtf8(unzip.readAllStandardOutput()) : QString();
    };
    EXPECT_EQ(entries("Backup20261213_110751.zip"), "brief.doc\n");
    EXPECT_EQ(entries("Backup20261213_110751_1.zip"), "notiz.txt\n");
    // A database there with its journal beside it is one another program holds, or one cut off
    // while writing: never packed torn.
    const QString busy = stick.path() + "/Offen/kivra.mdb";
    put(busy, QByteArray("SQLite format 3\0 und mehr", 26));
    put(busy + "-journal", "journal");
    addJob(3, "Offene sichern");
    addSet(30, 3, "Offen", stick.path() + "/Offen", "*.*", target + "/Offen", true, true, false);
    {
        test::LogCapture log(test::LogCapture::GeneralOnly);
        asUser([&] { EXPECT_FALSE(comBackupRunJob(3, "Offene sichern")); });
        EXPECT_EQ(log.generalContaining("Die Datenbank '" + busy + "' ist noch in Benutzung").size(), 1)
            << log.general().join('\n').toStdString();
    }
    put(letter, "geändert");
    put(note, "geändert");
    const QStringList restoreBoxes = asUser([&] { comBackupRestore(target + "/Backup20261213_110751.bak"); });
    qputenv("XDG_CONFIG_HOME", rootSettings);
    const QString box = restoreBoxes.isEmpty() ? QString() : restoreBoxes.last();
    EXPECT_TRUE(box.startsWith("Die Daten-Wiederherstellung wurde erfolgreich durchgeführt! (2 Dateien "))
        << box.toStdString();
    EXPECT_EQ(test::readFileBytes(letter), "Brief");
    EXPECT_EQ(test::readFileBytes(note), "Notiz");
    EXPECT_EQ(hiddenBelow(stick.path()), QStringList());
}

// A zip set of two files whose names differ only in case, as Linux keeps them, and of two folders
// alike, restored into its folder on an exFAT stick, which keeps one file for both names: the
// first file stays, the second is not written over it and is named as not restored (the log
// names both), and the files of both folders land in the one folder the stick keeps.
TEST_F(Restore, AZipSetNeverMakesTwoFilesOneOnACaseBlindStick) {
    test::StickMount stick(test::StickMount::ExfatStick);
    if (!stick.available()) GTEST_SKIP() << stick.skipReason().toStdString();
    // Backed up from a folder that keeps both names; the stick then takes its place.
    const QString source = QFileInfo(stick.path()).absolutePath() + "/Quelle";
    put(source + "/Dokumente/Brief.doc", "groß");
    put(source + "/Dokumente/brief.doc", "klein");
    put(source + "/Fotos/a.jpg", "A");
    put(source + "/fotos/b.jpg", "B");
    addJob(2, "Quelle sichern");
    addSet(20, 2, "Quelle", source, "*.*", backup, true, true, true);
    {
        test::ScriptedAnswerer answers;
        ASSERT_TRUE(comBackupRunJob(2, "Quelle sichern"));
    }
    ASSERT_TRUE(QDir().rename(source, source + " zuvor"));
    ASSERT_TRUE(stick.remount("Quelle"));
    ASSERT_EQ(stick.path(), source);
    {
        test::ScriptedAnswerer trust;
        trust.answer(6);
        ASSERT_TRUE(comFolderTrust(source));
    }
    // A second restore over the first one's files refuses and counts alike.
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        test::LogCapture log(test::LogCapture::GeneralOnly);
        test::ScriptedAnswerer answers;
        answers.then([](QDialog* d) { return pickOption(d, 2); }).answer(7);
        comBackupRestore(backup + "/Backup20261213_110751.bak");
        const QString box = answers.texts().isEmpty() ? QString() : answers.texts().last();
        EXPECT_TRUE(box.startsWith("Die Daten-Wiederherstellung ist unvollständig: 3 Dateien wurden "
                                   "wiederhergestellt, folgende NICHT:\r\n\r\n" +
                                   source + "/Dokumente/brief.doc"))
            << box.toStdString();
        EXPECT_EQ(QDir(source + "/Dokumente").entryList(QDir::Files), QStringList{"Brief.doc"});
        EXPECT_EQ(test::readFileBytes(source + "/Dokumente/Brief.doc"), "groß");
        EXPECT_EQ(test::readFileBytes(source + "/Fotos/a.jpg"), "A");
        EXPECT_EQ(test::readFileBytes(source + "/Fotos/b.jpg"), "B");
        const QString lines = log.general().join('\n');
        EXPECT_TRUE(lines.contains("'Dokumente/brief.doc'") && lines.contains("'Dokumente/Brief.doc'") &&
                    lines.contains("Groß- und Kleinschreibung"))
            << lines.toStdString();
        EXPECT_EQ(hiddenBelow(source), QStringList());
    }
}
