/*
 * Converts an older database by setting its file aside, building a new file at the old path and
 * running the steps stored in a definition database over it. Control passes from
 * comDBMInternalConvertDatabaseV2x through comDBMInternalConvertDatabase and
 * comDBMUpdateNewDBWithDef to runStep, which picks the work for one step by the prefix of its
 * targettable. The tables have to exist before the first step, and the steps run in the order of
 * Sort, since a later one may work on rows an earlier one copied. Failures travel up as DaoError
 * or false, and the outermost function then restores the backup.
 */
#include "database/comDBMConvert.h"

#include "common/comBusyCancelScope.h"
#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "database/comDBMCopy.h"
#include "database/comDBMCreate.h"
#include "database/comDBManagement.h"
#include "database/comPrimaryKey.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "shell_ui/comProgressLogger.h"

#include <QDateTime>

namespace kivra {

namespace {

// The salutation of a code from the new database's ANREDE (the main handle is closed while a
// conversion runs); "" when there is none.
QString salutationOf(const dao::DatabasePtr& db, const Variant& akz) {
    try {
        dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT * FROM ANREDE WHERE [AKZ]=?"), {akz},
                                                 dao::dbOpenSnapshot, dao::dbReadOnly);
        const Variant v = rs->isEOF() ? Variant() : rs->value(QStringLiteral("ANREDE"));
        rs->Close();
        return v.isNull() ? QString() : v.toString();
    } catch (const dao::DaoError&) {
        // A lookup that fails leaves the row with an empty salutation; a DaoError let through here
        // would end the whole conversion.
        return QString();
    }
}

// Only rows whose anrede is empty or null are filled, so a salutation carried over from the old
// data stays. salutationOf reads the new database, so ANREDE has to be filled before this step
// runs. The progress count takes in the rows visited, not just those changed.
void updateAnrede(const dao::DatabasePtr& newDb, const QString& table) {
    comProgressLoggerAdd(QStringLiteral("Aktualisiere Anreden für Tabelle ") + table + QStringLiteral("..."));
    dao::RecordsetPtr rs = newDb->OpenRecordset(table, dao::dbOpenTable);
    qint32 count = 0;
    for (; !rs->isEOF(); rs->MoveNext()) {
        if (IsEmptyOrNull(rs->value(QStringLiteral("anrede")))) {
            rs->Edit();
            rs->setValue(QStringLiteral("anrede"), salutationOf(newDb, rs->value(QStringLiteral("akz"))));
            rs->Update();
        }
        comProgressLoggerCount(++count, false);
    }
    rs->Close();
}

// Fills null fields of a row from its own Termin and uhrzeit: a row with a Termin and a null
// endtermin ends on the day it starts. Only null counts as missing here, so an empty text stays,
// unlike in updateAnrede.
void updateTermine(const dao::DatabasePtr& newDb, const QString& table) {
    comProgressLoggerAdd(QStringLiteral("Aktualisiere Termine... (Tabelle ") + table + QStringLiteral(")"));
    dao::RecordsetPtr rs = newDb->OpenRecordset(table, dao::dbOpenTable);
    qint32 count = 0;
    // Each completion stands alone, so a table lacking one of the fields is still handled.
    const auto complete = [&rs](const char* field, const char* from) {
        try {
            if (rs->value(QLatin1String(field)).isNull())
                rs->setValue(QLatin1String(field), rs->value(QLatin1String(from)));
        } catch (const dao::DaoError&) {
        }
    };
    for (; !rs->isEOF(); rs->MoveNext()) {
        rs->Edit();
        complete("Ersttermin", "Termin");
        complete("endtermin", "Termin");
        complete("enduhrzeit", "uhrzeit");
        rs->Update();
        comProgressLoggerCount(++count, false);
    }
    rs->Close();
}

// Copies the rows of source, a table name or a query, into target. They come from the old database
// when fromOldDb is set, otherwise from the definition database, which can thus supply rows of its
// own. unique serves twice: as the index of the target and as the source column whose value
// comDBMCopyRecord seeks in it, skipping a row already there. Rows and values the target refuses
// are logged by the copy and do not stop the step.
void copyStep(const dao::DatabasePtr& oldDb, const dao::DatabasePtr& newDb, const dao::DatabasePtr& defDb,
              const QString& target, const QString& source, bool fromOldDb, const QString& unique) {
    const QString routine = QStringLiteral("comDBMUpdateNewDBWithDef");
    dao::RecordsetPtr src;
    try {
        // Statements from the definition may only read.
        src = (fromOldDb ? oldDb : defDb)
                  ->OpenRecordset(source, dao::dbOpenDefault, dao::dbReadOnly | dao::dbOnlyQuery);
    } catch (const dao::DaoError& e) {
        // A table the old database lacks: nothing to carry over.
        logUnexpected(routine, QStringLiteral("Fehler"), e.number(), e.description());
        // The step counts as done whatever kept the source from opening, and the conversion goes
        // on with the target as it is.
        return;
    }
    // A target that does not open is not caught here: the error reaches comDBMUpdateNewDBWithDef
    // and ends the conversion, unlike a source that does not open.
    dao::RecordsetPtr dst = newDb->OpenRecordset(target, dao::dbOpenTable);
    if (!unique.isEmpty()) {
        try {
            // Seek works on the current index, so it is set before the copy starts. If that fails,
            // the error is logged and the copy still runs.
            dst->setIndex(unique);
        } catch (const dao::DaoError& e) {
            logUnexpected(routine, QStringLiteral("Fehler"), e.number(), e.description());
        }
    }
    comProgressLoggerAdd(QStringLiteral("Konvertiere Daten für Tabelle ") + target + QStringLiteral("..."));
    comDBMCopyRecords(src, dst, unique);
    dst->Close();
    src->Close();
}

// Carries out one row of UpdateDefinition. SourceSQL holds a statement or table to read for a
// copy, an action statement for "Update: ", and a plain table name for the other kinds. With
// targettable "UpdateKey: ID" and SourceSQL "T1", the key "ID" of table "T1" is handed to
// comPrimaryKeySetNewValue. A targettable without a known prefix is itself the table to copy into;
// null reads as "" and takes that path too.
void runStep(const dao::DatabasePtr& oldDb, const dao::DatabasePtr& newDb, const dao::DatabasePtr& defDb,
             const dao::RecordsetPtr& step) {
    const Variant targetValue = step->value(QStringLiteral("targettable"));
    const QString target = targetValue.isNull() ? QString() : targetValue.toString();
    const QString source = step->value(QStringLiteral("SourceSQL")).toString();
    // The kinds are told apart by exact, case-sensitive prefixes, in this order.
    static const QString userExit = QStringLiteral("UserExit:"), update = QStringLiteral("Update: "),
                         updateKey = QStringLiteral("UpdateKey: "), setKey = QStringLiteral("SetKey: "),
                         anrede = QStringLiteral("UpdateAnrede"), termine = QStringLiteral("UpdateTermine");
    if (target.startsWith(userExit)) return;
    // The colon and blank belong to the prefix, so "UpdateKey: ..." and "UpdateAnrede" do not
    // match here although they begin with the same word.
    if (target.startsWith(update)) {
        // The text after the prefix is only shown in the progress log; which table changes is
        // decided by the statement in SourceSQL.
        comProgressLoggerAdd(QStringLiteral("Aktualisiere Daten für Tabelle ") + target.mid(update.size()) +
                             QStringLiteral("..."));
        // One action statement, nothing that reaches beyond the new database's rows.
        newDb->Execute(source, dao::dbFailOnError | dao::dbOnlyAction);
    } else if (target.startsWith(updateKey)) {
        comProgressLoggerAdd(QStringLiteral("Aktualisiere Schlüssel für Tabelle ") + source +
                             QStringLiteral("..."));
        comPrimaryKeySetNewValue(target.mid(updateKey.size()), newDb, 0, source);
    } else if (target.startsWith(setKey)) {
        comProgressLoggerAdd(QStringLiteral("Aktualisiere Schlüssel für Tabelle ") + source +
                             QStringLiteral("..."));
        const QString key = target.mid(setKey.size());
        comPrimaryKeyReorg(source, key, key, newDb, 0, 0, 0);
    } else if (target.startsWith(anrede)) {
        // Anything after the prefix in targettable is ignored for this kind and the next, because
        // SourceSQL names the table.
        updateAnrede(newDb, source);
    } else if (target.startsWith(termine)) {
        updateTermine(newDb, source);
    } else {
        // A null column name becomes "", which makes the copy add rows without looking for one
        // already there.
        const Variant unique = step->value(QStringLiteral("checkForUniqueColumn"));
        copyStep(oldDb, newDb, defDb, target, source, step->value(QStringLiteral("OldDBAsSource")).toBool(),
                 unique.isNull() ? QString() : unique.toString());
    }
}

} // namespace

// Local time to the second at a fixed width with the year first, so stamps sort as text by the
// clock. Two calls within one second give the same stamp.
QString comDBMBackupStamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

// Chooses the steps first, then runs them one by one. The first DaoError that leaves a step ends
// the run, and no transaction is opened here, so what earlier steps wrote stays in newDb: on false
// the caller has to discard that database.
bool comDBMUpdateNewDBWithDef(const dao::DatabasePtr& oldDb, const dao::DatabasePtr& newDb,
                              const dao::DatabasePtr& defDb, const QString& oldVersion) {
    dao::RecordsetPtr steps;
    const QString sql = QStringLiteral("SELECT * FROM UpdateDefinition WHERE [Version]=? ORDER BY Sort");
    try {
        steps = defDb->OpenRecordset(sql, {oldVersion}, dao::dbOpenSnapshot, dao::dbReadOnly);
        // The fallback applies only when the exact version has no rows: "2.3" runs its own steps
        // if there are any, and never a mixture of those and the "2.x" ones.
        if (steps->isEOF()) {
            steps->Close();
            steps =
                defDb->OpenRecordset(QStringLiteral("SELECT * FROM UpdateDefinition WHERE [Version]='2.x' "
                                                    "ORDER BY Sort"),
                                     dao::dbOpenSnapshot, dao::dbReadOnly);
        }
    } catch (const dao::DaoError& e) {
        showMessage(
            msgText(QStringLiteral("Fehler beim Öffnen der Updatedefinitionen für DB-Version '$0': \r\n"
                                   "Fehler '$1'"),
                    {oldVersion, e.description()}),
            msgCritical);
        return false;
    }
    // Still empty after the fallback: without this check the loop below would run no step and
    // report success for a database without its data.
    if (steps->isEOF()) {
        steps->Close();
        showMessage(
            msgText(QStringLiteral("Für DB-Version '$0' wurden keine Updatedefinitionen gefunden! Diese "
                                   "Version ist offensichtlich nicht unterstützt!"),
                    {oldVersion}),
            msgCritical);
        return false;
    }
    try {
        for (; !steps->isEOF(); steps->MoveNext()) {
            runStep(oldDb, newDb, defDb, steps);
            comBusyCancelScope::letEventsRun();
        }
        steps->Close();
        return true;
    } catch (const dao::DaoError& e) {
        showMessage(
            msgText(QStringLiteral("Allgemeiner Fehler beim Aktualisieren der Datenbanken: \r\nFehler '$0'"),
                    {e.description()}),
            msgCritical);
        return false;
    }
}

// Each stage runs only if the one before it succeeded, and result turns true after the last. The
// caller keeps oldDb open throughout, and on false must deal with a new file that may be half
// filled.
bool comDBMInternalConvertDatabase(const dao::DatabasePtr& oldDb, const QString& oldVersion,
                                   const QString& dbPath, const QString& defPath) {
    const QString routine = QStringLiteral("comDBMInternalConvertDatabase");
    bool result = false;
    dao::DatabasePtr defDb;
    comBusyCancelScope::letEventsRun();
    try {
        // Opened shared and read-only. This comes before the new file is created, so the early
        // return leaves nothing to close.
        defDb = dao::jetWorkspace.OpenDatabase(defPath, false, true);
    } catch (const dao::DaoError& e) {
        logUnexpected(routine, QStringLiteral("Fehler"), e.number(), e.description());
        showMessage(comDBMDefinitionFileFailure(defPath, e.number(), e.description()), msgCritical);
        return false;
    }
    // The old file carries its backup name by now, so this creates a new file.
    dao::DatabasePtr newDb = openOrCreateDatabase(dbPath, routine);
    // A null newDb skips the stages but not the closing calls at the end, which defDb still needs.
    if (newDb) {
        comBusyCancelScope::letEventsRun();
        comProgressLoggerAdd(QStringLiteral("Erzeuge Tabellenstrukturen:"));
        if (comDBMCreateDBTablesForDefinition(defDb, newDb)) {
            comProgressLoggerAdd(QString());
            comProgressLoggerAdd(QStringLiteral("Konvertiere Daten:"));
            if (comDBMUpdateNewDBWithDef(oldDb, newDb, defDb, oldVersion)) {
                comProgressLoggerAdd(QString());
                result = true;
            }
        }
    }
    // Closing the database closes every recordset on it, so nothing holds the new file when
    // a failed conversion deletes it.
    closeLogged(newDb, routine);
    closeLogged(defDb, routine);
    return result;
}

// The file is set aside first because the new database takes over its path. From then on, each
// return of false is preceded by restoreDatabaseFile.
bool comDBMInternalConvertDatabaseV2x(const QString& defPath, const QString& dbPath) {
    const QString routine = QStringLiteral("comDBMInternalConvertDatabaseV2x");
    const QString backup = comDBMSetDatabaseAside(
        dbPath, QStringLiteral("backupUpdate_"),
        QStringLiteral("Fehler beim Sichern der zu konvertierenden Datenbank: \r\nFehler '$0'"));
    // Without a backup path there is nothing to restore from, so this return comes before any
    // other work.
    if (backup.isEmpty()) return false;
    comProgressLoggerAdd(QString());
    dao::DatabasePtr oldDb;
    comBusyCancelScope::letEventsRun();
    try {
        // The old database is only read.
        oldDb = dao::jetWorkspace.OpenDatabase(backup, false, true);
    } catch (const dao::DaoError& e) {
        comBusyCancelScope::letEventsRun();
        comProgressLoggerAdd(
            msgText(QStringLiteral("Fehler beim Öffnen der gesicherten Datenbank: \r\nFehler '$0'"),
                    {e.description()}),
            true);
        restoreDatabaseFile(dbPath, backup);
        return false;
    }
    comBusyCancelScope::letEventsRun();
    // Read from the old database itself, as this text selects the steps to run.
    const QString oldVersion = comDBMReadDBVersion(oldDb);
    bool result = false;
    try {
        result = comDBMInternalConvertDatabase(oldDb, oldVersion, dbPath, defPath);
    } catch (const dao::DaoError& e) {
        // The error is logged and result stays false, so control still reaches the closing and the
        // restore below.
        logUnexpected(routine, QStringLiteral("Fehler"), e.number(), e.description());
    }
    // oldDb has the backup file open, so it is closed before the restore works on that file.
    closeLogged(oldDb, routine);
    if (!result) restoreDatabaseFile(dbPath, backup);
    return result;
}

} // namespace kivra
