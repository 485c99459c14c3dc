// Converting an older database of ours.

#include "DbTestSupport.h"
#include "database/comDBMConvert.h"
#include "database/comDBMCreate.h"
#include "database/comDBManagement.h"
#include "platform/dao/Dao.h"
#include "shell_ui/comProgressLogger.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

// Adds nothing to DatabaseTest; it gives these tests their own suite name while keeping the
// closing of the progress log before and after each one.
class ConvertDatabase : public DatabaseTest {};

namespace {

// The old database is built here and the converted one takes its place under the same path, so
// tests read the file's bytes before converting if they want to compare later.
QString dbPath() {
    return dataFolder() + QStringLiteral("/kivra.mdb");
}

// The schema of an older release: fewer tables and columns, dates of birth still as text.
const char* oldSource =
    "table META_INF\n    TAG text\n    VALUE text\n"
    "table NUMMERN\n    KEYNAME text indexed\n    KeyValue long\n"
    "table PERSONEN\n    KEY long indexed\n    SUCHCODE text indexed\n    NAME text indexed\n"
    "    VORNAME text\n    GEBURTSTAG text\n    VKEY long\n    MKEY long\n"
    "table FILTER\n    FIKEY long indexed\n    TABLENAME text\n    AUSWAHL text\n    WHERE memo\n"
    "table ANREDE\n    AKZ long indexed\n    ANREDE text\n"
    "rows NUMMERN\n    KEYNAME | KeyValue\n    KEY | 5\n    FIKEY | 1000\n";

// Builds the database at path from a source, then gives it the version (Null: no row).
void makeOldDatabase(const QString& path, const QString& source, const Variant& version,
                     const QStringList& inserts) {
    comProgressLoggerStart(QStringLiteral("Vorbereitung"), QString());
    // The source goes to alt.def, not to the default test.def: tests write their conversion
    // definition first, and the same name would overwrite it here. A failing ASSERT leaves just
    // this helper, not the test that called it.
    ASSERT_TRUE(comDBMInternalCreateDatabase(writeDefinition(source, QStringLiteral("alt.def")), path));
    dao::DatabasePtr db = openTestDatabase(path);
    // UPDATE changes rows that exist and adds none, so a given version relies on the creation
    // having put a row into META_INF. Deleting that row produces a database that states no version
    // at all.
    if (version.isNull())
        db->Execute(QStringLiteral("DELETE FROM META_INF"), dao::dbFailOnError);
    else
        db->Execute(QStringLiteral("UPDATE META_INF SET [VALUE] = ?"), {version}, dao::dbFailOnError);
    for (const QString& sql : inserts)
        db->Execute(sql, dao::dbFailOnError);
    // The handle is closed before the caller reads the file's bytes or has the file converted and
    // replaced.
    db->Close();
}

// The steps are appended as text, so UpdateDefinition must remain the last section and each step
// must bring its own indentation and line end. The row 'aus-def' in table A marks data that comes
// from the definition, as against 'alt', which tests insert into the old database.
QString stepsSource(const QString& steps) {
    return QStringLiteral(
               "table META_INF\n    TAG text\n    VALUE text\n"
               "table A\n    X text indexed\n"
               "table B\n    X text\n"
               "rows A\n    X\n    aus-def\n"
               "rows UpdateDefinition\n"
               "    Version | Sort | targettable | SourceSQL | OldDBAsSource | checkForUniqueColumn\n") +
           steps;
}

// The same tables as in stepsSource but without rows, so A and B of the old database hold just
// what a test inserts.
const char* abSource =
    "table META_INF\n    TAG text\n    VALUE text\ntable A\n    X text indexed\ntable B\n    X text\n";

} // namespace

TEST_F(ConvertDatabase, OlderDatabaseIsCarriedOverWithBackupAndCounters) {
    LogCapture log(LogCapture::GeneralOnly);
    // The rows cover a date of birth kept as text, missing values, quotes inside a filter text and
    // a salutation that differs from the delivered one. NUMMERN starts with KEY at 5 although
    // PERSONEN holds key 7; the expected 7 at the end shows that the counter is worked out from
    // the data and not just copied.
    makeOldDatabase(
        dbPath(), QString::fromLatin1(oldSource), QStringLiteral("2.1.9"),
        {"INSERT INTO PERSONEN (KEY, SUCHCODE, NAME, VORNAME, GEBURTSTAG) VALUES "
         "(3, 'MEIER', 'Meier', 'Anna', '12.03.2005')",
         "INSERT INTO PERSONEN (KEY, SUCHCODE, NAME, VKEY) VALUES (7, 'MEIER', 'Meier', 3)",
         "INSERT INTO FILTER (FIKEY, TABLENAME, AUSWAHL, [WHERE]) VALUES (1000, 'PERSONEN', 'Meiers', "
         "'NAME = ''Meier''')",
         "INSERT INTO ANREDE (AKZ, ANREDE) VALUES (1, 'Herr Dr.')"});
    // Taken before the conversion, because afterwards these bytes should be found in the backup
    // and no longer under the old path.
    const QByteArray old = fileBytes(dbPath());
    ASSERT_TRUE(comDBMConvertWithProgress(QStringLiteral("Hauptdatenbank"), dbPath(), deliveredDefinition()));

    const QStringList backups = filesIn(dataFolder(), QStringLiteral("backupUpdate_*"));
    // Must be an ASSERT, since the checks below index the first entry, which an empty list does
    // not have.
    ASSERT_EQ(backups.size(), 1);
    // The name is built from a fixed prefix, fourteen digits and the old file name, so the backup
    // still shows which database it belongs to.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^backupUpdate_\\d{14}_kivra\\.mdb$"))
                    .match(backups[0])
                    .hasMatch());
    EXPECT_EQ(fileBytes(dataFolder() + QLatin1Char('/') + backups[0]), old);

    const QStringList lines = progressLines();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Konvertiere Hauptdatenbank '") + dbPath() + QStringLiteral("':")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Sichere bestehende Datenbank '") + dbPath() +
                               QStringLiteral("' nach '") + dataFolder() + QLatin1Char('/') + backups[0] +
                               QStringLiteral("':")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Konvertiere Daten:")));
    // The number after the dots is the count of rows carried over, here the two persons inserted
    // above.
    EXPECT_TRUE(lines.contains(QStringLiteral("Konvertiere Daten für Tabelle PERSONEN...2")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Aktualisiere Schlüssel für Tabelle PERSONEN...")));
    // Tables the old database lacks are passed over with a log line.
    EXPECT_FALSE(log.generalContaining(QStringLiteral("comDBMUpdateNewDBWithDef() - Unerwarteter Fehler  "))
                     .isEmpty());
    // A missing table is logged but must not count as a failed copy, so no copy error may appear
    // beside the line checked above.
    EXPECT_TRUE(log.generalContaining(QStringLiteral("comDBMCopyRecord() Fehler")).isEmpty());

    dao::DatabasePtr db = openTestDatabase(dbPath(), true);
    // The old file said 2.1.9. The new version shows that META_INF was not simply carried over
    // from it.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT VALUE FROM META_INF")), QStringList{"2.2.0"});
    // The birthday inserted as text reads the same after the move, and person 7 still points to
    // person 3 through VKEY. Columns without a value arrive as Null, not as empty text.
    EXPECT_EQ(
        rowsOf(db, QStringLiteral("SELECT KEY, NAME, VORNAME, GEBURTSTAG, VKEY FROM PERSONEN ORDER BY KEY")),
        QStringList({"3|Meier|Anna|12.03.2005|<Null>", "7|Meier|<Null>|<Null>|3"}));
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT AUSWAHL, [WHERE] FROM FILTER")),
              QStringList{"Meiers|NAME = 'Meier'"});
    // Delivered salutations the old file lacks are added; its own are kept.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT AKZ, ANREDE FROM ANREDE ORDER BY AKZ")).value(0),
              "1|Herr Dr.");
    // One row was in the old file and four are expected, so three delivered salutations came in
    // and the delivered one with AKZ 1 did not appear a second time.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT AKZ FROM ANREDE")).size(), 4);
    // Fixed choices come from the definition.
    EXPECT_EQ(
        rowsOf(db, QStringLiteral("SELECT KEY FROM COMBOBOXSRC WHERE CATEGORY='Startfenster' ORDER BY SORT")),
        QStringList({"0", "1", "2", "3"}));
    // Counters follow the keys in use; those of the stored definitions never fall below 999.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT KEYNAME, KeyValue FROM NUMMERN ORDER BY KEYNAME")),
              QStringList({"BAKKEY|0", "DKEY|0", "FIKEY|1000", "JOBKEY|0", "KEY|7", "LSTKEY|999",
                           "PRINTDEF|0", "REPKEY|999"}));
    db->Close();
}

// The definition knows steps for 2.1.9 alone while the database says 1.5.0. The conversion has to
// stop with a message, return false and leave neither a changed file nor a backup behind.
TEST_F(ConvertDatabase, UnsupportedVersionLeavesTheOldFileAlone) {
    const QString def = writeDefinition(stepsSource(QStringLiteral("    2.1.9 | 1 | A | A | Ja | \n")));
    makeOldDatabase(dbPath(), QString::fromLatin1(abSource), QStringLiteral("1.5.0"), {});
    const QByteArray old = fileBytes(dbPath());
    ScriptedAnswerer answers;
    // Queues the reply to the one message expected, so that the test runs without a user.
    answers.answer(1);
    EXPECT_FALSE(comDBMConvertWithProgress(QStringLiteral("Hauptdatenbank"), dbPath(), def));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].text,
              QStringLiteral("Für DB-Version '1.5.0' wurden keine Updatedefinitionen gefunden! "
                             "Diese Version ist offensichtlich nicht unterstützt!"));
    EXPECT_EQ(fileBytes(dbPath()), old);
    EXPECT_TRUE(filesIn(dataFolder(), QStringLiteral("backupUpdate_*")).isEmpty());
}

// The definition has one step for exactly 2.1.9 and four for 2.x. Table B tells which set ran,
// because it is filled by a 2.x step alone: it stays empty for 2.1.9 and receives both rows of A
// when the version is missing.
TEST_F(ConvertDatabase, OwnStepsOfAVersionReplaceTheGeneralOnes) {
    const QString def =
        writeDefinition(stepsSource(QStringLiteral("    2.1.9 | 1 | A | A | Ja | \n"
                                                   "    2.x | 1 | UserExit: egal | nichts | | \n"
                                                   "    2.x | 2 | B | A | Ja | \n"
                                                   "    2.x | 3 | A | A | Ja | \n"
                                                   "    2.x | 4 | A | _defA | Nein | X\n")));
    const struct {
        Variant version;
        const char* b;
    } cases[] = {
        {QStringLiteral("2.1.9"), ""},
        // No version row: the empty version has no steps of its own.
        {Variant::null(), "alt|aus-def"},
    };
    for (const auto& c : cases) {
        // The rounds share one data folder, so the database and backup of the previous round are
        // removed before the next is built.
        for (const QString& f : filesIn(dataFolder(), QStringLiteral("*")))
            QFile::remove(dataFolder() + '/' + f);
        // The old A already holds 'aus-def', the value the definition delivers too. In the 2.x
        // round, step 3 copies both old rows and step 4 offers 'aus-def' again from _defA;
        // checking column X keeps it from being stored twice.
        makeOldDatabase(dbPath(), QString::fromLatin1(abSource), c.version,
                        {"INSERT INTO A (X) VALUES ('alt')", "INSERT INTO A (X) VALUES ('aus-def')"});
        ASSERT_TRUE(comDBMConvertWithProgress(QStringLiteral("Hauptdatenbank"), dbPath(), def));
        dao::DatabasePtr db = openTestDatabase(dbPath(), true);
        // The delivered row the old file holds already is skipped by the unique column.
        EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT X FROM A ORDER BY X")).join('|'),
                  QStringLiteral("alt|aus-def"));
        EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT X FROM B ORDER BY X")).join('|'), QLatin1String(c.b));
        db->Close();
    }
    // The UserExit step must pass without leaving its name in the progress log.
    EXPECT_TRUE(progressLines().filter(QStringLiteral("egal")).isEmpty());
}

// Whichever step fails, the outcome must be the same: one message, false as result, the old file
// back byte for byte and no backup left. The case with two steps puts a harmless one first, so it
// shows that the whole conversion is undone and not just the step that failed.
TEST_F(ConvertDatabase, StepErrorsRestoreTheOldFile) {
    const struct {
        const char* what;
        const char* steps;
    } cases[] = {
        {"attach", "    2.x | 1 | Update: A | \"ATTACH DATABASE 'x.db' AS x\" | | \n"},
        {"ddl", "    2.x | 1 | Update: A | \"DROP TABLE A\" | | \n"},
        {"pragma", "    2.x | 1 | Update: A | \"PRAGMA journal_mode = OFF\" | | \n"},
        {"two statements", "    2.x | 1 | Update: A | \"DELETE FROM A; DROP TABLE B\" | | \n"},
        {"bad statement after another step", "    2.x | 1 | UpdateTermine | A | | \n    2.x | 2 | Update: A "
                                             "| \"UPDATE NIRGENDS SET X = 1\" | | \n"},
        // Prefixes are exact: in small letters it names a target table that does not exist (the
        // source reader refuses such a step, so it is put into the file directly).
        {"small letters", ""},
    };
    for (const auto& c : cases) {
        // Adds the name of the case to failure messages, which would otherwise look alike for all
        // rounds.
        SCOPED_TRACE(c.what);
        for (const QString& f : filesIn(dataFolder(), QStringLiteral("*")))
            QFile::remove(dataFolder() + '/' + f);
        const QString def = writeDefinition(stepsSource(QString::fromLatin1(c.steps)));
        if (!*c.steps) {
            // A definition file is itself a database, so it can be opened and changed with SQL
            // like any other. It is closed again before the conversion reads it.
            dao::DatabasePtr d = openTestDatabase(def);
            d->Execute(QStringLiteral("INSERT INTO UpdateDefinition (Version, Sort, targettable, SourceSQL, "
                                      "OldDBAsSource) VALUES ('2.x', 1, 'update: A', 'A', True)"),
                       dao::dbFailOnError);
            d->Close();
        }
        makeOldDatabase(dbPath(), QString::fromLatin1(abSource), QStringLiteral("2.1.0"),
                        {"INSERT INTO A (X) VALUES ('alt')"});
        const QByteArray old = fileBytes(dbPath());
        // Created anew in each round, so the count of messages below covers this case alone.
        ScriptedAnswerer answers;
        answers.answer(1);
        EXPECT_FALSE(comDBMConvertWithProgress(QStringLiteral("Hauptdatenbank"), dbPath(), def));
        ASSERT_EQ(answers.seen().size(), 1);
        // Just the beginning is compared, since the text after it depends on the error of the
        // case.
        EXPECT_TRUE(answers.seen()[0].text.startsWith(
            QStringLiteral("Allgemeiner Fehler beim Aktualisieren der Datenbanken: \r\nFehler '")))
            << answers.seen()[0].text.toStdString();
        EXPECT_EQ(fileBytes(dbPath()), old);
        EXPECT_TRUE(filesIn(dataFolder(), QStringLiteral("backupUpdate_*")).isEmpty());
        EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("/x.db")));
    }
}

// One conversion runs ten steps in the order of Sort, and later steps build on earlier ones:
// salutations must be in ANREDE before UpdateAnrede looks them up, and rows must be copied before
// Update, SetKey or UpdateTermine can change them.
TEST_F(ConvertDatabase, StepKindsDoTheirWork) {
    LogCapture log(LogCapture::GeneralOnly);
    const QString source =
        QStringLiteral("table META_INF\n    TAG text\n    VALUE text\n"
                       "table NUMMERN\n    KEYNAME text indexed\n    KeyValue long\n"
                       "table ANREDE\n    AKZ long indexed\n    ANREDE text\n"
                       "table BRIEFE\n    NR long\n    akz long\n    anrede text\n"
                       "table A\n    X text indexed\n"
                       "table TERMINE\n    Termin date\n    Ersttermin date\n    endtermin date\n"
                       "    uhrzeit text\n    enduhrzeit text\n"
                       "rows ANREDE\n    AKZ | ANREDE\n    1 | Herr\n    2 | \"Frau's\"\n"
                       "rows UpdateDefinition\n"
                       "    Version | Sort | targettable | SourceSQL | OldDBAsSource | checkForUniqueColumn\n"
                       "    2.x | 1 | ANREDE | _defANREDE | Nein | \n"
                       "    2.x | 2 | BRIEFE | BRIEFE | Ja | \n"
                       "    2.x | 3 | UpdateAnrede | BRIEFE | | \n"
                       "    2.x | 4 | A | A | Ja | \n"
                       "    2.x | 5 | Update: A | \"DELETE FROM A WHERE X = 'weg'\" | | \n"
                       "    2.x | 6 | SetKey: NR | BRIEFE | | \n"
                       // A copy step's source may only read; this one is passed over.
                       "    2.x | 7 | A | \"DELETE FROM A\" | Ja | \n"
                       "    2.x | 8 | TERMINE | TERMINE | Ja | \n"
                       "    2.x | 9 | UpdateTermine | TERMINE | | \n"
                       // A table without the fields is walked all the same.
                       "    2.x | 10 | UpdateTermine | A | | \n");
    const QString def = writeDefinition(source);
    // The old database has neither ANREDE nor NUMMERN. The salutations can therefore come from the
    // definition alone, and the counter for NR has to be created by the SetKey step.
    makeOldDatabase(dbPath(),
                    QStringLiteral("table META_INF\n    TAG text\n    VALUE text\n"
                                   "table BRIEFE\n    NR long\n    akz long\n    anrede text\n"
                                   "table A\n    X text indexed\n"
                                   "table TERMINE\n    Termin date\n    Ersttermin date\n    endtermin date\n"
                                   "    uhrzeit text\n    enduhrzeit text\n"),
                    QStringLiteral("2.0.0"),
                    {"INSERT INTO BRIEFE (NR, akz, anrede) VALUES (40, 2, Null)",
                     "INSERT INTO BRIEFE (NR, akz, anrede) VALUES (50, 1, 'Lieber')",
                     "INSERT INTO BRIEFE (NR, akz, anrede) VALUES (60, 9, '')",
                     "INSERT INTO A (X) VALUES ('weg')", "INSERT INTO A (X) VALUES ('bleibt')",
                     "INSERT INTO TERMINE (Termin, uhrzeit) VALUES (#2/1/2003#, '10:00')",
                     "INSERT INTO TERMINE (Termin, Ersttermin, uhrzeit, enduhrzeit) VALUES (#2/1/2003#, "
                     "#5/5/2005#, '10:00', '11:00')"});
    ASSERT_TRUE(comDBMConvertWithProgress(QStringLiteral("Hauptdatenbank"), dbPath(), def));
    dao::DatabasePtr db = openTestDatabase(dbPath(), true);
    // SetKey numbers the letters afresh, so 40, 50 and 60 become 1, 2 and 3. UpdateAnrede fills
    // the Null of the first from AKZ 2, whose apostrophe must survive, keeps 'Lieber' in the
    // second, and leaves the third empty because there is no salutation 9.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT NR, akz, anrede FROM BRIEFE")),
              QStringList({"1|2|Frau's", "2|1|Lieber", "3|9|"}));
    // The counter ends at the last number given out, 3 for three letters.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT KEYNAME, KeyValue FROM NUMMERN")), QStringList{"NR|3"});
    // Step 4 brings 'weg' and 'bleibt', and step 5 deletes 'weg'. That 'bleibt' is still there
    // shows that the DELETE in step 7 was not carried out.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT X FROM A")), QStringList{"bleibt"});
    // Date literals in the SQL put the month first, so #2/1/2003# is the first of February.
    // Missing fields are filled from Termin and uhrzeit. In the second row Ersttermin and
    // enduhrzeit were set and stay as they are, and just endtermin is filled.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT Ersttermin, endtermin, enduhrzeit FROM TERMINE")),
              QStringList({"01.02.2003|01.02.2003|10:00", "05.05.2005|01.02.2003|11:00"}));
    db->Close();
    const QStringList lines = progressLines();
    // The count of this step is shown at most every half second and not forced at its end.
    EXPECT_EQ(lines.filter(QStringLiteral("Aktualisiere Anreden für Tabelle BRIEFE...")).size(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Aktualisiere Daten für Tabelle A...")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Aktualisiere Schlüssel für Tabelle BRIEFE...")));
    // Steps 4 and 7 both target A, yet one line is expected, as the refused step must not announce
    // a copy. The dots directly after the A keep lines about ANREDE out of the count.
    EXPECT_EQ(lines.filter(QStringLiteral("Konvertiere Daten für Tabelle A...")).size(), 1);
    // One line each for steps 9 and 10; the second names table A, which has none of the date
    // fields.
    EXPECT_EQ(lines.filter(QStringLiteral("Aktualisiere Termine... (Tabelle ")).size(), 2);
}

TEST_F(ConvertDatabase, AFailedRestoreNamesWhereTheOldFileLies) {
    writeFileBytes(dbPath(), "neu");
    // The folder "weg" is never created, so the backup cannot be brought back and the restore is
    // bound to fail.
    const QString backup = dataFolder() + QStringLiteral("/weg/backupUpdate_20240101000000_kivra.mdb");
    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_FALSE(restoreDatabaseFile(dbPath(), backup));
    ASSERT_EQ(answers.seen().size(), 1);
    // The message must give the full path of the backup, as that is where the user is told to look
    // for the old data.
    EXPECT_TRUE(
        answers.seen()[0].text.contains(QStringLiteral("liegt jetzt unter '") + backup + QLatin1Char('\'')));
    // The new file is gone all the same: it must not pass for the old one.
    EXPECT_FALSE(QFile::exists(dbPath()));
}

TEST_F(ConvertDatabase, PathWithoutFolderKeepsTheBackupInTheCurrentFolder) {
    const QString def = writeDefinition(stepsSource(QStringLiteral("    2.x | 1 | A | A | Ja | \n")));
    makeOldDatabase(dbPath(), QString::fromLatin1(abSource), QStringLiteral("2.1.0"), {});
    // A bare file name is resolved against the current folder, so this has to be the folder in
    // which makeOldDatabase has just put the file.
    QDir::setCurrent(dataFolder());
    ASSERT_TRUE(
        comDBMConvertWithProgress(QStringLiteral("Hauptdatenbank"), QStringLiteral("kivra.mdb"), def));
    EXPECT_EQ(filesIn(dataFolder(), QStringLiteral("backupUpdate_*_kivra.mdb")).size(), 1);
    // The quote stands directly before the backup's name, which shows that no folder or stray
    // slash was put in front of it.
    EXPECT_TRUE(progressLines().filter(QStringLiteral("nach 'backupUpdate_")).size() == 1);
}

TEST_F(ConvertDatabase, DeliveredStepsCarryEveryTableOfOurSchema) {
    LogCapture log(LogCapture::GeneralOnly);
    // The old database is built from the delivered source itself, so old and new have the same
    // tables. A table that the delivered steps forget would then show up as rows missing after the
    // conversion.
    makeOldDatabase(
        dbPath(), deliveredSourceText(), QStringLiteral("2.1.9"),
        {"INSERT INTO PERSONEN (KEY, SUCHCODE, NAME, KIVRAUM, GEBURTSTAG, MEMO) VALUES (12, 'A', 'A', "
         "True, #3/12/2005#, 'lang')",
         "INSERT INTO DOKUMENTE (DKEY, KEY, FILENAME) VALUES (4, 12, 'brief.odt')",
         "INSERT INTO OPTIONEN (TAG, [VALUE]) VALUES ('UniqueDatabaseID', 'abc')",
         "INSERT INTO DRUCKLISTEN (LSTKEY, NAME, CATEGORY) VALUES (1005, 'Liste', 'Person')",
         "INSERT INTO BACKUP (BAKKEY, JOBKEY, NAME, ZIP) VALUES (2, 1, 'Satz', True)",
         "UPDATE STDWERTE SET VALTEXT = 'AT' WHERE [KEY] = 'NeuePerson'",
         "INSERT INTO ZUSATZ (ART, FELDNAME01, PIC01) VALUES ('Person', 'Farbe', 'LISTE')"});
    QStringList tables;
    QHash<QString, QStringList> before;
    {
        // The contents are read before the conversion replaces the file. The handle is closed and
        // goes out of scope with the block, so it is not held during the conversion.
        dao::DatabasePtr old = openTestDatabase(dbPath(), true);
        tables = tableNames(old);
        for (const QString& t : tables)
            before[t] = rowsOf(old, QStringLiteral("SELECT * FROM [") + t + QLatin1Char(']'));
        old->Close();
    }
    ASSERT_TRUE(comDBMConvertWithProgress(QStringLiteral("Hauptdatenbank"), dbPath(), deliveredDefinition()));
    // Unlike in the test with the older schema, no table is missing here, so not even the line
    // about a table passed over may be logged.
    EXPECT_TRUE(log.generalContaining(QStringLiteral("Unerwarteter")).isEmpty())
        << log.general().join('\n').toStdString();
    dao::DatabasePtr db = openTestDatabase(dbPath(), true);
    EXPECT_EQ(tableNames(db), tables);
    for (const QString& t : tables) {
        // These two are meant to change: META_INF receives the new version, and the counters in
        // NUMMERN are set from the keys in use. The counters are checked on their own below.
        if (t == QLatin1String("META_INF") || t == QLatin1String("NUMMERN")) continue;
        QStringList after = rowsOf(db, QStringLiteral("SELECT * FROM [") + t + QLatin1Char(']'));
        QStringList was = before[t];
        // The statements have no ORDER BY, so both sides are sorted to compare contents and not
        // the order of rows.
        after.sort();
        was.sort();
        EXPECT_EQ(after, was) << t.toStdString();
    }
    // Four counters equal the highest key inserted above, such as 12 for KEY and 1005 for LSTKEY.
    // No filter was inserted, so FIKEY shows the lower limit of 999.
    EXPECT_EQ(
        rowsOf(db, QStringLiteral("SELECT KEYNAME, KeyValue FROM NUMMERN WHERE KEYNAME IN ('KEY', 'DKEY', "
                                  "'LSTKEY', 'FIKEY', 'BAKKEY') ORDER BY KEYNAME")),
        QStringList({"BAKKEY|2", "DKEY|4", "FIKEY|999", "KEY|12", "LSTKEY|1005"}));
    db->Close();
}
