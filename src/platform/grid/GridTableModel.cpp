/*
 * Answers Qt's table queries through the fieldNames, value and bookmark that a concrete model
 * supplies, so a subclass needs no display or heading code of its own.
 */
#include "platform/grid/GridTableModel.h"

namespace kivra {

int GridTableModel::fieldIndex(const QString& name) const {
    const QStringList names = fieldNames();
    // Of names that differ only in case, the first wins.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fieldNames().size());
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == gridBookmarkRole) return bookmark(index.row());
    if (role == Qt::DisplayRole) return value(index.row(), index.column()).toString();
    return {};
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // QStringList::value gives an empty heading for a section outside the fields.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return fieldNames().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace kivra
