// The generation grid: one row per generation, one person or nothing per cell.

#include "familytree/prgStammbaum.h"

#include <algorithm>

namespace kivra {

TreeSettings treeSettings;
TreeGrid treeKeys;
TreeGrid treeChildCounts;
TreeGrid treeConnectors;
std::vector<qint32> treeChildren{0};
qint32 treeColumns = 0;
qint32 grandfatherColumn = 1;
qint32 fatherColumn = 1;
qint32 subjectColumn = 1;

void TreeGrid::reset(int rows, int columns) {
    m_rows = std::max(rows, 0);
    m_columns = std::max(columns, 0);
    m_cells.assign(static_cast<size_t>(m_rows) * static_cast<size_t>(m_columns), 0);
}

void TreeGrid::growColumns(int columns) {
    if (columns <= m_columns) return;
    m_columns = columns;
    m_cells.resize(static_cast<size_t>(m_rows) * static_cast<size_t>(m_columns), 0);
}

qint32 growTreeColumns(qint32 n) {
    treeKeys.growColumns(n);
    treeChildCounts.growColumns(n);
    treeConnectors.growColumns(n);
    return n;
}

qint32 childPosition(qint32 key) {
    for (size_t i = 0; i < treeChildren.size(); ++i)
        if (treeChildren[i] == key) return static_cast<qint32>(i) + 1;
    return 0;
}

namespace {

void growTo(qint32 n) {
    if (n > treeColumns) treeColumns = growTreeColumns(n);
}

// Writes the children of the last getChildren call into a row from column 1 on.
void putChildrenIntoRow(int row, qint32 count) {
    growTo(count);
    for (qint32 j = 1; j <= count; ++j)
        treeKeys.set(row, j, treeChildren[static_cast<size_t>(j - 1)]);
}

// An ancestor that was not found among the children read for the row above (children are
// then not followed through the father key): he still stands in his row, in column 1 when
// that is free, else right of the children read, so his column always names his own cell.
qint32 placeAncestorMissingFromRow(int row, qint32 key) {
    qint32 column = 1;
    while (treeKeys.at(row, column) > 0)
        ++column;
    growTo(column);
    treeKeys.set(row, column, key);
    return column;
}

} // namespace

void buildTreeGrid(qint32 key) {
    forgetPageTreePersons();
    const int rows = treeSettings.MaxRows;
    treeColumns = 1;
    treeKeys.reset(rows, 1);
    treeChildCounts.reset(rows, 1);
    treeConnectors.reset(rows, 1);

    const qint32 father = getFatherKey(key);
    const qint32 grandfather = father > 0 ? getFatherKey(father) : 0;

    grandfatherColumn = 1;
    if (grandfather > 0) {
        treeKeys.set(1, 1, grandfather);
        const qint32 count = getChildren(grandfather);
        treeChildCounts.set(1, 1, count);
        putChildrenIntoRow(2, count);
    } else if (father > 0) {
        treeKeys.set(2, 1, father);
    }

    fatherColumn = 1;
    if (father > 0) {
        if (grandfather > 0) {
            fatherColumn = childPosition(father);
            if (fatherColumn == 0) fatherColumn = placeAncestorMissingFromRow(2, father);
        }
        const qint32 count = getChildren(father);
        treeChildCounts.set(2, 1, count);
        putChildrenIntoRow(3, count);
    } else {
        treeKeys.set(3, 1, key);
    }

    subjectColumn = 1;
    if (father > 0) {
        subjectColumn = childPosition(key);
        if (subjectColumn == 0) subjectColumn = placeAncestorMissingFromRow(3, key);
    }
    const qint32 subjectChildren = getChildren(key);
    treeChildCounts.set(3, 1, subjectChildren);
    putChildrenIntoRow(4, subjectChildren);

    // Row 5: the grandchildren, packed from column 1 in the order of their parents.
    qint32 next = 0;
    for (qint32 j = 1; j <= subjectChildren; ++j) {
        const qint32 count = getChildren(treeKeys.at(4, j));
        treeChildCounts.set(4, j, count);
        for (qint32 i = 0; i < count; ++i) {
            ++next;
            growTo(next);
            treeKeys.set(5, next, treeChildren[static_cast<size_t>(i)]);
        }
    }

    // Further generations: at least MinRows, then only while the grid is narrower than
    // MinCols, never beyond MaxRows; a generation without children ends it at once.
    qint32 found = 1;
    for (int row = 5;; ++row) {
        if (found == 0) break;
        if (row >= treeSettings.MinRows &&
            (treeColumns >= treeSettings.MinCols || row >= treeSettings.MaxRows))
            break;
        if (row >= rows) break; // the row limits are kept in order by the driver; never write past the grid
        found = 0;
        const qint32 columnsAtStart = treeColumns;
        for (qint32 column = 1; column <= columnsAtStart; ++column) {
            const qint32 person = treeKeys.at(row, column);
            if (person <= 0) continue;
            const qint32 count = getChildren(person);
            treeChildCounts.set(row, column, count);
            for (qint32 i = 0; i < count; ++i) {
                ++found;
                growTo(found);
                treeKeys.set(row + 1, found, treeChildren[static_cast<size_t>(i)]);
            }
        }
    }
}

} // namespace kivra
