#pragma once

#include "common/comDatabaseHandles.h"
#include "platform/dao/Dao.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

namespace kivra::test {

// The database fixtures of every test: real files in the test's data folder.

// A statement's DaoError number, or 0 when it does not fail.
template <typename F> int daoErrorOf(F&& f) {
    try {
        f();
    } catch (const dao::DaoError& e) {
        return e.number();
    }
    return 0;
}

struct ColumnSpec {
    const char* name;
    int type;
    int size = 0;
    bool allowZeroLength = true;
    const char* defaultValue = nullptr;
};

// A fresh database file in the test's data folder, outside the program's handles.
inline dao::DatabasePtr createTestDatabase(const QString& name = QStringLiteral("kivra.mdb")) {
    return dao::jetWorkspace.CreateDatabase(dataFolder() + QLatin1Char('/') + name);
}

// A fresh database in the test's data folder, set as both program-wide handles.
inline dao::DatabasePtr openFreshDatabase(const QString& name = QStringLiteral("kivra.mdb")) {
    dao::DatabasePtr db = createTestDatabase(name);
    globalDatabase = db;
    mandantDatabase = db;
    return db;
}

inline void closeHandles() {
    if (globalDatabase) globalDatabase->Close();
    globalDatabase.reset();
    mandantDatabase.reset();
}

enum class FirstIndex { Plain, Unique, Primary };

// A table of the columns in order, with one single-column index per name of indexed; the first
// index may be unique or primary.
inline void makeTable(const dao::DatabasePtr& db, const QString& name,
                      std::initializer_list<ColumnSpec> columns, const QStringList& indexed = {},
                      FirstIndex first = FirstIndex::Plain) {
    dao::TableDef def = db->CreateTableDef(name);
    int position = 0;
    for (const ColumnSpec& c : columns) {
        dao::Field f = def.CreateField(QString::fromLatin1(c.name), c.type, c.size);
        f.setAllowZeroLength(c.allowZeroLength);
        f.setOrdinalPosition(position++);
        if (c.defaultValue) f.setDefaultValue(QString::fromUtf8(c.defaultValue));
        def.AppendField(f);
    }
    for (const QString& column : indexed) {
        dao::Index index = def.CreateIndex(column);
        index.AppendField(column);
        if (column == indexed.first() && first == FirstIndex::Unique) index.setUnique(true);
        if (column == indexed.first() && first == FirstIndex::Primary) index.setPrimary(true);
        def.AppendIndex(index);
    }
    db->AppendTableDef(def);
}

inline void makeTable(const dao::DatabasePtr& db, const QString& name,
                      std::initializer_list<ColumnSpec> columns, const QStringList& indexed,
                      bool uniqueFirst) {
    makeTable(db, name, columns, indexed, uniqueFirst ? FirstIndex::Unique : FirstIndex::Plain);
}

// Statements run by the sqlite3 program on the file as another tool would, past the checks
// that keep a field's kind (a text in a date column); true when they ran.
inline bool storeAsAnotherTool(const QString& path, const QString& statements) {
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"),
               {path, QStringLiteral("PRAGMA ignore_check_constraints = 1; ") + statements});
    return tool.waitForFinished() && tool.exitCode() == 0;
}
// As another tool may leave a file: a whole-number column of a table without its declared type
// (and the check that keeps texts out of it), so that it holds the text '3' beside the number 3.
// Written by the sqlite3 program while the file is closed here; true when the column lost its
// type. Open the file again afterwards.
inline bool untypeWholeNumberColumn(const QString& path, const QString& table, const QString& column) {
    QString typed =
        QStringLiteral("\"%1\" INTEGER CONSTRAINT \"%1:Type\" CHECK (typeof(\"%1\") <> 'text' AND "
                       "typeof(\"%1\") <> 'blob')")
            .arg(column);
    typed.replace(QLatin1Char('\''), QLatin1String("''"));
    const QString where = QStringLiteral(" WHERE type = 'table' AND name = '%1'").arg(table);
    QProcess tool;
    tool.start(
        QStringLiteral("sqlite3"),
        {path,
         QStringLiteral("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, '") +
             typed + QStringLiteral("', '\"") + column + QStringLiteral("\"')") + where +
             QStringLiteral("; PRAGMA writable_schema = OFF; SELECT instr(sql, ' INTEGER CONSTRAINT \"") +
             column + QStringLiteral(":') FROM sqlite_master") + where + QLatin1Char(';')});
    return tool.waitForFinished() && tool.exitCode() == 0 && tool.readAllStandardOutput().trimmed() == "0";
}

inline void makeCounterTable(const dao::DatabasePtr& db) {
    makeTable(db, QStringLiteral("NUMMERN"), {{"KEYNAME", dao::dbText, 50}, {"KeyValue", dao::dbLong}},
              {QStringLiteral("KEYNAME")});
}

// A fresh database outside the program's handles with a small person table:
// PERSONEN (KEY long, NAME text 20 without empty text, VORNAME text 20, GEBURTSTAG date,
// KIVRAUM yes/no, NOTIZ memo, SORT integer default 5), indexes KEY (unique) and NAME.
class DaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dataFolder() + QStringLiteral("/kivra.mdb");
        db = createTestDatabase();
        makeTable(db, QStringLiteral("PERSONEN"),
                  {{"KEY", dao::dbLong},
                   {"NAME", dao::dbText, 20, false},
                   {"VORNAME", dao::dbText, 20},
                   {"GEBURTSTAG", dao::dbDate},
                   {"KIVRAUM", dao::dbBoolean, 0, true, "No"},
                   {"NOTIZ", dao::dbMemo},
                   {"SORT", dao::dbInteger, 0, true, "5"}},
                  {QStringLiteral("KEY"), QStringLiteral("NAME")}, FirstIndex::Unique);
    }

    void TearDown() override {
        if (db) db->Close();
    }

    void addPerson(int key, const QString& name, const QString& vorname = QString()) {
        db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, VORNAME) VALUES (?, ?, ?)"),
                    {Variant(key), Variant(name), vorname.isNull() ? Variant::null() : Variant(vorname)},
                    dao::dbFailOnError);
    }

    QString path;
    dao::DatabasePtr db;
};

} // namespace kivra::test
