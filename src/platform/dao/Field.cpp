/*
 * Lets a handle read and set what describes a field and, through its recordset, the value in the
 * current row. Getters go through info(), which throws ObjectClosed for a handle without a
 * FieldInfo; setters go through editable(), which also refuses once the field is in use. The value
 * is not kept here: Value and setValue pass m_index on to the recordset.
 */
#include "platform/dao/Field.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"

namespace kivra::dao {

Field::Field(const QString& name, int type, int size) : m_info(std::make_shared<FieldInfo>()) {
    m_info->name = name;
    m_info->type = type;
    // Zero and negative sizes both count as missing for dbText and dbChar; other types keep what
    // was given, 0 included.
    m_info->size = (type == dbText || type == dbChar) && size <= 0 ? 255 : size;
}

const FieldInfo& Field::info() const {
    if (!m_info) throw DaoError(err::ObjectClosed);
    return *m_info;
}

QString Field::Name() const {
    return info().name;
}
int Field::Type() const {
    return info().type;
}
int Field::Size() const {
    return info().size;
}
bool Field::AllowZeroLength() const {
    return info().allowZeroLength;
}
bool Field::Required() const {
    return info().required;
}
QString Field::DefaultValue() const {
    return info().defaultValue;
}
int Field::OrdinalPosition() const {
    return info().ordinalPosition;
}
QString Field::SourceTable() const {
    return info().sourceTable;
}
QString Field::SourceField() const {
    return info().sourceField;
}

namespace {
// Properties can change only while the field belongs to no table or recordset.
FieldInfo& editable(const std::shared_ptr<FieldInfo>& info, const std::shared_ptr<Recordset>& rs,
                    bool appended) {
    if (!info) throw DaoError(err::ObjectClosed);
    if (rs || appended) throw DaoError(err::InvalidOperation);
    return *info;
}
} // namespace

void Field::setSize(int size) {
    // m_index is -1 until the field gets a place, so an index of 0 already counts as appended.
    editable(m_info, m_rs, m_index >= 0).size = size;
}
void Field::setAllowZeroLength(bool allow) {
    editable(m_info, m_rs, m_index >= 0).allowZeroLength = allow;
}
void Field::setRequired(bool required) {
    editable(m_info, m_rs, m_index >= 0).required = required;
}
void Field::setDefaultValue(const QString& expression) {
    editable(m_info, m_rs, m_index >= 0).defaultValue = expression;
}
void Field::setOrdinalPosition(int position) {
    editable(m_info, m_rs, m_index >= 0).ordinalPosition = position;
}

Variant Field::Value() const {
    if (!m_rs) throw DaoError(err::InvalidOperation);
    return m_rs->fieldValue(m_index);
}

// Const fits because the handle itself stays unchanged; the write goes to the recordset behind
// m_rs.
void Field::setValue(const Variant& value) const {
    if (!m_rs) throw DaoError(err::InvalidOperation);
    m_rs->setFieldValue(m_index, value);
}

} // namespace kivra::dao
