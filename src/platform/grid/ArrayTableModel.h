#pragma once

#include "platform/grid/GridTableModel.h"

#include <vector>

namespace kivra {

// The rows of an unbound grid, held in memory; a row's bookmark is its index (from 0).
class ArrayTableModel : public GridTableModel {
    Q_OBJECT
public:
    explicit ArrayTableModel(const QStringList& fieldNames, QObject* parent = nullptr);

    QStringList fieldNames() const override { return m_fields; }
    Variant value(int row, int field) const override;
    dao::Bookmark bookmark(int row) const override;
    int rowOfBookmark(dao::Bookmark bookmark) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    // Replaces every row; a row shorter than the fields reads Null in the rest.
    void setRows(std::vector<std::vector<Variant>> rows);
    void appendRow(std::vector<Variant> row);
    void clear();

private:
    QStringList m_fields;
    std::vector<std::vector<Variant>> m_rows;
};

} // namespace kivra
