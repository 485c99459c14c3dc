#pragma once

#include "platform/dao/DaoTypes.h"
#include "platform/variant/Variant.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace kivra {

// The role under which a grid's model gives a row's bookmark (in any column).
constexpr int gridBookmarkRole = Qt::UserRole + 0x4B4D;

// The rows a grid shows: named fields, a value per row and field, and a bookmark per row that
// stays the row's own while the rows are read, scrolled or dropped from a cache. Its table
// columns are its fields in order; the grid's own columns pick fields by name.
class GridTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

private:
    mutable int m_painting = 0;

public:
    virtual QStringList fieldNames() const = 0;
    // The field's index by name, case-insensitive; -1 when the rows have no such field.
    int fieldIndex(const QString& name) const;
    virtual Variant value(int row, int field) const = 0;
    // -1 when the row does not exist.
    virtual dao::Bookmark bookmark(int row) const = 0;
    // -1 when no row has that bookmark.
    virtual int rowOfBookmark(dao::Bookmark bookmark) const = 0;
    // The grid's current row moved; a model bound to a cursor keeps the cursor there.
    virtual void setCurrentRow(int row) { Q_UNUSED(row); }
    // The row a model bound to a cursor has it on; -1 without a cursor or off the rows.
    virtual int currentRow() const { return -1; }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;

    // While one lives the grid paints from the model: a row a model can only give after a long
    // read (the keys of a large list not read yet) is given empty instead, and read afterwards.
    class Painting {
    public:
        explicit Painting(const GridTableModel* rows) : m_rows(rows) {
            if (m_rows) ++m_rows->m_painting;
        }
        ~Painting() {
            if (m_rows) --m_rows->m_painting;
        }
        Painting(const Painting&) = delete;
        Painting& operator=(const Painting&) = delete;

    private:
        const GridTableModel* m_rows;
    };
    bool painting() const { return m_painting > 0; }

signals:
    // Rows wanted on screen were not read because reading them was stopped (the user's Escape):
    // rowsKnown of them can be shown, the ones after stay unread. The grid shows the known ones.
    void readStopped(int rowsKnown);

public:
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

} // namespace kivra
