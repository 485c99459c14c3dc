/*
 * Serves grid rows from a vector of vectors. Bookmark and row index are one number, so converting
 * either way is just a range check that gives -1 outside the rows.
 */
#include "platform/grid/ArrayTableModel.h"

namespace kivra {

ArrayTableModel::ArrayTableModel(const QStringList& fieldNames, QObject* parent)
    : GridTableModel(parent), m_fields(fieldNames) {}

Variant ArrayTableModel::value(int row, int field) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || field < 0) return Variant::null();
    const std::vector<Variant>& r = m_rows[static_cast<size_t>(row)];
    return field < static_cast<int>(r.size()) ? r[static_cast<size_t>(field)] : Variant::null();
}

dao::Bookmark ArrayTableModel::bookmark(int row) const {
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? row : -1;
}

int ArrayTableModel::rowOfBookmark(dao::Bookmark bookmark) const {
    return bookmark >= 0 && bookmark < static_cast<int>(m_rows.size()) ? bookmark : -1;
}

int ArrayTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

void ArrayTableModel::setRows(std::vector<std::vector<Variant>> rows) {
    // The reset tells attached views to drop what they keep by row, as an old bookmark may now
    // name a different row.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ArrayTableModel::appendRow(std::vector<Variant> row) {
    const int at = static_cast<int>(m_rows.size());
    // With three rows, at is 3: the new row is both first and last of the range, which Qt needs
    // announced before the vector grows.
    beginInsertRows(QModelIndex(), at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void ArrayTableModel::clear() {
    setRows({});
}

} // namespace kivra
