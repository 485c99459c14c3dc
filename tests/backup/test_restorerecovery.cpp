#include "backup/comBackup.h"
#include "backup/comRestoreRecovery.h"
#include "backup/comRestoreTransaction.h"
#include "common/comBusyCancelScope.h"
#include "common/comHooks.h"
#include "common/comRegistry.h"
#include "platform/variant/comWholeFile.h"
#include "support/ForkedChild.h"
#include "support/KilledWriter.h"
#include "support/LogCapture.h"
#include "support/OtherAccount.h"
#include "support/ScriptedAnswerer.h"
#include "support/StickMount.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kivra;

namespace {

const QString kStage = QStringLiteral(".kivra-wiederherstellung");
const QByteArray kHead = "KIVRA-WIEDERHERSTELLUNG 1\n";
const QByteArray kEnd = "ENDE\n";

// Everything below a folder: a file's bytes, "/" for a folder, "-> target" for a link.
using Tree = std::map<QString, QByteArray>;

Tree treeOf(const QString& folder, const QString& leaveOut = QString()) {
    Tree out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(folder).relativeFilePath(info.filePath());
        if (!leaveOut.isEmpty() && (relative == leaveOut || relative.startsWith(leaveOut + "/"))) continue;
        if (info.isSymLink())
            out[relative] = "-> " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            out[relative] = "/";
        else if (info.size() > (1 << 20))
            out[relative] = "size " + QByteArray::number(info.size()); // a huge sparse one is not read
        else
            out[relative] = test::readFileBytes(info.filePath());
    }
    return out;
}

// What is planted in a staging folder gets the rights the program gives its own bookkeeping
// whatever the umask (folders 0700, files 0600): from the staging folder down to path.
void privateBelowStage(const QString& path) {
    const QStringList parts = QDir::cleanPath(path).split('/');
    bool below = false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        below = below || parts[i].startsWith(kStage);
        const QByteArray name = QFile::encodeName(parts.mid(0, i + 1).join('/'));
        struct stat st {};
        if (!below || ::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        ::chmod(name.constData(), S_ISDIR(st.st_mode) ? 0700 : 0600);
    }
}

void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::writeFileBytes(path, bytes);
    privateBelowStage(path);
}

void plantFolder(const QString& path) {
    QDir().mkpath(path);
    privateBelowStage(path);
}

// Records a staging folder as one this program made, as a restore of its own records it: an
// empty file named by the folder's device and inode in the settings folder.
void adopt(const QString& area) {
    plantFolder(area);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(area).constData(), &st), 0);
    const QString records = QFileInfo(settingsFilePath(QCoreApplication::applicationName())).absolutePath() +
                            "/Wiederherstellung";
    QDir().mkpath(records);
    put(records + "/" + QString::number(quint64(st.st_dev)) + "-" + QString::number(quint64(st.st_ino)), "");
}

QByteArray pct(const QString& path) {
    return QFile::encodeName(path).toPercentEncoding();
}

// The identity a journal records of a file (inode, size, modification time), as the fields that
// end a move's line.
QByteArray identity(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return ' ' + QByteArray::number(quint64(st.st_ino)) + ' ' + QByteArray::number(qint64(st.st_size)) + ' ' +
           QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' ' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

QByteArray move(const QString& staged, const QString& target, const QString& old, bool existed = false) {
    return "D " + pct(staged) + ' ' + pct(target) + ' ' + pct(old) + (existed ? " 1\n" : " 0\n");
}

// A database of persons, written and counted with the sqlite3 shell; -1 where it cannot be read.
void personsDatabase(const QString& path, int persons) {
    QString sql = QStringLiteral("CREATE TABLE Personen(Nr INTEGER);");
    for (int i = 1; i <= persons; ++i)
        sql += QStringLiteral("INSERT INTO Personen VALUES(%1);").arg(i);
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_EQ(QProcess::execute(QStringLiteral("sqlite3"), {path, sql}), 0);
    privateBelowStage(path);
}

int persons(const QString& path) {
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {QStringLiteral("-readonly"), path, "SELECT COUNT(*) FROM Personen;"});
    if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0) return -1;
    bool ok = false;
    const int n = sqlite.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? n : -1;
}

// The user's data folder of the vanishing-folder rows: the database (4 persons) and pictures.
void usersFolder(const QString& folder, int pictures) {
    personsDatabase(folder + "/kivra.mdb", 4);
    for (int i = 1; i <= pictures; ++i)
        put(folder + QStringLiteral("/Bilder/bild%1.jpg").arg(i), "eigenes Bild");
}

// The backup's database (10 persons) and pictures staged and added to restore into folder.
void stageBackup(RestoreTransaction& restore, const QString& folder, int pictures) {
    const QString stage = restore.stageFolder(folder);
    ASSERT_FALSE(stage.isEmpty());
    personsDatabase(stage + "/kivra.mdb", 10);
    restore.add(stage + "/kivra.mdb", folder + "/kivra.mdb");
    for (int i = 1; i <= pictures; ++i) {
        const QString name = QStringLiteral("bild%1.jpg").arg(i);
        put(stage + "/" + name, "Bild der Sicherung");
        restore.add(stage + "/" + name, folder + "/Bilder/" + name);
    }
}

// The FUSE server of the mount at mountPoint, read from the system's list of processes.
pid_t fuseServerOf(const QString& mountPoint) {
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        const QList<QByteArray> args = test::readFileBytes("/proc/" + pid + "/cmdline").split('\0');
        if (!args.isEmpty() && args.first().contains("exfat") && args.contains(QFile::encodeName(mountPoint)))
            return static_cast<pid_t>(pid.toInt());
    }
    return -1;
}

// Waits until the process pid is gone (a FUSE server writes the stick out as it ends).
void waitGone(pid_t pid) {
    while (pid > 0 && ::kill(pid, 0) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The staging folders left in folder, whatever their name.
QStringList stagingIn(const QString& folder) {
    return QDir(folder).entryList({kStage + "*"},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A data folder with a database and a note, and the user's documents beside it, which no start
// of the program may touch.
class Recovery : public ::testing::Test {
protected:
    void SetUp() override {
        base = test::dataFolder() + "/Start";
        data = base + "/Kartei";
        outside = base + "/Dokumente";
        put(data + "/kivra.mdb", "Datenbank");
        put(data + "/notiz.txt", "Notiz");
        put(outside + "/a.txt", "A");
        put(outside + "/Unter/b.txt", "B");
    }

    QString area() const { return data + "/" + kStage; }
    QString staged(const QString& name) const { return area() + "/neu-abcdef/" + name; }
    QString old(int number) const { return area() + "/alt/" + QString::number(number); }

    // The bookkeeping as a restore of this program leaves it: its folder, its list, a journal.
    void plantBookkeeping(const QByteArray& journal) const {
        put(staged("n.txt"), "neu");
        adopt(area());
        plantFolder(area() + "/alt");
        put(area() + "/bereiche", pct(area()) + "\n");
        if (!journal.isNull()) put(area() + "/journal", journal);
    }
    // The planted bookkeeping with the rights the program gives its own whatever the umask: its
    // folders 0700, its files 0600.
    void privateBookkeeping() const {
        QDirIterator it(area(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        ::chmod(QFile::encodeName(area()).constData(), 0700);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            ::chmod(QFile::encodeName(info.filePath()).constData(), info.isDir() ? 0700 : 0600);
        }
    }
    // A journal that would put a new note in place: the program's own, when nothing is changed.
    QByteArray validJournal() const {
        return kHead + move(staged("n.txt"), data + "/notiz.txt", old(1), true) + kEnd;
    }

    // The data folder and one on the exFAT stick, each with what it is; the stick's skipped with
    // its reason where no stick can be mounted.
    QList<std::pair<std::string, QString>> onDiskAndStick(const test::StickMount& stick) const {
        QList<std::pair<std::string, QString>> folders{{"on the disk", data}};
        if (stick.available())
            folders.append({"on an exFAT stick", stick.path() + "/Kartei"});
        else
            std::cout << "[ SKIPPED  ] on an exFAT stick: " << stick.skipReason().toStdString() << "\n";
        return folders;
    }

    QString base, data, outside;
};

} // namespace

TEST_F(Recovery, PlantedBookkeepingChangesNothingOutsideTheDataFolderAndMovesNothing) {
    struct Case {
        const char* what;
        std::function<void()> plant;
        QString logged;        // a line of the log says so
        bool keepsArea = true; // the bookkeeping stays as it was
    };
    const QString foreignArea = base + "/Fremd/" + kStage;
    const QList<Case> cases = {
        {"the staging folder is a link", [&] { QFile::link(outside, area()); }, "bleibt unberührt", true},
        // In a folder without the sticky bit another account can rename a folder of the user's.
        {"a folder of the user's renamed to the staging folder's name",
         [&] {
             put(area() + "/neu-abcdef/brief.doc", "Brief");
             put(area() + "/journal.neu", "Entwurf");
             put(area() + "/alt/rechnung.pdf", "Rechnung");
             for (const QString& folder : {area(), area() + "/neu-abcdef", area() + "/alt"})
                 ::chmod(QFile::encodeName(folder).constData(), 0700);
         },
         "nicht von einer Daten-Wiederherstellung dieses Programms angelegt", true},
        {"the list names a link",
         [&] {
             QDir().mkpath(base + "/Fremd");
             QFile::link(outside, foreignArea);
             put(area() + "/bereiche", pct(area()) + "\n" + pct(foreignArea) + "\n" +
                                           pct(base + "/Fremd/../Dokumente/" + kStage) + "\n");
         },
         "bleibt unberührt", false},
        {"the list is a link",
         [&] {
             plantFolder(area());
             QFile::link(outside + "/a.txt", area() + "/bereiche");
         },
         "bleibt unberührt", true},
        {"a target outside",
         [&] { plantBookkeeping(kHead + move(staged("n.txt"), outside + "/a.txt", old(1), true) + kEnd); },
         "wird nicht ausgeführt"},
        {"a staged file outside",
         [&] { plantBookkeeping(kHead + move(outside + "/a.txt", data + "/geholt.txt", old(1)) + kEnd); },
         "wird nicht ausgeführt"},
        {"the database from outside",
         [&] {
             plantBookkeeping(kHead + move(outside + "/a.txt", data + "/kivra.mdb", old(1), true) + kEnd);
         },
         "wird nicht ausgeführt"},
        {"the old file set aside outside",
         [&] {
             plantBookkeeping(kHead + move(staged("n.txt"), data + "/notiz.txt", outside + "/1", true) +
                              kEnd);
         },
         "wird nicht ausgeführt"},
        {"relative paths",
         [&] { plantBookkeeping(kHead + move("neu-abcdef/n.txt", "notiz.txt", "alt/1", true) + kEnd); },
         "wird nicht ausgeführt"},
        {"a target through ..",
         [&] {
             plantBookkeeping(kHead + move(staged("n.txt"), data + "/../Dokumente/a.txt", old(1), true) +
                              kEnd);
         },
         "wird nicht ausgeführt"},
        {"a relative target through ..",
         [&] {
             plantBookkeeping(
                 kHead + move(kStage + "/neu-abcdef/n.txt", "../Dokumente/a.txt", kStage + "/alt/1", true) +
                 kEnd);
         },
         "wird nicht ausgeführt"},
        {"a target in a staging folder",
         [&] {
             plantBookkeeping(kHead + move(staged("n.txt"), data + "/" + kStage + "/bereiche", old(1), true) +
                              kEnd);
         },
         "wird nicht ausgeführt"},
        {"a target in a staging folder spelt otherwise",
         [&] {
             plantBookkeeping(
                 kHead + move(staged("n.txt"), data + "/.KIVRA-Wiederherstellung/bereiche", old(1)) + kEnd);
         },
         "wird nicht ausgeführt"},
        {"a good entry before a bad one",
         [&] {
             put(staged("gut.txt"), "gut");
             plantBookkeeping(kHead + move(staged("gut.txt"), data + "/gut.txt", old(1)) +
                              move(staged("n.txt"), outside + "/a.txt", old(2), true) + kEnd);
         },
         "wird nicht ausgeführt"},
        {"a link on the target's way",
         [&] {
             QFile::link(outside, data + "/Unter");
             plantBookkeeping(kHead + move(staged("n.txt"), data + "/Unter/a.txt", old(1), true) + kEnd);
         },
         "eine Verknüpfung oder eine Datei"},
        {"a cut journal",
         [&] { plantBookkeeping(kHead + move(staged("n.txt"), data + "/notiz.txt", old(1), true)); },
         "unvollständig"},
        {"no journal's header",
         [&] { plantBookkeeping("KIVRA\n" + move(staged("n.txt"), data + "/notiz.txt", old(1))); },
         "nicht die Form"},
        {"a journal without its list",
         [&] {
             plantBookkeeping(validJournal());
             QFile::remove(area() + "/bereiche");
         },
         "keine Liste"},
        {"a huge journal",
         [&] {
             plantBookkeeping(validJournal());
             QFile(area() + "/journal").resize(qint64(500) << 20); // sparse
         },
         "zu groß"},
        {"a journal others can write",
         [&] {
             plantBookkeeping(validJournal());
             ::chmod(QFile::encodeName(area() + "/journal").constData(), 0666);
         },
         "bleibt unberührt"},
        {"a staging folder the group can write",
         [&] {
             plantBookkeeping(validJournal());
             ::chmod(QFile::encodeName(area()).constData(), 0775);
         },
         "bleibt unberührt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base).removeRecursively();
        SetUp();
        c.plant();
        const Tree outsideBefore = treeOf(outside);
        const Tree dataBefore = treeOf(data, kStage);
        const Tree areaBefore = treeOf(area());
        test::LogCapture log(test::LogCapture::GeneralOnly);
        int files = -1;
        EXPECT_EQ(comBackupRecoverRestore(data, &files), RestoreRecovery::Nothing);
        EXPECT_EQ(files, 0);
        EXPECT_TRUE(treeOf(outside) == outsideBefore);
        EXPECT_TRUE(treeOf(data, kStage) == dataBefore);
        EXPECT_EQ(test::readFileBytes(data + "/kivra.mdb"), "Datenbank");
        if (c.keepsArea) {
            EXPECT_TRUE(treeOf(area()) == areaBefore);
        }
        EXPECT_FALSE(log.generalContaining(c.logged).isEmpty()) << log.general().join("\n").toStdString();
        EXPECT_TRUE(log.generalContaining("unverändert").isEmpty());
    }
}

TEST_F(Recovery, TheProgramsOwnJournalIsFinishedWhereItStoppedOrUndoneWhenAFileIsLost) {
    struct Case {
        const char* what;
        std::function<void()> stopped; // how far the moves had come
        RestoreRecovery outcome;
        QByteArray note;
    };
    const QList<Case> cases = {
        {"before the first move", [] {}, RestoreRecovery::Finished, "neu"},
        {"the old note set aside", [&] { QFile::rename(data + "/notiz.txt", old(1)); },
         RestoreRecovery::Finished, "neu"},
        {"in the cleanup after the moves",
         [&] {
             QFile::remove(data + "/notiz.txt");
             QFile::rename(staged("n.txt"), data + "/notiz.txt");
             QFile::rename(area() + "/journal", area() + "/abgeschlossen");
         },
         RestoreRecovery::Finished, "neu"},
        {"the staged file lost", [&] { QFile::remove(staged("n.txt")); }, RestoreRecovery::Undone, "Notiz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base).removeRecursively();
        SetUp();
        plantBookkeeping(validJournal());
        c.stopped();
        int files = 0;
        EXPECT_EQ(comBackupRecoverRestore(data, &files), c.outcome);
        EXPECT_EQ(files, 1);
        EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), c.note);
        EXPECT_FALSE(QFileInfo::exists(area()));
    }
}

// Bookkeeping of an older program names its files by absolute paths: once the data folder was
// renamed, they are read below the folder where it is now, as its list's first line tells.
TEST_F(Recovery, AnOlderJournalWithAbsolutePathsIsFinishedInTheRenamedFolder) {
    plantBookkeeping(validJournal());
    const QString renamed = base + "/Kartei umbenannt";
    ASSERT_TRUE(QDir().rename(data, renamed));
    int files = 0;
    EXPECT_EQ(comBackupRecoverRestore(renamed, &files), RestoreRecovery::Finished);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(test::readFileBytes(renamed + "/notiz.txt"), "neu");
    EXPECT_FALSE(QFileInfo::exists(renamed + "/" + kStage));
    EXPECT_EQ(treeOf(outside), (Tree{{"a.txt", "A"}, {"Unter", "/"}, {"Unter/b.txt", "B"}}));
}

// A restore killed while moving, its folder then used by another program (the database written,
// a file copied back by hand where the restore's was still to come): the next start cannot put
// its own file in place and undoes the restore, but a file the other program changed after the
// restore placed it is that program's work: it stays under a name of its own, and the box says
// which. A placed file nobody touched goes back as before.
TEST_F(Recovery, AnUndoKeepsAFileAnotherProgramChangedAfterTheRestorePlacedIt) {
    const struct {
        const char* what;
        const char* placed; // the file the restore moved in first
        bool existed;
        QByteArray otherWrites; // what the other program wrote into it since ("": nothing)
        QByteArray before;      // what stands there after the undo ("": nothing)
        const char* kept;       // the name the changed file is kept under
    } cases[] = {
        {"the database written since", "kivra.mdb", true, "Datenbank mit neuem Namen", "Datenbank",
         "kivra (geändert).mdb"},
        {"a file the restore added, written since", "neu.txt", false, "neu, von Hand ergänzt", "",
         "neu (geändert).txt"},
        {"the database untouched", "kivra.mdb", true, "", "Datenbank", nullptr},
        {"a file the restore added, untouched", "neu.txt", false, "", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base).removeRecursively();
        SetUp();
        const QString placed = data + "/" + c.placed;
        put(staged("erster"), "aus der Sicherung");
        put(staged("bild.jpg"), "Bild aus der Sicherung");
        plantBookkeeping(kHead + move(staged("erster"), placed, old(1), c.existed).chopped(1) +
                         identity(staged("erster")) + (c.existed ? identity(placed) : QByteArray()) + '\n' +
                         move(staged("bild.jpg"), data + "/bild.jpg", old(2)).chopped(1) +
                         identity(staged("bild.jpg")) + '\n' + kEnd);
        // Killed after the first move.
        if (c.existed) ASSERT_TRUE(QFile::rename(placed, old(1)));
        ASSERT_TRUE(QFile::rename(staged("erster"), placed));
        if (!c.otherWrites.isEmpty()) test::writeFileBytes(placed, c.otherWrites);
        put(data + "/bild.jpg", "Bild von Hand");

        test::LogCapture log(test::LogCapture::GeneralOnly);
        log.clear();
        test::ScriptedAnswerer answers;
        answers.answer(1);
        comBackupFinishRestore(data);
        ASSERT_EQ(answers.texts().size(), 1);
        const QString box = answers.texts()[0];
        EXPECT_TRUE(box.contains("wurde rückgängig gemacht")) << box.toStdString();
        EXPECT_EQ(test::readFileBytes(data + "/bild.jpg"), "Bild von Hand");
        if (c.before.isEmpty())
            EXPECT_FALSE(QFileInfo::exists(placed));
        else
            EXPECT_EQ(test::readFileBytes(placed), c.before);
        EXPECT_FALSE(QFileInfo::exists(area()));
        if (!c.kept) {
            EXPECT_FALSE(box.contains("aufbewahrt")) << box.toStdString();
            EXPECT_TRUE(log.generalContaining("geändert").isEmpty());
            continue;
        }
        const QString kept = data + "/" + QString::fromUtf8(c.kept);
        EXPECT_EQ(test::readFileBytes(kept), c.otherWrites);
        EXPECT_TRUE(
            box.endsWith("Diese Dateien hat ein anderes Programm nach der Wiederherstellung geändert; "
                         "sie wurden nicht ersetzt, sondern unter eigenem Namen aufbewahrt:\r\n\r\n" +
                         kept))
            << box.toStdString();
        EXPECT_EQ(log.generalContaining("bleibt als '" + kept + "' erhalten").size(), 1)
            << log.general().join("\n").toStdString();
    }
}

// A restore killed before it replaced a file, that file then written by another program: the
// finish puts the restored file in place, and the other program's work stays under a name of its
// own instead of going with the files set aside.
TEST_F(Recovery, AFinishKeepsAFileAnotherProgramChangedBeforeItsMove) {
    put(staged("n.txt"), "neu");
    plantBookkeeping(kHead + move(staged("n.txt"), data + "/notiz.txt", old(1), true).chopped(1) +
                     identity(staged("n.txt")) + identity(data + "/notiz.txt") + '\n' + kEnd);
    test::writeFileBytes(data + "/notiz.txt", "Notiz, von Hand ergänzt");
    test::ScriptedAnswerer answers;
    answers.answer(1);
    comBackupFinishRestore(data);
    ASSERT_EQ(answers.texts().size(), 1);
    const QString kept = data + "/notiz (geändert).txt";
    EXPECT_TRUE(answers.texts()[0].contains("wurde abgeschlossen")) << answers.texts()[0].toStdString();
    EXPECT_TRUE(answers.texts()[0].endsWith("aufbewahrt:\r\n\r\n" + kept))
        << answers.texts()[0].toStdString();
    EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "neu");
    EXPECT_EQ(test::readFileBytes(kept), "Notiz, von Hand ergänzt");
    EXPECT_FALSE(QFileInfo::exists(area()));
}

// The start that finishes a restore shows the progress window from the moment it finds the
// leftover, with how far its moves are; a second program of the user's started meanwhile does
// not open the folder: it names the program that holds it, asks whether to try again and, told
// no, leaves the folder unopened. Once the first is done the folder opens without a question, and
// the lock's file is gone. The same on an exFAT stick.
TEST_F(Recovery, TheStartShowsItsWorkAndKeepsASecondProgramOutUntilItIsDone) {
    put(staged("n.txt"), "neu");
    plantBookkeeping(kHead + move(staged("n.txt"), data + "/notiz.txt", old(1), true).chopped(1) +
                     identity(staged("n.txt")) + identity(data + "/notiz.txt") + '\n' + kEnd);
    QStringList windows;
    hooks().progressStarted = [&windows](QWidget*, const QString& text) { windows.append(text); };
    {
        test::ScriptedAnswerer answers;
        answers.answer(1);
        EXPECT_TRUE(comBackupFinishRestore(data));
    }
    hooks().progressStarted = nullptr;
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0].contains("'" + data + "' wird zu Ende geführt")) << windows[0].toStdString();
    EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "neu");

    test::StickMount stick(test::StickMount::ExfatStick);
    for (const auto& [where, folder] : onDiskAndStick(stick)) {
        SCOPED_TRACE(where);
        QDir().mkpath(folder);
        test::HoldingChild first([&folder](const test::HoldingChild::Held& held) {
            const RestoreStartLock lock(folder);
            if (lock.taken()) held({});
        });
        ASSERT_TRUE(first.holding());
        {
            test::ScriptedAnswerer answers;
            answers.answer(6).answer(7);
            EXPECT_FALSE(comBackupFinishRestore(folder));
            ASSERT_EQ(answers.texts().size(), 2);
            EXPECT_TRUE(answers.texts()[1].startsWith("Im Ordner '" + folder +
                                                      "' führt ein anderes Programm (Programm Nr. " +
                                                      QString::number(first.pid()) + " auf dem Rechner"))
                << answers.texts()[1].toStdString();
        }
        first.end();
        {
            test::ScriptedAnswerer answers;
            EXPECT_TRUE(comBackupFinishRestore(folder));
        }
        EXPECT_FALSE(QFileInfo::exists(folder + "/.kivra-startsperre"));
    }
}

// In a family folder another account may hard-link a family file of the user's it can write under
// the start lock's name before the user starts: the start neither empties nor writes that file,
// and still opens the folder.
TEST_F(Recovery, TheStartLockNeverWritesAFileLinkedUnderItsName) {
    const QString letter = data + "/brief.txt";
    test::writeFileBytes(letter, "Liebe Familie");
    ASSERT_EQ(::chmod(QFile::encodeName(letter).constData(), 0660), 0);
    ASSERT_EQ(::link(QFile::encodeName(letter).constData(),
                     QFile::encodeName(data + "/.kivra-startsperre").constData()),
              0);
    {
        test::ScriptedAnswerer answers;
        EXPECT_TRUE(comBackupFinishRestore(data));
        EXPECT_TRUE(answers.texts().isEmpty());
    }
    EXPECT_EQ(test::readFileBytes(letter), "Liebe Familie");
    EXPECT_EQ(test::readFileBytes(data + "/.kivra-startsperre"), "Liebe Familie");
}

// The data folder goes between the restore's moves: renamed, its stick unmounted lazily, or its
// stick pulled (its FUSE server ended). A move counts undone only where its file is seen back, the
// words say what is so and name the staging folder by its real name, and the next start with the
// folder back leaves the user's database (4 persons) or the backup's whole (10), never the
// backup's told as the user's nor the user's removed.
TEST_F(Recovery, AFolderGoneBetweenTheMovesIsUndoneOnlyWhereItsFilesShowIt) {
    enum How { Renamed, Unmounted, Pulled };
    struct Row {
        const char* what;
        How how;
    };
    for (const Row& row :
         {Row{"renamed", Renamed}, Row{"stick unmounted lazily", Unmounted}, Row{"stick pulled", Pulled}}) {
        SCOPED_TRACE(row.what);
        std::optional<test::StickMount> stick;
        QString folder = base + "/Umzug";
        if (row.how != Renamed) {
            stick.emplace(test::StickMount::ExfatStick);
            if (!stick->available()) {
                std::cout << "[ SKIPPED  ] " << row.what << ": " << stick->skipReason().toStdString() << "\n";
                continue;
            }
            folder = stick->path() + "/Kartei";
        }
        usersFolder(folder, 3);
        const QString renamed = folder + "-umbenannt";
        const pid_t server = stick ? fuseServerOf(stick->path()) : -1;
        if (stick) ASSERT_GT(server, 0);
        QString words;
        bool stuck = false;
        {
            RestoreTransaction restore(folder);
            ASSERT_TRUE(restore.isOpen()) << restore.error().toStdString();
            ASSERT_NO_FATAL_FAILURE(stageBackup(restore, folder, 3));
            // The database is in place, the first picture on its way.
            int renames = 0;
            setRestoreMoveWatch([&](const QByteArray&, const QByteArray&) {
                if (++renames != 3) return;
                if (row.how == Renamed) {
                    ASSERT_EQ(::rename(QFile::encodeName(folder).constData(),
                                       QFile::encodeName(renamed).constData()),
                              0);
                } else if (row.how == Unmounted) {
                    ASSERT_EQ(
                        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), stick->path()}),
                        0);
                } else {
                    ::kill(server, SIGKILL);
                    waitGone(server);
                }
            });
            EXPECT_FALSE(restore.commit());
            setRestoreMoveWatch({});
            words = restore.error();
            stuck = restore.stuck();
        }
        QString now = row.how == Renamed ? renamed : folder;
        if (row.how == Pulled) {
            EXPECT_TRUE(stuck);
            EXPECT_TRUE(words.contains("'" + folder + "/" + kStage + "-")) << words.toStdString();
            EXPECT_TRUE(
                words.contains("ist nicht mehr zu erreichen (Der Datenträger ist nicht mehr verbunden"))
                << words.toStdString();
            EXPECT_TRUE(words.contains("Der nächste Start des Programms")) << words.toStdString();
        } else {
            EXPECT_FALSE(stuck);
            EXPECT_TRUE(words.contains("die Daten sind wie vor der Wiederherstellung"))
                << words.toStdString();
            EXPECT_TRUE(words.contains("unter diesem Namen nicht mehr zu erreichen")) << words.toStdString();
            if (row.how == Renamed) {
                EXPECT_EQ(persons(renamed + "/kivra.mdb"), 4);
                EXPECT_EQ(test::readFileBytes(renamed + "/Bilder/bild1.jpg"), "eigenes Bild");
            }
        }
        if (stick) {
            // The stick in again, where it was.
            waitGone(server);
            ASSERT_TRUE(stick->remount());
        }
        // The next start with the folder back.
        int files = 0;
        const RestoreRecovery outcome = comBackupRecoverRestore(now, &files);
        EXPECT_EQ(outcome, row.how == Pulled ? RestoreRecovery::Finished : RestoreRecovery::Undone);
        const int expected = row.how == Pulled ? 10 : 4;
        EXPECT_EQ(persons(now + "/kivra.mdb"), expected);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(test::readFileBytes(now + QStringLiteral("/Bilder/bild%1.jpg").arg(i)),
                      row.how == Pulled ? "Bild der Sicherung" : "eigenes Bild");
        EXPECT_TRUE(stagingIn(now).isEmpty()) << stagingIn(now).join(' ').toStdString();
    }
}

// The stick unmounted lazily or pulled before each of the restore's moves in turn, then the next
// start with the stick back: the database and the pictures are all the user's or all the
// backup's, and no word calls the data the user's or the restore done when the files say otherwise.
TEST_F(Recovery, AStickGoneBeforeAnyMoveLeavesOneWholeSideAndWordsThatSayWhich) {
    for (const bool pulled : {false, true}) {
        for (int at = 1; at < 40; ++at) {
            SCOPED_TRACE((pulled ? "pulled before rename " : "unmounted before rename ") +
                         std::to_string(at));
            test::StickMount stick(test::StickMount::ExfatStick);
            if (!stick.available()) GTEST_SKIP() << stick.skipReason().toStdString();
            const QString folder = stick.path() + "/Kartei";
            usersFolder(folder, 2);
            const pid_t server = fuseServerOf(stick.path());
            ASSERT_GT(server, 0);
            QString words;
            bool done = false, gone = false;
            {
                RestoreTransaction restore(folder);
                ASSERT_NO_FATAL_FAILURE(stageBackup(restore, folder, 2));
                int renames = 0;
                setRestoreMoveWatch([&](const QByteArray&, const QByteArray&) {
                    if (++renames != at) return;
                    gone = true;
                    if (!pulled) {
                        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), stick.path()});
                    } else {
                        ::kill(server, SIGKILL);
                        waitGone(server);
                    }
                });
                done = restore.commit();
                setRestoreMoveWatch({});
                words = restore.error();
            }
            if (!gone) break; // every move was tried
            waitGone(server);
            if (pulled)
                ASSERT_TRUE(stick.remount());
            else {
                ::kill(server, SIGTERM);
                waitGone(server);
                ASSERT_TRUE(stick.remount());
            }
            {
                test::ScriptedAnswerer answers;
                comBackupRecoverRestore(folder, nullptr);
            }
            const int count = persons(folder + "/kivra.mdb");
            const QByteArray one = test::readFileBytes(folder + "/Bilder/bild1.jpg");
            const QByteArray two = test::readFileBytes(folder + "/Bilder/bild2.jpg");
            const bool users = count == 4 && one == "eigenes Bild" && two == "eigenes Bild";
            const bool backups = count == 10 && one == "Bild der Sicherung" && two == "Bild der Sicherung";
            EXPECT_TRUE(users || backups) << count << " '" << one.toStdString() << "' '" << two.toStdString()
                                          << "' " << words.toStdString();
            if (done) EXPECT_TRUE(backups) << words.toStdString();
            if (words.contains("die Daten sind wie vor der Wiederherstellung") ||
                words.contains("alle Dateien wurden zurückgestellt"))
                EXPECT_TRUE(users) << words.toStdString();
            if (words.contains("führt die Wiederherstellung zu Ende"))
                EXPECT_TRUE(backups) << words.toStdString();
            if (words.contains("KEINE Dateien wiederhergestellt")) EXPECT_TRUE(users) << words.toStdString();
        }
    }
}

// An undo the journal calls done, whose folder was out of reach meanwhile (the user's database
// still among the old files): the start checks it against the files and puts the user's database
// back before the staging folder goes.
TEST_F(Recovery, AJournalsUndoneIsCheckedAgainstTheFilesBeforeTheOldFilesGo) {
    personsDatabase(data + "/kivra.mdb", 10);
    plantBookkeeping(QByteArray());
    plantFolder(area() + "/neu-abcdef");
    personsDatabase(old(1), 4);
    put(area() + "/rueckgaengig",
        kHead + move(staged("kivra.mdb"), data + "/kivra.mdb", old(1), true) + kEnd);
    privateBookkeeping();
    EXPECT_EQ(comBackupRecoverRestore(data), RestoreRecovery::Undone);
    EXPECT_EQ(persons(data + "/kivra.mdb"), 4);
    EXPECT_TRUE(stagingIn(data).isEmpty());
}

// The program's end asked for while a start finishes a restore: the moves stop before the next
// one, the rest stays in the journal, and the next start finishes it.
TEST_F(Recovery, TheEndOfTheProgramStopsTheFinishingStartAtTheNextMove) {
    plantBookkeeping(QByteArray());
    QByteArray journal = kHead;
    for (int i = 1; i <= 4; ++i) {
        const QString name = QStringLiteral("n%1.txt").arg(i);
        put(staged(name), "neu");
        journal += move(staged(name), data + "/" + name, old(i));
    }
    put(area() + "/journal", journal + kEnd);
    privateBookkeeping();
    int renames = 0;
    setRestoreMoveWatch([&renames](const QByteArray&, const QByteArray&) {
        if (++renames == 1) comBusyCancelScope::endAll();
    });
    EXPECT_EQ(comBackupRecoverRestore(data), RestoreRecovery::Stopped);
    setRestoreMoveWatch({});
    comBusyCancelScope::resumeAll();
    EXPECT_EQ(renames, 1);
    EXPECT_TRUE(QFileInfo::exists(area() + "/journal"));
    EXPECT_FALSE(QFileInfo::exists(data + "/n2.txt"));
    EXPECT_EQ(comBackupRecoverRestore(data), RestoreRecovery::Finished);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(test::readFileBytes(data + QStringLiteral("/n%1.txt").arg(i)), "neu");
}

// The start lock, on the disk and on an exFAT stick: a lock its holder removes between this
// start's open and its look is opened again and held (a second start is kept out); a letter of
// the user's at the lock's name is neither emptied nor removed, and is named.
TEST_F(Recovery, TheStartLockIsOpenedAgainWhenItsHolderLetGoAndIsOnlyAFileItWrote) {
    test::StickMount stick(test::StickMount::ExfatStick);
    for (const auto& [where, folder] : onDiskAndStick(stick)) {
        SCOPED_TRACE(where);
        const QString lockName = folder + "/.kivra-startsperre";
        QDir().mkpath(folder);
        put(lockName, "");
        bool letGo = false;
        setStartLockWatch([&lockName, &letGo] {
            if (!letGo) letGo = QFile::remove(lockName);
        });
        {
            const RestoreStartLock lock(folder);
            setStartLockWatch({});
            EXPECT_TRUE(letGo);
            EXPECT_TRUE(lock.taken());
            EXPECT_TRUE(
                test::readFileBytes(lockName).startsWith("Programm Nr. " + QByteArray::number(::getpid())));
            const RestoreStartLock second(folder);
            EXPECT_FALSE(second.taken());
        }
        EXPECT_FALSE(QFileInfo::exists(lockName));

        put(lockName, "Brief an die Familie");
        test::LogCapture log(test::LogCapture::GeneralOnly);
        {
            test::ScriptedAnswerer answers;
            EXPECT_TRUE(comBackupFinishRestore(folder));
            EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
        }
        EXPECT_EQ(test::readFileBytes(lockName), "Brief an die Familie");
        EXPECT_EQ(log.generalContaining("die Datei '" + lockName + "', die nicht von diesem Programm stammt")
                      .size(),
                  1)
            << log.general().join("\n").toStdString();
        QFile::remove(lockName);
    }
}

// Two starts at once, over and over, on the disk and on an exFAT stick: never both believe they
// hold the lock, and neither goes on without it because it took the other's (or its own) for a
// stranger's file.
TEST_F(Recovery, TwoStartsAtOnceNeverBothHoldTheLockNorCallItAStrangers) {
    test::StickMount stick(test::StickMount::ExfatStick);
    auto* holders = static_cast<std::atomic<int>*>(
        ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(holders, MAP_FAILED);
    for (const auto& [where, folder] : onDiskAndStick(stick)) {
        SCOPED_TRACE(where);
        QDir().mkpath(folder);
        const QByteArray lockName = QFile::encodeName(folder + "/.kivra-startsperre");
        int both = 0, without = 0;
        for (int round = 0; round < 200; ++round) {
            holders->store(0);
            pid_t children[2];
            for (pid_t& child : children) {
                child = test::forkChild();
                if (child != 0) continue;
                int outcome = 0;
                {
                    const RestoreStartLock lock(folder);
                    if (lock.taken()) {
                        // Taken with the lock, the name holds this start's line; else it went on without.
                        char text[64] = {};
                        const int fd = ::open(lockName.constData(), O_RDONLY | O_NOFOLLOW);
                        if (fd >= 0) (void)!::read(fd, text, sizeof text - 1), ::close(fd);
                        const QByteArray mine = "Programm Nr. " + QByteArray::number(::getpid()) + ' ';
                        if (!QByteArray(text).startsWith(mine))
                            outcome = 3;
                        else if (holders->fetch_add(1) != 0)
                            outcome = 2;
                        ::sched_yield();
                        holders->fetch_sub(1);
                    }
                }
                ::_exit(outcome);
            }
            for (const pid_t child : children) {
                int status = 0;
                ::waitpid(child, &status, 0);
                const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                both += code == 2;
                without += code == 3 || code == -1;
            }
        }
        EXPECT_EQ(both, 0);
        EXPECT_EQ(without, 0);
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(lockName)));
    }
    ::munmap(holders, sizeof(std::atomic<int>));
}

// A family member toggles a file of theirs, a link to the user's letter, a FIFO and a folder at
// the start lock's name and at the staging folder's name while the user starts over and over:
// the start never waits, never follows the link, and never empties or removes the member's file.
TEST_F(Recovery, AMembersNamesToggledAtTheLockAndStagingNamesAreNeverTakenForTheStartsOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second account";
    for (const mode_t mode : {mode_t(03770), mode_t(02770)}) {
        SCOPED_TRACE("family folder 0" + QString::number(mode, 8).toStdString());
        const test::SharedTempFolder family("kivra-familie", 0755);
        ASSERT_TRUE(family.made());
        const QString folder = family.path() + "/Kartei";
        QDir().mkpath(folder);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, test::kFamilyGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        const QString letter = family.path() + "/brief.txt";
        put(letter, "Liebe Familie");
        auto* spoiled =
            static_cast<std::atomic<int>*>(::mmap(nullptr, 2 * sizeof(std::atomic<int>),
                                                  PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(spoiled, MAP_FAILED);
        spoiled[0].store(0);
        spoiled[1].store(0); // what the member made
        const pid_t member = test::forkChild();
        if (member == 0) {
            if (!test::becomeGroupMember()) ::_exit(1);
            const QByteArray dir = QFile::encodeName(folder);
            const int at = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
            for (unsigned round = 0;; ++round) {
                for (const char* name : {".kivra-startsperre", ".kivra-wiederherstellung"}) {
                    bool made = false;
                    switch (round % 4) {
                    case 0: {
                        const int fd = ::openat(at, name, O_WRONLY | O_CREAT | O_EXCL, 0664);
                        made = fd >= 0 && ::write(fd, "fremd", 5) == 5;
                        if (fd >= 0) ::close(fd);
                        break;
                    }
                    case 1:
                        made = ::symlinkat(QFile::encodeName(letter).constData(), at, name) == 0;
                        break;
                    case 2:
                        made = ::mkfifoat(at, name, 0660) == 0;
                        break;
                    default:
                        made = ::mkdirat(at, name, 0770) == 0;
                        break;
                    }
                    if (!made) continue; // the user's own lock or staging folder holds the name
                    spoiled[1].fetch_add(1);
                    // What the member made is still there, theirs, and as they made it.
                    struct stat st {};
                    char text[8] = {};
                    if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                        st.st_uid != test::kGroupMember) {
                        spoiled->fetch_add(1);
                    } else if (S_ISREG(st.st_mode)) {
                        const int fd = ::openat(at, name, O_RDONLY | O_NOFOLLOW);
                        if (fd >= 0) (void)!::read(fd, text, 5), ::close(fd);
                        if (QByteArray(text) != "fremd") spoiled->fetch_add(1);
                    }
                    if (::unlinkat(at, name, 0) != 0) ::unlinkat(at, name, AT_REMOVEDIR);
                }
            }
        }
        for (int start = 0; start < 300; ++start) {
            const RestoreStartLock lock(folder);
            comBackupRecoverRestore(folder);
        }
        ::kill(member, SIGKILL);
        ::waitpid(member, nullptr, 0);
        EXPECT_EQ(spoiled[0].load(), 0);
        EXPECT_GT(spoiled[1].load(), 0);
        EXPECT_EQ(test::readFileBytes(letter), "Liebe Familie");
        ::munmap(spoiled, 2 * sizeof(std::atomic<int>));
    }
}

TEST_F(Recovery, AMoveThatCanBeNeitherFinishedNorUndoneKeepsTheOldFileAndSaysSo) {
    // The note was moved in, then a folder took its place; the second file was lost before its
    // move. The old note cannot go back over the folder.
    plantBookkeeping(kHead + move(staged("n.txt"), data + "/notiz.txt", old(1), true) +
                     move(staged("weg.txt"), data + "/kivra.mdb", old(2), true) + kEnd);
    ASSERT_TRUE(QFile::rename(data + "/notiz.txt", old(1)));
    ASSERT_TRUE(QDir().mkpath(data + "/notiz.txt"));
    test::LogCapture log(test::LogCapture::GeneralOnly);
    EXPECT_EQ(comBackupRecoverRestore(data), RestoreRecovery::Stuck);
    EXPECT_EQ(test::readFileBytes(old(1)), "Notiz");
    EXPECT_EQ(test::readFileBytes(data + "/kivra.mdb"), "Datenbank");
    EXPECT_TRUE(QFileInfo::exists(area() + "/journal"));
    EXPECT_TRUE(log.generalContaining("wie vor der Wiederherstellung").isEmpty());
    EXPECT_FALSE(log.generalContaining("weder abgeschlossen noch").isEmpty());

    // Nor does a new restore take the old one's journal, list and old files' names for its own.
    {
        RestoreTransaction restore(data);
        EXPECT_FALSE(restore.isOpen());
        EXPECT_TRUE(restore.error().contains("abgebrochene")) << restore.error().toStdString();
    }
    EXPECT_EQ(test::readFileBytes(old(1)), "Notiz");
    EXPECT_TRUE(QFileInfo::exists(area() + "/journal"));
    EXPECT_FALSE(test::readFileBytes(area() + "/bereiche").isEmpty());
}

TEST_F(Recovery, AnOldFilesPlaceAlreadyTakenStopsTheCommitAndKeepsThatFile) {
    // Another folder's staging folder still holds a file an earlier restore set aside.
    const QString sub = data + "/Briefe";
    put(sub + "/brief.doc", "Brief");
    put(sub + "/" + kStage + "/alt/1", "zurückgestellt");
    adopt(sub + "/" + kStage);
    for (const char* folder : {"", "/alt"})
        ::chmod(QFile::encodeName(sub + "/" + kStage + folder).constData(), 0700);
    {
        RestoreTransaction restore(data);
        ASSERT_TRUE(restore.isOpen());
        const QString stage = restore.stageFolder(sub);
        ASSERT_FALSE(stage.isEmpty());
        put(stage + "/brief.doc", "neu");
        restore.add(stage + "/brief.doc", sub + "/brief.doc");
        EXPECT_FALSE(restore.commit());
    }
    EXPECT_EQ(test::readFileBytes(sub + "/" + kStage + "/alt/1"), "zurückgestellt");
    EXPECT_EQ(test::readFileBytes(sub + "/brief.doc"), "Brief");
}

TEST_F(Recovery, OnlyWhatTheProgramMadeIsRemovedAndAStagingFolderInUseStays) {
    // A staging folder without a list: a restore killed before it wrote one, with what else
    // happens to lie there.
    adopt(area());
    put(area() + "/persoenlich.txt", "meins");
    put(area() + "/Ordner/x.txt", "x");
    put(staged("Unter/s.txt"), "bereitgestellt");
    ::chmod(QFile::encodeName(area() + "/neu-abcdef").constData(), 0700);
    plantFolder(area() + "/alt");
    QFile::link(outside, area() + "/neu-zzzzzz");
    // Another program's restore into this folder, staging right now.
    QDir().mkpath(base + "/Zweite");
    RestoreTransaction other(base + "/Zweite");
    ASSERT_TRUE(other.isOpen());
    const QString held = other.stageFolder(data);
    ASSERT_FALSE(held.isEmpty());
    put(held + "/notiz.txt", "neue Notiz");
    other.add(held + "/notiz.txt", data + "/notiz.txt");
    const Tree outsideBefore = treeOf(outside);

    test::LogCapture log(test::LogCapture::GeneralOnly);
    EXPECT_EQ(comBackupRecoverRestore(data), RestoreRecovery::Discarded);
    EXPECT_TRUE(treeOf(outside) == outsideBefore);
    EXPECT_EQ(test::readFileBytes(area() + "/persoenlich.txt"), "meins");
    EXPECT_EQ(test::readFileBytes(area() + "/Ordner/x.txt"), "x");
    EXPECT_TRUE(QFileInfo(area() + "/neu-zzzzzz").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(area() + "/neu-abcdef"));
    EXPECT_FALSE(QFileInfo::exists(area() + "/alt"));
    EXPECT_EQ(test::readFileBytes(held + "/notiz.txt"), "neue Notiz");
    EXPECT_FALSE(log.generalContaining("persoenlich.txt' stammt nicht").isEmpty())
        << log.general().join("\n").toStdString();

    // A staged file lost before the moves is no file restored: the restore fails as a whole.
    QFile::remove(held + "/notiz.txt");
    EXPECT_FALSE(other.commit());
    EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "Notiz");
}

TEST_F(Recovery, AFolderSwappedForALinkBeforeTheMovesLeavesTheFilesWhereTheyAre) {
    put(data + "/Briefe/brief.doc", "alt");
    put(outside + "/brief.doc", "Dokument");
    {
        RestoreTransaction restore(data);
        ASSERT_TRUE(restore.isOpen());
        const QString stage = restore.stageFolder(data);
        put(stage + "/Briefe/brief.doc", "neu");
        put(stage + "/neu.txt", "neu");
        restore.add(stage + "/neu.txt", data + "/neu.txt");
        restore.add(stage + "/Briefe/brief.doc", data + "/Briefe/brief.doc");
        ASSERT_TRUE(QDir(data).rename("Briefe", "Briefe-weg"));
        ASSERT_TRUE(QFile::link(outside, data + "/Briefe"));
        test::LogCapture log(test::LogCapture::GeneralOnly);
        // The link on the way is found before the journal is written: nothing was moved.
        EXPECT_FALSE(restore.commit());
        EXPECT_FALSE(log.generalContaining("nicht begehbar").isEmpty())
            << log.general().join("\n").toStdString();
        EXPECT_FALSE(log.generalContaining("es wurde nichts verändert").isEmpty());
    }
    EXPECT_EQ(test::readFileBytes(outside + "/brief.doc"), "Dokument");
    EXPECT_EQ(test::readFileBytes(data + "/Briefe-weg/brief.doc"), "alt");
    EXPECT_FALSE(QFileInfo::exists(data + "/neu.txt"));
    EXPECT_FALSE(QFileInfo::exists(area()));
}

TEST_F(Recovery, AFolderSwappedWithALinkOverAndOverDuringTheMovesNeverLeadsAMoveOutside) {
    // Whoever may write into the data folder can swap a folder a restore writes into with a link
    // to the user's documents and back, all the time: every move must land where its own
    // bookkeeping lies, whichever of the two each look at the folder's name finds.
    const QString sub = data + "/Bilder";
    const QString swapped = data + "/Bilder-weg";
    for (int i = 0; i < 100; ++i) {
        put(outside + "/f" + QString::number(i), "Dokument");
        put(sub + "/f" + QString::number(i), "alt");
    }
    const Tree outsideBefore = treeOf(outside);
    ASSERT_TRUE(QFile::link(outside, swapped));
    const QByteArray a = QFile::encodeName(sub), b = QFile::encodeName(swapped);
    for (int round = 0; round < 10; ++round) {
        RestoreTransaction restore(data);
        ASSERT_TRUE(restore.isOpen());
        const QString stage = restore.stageFolder(sub);
        ASSERT_FALSE(stage.isEmpty());
        for (int i = 0; i < 100; ++i) {
            put(stage + "/f" + QString::number(i), "neu");
            restore.add(stage + "/f" + QString::number(i), sub + "/f" + QString::number(i));
        }
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop)
                ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
        });
        restore.commit();
        stop = true;
        swapper.join();
        if (QFileInfo(sub).isSymLink())
            ASSERT_EQ(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE), 0);
    }
    EXPECT_TRUE(treeOf(outside) == outsideBefore);
}

namespace {

// Runs a shell command as another account (root only): the files it makes are that account's.
bool runAs(uid_t uid, const QString& command) {
    const pid_t pid = test::forkChild();
    if (pid == 0) {
        const QByteArray id = QByteArray::number(uid);
        ::execlp("setpriv", "setpriv", ("--reuid=" + id).constData(), ("--regid=" + id).constData(),
                 "--clear-groups", "sh", "-c", command.toLocal8Bit().constData(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST_F(Recovery, AnotherAccountsBookkeepingInASharedFolderIsLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the files of a second account";
    const passwd* account = ::getpwnam("kivra-test");
    const uid_t foreign = account ? account->pw_uid : 65534;
    // A shared data folder the other account can write into, outside this process's own folders.
    const test::SharedTempFolder shared("kivra-geteilt", 0777);
    ASSERT_TRUE(shared.made());
    const QString& folder = shared.path();
    put(folder + "/kivra.mdb", "Datenbank");
    put(folder + "/notiz.txt", "Notiz");
    const QString stage = folder + "/" + kStage;
    const QByteArray journal =
        kHead + move(stage + "/neu-abcdef/kivra.mdb", folder + "/kivra.mdb", stage + "/alt/1", true) +
        move(stage + "/neu-abcdef/n", folder + "/notiz.txt", stage + "/alt/2", true) + kEnd;
    struct Case {
        const char* what;
        QString script;
    };
    const QList<Case> cases = {
        {"a journal naming the database",
         "umask 077; mkdir -p '" + stage + "/neu-abcdef' '" + stage + "/alt' && echo fremd > '" + stage +
             "/neu-abcdef/kivra.mdb' && echo fremd > '" + stage + "/neu-abcdef/n' && printf '%s\\n' '" +
             QString::fromLatin1(pct(stage)) + "' > '" + stage + "/bereiche' && printf '" +
             QString::fromLatin1(journal).replace("%", "%%").replace("\n", "\\n") + "' > '" + stage +
             "/journal'"},
        {"staged files without a list",
         "umask 077; mkdir -p '" + stage + "/neu-abcdef' && echo fremd > '" + stage + "/neu-abcdef/n'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(runAs(foreign, c.script));
        const Tree before = treeOf(folder);
        test::LogCapture log(test::LogCapture::GeneralOnly);
        EXPECT_EQ(comBackupRecoverRestore(folder), RestoreRecovery::Nothing);
        EXPECT_TRUE(treeOf(folder) == before);
        EXPECT_EQ(test::readFileBytes(folder + "/kivra.mdb"), "Datenbank");
        EXPECT_FALSE(log.generalContaining("bleibt unberührt").isEmpty());
        // Nor does a restore of this account take the other one's folder for its own: it goes on
        // under a name of its own, and the other one's folder stays as it was.
        {
            RestoreTransaction restore(folder);
            EXPECT_TRUE(restore.isOpen());
            EXPECT_NE(QFileInfo(restore.stageFolder(folder)).absolutePath(), stage);
        }
        EXPECT_TRUE(treeOf(folder) == before);
        QDir(stage).removeRecursively();
    }
}

TEST_F(Recovery, AnUndoneRestoreRemovesTheEmptyFoldersItsMovesMadeAndKeepsAnyTheUserFilled) {
    // The first move makes "Neu/Tief" on its way; the second move's file is lost, so the start
    // undoes both. "Gefüllt" is recorded as made but the user put a file in it meanwhile.
    plantBookkeeping(kHead + move(staged("n.txt"), data + "/Neu/Tief/n.txt", old(1)) +
                     move(staged("weg.txt"), data + "/kivra.mdb", old(2), true) + kEnd);
    ASSERT_TRUE(QDir().mkpath(data + "/Gefüllt"));
    put(data + "/Gefüllt/meins.txt", "Meins");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(data + "/Gefüllt").constData(), &st), 0);
    put(area() + "/ordner", "V " + pct("Gefüllt") + "\nO " + pct("Gefüllt") + ' ' +
                                QByteArray::number(quint64(st.st_dev)) + ' ' +
                                QByteArray::number(quint64(st.st_ino)) + '\n');
    ::chmod(QFile::encodeName(area() + "/ordner").constData(), 0600);
    const Tree before = treeOf(data, kStage);
    EXPECT_EQ(comBackupRecoverRestore(data), RestoreRecovery::Undone);
    EXPECT_EQ(treeOf(data), before);
    EXPECT_FALSE(QFileInfo::exists(data + "/Neu"));
    EXPECT_EQ(test::readFileBytes(data + "/Gefüllt/meins.txt"), "Meins");
    EXPECT_FALSE(QFileInfo::exists(area()));
}

TEST_F(Recovery, ARestoreUndoneByALateFailureRemovesTheFoldersItMade) {
    const QString fresh = base + "/Quelle";
    put(fresh + "/a.txt", "neu a");
    {
        RestoreTransaction restore(data);
        ASSERT_TRUE(restore.isOpen());
        const QString stage = restore.stageFolder(data);
        ASSERT_FALSE(stage.isEmpty());
        put(stage + "/a.txt", "neu a");
        put(stage + "/b.txt", "neu b");
        restore.add(stage + "/a.txt", data + "/Eins/Zwei/a.txt");
        restore.add(stage + "/b.txt", data + "/notiz.txt");
        // The second move's file vanishes after staging: its move fails, late in the moves.
        QFile::remove(stage + "/b.txt");
        EXPECT_FALSE(restore.commit());
    }
    EXPECT_FALSE(QFileInfo::exists(data + "/Eins"));
    EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "Notiz");
}

// A restore killed while it ran with other settings (another account, or the same share from
// another computer) has no record here: the start says what state the folder is in and what the
// user can do, and takes it over only when he says so and nobody else can write the folder.
TEST_F(Recovery, ARestoreRecordedElsewhereIsToldAndTakenOverOnlyWhenTheUserSaysSo) {
    const QString intro = "Im Ordner '" + data +
                          "' liegt eine abgebrochene Daten-Wiederherstellung, die diese Einstellungen "
                          "nicht kennen. Wo sie lief, ist nicht vermerkt";
    const QString offer = "Soll sie jetzt von hier aus zu Ende geführt werden?";
    struct Case {
        const char* what;
        bool journal;
        mode_t folderMode;
        QList<int> answers;
        QString state;    // in the first box
        QString finished; // the second box, "" none
        QByteArray note;
    };
    const QList<Case> cases = {
        {"moving, taken over",
         true,
         0755,
         {6, 1},
         "mitten im Ersetzen der Dateien abgebrochen",
         "Eine abgebrochene Daten-Wiederherstellung im Ordner '" + data +
             "' wurde abgeschlossen (1 Datei wiederhergestellt).",
         "neu"},
        {"moving, left", true, 0755, {7}, "mitten im Ersetzen der Dateien abgebrochen", "", "Notiz"},
        {"staged only, taken over",
         false,
         0755,
         {6, 1},
         "bevor eine Datei ersetzt wurde",
         "Eine abgebrochene Daten-Wiederherstellung im Ordner '" + data +
             "' wurde verworfen. Die Daten sind unverändert.",
         "Notiz"},
        {"moving, in a folder others can write",
         true,
         0777,
         {1},
         "Andere können in '" + data + "' (alle Konten) schreiben",
         "",
         "Notiz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base).removeRecursively();
        SetUp();
        put(staged("n.txt"), "neu");
        plantFolder(area() + "/alt");
        put(area() + "/bereiche", pct(area()) + "\n");
        ::chmod(QFile::encodeName(area()).constData(), 0700);
        if (c.journal) put(area() + "/journal", validJournal());
        ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), c.folderMode), 0);
        test::ScriptedAnswerer answers;
        for (const int answer : c.answers)
            answers.answer(answer);
        comBackupFinishRestore(data);
        const QStringList texts = answers.texts();
        ASSERT_EQ(texts.size(), c.finished.isEmpty() ? 1 : 2) << texts.join('|').toStdString();
        EXPECT_TRUE(texts[0].startsWith(intro)) << texts[0].toStdString();
        EXPECT_TRUE(texts[0].contains(c.state)) << texts[0].toStdString();
        EXPECT_EQ(texts[0].endsWith(offer), c.folderMode == 0755) << texts[0].toStdString();
        if (!c.finished.isEmpty()) {
            EXPECT_EQ(texts[1], c.finished);
        }
        EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), c.note);
        EXPECT_EQ(QFileInfo::exists(area()), c.finished.isEmpty());
        ::chmod(QFile::encodeName(data).constData(), 0755);
    }
}

namespace {

// A database as the engine reads it back: the integrity check's verdict and the names, in the
// order of the index on them (a journal played into the wrong file shows in either).
struct ReadBack {
    QString check;
    QStringList names;
    QStringList byIndex;
};

ReadBack readBack(const QString& path) {
    ReadBack out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        out.check = "kann nicht geöffnet werden";
        return out;
    }
    const auto column = [db](const char* sql, QStringList& into) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            into.append(QString::fromUtf8(sqlite3_errmsg(db)));
            return;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            into.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        sqlite3_finalize(st);
    };
    QStringList check;
    column("PRAGMA integrity_check", check);
    out.check = check.join(' ');
    column("SELECT NAME FROM PERSONEN NOT INDEXED ORDER BY ID", out.names);
    column("SELECT NAME FROM PERSONEN INDEXED BY NAMEN WHERE NAME > '' ORDER BY NAME", out.byIndex);
    sqlite3_close(db);
    return out;
}

// A database of many pages whose every name is name.
void makeDatabase(const QString& path, const char* name) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QByteArray sql =
        QByteArray("CREATE TABLE PERSONEN (ID INTEGER PRIMARY KEY, NAME TEXT, TEXT TEXT);"
                   "CREATE INDEX NAMEN ON PERSONEN (NAME);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                   "INSERT INTO PERSONEN SELECT i, '") +
        name + "', printf('%.200c', '*') FROM n;";
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

// Another program opened the database while a restore's moves were cut short, and died in the
// middle of a write: its journal lies hot beside the file. Wherever the next start's settling is
// killed in turn, the start after it leaves every database with its own journal: the one in
// place reads back whole and as it should be, the other program's is kept with its journal as
// "kivra (geändert).mdb", and the box names it.
TEST_F(Recovery, ADatabaseGoesWithItsJournalAndItsKeepIsNamedWhereverTheSettlingIsKilled) {
    const QString db = data + "/kivra.mdb";
    const QString kept = data + "/kivra (geändert).mdb";
    const struct {
        const char* what;
        bool undo;           // the moves are undone (a staged file lost), else finished
        const char* inPlace; // the names the database in place holds at the end
        const char* inKept;  // those of the kept one, its journal played back
    } cases[] = {
        {"undone: the restored database written by the other program", true, "ALT", "SICHERUNG"},
        {"finished: the old database written by the other program", false, "SICHERUNG", "ALT"},
    };
    for (const auto& c : cases) {
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE(std::string(c.what) + ", killed before rename " + std::to_string(killAt));
            QDir(base).removeRecursively();
            SetUp();
            QFile::remove(db);
            makeDatabase(db, "ALT");
            makeDatabase(staged("erster"), "SICHERUNG");
            put(staged("bild.jpg"), "Bild aus der Sicherung");
            plantBookkeeping(kHead + move(staged("erster"), db, old(1), true).chopped(1) +
                             identity(staged("erster")) + identity(db) + '\n' +
                             move(staged("bild.jpg"), data + "/bild.jpg", old(2)).chopped(1) +
                             identity(staged("bild.jpg")) + '\n' + kEnd);
            if (c.undo) {
                // Killed after the database went in; then the other program, then a lost file.
                ASSERT_TRUE(QFile::rename(db, old(1)));
                ASSERT_TRUE(QFile::rename(staged("erster"), db));
                ASSERT_TRUE(QFile::remove(staged("bild.jpg")));
            }
            ASSERT_FALSE(test::hotJournalOfKilledWriter(db, [](dao::Database& d) {
                             d.Execute(QStringLiteral("UPDATE PERSONEN SET NAME = 'IN B'"));
                         }).isEmpty());
            ASSERT_TRUE(QFileInfo::exists(db + "-journal"));

            // The settling in a program of its own, killed before its killAt-th rename.
            const pid_t pid = test::forkChild();
            if (pid == 0) {
                int renames = 0;
                setRestoreMoveWatch([&renames, killAt](const QByteArray&, const QByteArray&) {
                    if (++renames == killAt) ::kill(::getpid(), SIGKILL);
                });
                comBackupRecoverRestore(data);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            const bool killed = WIFSIGNALED(status);

            // The start after it (the settling's own box, when it ran whole, went to nobody).
            test::ScriptedAnswerer answers;
            if (killed) answers.answer(1);
            comBackupFinishRestore(data);
            const QString box = answers.texts().isEmpty() ? QString() : answers.texts().last();
            // Only the database in place and the one kept, each with nothing but its own journal.
            for (const auto& [path, name] : {std::pair(db, c.inPlace), std::pair(kept, c.inKept)}) {
                SCOPED_TRACE(path.toStdString());
                const ReadBack read = readBack(path);
                EXPECT_EQ(read.check, "ok");
                // Every name, by the table and by its index, is the one the database had.
                EXPECT_EQ(read.names.size(), 300);
                EXPECT_EQ(read.names.count(name), 300);
                EXPECT_EQ(read.byIndex.count(name), 300);
            }
            EXPECT_FALSE(QFileInfo::exists(area()));
            // Told whoever set the kept file aside: the killed settling or this one.
            if (killed) EXPECT_TRUE(box.endsWith("aufbewahrt:\r\n\r\n" + kept)) << box.toStdString();
            if (!killed) break;
        }
    }
}

// A restore into a shared folder the user reaches through a link of his own; while it stages,
// another account renames that folder and puts a link to the user's documents in its place. The
// moves cannot reach the folder: nothing in it was replaced, the log says so and where it went,
// the files of the data folder go back, and the next restore into the data folder runs.
TEST_F(Recovery, AFolderSwappedByAnotherAccountWhileStagingLeavesNothingStuck) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second account";
    const passwd* account = ::getpwnam("kivra-test");
    const uid_t foreign = account ? account->pw_uid : 65534;
    const test::SharedTempFolder shared("kivra-familie", 0777);
    ASSERT_TRUE(shared.made());
    const QString pictures = shared.path() + "/Bilder";
    put(pictures + "/bild.jpg", "Bild");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(pictures).constData(), QFile::encodeName(data + "/Bilder").constData()),
        0);
    const Tree documents = treeOf(outside);
    test::LogCapture log(test::LogCapture::GeneralOnly);
    {
        RestoreTransaction restore(data);
        ASSERT_TRUE(restore.isOpen());
        const QString own = restore.stageFolder(data);
        const QString there = restore.stageFolder(pictures);
        ASSERT_FALSE(own.isEmpty());
        ASSERT_FALSE(there.isEmpty());
        put(own + "/notiz.txt", "neu");
        put(there + "/bild.jpg", "Bild aus der Sicherung");
        restore.add(own + "/notiz.txt", data + "/notiz.txt");
        restore.add(there + "/bild.jpg", pictures + "/bild.jpg");
        // The swap comes as the first file goes into place, after the journal named both.
        bool swapped = false;
        setRestoreMoveWatch([&](const QByteArray&, const QByteArray&) {
            if (!swapped)
                swapped = runAs(foreign, "mv '" + pictures + "' '" + pictures + ".alt' && ln -s '" + outside +
                                             "' '" + pictures + "'");
        });
        EXPECT_FALSE(restore.commit());
        setRestoreMoveWatch({});
        ASSERT_TRUE(swapped);
        EXPECT_TRUE(restore.error().contains("wie vor der Wiederherstellung"))
            << restore.error().toStdString();
    }
    EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "Notiz");
    EXPECT_EQ(test::readFileBytes(pictures + ".alt/bild.jpg"), "Bild");
    EXPECT_TRUE(treeOf(outside) == documents);
    EXPECT_TRUE(log.generalContaining("liegt noch unter").isEmpty())
        << log.general().join("\n").toStdString();
    EXPECT_EQ(log.generalContaining("'" + pictures +
                                    "' wurde während der Daten-Wiederherstellung umbenannt "
                                    "oder durch eine Verknüpfung ersetzt (er heißt jetzt '" +
                                    pictures + ".alt')")
                  .size(),
              1)
        << log.general().join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(area()));
    // The user's next restore into the data folder is not refused.
    RestoreTransaction next(data);
    EXPECT_TRUE(next.isOpen()) << next.error().toStdString();
}

// Another account's file at the journal's name (its engine never plays one back) is neither taken
// for the database's work nor moved: the undo goes through and leaves it where it stands.
TEST_F(Recovery, AnotherAccountsFileAtTheJournalsNameNeitherStopsNorMovesWithTheUndo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the file of a second account";
    const QString db = data + "/kivra.mdb";
    put(staged("erster"), "aus der Sicherung");
    plantBookkeeping(kHead + move(staged("erster"), db, old(1), true).chopped(1) +
                     identity(staged("erster")) + identity(db) + '\n' +
                     move(staged("weg"), data + "/weg.txt", old(2)) + kEnd);
    ASSERT_TRUE(QFile::rename(db, old(1)));
    ASSERT_TRUE(QFile::rename(staged("erster"), db));
    put(db + "-journal", "fremd");
    ASSERT_EQ(::chown(QFile::encodeName(db + "-journal").constData(), 65534, 65534), 0);
    EXPECT_EQ(comBackupRecoverRestore(data), RestoreRecovery::Undone);
    EXPECT_EQ(test::readFileBytes(db), "Datenbank");
    EXPECT_EQ(test::readFileBytes(db + "-journal"), "fremd");
    EXPECT_FALSE(QFileInfo::exists(data + "/kivra (geändert).mdb"));
    EXPECT_FALSE(QFileInfo::exists(area()));
}

// A restore killed at the last steps of its cleanup, its moves settled and its journal gone,
// leaves its list, or the list and the course of its moves: the next start removes what is left
// and never says the data are as they were (they are the backup's); a start with other settings
// offers it as settled. A restore killed right after it began, before it staged a file, or as it
// put its journal in place, the course of its moves begun but empty, is told as discarded with
// the data unchanged, by a start with other settings too.
TEST_F(Recovery, WhatACleanupLeftIsNeverToldAsARestoreThatChangedNothing) {
    const QString settled = "Sie wurde abgeschlossen oder rückgängig gemacht";
    const QString unchanged = "Sie wurde abgebrochen, bevor eine Datei ersetzt wurde";
    const QString discarded = "Eine abgebrochene Daten-Wiederherstellung im Ordner '" + data +
                              "' wurde verworfen. Die Daten sind unverändert.";
    const struct {
        const char* what;
        bool origin;
        const char* course; // nullptr: none
        bool staged;
        QString told;  // at a start with these settings
        QString state; // in the offer of a start with others
    } rows[] = {
        {"the list alone", false, nullptr, false, QString(), settled},
        {"the list and the course", false, "B 0\n", false, QString(), settled},
        {"the list and where it ran", true, nullptr, false, discarded, unchanged},
        {"its journal not yet in place", true, "", true, discarded, unchanged},
    };
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    for (const auto& row : rows) {
        for (const bool others : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (others ? ", other settings" : ", these settings"));
            QDir(area()).removeRecursively();
            put(data + "/notiz.txt", "neu");
            adopt(area());
            put(area() + "/bereiche", pct(area()) + "\n");
            if (row.course) put(area() + "/verlauf", row.course);
            if (row.origin) put(area() + "/herkunft", "");
            if (row.staged) {
                put(staged("n.txt"), "aus der Sicherung");
                put(area() + "/journal.neu", validJournal());
            }
            if (others) qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + "/andere Einstellungen"));
            test::ScriptedAnswerer answers;
            if (others)
                answers.answer(7);
            else if (!row.told.isEmpty())
                answers.answer(1);
            EXPECT_TRUE(comBackupFinishRestore(data));
            qputenv("XDG_CONFIG_HOME", config);
            if (others) {
                ASSERT_EQ(answers.texts().size(), 1);
                EXPECT_TRUE(answers.texts().first().contains(row.state))
                    << answers.texts().first().toStdString();
                continue;
            }
            EXPECT_EQ(answers.texts().join('|'), row.told);
            EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), "neu");
            EXPECT_FALSE(QFileInfo::exists(area()));
        }
    }
}

// A restore into the data folder and a folder below it, killed at each of its points, then the
// next start: with the settings it ran with, with their record of it gone, or with another
// settings folder (a data folder come back on another device finds no record either). Each is
// finished or discarded at once, or told with its state and finished on request; never silent,
// never a staging folder left behind, under each umask the user may keep.
TEST_F(Recovery, ARestoreKilledAtEachPointIsFinishedOrOfferedWhateverSettingsTheNextStartHas) {
    enum class Kill { BeforeStaging, BeforeJournal, AtFirstMove, BeforeCleanup, InCleanup };
    enum class Start { SameSettings, RecordGone, OtherSettings };
    const struct {
        Kill kill;
        const char* what;
        QString state; // in the offer
        QString told;  // the end of the box that says what became of it
        QByteArray note, picture;
    } points[] = {
        {Kill::BeforeStaging, "killed before it staged a file", "bevor eine Datei ersetzt wurde",
         "' wurde verworfen. Die Daten sind unverändert.", "Notiz", ""},
        {Kill::BeforeJournal, "killed before its journal", "bevor eine Datei ersetzt wurde",
         "' wurde verworfen. Die Daten sind unverändert.", "Notiz", ""},
        {Kill::AtFirstMove, "killed at its first move", "bevor eine Datei ersetzt wurde",
         "' wurde abgeschlossen (2 Dateien wiederhergestellt).", "neu", "Bild"},
        {Kill::BeforeCleanup, "killed with its moves done, before its cleanup", "Alle Dateien wurden ersetzt",
         "' wurde abgeschlossen (2 Dateien wiederhergestellt).", "neu", "Bild"},
        {Kill::InCleanup, "killed in its cleanup, the staging folder below already gone",
         "Alle Dateien wurden ersetzt", "' wurde abgeschlossen (2 Dateien wiederhergestellt).", "neu",
         "Bild"},
    };
    const struct {
        Start start;
        const char* what;
    } starts[] = {{Start::SameSettings, "same settings"},
                  {Start::RecordGone, "settings without its record"},
                  {Start::OtherSettings, "another settings folder"}};
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QString records = QFileInfo(settingsFilePath(QCoreApplication::applicationName())).absolutePath() +
                            "/Wiederherstellung";
    for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(007)}) {
        for (const auto& point : points) {
            for (const auto& start : starts) {
                SCOPED_TRACE(std::string(point.what) + ", next start with " + start.what + ", umask 0" +
                             QString::number(mask, 8).toStdString());
                const mode_t before = kivra::setUserFileMask(mask);
                QDir(base).removeRecursively();
                SetUp();
                QDir().mkpath(data + "/Bilder");
                // The user's own folders, shared with nobody.
                ::chmod(QFile::encodeName(data).constData(), 0700);
                ::chmod(QFile::encodeName(data + "/Bilder").constData(), 0700);
                const pid_t pid = test::forkChild();
                if (pid == 0) {
                    RestoreTransaction restore(data);
                    if (point.kill == Kill::BeforeStaging) ::kill(::getpid(), SIGKILL);
                    const QString stage = restore.stageFolder(data);
                    const QString pictures = restore.stageFolder(data + "/Bilder");
                    if (stage.isEmpty() || pictures.isEmpty()) ::_exit(2);
                    test::writeFileBytes(stage + "/notiz.txt", "neu");
                    test::writeFileBytes(pictures + "/bild.jpg", "Bild");
                    restore.add(stage + "/notiz.txt", data + "/notiz.txt");
                    restore.add(pictures + "/bild.jpg", data + "/Bilder/bild.jpg");
                    if (point.kill == Kill::BeforeJournal) ::kill(::getpid(), SIGKILL);
                    if (point.kill == Kill::AtFirstMove)
                        setRestoreMoveWatch(
                            [](const QByteArray&, const QByteArray&) { ::kill(::getpid(), SIGKILL); });
                    if (!restore.commit()) ::_exit(3);
                    // The cleanup takes the staging folders of the other folders first.
                    if (point.kill == Kill::InCleanup &&
                        !QDir(QFileInfo(pictures).absolutePath()).removeRecursively())
                        ::_exit(4);
                    ::kill(::getpid(), SIGKILL);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                ASSERT_TRUE(WIFSIGNALED(status)) << "the restore ended with " << WEXITSTATUS(status);
                ASSERT_EQ(stagingIn(data).size(), 1);

                if (start.start == Start::RecordGone) QDir(records).removeRecursively();
                if (start.start == Start::OtherSettings)
                    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + "/andere Einstellungen"));
                test::ScriptedAnswerer answers;
                if (start.start != Start::SameSettings) answers.answer(6);
                answers.answer(1);
                comBackupFinishRestore(data);
                qputenv("XDG_CONFIG_HOME", config);
                kivra::setUserFileMask(before);

                const QStringList texts = answers.texts();
                ASSERT_FALSE(texts.isEmpty());
                if (start.start != Start::SameSettings) {
                    EXPECT_TRUE(texts.first().contains(point.state)) << texts.first().toStdString();
                    EXPECT_TRUE(texts.first().endsWith("Soll sie jetzt von hier aus zu Ende geführt werden?"))
                        << texts.first().toStdString();
                }
                EXPECT_EQ(texts.last(),
                          "Eine abgebrochene Daten-Wiederherstellung im Ordner '" + data + point.told)
                    << texts.join('|').toStdString();
                EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), point.note);
                EXPECT_EQ(test::readFileBytes(data + "/Bilder/bild.jpg"), point.picture);
                EXPECT_EQ(stagingIn(data), QStringList());
                EXPECT_EQ(stagingIn(data + "/Bilder"), QStringList());
            }
        }
    }
}

namespace {

// Where a restore of a note into a data folder and a picture into its folder "Bilder" stops: before
// its journal (only staged), at its first rename (nothing replaced yet), between the two renames of
// the note (the old one set aside, the new one not yet in its place), before its last rename.
enum class Cut { BeforeJournal, BeforeFirstMove, BetweenMoves, BeforeLastMove };

const struct {
    Cut cut;
    const char* what;
    QString state; // in the offer of a start that does not know it
    QString told;  // the end of the box that says what became of it
    QByteArray note, picture;
} kCuts[] = {
    {Cut::BeforeJournal, "killed before its journal", "bevor eine Datei ersetzt wurde",
     "' wurde verworfen. Die Daten sind unverändert.", "Notiz", "Bild alt"},
    {Cut::BeforeFirstMove, "killed at its first move", "bevor eine Datei ersetzt wurde",
     "' wurde abgeschlossen (2 Dateien wiederhergestellt).", "neu", "Bild neu"},
    {Cut::BetweenMoves, "killed between the moves of a file", "mitten im Ersetzen der Dateien",
     "' wurde abgeschlossen (2 Dateien wiederhergestellt).", "neu", "Bild neu"},
    {Cut::BeforeLastMove, "killed before its last move", "mitten im Ersetzen der Dateien",
     "' wurde abgeschlossen (2 Dateien wiederhergestellt).", "neu", "Bild neu"},
};

// A data folder with a note and a picture, as the restore below finds it.
void plantData(const QString& data) {
    put(data + "/notiz.txt", "Notiz");
    put(data + "/Bilder/bild.jpg", "Bild alt");
}

// Runs the restore in a child killed where cut says; false when it ended otherwise.
bool restoreCutShort(const QString& data, Cut cut) {
    const pid_t pid = test::forkChild();
    if (pid == 0) {
        RestoreTransaction restore(data);
        const QString stage = restore.stageFolder(data);
        const QString pictures = restore.stageFolder(data + "/Bilder");
        if (stage.isEmpty() || pictures.isEmpty()) ::_exit(2);
        test::writeFileBytes(stage + "/notiz.txt", "neu");
        test::writeFileBytes(pictures + "/bild.jpg", "Bild neu");
        restore.add(stage + "/notiz.txt", data + "/notiz.txt");
        restore.add(pictures + "/bild.jpg", data + "/Bilder/bild.jpg");
        if (cut == Cut::BeforeJournal) ::kill(::getpid(), SIGKILL);
        static int renames = 0;
        static int at = 0;
        at = cut == Cut::BeforeFirstMove ? 1 : cut == Cut::BetweenMoves ? 2 : 4;
        setRestoreMoveWatch([](const QByteArray&, const QByteArray&) {
            if (++renames == at) ::kill(::getpid(), SIGKILL);
        });
        restore.commit();
        ::_exit(3);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}

// The next start in data (the folder where it is now), with other settings when asked: finished
// or discarded at once where the settings know the restore, told with its case and state and
// finished on "Ja" where they do not; never a staging folder left, never a later restore refused.
void expectSettled(const QString& data, const decltype(kCuts[0])& cut, const QString& otherSettings,
                   const QString& origin) {
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    if (!otherSettings.isEmpty()) qputenv("XDG_CONFIG_HOME", QFile::encodeName(otherSettings));
    test::ScriptedAnswerer answers;
    if (!origin.isEmpty()) answers.answer(6);
    answers.answer(1);
    comBackupFinishRestore(data);
    const QStringList texts = answers.texts();
    ASSERT_FALSE(texts.isEmpty());
    if (!origin.isEmpty()) {
        EXPECT_TRUE(texts.first().contains(origin)) << texts.first().toStdString();
        EXPECT_TRUE(texts.first().contains(cut.state)) << texts.first().toStdString();
        EXPECT_TRUE(texts.first().endsWith("Soll sie jetzt von hier aus zu Ende geführt werden?"))
            << texts.first().toStdString();
    }
    EXPECT_EQ(texts.last(), "Eine abgebrochene Daten-Wiederherstellung im Ordner '" + data + cut.told)
        << texts.join('|').toStdString();
    EXPECT_EQ(test::readFileBytes(data + "/notiz.txt"), cut.note);
    EXPECT_EQ(test::readFileBytes(data + "/Bilder/bild.jpg"), cut.picture);
    EXPECT_EQ(stagingIn(data), QStringList());
    EXPECT_EQ(stagingIn(data + "/Bilder"), QStringList());
    {
        RestoreTransaction again(data);
        EXPECT_TRUE(again.isOpen()) << again.error().toStdString();
    }
    EXPECT_EQ(stagingIn(data), QStringList());
    qputenv("XDG_CONFIG_HOME", config);
}

} // namespace

// A restore cut short is the user's wherever the data folder comes back: renamed, with a lost
// record, with other settings, in a family folder others may write into but whose sticky bit
// keeps them from renaming what is his.
TEST_F(Recovery, ARestoreCutShortIsFoundUnderAnotherPathAndInAFamilyFolder) {
    const QString records = QFileInfo(settingsFilePath(QCoreApplication::applicationName())).absolutePath() +
                            "/Wiederherstellung";
    const QString others = base + "/andere Einstellungen";
    const QString otherWords =
        "Sie lief mit anderen Einstellungen ('" +
        QFileInfo(settingsFilePath(QCoreApplication::applicationName())).absolutePath() + "')";
    const struct {
        const char* what;
        bool renamed, recordGone, otherSettings, family;
        QString origin; // in the offer; "" for none
    } rows[] = {
        {"the folder renamed", true, false, false, false, ""},
        {"the folder renamed, other settings", true, false, true, false, otherWords},
        {"the record gone", false, true, false, false, "doch ihr Eintrag darin fehlt"},
        {"a family folder, other settings", false, false, true, true, otherWords},
    };
    for (const auto& row : rows) {
        for (const auto& cut : kCuts) {
            SCOPED_TRACE(std::string(row.what) + ", " + cut.what);
            QDir(base).removeRecursively();
            plantData(data);
            if (row.family) {
                if (::geteuid() != 0) GTEST_SKIP() << "a family folder of another group needs root";
                ASSERT_EQ(::chown(QFile::encodeName(data).constData(), ::geteuid(), test::kFamilyGroup), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 03770), 0);
            }
            ASSERT_TRUE(restoreCutShort(data, cut.cut));
            ASSERT_EQ(stagingIn(data).size(), 1);
            QString now = data;
            if (row.renamed) {
                now = base + "/Kartei umbenannt";
                ASSERT_TRUE(QDir().rename(data, now));
            }
            if (row.recordGone) QDir(records).removeRecursively();
            expectSettled(now, cut, row.otherSettings ? others : QString(), row.origin);
        }
    }
}

// The same on a stick, whose folders all show the mount's modes, whose inode and device numbers
// are new at each mount and which refuses rename flags: a restore cut short there is finished at
// the next start, also once the stick is back at another mount point, and offered with true words
// under other settings; the stick's modes alone (bindfs over a folder that keeps its own) too.
TEST_F(Recovery, ARestoreCutShortOnAStickIsFinishedWhereverTheStickComesBack) {
    const QString others = base + "/andere Einstellungen";
    const QString settings = QFileInfo(settingsFilePath(QCoreApplication::applicationName())).absolutePath();
    enum class Back { Same, Remounted, OtherPath };
    const struct {
        const char* what;
        test::StickMount::Kind kind;
        Back back;
        bool otherSettings;
    } rows[] = {
        {"exFAT, the same mount", test::StickMount::ExfatStick, Back::Same, false},
        {"exFAT, mounted again", test::StickMount::ExfatStick, Back::Remounted, false},
        {"exFAT, mounted again at another path", test::StickMount::ExfatStick, Back::OtherPath, false},
        {"exFAT, at another path, other settings", test::StickMount::ExfatStick, Back::OtherPath, true},
        {"a stick's modes alone", test::StickMount::FixedModes, Back::Same, false},
    };
    for (const auto& row : rows) {
        test::StickMount stick(row.kind);
        if (!stick.available()) GTEST_SKIP() << stick.skipReason().toStdString();
        for (const auto& cut : kCuts) {
            SCOPED_TRACE(std::string(row.what) + ", " + cut.what);
            const QString data = stick.path() + "/Kartei";
            QDir(data).removeRecursively();
            plantData(data);
            ASSERT_TRUE(restoreCutShort(data, cut.cut));
            ASSERT_EQ(stagingIn(data).size(), 1);
            if (row.back == Back::Remounted) ASSERT_TRUE(stick.remount());
            if (row.back == Back::OtherPath)
                ASSERT_TRUE(stick.remount(stick.path().endsWith("1") ? "stick" : "stick1"));
            const QString now = stick.path() + "/Kartei";
            expectSettled(now, cut, row.otherSettings ? others : QString(),
                          row.otherSettings ? "Sie lief mit anderen Einstellungen ('" + settings + "')"
                                            : QString());
        }
    }
}

// A stick mounted as fstab mounts it without uid= shows every file as root's and 0777, the
// restore's own bookkeeping among them, and carries no sticky bit. A restore of the database cut
// short there between the moves of its file is the user's (account 1002) once he trusts the
// folder: the next start finishes it, with these settings unasked beyond the trust, with others
// after its offer. Without the trust nothing is touched and the words say how the folder becomes
// his alone: a mount for him, never the sticky bit.
TEST_F(Recovery, ARestoreCutShortOnAStickShownAsRootsIsFinishedOnceTheUserTrustsTheFolder) {
    test::StickMount stick(test::StickMount::ShownAsRoots);
    if (!stick.available()) GTEST_SKIP() << stick.skipReason().toStdString();
    // The user's settings, where he reaches them.
    const test::SharedTempFolder shared("kivra-einstellungen");
    ASSERT_TRUE(shared.made());
    const struct {
        const char* what;
        bool otherSettings, trusted;
    } rows[] = {
        {"these settings, trusted", false, true},
        {"these settings, not trusted", false, false},
        {"other settings, trusted", true, true},
        {"other settings, not trusted", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString data = stick.path() + "/Kartei " + row.what;
        const QString settings = shared.path() + "/Einstellungen " + row.what;
        const QString others = shared.path() + "/andere Einstellungen " + row.what;
        for (const QString& folder : {settings, others}) {
            QDir().mkpath(folder);
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), test::kGroupMember, test::kGroupMember),
                      0);
        }
        // As the user: his data, the restore killed between the moves of the database.
        const QString cut = test::saidAsGroupMember([&] {
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings));
            personsDatabase(data + "/kivra.mdb", 4);
            const pid_t pid = test::forkChild();
            if (pid == 0) {
                RestoreTransaction restore(data);
                const QString stage = restore.stageFolder(data);
                if (stage.isEmpty()) ::_exit(2);
                personsDatabase(stage + "/kivra.mdb", 10);
                restore.add(stage + "/kivra.mdb", data + "/kivra.mdb");
                static int renames = 0;
                setRestoreMoveWatch([](const QByteArray&, const QByteArray&) {
                    if (++renames == 2) ::kill(::getpid(), SIGKILL);
                });
                restore.commit();
                ::_exit(3);
            }
            int status = 0;
            return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) ? QString() : QString("not cut");
        });
        ASSERT_EQ(cut, QString());
        ASSERT_EQ(stagingIn(data).size(), 1);
        ASSERT_FALSE(QFileInfo::exists(data + "/kivra.mdb"));
        const Tree before = treeOf(data);
        // The next start, as the user.
        const QString said = test::saidAsGroupMember([&] {
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(row.otherSettings ? others : settings));
            test::ScriptedAnswerer answers;
            answers.answer(row.trusted ? 6 : 7);                     // the trust
            if (row.otherSettings && row.trusted) answers.answer(6); // the offer
            answers.answer(1);
            comBackupFinishRestore(data);
            return answers.texts().join("\n|\n");
        });
        const QStringList texts = said.split("\n|\n");
        ASSERT_EQ(texts.size(), row.otherSettings && row.trusted ? 3 : 2) << said.toStdString();
        EXPECT_TRUE(texts.first().contains("alle Konten")) << said.toStdString();
        EXPECT_FALSE(said.contains("chmod +t")) << said.toStdString();
        if (row.trusted) {
            EXPECT_TRUE(texts.last().contains("' wurde abgeschlossen (1 Datei wiederhergestellt)"))
                << said.toStdString();
            EXPECT_EQ(persons(data + "/kivra.mdb"), 10);
            EXPECT_EQ(stagingIn(data), QStringList());
        } else {
            EXPECT_TRUE(texts.last().contains("nur für Ihr Konto einhängen")) << said.toStdString();
            EXPECT_TRUE(texts.last().contains("uid=")) << said.toStdString();
            EXPECT_TRUE(treeOf(data) == before);
        }
    }
    // A whole restore there as the user, its bookkeeping shown as root's throughout.
    const QString data = stick.path() + "/Kartei ganz";
    QDir().mkpath(shared.path() + "/Einstellungen ganz");
    ASSERT_EQ(::chown(QFile::encodeName(shared.path() + "/Einstellungen ganz").constData(),
                      test::kGroupMember, test::kGroupMember),
              0);
    const QString said = test::saidAsGroupMember([&] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(shared.path() + "/Einstellungen ganz"));
        personsDatabase(data + "/kivra.mdb", 4);
        RestoreTransaction restore(data);
        const QString stage = restore.stageFolder(data);
        if (stage.isEmpty()) return restore.error() + " (staging)";
        personsDatabase(stage + "/kivra.mdb", 10);
        restore.add(stage + "/kivra.mdb", data + "/kivra.mdb");
        return restore.commit() ? QString() : restore.error();
    });
    EXPECT_EQ(said, QString());
    EXPECT_EQ(persons(data + "/kivra.mdb"), 10);
    EXPECT_EQ(stagingIn(data), QStringList());
}
