#include "BackupFixture.h"
#include "platform/variant/comWholeFile.h"

#include "backup/comBackup.h"
#include "common/comBusyCancelScope.h"
#include "common/comDBFunctions.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comTempFiles.h"
#include "common/comTickCount.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/variant/Variant.h"
#include "shell/prgMain.h"
#include "support/AccessLists.h"
#include "support/DbFixture.h"
#include "support/ForkedChild.h"
#include "support/HeldWork.h"
#include "support/HoldingChild.h"
#include "support/ScriptedAnswerer.h"
#include "support/TurnLedger.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

using namespace kivra;

namespace {

// A forked child paints none of the windows it inherits: painting waits for the parent's painting
// threads, which a fork does not bring along.
void paintNothingInTheChild() {
    for (QWidget* window : QApplication::topLevelWidgets())
        window->setUpdatesEnabled(false);
}

class BackupRun : public test::BackupFixture {};

// The folders whose contents reached the disk, while a test watches: the system's own sync is
// taken in this program's place, so every library in it is seen.
QStringList* syncedFolders = nullptr;

} // namespace

// A kill right after (or before) the rename whose target ends so, in a child that runs a backup.
const char* killAtRenameTo = nullptr;
bool killBeforeRename = false;

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    using Rename = int (*)(int, const char*, int, const char*, unsigned);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
    const bool hit = killAtRenameTo && QByteArray(to).endsWith(killAtRenameTo);
    if (hit && killBeforeRename) ::raise(SIGKILL);
    const int result = real(fromDir, from, toDir, to, flags);
    if (hit) ::raise(SIGKILL);
    return result;
}

extern "C" int fsync(int fd) {
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st {};
    if (syncedFolders && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        syncedFolders->append(QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget());
    return real(fd);
}

namespace {

QStringList entryNames(const QString& archive) {
    QStringList names;
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!za) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(za, i, 0)));
    zip_discard(za);
    names.sort();
    return names;
}

QString integrityOf(const QString& path) {
    dao::Workspace workspace;
    const dao::DatabasePtr db = workspace.OpenDatabase(path, false, true);
    const dao::RecordsetPtr rs =
        db->OpenRecordset("PRAGMA integrity_check", dao::dbOpenSnapshot, dao::dbReadOnly);
    const QString answer = rs->value("integrity_check").toString();
    rs->Close();
    db->Close();
    return answer;
}

Variant stampOf(qint32 job) {
    return DLookUp(QStringLiteral("DATUM"),
                   QStringLiteral("SELECT DATUM FROM BACKUPJOBS WHERE JOBKEY=") + QString::number(job),
                   globalDatabase, Variant::null());
}

// The lines of the general log that the run writes itself (the step lines), in order.
QStringList runLines(const test::LogCapture& log) {
    QStringList out;
    for (const QString& line : log.general())
        if (line.startsWith("=====") || line.startsWith("***") || line.startsWith(" - ") ||
            line.startsWith("Datensicherung gestartet") || line.startsWith("Fehler"))
            out.append(line);
    return out;
}

} // namespace

TEST_F(BackupRun, AJobBacksUpItsSetsWithTheDatabasesClosedAndWritesItsRestoreSet) {
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Briefe/brief.doc", "Brief");
    put(data + "/Briefe/alt.doc", "alt");
    put(data + "/notiz.txt", "Notiz");
    addJob(1, "Wochensicherung");
    // The copy set comes first: the restore-set file lies in its target, holding the zip set only.
    addSet(10, 1, "Briefe", "[Kartei]/Briefe", "*.doc", backup + "/Kopie/", false, true, false);
    addSet(11, 1, "Kartei", "[Kartei]", "", backup + "/", true, false, true);
    addSet(12, 1, "Geaendert", "[Kartei]", "*.txt", backup + "/Neu", false, false, false);
    // Windows left open keep recordsets; the run closes them with the database.
    const dao::RecordsetPtr open =
        globalDatabase->OpenRecordset("SELECT * FROM BACKUPJOBS", dao::dbOpenDynaset);
    open->Edit();
    // A write under way keeps a journal beside the database until the close rolls it back.
    jetWorkspace.BeginTrans();
    addJob(99, "nie gespeichert");
    ASSERT_TRUE(QFile::exists(data + "/kivra.mdb-journal"));
    const dao::DatabasePtr before = globalDatabase;

    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.answer(1);
    QProgressBar bar;
    QLineEdit status, setNumber;
    std::vector<std::pair<int, int>> progress;
    EXPECT_TRUE(comBackupRunJob(
        1, "Wochensicherung", &bar, [&](int set, int percent) { progress.emplace_back(set, percent); },
        &status, &setNumber));

    EXPECT_EQ(answers.seen().last().text, "Die Datensicherung wurde erfolgreich durchgeführt!");
    EXPECT_EQ(bar.maximum(), 300);
    EXPECT_EQ(bar.value(), 300);
    EXPECT_EQ(setNumber.text(), "3");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(2, 100));

    EXPECT_EQ(bakOf(backup + "/Kopie"), "[BackupDate]13.12.2026\r\n[BackupJob]Wochensicherung\r\n"
                                        "[Step]Kartei\r\n[Source][Kartei]\r\n[Target]" +
                                            backup.toUtf8() + "/\r\n[zipFile]Backup20261213_110751.zip\r\n");
    const QString archive = backup + "/Backup20261213_110751.zip";
    EXPECT_EQ(entryNames(archive),
              QStringList({"Briefe/alt.doc", "Briefe/brief.doc", "kivra.mdb", "notiz.txt"}));
    EXPECT_EQ(test::readFileBytes(backup + "/Kopie/brief.doc"), "Brief");
    EXPECT_EQ(test::readFileBytes(backup + "/Neu/notiz.txt"), "Notiz");

    // The archived database is whole and its journal was gone.
    QTemporaryDir unpacked;
    qint16 choice = 2;
    ASSERT_EQ(comUnzipFiles(archive, unpacked.path(), {}, choice), 4);
    EXPECT_EQ(integrityOf(unpacked.path() + "/kivra.mdb"), "ok");

    // Open again, stamped with the run's moment; the old recordset belongs to the closed handle.
    ASSERT_TRUE(globalDatabase);
    EXPECT_NE(globalDatabase, before);
    EXPECT_EQ(mandantDatabase, globalDatabase);
    EXPECT_EQ(stampOf(1).toDouble(), dateFromQDateTime(QDateTime(QDate(2026, 12, 13), QTime(11, 7, 51))));
    EXPECT_EQ(test::daoErrorOf([&] { open->MoveNext(); }), 3420);
    EXPECT_EQ(DCount("SELECT * FROM BACKUPJOBS WHERE JOBKEY=99", globalDatabase), 0);
    // Closing rolled the transaction back; the reopened databases are not inside it.
    EXPECT_EQ(jetWorkspace.transactionDepth(), 0);

    const QString src = QDir::cleanPath(data);
    EXPECT_EQ(runLines(log),
              QStringList({"===== Datensicherungsauftrag 'Wochensicherung' gestartet =====",
                           "*** Datensicherungssatz 'Briefe' ...", "Datensicherung gestartet...",
                           " - Quelle: '" + src + "/Briefe/*.doc'", " - Ziel: '" + backup + "/Kopie'",
                           " - Es wurden 2 Dateien kopiert.", "*** Datensicherungssatz 'Kartei' ...",
                           "Datensicherung gestartet...", " - Quelle: '" + src + "/*.*'",
                           " - Ziel: '" + backup + "'", " - Es wurden 4 Dateien gesichert.",
                           "*** Datensicherungssatz 'Geaendert' ...", "Datensicherung gestartet...",
                           " - Quelle: '" + src + "/*.txt'", " - Ziel: '" + backup + "/Neu'",
                           " - Es wurde 1 Datei kopiert.",
                           "===== Datensicherungsauftrag 'Wochensicherung' beendet ====="}));
}

TEST_F(BackupRun, TwoZipSetsOfOneTargetInOneSecondGetTwoArchives) {
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Zwei  Leer/a.txt", "a");
    put(data + "/Drei/b.txt", "b");
    addJob(2, "Zwei  Sätze");
    addSet(20, 2, "Erster  Satz", "[Kartei]/Zwei  Leer", "*.txt", backup + "/Zwei  Leer", true, true, false);
    addSet(21, 2, "Zweiter", "[Kartei]/Drei", "*.txt", backup + "/Zwei  Leer", true, true, false);
    test::ScriptedAnswerer answers;
    EXPECT_TRUE(comBackupRunJob(2, "Zwei  Sätze"));

    const QString target = backup + "/Zwei  Leer";
    EXPECT_EQ(entryNames(target + "/Backup20261213_110751.zip"), QStringList({"a.txt"}));
    EXPECT_EQ(entryNames(target + "/Backup20261213_110751_1.zip"), QStringList({"b.txt"}));
    // Written as they are: double blanks stay, the code page is Windows-1252.
    const QByteArray t = target.toUtf8();
    EXPECT_EQ(bakOf(target), "[BackupDate]13.12.2026\r\n[BackupJob]Zwei  S\xe4tze\r\n"
                             "[Step]Erster  Satz\r\n[Source][Kartei]/Zwei  Leer\r\n[Target]" +
                                 t +
                                 "\r\n[zipFile]Backup20261213_110751.zip\r\n"
                                 "[Step]Zweiter\r\n[Source][Kartei]/Drei\r\n[Target]" +
                                 t + "\r\n[zipFile]Backup20261213_110751_1.zip\r\n");
    EXPECT_EQ(answers.seen().size(), 0); // without a bar no success message

    // A second run in the same second appends to the same restore-set file.
    const QByteArray first = bakOf(target);
    EXPECT_TRUE(comBackupRunJob(2, "Zwei  Sätze"));
    EXPECT_TRUE(bakOf(target).startsWith(first));
    EXPECT_EQ(bakOf(target).count("[BackupJob]"), 2);
    EXPECT_TRUE(bakOf(target).endsWith("[zipFile]Backup20261213_110751_3.zip\r\n"));
}

// In a backup folder with a default access list the archive, the restore-set file and a copied
// file get what a plain create gives there (the list, read with getfacl beside a file the system
// made), not "0666 less the umask"; a set file carried on keeps its own list.
TEST_F(BackupRun, WhatABackupMakesTakesTheFoldersDefaultAccessList) {
    const QString target = backup + "/Liste";
    QDir().mkpath(target);
    if (const QString missing = test::accessListsMissing(target); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QDir().mkpath(target + "/Kopie");
    // Lists that let nobody else write: the folders need no trust.
    for (const QString& folder : {target, target + "/Kopie"})
        ASSERT_TRUE(test::setfacl({"-d", "-m", "u:1001:r,g::r,o::---", folder}));
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Liste/a.txt", "a");
    ASSERT_EQ(::chmod(QFile::encodeName(data + "/Liste/a.txt").constData(), 0644), 0);
    addJob(8, "Listen");
    addSet(80, 8, "Gepackt", "[Kartei]/Liste", "*.txt", target, true, true, false);
    addSet(81, 8, "Kopiert", "[Kartei]/Liste", "*.txt", target + "/Kopie", false, true, false);
    const mode_t mask = kivra::setUserFileMask(022);
    test::ScriptedAnswerer answers;
    const bool ran = comBackupRunJob(8, "Listen");
    const QString plain = test::plainCreateList(target);
    const QString plainCopy = test::plainCreateList(target + "/Kopie", 0644);
    kivra::setUserFileMask(mask);
    ASSERT_TRUE(ran);
    EXPECT_EQ(test::getfacl(target + "/Backup20261213_110751.zip"), plain);
    EXPECT_EQ(test::getfacl(target + "/Backup20261213_110751.bak"), plain);
    EXPECT_EQ(test::getfacl(target + "/Kopie/a.txt"), plainCopy);
    // The set file the user gave a list of his own keeps it when the next run adds to it.
    ASSERT_TRUE(test::setfacl({"-b", "-m", "u:1002:---,u:1003:r", target + "/Backup20261213_110751.bak"}));
    const QString own = test::getfacl(target + "/Backup20261213_110751.bak");
    ASSERT_TRUE(comBackupRunJob(8, "Listen"));
    EXPECT_EQ(test::getfacl(target + "/Backup20261213_110751.bak"), own);
}

// The program's own temporaries beside the user's files (a compaction's copy with its journal,
// a file being written) are no files of the user's: zip and copy sets leave them out, and a
// compaction's journal says nothing about the database being in use.
TEST_F(BackupRun, SetsLeaveTheProgramsTemporariesOut) {
    const QString data = expandPlaceholders("[Kartei]") + "/Temporaer";
    put(data + "/Brief.txt", "Brief");
    put(data + "/.komprimiert_kivra.mdb", QByteArray("SQLite format 3\0 halb", 22));
    put(data + "/.komprimiert_kivra.mdb-journal", "journal");
    put(data + "/.Brief.txt.kivtmp-Ab12Cd", "halb geschrieben");
    for (const bool zip : {true, false}) {
        SCOPED_TRACE(zip ? "zip" : "copy");
        const QString target = backup + (zip ? "/Zip" : "/Kopie");
        QString archive = "Backup20261213_110751.zip";
        EXPECT_TRUE(comBackupRunSet(data, "*.*", target, zip, true, false, archive));
        if (zip)
            EXPECT_EQ(entryNames(target + "/" + archive), QStringList({"Brief.txt"}));
        else
            EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList({"Brief.txt"}));
    }
}

TEST_F(BackupRun, OnlyTheUsersOwnRestoreSetFileOfTheSecondIsCarriedOn) {
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Q/a.txt", "a");
    put(data + "/privat.txt", "[Step]Fremd\r\n");
    addJob(3, "Eigen");
    addSet(30, 3, "Satz", "[Kartei]/Q", "*.*", backup, true, true, false);
    QDir().mkpath(backup);
    const QString bak = backup + "/Backup20261213_110751.bak";
    const QByteArray path = QFile::encodeName(bak);
    enum Kind { Pipe, Link, Foreign };
    QList<Kind> kinds = {Pipe, Link};
    if (::geteuid() == 0) kinds.append(Foreign);
    closeAllDatabases();
    for (Kind kind : kinds) {
        SCOPED_TRACE(kind);
        QFile::remove(bak);
        if (kind == Pipe) ASSERT_EQ(::mkfifo(path.constData(), 0666), 0);
        if (kind == Link) ASSERT_TRUE(QFile::link(data + "/privat.txt", bak));
        if (kind == Foreign) {
            put(bak, "[Step]Fremd\r\n[Source]/\r\n");
            ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        }
        // In a child, so that a run held by the pipe ends the test instead of blocking it.
        const pid_t pid = test::forkChild();
        if (pid == 0) {
            ::alarm(30);
            paintNothingInTheChild();
            test::ScriptedAnswerer answers;
            const bool ok =
                callHook(hooks().openDatabases, "openDatabases", false) && comBackupRunJob(3, "Eigen");
            ::_exit(ok ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        struct stat st {};
        // Another account's file keeps its name, which is not the set file's: the set takes the
        // next one. The user's own link or pipe there gives way.
        const QString set = kind == Foreign ? backup + "/Backup20261213_110751_1.bak" : bak;
        ASSERT_EQ(::lstat(QFile::encodeName(set).constData(), &st), 0);
        ASSERT_TRUE(S_ISREG(st.st_mode));
        const QByteArray lines = test::readFileBytes(set);
        EXPECT_TRUE(lines.startsWith("[BackupDate]")) << lines.constData();
        EXPECT_FALSE(lines.contains("Fremd")) << lines.constData();
        if (kind == Foreign) {
            EXPECT_EQ(test::readFileBytes(bak), "[Step]Fremd\r\n[Source]/\r\n");
            QFile::remove(set);
        }
    }
    EXPECT_EQ(test::readFileBytes(data + "/privat.txt"), "[Step]Fremd\r\n");
    ASSERT_TRUE(callHook(hooks().openDatabases, "openDatabases", false));
}

TEST_F(BackupRun, ASetChecksItsFoldersMaskAndDatabaseBeforeCopying) {
    const QString base = QFileInfo(backup).absolutePath();
    put(base + "/Q/a.txt", "a");
    put(base + "/Q/b", "ohne Punkt");
    put(base + "/Q/c", "auch ohne Punkt");
    put(base + "/Datei", "eine Datei, kein Ordner");
    const QByteArray database("SQLite format 3\0 und mehr", 26);
    put(base + "/Offen/kivra.mdb", database);
    put(base + "/Offen/kivra.mdb-journal", "journal");
    put(base + "/Wal/daten.mdb", database);
    put(base + "/Wal/daten.mdb-wal", "wal");
    // A log beside a file that is no database (another account may put one anywhere) says nothing.
    put(base + "/Notiz/notiz.txt", "Notiz");
    put(base + "/Notiz/notiz.txt-wal", "");
    put(base + "/Unlesbar/a.txt", "a");
    QFile::link("/proc/self/clear_refs", base + "/Unlesbar/b.txt");
    QFile::link(base + "/Q", base + "/ZuQ");

    struct Case {
        QString source, mask, target;
        bool zip, all;
        bool ok;
        QString line; // the last line of the set in the log
    };
    const QString q = base + "/Q";
    const QList<Case> cases = {
        // "*" is every file, as on Linux; a plain name without a dot is no pattern.
        {q, "*", base + "/Z1", false, true, true, " - Ziel: '" + base + "/Z1'"},
        {q, "*", base + "/Z10", true, true, true, " - Es wurden 3 Dateien gesichert."},
        {q, "Liesmich", base + "/Z11", false, true, false, "Fehler: Dateiangabe 'Liesmich' nicht korrekt!"},
        {q, "", base + "/Z2", false, true, true, " - Ziel: '" + base + "/Z2'"},
        // The source under another spelling or through a link is the source; letter case counts.
        {q, "", base + "/Z7/../Q/", false, true, false,
         "Fehler: Datensicherung in den Quell-Ordner '" + base + "/Z7/../Q' nicht möglich!"},
        {q, "", base + "/ZuQ", false, true, false,
         "Fehler: Datensicherung in den Quell-Ordner '" + base + "/ZuQ' nicht möglich!"},
        {q, "*.txt", base + "/q", false, true, true, " - Ziel: '" + base + "/q'"},
        {base + "/Fehlt", "*.*", base + "/Z3", false, true, false,
         "Fehler: Datensicherung '" + base + "/Fehlt/*.*' nicht möglich!"},
        {q, "*.*", base + "/Datei/Z", false, true, false,
         "Fehler: Datensicherung in Ordner '" + base + "/Datei/Z' nicht möglich!"},
        {base + "/Offen", "*.*", base + "/Z4", true, true, false,
         "Fehler: Die Datenbank '" + base + "/Offen/kivra.mdb' ist noch in Benutzung!"},
        {base + "/Wal", "*.mdb", base + "/Z8", true, true, false,
         "Fehler: Die Datenbank '" + base + "/Wal/daten.mdb' ist noch in Benutzung!"},
        {base + "/Notiz", "*.*", base + "/Z9", true, true, true, " - Es wurden 2 Dateien gesichert."},
        // Nothing to pack fails the set, and the log says why.
        {q, "*.pdf", base + "/Z5", true, true, false,
         "comZipFiles() Fehler: Es wurde keine Datei '" + q + "/*.pdf' gefunden."},
        {base + "/Unlesbar", "*.txt", base + "/Z6", false, false, false,
         "Die Datei 'b.txt' konnte NICHT kopiert werden!"},
    };
    for (const Case& c : cases) {
        test::LogCapture log(test::LogCapture::GeneralOnly);
        QString archive = "Backup.zip";
        EXPECT_EQ(comBackupRunSet(c.source, c.mask, c.target, c.zip, c.all, false, archive), c.ok)
            << c.line.toStdString();
        const QStringList lines = log.general();
        EXPECT_TRUE(lines.filter(c.line).size() == 1) << c.line.toStdString() << "\n"
                                                      << lines.join("\n").toStdString();
    }
    // An empty mask copies every file, names without a dot too.
    EXPECT_EQ(test::readFileBytes(base + "/Z2/b"), "ohne Punkt");
    EXPECT_EQ(test::readFileBytes(base + "/q/a.txt"), "a");
    // A set that fails its checks makes no folder.
    EXPECT_EQ(test::readFileBytes(base + "/Z1/b"), "ohne Punkt");
    for (const QString& made : {"Z11", "Z3", "Z7"})
        EXPECT_FALSE(QFileInfo::exists(base + "/" + made)) << made.toStdString();
    EXPECT_TRUE(QDir(base + "/Z4").isEmpty());
    EXPECT_EQ(test::readFileBytes(base + "/Z6/a.txt"), "a");
}

// A database that another program still writes is named with the program and account that hold
// it.
TEST_F(BackupRun, ADatabaseStillInUseIsNamedWithItsHolder) {
    const QString base = QFileInfo(backup).absolutePath();
    const QString path = base + "/Gehalten/kivra.mdb";
    QDir().mkpath(base + "/Gehalten");
    dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(path);
    test::makeTable(db, "T", {{"X", dao::dbLong}});
    db->Close();
    test::HoldingChild writer([&](const test::HoldingChild::Held& held) {
        sqlite3* raw = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &raw);
        if (sqlite3_exec(raw, "BEGIN IMMEDIATE; INSERT INTO T (X) VALUES (1)", nullptr, nullptr, nullptr) ==
            SQLITE_OK)
            held({});
    });
    EXPECT_TRUE(writer.holding());
    const QString holder = dao::lockHolder(path);
    EXPECT_TRUE(holder.startsWith("das Programm '")) << holder.toStdString();
    test::LogCapture log(test::LogCapture::GeneralOnly);
    QString archive = "Backup.zip";
    EXPECT_FALSE(
        comBackupRunSet(base + "/Gehalten", "*.*", base + "/ZielGehalten", true, true, false, archive));
    writer.end();
    const QString line = "Fehler: Die Datenbank '" + path + "' ist noch in Benutzung durch " + holder + "!";
    EXPECT_EQ(log.general().filter(line).size(), 1) << log.general().join("\n").toStdString();
}

TEST_F(BackupRun, AMissingRestoreSetFolderOrJobWithoutSetsLeavesEverythingAsItWas) {
    put(backup + "/Datei", "kein Ordner");
    addJob(3, "Ohne Ordner");
    addSet(30, 3, "Satz", "[Kartei]", "*.*", backup + "/Datei/Ziel", true, true, false);
    addJob(4, "Leer");
    const dao::DatabasePtr before = globalDatabase;
    test::ScriptedAnswerer answers;
    answers.answer(1).answer(1);
    EXPECT_FALSE(comBackupRunJob(3, "Ohne Ordner"));
    EXPECT_FALSE(comBackupRunJob(4, "Leer"));
    EXPECT_EQ(answers.texts(),
              QStringList({"Der Ordner '" + backup +
                               "/Datei/Ziel' existiert nicht und konnte auch nicht erstellt "
                               "werden!",
                           "In diesem Auftrag wurde noch kein Datensicherungssatz definiert!"}));
    EXPECT_EQ(answers.seen()[0].icon, 1); // information
    EXPECT_EQ(globalDatabase, before);
    EXPECT_TRUE(stampOf(3).isNull());
}

TEST_F(BackupRun, AJobWhoseSetsAllFailIsStampedAndOffersTheLog) {
    addJob(5, "Kaputt");
    addSet(50, 5, "Fehlt", "[Kartei]/Fehlt", "*.*", backup, true, true, false);
    addSet(51, 5, "Ohne Muster", "[Kartei]", "Liesmich", backup, false, true, false);
    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.answer(6);
    QProgressBar bar;
    EXPECT_FALSE(comBackupRunJob(5, "Kaputt", &bar));
    EXPECT_EQ(
        answers.texts(),
        QStringList({"Die Datensicherung war zumindest teilweise fehlerhaft. Soll die Logdatei angezeigt "
                     "werden?"}));
    EXPECT_EQ(answers.seen()[0].defaultAnswer, 7);
    EXPECT_FALSE(QFileInfo::exists(backup + "/Backup20261213_110751.bak"));
    EXPECT_FALSE(stampOf(5).isNull());
    ASSERT_FALSE(test::openedUrls().isEmpty());
    EXPECT_EQ(test::openedUrls().last().toLocalFile(), generalLog->filename());
}

// Escape while a job runs stops the job, whatever scope the set's work on its own thread opens
// with the databases closed: the set under way is dropped, a set before it stays named, no later
// one runs, no set file names nothing, and the run says it was stopped, not that it failed.
TEST_F(BackupRun, EscapeStopsTheJobAndIsSaidAsAStop) {
    const QString data = expandPlaceholders("[Kartei]");
    for (int i = 0; i < 2000; ++i)
        put(data + QStringLiteral("/Erster/%1.txt").arg(i), "1");
    put(data + "/Zweiter/zwei.txt", "2");
    put(data + "/Dritter/drei.txt", "3");
    addJob(7, "Drei");
    addSet(70, 7, "Erster", "[Kartei]/Erster", "*.*", backup, true, true, false);
    addSet(71, 7, "Zweiter", "[Kartei]/Zweiter", "*.*", backup + "/Zwei", true, true, false);
    addSet(72, 7, "Dritter", "[Kartei]/Dritter", "*.*", backup + "/Drei", true, true, false);
    SteppedTickSource ticks(1000);
    QLineEdit behind;
    behind.show();
    // The wait for a stray key is over once the first set has begun.
    QLineEdit setNumber;
    QObject::connect(&setNumber, &QLineEdit::textChanged, [&](const QString& number) {
        if (number == "1") ticks.advance(comBusyCancelScope::escapeAfterMs + 1);
    });
    // The key comes while the first set's archive is being packed (it lies reserved in the
    // folder), and the packing waits until the key has reached it.
    const test::HeldWork packing([&] { return !QDir(backup).entryList({"*.zip"}, QDir::Files).isEmpty(); },
                                 [&] {
                                     QCoreApplication::postEvent(
                                         &behind,
                                         new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                                 });
    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.answer(1);
    QProgressBar bar;
    EXPECT_FALSE(comBackupRunJob(7, "Drei", &bar, {}, nullptr, &setNumber));
    EXPECT_TRUE(packing.reached());
    EXPECT_EQ(answers.texts(),
              QStringList({"Die Datensicherung wurde abgebrochen. Das begonnene Archiv wurde "
                           "verworfen, die älteren Archive bleiben erhalten."}));
    EXPECT_EQ(log.generalContaining("===== Die Datensicherung wurde abgebrochen. =====").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(backup + "/Drei"));
    // The archive begun is gone, and no set file names a restore of nothing.
    EXPECT_EQ(QDir(backup).entryList({"*.zip", "*.bak"}, QDir::Files), QStringList());
    EXPECT_TRUE(QDir(backup + "/Zwei").entryList({"*.zip", "*.bak"}, QDir::Files).isEmpty());
}

// A set stopped while its files are still looked at for a journal fails with the stop in the log,
// which the question after a failed run offers: no set fails without its reason.
TEST_F(BackupRun, ASetStoppedWhileItsFilesAreLookedAtSaysSoInTheLog) {
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Erster/eins.txt", "1");
    SteppedTickSource ticks(1000);
    QLineEdit behind;
    behind.show();
    // The Escape comes after the wait for a stray key, in the first run beside the window (the look
    // at the files), which waits until the stop has reached it.
    const test::HeldWork looking(
        [] { return true; },
        [&] {
            QMetaObject::invokeMethod(
                &behind,
                [&] {
                    ticks.advance(comBusyCancelScope::escapeAfterMs + 1);
                    QCoreApplication::postEvent(
                        &behind, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                },
                Qt::QueuedConnection);
        });
    test::LogCapture log(test::LogCapture::GeneralOnly);
    QString archive = "Backup.zip";
    EXPECT_FALSE(comBackupRunSet(data + "/Erster", "*.*", backup, true, true, false, archive));
    EXPECT_TRUE(looking.reached());
    EXPECT_EQ(log.generalContaining("Die Datensicherung '" + data + "/Erster/*.*' wurde abgebrochen.").size(),
              1)
        << log.general().join("\n").toStdString();
    EXPECT_TRUE(QDir(backup).entryList({"*.zip"}, QDir::Files).isEmpty());
}

// A stop that reaches the job only once an archive is finished and named discards nothing: after
// the last set it came too late and the job is done; before a later set it ends the job there.
TEST_F(BackupRun, AStopAfterAnArchiveWasFinishedClaimsNoDiscard) {
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Erster/eins.txt", "1");
    put(data + "/Zweiter/zwei.txt", "2");
    const struct {
        const char* kind;
        int sets;
        bool done;
        QString word;
        const char* log;
        // Whether the Escape is taken at once or only at the turn before the next set.
        bool takenAtOnce;
    } cases[] = {
        {"letzter Satz", 1, true,
         "Der Abbruch kam zu spät: Die Datensicherung war bereits abgeschlossen.\r\nDie Datensicherung "
         "wurde erfolgreich durchgeführt!",
         "Der Abbruch kam zu spät: Die Datensicherung war bereits abgeschlossen.", true},
        {"vor dem zweiten Satz", 2, false,
         "Die Datensicherung wurde abgebrochen. Die fertigen Archive bleiben erhalten, die übrigen "
         "Datensicherungssätze wurden nicht gesichert.",
         "===== Die Datensicherung wurde abgebrochen. =====", true},
        {"vor dem zweiten Satz, erst in dessen Takt", 2, false,
         "Die Datensicherung wurde abgebrochen. Die fertigen Archive bleiben erhalten, die übrigen "
         "Datensicherungssätze wurden nicht gesichert.",
         "===== Die Datensicherung wurde abgebrochen. =====", false},
    };
    int job = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ++job;
        const QString folder = backup + QStringLiteral("/Z%1").arg(job);
        addJob(job, "Spät");
        addSet(job * 10, job, "Erster", "[Kartei]/Erster", "*.*", folder, true, true, false);
        if (c.sets == 2)
            addSet(job * 10 + 1, job, "Zweiter", "[Kartei]/Zweiter", "*.*", folder + "/Zwei", true, true,
                   false);
        SteppedTickSource ticks(1000);
        QLineEdit behind;
        behind.show();
        // The Escape comes as the first archive is finished: past its last write and its rename.
        bool asked = false;
        const BackupProgress escapeWhenDone = [&](int set, int percent) {
            if (asked || set != 1 || percent != 100) return;
            asked = true;
            ticks.advance(comBusyCancelScope::escapeAfterMs + 1);
            QCoreApplication::postEvent(&behind,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            if (c.takenAtOnce)
                comBusyCancelScope::letEventsRun();
            else
                QThread::msleep(150); // the next look at the windows is due before the next set
        };
        test::LogCapture log(test::LogCapture::GeneralOnly);
        log.clear();
        test::ScriptedAnswerer answers;
        answers.answer(1);
        QProgressBar bar;
        EXPECT_EQ(comBackupRunJob(job, "Spät", &bar, escapeWhenDone), c.done);
        ASSERT_TRUE(asked);
        EXPECT_EQ(answers.texts(), QStringList({c.word}));
        EXPECT_TRUE(log.general().contains(QString::fromUtf8(c.log)));
        const QStringList archives = QDir(folder).entryList({"*.zip"}, QDir::Files);
        ASSERT_EQ(archives.size(), 1);
        EXPECT_EQ(entryNames(folder + "/" + archives[0]), QStringList({"eins.txt"}));
        EXPECT_TRUE(bakOf(folder).contains("[zipFile]" + archives[0].toLatin1() + "\r\n"));
        EXPECT_FALSE(QFileInfo::exists(folder + "/Zwei"));
    }
}

// A copy set takes the stop between two files, whichever way it comes (Escape after the wait, a
// termination request): the files copied stay, no file is half there, no later set runs, and
// the run says how many it copied instead of an archive it never began.
TEST_F(BackupRun, ACopySetStopsBetweenItsFilesAndKeepsWhatItCopied) {
    const QString data = expandPlaceholders("[Kartei]");
    for (int i = 0; i < 400; ++i)
        put(data + QStringLiteral("/Akten/%1.txt").arg(i, 3, 10, QLatin1Char('0')), QByteArray(100, 'a'));
    put(data + "/Danach/d.txt", "d");
    const struct {
        const char* kind;
        bool all;
        bool term;
    } cases[] = {
        {"alle Dateien, Esc", true, false},
        {"alle Dateien, Beenden", true, true},
        {"nur geänderte Dateien, Esc", false, false},
        {"nur geänderte Dateien, Beenden", false, true},
    };
    int job = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ++job;
        const QString copies = backup + QStringLiteral("/Kopie%1").arg(job);
        addJob(job, "Akten");
        addSet(job * 10, job, "Akten", "[Kartei]/Akten", "*.txt", copies, false, c.all, false);
        addSet(job * 10 + 1, job, "Danach", "[Kartei]/Danach", "*.*", copies + "/Danach", false, true, false);
        SteppedTickSource ticks(1000);
        QLineEdit behind;
        behind.show();
        // The stop comes once the copy is under way: as the 50th file is copied (told by the
        // copy itself, so where it lands does not rest on how fast batches are placed).
        FileCopyChunks& chunks = fileCopyChunks();
        const FileCopyChunks before = chunks;
        bool asked = false;
        int done = 0;
        const qsizetype placed = 50;
        chunks.passed = [&] {
            if (asked || ++done < placed) return;
            asked = true;
            ticks.advance(comBusyCancelScope::escapeAfterMs + 1);
            if (c.term) {
                comBusyCancelScope::endAll();
            } else {
                // Posted, as a key comes: the copy's turn after this file takes it.
                QCoreApplication::postEvent(&behind,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                QCoreApplication::postEvent(
                    &behind, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
            }
        };
        test::LogCapture log(test::LogCapture::GeneralOnly);
        log.clear();
        test::ScriptedAnswerer answers;
        answers.answer(1);
        QProgressBar bar;
        QLineEdit status;
        EXPECT_FALSE(comBackupRunJob(job, "Akten", &bar, {}, &status));
        chunks = before;
        comBusyCancelScope::resumeAll();
        ASSERT_TRUE(asked) << "the copy ended before it could be stopped";
        const QStringList copied = QDir(copies).entryList(QDir::Files | QDir::Hidden);
        // Stopped before the next file: the copies made (those waiting for their batch too) are
        // placed whole, the rest was never begun.
        EXPECT_EQ(copied.size(), placed);
        for (const QString& name : copied)
            EXPECT_EQ(test::readFileBytes(copies + "/" + name), QByteArray(100, 'a')) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(copies + "/Danach"));
        EXPECT_EQ(answers.texts(),
                  QStringList({QStringLiteral("Die Datensicherung wurde abgebrochen. Es wurden %1 Dateien in "
                                              "den Ordner '%2' kopiert; die kopierten Dateien bleiben "
                                              "erhalten.")
                                   .arg(copied.size())
                                   .arg(copies)}));
        EXPECT_EQ(log.generalContaining("===== Die Datensicherung wurde abgebrochen. =====").size(), 1);
        EXPECT_EQ(log.generalContaining(QStringLiteral(" - Es wurden %1 Dateien kopiert.").arg(copied.size()))
                      .size(),
                  1);
        EXPECT_TRUE(QDir(backup).entryList({"*.bak"}, QDir::Files).isEmpty());
    }
}

// A job of a copy set, then a zip set stopped while it packs: the archive begun is dropped, and the
// last word says so, and also that the copy set's files stay where it copied them.
TEST_F(BackupRun, AStopInAZipSetAfterACopySetNamesTheFilesCopied) {
    const QString data = expandPlaceholders("[Kartei]");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        put(data + "/Akten/" + name, name);
    for (int i = 0; i < 2000; ++i)
        put(data + QStringLiteral("/Viele/%1.txt").arg(i), "1");
    const QString copies = backup + "/Kopie";
    addJob(8, "Gemischt");
    addSet(80, 8, "Akten", "[Kartei]/Akten", "*.txt", copies, false, true, false);
    addSet(81, 8, "Viele", "[Kartei]/Viele", "*.*", backup, true, true, false);
    SteppedTickSource ticks(1000);
    QLineEdit behind;
    behind.show();
    // The key comes as the zip set begins, after the wait for a stray key.
    QLineEdit setNumber;
    QObject::connect(&setNumber, &QLineEdit::textChanged, [&](const QString& number) {
        if (number != "2") return;
        ticks.advance(comBusyCancelScope::escapeAfterMs + 1);
        QCoreApplication::postEvent(&behind, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    test::ScriptedAnswerer answers;
    answers.answer(1);
    QProgressBar bar;
    EXPECT_FALSE(comBackupRunJob(8, "Gemischt", &bar, {}, nullptr, &setNumber));
    const QString kept =
        QStringLiteral(
            " Es wurden 3 Dateien in den Ordner '%1' kopiert; die kopierten Dateien bleiben erhalten.")
            .arg(copies);
    // The stop lands in the packing; on a fast disk it may come as the last archive was finished,
    // which it no longer stops.
    if (!QDir(backup).entryList({"*.zip"}, QDir::Files).isEmpty())
        EXPECT_TRUE(answers.texts().value(0).startsWith("Der Abbruch kam zu spät"))
            << answers.texts().value(0).toStdString();
    else
        EXPECT_EQ(answers.texts(),
                  QStringList{QStringLiteral("Die Datensicherung wurde abgebrochen. Das begonnene "
                                             "Archiv wurde verworfen, die älteren Archive bleiben "
                                             "erhalten.") +
                              kept});
    EXPECT_EQ(QDir(copies).entryList(QDir::Files), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

// A copy set copies each file beside the window: a file of many chunks gives the window its
// turns while it is copied, and a stop then (Escape, a termination request) drops that file's
// copy between two chunks: no temporary is left, the target's older file stays as it was, and
// the words count only the whole copies.
TEST_F(BackupRun, ACopySetStoppedDuringABigFileLeavesItsTargetAsItWas) {
    const QString data = expandPlaceholders("[Kartei]");
    for (const char* name : {"a.txt", "b.txt", "z.txt"})
        put(data + "/Gross/" + name, name);
    const QByteArray big(1 << 20, 'n');
    put(data + "/Gross/m.bin", big);
    // Sixteen chunks, each taking a while on the copy's thread: the copy outlasts several turns.
    FileCopyChunks& chunks = fileCopyChunks();
    const FileCopyChunks before = chunks;
    chunks.bytes = 64 << 10;
    const struct {
        const char* kind;
        bool all;
        bool term;
    } cases[] = {
        {"alle Dateien, Esc", true, false},
        {"nur geänderte Dateien, Beenden", false, true},
    };
    int job = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ++job;
        const QString copies = backup + QStringLiteral("/Gross%1").arg(job);
        // An older copy from the last run, which the changed files' copy replaces too.
        put(copies + "/m.bin", "alt");
        QFile old(copies + "/m.bin");
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            old.setFileTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
        old.close();
        addJob(job, "Gross");
        addSet(job * 10, job, "Gross", "[Kartei]/Gross", "*.*", copies, false, c.all, false);
        SteppedTickSource ticks(1000);
        QLineEdit behind;
        behind.show();
        // The stop comes while the big file's copy grows under its hidden name, at the third
        // turn the window had meanwhile.
        QTimer watch;
        int turnsDuringTheCopy = 0;
        bool asked = false;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (asked || QDir(copies).entryList({".m.bin.kivtmp-*"}, QDir::Files | QDir::Hidden).isEmpty() ||
                ++turnsDuringTheCopy < 3)
                return;
            asked = true;
            ticks.advance(comBusyCancelScope::escapeAfterMs + 1);
            if (c.term)
                comBusyCancelScope::endAll();
            else
                QTest::keyClick(&behind, Qt::Key_Escape);
        });
        watch.start(0);
        // However late the window's turns come, the copy waits before its last chunk until the
        // stop has reached it.
        test::RunningWork copying;
        int chunk = 0;
        chunks.passed = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            if (++chunk == 15) copying.holdUntilStopped();
        };
        test::LogCapture log(test::LogCapture::GeneralOnly);
        log.clear();
        test::ScriptedAnswerer answers;
        answers.answer(1);
        test::TurnLedger ledger;
        EXPECT_FALSE(comBackupRunJob(job, "Gross", nullptr, {}, nullptr));
        comBusyCancelScope::resumeAll();
        ASSERT_TRUE(asked) << "the big file was copied before it could be stopped";
        // The window had its turns while the one file was copied.
        EXPECT_EQ(ledger.runsWithoutTurns(), 0);
        EXPECT_TRUE(std::any_of(ledger.runs().begin(), ledger.runs().end(),
                                [](const WorkerRunSteps& run) { return run.waits >= 3; }));
        EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"a.txt", "b.txt", "m.bin"}));
        EXPECT_EQ(test::readFileBytes(copies + "/m.bin"), "alt");
        EXPECT_EQ(answers.texts(),
                  QStringList({QStringLiteral("Die Datensicherung wurde abgebrochen. Es wurden 2 Dateien in "
                                              "den Ordner '%1' kopiert; die kopierten Dateien bleiben "
                                              "erhalten.")
                                   .arg(copies)}));
        EXPECT_EQ(log.generalContaining(" - Es wurden 2 Dateien kopiert.").size(), 1);
        EXPECT_TRUE(log.generalContaining("konnte NICHT kopiert werden").isEmpty());
    }
    chunks = before;
}

// Each folder a copy set makes is named in its parent on the disk before the set is done: a
// power cut cannot take a new folder with the copies in it.
TEST_F(BackupRun, ACopySetSyncsTheParentOfEachFolderItMakes) {
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Akten/Unter/Tiefer/a.txt", "a");
    const struct {
        const char* kind;
        bool all;
    } cases[] = {{"alle Dateien", true}, {"nur geänderte Dateien", false}};
    int job = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ++job;
        const QString top = backup + QStringLiteral("/Neu%1").arg(job);
        addJob(job, "Ordner");
        addSet(job * 10, job, "Akten", "[Kartei]/Akten", "*.*", top + "/Kopie", false, c.all, true);
        QStringList synced;
        syncedFolders = &synced;
        const bool ok = comBackupRunJob(job, "Ordner", nullptr);
        syncedFolders = nullptr;
        EXPECT_TRUE(ok);
        EXPECT_EQ(test::readFileBytes(top + "/Kopie/Unter/Tiefer/a.txt"), "a");
        for (const QString& parent : {backup, top, top + "/Kopie", top + "/Kopie/Unter"})
            EXPECT_TRUE(synced.contains(QFileInfo(parent).canonicalFilePath())) << parent.toStdString();
    }
}

TEST_F(BackupRun, ADatabaseThatCannotBeOpenedAgainIsLoggedNotStamped) {
    put(test::dataFolder() + "/Briefe/a.doc", "a");
    addJob(6, "Ohne Rückweg");
    addSet(60, 6, "Briefe", "[Kartei]/Briefe", "*.doc", backup, true, true, false);
    auto reopen = hooks().openDatabases;
    hooks().openDatabases = [] { return false; };
    test::LogCapture log(test::LogCapture::GeneralOnly);
    EXPECT_TRUE(comBackupRunJob(6, "Ohne Rückweg"));
    hooks().openDatabases = reopen;
    EXPECT_FALSE(globalDatabase);
    EXPECT_EQ(
        log.generalContaining("Fehler: Nach der Datensicherung 'Ohne Rückweg' konnte die Datenbank nicht "
                              "wieder geöffnet werden")
            .size(),
        1);
    ASSERT_TRUE(Main_OpenDB());
    EXPECT_TRUE(stampOf(6).isNull());
}

TEST_F(BackupRun, ACopySetOfADatabaseWithoutALLESCopiesEveryFile) {
    put(test::dataFolder() + "/Briefe/a.doc", "neu");
    put(backup + "/a.doc", "alt");
    // The copy in the target is newer: only a copy of all files replaces it.
    QFile f(backup + "/a.doc");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime);
    f.close();
    globalDatabase->Execute("DROP TABLE BACKUP");
    test::makeTable(globalDatabase, "BACKUP",
                    {{"BAKKEY", dao::dbLong},
                     {"JOBKEY", dao::dbLong},
                     {"NAME", dao::dbText, 50},
                     {"QUELLE", dao::dbText, 255},
                     {"DATEIEN", dao::dbText, 255},
                     {"ZIEL", dao::dbText, 255},
                     {"ZIP", dao::dbBoolean},
                     {"ORDNER", dao::dbBoolean}});
    addJob(7, "Alt");
    globalDatabase->Execute("INSERT INTO BACKUP (BAKKEY, JOBKEY, NAME, QUELLE, DATEIEN, ZIEL, ZIP, ORDNER) "
                            "VALUES (70, 7, 'Briefe', '[Kartei]/Briefe', '*.doc', ?, 0, 0)",
                            {backup});
    EXPECT_TRUE(comBackupRunJob(7, "Alt"));
    EXPECT_EQ(test::readFileBytes(backup + "/a.doc"), "neu");
}

TEST_F(BackupRun, DeletingAJobTakesItsSetsInOneTransaction) {
    addJob(8, "Weg");
    addSet(80, 8, "A", "[Kartei]", "*.*", backup, true, true, false);
    addSet(81, 8, "B", "[Kartei]", "*.*", backup, true, true, false);
    addSet(82, 9, "Andere", "[Kartei]", "*.*", backup, true, true, false);
    auto count = [](const QString& sql) { return DCount(sql, globalDatabase); };
    test::ScriptedAnswerer answers;
    answers.answer(7).answer(6).answer(6);
    EXPECT_FALSE(comBackupDeleteSet(80));
    EXPECT_EQ(answers.seen()[0].text, "Soll der aktuell markierte Eintrag wirklich gelöscht werden?");
    EXPECT_EQ(answers.seen()[0].defaultAnswer, 7);
    EXPECT_TRUE(comBackupDeleteSet(80));
    EXPECT_EQ(count("SELECT * FROM BACKUP"), 2);
    EXPECT_TRUE(comBackupDeleteJob(8));
    EXPECT_EQ(count("SELECT * FROM BACKUP"), 1);
    EXPECT_EQ(count("SELECT * FROM BACKUPJOBS"), 0);

    // The second statement fails: the first one is rolled back.
    addJob(9, "Bleibt");
    globalDatabase->Execute("DROP TABLE BACKUPJOBS");
    answers.answer(6).answer(1);
    EXPECT_FALSE(comBackupDeleteJob(9));
    EXPECT_TRUE(answers.seen().last().text.startsWith("Fehler beim Löschen: '"));
    EXPECT_EQ(answers.seen().last().icon, 3); // critical
    EXPECT_EQ(count("SELECT * FROM BACKUP"), 1);
}

TEST_F(BackupRun, AKilledBackupLeavesNoRestoreSetWithoutItsArchiveAndTheNextRunClearsItsLeftovers) {
    const QString data = expandPlaceholders("[Kartei]");
    for (int i = 0; i < 1500; ++i)
        put(data + QString("/Akten/akte%1.txt").arg(i), QByteArray(2000, char('a' + i % 26)));
    addJob(1, "Akten");
    addSet(10, 1, "Akten", "[Kartei]/Akten", "*.*", backup, true, true, false);
    QDir().mkpath(backup);
    // A leftover that a running program still writes stays; one of a program gone goes.
    QByteArray heldMark, goneMark;
    const int held =
        createLockedTemporary(QFile::encodeName(backup + "/Backup20260102_000000.zip"), &heldMark);
    ASSERT_GE(held, 0);
    put(backup + "/Backup20260102_000000.zip.Ab12Cd", "wird noch geschrieben");
    ::close(createLockedTemporary(QFile::encodeName(backup + "/Backup20260101_000000.zip"), &goneMark));
    put(backup + "/Backup20260101_000000.zip.Xy34Zw", "verlassen");

    // Each child opens the databases for itself, backs up once and is killed at a random point.
    closeAllDatabases();
    std::mt19937 random(std::random_device{}());
    for (int run = 0; run < 5; ++run) {
        const pid_t pid = test::forkChild();
        if (pid == 0) {
            paintNothingInTheChild();
            test::ScriptedAnswerer answers;
            if (callHook(hooks().openDatabases, "openDatabases", false)) comBackupRunJob(1, "Akten");
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 400000)(random));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // A restore-set file names only archives that are whole.
        for (const QString& bak : QDir(backup).entryList({"*.bak"}, QDir::Files)) {
            const RestoreSet set = readRestoreSet(backup + "/" + bak, false);
            for (const RestoreStep& step : set.steps)
                EXPECT_EQ(entryNames(backup + "/" + step.file).size(), 1500) << step.file.toStdString();
        }
    }
    ASSERT_TRUE(callHook(hooks().openDatabases, "openDatabases", false));

    test::ScriptedAnswerer answers;
    EXPECT_TRUE(comBackupRunJob(1, "Akten"));
    // No archive is left that no set file names, wherever a run was killed.
    QStringList named;
    for (const QString& bak : QDir(backup).entryList({"*.bak"}, QDir::Files))
        for (const RestoreStep& step : readRestoreSet(backup + "/" + bak, false).steps)
            named.append(step.file);
    for (const QString& archive : QDir(backup).entryList({"*.zip"}, QDir::Files))
        EXPECT_TRUE(named.contains(archive)) << archive.toStdString();
    QStringList left;
    for (const QString& name : QDir(backup).entryList(QDir::Files | QDir::Hidden))
        if (!name.endsWith(".zip") && !name.endsWith(".bak")) left.append(name);
    EXPECT_EQ(left, QStringList({QFileInfo(QFile::decodeName(heldMark)).fileName(),
                                 "Backup20260102_000000.zip.Ab12Cd"}));
    ::close(held);
}

// A run killed once its archive is placed, before the restore-set file names it, leaves a whole
// archive that no set file can ever offer: its mark, held until the set file is placed, tells the
// next run, which removes the archive and says so. Killed once the set file is placed, the mark
// tells that file's name, and the archive it names stays. Each kill point: no archive is left that
// no set file names, and no mark.
TEST_F(BackupRun, AnArchiveOfAKilledRunIsNamedInItsSetFileOrRemovedByTheNextRun) {
    put(expandPlaceholders("[Kartei]") + "/Akten/a.txt", QByteArray(5000, 'a'));
    addJob(1, "Akten");
    addSet(10, 1, "Akten", "[Kartei]/Akten", "*.*", backup, true, true, false);
    const QString archive = backup + "/Backup20261213_110751.zip";
    const struct {
        const char* point;
        const char* renamedTo;
        bool before;
        bool archiveStays;
    } cases[] = {
        {"the archive placed", ".zip", false, false},
        {"the set file about to be placed", ".bak", true, false},
        {"the set file placed", ".bak", false, true},
    };
    // The archives each set file of the folder names, and every archive there.
    const auto named = [&] {
        QStringList names;
        for (const QString& bak : QDir(backup).entryList({"*.bak"}, QDir::Files))
            for (const RestoreStep& step : readRestoreSet(backup + "/" + bak, false).steps)
                names.append(step.file);
        names.sort();
        return names;
    };
    const auto archives = [&] { return QDir(backup).entryList({"*.zip"}, QDir::Files); };
    const auto marks = [&] {
        return QDir(backup).entryList({".*.zip.kivtmp-*"}, QDir::Files | QDir::Hidden);
    };
    test::LogCapture log(test::LogCapture::GeneralOnly);
    const QString removal = "Fehler: Das Archiv '" + archive +
                            "' einer abgebrochenen Datensicherung wurde entfernt, da keine "
                            "Wiederherstellungsdatei es nennt!";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        QDir(backup).removeRecursively();
        QDir().mkpath(backup);
        closeAllDatabases();
        const pid_t pid = test::forkChild();
        if (pid == 0) {
            ::alarm(60);
            paintNothingInTheChild();
            test::ScriptedAnswerer answers;
            killAtRenameTo = c.renamedTo;
            killBeforeRename = c.before;
            if (callHook(hooks().openDatabases, "openDatabases", false)) comBackupRunJob(1, "Akten");
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_EQ(archives(), QStringList({"Backup20261213_110751.zip"}));
        EXPECT_EQ(entryNames(archive), QStringList({"a.txt"}));
        EXPECT_EQ(marks().size(), 1);
        ASSERT_TRUE(callHook(hooks().openDatabases, "openDatabases", false));

        test::ScriptedAnswerer answers;
        const qsizetype said = log.generalContaining(removal).size();
        EXPECT_TRUE(comBackupRunJob(1, "Akten"));
        EXPECT_EQ(named(), archives());
        EXPECT_EQ(archives().size(), c.archiveStays ? 2 : 1);
        EXPECT_EQ(marks(), QStringList());
        EXPECT_EQ(log.generalContaining(removal).size() - said, c.archiveStays ? 0 : 1);
    }
}

// A sweep killed while it clears an abandoned archive's leftovers has not yet removed the mark
// that names them: the next run finds the mark and clears the rest.
TEST_F(BackupRun, ASweepKilledOnItsWayLeavesTheMarkForTheNextRun) {
    put(expandPlaceholders("[Kartei]") + "/Akten/a.txt", "a");
    addJob(1, "Akten");
    addSet(10, 1, "Akten", "[Kartei]/Akten", "*.*", backup, true, true, false);
    QDir().mkpath(backup);
    QByteArray mark;
    ::close(createLockedTemporary(QFile::encodeName(backup + "/Backup20260101_000000.zip"), &mark));
    const QString leftover = backup + "/Backup20260101_000000.zip.Xy34Zw";
    put(leftover, "verlassen");
    const pid_t pid = test::forkChild();
    if (pid == 0) {
        removeAbandonedTemporaries(backup, nullptr, {}, [](int, const char*) { ::_exit(0); });
        ::_exit(1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the sweep found no abandoned mark";
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(mark)));
    test::ScriptedAnswerer answers;
    EXPECT_TRUE(comBackupRunJob(1, "Akten"));
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(mark)));
}

TEST_F(BackupRun, ARestoreSetThatCannotBeWrittenIsNamedAsSuch) {
    // No file can be made in /proc, whoever runs the test.
    addJob(6, "Nur lesbar");
    addSet(60, 6, "Satz", "[Kartei]", "*.mdb", "/proc", true, true, false);
    // An archive the set file would name: the first set's target is where the set file goes.
    addSet(61, 6, "Gut", "[Kartei]", "*.mdb", backup, true, true, false);
    test::ScriptedAnswerer answers;
    answers.answer(1).answer(7);
    test::LogCapture log(test::LogCapture::GeneralOnly);
    EXPECT_FALSE(comBackupRunJob(6, "Nur lesbar"));
    ASSERT_EQ(answers.texts().size(), 2);
    EXPECT_TRUE(answers.texts()[0].startsWith(
        "Die Wiederherstellungsdatei '/proc/Backup20261213_110751.bak' kann nicht geschrieben werden: "))
        << answers.texts()[0].toStdString();
    // The good archive stays, named by the set file written beside it, and the box says where,
    // in a sentence of its own after the reason.
    EXPECT_TRUE(answers.texts()[0].endsWith(". Sie wurde stattdessen als '" + backup +
                                            "/Backup20261213_110751.bak' neben die Archive geschrieben, die "
                                            "erhalten bleiben."))
        << answers.texts()[0].toStdString();
    EXPECT_EQ(QDir(backup).entryList({"*.zip", "*.bak"}, QDir::Files | QDir::Hidden),
              QStringList({"Backup20261213_110751.bak", "Backup20261213_110751.zip"}));
    EXPECT_TRUE(bakOf(backup).contains("[zipFile]Backup20261213_110751.zip"));
    EXPECT_TRUE(log.generalContaining("wurde wieder entfernt").isEmpty());
    // Where the archive's folder cannot take the set file either (a folder stands at its name),
    // the archive goes again, and the log says so.
    const QString other = backup + "/Anders";
    ASSERT_TRUE(QDir().mkpath(other + "/Backup20261213_110751.bak"));
    addJob(7, "Nirgends");
    addSet(70, 7, "Satz", "[Kartei]", "*.mdb", "/proc", true, true, false);
    addSet(71, 7, "Gut", "[Kartei]", "*.mdb", other, true, true, false);
    answers.answer(1).answer(7);
    EXPECT_FALSE(comBackupRunJob(7, "Nirgends"));
    EXPECT_EQ(QDir(other).entryList({"*.zip"}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(log.generalContaining("Fehler: Das Archiv '" + other +
                                    "/Backup20261213_110751.zip' wurde wieder "
                                    "entfernt, da keine Wiederherstellungsdatei es nennen kann!")
                  .size(),
              1);
}

TEST_F(BackupRun, AMissingSourceFailsItsSetAndNoFailingSetMakesAFolder) {
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Q/a.txt", "a");
    addJob(7, "Tippfehler");
    // The first set's target holds the restore-set file; copy sets give it no lines.
    addSet(70, 7, "Gut", "[Kartei]/Q", "*.*", backup, false, true, false);
    addSet(71, 7, "Zip", "[Kartei]/Qu", "*.*", backup + "/T", true, true, false);
    addSet(72, 7, "Kopie", "[Kartei]/Fehlt/Tief", "*.*", backup + "/K", false, true, true);
    addSet(73, 7, "Ohne Muster", "[Kartei]/Q", "Liesmich", backup + "/M", true, true, false);
    addSet(74, 7, "Selbst", "[Kartei]/Q", "*.*", "[Kartei]/Q/", true, true, false);
    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.answer(7);
    EXPECT_FALSE(comBackupRunJob(7, "Tippfehler"));

    EXPECT_EQ(test::readFileBytes(backup + "/a.txt"), "a");
    for (const QString& folder : {data + "/Qu", data + "/Fehlt", backup + "/T", backup + "/K", backup + "/M"})
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    EXPECT_EQ(QDir(data + "/Q").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"a.txt"}));
    // No archive was packed: no restore-set file names a restore of nothing.
    EXPECT_EQ(QDir(backup).entryList({"*.bak"}, QDir::AllEntries | QDir::Hidden), QStringList());
    for (const QString& line : {"Fehler: Datensicherung '" + data + "/Qu/*.*' nicht möglich!",
                                "Fehler: Datensicherung '" + data + "/Fehlt/Tief/*.*' nicht möglich!",
                                QString("Fehler: Dateiangabe 'Liesmich' nicht korrekt!"),
                                "Fehler: Datensicherung in den Quell-Ordner '" + data + "/Q' nicht möglich!"})
        EXPECT_EQ(log.generalContaining(line).size(), 1) << line.toStdString();
}

TEST_F(BackupRun, ATargetBelowItsSourceIsLeftOutOfEachNewArchive) {
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Akten/a.txt", "a");
    put(data + "/Akten/Unter/b.txt", "b");
    addJob(8, "Akten");
    // Reached through a link, the target is still the folder below the source.
    QFile::link(data + "/Akten", data + "/ZuAkten");
    addSet(80, 8, "Akten", "[Kartei]/Akten", "*.*", "[Kartei]/ZuAkten/Sicherung", true, true, true);
    test::ScriptedAnswerer answers;
    for (int run = 0; run < 3; ++run)
        EXPECT_TRUE(comBackupRunJob(8, "Akten"));
    const QString target = data + "/Akten/Sicherung";
    for (const QString& archive : {"Backup20261213_110751.zip", "Backup20261213_110751_2.zip"})
        EXPECT_EQ(entryNames(target + "/" + archive), QStringList({"Unter/b.txt", "a.txt"}))
            << archive.toStdString();
}

TEST_F(BackupRun, TwoProgramsBackingUpInOneSecondIntoOneFolderKeepBothArchives) {
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Erster/eins.txt", "1");
    put(data + "/Zweiter/zwei.txt", "2");
    const QString target = backup + "/Gemeinsam";
    QDir().mkpath(target);
    int started[2], goOn[2];
    ASSERT_EQ(::pipe(started), 0);
    ASSERT_EQ(::pipe(goOn), 0);
    // The first program stops while its archive is being written, until the second one is done.
    const pid_t pid = test::forkChild();
    if (pid == 0) {
        paintNothingInTheChild();
        bool waited = false;
        QString name = "Backup20261213_110751.zip";
        const bool ok = comBackupRunSet(data + "/Erster", "*.*", target, true, true, false, name, [&](int) {
            if (waited) return;
            waited = true;
            char c = 1;
            (void)!::write(started[1], &c, 1);
            (void)!::read(goOn[0], &c, 1);
        });
        ::_exit(ok && name == "Backup20261213_110751.zip" ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    char c = 0;
    ASSERT_EQ(::read(started[0], &c, 1), 1);
    QString name = "Backup20261213_110751.zip";
    EXPECT_TRUE(comBackupRunSet(data + "/Zweiter", "*.*", target, true, true, false, name));
    EXPECT_EQ(name, "Backup20261213_110751_1.zip");
    ASSERT_EQ(::write(goOn[1], &c, 1), 1);
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {started[0], started[1], goOn[0], goOn[1]})
        ::close(fd);

    EXPECT_EQ(entryNames(target + "/Backup20261213_110751.zip"), QStringList({"eins.txt"}));
    EXPECT_EQ(entryNames(target + "/Backup20261213_110751_1.zip"), QStringList({"zwei.txt"}));
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

// The set file is written under a lock no other account can take, in the user's own folder: a
// reader of the backup folder that locks the folder itself holds nothing up, and whatever another
// account puts in the backup folder under the names the lock once had there (a file, a link, a
// pipe, all thousand of them) is neither waited on nor touched and stops no backup.
TEST_F(BackupRun, TheSetFileWaitsOnNoLockAnotherCanHold) {
    const QString target = backup + "/Gemeinsam";
    QDir().mkpath(target);
    const QString other = expandPlaceholders("[Kartei]") + "/fremd.txt";
    const QString lock = target + "/.Backup.bak." + QString::number(::geteuid()) + ".kivlock";
    auto othersFile = [](const QString& path) {
        put(path, "fremd");
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 1001, 1001), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    };
    const struct {
        const char* holder;
        bool twoAccounts;
        std::function<void()> plant;
        QString planted; // the name planted, left as it was
    } cases[] = {
        {"a reader locks the folder", false, [] {}, QString()},
        {"a link where the lock belongs", false,
         [&] {
             put(other, "fremd");
             QFile::link(other, lock);
         },
         lock},
        {"a pipe where the lock belongs", false, [&] { ::mkfifo(QFile::encodeName(lock).constData(), 0666); },
         lock},
        {"another account's file under the lock's former name", true,
         [&] { othersFile(target + "/.Backup.bak.kivlock"); }, target + "/.Backup.bak.kivlock"},
        {"another account's file under the lock's name and the next", true,
         [&] {
             othersFile(lock);
             othersFile(lock + "_1");
         },
         lock},
        {"another account's files under every name the lock once took", true,
         [&] {
             for (int n = 0; n < 1000; ++n)
                 othersFile(n == 0 ? lock : lock + "_" + QString::number(n));
         },
         lock + "_999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        if (c.twoAccounts && ::geteuid() != 0) continue; // another account's file is made as root
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        c.plant();
        struct stat before {};
        if (!c.planted.isEmpty()) ASSERT_EQ(::lstat(QFile::encodeName(c.planted).constData(), &before), 0);
        const QString set = target + "/Backup20261213_110751.bak";
        const int folder = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(folder, 0);
        ASSERT_EQ(::flock(folder, LOCK_EX), 0);
        // In a process of its own: a run that waits on the lock would wait for ever.
        const pid_t pid = test::forkChild();
        if (pid == 0) {
            ::alarm(120);
            ::_exit(comBackupAddToRestoreSet(set, {"[Step]Eins"}) ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        int status = -1;
        ::waitpid(pid, &status, 0);
        ::close(folder);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(QFileInfo::exists(set));
        // Nothing of the user's lock is left, and what was planted stands as it was.
        for (const QString& name :
             QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(target + "/" + name).constData(), &st), 0);
            if (name.contains("kivlock"))
                EXPECT_NE(st.st_uid == ::geteuid() && S_ISREG(st.st_mode), true) << name.toStdString();
        }
        if (!c.planted.isEmpty()) {
            struct stat after {};
            ASSERT_EQ(::lstat(QFile::encodeName(c.planted).constData(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
        if (QFileInfo::exists(other)) {
            EXPECT_EQ(test::readFileBytes(other), "fremd");
        }
    }
}

// Every name a set file of the second may take held by another account: the box names what
// stands in the way and whose it is, not a file that does not exist.
TEST_F(BackupRun, ASetFileWhoseNamesAreAllHeldNamesTheHolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "another account's files are made as root";
    const QString target = backup + "/Gemeinsam";
    QDir().mkpath(target);
    const QString set = target + "/Backup20261213_110751.bak";
    for (int n = 0; n < 1000; ++n) {
        const QString name = n == 0 ? set : target + "/Backup20261213_110751_" + QString::number(n) + ".bak";
        put(name, "fremd");
        ASSERT_EQ(::chown(QFile::encodeName(name).constData(), 1001, 1001), 0);
    }
    test::ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_FALSE(comBackupAddToRestoreSet(set, {"[Step]Eins"}));
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_EQ(answers.texts()[0], "Die Wiederherstellungsdatei '" + set +
                                      "' kann nicht geschrieben werden: Alle ihre Namen bis "
                                      "'Backup20261213_110751_999.bak' sind belegt ('" +
                                      set + "' gehört " + accountWords(1001) + ").");
    EXPECT_EQ(test::readFileBytes(set), "fremd");
}

TEST_F(BackupRun, TheLeftoverSweepTakesOnlyWhatAnAbandonedMarkOfOursNames) {
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Q/a.txt", "a");
    const QString target = backup + "/Ziel";
    put(backup + "/privat.txt", "privat");
    QDir().mkpath(target);
    const bool root = ::geteuid() == 0;
    enum Mark { None, Abandoned, Held, ForeignAbandoned, SecondName };
    enum Kind { File, Empty, Link, Foreign };
    struct Case {
        QString name;
        Kind kind;
        Mark mark; // of the archive the name belongs to
        bool gone;
    };
    QList<Case> cases = {
        // A user's files and links of the temporary's shape, without any mark.
        {"Backup Urlaub.zip.backup", File, None, false},
        {"Backup.zip.sicher", File, None, false},
        {"Backup2025.zip.kopie1", File, None, false},
        {"Backup2024.zip.Ab12Cd", Link, None, false},
        {"Backup2024.zip", Empty, None, false},
        // What a killed run left: its temporary and the empty file holding the name.
        {"Backup2023.zip.Ab12Cd", File, Abandoned, true},
        {"Backup2023.zip", Empty, Abandoned, true},
        // A finished archive, and a link, stay even so.
        {"Backup2022.zip", File, Abandoned, false},
        {"Backup2022.zip.Xy34Zw", Link, Abandoned, false},
        {"Backup2022.zip.sicher1", File, Abandoned, false},
        // A running program's.
        {"Backup2021.zip.Qr56St", File, Held, false},
        {"Backup2021.zip", Empty, Held, false},
        // A mark's name given to a file of the user's (a hard link another account may make to a
        // file it can write but, in a sticky folder, not delete).
        {"Backup2018.zip.sicher", File, SecondName, false},
    };
    if (root) {
        // Another account's leftovers are its own.
        cases.append({"Backup2020.zip.Fo12Ab", Foreign, Abandoned, false});
        cases.append({"Backup2019.zip.Gh78Ij", File, ForeignAbandoned, false});
    }
    QList<int> held;
    QSet<QString> marked;
    QStringList abandonedMarks;
    for (const Case& c : cases) {
        const QString path = target + "/" + c.name;
        if (c.kind == Link)
            ASSERT_TRUE(QFile::link(backup + "/privat.txt", path));
        else
            test::writeFileBytes(path, c.kind == Empty ? QByteArray() : QByteArray("Inhalt"));
        if (c.kind == Foreign) ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        const QString archive = c.name.left(c.name.indexOf(".zip") + 4);
        if (c.mark == None || marked.contains(archive)) continue;
        marked.insert(archive);
        QByteArray mark;
        if (c.mark == SecondName) {
            mark = QFile::encodeName(target + "/." + archive + ".kivtmp-Lk12Mn");
            ASSERT_EQ(::link(QFile::encodeName(backup + "/privat.txt").constData(), mark.constData()), 0);
            continue;
        }
        const int fd = createLockedTemporary(QFile::encodeName(target + "/" + archive), &mark);
        ASSERT_GE(fd, 0);
        if (c.mark == Held) {
            held.append(fd);
            continue;
        }
        ::close(fd);
        if (c.mark == ForeignAbandoned) ASSERT_EQ(::chown(mark.constData(), 65534, 65534), 0);
        if (c.mark == Abandoned) abandonedMarks.append(QFile::decodeName(mark));
    }

    QString name = "Backup20261213_110751.zip";
    EXPECT_TRUE(comBackupRunSet(data + "/Q", "*.*", target, true, true, false, name));
    for (const Case& c : cases) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(target + "/" + c.name).constData(), &st) != 0, c.gone)
            << c.name.toStdString();
    }
    for (const QString& mark : abandonedMarks)
        EXPECT_FALSE(QFileInfo::exists(mark)) << mark.toStdString();
    EXPECT_EQ(test::readFileBytes(backup + "/privat.txt"), "privat");
    EXPECT_EQ(entryNames(target + "/" + name), QStringList({"a.txt"}));
    for (int fd : held)
        ::close(fd);
}

// A set whose folder others may change runs only with the user's trust: asked once before the
// databases close, a no fails that set with a message naming the folder, and nothing is written
// there; the other sets run. The folder of the restore-set file untrusted stops the whole job.
TEST_F(BackupRun, ASetInAFolderOthersMayChangeRunsOnlyWithTheUsersTrust) {
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/notiz.txt", "Notiz");
    QDir().mkpath(backup + "/Offen");
    QDir().mkpath(backup + "/Vertraut");
    ASSERT_EQ(::chmod(QFile::encodeName(backup + "/Offen").constData(), 01777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(backup + "/Vertraut").constData(), 0777), 0);
    addJob(1, "Offen");
    addSet(10, 1, "Eigen", "[Kartei]", "*.txt", backup + "/Eigen", false, true, false);
    addSet(11, 1, "Offen", "[Kartei]", "*.txt", backup + "/Offen", false, true, false);
    addSet(12, 1, "Vertraut", "[Kartei]", "*.txt", backup + "/Vertraut", false, true, false);

    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.answer(7).answer(1).answer(6).answer(7);
    EXPECT_FALSE(comBackupRunJob(1, "Offen"));
    ASSERT_EQ(answers.pending(), 0);
    const QString refusal = "Der Ordner '" + backup +
                            "/Offen' wird nicht benutzt: Außer Ihnen darf ihn auch "
                            "ändern: alle Konten. Ihnen haben Sie bei diesem Ordner "
                            "nicht vertraut. Das Programm fragt beim nächsten Start wieder.";
    EXPECT_TRUE(
        answers.texts()[0].startsWith("Den Ordner '" + backup + "/Offen' darf außer Ihnen auch ändern"));
    EXPECT_EQ(answers.texts()[1], refusal);
    EXPECT_TRUE(answers.texts()[2].startsWith("Den Ordner '" + backup + "/Vertraut'"));
    EXPECT_EQ(test::readFileBytes(backup + "/Eigen/notiz.txt"), "Notiz");
    EXPECT_EQ(test::readFileBytes(backup + "/Vertraut/notiz.txt"), "Notiz");
    EXPECT_EQ(QDir(backup + "/Offen").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    EXPECT_FALSE(log.generalContaining("Fehler: " + refusal).isEmpty())
        << log.general().join("\n").toStdString();

    // The answers hold: the trusted folder asks nothing again, the refused one is refused again
    // without a question in this run.
    answers.answer(1).answer(7);
    EXPECT_FALSE(comBackupRunJob(1, "Offen"));
    ASSERT_EQ(answers.pending(), 0);
    EXPECT_EQ(answers.texts()[4], refusal);

    // The folder of the restore-set file: no set runs.
    addJob(2, "Ins Offene");
    addSet(20, 2, "Offen", "[Kartei]", "*.txt", backup + "/Offen", false, true, false);
    answers.answer(1);
    EXPECT_FALSE(comBackupRunJob(2, "Ins Offene"));
    EXPECT_EQ(answers.texts().last(), refusal);
    EXPECT_EQ(QDir(backup + "/Offen").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

// A restore-set file is made as any new file (the umask decides who may read it) and keeps its
// rights when a second run of the same second carries it on.
TEST_F(BackupRun, ARestoreSetFileTakesTheUmaskAndKeepsItsRights) {
    const QString set = backup + "/Backup20240101_120000.bak";
    QDir().mkpath(backup);
    const mode_t before = kivra::setUserFileMask(027);
    ASSERT_TRUE(comBackupAddToRestoreSet(set, {"[zipFile]a.zip"}));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(set).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::chmod(QFile::encodeName(set).constData(), 0600), 0);
    kivra::setUserFileMask(022);
    ASSERT_TRUE(comBackupAddToRestoreSet(set, {"[zipFile]b.zip"}));
    kivra::setUserFileMask(before);
    ASSERT_EQ(::stat(QFile::encodeName(set).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(test::readFileBytes(set), "[zipFile]a.zip\r\n[zipFile]b.zip\r\n");
}
