// The generation grid: one row per generation, one person or nothing per cell.

#include "familytree/prgStammbaumSteps.h"

#include <algorithm>

namespace kivra {

void TreeGrid::reset(int rows, int columns) {
    m_rows = std::max(rows, 0);
    m_columns = std::max(columns, 0);
    // A page grows column by column while it is laid out: room for the columns of a usual page
    // from the start spares it a copy of its grids at each step.
    m_cells.reserve(static_cast<size_t>(m_rows) * static_cast<size_t>(std::max(m_columns, kUsualColumns)));
    m_cells.assign(static_cast<size_t>(m_rows) * static_cast<size_t>(m_columns), 0);
}

void TreeGrid::growColumns(int columns) {
    if (columns <= m_columns) return;
    m_columns = columns;
    m_cells.resize(static_cast<size_t>(m_rows) * static_cast<size_t>(m_columns), 0);
}

void TreeGrid::keepColumns(int columns) {
    if (columns < m_columns) {
        m_columns = std::max(columns, 0);
        m_cells.resize(static_cast<size_t>(m_rows) * static_cast<size_t>(m_columns));
    }
    // A page waiting for its writer holds no more than twice its cells.
    if (m_cells.capacity() > 2 * m_cells.size()) m_cells.shrink_to_fit();
}

qint32 TreePage::growColumns(qint32 n) {
    keys.growColumns(n);
    childCounts.growColumns(n);
    connectors.growColumns(n);
    return n;
}

TreeCell TreePage::person(qint32 key) const {
    if (const auto found = persons.find(key); found != persons.end()) return treeCellOf(found->second);
    if (shared) return shared->find(key);
    return {};
}

TreeCell TreeRecordBatch::find(qint32 key) const {
    // Only persons' keys are asked for: an empty cell (0) or a key no page links stays empty.
    if (key <= 0) return {};
    if (m_held && m_held->families())
        if (const qint32 slot = m_held->families()->slotOf(key); slot >= 0)
            return m_held->holds(slot) ? m_held->cell(slot, key) : TreeCell{};
    const auto found = std::lower_bound(m_others.begin(), m_others.end(), key,
                                        [](const TreePerson& record, qint32 k) { return record.key < k; });
    return found != m_others.end() && found->key == key ? treeCellOf(*found) : TreeCell{};
}

namespace {

// The index (from 1) of key among children, 0 when it is not there.
qint32 childPosition(TreeChildren children, qint32 key) {
    const auto found = std::find(children.begin(), children.end(), key);
    return found == children.end() ? 0 : static_cast<qint32>(found - children.begin()) + 1;
}

void growTo(TreePage& page, qint32 n) {
    if (n > page.columns) page.columns = page.growColumns(n);
}

// Writes the children into a row from column 1 on.
void putChildrenIntoRow(TreePage& page, int row, TreeChildren children) {
    growTo(page, static_cast<qint32>(children.size()));
    for (size_t j = 0; j < children.size(); ++j)
        page.keys.set(row, static_cast<int>(j + 1), children[j]);
}

// An ancestor that was not found among the children read for the row above (children are
// then not followed through the father key): he still stands in his row, in column 1 when
// that is free, else right of the children read, so his column always names his own cell.
qint32 placeAncestorMissingFromRow(TreePage& page, int row, qint32 key) {
    qint32 column = 1;
    while (page.keys.at(row, column) > 0)
        ++column;
    growTo(page, column);
    page.keys.set(row, column, key);
    return column;
}

qint32 count(TreeChildren children) {
    return static_cast<qint32>(children.size());
}

// The same for the reader of one page and the families of a pass: Families gives fatherKey
// and children.
template <class Families> void buildGrid(TreePage& page, qint32 key, Families& reader) {
    const TreeSettings& settings = page.settings;
    const int rows = settings.MaxRows;
    page.persons.clear();
    page.shared.reset();
    page.columns = 1;
    page.keys.reset(rows, 1);
    page.childCounts.reset(rows, 1);
    page.connectors.reset(rows, 1);

    const qint32 father = reader.fatherKey(key);
    const qint32 grandfather = father > 0 ? reader.fatherKey(father) : 0;

    page.grandfatherColumn = 1;
    if (grandfather > 0) {
        page.keys.set(1, 1, grandfather);
        const TreeChildren children = reader.children(grandfather);
        page.childCounts.set(1, 1, count(children));
        putChildrenIntoRow(page, 2, children);
    } else if (father > 0) {
        page.keys.set(2, 1, father);
    }

    page.fatherColumn = 1;
    if (father > 0) {
        if (grandfather > 0) {
            page.fatherColumn = childPosition(reader.children(grandfather), father);
            if (page.fatherColumn == 0) page.fatherColumn = placeAncestorMissingFromRow(page, 2, father);
        }
        const TreeChildren children = reader.children(father);
        page.childCounts.set(2, 1, count(children));
        putChildrenIntoRow(page, 3, children);
    } else {
        page.keys.set(3, 1, key);
    }

    page.subjectColumn = 1;
    if (father > 0) {
        page.subjectColumn = childPosition(reader.children(father), key);
        if (page.subjectColumn == 0) page.subjectColumn = placeAncestorMissingFromRow(page, 3, key);
    }
    const TreeChildren subjectChildren = reader.children(key);
    const qint32 subjectCount = count(subjectChildren);
    page.childCounts.set(3, 1, subjectCount);
    putChildrenIntoRow(page, 4, subjectChildren);

    // Row 5: the grandchildren, packed from column 1 in the order of their parents.
    qint32 next = 0;
    for (qint32 j = 1; j <= subjectCount; ++j) {
        const TreeChildren children = reader.children(page.keys.at(4, j));
        page.childCounts.set(4, j, count(children));
        for (const qint32 child : children) {
            ++next;
            growTo(page, next);
            page.keys.set(5, next, child);
        }
    }

    // Further generations: at least MinRows, then only while the grid is narrower than
    // MinCols, never beyond MaxRows; a generation without children ends it at once.
    qint32 found = 1;
    for (int row = 5;; ++row) {
        if (found == 0) break;
        if (row >= settings.MinRows && (page.columns >= settings.MinCols || row >= settings.MaxRows)) break;
        if (row >= rows) break; // the row limits are kept in order by the driver; never write past the grid
        found = 0;
        const qint32 columnsAtStart = page.columns;
        for (qint32 column = 1; column <= columnsAtStart; ++column) {
            const qint32 person = page.keys.at(row, column);
            if (person <= 0) continue;
            const TreeChildren children = reader.children(person);
            page.childCounts.set(row, column, count(children));
            for (const qint32 child : children) {
                ++found;
                growTo(page, found);
                page.keys.set(row + 1, found, child);
            }
        }
    }
}

} // namespace

void buildTreeGrid(TreePage& page, qint32 key, TreeReader& reader) {
    buildGrid(page, key, reader);
}

void buildTreeGrid(TreePage& page, qint32 key, const TreeFamilyIndex& families) {
    buildGrid(page, key, families);
}

} // namespace kivra
