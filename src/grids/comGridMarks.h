#pragma once

#include "platform/dao/DaoTypes.h"
#include "platform/grid/GridTableModel.h"

#include <QList>

class QTableView;

namespace kivra {

// The marks of a list grid: a KivGridView's own MarkList; of any other table view, the rows
// selected in its selection model. A row's bookmark is what its model gives for
// gridBookmarkRole in the first column; a model that gives none (no recordset behind it) has its
// row numbers as bookmarks.

dao::Bookmark gridRowBookmark(const QTableView* grid, int row);
// The marked rows in the order they were marked, each once.
QList<int> gridMarkedRows(const QTableView* grid);
QList<dao::Bookmark> gridMarkedBookmarks(const QTableView* grid);
int gridMarkedCount(const QTableView* grid);
// Adds the current row to the marks; nothing when the grid has no current row.
void markGridCurrentRow(QTableView* grid);
// For a command that acts on the chosen rows: true when the grid has marks, or else a current
// row, which then becomes the mark; false, the user told that nothing is chosen, when it has
// neither (a list whose current row a filter took away).
bool markGridCurrentRowOrTell(QTableView* grid);

} // namespace kivra
