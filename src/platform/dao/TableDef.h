#pragma once

#include "platform/dao/Field.h"

#include <QStringList>
#include <vector>

namespace kivra::dao {

class Connection;

// An index of a table. Its name is the table's own (two tables may each have an index "KEY").
class Index {
public:
    Index() = default;
    explicit Index(const QString& name) : m_name(name) {}
    QString Name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // The indexed fields, in order.
    QStringList fieldNames() const { return m_fields; }
    void AppendField(const QString& fieldName) { m_fields.append(fieldName); }
    bool Primary() const { return m_primary; }
    void setPrimary(bool p) { m_primary = p; }
    bool Unique() const { return m_unique || m_primary; }
    void setUnique(bool u) { m_unique = u; }

private:
    QString m_name;
    QStringList m_fields;
    bool m_primary = false;
    bool m_unique = false;
};

// A table definition: read from the database (TableDefs) or made new (CreateTableDef) and then
// appended. Appending fields and indexes to a definition read from the database changes the
// table at once.
class TableDef {
public:
    TableDef() = default;
    QString Name() const { return m_name; }
    void setName(const QString& name);
    // 0 for every table the database shows (it hides its own system tables).
    int Attributes() const { return 0; }
    bool isAppended() const;

    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    const std::vector<Field>& fields() const { return m_fields; }
    Field Fields(int index) const;
    Field Fields(const QString& name) const; // case-insensitive, 3265 when missing
    Field CreateField(const QString& name, int type, int size = 0) const { return Field(name, type, size); }
    void AppendField(const Field& field);

    const std::vector<Index>& Indexes() const { return m_indexes; }
    Index Indexes(const QString& name) const; // case-insensitive, 3265 when missing
    Index CreateIndex(const QString& name) const { return Index(name); }
    void AppendIndex(const Index& index);

    // A table made for other programs (an export): its text columns declare no collation of this
    // program's own, which a plain SQLite reader would not know and so could not sort by. The
    // program's own tables keep theirs. Counts when the table is appended.
    bool Portable() const { return m_portable; }
    void setPortable(bool portable) { m_portable = portable; }

private:
    friend class Database;
    friend class Schema;
    QString m_name;
    std::vector<Field> m_fields;
    std::vector<Index> m_indexes;
    std::weak_ptr<Connection> m_conn; // set once the table exists in a database
    bool m_portable = false;
};

} // namespace kivra::dao
