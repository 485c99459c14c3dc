/*
 * Builds a database from a definition file that describes tables, columns and indexes as rows.
 * comDBMInternalCreateDatabase opens the definition read-only, opens or creates the target, lets
 * comDBMCreateDBTablesForDefinition make the tables and then comDBMFillTablesFromDefinition copy
 * the delivered rows into them. Those two steps turn a DaoError into a message and the result
 * false, which ends the build. comDBMAddDefinitionIndexes works on a database that already exists
 * and lets such errors through to its caller. The table number TNr ties the definition's columns
 * and indexes to their table.
 */
#include "database/comDBMCreate.h"

#include "common/comBusyCancelScope.h"
#include "common/comDBFunctions.h"
#include "common/comFileHandling.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comSetting.h"
#include "common/comText.h"
#include "database/comDBMCopy.h"
#include "database/comDBManagement.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "shell_ui/comProgressLogger.h"

#include <algorithm>
#include <vector>

namespace kivra {

namespace {

// A column of the definition that must hold a value: Null there is the runtime's
// "invalid use of Null", which ends the build.
Variant required(const dao::RecordsetPtr& rs, const QString& field) {
    const Variant v = rs->value(field);
    // Thrown as a DaoError, so the callers' handlers treat a gap in the definition like an error
    // of the engine.
    if (v.isNull() || v.isEmpty()) throw dao::DaoError(94, QStringLiteral("Unzulässige Verwendung von Null"));
    return v;
}

} // namespace

bool isFillTableName(const QString& name) {
    // The length test keeps out a bare "_def", so the name cut off behind the prefix is never
    // empty.
    return name.size() > 4 && name.startsWith(QLatin1String("_def"));
}

dao::DatabasePtr openOrCreateDatabase(const QString& dbPath, const QString& routine) {
    // The first three failures are logged and followed by a pause; the fourth ends in the null
    // result. Only a DaoError leads to another attempt.
    for (int attempt = 1;; ++attempt) {
        comBusyCancelScope::letEventsRun();
        try {
            // Asked anew on each attempt, so a file that has appeared since the last one is opened
            // instead of created.
            if (FileExists(dbPath)) return dao::jetWorkspace.OpenDatabase(dbPath, false, false);
            // The file format and the locale of the old engine mean nothing here; the property
            // is kept as the program has always kept it.
            if (getPropertyBool(QStringLiteral("Jet40"), true)) {
                setPropertyBool(QStringLiteral("Jet40"), true);
                return dao::jetWorkspace.CreateDatabase(dbPath, QString::fromLatin1(dao::dbLangGeneral));
            }
            return dao::jetWorkspace.CreateDatabase(dbPath, QString::fromLatin1(dao::dbLangGeneral),
                                                    dao::dbVersion30);
        } catch (const dao::DaoError& e) {
            logUnexpected(routine, QString::number(attempt) + QStringLiteral(". Fehler"), e.number(),
                          e.description());
            if (attempt < 4) {
                Wait(100);
                continue;
            }
            logUnexpected(routine, QStringLiteral("Fehler"), e.number(), e.description());
            comProgressLoggerAdd(
                msgText(QStringLiteral("Beim Erstellen der Datenbankdatei '$0' ist folgender Fehler "
                                       "aufgetreten: \r\nFehler '$1'"),
                        {dbPath, e.description()}),
                true);
            return nullptr;
        }
    }
}

bool comDBMInternalCreateDatabase(const QString& defPath, const QString& dbPath) {
    const QString routine = QStringLiteral("comDBMInternalCreateDatabase");
    bool result = false;
    dao::DatabasePtr defDb, newDb;
    comBusyCancelScope::letEventsRun();
    try {
        // The definition is opened before the target is touched: when it can't be read, no new
        // database file is made.
        defDb = dao::jetWorkspace.OpenDatabase(defPath, false, true);
    } catch (const dao::DaoError& e) {
        logUnexpected(routine, QStringLiteral("Fehler"), e.number(), e.description());
        comProgressLoggerAdd(comDBMDefinitionFileFailure(defPath, e.number(), e.description()), true);
        return false;
    }
    // An existing file is opened with whatever it holds; nothing here empties it before the tables
    // are built.
    newDb = openOrCreateDatabase(dbPath, routine);
    if (newDb) {
        comBusyCancelScope::letEventsRun();
        comProgressLoggerAdd(QStringLiteral("Erzeuge Tabellenstrukturen:"));
        // The order matters: filling opens each target table by name, so the tables must exist
        // first.
        if (comDBMCreateDBTablesForDefinition(defDb, newDb)) {
            comProgressLoggerAdd(QString());
            comProgressLoggerAdd(QStringLiteral("Fülle Tabellen mit Standardwerten:"));
            if (comDBMFillTablesFromDefinition(defDb, newDb)) {
                comProgressLoggerAdd(QString());
                result = true;
            }
        }
    }
    // Both steps above catch their own DaoErrors, so a failed build comes through here as well and
    // both files are closed. The file at dbPath is not removed when the result is false.
    closeLogged(newDb, routine);
    closeLogged(defDb, routine);
    return result;
}

namespace {

// The indexes over several columns that a definition names for the table tnr; a definition
// from before them has no table of them and names none.
std::vector<dao::Index> severalColumnIndexes(const dao::DatabasePtr& defDb, const Variant& tnr) {
    std::vector<dao::Index> indexes;
    if (!TableExists(defDb, QStringLiteral("Indexes"))) return indexes;
    // Each row names one field of one index. The grouping below needs the rows of an index side by
    // side, and FieldPos sets the order of the fields within it.
    dao::RecordsetPtr rows =
        defDb->OpenRecordset(QStringLiteral("SELECT * FROM Indexes WHERE [TNr]=? ORDER BY IndexNr, FieldPos"),
                             {tnr}, dao::dbOpenSnapshot, dao::dbReadOnly);
    qint32 number = 0;
    for (; !rows->isEOF(); rows->MoveNext()) {
        const qint32 nr = required(rows, QStringLiteral("IndexNr")).toLong();
        // A change of IndexNr starts the next index: rows numbered 1, 1, 2 give one index over two
        // fields and one over a single field. The test for empty covers a first IndexNr of 0,
        // which equals the starting value of number and would otherwise reach back() on an empty
        // vector. The index takes its name from its first row.
        if (indexes.empty() || nr != number) {
            indexes.emplace_back(required(rows, QStringLiteral("name")).toString());
            number = nr;
        }
        indexes.back().AppendField(required(rows, QStringLiteral("field")).toString());
    }
    return indexes;
}

} // namespace

bool comDBMCreateDBTablesForDefinition(const dao::DatabasePtr& defDb, const dao::DatabasePtr& newDb) {
    try {
        dao::RecordsetPtr tables = defDb->OpenRecordset(QStringLiteral("SELECT * FROM Tables ORDER BY TNr"),
                                                        dao::dbOpenSnapshot, dao::dbReadOnly);
        for (; !tables->isEOF(); tables->MoveNext()) {
            const QString name = required(tables, QStringLiteral("tablename")).toString();
            const Variant tnr = required(tables, QStringLiteral("TNr"));
            comProgressLoggerAdd(QStringLiteral("Erzeuge Tabelle ") + name + QStringLiteral("..."));
            // The definition is only gathered in def; the table enters the database with
            // AppendTableDef() below, after its fields and indexes have been added. An error
            // before that leaves this table out, while those appended earlier stay.
            dao::TableDef def = newDb->CreateTableDef(name);
            dao::RecordsetPtr columns = defDb->OpenRecordset(
                QStringLiteral("SELECT * FROM Columns WHERE [TNr]=? ORDER BY OrdinalPosition"), {tnr},
                dao::dbOpenSnapshot, dao::dbReadOnly);
            // A table without columns is announced but not built.
            if (columns->isEOF()) continue;
            for (; !columns->isEOF(); columns->MoveNext()) {
                const int type = required(columns, QStringLiteral("Type")).toLong();
                dao::Field field =
                    def.CreateField(required(columns, QStringLiteral("name")).toString(), type);
                // Size and AllowZeroLength are demanded only for the types that use them, so the
                // definition may leave them Null for a number or a date.
                if (type == dao::dbText || type == dao::dbChar) {
                    field.setSize(required(columns, QStringLiteral("Size")).toLong());
                    field.setAllowZeroLength(required(columns, QStringLiteral("AllowZeroLength")).toBool());
                } else if (type == dao::dbMemo) {
                    field.setAllowZeroLength(required(columns, QStringLiteral("AllowZeroLength")).toBool());
                }
                field.setOrdinalPosition(required(columns, QStringLiteral("OrdinalPosition")).toLong());
                // Read without required(), so a field may go without a default value.
                field.setDefaultValue(columns->value(QStringLiteral("DefaultValue")).toString());
                def.AppendField(field);
                comBusyCancelScope::letEventsRun();
            }
            // One index per marked field, named after it; never one index over several fields.
            dao::RecordsetPtr indexes = defDb->OpenRecordset(
                QStringLiteral(
                    "SELECT * FROM Columns WHERE [IndexPos] Is Not Null AND [TNr]=? ORDER BY IndexPos"),
                {tnr}, dao::dbOpenSnapshot, dao::dbReadOnly);
            // IndexPos only sets the order in which the indexes are added: two fields marked 1 and
            // 2 give two separate indexes. Their names must stay those of the fields, because the
            // database check reports a one-column index as invalid when its name is no field of
            // the table.
            for (; !indexes->isEOF(); indexes->MoveNext()) {
                const QString field = required(indexes, QStringLiteral("name")).toString();
                dao::Index index = def.CreateIndex(field);
                index.AppendField(field);
                def.AppendIndex(index);
            }
            for (const dao::Index& index : severalColumnIndexes(defDb, tnr))
                def.AppendIndex(index);
            newDb->AppendTableDef(def);
        }
        tables->Close();
        // META_INF has to be one of the tables just built. If the definition lacks it, opening it
        // throws and the whole step answers false.
        dao::RecordsetPtr meta = newDb->OpenRecordset(QStringLiteral("META_INF"), dao::dbOpenTable);
        meta->AddNew();
        meta->setValue(QStringLiteral("tag"), QStringLiteral("VERSION"));
        meta->setValue(QStringLiteral("value"), dbSchemaVersion);
        meta->Update();
        meta->Close();
        return true;
    } catch (const dao::DaoError& e) {
        showMessage(
            msgText(QStringLiteral("Unerwarteter Laufzeitfehler Nr. $1 in $0 - \"$2\""),
                    {QStringLiteral("comDBMCreateDBTablesForDefinition()"), e.number(), e.description()}),
            msgCritical);
        return false;
    }
}

bool comDBMFillTablesFromDefinition(const dao::DatabasePtr& defDb, const dao::DatabasePtr& newDb) {
    // Stands in the error message when reading the list of tables fails before any fill table was
    // reached.
    QString current = QStringLiteral("???");
    try {
        for (const dao::TableDef& table : defDb->TableDefs()) {
            const QString name = table.Name();
            if (!isFillTableName(name)) continue;
            // Set before anything is opened, so that an error names the fill table it belongs to.
            current = name;
            // "_defFILTER" fills the table "FILTER".
            const QString target = name.mid(4);
            comProgressLoggerAdd(msgText(QStringLiteral("Fülle Tabelle")) + QStringLiteral(" '") + target +
                                 QStringLiteral("' ..."));
            dao::RecordsetPtr source = defDb->OpenRecordset(name, dao::dbOpenTable);
            dao::RecordsetPtr destination = newDb->OpenRecordset(target, dao::dbOpenTable);
            // The empty column name turns off the search for rows already present, so each one is
            // offered to the target. Refused rows are logged by the copier and don't change the
            // result here; an error in opening either table ends the filling.
            comDBMCopyRecords(source, destination, QString());
            destination->Close();
            source->Close();
            comBusyCancelScope::letEventsRun();
        }
        return true;
    } catch (const dao::DaoError& e) {
        showMessage(msgText(QStringLiteral("Der folgende Fehler ist beim Füllen der neuen Datenbank mit den "
                                           "Quelldaten '$0' aufgetreten: \r\nFehler '$1'"),
                            {current, e.description()}),
                    msgCritical);
        return false;
    }
}

bool comDBMAddDefinitionIndexes(const QString& defPath, const dao::DatabasePtr& db) {
    // False means only that there was no database to work on. True says the run came to its end,
    // not that an index was added.
    if (!db) return false;
    // Without the definition file there is nothing to add; the data folder works as it is.
    if (!FileExists(defPath)) return true;
    dao::DatabasePtr defDb = dao::jetWorkspace.OpenDatabase(defPath, false, true);
    dao::RecordsetPtr tables = defDb->OpenRecordset(QStringLiteral("SELECT * FROM Tables ORDER BY TNr"),
                                                    dao::dbOpenSnapshot, dao::dbReadOnly);
    for (; !tables->isEOF(); tables->MoveNext()) {
        const QString name = required(tables, QStringLiteral("tablename")).toString();
        const std::vector<dao::Index> wanted =
            severalColumnIndexes(defDb, required(tables, QStringLiteral("TNr")));
        // Tables for which the definition names no such index, or which this database doesn't
        // have, are left alone.
        if (wanted.empty() || !TableExists(db, name)) continue;
        dao::TableDef table = db->TableDefs(name);
        for (const dao::Index& index : wanted) {
            const auto& present = table.Indexes();
            // Only the names are compared, without regard to case, so an index of the same name
            // over other fields counts as present. A second run therefore adds nothing new.
            const bool has = std::any_of(present.begin(), present.end(), [&](const dao::Index& i) {
                return i.Name().compare(index.Name(), Qt::CaseInsensitive) == 0;
            });
            const QStringList fields = index.fieldNames();
            // For an index over two fields of which the table has just one, this is false and the
            // index is left out whole, not built over the remaining field.
            const bool fits = std::all_of(fields.begin(), fields.end(),
                                          [&](const QString& f) { return FieldExists(db, name, f); });
            // A name the user gave an index of his own stays his; a table without the columns
            // gets none.
            if (!has && fits) table.AppendIndex(index);
        }
    }
    tables->Close();
    defDb->Close();
    return true;
}

} // namespace kivra
