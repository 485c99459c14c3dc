#pragma once

// Table definitions in the file: how field types, sizes, zero-length rules and defaults are
// written into SQLite's schema and read back (internal to the layer).
//
// A column is declared with a type name that carries the field type and size, so the sqlite3
// shell shows them: YESNO, TINYINT, SMALLINT, INTEGER, CURRENCY, FLOAT, DOUBLE, DATETIME,
// VARCHAR(n), CHAR(n), LONGTEXT, LONGBINARY, GUID, BIGINT. Text columns use the collation
// GERMAN. Size and zero-length rules are named CHECK constraints ("NAME:Size",
// "NAME:ZeroLength"), so every writer obeys them. Index names are per table in the program and
// per file in SQLite: the file names an index "TABLE.INDEX".

#include "platform/dao/TableDef.h"

#include <memory>

namespace kivra::dao {

class Connection;

class Schema {
public:
    static QString declaredType(int type, int size);
    static void typeFromDeclared(const QString& declared, int& type, int& size);
    static bool isTextType(int type) {
        return type == dbText || type == dbChar || type == dbMemo || type == dbGUID;
    }
    static QString quoteName(const QString& name);
    static QString indexFileName(const QString& table, const QString& index);

    // The table's name as stored, found ignoring case; "" when there is none.
    static QString tableName(Connection& c, const QString& name);
    static std::vector<QString> tableNames(Connection& c);
    // The fields of a table as stored (cached on the connection until the schema changes).
    static std::vector<FieldInfo> tableFields(Connection& c, const QString& storedName);
    static TableDef readTable(const std::shared_ptr<Connection>& c, const QString& storedName);

    static void createTable(const std::shared_ptr<Connection>& c, TableDef& def);
    static void addField(Connection& c, const QString& table, const FieldInfo& f);
    static void addIndex(Connection& c, const QString& table, const Index& idx);
    static void dropTable(Connection& c, const QString& table);

private:
    static QString columnDefinition(const FieldInfo& f, bool forAlter, bool ownCollation = true);
};

} // namespace kivra::dao
