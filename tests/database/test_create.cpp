// Creating a database from a definition file, and the start's creation wrapper.

#include "DbTestSupport.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "database/comDBMCreate.h"
#include "database/comDBManagement.h"
#include "platform/dao/Dao.h"
#include "shell_ui/comProgressLogger.h"
#include "support/DbFixture.h"
#include "support/ForkedChild.h"
#include "support/OtherAccount.h"
#include "support/ScriptedAnswerer.h"
#include "support/StickMount.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kivra;
using namespace kivra::test;

// Two fixtures on the same base keep the layers apart. The tests of CreateDatabase mostly call
// comDBMInternalCreateDatabase directly; those of CreateWithProgress go through
// comDBMCreateWithProgress, which also makes the folder and sets an old file aside.
class CreateDatabase : public DatabaseTest {};
class CreateWithProgress : public DatabaseTest {};

namespace {

// Tables are built by TNr, the order of the source, not by name.
const char* smallSource = "table META_INF\n"
                          "    TAG text\n"
                          "    VALUE text\n"
                          "table ZETA\n"
                          "    KEY long indexed\n"
                          "    NAME text 20 indexed\n"
                          "    NOTE memo\n"
                          "    FLAG yesno default 0\n"
                          "    index FLAGNAME FLAG, NAME\n"
                          "table LEER\n"
                          "table ALPHA\n"
                          "    X text\n"
                          "rows ZETA\n"
                          "    KEY | NAME | NOTE\n"
                          "    1 | eins | \n"
                          "    2 | \"\" | lang\n";

QString dbPath() {
    return dataFolder() + QStringLiteral("/kivra.mdb");
}

// Opens the progress log with the heading that comDBMCreateWithProgress writes by itself. Tests
// that call comDBMInternalCreateDatabase directly need it first, as they read the lines that
// follow.
void startLog() {
    comProgressLoggerStart(QStringLiteral("Erzeuge Hauptdatenbank '") + dbPath() + QStringLiteral("':"),
                           QStringLiteral("Datenbank-Operationen"));
}

// The definition is itself a database file, so a test can bring it into a state that the text form
// does not offer. It is closed again before the creation reads it.
void changeDefinition(const QString& def, const QString& sql) {
    dao::DatabasePtr db = openTestDatabase(def);
    db->Execute(sql, dao::dbFailOnError);
    db->Close();
}

} // namespace

TEST_F(CreateDatabase, BuildsTablesInDefinitionOrderAndFillsThem) {
    LogCapture log(LogCapture::GeneralOnly);
    const QString def = writeDefinition(QString::fromLatin1(smallSource));
    startLog();
    ASSERT_TRUE(comDBMInternalCreateDatabase(def, dbPath()));
    const QStringList lines = progressLines();
    const qsizetype first = lines.indexOf(QStringLiteral("Erzeuge Tabellenstrukturen:"));
    ASSERT_GE(first, 0);
    // The number after 'ZETA' is the count of rows filled in. LEER appears among the announced
    // tables although it is not built, and an empty line ends each of the two sections.
    EXPECT_EQ(lines.mid(first),
              QStringList({"Erzeuge Tabellenstrukturen:", "Erzeuge Tabelle META_INF...",
                           "Erzeuge Tabelle ZETA...", "Erzeuge Tabelle LEER...", "Erzeuge Tabelle ALPHA...",
                           "", "Fülle Tabellen mit Standardwerten:", "Fülle Tabelle 'ZETA' ...2", ""}));
    dao::DatabasePtr db = openTestDatabase(dbPath(), true);
    // A table without columns is announced, not built.
    EXPECT_FALSE(tableNames(db).contains(QStringLiteral("LEER"), Qt::CaseInsensitive));
    // In the rows section an empty cell becomes Null, while a pair of quotes becomes an empty
    // text: row 1 has NOTE Null, row 2 has an empty NAME. FLAG is not among the listed columns and
    // takes its default 0, shown as Falsch.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT KEY, NAME, NOTE, FLAG FROM ZETA ORDER BY KEY")),
              QStringList({"1|eins|<Null>|Falsch", "2||lang|Falsch"}));
    // The definition has no rows for META_INF; the creation writes the VERSION row itself.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT * FROM META_INF")), QStringList{"VERSION|2.2.0"});
    const dao::TableDef zeta = db->TableDefs(QStringLiteral("ZETA"));
    EXPECT_EQ(zeta.Fields(QStringLiteral("NAME")).Size(), 20);
    EXPECT_EQ(zeta.Fields(QStringLiteral("NOTE")).DefaultValue(), QString());
    // The two columns marked as indexed, KEY and NAME, give one index each, and the index over
    // several columns comes after them.
    ASSERT_EQ(zeta.Indexes().size(), 3u);
    EXPECT_EQ(zeta.Indexes()[2].Name(), QStringLiteral("FLAGNAME"));
    EXPECT_EQ(zeta.Indexes()[2].fieldNames(), QStringList({"FLAG", "NAME"}));
    db->Close();
}

// A database made before the definition's index over several columns gets it on repair; a
// table without its columns and an index of the user's under its name are left alone.
TEST_F(CreateDatabase, TheRepairAddsMissingSeveralColumnIndexesOnly) {
    const QString def =
        writeDefinition(QString::fromLatin1(smallSource) +
                        QStringLiteral("table OTHER\n    A text\n    B text\n    index AB A, B\n"));
    startLog();
    ASSERT_TRUE(comDBMInternalCreateDatabase(def, dbPath()));
    dao::DatabasePtr db = openTestDatabase(dbPath());
    // Brings the database into the state to be repaired. ZETA only lacks its index and can get it
    // back; OTHER is rebuilt without column B, so the index over A and B cannot be made there.
    db->Execute(QStringLiteral("DROP INDEX [ZETA.FLAGNAME]"));
    db->Execute(QStringLiteral("DROP TABLE OTHER"));
    db->Execute(QStringLiteral("CREATE TABLE OTHER (A TEXT(50))"));
    // A definition file that does not exist is no failure for the repair: it returns true and
    // changes nothing, so ZETA still has its two single-column indexes.
    ASSERT_TRUE(comDBMAddDefinitionIndexes(def + QStringLiteral(".fehlt"), db));
    EXPECT_EQ(db->TableDefs(QStringLiteral("ZETA")).Indexes().size(), 2u);
    ASSERT_TRUE(comDBMAddDefinitionIndexes(def, db));
    // Lists each index as name and columns, because the name alone would not show whether an index
    // of the same name covers other columns.
    const auto indexes = [&](const char* table) {
        QStringList out;
        // This def is the table and hides the outer def, the path of the definition file, inside
        // the lambda.
        const dao::TableDef def = db->TableDefs(QLatin1String(table));
        for (const dao::Index& i : def.Indexes())
            out << i.Name() + QLatin1Char(':') + i.fieldNames().join(QLatin1Char(','));
        return out;
    };
    EXPECT_EQ(indexes("ZETA"), QStringList({"KEY:KEY", "NAME:NAME", "FLAGNAME:FLAG,NAME"}));
    EXPECT_TRUE(indexes("OTHER").isEmpty());

    db->Execute(QStringLiteral("DROP INDEX [ZETA.FLAGNAME]"));
    // In the file an index name carries its table's name in front, while Name() returns only the
    // part behind it. The repair goes by that name and does not compare columns, so this index
    // keeps NOTE and KEY instead of being replaced by FLAG and NAME.
    db->Execute(QStringLiteral("CREATE INDEX [ZETA.FLAGNAME] ON ZETA (NOTE, KEY)"));
    ASSERT_TRUE(comDBMAddDefinitionIndexes(def, db));
    EXPECT_EQ(indexes("ZETA"), QStringList({"KEY:KEY", "NAME:NAME", "FLAGNAME:NOTE,KEY"}));
    db->Close();
}

// Indexes over several columns stand in a table of their own in the definition, the single-column
// marks do not. A definition without that table must still build, and ZETA then has two indexes
// instead of three.
TEST_F(CreateDatabase, ADefinitionWithoutSeveralColumnIndexesBuildsTheMarkedOnes) {
    const QString def = writeDefinition(QString::fromLatin1(smallSource));
    changeDefinition(def, QStringLiteral("DROP TABLE Indexes"));
    startLog();
    ASSERT_TRUE(comDBMInternalCreateDatabase(def, dbPath()));
    dao::DatabasePtr db = openTestDatabase(dbPath(), true);
    const dao::TableDef zeta = db->TableDefs(QStringLiteral("ZETA"));
    ASSERT_EQ(zeta.Indexes().size(), 2u);
    EXPECT_EQ(zeta.Indexes()[1].fieldNames(), QStringList({"NAME"}));
    db->Close();
}

TEST_F(CreateDatabase, MissingDefinitionCreatesNoFile) {
    LogCapture log(LogCapture::GeneralOnly);
    const QString def = programFolder() + QStringLiteral("/fehlt.def");
    startLog();
    ScriptedAnswerer answers;
    // The answer has to be waiting before the call, because the message box opens inside it.
    answers.answer(1);
    EXPECT_FALSE(comDBMInternalCreateDatabase(def, dbPath()));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].text, QStringLiteral("Die Definitionsdatei '") + def +
                                          QStringLiteral("' fehlt! Die Aktion wird abgebrochen!"));
    // The same sentence must reach the user twice, in the box and in the progress log, so that it
    // can still be read there after the box is closed.
    EXPECT_TRUE(progressLines().contains(answers.seen()[0].text));
    // The definition is missed before a database file is made; an empty file left here would be
    // opened as an existing database by the next attempt.
    EXPECT_FALSE(QFile::exists(dbPath()));
    // The number in the old runtime's Str form, with its leading blank.
    EXPECT_EQ(
        log.generalContaining(QStringLiteral("comDBMInternalCreateDatabase() - Unerwarteter Fehler  3024 '"))
            .size(),
        1);
}

TEST_F(CreateDatabase, OnlyTablesNamedExactlyDefPlusANameAreFilled) {
    const QString def = writeDefinition(QString::fromLatin1(smallSource));
    // Only the prefix with no table name behind it: there is no table that its row could go into,
    // and it must not stop the creation.
    changeDefinition(def, QStringLiteral("CREATE TABLE [_def] (X TEXT)"));
    changeDefinition(def, QStringLiteral("INSERT INTO [_def] (X) VALUES ('nie')"));
    // Differs from the right name for ALPHA only in its capital letters. Its column X fits that
    // table, so a comparison that ignores case would put 'nie' into ALPHA and the test would see
    // it.
    changeDefinition(def, QStringLiteral("CREATE TABLE [_DEFALPHA] (X TEXT)"));
    changeDefinition(def, QStringLiteral("INSERT INTO [_DEFALPHA] (X) VALUES ('nie')"));
    startLog();
    ASSERT_TRUE(comDBMInternalCreateDatabase(def, dbPath()));
    dao::DatabasePtr db = openTestDatabase(dbPath(), true);
    EXPECT_TRUE(rowsOf(db, QStringLiteral("SELECT * FROM ALPHA")).isEmpty());
    db->Close();
    EXPECT_TRUE(
        progressLines().filter(QStringLiteral("Fülle Tabelle")).filter(QStringLiteral("ALPHA")).isEmpty());
}

TEST_F(CreateDatabase, FailuresOfTheBuilderEndInTheRuntimeErrorBox) {
    // tablesAfter shows how far the building came. NOTE belongs to ZETA, so a Null type there
    // leaves only META_INF. The X column belongs to ALPHA, so with a Null size ZETA is built
    // already; LEER is missing from the list because it has no columns.
    struct Case {
        const char* what;
        QString source;
        QString change; // on the definition file
        QString boxStart;
        QStringList tablesAfter;
    } cases[] = {
        {"no META_INF",
         QStringLiteral("table A\n    X text\ntable B\n    Y long\n"),
         QString(),
         QStringLiteral("Unerwarteter Laufzeitfehler Nr. "),
         {"A", "B"}},
        {"Null type",
         QString::fromLatin1(smallSource),
         QStringLiteral("UPDATE Columns SET Type = Null WHERE name = 'NOTE'"),
         QStringLiteral("Unerwarteter Laufzeitfehler Nr. 94 in comDBMCreateDBTablesForDefinition() - "
                        "\"Unzulässige Verwendung von Null\""),
         {"META_INF"}},
        {"Null size of a text",
         QString::fromLatin1(smallSource),
         QStringLiteral("UPDATE Columns SET [Size] = Null WHERE name = 'X'"),
         QStringLiteral("Unerwarteter Laufzeitfehler Nr. 94 in comDBMCreateDBTablesForDefinition()"),
         {"META_INF", "ZETA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the next case would open the file of the one before and fail on a table
        // that exists already, not on its own error.
        QFile::remove(dbPath());
        const QString def = writeDefinition(c.source);
        if (!c.change.isEmpty()) changeDefinition(def, c.change);
        startLog();
        ScriptedAnswerer answers;
        answers.answer(1);
        EXPECT_FALSE(comDBMInternalCreateDatabase(def, dbPath()));
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_TRUE(answers.seen()[0].text.startsWith(c.boxStart)) << answers.seen()[0].text.toStdString();
        EXPECT_TRUE(answers.seen()[0].text.contains(QStringLiteral("comDBMCreateDBTablesForDefinition()")));
        // Tables built before the error stay in the file.
        dao::DatabasePtr db = openTestDatabase(dbPath(), true);
        EXPECT_EQ(tableNames(db), c.tablesAfter);
        db->Close();
    }
}

// An existing database is built into rather than replaced, which works only as long as it holds
// none of the definition's tables: ALT and its row survive next to the new ones.
TEST_F(CreateDatabase, ExistingFileIsOpenedNotReplaced) {
    const QString def = writeDefinition(QString::fromLatin1(smallSource));
    {
        dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(dbPath());
        db->Execute(QStringLiteral("CREATE TABLE ALT (X TEXT)"), dao::dbFailOnError);
        db->Execute(QStringLiteral("INSERT INTO ALT (X) VALUES ('bleibt')"), dao::dbFailOnError);
        db->Close();
    }
    startLog();
    ASSERT_TRUE(comDBMInternalCreateDatabase(def, dbPath()));
    dao::DatabasePtr db = openTestDatabase(dbPath(), true);
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT X FROM ALT")), QStringList{"bleibt"});
    EXPECT_TRUE(tableNames(db).contains(QStringLiteral("ZETA")));
    db->Close();

    // Built a second time into the same file, the first table exists already.
    startLog();
    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_FALSE(comDBMInternalCreateDatabase(def, dbPath()));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen()[0].text.startsWith(QStringLiteral("Unerwarteter Laufzeitfehler Nr. ")));
}

TEST_F(CreateDatabase, GivesUpAfterFourAttempts) {
    LogCapture log(LogCapture::GeneralOnly);
    const QString def = writeDefinition(QString::fromLatin1(smallSource));
    // The folder does not exist, and comDBMInternalCreateDatabase does not make it, so every
    // attempt fails in the same way.
    const QString path = dataFolder() + QStringLiteral("/fehlt/kivra.mdb");
    startLog();
    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_FALSE(comDBMInternalCreateDatabase(def, path));
    const QStringList attempts =
        log.generalContaining(QStringLiteral("comDBMInternalCreateDatabase() - Unerwarteter "));
    // Four numbered lines, one for each attempt, and a fifth without a number for the final
    // failure. The loop index 0 to 3 matches the numbers 1 to 4.
    ASSERT_EQ(attempts.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(attempts[i].startsWith(
            QStringLiteral("comDBMInternalCreateDatabase() - Unerwarteter %1. Fehler  ").arg(i + 1)))
            << attempts[i].toStdString();
    EXPECT_TRUE(
        attempts[4].startsWith(QStringLiteral("comDBMInternalCreateDatabase() - Unerwarteter Fehler  ")));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen()[0].text.startsWith(
        QStringLiteral("Beim Erstellen der Datenbankdatei '") + path +
        QStringLiteral("' ist folgender Fehler aufgetreten: \r\nFehler '")));
    // The box text has two lines. section() returns what follows the first "Fehler '", which opens
    // the second line, so the progress log is expected to hold that second line alone.
    EXPECT_TRUE(progressLines().contains(QStringLiteral("Fehler '") +
                                         answers.seen()[0].text.section(QStringLiteral("Fehler '"), 1)));
}

// The creation also tidies the stored setting: 'ja' comes back as 'Ja', while 'Nein' stays as it
// is. Neither value keeps the database from being made.
TEST_F(CreateDatabase, Jet40PropertyIsKept) {
    const struct {
        const char* stored;
        const char* after;
    } cases[] = {{"", "Ja"}, {"ja", "Ja"}, {"Nein", "Nein"}};
    const QString def = writeDefinition(QString::fromLatin1(smallSource));
    for (const auto& c : cases) {
        // Each round needs a new file, since a second build into the same one fails on its first
        // table.
        QFile::remove(dbPath());
        setProperty(QStringLiteral("Jet40"), QString::fromLatin1(c.stored));
        startLog();
        EXPECT_TRUE(comDBMInternalCreateDatabase(def, dbPath())) << c.stored;
        EXPECT_EQ(
            GetSetting(QStringLiteral("Kivra"), QStringLiteral("Eigenschaften"), QStringLiteral("Jet40")),
            QString::fromLatin1(c.after))
            << c.stored;
    }
}

// Two folder levels are missing. The wrapper has to make both before it starts the creation, which
// on its own gives up when the folder is not there.
TEST_F(CreateWithProgress, MakesAMissingDataFolder) {
    const QString def = writeDefinition(QString::fromLatin1(smallSource));
    const QString path = dataFolder() + QStringLiteral("/neu/tief/kivra.mdb");
    ASSERT_TRUE(comDBMCreateWithProgress(QStringLiteral("Hauptdatenbank"), path, def));
    EXPECT_EQ(progressLines().value(0),
              QStringLiteral("Erzeuge Hauptdatenbank '") + path + QStringLiteral("':"));
    dao::DatabasePtr db = openTestDatabase(path, true);
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT VALUE FROM META_INF")), QStringList{"2.2.0"});
    db->Close();
}

// A stick or NTFS disk mounted without uid= shows every file as root's, 0777, the database and
// the journal the engine makes for each change among them. The first start makes the database
// there, a later start changes it, under every umask; another program reads the rows back. The
// user is account 1002 (a child process); without root or /dev/fuse the rows are skipped.
TEST_F(CreateDatabase, OnAMountThatShowsEveryFileAsRootsTheDatabaseIsMadeAndChanged) {
    test::StickMount stick(test::StickMount::ShownAsRoots);
    if (!stick.available()) GTEST_SKIP() << stick.skipReason().toStdString();
    // Every umask gets a folder of its own, named after its three octal digits (Kartei022,
    // Kartei002 and so on), so that each round makes a new database instead of opening the last
    // one.
    for (const mode_t mask : {022u, 002u, 007u, 077u}) {
        SCOPED_TRACE(QStringLiteral("umask %1").arg(mask, 3, 8, QChar('0')).toStdString());
        const QString path = stick.path() + QStringLiteral("/Kartei%1/kivra.mdb").arg(mask, 3, 8, QChar('0'));
        // As the user: the first start, then a later one that stores a row.
        const auto asUser = [&](bool first) {
            // The body runs in a child process, which is why the umask is set inside it and the
            // test's own stays unchanged. An error comes back as its description, because an
            // exception cannot cross from one process to another; an empty text means success.
            return test::saidAsGroupMember([&] {
                ::umask(mask);
                QString words;
                try {
                    // The engine's own steps, as the start's creation takes them: the database
                    // made, its tables built and filled (its window is not this process's).
                    dao::Workspace ws;
                    dao::DatabasePtr db;
                    if (first) {
                        QDir().mkpath(QFileInfo(path).path());
                        db = ws.CreateDatabase(path);
                        makeTable(db, "PERSONEN", {{"KEY", dao::dbLong}, {"NAME", dao::dbText, 50}}, {"KEY"});
                        db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME) VALUES (1, 'Anna')"),
                                    dao::dbFailOnError);
                    } else {
                        db = ws.OpenDatabase(path);
                        db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME) VALUES (2, 'Bernd')"),
                                    dao::dbFailOnError);
                        // Changing a row that is stored already matters as much as adding one,
                        // since it rewrites content from the first start.
                        db->Execute(QStringLiteral("UPDATE PERSONEN SET NAME = 'Anna Maria' WHERE KEY = 1"),
                                    dao::dbFailOnError);
                    }
                    db->Close();
                } catch (const dao::DaoError& e) {
                    words = e.description();
                }
                return words;
            });
        };
        // The order counts: the second call opens the file that the first one left behind and
        // changes the row with KEY 1 from it.
        EXPECT_EQ(asUser(true), QString());
        EXPECT_EQ(asUser(false), QString());
        QProcess reader;
        reader.start(QStringLiteral("sqlite3"),
                     {path, QStringLiteral("SELECT KEY, NAME FROM PERSONEN ORDER BY KEY")});
        // This also fails when the sqlite3 program cannot be started. Its output separates the
        // columns with a bar by default, which gives the expected lines their form.
        ASSERT_TRUE(reader.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()),
                  QStringLiteral("1|Anna Maria\n2|Bernd\n"));
        // A journal left beside the database would look to the next program that opens it like an
        // unfinished change to be undone.
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
    }
}

TEST_F(CreateWithProgress, KeepsAnUnusableFileAsideAndBringsItBackOnFailure) {
    // The length is given because the text contains zero bytes; without it the array would end
    // after the 15 characters of 'Standard Jet DB'. 28 bytes are the 27 characters and the closing
    // zero.
    const QByteArray foreign("Standard Jet DB\0\0\0 not ours", 28);
    writeFileBytes(dbPath(), foreign);
    writeFileBytes(dbPath() + QStringLiteral("-journal"), "journal");
    const QString def = writeDefinition(QString::fromLatin1(smallSource));
    ASSERT_TRUE(comDBMCreateWithProgress(QStringLiteral("Hauptdatenbank"), dbPath(), def));
    // The pattern ends in .mdb, so the journal set aside next to the backup does not add to the
    // count.
    const QStringList backups = filesIn(dataFolder(), QStringLiteral("backupNew_*_kivra.mdb"));
    ASSERT_EQ(backups.size(), 1);
    // The 14 digits are a time down to the second, four for the year and two each for month, day,
    // hour, minute and second.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^backupNew_\\d{14}_kivra\\.mdb$")).match(backups[0]).hasMatch());
    const QString backup = dataFolder() + QLatin1Char('/') + backups[0];
    EXPECT_EQ(fileBytes(backup), foreign);
    // The journal has to move with its database and take on the backup's name, or the new database
    // would find a foreign journal beside it.
    EXPECT_EQ(fileBytes(backup + QStringLiteral("-journal")), QByteArray("journal"));
    EXPECT_TRUE(progressLines().contains(QStringLiteral("Sichere bestehende Datenbank '") + dbPath() +
                                         QStringLiteral("' nach '") + backup + QStringLiteral("':")));
    dao::DatabasePtr db = openTestDatabase(dbPath(), true);
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT VALUE FROM META_INF")), QStringList{"2.2.0"});
    db->Close();

    // A creation that fails puts the old file back and leaves no backup.
    QFile::remove(backup);
    QFile::remove(backup + QStringLiteral("-journal"));
    QFile::remove(dbPath());
    writeFileBytes(dbPath(), foreign);
    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_FALSE(comDBMCreateWithProgress(QStringLiteral("Hauptdatenbank"), dbPath(),
                                          programFolder() + QStringLiteral("/fehlt.def")));
    EXPECT_EQ(fileBytes(dbPath()), foreign);
    // The wider pattern also catches a journal that was set aside and not brought back.
    EXPECT_TRUE(filesIn(dataFolder(), QStringLiteral("backupNew_*")).isEmpty());
}

TEST_F(CreateWithProgress, AFolderThatCannotTakeTheFileIsNamedBeforeAnythingIsWritten) {
    const QString def = writeDefinition(QString::fromLatin1(smallSource));
    const QString locked = dataFolder() + QStringLiteral("/gesperrt");
    QDir().mkpath(locked);
    // The owner may list and enter the folder but not write to it, so it exists and still cannot
    // take a new file.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // A file where the folder must go.
    writeFileBytes(dataFolder() + QStringLiteral("/Datei"), "kein Ordner");
    const struct {
        QString folder;
        QString why;
    } cases[] = {
        {locked,
         QStringLiteral("In den Ordner '") + locked + QStringLiteral("' darf nicht geschrieben werden.")},
        {dataFolder() + QStringLiteral("/Datei/Daten"),
         QStringLiteral("Der Ordner '") + dataFolder() +
             QStringLiteral("/Datei/Daten' ist nicht vorhanden.")},
    };
    // File rights do not bind root, who could write into the locked folder and make the first case
    // succeed. The test therefore runs only where the rights really hold.
    RightsEnforced rights;
    if (!rights.enforced()) GTEST_SKIP() << "file rights cannot be enforced here";
    for (const auto& c : cases) {
        const QString path = c.folder + QStringLiteral("/kivra.mdb");
        ScriptedAnswerer answers;
        answers.answer(1);
        EXPECT_FALSE(comDBMCreateWithProgress(QStringLiteral("Hauptdatenbank"), path, def));
        // Exactly one box, with the reason already in it: the folder is examined first, so no
        // creation attempt adds an error of its own. In the second case the path leads through a
        // plain file, and the folder is reported as not present.
        EXPECT_EQ(answers.texts(), QStringList({QStringLiteral("Die Datenbank '") + path +
                                                QStringLiteral("' kann nicht erstellt werden: ") + c.why}));
        EXPECT_TRUE(progressLines().contains(answers.texts().value(0)));
        EXPECT_FALSE(QFile::exists(path));
    }
}

// A database another program left in write-ahead mode, its last commits still in its "-wal", goes
// aside together with that log (and its index): the file kept aside reads whole with its last rows,
// and no log of the old database stays beside the new one.
TEST_F(CreateWithProgress, AnUnusableFileGoesAsideWithItsWriteAheadLog) {
    const QByteArray path = QFile::encodeName(dbPath());
    // The writer has to be a separate process that ends without closing its connection. SQLite
    // folds the log into the database and deletes it when the last connection closes properly, and
    // then there would be nothing left to set aside.
    const pid_t child = test::forkChild();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another program that dies after its commits: its log stays, nothing checkpointed.
        sqlite3* other = nullptr;
        // The child leaves through _exit, so it neither runs on into the rest of the test nor
        // cleans up objects it shares with the parent. Codes 1 and 2 tell a failed open from a
        // failed statement.
        if (sqlite3_open(path.constData(), &other) != SQLITE_OK) ::_exit(1);
        const int rc = sqlite3_exec(other,
                                    "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                    "CREATE TABLE FREMD (A TEXT); INSERT INTO FREMD VALUES ('zuletzt');",
                                    nullptr, nullptr, nullptr);
        ::_exit(rc == SQLITE_OK ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Makes sure of the starting state: without the log the rest of the test would pass and prove
    // nothing about it.
    ASSERT_TRUE(QFile::exists(dbPath() + QStringLiteral("-wal")));

    const QString def = writeDefinition(QString::fromLatin1(smallSource));
    ASSERT_TRUE(comDBMCreateWithProgress(QStringLiteral("Hauptdatenbank"), dbPath(), def));
    const QStringList backups = filesIn(dataFolder(), QStringLiteral("backupNew_*_kivra.mdb"));
    ASSERT_EQ(backups.size(), 1);
    const QString backup = dataFolder() + QLatin1Char('/') + backups[0];
    // SQLite looks for the log under the database's own name with -wal behind it, so the log must
    // be renamed together with the file. This is checked before the backup is opened, because
    // closing that connection may remove the log.
    EXPECT_TRUE(QFile::exists(backup + QStringLiteral("-wal")));
    sqlite3* kept = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(backup).constData(), &kept), SQLITE_OK);
    QStringList rows;
    // The callback collects the first column of every row from both statements, so the result of
    // the integrity check comes first and the stored text second. Returning 0 lets the query go
    // on; any other value would stop it.
    sqlite3_exec(
        kept, "PRAGMA integrity_check; SELECT A FROM FREMD;",
        [](void* out, int, char** values, char**) {
            static_cast<QStringList*>(out)->append(QString::fromUtf8(values[0] ? values[0] : "NULL"));
            return 0;
        },
        &rows, nullptr);
    sqlite3_close(kept);
    // The row was never carried over into the database file, so 'zuletzt' can appear only if the
    // log was kept and read with it.
    EXPECT_EQ(rows, QStringList({QStringLiteral("ok"), QStringLiteral("zuletzt")}));
    dao::DatabasePtr db = openTestDatabase(dbPath(), true);
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT VALUE FROM META_INF")), QStringList{"2.2.0"});
    db->Close();
}

// Names under which the old file would be set aside, taken beforehand (by another account, or a
// journal's name of one): the old file goes aside under the next free second's name; with every
// name of the minute taken the command says which name stands in the way and whose it is.
TEST_F(CreateWithProgress, TakenNamesForTheSetAsideFileNeitherStopItNorAreTouched) {
    const QByteArray foreign("Standard Jet DB\0\0\0 not ours", 28);
    const QString def = writeDefinition(QString::fromLatin1(smallSource));
    // With 12 the names from one second before now to 11 seconds after it are taken, 13 in all,
    // and a later second is still free. With 75 they reach 74 seconds ahead, more than the minute
    // in which the command looks for a name.
    const struct {
        int seconds; // names taken from a second before now on
        bool created;
    } rows[] = {{12, true}, {75, false}};
    for (const auto& row : rows) {
        // Removes the planted files and backups of the round before, which would otherwise be
        // counted again.
        for (const QString& name : filesIn(dataFolder(), QStringLiteral("*")))
            QFile::remove(dataFolder() + QLatin1Char('/') + name);
        writeFileBytes(dbPath(), foreign);
        const QDateTime now = QDateTime::currentDateTime();
        QStringList planted;
        for (int s = -1; s < row.seconds; ++s) {
            const QString taken = comDBMBackupPath(dbPath(), QStringLiteral("backupNew_"),
                                                   now.addSecs(s).toString(QStringLiteral("yyyyMMddHHmmss")));
            // Odd seconds, -1 among them, take the database name itself; even ones take only the
            // journal name that belongs to it. Both must make that second unusable, or the old
            // file would end up beside a journal that is not its own.
            planted.append(s % 2 ? taken : taken + QStringLiteral("-journal"));
            writeFileBytes(planted.last(), "fremd");
        }
        ScriptedAnswerer answers;
        if (!row.created) answers.answer(1);
        EXPECT_EQ(comDBMCreateWithProgress(QStringLiteral("Hauptdatenbank"), dbPath(), def), row.created);
        // Holds for both rounds: whether or not a free name is found, no planted file may be
        // overwritten or removed.
        for (const QString& path : std::as_const(planted))
            EXPECT_EQ(fileBytes(path), QByteArray("fremd")) << path.toStdString();
        const QStringList kept = filesIn(dataFolder(), QStringLiteral("backupNew_*_kivra.mdb"));
        if (row.created) {
            QStringList unplanted;
            // The planted files with a database name match the pattern too. Once they are left
            // out, one name must remain, the backup that the command made, with the old content in
            // it.
            for (const QString& name : kept)
                if (!planted.contains(dataFolder() + QLatin1Char('/') + name)) unplanted.append(name);
            ASSERT_EQ(unplanted.size(), 1);
            EXPECT_EQ(fileBytes(dataFolder() + QLatin1Char('/') + unplanted[0]), foreign);
        } else {
            // When no name is free the old file must not have moved, and no new database may stand
            // in its place.
            EXPECT_EQ(fileBytes(dbPath()), foreign);
            const QString said = progressLines().join(QLatin1Char('\n'));
            EXPECT_TRUE(said.contains(QStringLiteral("Alle Namen für die Sicherungskopie sind belegt ('") +
                                      dataFolder() + QStringLiteral("/backupNew_")))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("' gehört dem Konto "))) << said.toStdString();
        }
    }
}
