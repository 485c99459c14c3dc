// Layout and compaction of the generation grid: children under their parents, parents spread
// apart where their children need room, the ancestors in one column, then empty columns and
// rows removed.

#include "familytree/prgStammbaumSteps.h"

#include <algorithm>

namespace kivra {

namespace {

void growBy(TreePage& page, qint32 d) {
    page.columns = page.growColumns(page.columns + d);
}

bool occupied(const TreePage& page, int row, int column) {
    return page.keys.at(row, column) > 0;
}

// Moves the cells of a row from column c on d columns to the right; the d cells from c on
// become empty. Always made right after growing the grid by d, so nothing falls off the end.
void insertEmptyCells(TreePage& page, int row, qint32 c, qint32 d) {
    for (qint32 v = page.columns; v >= c + d; --v)
        page.keys.set(row, v, page.keys.at(row, v - d));
    for (qint32 v = c; v < c + d; ++v)
        page.keys.set(row, v, 0);
}

void growAndInsert(TreePage& page, int fromRow, int toRow, qint32 c, qint32 d) {
    growBy(page, d);
    for (int r = fromRow; r <= toRow; ++r)
        insertEmptyCells(page, r, c, d);
}

// Removes the last count persons of a row (their own children counted by their ordinal) and,
// row by row below, the descendants built from them: those stand at the end of their rows,
// which the layout has not reached yet.
void removeTrailingPersons(TreePage& page, int row, qint32 count) {
    while (count > 0 && row <= page.settings.MaxRows) {
        qint32 ordinal = 0;
        for (qint32 k = 1; k <= page.columns; ++k)
            if (occupied(page, row, k)) ++ordinal;
        qint32 children = 0;
        for (qint32 k = page.columns; k >= 1 && count > 0; --k) {
            if (!occupied(page, row, k)) continue;
            children += std::max(page.childCounts.at(row, ordinal), 0);
            page.childCounts.set(row, ordinal, 0);
            page.keys.set(row, k, 0);
            --ordinal;
            --count;
        }
        count = children;
        ++row;
    }
}

// Pass 1: each parent of row r takes as many columns as it has children, and its children
// are gathered into those columns of row r + 1, starting under it. Parents beyond the column
// limit are not laid out: rather than leave their children under other parents, the row's
// families stop at the last one laid out, and those parents are marked as cut.
void placeChildrenUnderParents(TreePage& page) {
    const int maxRows = page.settings.MaxRows;
    for (int r = 4; r <= maxRows - 1; ++r) {
        const qint32 maxCols = page.settings.MaxCols;
        qint32 ordinal = 0;
        // The columns of the last parent passed: its own cell and the cells its children use.
        qint32 spanEnd = 0;
        qint32 c = 1;
        for (; c <= maxCols; ++c) {
            if (c > page.columns) break;
            if (!occupied(page, r, c)) {
                // An empty cell inside the last parent's columns stands over that parent's own
                // children: they stay together. Any other empty cell gets nothing under it, so
                // the children of the parents further right move on towards them.
                if (c > spanEnd && occupied(page, r + 1, c)) growAndInsert(page, r + 1, r + 1, c, 1);
                continue;
            }
            ++ordinal;
            const qint32 n = page.childCounts.at(r, ordinal);
            if (n <= 0) {
                // Nothing under a childless person.
                if (occupied(page, r + 1, c)) growAndInsert(page, r + 1, r + 1, c, 1);
                spanEnd = c;
                continue;
            }
            // Gathering: fill the n cells from c on with the next occupied cells of the row.
            qint32 taken = 0;
            for (qint32 l = c; l <= c + n - 1; ++l) {
                if (occupied(page, r + 1, l)) {
                    ++taken;
                    continue;
                }
                qint32 m = 0;
                for (qint32 x = l + 1; x <= page.columns; ++x) {
                    if (occupied(page, r + 1, x)) {
                        m = x;
                        break;
                    }
                }
                if (m == 0) continue;
                for (qint32 t = 0; t <= n - taken - 1; ++t) {
                    page.keys.set(r + 1, l + t, page.keys.at(r + 1, m + t));
                    page.keys.set(r + 1, m + t, 0);
                }
            }
            spanEnd = c + n - 1;
            // Widening: the parent's own row needs n - 1 free cells right of it.
            if (n >= 2) {
                qint32 need = n - 1;
                for (qint32 k = c + 1; k <= page.columns; ++k) {
                    if (occupied(page, r, k)) break;
                    if (--need == 0) break;
                }
                if (need > 0) {
                    growAndInsert(page, 4, r, c + 1, need);
                    c += need;
                }
            }
        }
        qint32 cutChildren = 0;
        for (; c <= page.columns; ++c) {
            if (!occupied(page, r, c)) continue;
            ++ordinal;
            const qint32 n = page.childCounts.at(r, ordinal);
            if (n <= 0) continue;
            cutChildren += n;
            page.childCounts.set(r, ordinal, cutFamily);
        }
        removeTrailingPersons(page, r + 1, cutChildren);
    }
}

// Pass 2: a childless person with nobody above it and an empty cell on its left closes up
// to the nearest person on its left.
void closeUpLonePersons(TreePage& page) {
    const int maxRows = page.settings.MaxRows;
    for (int r = 4; r <= maxRows; ++r) {
        qint32 ordinal = 0;
        const qint32 columnsAtStart = page.columns;
        for (qint32 k = 1; k <= columnsAtStart; ++k) {
            if (!occupied(page, r, k)) continue;
            ++ordinal;
            if (page.childCounts.at(r, ordinal) > 0 || occupied(page, r - 1, k) || k < 2 ||
                occupied(page, r, k - 1))
                continue;
            for (qint32 l = k - 2; l >= 1; --l) {
                if (occupied(page, r, l)) {
                    page.keys.set(r, l + 1, page.keys.at(r, k));
                    page.keys.set(r, k, 0);
                    break;
                }
            }
        }
    }
}

// Pass 3: the subject's descendants move right until its last child stands under it.
void alignDescendantsWithSubject(TreePage& page) {
    const qint32 children = page.childCounts.at(3, 1);
    if (children < page.subjectColumn)
        growAndInsert(page, 4, page.settings.MaxRows, 1, page.subjectColumn - children);
}

// Pass 4: grandfather, father and subject into one column.
void alignAncestors(TreePage& page) {
    const int maxRows = page.settings.MaxRows;
    if (page.subjectColumn < page.fatherColumn) {
        growAndInsert(page, 3, maxRows, 1, page.fatherColumn - page.subjectColumn);
        page.subjectColumn = page.fatherColumn;
    } else if (page.fatherColumn < page.subjectColumn) {
        const qint32 d = page.subjectColumn - page.fatherColumn;
        growAndInsert(page, 1, 2, 1, d);
        page.grandfatherColumn += d;
        page.fatherColumn = page.subjectColumn;
    }
    if (page.grandfatherColumn < page.fatherColumn) {
        growAndInsert(page, 1, 1, 1, page.fatherColumn - page.grandfatherColumn);
        page.grandfatherColumn = page.fatherColumn;
    }
}

bool columnEmpty(const TreePage& page, qint32 c) {
    for (int r = 1; r <= page.settings.MaxRows; ++r)
        if (occupied(page, r, c)) return false;
    return true;
}

bool rowEmpty(const TreePage& page, int r) {
    for (qint32 c = 1; c <= page.columns; ++c)
        if (occupied(page, r, c)) return false;
    return true;
}

// Moves the cells of the rows one column to the left from column a on.
void shiftRowsLeft(TreePage& page, int fromRow, int toRow, qint32 a) {
    for (int r = fromRow; r <= toRow; ++r) {
        for (qint32 j = a; j <= page.columns - 1; ++j)
            page.keys.set(r, j, page.keys.at(r, j + 1));
        page.keys.set(r, page.columns, 0);
    }
}

} // namespace

void layoutTreeGrid(TreePage& page) {
    placeChildrenUnderParents(page);
    dumpTreeGrid(page, 11);
    closeUpLonePersons(page);
    dumpTreeGrid(page, 12);
    alignDescendantsWithSubject(page);
    dumpTreeGrid(page, 13);
    alignAncestors(page);
}

void compactTreeGrid(TreePage& page) {
    const int maxRows = page.settings.MaxRows;
    while (page.columns >= 2 && columnEmpty(page, 1)) {
        shiftRowsLeft(page, 1, maxRows, 1);
        --page.columns;
    }
    while (page.columns > 1 && columnEmpty(page, page.columns))
        --page.columns;
    // Inner empty columns go from the descendants' rows only: the ancestor rows keep theirs,
    // so the three ancestors stay in their column.
    const qint32 columnsAtStart = page.columns;
    for (qint32 a = 1; a <= columnsAtStart; ++a) {
        if (columnEmpty(page, a)) {
            shiftRowsLeft(page, 4, maxRows, a);
            --page.columns;
            --a;
        }
        if (a == page.columns) break;
    }
    for (int r = maxRows; r >= 5; --r) {
        if (!rowEmpty(page, r)) break;
        --page.settings.MaxRows;
    }
}

} // namespace kivra
