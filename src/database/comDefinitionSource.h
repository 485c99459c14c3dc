#pragma once

#include "platform/variant/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivra {

// The readable source of kivinit.def (resources/definition/kivinit.txt): the tables of a new
// database with their columns and indexes, the rows each table starts with, and the steps
// that convert an older database. The build reads it and writes the definition database.

// Field-type codes of the definition file, as the database layer numbers them.
enum DefinitionFieldType {
    defBoolean = 1,
    defByte = 2,
    defInteger = 3,
    defLong = 4,
    defCurrency = 5,
    defSingle = 6,
    defDouble = 7,
    defDate = 8,
    defText = 10,
    defMemo = 12
};

struct DefinitionColumn {
    QString name;
    int type = defText;
    int size = 0;                        // text columns only
    bool allowZeroLength = true;         // text and memo columns only
    int ordinalPosition = 0;             // 0, 1, ... in the order of the source
    std::optional<QString> defaultValue; // the engine's default expression; none when empty
    int indexPos = 0;                    // 1, 2, ... for indexed columns in the order of the marks
};

// An index over several columns of one table, ascending: the order of a list that sorts by more
// than one column, read from the index instead of sorted row by row.
struct DefinitionIndex {
    QString name;
    QStringList fields;
};

struct DefinitionTable {
    int tnr = 0; // 1, 2, ... in the order of the source
    QString name;
    QList<DefinitionColumn> columns;
    QList<DefinitionIndex> indexes; // beside the one-column indexes of marked columns

    const DefinitionColumn* column(const QString& name) const; // case-insensitive
};

// Rows of one fill table ("_def" + table) or of UpdateDefinition. The column list is the
// header line; a value is Null, a text, a number, a yes/no (-1/0) or a date.
struct DefinitionRows {
    QString table;
    QStringList columns;
    QList<QList<Variant>> rows;
};

// The columns of the conversion steps, as the definition file holds them.
struct DefinitionStepColumn {
    const char* name;
    int type;
    int size;
};
const QList<DefinitionStepColumn>& updateDefinitionColumns();

struct DefinitionSource {
    QList<DefinitionTable> tables;
    QList<DefinitionRows> fills; // in the order of the source
    DefinitionRows steps;        // table "UpdateDefinition"

    const DefinitionTable* table(const QString& name) const; // case-insensitive
};

// Reads the source text. Every fault is a line "<origin>:<line>: <what>" in errors; the
// result is only whole when errors stays empty.
DefinitionSource parseDefinitionSource(const QString& text, const QString& origin, QStringList& errors);
// Reads a UTF-8 file; a file that cannot be read is an error too.
DefinitionSource readDefinitionSource(const QString& path, QStringList& errors);

// The type of a fill-table column: that of the target column of the same name, a name
// with "__" standing for the name without them. 0 when the table lacks the column.
int fillColumnType(const DefinitionTable& table, const QString& fillColumn, int* size = nullptr);

} // namespace kivra
