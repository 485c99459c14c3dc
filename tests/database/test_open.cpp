// Opening the main database: the answers, the retries and the version check.

#include "DbTestSupport.h"
#include "database/comDBManagement.h"
#include "platform/dao/Dao.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace kivra;
using namespace kivra::test;

namespace {

QString dbPath() {
    return dataFolder() + QStringLiteral("/kivra.mdb");
}

// A database with META_INF holding the version; Null leaves the table empty, no table at all
// when withTable is false.
void makeDatabase(const QString& path, const Variant& version, bool withTable = true) {
    QFile::remove(path);
    dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(path);
    db->Execute(QStringLiteral("CREATE TABLE OTHER (X TEXT)"), dao::dbFailOnError);
    if (withTable) {
        db->Execute(QStringLiteral("CREATE TABLE META_INF (TAG TEXT, [VALUE] TEXT)"), dao::dbFailOnError);
        if (!version.isNull())
            db->Execute(QStringLiteral("INSERT INTO META_INF (TAG, [VALUE]) VALUES ('VERSION', ?)"),
                        {version}, dao::dbFailOnError);
    }
    db->Close();
}

} // namespace

TEST(OpenDatabase, VersionDecidesTheAnswer) {
    LogCapture log(LogCapture::GeneralOnly);
    const struct {
        const char* stored; // nullptr: empty META_INF
        bool table;
        const char* answer;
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
    };
    for (const auto& c : cases) {
        const QString what =
            c.stored ? QString::fromLatin1(c.stored) : QString::fromLatin1(c.table ? "<leer>" : "<keine>");
        SCOPED_TRACE(what.toStdString());
        makeDatabase(dbPath(), c.stored ? Variant(QString::fromLatin1(c.stored)) : Variant::null(), c.table);
        dao::DatabasePtr db;
        EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), false), QString::fromLatin1(c.answer));
        EXPECT_EQ(static_cast<bool>(db), QLatin1String(c.answer) == QLatin1String("opened"));
        if (db) db->Close();
    }
    EXPECT_EQ(log.generalContaining(QStringLiteral("comDBMIsCorrectDBVersion() DB-Version")),
              QStringList({"comDBMIsCorrectDBVersion() DB-Version '3.0.0' > '2.2.0'",
                           "comDBMIsCorrectDBVersion() DB-Version '2.10.0' > '2.2.0'"}));
    EXPECT_EQ(
        log.generalContaining(QStringLiteral("Fehler in comDBMOpenDatabase('") + dbPath() + QStringLiteral("')"))
            .size(),
        2);
}

TEST(OpenDatabase, ReadsAtMostTenCharactersOfTheVersion) {
    makeDatabase(dbPath(), QStringLiteral("2.2.0.00001"));
    dao::DatabasePtr db = openTestDatabase(dbPath());
    EXPECT_EQ(comDBMReadDBVersion(db), QStringLiteral("2.2.0.0000"));
    db->Close();
    makeDatabase(dbPath(), Variant(), false);
    db = openTestDatabase(dbPath());
    EXPECT_EQ(comDBMReadDBVersion(db), QString());
    db->Close();
}

TEST(OpenDatabase, VersionNumbersCompareAsNumbers) {
    const struct {
        const char *a, *b;
        int result;
    } cases[] = {{"2.10.0", "2.2.0", 1}, {"2.2", "2.2.0", 0}, {"2.1.9", "2.2.0", -1}, {"", "2.2.0", -1},
                 {"???", "2.2.0", -1},   {"3", "2.99.99", 1}, {"02.2.0", "2.2.0", 0}, {"2.2.1", "2.2.0", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(compareVersionNumbers(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.result)
            << c.a << " vs " << c.b;
}

TEST(OpenDatabase, InteractiveAsksBeforeConvertingAndRefusesNewer) {
    makeDatabase(dbPath(), QStringLiteral("2.1.9"));
    for (const int answer : {7, 6}) {
        ScriptedAnswerer answers;
        answers.answer(answer);
        dao::DatabasePtr db;
        EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), true), answer == 6 ? "wrong version" : "error");
        EXPECT_FALSE(db);
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(
            answers.seen()[0].text,
            QStringLiteral("Die Datenbank im Verzeichnis '") + dataFolder() +
                QStringLiteral("' muss wegen der Programm-Aktualisierung in ein neues Format konvertiert "
                               "werden! Haben Sie Ihre Daten gesichert und wollen die Konvertierung jetzt "
                               "starten?"));
        EXPECT_EQ(answers.seen()[0].defaultAnswer, 7);
    }
    // Closed again: the file can be moved for the conversion.
    EXPECT_TRUE(QFile::rename(dbPath(), dbPath() + QStringLiteral(".x")));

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
    EXPECT_FALSE(QFile::exists(dbPath()));
    // A missing folder: the engine's text as information.
    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_EQ(comDBMOpenDatabase(db, dataFolder() + QStringLiteral("/weg/kivra.mdb"), true),
              QStringLiteral("missing"));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Information);
    EXPECT_FALSE(answers.seen()[0].text.isEmpty());
    EXPECT_FALSE(db);
    EXPECT_TRUE(log.generalContaining(QStringLiteral("Unerwarteter")).isEmpty());
}

TEST(OpenDatabase, FileLockedElsewhereIsTriedFourTimes) {
    LogCapture log(LogCapture::GeneralOnly);
    makeDatabase(dbPath(), QStringLiteral("2.2.0"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    dao::DatabasePtr db;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), true), QStringLiteral("exclusiv"));
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_FALSE(db);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const QStringList tries = log.generalContaining(QStringLiteral("comDBMOpenDatabase() - Unerwarteter "));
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
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919) % 251));
    writeFileBytes(dbPath(), junk);
    ScriptedAnswerer answers;
    answers.answer(1);
    dao::DatabasePtr db;
    EXPECT_EQ(comDBMOpenDatabase(db, dbPath(), false), QStringLiteral("error"));
    EXPECT_FALSE(db);
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(log.generalContaining(QStringLiteral("comDBMOpenDatabase() - Unerwarteter ")).size(), 4);
    EXPECT_EQ(fileBytes(dbPath()), junk);
}
