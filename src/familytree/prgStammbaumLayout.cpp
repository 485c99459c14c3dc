// Layout and compaction of the generation grid: children under their parents, parents spread
// apart where their children need room, the ancestors in one column, then empty columns and
// rows removed.

#include "familytree/prgStammbaum.h"

namespace kivra {

namespace {

void growBy(qint32 d) {
    treeColumns = growTreeColumns(treeColumns + d);
}

bool occupied(int row, int column) {
    return treeKeys.at(row, column) > 0;
}

// Moves the cells of a row from column c on d columns to the right; the d cells from c on
// become empty. Always made right after growing the grid by d, so nothing falls off the end.
void insertEmptyCells(int row, qint32 c, qint32 d) {
    for (qint32 v = treeColumns; v >= c + d; --v)
        treeKeys.set(row, v, treeKeys.at(row, v - d));
    for (qint32 v = c; v < c + d; ++v)
        treeKeys.set(row, v, 0);
}

void growAndInsert(int fromRow, int toRow, qint32 c, qint32 d) {
    growBy(d);
    for (int r = fromRow; r <= toRow; ++r)
        insertEmptyCells(r, c, d);
}

// Pass 1: each parent of row r takes as many columns as it has children, and its children
// are gathered into those columns of row r + 1, starting under it.
void placeChildrenUnderParents() {
    const int maxRows = treeSettings.MaxRows;
    for (int r = 4; r <= maxRows - 1; ++r) {
        const qint32 maxCols = treeSettings.MaxCols;
        qint32 ordinal = 0;
        // The columns of the last parent passed: its own cell and the cells its children use.
        qint32 spanEnd = 0;
        for (qint32 c = 1; c <= maxCols; ++c) {
            if (c > treeColumns) break;
            if (!occupied(r, c)) {
                // An empty cell inside the last parent's columns stands over that parent's own
                // children: they stay together. Any other empty cell gets nothing under it, so
                // the children of the parents further right move on towards them.
                if (c > spanEnd && occupied(r + 1, c)) growAndInsert(r + 1, r + 1, c, 1);
                continue;
            }
            ++ordinal;
            const qint32 n = treeChildCounts.at(r, ordinal);
            if (n == 0) {
                // Nothing under a childless person.
                if (occupied(r + 1, c)) growAndInsert(r + 1, r + 1, c, 1);
                spanEnd = c;
                continue;
            }
            // Gathering: fill the n cells from c on with the next occupied cells of the row.
            qint32 taken = 0;
            for (qint32 l = c; l <= c + n - 1; ++l) {
                if (occupied(r + 1, l)) {
                    ++taken;
                    continue;
                }
                qint32 m = 0;
                for (qint32 x = l + 1; x <= treeColumns; ++x) {
                    if (occupied(r + 1, x)) {
                        m = x;
                        break;
                    }
                }
                if (m == 0) continue;
                for (qint32 t = 0; t <= n - taken - 1; ++t) {
                    treeKeys.set(r + 1, l + t, treeKeys.at(r + 1, m + t));
                    treeKeys.set(r + 1, m + t, 0);
                }
            }
            spanEnd = c + n - 1;
            // Widening: the parent's own row needs n - 1 free cells right of it.
            if (n >= 2) {
                qint32 need = n - 1;
                for (qint32 k = c + 1; k <= treeColumns; ++k) {
                    if (occupied(r, k)) break;
                    if (--need == 0) break;
                }
                if (need > 0) {
                    growAndInsert(4, r, c + 1, need);
                    c += need;
                }
            }
        }
    }
}

// Pass 2: a childless person with nobody above it and an empty cell on its left closes up
// to the nearest person on its left.
void closeUpLonePersons() {
    const int maxRows = treeSettings.MaxRows;
    for (int r = 4; r <= maxRows; ++r) {
        qint32 ordinal = 0;
        const qint32 columnsAtStart = treeColumns;
        for (qint32 k = 1; k <= columnsAtStart; ++k) {
            if (!occupied(r, k)) continue;
            ++ordinal;
            if (treeChildCounts.at(r, ordinal) != 0 || occupied(r - 1, k) || k < 2 || occupied(r, k - 1))
                continue;
            for (qint32 l = k - 2; l >= 1; --l) {
                if (occupied(r, l)) {
                    treeKeys.set(r, l + 1, treeKeys.at(r, k));
                    treeKeys.set(r, k, 0);
                    break;
                }
            }
        }
    }
}

// Pass 3: the subject's descendants move right until its last child stands under it.
void alignDescendantsWithSubject() {
    const qint32 children = treeChildCounts.at(3, 1);
    if (children < subjectColumn) growAndInsert(4, treeSettings.MaxRows, 1, subjectColumn - children);
}

// Pass 4: grandfather, father and subject into one column.
void alignAncestors() {
    const int maxRows = treeSettings.MaxRows;
    if (subjectColumn < fatherColumn) {
        growAndInsert(3, maxRows, 1, fatherColumn - subjectColumn);
        subjectColumn = fatherColumn;
    } else if (fatherColumn < subjectColumn) {
        const qint32 d = subjectColumn - fatherColumn;
        growAndInsert(1, 2, 1, d);
        grandfatherColumn += d;
        fatherColumn = subjectColumn;
    }
    if (grandfatherColumn < fatherColumn) {
        growAndInsert(1, 1, 1, fatherColumn - grandfatherColumn);
        grandfatherColumn = fatherColumn;
    }
}

bool columnEmpty(qint32 c) {
    for (int r = 1; r <= treeSettings.MaxRows; ++r)
        if (occupied(r, c)) return false;
    return true;
}

bool rowEmpty(int r) {
    for (qint32 c = 1; c <= treeColumns; ++c)
        if (occupied(r, c)) return false;
    return true;
}

// Moves the cells of the rows one column to the left from column a on.
void shiftRowsLeft(int fromRow, int toRow, qint32 a) {
    for (int r = fromRow; r <= toRow; ++r) {
        for (qint32 j = a; j <= treeColumns - 1; ++j)
            treeKeys.set(r, j, treeKeys.at(r, j + 1));
        treeKeys.set(r, treeColumns, 0);
    }
}

} // namespace

void layoutTreeGrid() {
    placeChildrenUnderParents();
    dumpTreeGrid(11);
    closeUpLonePersons();
    dumpTreeGrid(12);
    alignDescendantsWithSubject();
    dumpTreeGrid(13);
    alignAncestors();
}

void compactTreeGrid() {
    const int maxRows = treeSettings.MaxRows;
    while (treeColumns >= 2 && columnEmpty(1)) {
        shiftRowsLeft(1, maxRows, 1);
        --treeColumns;
    }
    while (treeColumns > 1 && columnEmpty(treeColumns))
        --treeColumns;
    // Inner empty columns go from the descendants' rows only: the ancestor rows keep theirs,
    // so the three ancestors stay in their column.
    const qint32 columnsAtStart = treeColumns;
    for (qint32 a = 1; a <= columnsAtStart; ++a) {
        if (columnEmpty(a)) {
            shiftRowsLeft(4, maxRows, a);
            --treeColumns;
            --a;
        }
        if (a == treeColumns) break;
    }
    for (int r = maxRows; r >= 5; --r) {
        if (!rowEmpty(r)) break;
        --treeSettings.MaxRows;
    }
}

} // namespace kivra
