#include "grids/comGridMarks.h"

#include <QItemSelectionModel>
#include <QSet>
#include <QTableView>

namespace kivra {

dao::Bookmark gridRowBookmark(const QTableView* grid, int row) {
    const QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model) return row;
    bool ok = false;
    const int bookmark = model->index(row, 0).data(gridBookmarkRole).toInt(&ok);
    return ok ? bookmark : row;
}

QList<int> gridMarkedRows(const QTableView* grid) {
    QList<int> rows;
    const QItemSelectionModel* selection = grid ? grid->selectionModel() : nullptr;
    if (!selection) return rows;
    QSet<int> seen;
    for (const QItemSelectionRange& range : selection->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (!seen.contains(row)) {
                seen.insert(row);
                rows.append(row);
            }
    }
    return rows;
}

QList<dao::Bookmark> gridMarkedBookmarks(const QTableView* grid) {
    QList<dao::Bookmark> bookmarks;
    for (int row : gridMarkedRows(grid))
        bookmarks.append(gridRowBookmark(grid, row));
    return bookmarks;
}

int gridMarkedCount(const QTableView* grid) {
    return static_cast<int>(gridMarkedRows(grid).size());
}

void markGridCurrentRow(QTableView* grid) {
    QItemSelectionModel* selection = grid ? grid->selectionModel() : nullptr;
    if (!selection || !selection->currentIndex().isValid()) return;
    selection->select(selection->currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace kivra
