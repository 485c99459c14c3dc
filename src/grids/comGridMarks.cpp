/*
 * Tells which rows of a list are marked, and marks the current one, for two kinds of table view.
 * The functions that read or set marks first try a cast to KivGridView and use that grid's
 * bookmarks; otherwise they work from the rows in the selection model. The marks live in the grid
 * itself, so nothing is kept here between calls, and a null grid counts as having no marks.
 */
#include "grids/comGridMarks.h"

#include "common/comMessage.h"
#include "platform/grid/KivGridView.h"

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
    if (const auto* kiv = qobject_cast<const KivGridView*>(grid)) {
        for (dao::Bookmark bookmark : kiv->marks().items()) {
            // A bookmark that has no row in the model gives -1 and is left out, so this list can
            // be shorter than gridMarkedCount says.
            const int row = kiv->rows() ? kiv->rows()->rowOfBookmark(bookmark) : -1;
            if (row >= 0) rows.append(row);
        }
        return rows;
    }
    const QItemSelectionModel* selection = grid ? grid->selectionModel() : nullptr;
    if (!selection) return rows;
    // Ranges can share rows, as when separate cells of one row are selected: ranges 4 to 5 and 2
    // to 4 give 4, 5, 2, 3.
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
    if (const auto* kiv = qobject_cast<const KivGridView*>(grid)) return kiv->marks().items();
    QList<dao::Bookmark> bookmarks;
    for (int row : gridMarkedRows(grid))
        bookmarks.append(gridRowBookmark(grid, row));
    return bookmarks;
}

int gridMarkedCount(const QTableView* grid) {
    if (const auto* kiv = qobject_cast<const KivGridView*>(grid)) return kiv->marks().count();
    return static_cast<int>(gridMarkedRows(grid).size());
}

void markGridCurrentRow(QTableView* grid) {
    if (auto* kiv = qobject_cast<KivGridView*>(grid)) {
        if (kiv->currentIndex().isValid()) kiv->addMark(kiv->currentBookmark());
        return;
    }
    QItemSelectionModel* selection = grid ? grid->selectionModel() : nullptr;
    if (!selection || !selection->currentIndex().isValid()) return;
    // Select without Clear keeps the rows already selected, and Rows widens the current cell to
    // its whole row.
    selection->select(selection->currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool markGridCurrentRowOrTell(QTableView* grid) {
    if (!grid) return false;
    if (gridMarkedCount(grid) > 0) return true;
    const QModelIndex current = grid->currentIndex();
    const QAbstractItemModel* model = grid->model();
    if (current.isValid() && model && current.row() < model->rowCount()) {
        markGridCurrentRow(grid);
        // Counted again because marking may have changed nothing; the user then gets the message
        // instead of a command running on no rows.
        if (gridMarkedCount(grid) > 0) return true;
    }
    showMessage(
        QStringLiteral("Es ist keine Zeile ausgewählt. Bitte zuerst eine Zeile in der Liste auswählen "
                       "oder markieren."),
        msgInformation);
    return false;
}

} // namespace kivra
