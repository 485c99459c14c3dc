/*
 * Keeps a table definition in two states: a new one only collects fields and indexes in memory,
 * while one attached to a connection passes each appended field or index to Schema at once and
 * then reloads itself. m_conn decides which state applies.
 */
#include "platform/dao/TableDef.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Schema.h"

namespace kivra::dao {

void TableDef::setName(const QString& name) {
    if (isAppended()) throw DaoError(err::InvalidOperation);
    m_name = name;
}

// The connection is held weakly: once its last owner lets go, the definition counts as not
// appended and changes stay in memory.
bool TableDef::isAppended() const {
    return !m_conn.expired();
}

Field TableDef::Fields(int index) const {
    if (index < 0 || index >= FieldCount()) throw DaoError(err::NotInCollection);
    return m_fields[index];
}

Field TableDef::Fields(const QString& name) const {
    for (const Field& f : m_fields)
        if (f.info().name.compare(name, Qt::CaseInsensitive) == 0) return f;
    throw DaoError(err::NotInCollection);
}

void TableDef::AppendField(const Field& field) {
    if (!field.isValid()) throw DaoError(err::InvalidArgument);
    for (const Field& f : m_fields)
        if (f.info().name.compare(field.info().name, Qt::CaseInsensitive) == 0)
            throw DaoError::withArg(err::DuplicateField, field.info().name);
    // If addField throws, this definition stays unchanged. On success it is rebuilt whole, so
    // references taken from fields() are no longer valid.
    if (auto c = m_conn.lock()) {
        c->checkOpen();
        Schema::addField(*c, m_name, field.info());
        *this = Schema::readTable(c, m_name);
        return;
    }
    // A copy, so that the caller's field object stays free to be changed and appended elsewhere.
    m_fields.push_back(Field(std::make_shared<FieldInfo>(field.info()), nullptr, -1));
}

Index TableDef::Indexes(const QString& name) const {
    for (const Index& i : m_indexes)
        if (i.Name().compare(name, Qt::CaseInsensitive) == 0) return i;
    throw DaoError(err::NotInCollection);
}

void TableDef::AppendIndex(const Index& index) {
    for (const Index& i : m_indexes)
        if (i.Name().compare(index.Name(), Qt::CaseInsensitive) == 0) throw DaoError(err::IndexExists);
    if (auto c = m_conn.lock()) {
        c->checkOpen();
        Schema::addIndex(*c, m_name, index);
        *this = Schema::readTable(c, m_name);
        return;
    }
    // A missing name or field list is not noticed here; Schema::addIndex refuses it when the table
    // is created.
    m_indexes.push_back(index);
}

} // namespace kivra::dao
