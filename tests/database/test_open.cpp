// Opening the main database: the answers, the retries and the version check.

#include "DbTestSupport.h"
#include "database/comDBManagement.h"
#include "platform/dao/Dao.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace kivra;
using namespace kivra::test;

namespace {

// The tests put their databases at this one path, which is why makeDatabase() has to clear it
// first.
QString dbPath() {
    return dataFolder() + QStringLiteral("/kivra.mdb");
}

// A database with META_INF holding the version; Null leaves the table empty, no table at all
// when withTable is false. Every database of ours has the person table; without it (withPersons
// false) the file cannot be used.
void makeDatabase(const QString& path, const Variant& version, bool withTable = true,
                  bool withPersons = true) {
    // Callers run this in loops on the same path, so a file left by the previous round must go
    // before a new one is created.
    QFile::remove(path);
    dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(path);
    // Gives the file content of its own whatever the flags say, and later tests use this table to
    // try out writing.
    db->Execute(QStringLiteral("CREATE TABLE OTHER (X TEXT)"), dao::dbFailOnError);
    if (withPersons) db->Execute(QStringLiteral("CREATE TABLE PERSONEN (KEY LONG)"), dao::dbFailOnError);
    if (withTable) {
        db->Execute(QStringLiteral("CREATE TABLE META_INF (TAG TEXT, [VALUE] TEXT)"), dao::dbFailOnError);
        // A null version skips the insert, so META_INF exists but has no VERSION row. That differs
        // from withTable being false, where the table itself is absent.
        if (!version.isNull())
            db->Execute(QStringLiteral("INSERT INTO META_INF (TAG, [VALUE]) VALUES ('VERSION', ?)"),
                        {version}, dao::dbFailOnError);
    }
    // Closed so that the open under test starts with no connection of ours on the file.
    db->Close();
}

} // namespace

TEST(OpenDatabase, VersionDecidesTheAnswer) {
    // Created before the loop and read after it, so it collects the lines of all cases together.
    LogCapture log(LogCapture::GeneralOnly);
    const struct {
        const char* stored; // nullptr: empty META_INF
        bool table;
        // Only the exact text of the program version opens. "2.2" compares as equal to "2.2.0" by
        // numbers, yet it is answered with "wrong version", as are "2.2.0-beta" and a version with
        // extra digits behind it.
        const char* answer;
        bool persons = true;
    } cases[] = {
        {"2.2.0", true, "opened"},
        {"2.1.9", true, "wrong version"},
        {nullptr, true, "wrong version"},
        {nullptr, false, "wrong version"},
        {"3.0.0", true, "error"},
        // Compared by numbers, a two-digit part is newer, not older.
        {"2.10.0", true, "error"},
        {"2.2", true, "wrong version"},
        {"2.2.0-beta", true, "wrong version"},
        {"2.2.0.000001", true, "wrong version"},
        // Without the person table no version helps; without the version table too it is another
        // program's file, not an older one to convert.
        {"2.2.0", true, "error", false},
        {"2.1.9", true, "error", false},
        {nullptr, false, "error", false},
    };
    for (const auto& c : cases) {
        // Builds a label for failure messages, in which an empty META_INF and an absent one stay
        // distinguishable although both have a null version.
        const QString what =
            (c.stored ? QString::fromLatin1(c.stored) : QString::fromLatin1(c.table ? "<leer>" : "<keine>")) +
            (c.persons ? QString() : QStringLiteral(" ohne PERSONEN"));
        SCOPED_TRACE(what.toStdString());
        makeDatabase(dbPath(), c.stored ? Variant(QString::fromLatin1(c.stored)) : Variant::null(), c.table,
                     c.persons);
        dao::DatabasePtr db;
        EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), false), QString::fromLatin1(c.answer));
        // The caller's handle is set exactly when the answer is "opened"; after any other answer
        // it has to stay empty.
        EXPECT_EQ(static_cast<bool>(db), QLatin1String(c.answer) == QLatin1String("opened"));
        if (db) db->Close();
    }
    // Only versions above the program's own are logged with this line. The cases 3.0.0 and 2.10.0
    // qualify, in the order of the table.
    EXPECT_EQ(log.generalContaining(QStringLiteral("comDBMIsCorrectDBVersion() DB-Version")),
              QStringList({"comDBMIsCorrectDBVersion() DB-Version '3.0.0' > '2.2.0'",
                           "comDBMIsCorrectDBVersion() DB-Version '2.10.0' > '2.2.0'"}));
    // One line for each "error" answer: the two newer versions and the three files without
    // PERSONEN make five. The "wrong version" cases add none.
    EXPECT_EQ(log.generalContaining(QStringLiteral("Fehler in comDBMOpenDatabase('") + dbPath() +
                                    QStringLiteral("')"))
                  .size(),
              5);
}

TEST(OpenDatabase, ReadsAtMostTenCharactersOfTheVersion) {
    // The stored text has eleven characters, so the last digit is cut off and "2.2.0.0000" is
    // left.
    makeDatabase(dbPath(), QStringLiteral("2.2.0.00001"));
    dao::DatabasePtr db = openTestDatabase(dbPath());
    EXPECT_EQ(comDBMReadDBVersion(db), QStringLiteral("2.2.0.0000"));
    db->Close();
    // Without META_INF, reading the version must give an empty string and not throw.
    makeDatabase(dbPath(), Variant(), false);
    db = openTestDatabase(dbPath());
    EXPECT_EQ(comDBMReadDBVersion(db), QString());
    db->Close();
}

TEST(OpenDatabase, VersionNumbersCompareAsNumbers) {
    const struct {
        const char *a, *b;
        // The result is 1 if a is newer, -1 if it is older and 0 if both are equal. Missing parts
        // count as zero, so "2.2" equals "2.2.0". The first differing part decides, so "3" beats
        // "2.99.99". Leading zeros do not matter, and text without digits ranks below 2.2.0.
        int result;
    } cases[] = {{"2.10.0", "2.2.0", 1}, {"2.2", "2.2.0", 0}, {"2.1.9", "2.2.0", -1}, {"", "2.2.0", -1},
                 {"???", "2.2.0", -1},   {"3", "2.99.99", 1}, {"02.2.0", "2.2.0", 0}, {"2.2.1", "2.2.0", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(compareVersionNumbers(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.result)
            << c.a << " vs " << c.b;
}

TEST(OpenDatabase, InteractiveAsksBeforeConvertingAndRefusesNewer) {
    makeDatabase(dbPath(), QStringLiteral("2.1.9"));
    // 7 declines the conversion and 6 agrees to it. Both rounds use the same file: declining
    // leaves its version as it was, so the second round is asked again.
    for (const int answer : {7, 6}) {
        ScriptedAnswerer answers;
        answers.answer(answer);
        dao::DatabasePtr db;
        // Agreeing does not convert anything here. It passes "wrong version" on to the caller,
        // while declining turns the answer into "error". In both cases the database is not handed
        // out.
        EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), true), answer == 6 ? "wrong version" : "error");
        EXPECT_FALSE(db);
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(
            answers.seen()[0].text,
            QStringLiteral("Die Datenbank im Verzeichnis '") + dataFolder() +
                QStringLiteral("' muss wegen der Programm-Aktualisierung in ein neues Format konvertiert "
                               "werden! Haben Sie Ihre Daten gesichert und wollen die Konvertierung jetzt "
                               "starten?"));
        // The preselected answer is the one that declines, so a hasty Enter starts no conversion.
        EXPECT_EQ(answers.seen()[0].defaultAnswer, 7);
    }
    // Closed again: the file can be moved for the conversion.
    EXPECT_TRUE(QFile::rename(dbPath(), dbPath() + QStringLiteral(".x")));

    // Replaces the older database with a newer one, for which there is no conversion to offer and
    // the box only informs.
    makeDatabase(dbPath(), QStringLiteral("3.0.0"));
    ScriptedAnswerer answers;
    answers.answer(1);
    dao::DatabasePtr db;
    EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), true), QStringLiteral("error"));
    EXPECT_FALSE(db);
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].text, QStringLiteral("Die Datenbank im Verzeichnis '") + dataFolder() +
                                          QStringLiteral("' ist offensichtlich NEUER als die aktuelle "
                                                         "Programm-Version 2.2.0 und kann deshalb mit dieser "
                                                         "Programm-Version nicht bearbeitet werden!"));
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Warning);
}

TEST(OpenDatabase, MissingFileOrFolderIsMissing) {
    LogCapture log(LogCapture::GeneralOnly);
    dao::DatabasePtr db;
    // A missing file: no message, no retry.
    EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), true), QStringLiteral("missing"));
    // Looking for the database must not create it as a side effect, or the next start would find
    // an empty file.
    EXPECT_FALSE(QFile::exists(dbPath()));
    // A missing folder: the engine's text as information.
    ScriptedAnswerer answers;
    // Set up only now, after the call that must stay silent, so a box shown there would find no
    // scripted answer.
    answers.answer(1);
    EXPECT_EQ(comDBMOpenDatabase(db, dataFolder() + QStringLiteral("/weg/kivra.mdb"), true),
              QStringLiteral("missing"));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Information);
    EXPECT_FALSE(answers.seen()[0].text.isEmpty());
    EXPECT_FALSE(db);
    // Neither call may leave a retry line: a missing file or folder is an expected outcome and is
    // not tried again.
    EXPECT_TRUE(log.generalContaining(QStringLiteral("Unerwarteter")).isEmpty());
}

TEST(OpenDatabase, FileLockedElsewhereIsTriedFourTimes) {
    LogCapture log(LogCapture::GeneralOnly);
    makeDatabase(dbPath(), QStringLiteral("2.2.0"));
    // A second connection, opened directly through SQLite, plays the other program that holds the
    // file.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN EXCLUSIVE takes the lock at once; a plain BEGIN would wait for the first access and
    // leave the file free until then.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    dao::DatabasePtr db;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), true), QStringLiteral("exclusiv"));
    // Shows that time passes between the tries. Four tries in immediate succession would end far
    // below this bound.
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_FALSE(db);
    // Ends the transaction and so releases the lock, which the last open of this test depends on.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const QStringList tries = log.generalContaining(QStringLiteral("comDBMOpenDatabase() - Unerwarteter "));
    // Every failed try writes its own line, numbered from 1: tries[0] has to begin with
    // "Unerwarteter 1." and tries[3] with "Unerwarteter 4.", each with error 3045.
    ASSERT_EQ(tries.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(tries[i].startsWith(
            QStringLiteral("comDBMOpenDatabase() - Unerwarteter %1. Fehler 3045 '").arg(i + 1)))
            << tries[i].toStdString();
    // Free again, it opens.
    EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), true), QStringLiteral("opened"));
    db->Close();
}

TEST(OpenDatabase, FileThatIsNoDatabaseIsAnError) {
    LogCapture log(LogCapture::GeneralOnly);
    QByteArray junk;
    // The bytes are the same on every run, starting with 0 and 138. They therefore cannot begin
    // with the header text that marks an SQLite file.
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919) % 251));
    writeFileBytes(dbPath(), junk);
    ScriptedAnswerer answers;
    answers.answer(1);
    dao::DatabasePtr db;
    EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), false), QStringLiteral("error"));
    EXPECT_FALSE(db);
    // The box appears although the call is not interactive, unlike the version questions, which
    // are asked only with the user present.
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical);
    // An unreadable file goes through the same four tries as a locked one before the answer
    // becomes "error".
    EXPECT_EQ(log.generalContaining(QStringLiteral("comDBMOpenDatabase() - Unerwarteter ")).size(), 4);
    // The failed tries must leave the file byte for byte as it was, since it may be somebody's
    // damaged data.
    EXPECT_EQ(fileBytes(dbPath()), junk);
}

TEST(OpenDatabase, ALinkOpensTheDatabaseItNames) {
    // The user keeps the database elsewhere and links it into the data folder.
    const QString target = dataFolder() + QStringLiteral("/woanders/echt.mdb");
    // The folder has to exist first, because the database is created directly inside it.
    QDir().mkpath(QFileInfo(target).absolutePath());
    makeDatabase(target, QStringLiteral("2.2.0"));
    ASSERT_TRUE(QFile::link(target, dbPath()));

    dao::DatabasePtr db;
    ASSERT_EQ(comDBMOpenDatabase(db, dbPath(), true), QStringLiteral("opened"));
    // The link must not make the database look write-protected; the insert that follows then
    // proves that writing works.
    EXPECT_FALSE(db->isReadOnly());
    db->Execute(QStringLiteral("INSERT INTO OTHER (X) VALUES ('durch den Link')"), dao::dbFailOnError);
    db->Close();

    // Opening and writing must leave the link a link, not put a regular file in its place.
    EXPECT_TRUE(QFileInfo(dbPath()).isSymLink());
    // Opened by its real path, past the link, to prove that the row has reached the target.
    dao::DatabasePtr real = dao::jetWorkspace.OpenDatabase(target);
    dao::RecordsetPtr rs = real->OpenRecordset(QStringLiteral("SELECT X FROM OTHER"), dao::dbOpenSnapshot);
    ASSERT_FALSE(rs->isEOF());
    EXPECT_EQ(rs->Fields(0).Value().toString(), QStringLiteral("durch den Link"));
    rs->Close();
    real->Close();
}

TEST(OpenDatabase, AnEmptyFileCountsAsMissingAndIsKeptAsideByTheCreation) {
    LogCapture log(LogCapture::GeneralOnly);
    // A file of zero bytes exists for the file system but holds no tables, so it could be mistaken
    // for an old database without a version.
    writeFileBytes(dbPath(), QByteArray());
    dao::DatabasePtr db;
    // No conversion question: the failing answerer would report any box.
    EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), true), QStringLiteral("missing"));
    EXPECT_FALSE(db);
    EXPECT_EQ(log.generalContaining(QStringLiteral("' ist leer.")).size(), 1);

    // The creation meets the empty file at its target path. It has to move it aside under a
    // backupNew_ name and still succeed.
    ASSERT_TRUE(comDBMCreateWithProgress(
        QStringLiteral("Hauptdatenbank"), dbPath(),
        writeDefinition(QStringLiteral("table META_INF\n    TAG text\n    VALUE text\n"))));
    const QStringList aside =
        QDir(dataFolder()).entryList({QStringLiteral("backupNew_*kivra.mdb")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // Size zero identifies the file set aside as the old one, while the new database under the
    // original name has content.
    EXPECT_EQ(QFileInfo(dataFolder() + QLatin1Char('/') + aside[0]).size(), 0);
    EXPECT_GT(QFileInfo(dbPath()).size(), 0);
}

TEST(OpenDatabase, ADatabaseThatCannotBeWrittenIsAnnouncedOnceWhenOpenedInteractively) {
    const struct {
        const char* what;
        bool folder; // the folder instead of the file loses its write right
        const char* why;
    } cases[] = {
        {"read-only file", false, "Die Datei '%1' ist schreibgeschützt."},
        {"read-only folder", true, "In den Ordner '%1' darf nicht geschrieben werden."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeDatabase(dbPath(), QStringLiteral("2.2.0"));
        // Exactly one object loses its write right, the file or the folder around it. Either is
        // enough to make the database read-only.
        const QString locked = c.folder ? dataFolder() : dbPath();
        // Remembered so that the end of the round can restore exactly these rights.
        const QFile::Permissions before = QFile::permissions(locked);
        QFile::setPermissions(locked,
                              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        {
            RightsEnforced rights;
            // Some accounts, such as root on Unix, may write regardless of the file rights. The
            // case would prove nothing there, so it is skipped.
            if (!rights.enforced()) GTEST_SKIP() << "file rights cannot be enforced here";
            dao::DatabasePtr db;
            // Without the user, nothing is said.
            ASSERT_EQ(comDBMOpenDatabase(db, dbPath(), false), QStringLiteral("opened"));
            // The answer is still "opened": a database that can only be read remains usable, and
            // just the handle tells the difference.
            EXPECT_TRUE(db->isReadOnly());
            db->Close();

            ScriptedAnswerer answers;
            answers.answer(1);
            ASSERT_EQ(comDBMOpenDatabase(db, dbPath(), true), QStringLiteral("opened"));
            ASSERT_EQ(answers.seen().size(), 1);
            EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Warning);
            // The message takes its reason from the case, with %1 replaced by the path of whatever
            // is locked: the folder in one case, the file in the other.
            EXPECT_EQ(answers.seen()[0].text,
                      QStringLiteral("Die Datenbank '") + dbPath() +
                          QStringLiteral("' kann nur gelesen werden: ") +
                          QString::fromUtf8(c.why).arg(c.folder ? dataFolder() : dbPath()) +
                          QStringLiteral("\r\nÄnderungen können nicht gespeichert werden."));
            // The write has to throw. If Execute returns normally, ADD_FAILURE marks the test as
            // failed, since a silent loss of the change would be worse than an error.
            try {
                db->Execute(QStringLiteral("INSERT INTO OTHER (X) VALUES ('x')"), dao::dbFailOnError);
                ADD_FAILURE() << "written";
            } catch (const dao::DaoError& e) {
                EXPECT_EQ(e.number(), 3027);
            }
            db->Close();
        }
        // Done only after the database is closed and the inner block has ended. Without it, the
        // protected file or folder could get in the way of the next round and of cleaning up.
        QFile::setPermissions(locked, before);
    }
}

TEST(OpenDatabase, ALinkToNothingIsSaidPlainlyAndTheCreationKeepsTheLinkAside) {
    const QString gone = dataFolder() + QStringLiteral("/Netz/kivra.mdb");
    // The folder "Netz" is never created, so the link leads nowhere. QFile::exists() follows links
    // and reports such a path as absent, although the name is taken.
    ASSERT_TRUE(QFile::link(gone, dbPath()));
    ScriptedAnswerer answers;
    answers.answer(1);
    dao::DatabasePtr db;
    EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), true), QStringLiteral("missing"));
    // Exactly one box is expected, and it names both the link and its target, so the user can see
    // which place is out of reach.
    EXPECT_EQ(answers.texts(), QStringList({QStringLiteral("Die Datenbank '") + dbPath() +
                                            QStringLiteral("' ist eine Verknüpfung auf '") + gone +
                                            QStringLiteral("', die nicht vorhanden ist.")}));

    ASSERT_TRUE(comDBMCreateWithProgress(
        QStringLiteral("Hauptdatenbank"), dbPath(),
        writeDefinition(QStringLiteral("table META_INF\n    TAG text\n    VALUE text\n"))));
    // The new database has to be a regular file at this path and not be written through the old
    // link.
    EXPECT_FALSE(QFileInfo(dbPath()).isSymLink());
    // A link without a target is not listed under QDir::Files; QDir::System is the filter that
    // includes it.
    const QStringList aside =
        QDir(dataFolder()).entryList({QStringLiteral("backupNew_*kivra.mdb")}, QDir::System);
    ASSERT_EQ(aside.size(), 1);
    // The unchanged target shows that the link itself was renamed, so it can be put back once its
    // target is reachable again.
    EXPECT_EQ(QFileInfo(dataFolder() + QLatin1Char('/') + aside[0]).symLinkTarget(), gone);
}
