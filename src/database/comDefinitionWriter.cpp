/*
 * Builds a database file from an in-memory DefinitionSource. writeDefinitionFile creates the
 * database under a temporary name, runs build under a write lock, then closes the file and moves
 * it onto the target. Within build, createTable has to run for a table before writeRows fills it.
 * The helpers do not handle errors themselves: a dao::DaoError travels up to writeDefinitionFile,
 * which turns it into false and a message.
 */
#include "database/comDefinitionWriter.h"

#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"

#include <QFile>

namespace kivra {

namespace {

struct ColumnSpec {
    QString name;
    int type;
    int size;
};

// The definition is completed in memory, fields first and then indexes, and becomes a table only
// with AppendTableDef. List order decides the ordinal positions, counted from 0: in "Columns", TNr
// gets 0 and name gets 1.
void createTable(const dao::DatabasePtr& db, const QString& name, const QList<ColumnSpec>& columns,
                 const QStringList& indexed = {}) {
    dao::TableDef def = db->CreateTableDef(name);
    int position = 0;
    for (const ColumnSpec& c : columns) {
        dao::Field f = def.CreateField(c.name, c.type, c.size);
        if (c.type == dao::dbText) f.setSize(c.size);
        // With zero length allowed, an empty string can be stored as a value distinct from null.
        if (c.type == dao::dbText || c.type == dao::dbMemo) f.setAllowZeroLength(true);
        f.setOrdinalPosition(position++);
        def.AppendField(f);
    }
    for (const QString& field : indexed) {
        // The index takes the name of its single field. Nothing marks it as unique, and TNr
        // repeats in "Columns" and "Indexes", so a unique index would refuse their second row for
        // a table.
        dao::Index index = def.CreateIndex(field);
        index.AppendField(field);
        def.AppendIndex(index);
    }
    db->AppendTableDef(def);
}

// Both arguments are evaluated before the call, so v must be valid to build even when present is
// false. That is why the default value in build is tested with ?: instead, as it has to be
// dereferenced.
Variant orNull(bool present, const Variant& v) {
    return present ? v : Variant::null();
}

// Values are matched to columns by position, so each row needs at least as many values as there
// are column names.
void writeRows(const dao::DatabasePtr& db, const QString& table, const QStringList& columns,
               const QList<QList<Variant>>& rows) {
    dao::RecordsetPtr rs = db->OpenRecordset(table, dao::dbOpenTable);
    for (const QList<Variant>& row : rows) {
        rs->AddNew();
        for (int c = 0; c < columns.size(); ++c)
            rs->setValue(columns[c], row[c]);
        rs->Update();
    }
    rs->Close();
}

void build(const DefinitionSource& source, const dao::DatabasePtr& db) {
    createTable(db, QStringLiteral("Tables"), {{"TNr", dao::dbLong, 0}, {"tablename", dao::dbText, 64}},
                {"TNr"});
    createTable(db, QStringLiteral("Columns"),
                {{"TNr", dao::dbLong, 0},
                 {"name", dao::dbText, 64},
                 {"Type", dao::dbInteger, 0},
                 {"Size", dao::dbLong, 0},
                 {"AllowZeroLength", dao::dbBoolean, 0},
                 {"OrdinalPosition", dao::dbInteger, 0},
                 {"DefaultValue", dao::dbText, 255},
                 {"IndexPos", dao::dbLong, 0}},
                {"TNr"});
    // One row per column of an index over several columns, in the order of the index.
    createTable(db, QStringLiteral("Indexes"),
                {{"TNr", dao::dbLong, 0},
                 {"IndexNr", dao::dbLong, 0},
                 {"name", dao::dbText, 64},
                 {"FieldPos", dao::dbInteger, 0},
                 {"field", dao::dbText, 64}},
                {"TNr"});
    // The rows written at the end use source.steps.columns, so those names must occur among the
    // columns created here, and so must "Version" for the index.
    QList<ColumnSpec> steps;
    for (const DefinitionStepColumn& c : updateDefinitionColumns())
        steps.append({QString::fromLatin1(c.name), c.type, c.size});
    createTable(db, QStringLiteral("UpdateDefinition"), steps, {"Version"});

    QList<QList<Variant>> tableRows, columnRows, indexRows;
    for (const DefinitionTable& t : source.tables) {
        tableRows.append({Variant::fromLong(t.tnr), Variant(t.name)});
        // IndexNr counts from 1 and FieldPos from 0: a first index over two fields gives the rows
        // (1, 0) and (1, 1). An index without fields leaves no row.
        for (int i = 0; i < t.indexes.size(); ++i)
            for (int f = 0; f < t.indexes[i].fields.size(); ++f)
                indexRows.append({Variant::fromLong(t.tnr), Variant::fromLong(i + 1),
                                  Variant(t.indexes[i].name), Variant::fromInteger(qint16(f)),
                                  Variant(t.indexes[i].fields[f])});
        for (const DefinitionColumn& c : t.columns) {
            // Size is stored for text only and is null otherwise. The zero-length flag is forced
            // to false for types other than text and memo, whatever the source says.
            const bool text = c.type == defText;
            const bool zeroLength = text || c.type == defMemo;
            columnRows.append({Variant::fromLong(t.tnr), Variant(c.name),
                               Variant::fromInteger(qint16(c.type)), orNull(text, Variant::fromLong(c.size)),
                               Variant(zeroLength && c.allowZeroLength),
                               Variant::fromInteger(qint16(c.ordinalPosition)),
                               c.defaultValue ? Variant(*c.defaultValue) : Variant::null(),
                               orNull(c.indexPos > 0, Variant::fromLong(c.indexPos))});
        }
    }
    writeRows(db, QStringLiteral("Tables"), {"TNr", "tablename"}, tableRows);
    writeRows(
        db, QStringLiteral("Columns"),
        {"TNr", "name", "Type", "Size", "AllowZeroLength", "OrdinalPosition", "DefaultValue", "IndexPos"},
        columnRows);
    writeRows(db, QStringLiteral("Indexes"), {"TNr", "IndexNr", "name", "FieldPos", "field"}, indexRows);

    for (const DefinitionRows& fill : source.fills) {
        // Each fill must name a table that source.table finds, because the result is dereferenced
        // at once.
        const DefinitionTable& target = *source.table(fill.table);
        QList<ColumnSpec> columns;
        for (const QString& name : fill.columns) {
            int size = 0;
            const int type = fillColumnType(target, name, &size);
            columns.append({name, type, size});
        }
        // The prefix keeps delivered rows apart from the definition tables. One fill per table is
        // expected, as a second would ask for the same table name again.
        const QString name = QStringLiteral("_def") + target.name;
        createTable(db, name, columns);
        writeRows(db, name, fill.columns, fill.rows);
    }
    writeRows(db, QStringLiteral("UpdateDefinition"), source.steps.columns, source.steps.rows);
}

} // namespace

bool writeDefinitionFile(const DefinitionSource& source, const QString& path, QString* error) {
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    QFile::remove(partial + QStringLiteral("-journal"));
    dao::Workspace workspace;
    try {
        dao::DatabasePtr db = workspace.CreateDatabase(partial);
        {
            // If build throws, the lock is destroyed without commit. The inner block also ends the
            // lock before the database is closed.
            dao::WriteLock lock(db);
            build(source, db);
            lock.commit();
        }
        db->Close();
    } catch (const dao::DaoError& e) {
        workspace.Close();
        QFile::remove(partial);
        if (error) *error = QStringLiteral("Fehler %1: %2").arg(e.number()).arg(e.description());
        return false;
    }
    // QFile::rename does not overwrite an existing file, so the old target goes first. A target
    // that cannot be removed shows up as a failed rename.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        if (error) *error = QStringLiteral("%1 lässt sich nicht nach %2 umbenennen").arg(partial, path);
        return false;
    }
    return true;
}

} // namespace kivra
