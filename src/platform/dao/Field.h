#pragma once

#include "platform/dao/DaoTypes.h"

namespace kivra::dao {

// What a field is: name, type code and the properties a table definition gives it.
struct FieldInfo {
    QString name;
    int type = dbText;
    int size = 0; // characters of a text field; bytes of the other types
    bool allowZeroLength = false;
    bool required = false;
    QString defaultValue; // the default's expression, "" for none
    int ordinalPosition = 0;
    QString sourceTable; // the base table and column a recordset field comes from, if any
    QString sourceField;
};

// A field of a recordset (its value in the current row) or of a table definition (its
// properties only). A small handle: copies refer to the same field.
class Field {
public:
    Field() = default;
    // A field for a table definition (CreateField); a text field without size gets 255.
    Field(const QString& name, int type, int size = 0);

    bool isValid() const { return static_cast<bool>(m_info); }
    QString Name() const;
    int Type() const;
    int Size() const;
    bool AllowZeroLength() const;
    bool Required() const;
    QString DefaultValue() const;
    int OrdinalPosition() const;
    QString SourceTable() const;
    QString SourceField() const;

    // Only before the field is appended to a table.
    void setSize(int size);
    void setAllowZeroLength(bool allow);
    void setRequired(bool required);
    void setDefaultValue(const QString& expression);
    void setOrdinalPosition(int position);

    // Value in the recordset's current row (or its edit buffer). 3021 without a current row,
    // 3219 on a table definition's field.
    Variant Value() const;
    // Writes into the edit buffer; 3020 outside Edit/AddNew, 3163 for a text longer than the
    // field, 3421 for a value that cannot become the field's type.
    void setValue(const Variant& value) const;

    const FieldInfo& info() const;

private:
    friend class Recordset;
    friend class TableDef;
    friend class Schema;
    Field(std::shared_ptr<FieldInfo> info, std::shared_ptr<Recordset> rs, int index)
        : m_info(std::move(info)), m_rs(std::move(rs)), m_index(index) {}
    std::shared_ptr<FieldInfo> m_info;
    std::shared_ptr<Recordset> m_rs;
    int m_index = -1;
};

} // namespace kivra::dao
