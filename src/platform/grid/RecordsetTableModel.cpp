#include "platform/grid/RecordsetTableModel.h"

#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"

namespace kivra {

RecordsetTableModel::RecordsetTableModel(QObject* parent) : GridTableModel(parent) {
    m_pages.reserve(maxPages);
}

void RecordsetTableModel::setRecordset(const dao::RecordsetPtr& rs) {
    beginResetModel();
    m_bound = rs;
    m_clone.reset();
    m_fields.clear();
    m_pages.clear();
    m_count = 0;
    m_rowsRead = 0;
    try {
        if (m_bound) {
            m_clone = m_bound->Clone();
            m_fields = m_clone->fieldNames();
            m_count = m_clone->RecordCount();
        }
    } catch (const dao::DaoError&) {
        // A closed recordset shows no rows.
        m_clone.reset();
        m_count = 0;
    }
    endResetModel();
}

void RecordsetTableModel::refresh() {
    beginResetModel();
    m_pages.clear();
    try {
        m_count = m_clone ? m_clone->RecordCount() : 0;
    } catch (const dao::DaoError&) {
        m_count = 0;
    }
    endResetModel();
}

int RecordsetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

int RecordsetTableModel::rowsHeld() const {
    int held = 0;
    for (const Page& p : m_pages)
        held += static_cast<int>(p.rows.size());
    return held;
}

const RecordsetTableModel::Page* RecordsetTableModel::pageOf(int row) const {
    if (!m_clone || row < 0 || row >= m_count) return nullptr;
    const int first = row - row % pageRows;
    for (Page& p : m_pages)
        if (p.first == first) {
            p.used = ++m_clock;
            return &p;
        }
    Page* page = nullptr;
    if (static_cast<int>(m_pages.size()) < maxPages) {
        page = &m_pages.emplace_back();
    } else {
        page = &m_pages.front();
        for (Page& p : m_pages)
            if (p.used < page->used) page = &p;
    }
    page->first = first;
    page->used = ++m_clock;
    page->rows.clear();
    page->bookmarks.clear();
    const int last = qMin(first + pageRows, m_count);
    const int fields = static_cast<int>(m_fields.size());
    for (int r = first; r < last; ++r) {
        std::vector<Variant> values(static_cast<size_t>(fields), Variant::null());
        dao::Bookmark bm = -1;
        try {
            m_clone->setAbsolutePosition(r);
            bm = m_clone->Bookmark();
            for (int f = 0; f < fields; ++f)
                values[static_cast<size_t>(f)] = m_clone->Fields(f).Value();
        } catch (const dao::DaoError&) {
            // A row deleted since the count, or past a shrunken end: it shows empty.
        }
        page->rows.push_back(std::move(values));
        page->bookmarks.push_back(bm);
        ++m_rowsRead;
    }
    return page;
}

Variant RecordsetTableModel::value(int row, int field) const {
    const Page* page = pageOf(row);
    if (!page || field < 0 || field >= static_cast<int>(m_fields.size())) return Variant::null();
    return page->rows[static_cast<size_t>(row - page->first)][static_cast<size_t>(field)];
}

dao::Bookmark RecordsetTableModel::bookmark(int row) const {
    if (!m_clone || row < 0 || row >= m_count) return -1;
    const int first = row - row % pageRows;
    for (const Page& p : m_pages)
        if (p.first == first) return p.bookmarks[static_cast<size_t>(row - first)];
    // Without reading the row: the position alone gives its bookmark.
    try {
        m_clone->setAbsolutePosition(row);
        return m_clone->Bookmark();
    } catch (const dao::DaoError&) {
        return -1;
    }
}

int RecordsetTableModel::rowOfBookmark(dao::Bookmark bookmark) const {
    if (!m_clone || bookmark < 0) return -1;
    try {
        m_clone->setBookmark(bookmark);
        const int row = m_clone->AbsolutePosition();
        return row < m_count ? row : -1;
    } catch (const dao::DaoError&) {
        return -1;
    }
}

void RecordsetTableModel::setCurrentRow(int row) {
    if (!m_bound || row < 0 || row >= m_count) return;
    try {
        if (m_bound->AbsolutePosition() != row) m_bound->setAbsolutePosition(row);
    } catch (const dao::DaoError&) {
        // The bound cursor stays where it was.
    }
}

int RecordsetTableModel::currentRow() const {
    if (!m_bound || m_count == 0) return -1;
    try {
        if (m_bound->isBOF() || m_bound->isEOF()) return -1;
        const int position = m_bound->AbsolutePosition();
        return position >= 0 && position < m_count ? position : -1;
    } catch (const dao::DaoError&) {
        return -1;
    }
}

} // namespace kivra
