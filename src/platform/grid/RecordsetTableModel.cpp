#include "platform/grid/RecordsetTableModel.h"

#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"

#include <QTimer>
#include <utility>

namespace kivra {

namespace {
RecordsetTableModel::KeyReadRunner& keyReadRunner() {
    static RecordsetTableModel::KeyReadRunner runner;
    return runner;
}
} // namespace

RecordsetTableModel::RecordsetTableModel(QObject* parent) : GridTableModel(parent) {
    m_pages.reserve(maxPages);
}

void RecordsetTableModel::setKeyReadRunner(KeyReadRunner runner) {
    keyReadRunner() = std::move(runner);
}

void RecordsetTableModel::runKeyRead(const StepsRead& read) {
    if (const KeyReadRunner& runner = keyReadRunner())
        runner(read);
    else
        read([] { return false; });
}

bool RecordsetTableModel::rowKnown(int row) const {
    try {
        if (m_clone->positionKnown(row)) return true;
    } catch (const dao::DaoError&) {
        return true; // a closed recordset: the read answers with its failure
    }
    // Asked by the program, not by the paint (a print of the rows, a look for a key): the keys
    // are read now, as a command; a stopped read gives the row empty.
    if (!painting() && !m_readAsked) {
        const dao::RecordsetPtr clone = m_clone;
        bool read = false;
        m_readAsked = true;
        runKeyRead([&](const std::function<bool()>& stopped) {
            try {
                read = clone->readKeys(row, stopped);
            } catch (const dao::DaoError&) {
                read = false;
            }
        });
        m_readAsked = false;
        m_wanted = -1;
        if (clone != m_clone) return false;
        // Pages made in the read's turns hold rows the busy file could not give.
        m_pages.clear();
        return read;
    }
    m_wanted = qMax(m_wanted, row);
    if (!m_readAsked) {
        m_readAsked = true;
        QTimer::singleShot(0, const_cast<RecordsetTableModel*>(this), &RecordsetTableModel::readWantedKeys);
    }
    return false;
}

void RecordsetTableModel::readWantedKeys() {
    const int wanted = std::exchange(m_wanted, -1);
    if (!m_clone || wanted < 0) {
        m_readAsked = false;
        return;
    }
    const dao::RecordsetPtr clone = m_clone;
    bool read = false;
    runKeyRead([&](const std::function<bool()>& stopped) {
        try {
            read = clone->readKeys(wanted, stopped);
        } catch (const dao::DaoError&) {
            // Stopped inside a step of the key statement, or the rows can no longer be read: the
            // rows stay empty.
            read = false;
        }
    });
    // The rows painted in the command's turns waited for this read (asked again, the command
    // would run inside itself); what its turns read of the rows is dropped too, as the file was
    // busy with the keys then.
    m_readAsked = false;
    m_wanted = -1;
    // Set anew meanwhile: those rows are another read's.
    if (clone != m_clone) return;
    m_pages.clear();
    if (read) {
        if (m_count > 0 && !m_fields.isEmpty())
            emit dataChanged(index(0, 0), index(m_count - 1, static_cast<int>(m_fields.size()) - 1));
        return;
    }
    emit readStopped(knownRows());
}

int RecordsetTableModel::knownRows() const {
    int known = 0;
    try {
        while (known < m_count && m_clone->positionKnown(known + pageRows))
            known += pageRows;
        while (known < m_count && m_clone->positionKnown(known))
            ++known;
    } catch (const dao::DaoError&) {
        known = 0;
    }
    return qMin(known, m_count);
}

void RecordsetTableModel::setRecordset(const dao::RecordsetPtr& rs) {
    beginResetModel();
    m_bound = rs;
    m_clone.reset();
    m_fields.clear();
    m_pages.clear();
    m_count = 0;
    m_rowsRead = 0;
    m_wanted = -1;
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
            if (row - first < static_cast<int>(p.rows.size())) {
                p.used = ++m_clock;
                return &p;
            }
            // Made while the keys after it were not read: made again below.
            p.first = -1;
            p.used = 0;
            break;
        }
    // Keys not read are read by a command afterwards, never here: the grid paints from here. A
    // page holds the rows up to the last one whose key is read.
    if (!rowKnown(row)) return nullptr;
    int last = qMin(first + pageRows, m_count);
    while (last > row + 1 && !m_clone->positionKnown(last - 1))
        --last;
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
        if (p.first == first && row - first < static_cast<int>(p.bookmarks.size()))
            return p.bookmarks[static_cast<size_t>(row - first)];
    // Without reading the row: the position alone gives its bookmark, once its key is read.
    if (!rowKnown(row)) return -1;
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
        // A row beyond the keys read (a click on a row not yet shown): they are read as a
        // command; stopped, the cursor stays where it was.
        if (!m_bound->positionKnown(row)) {
            bool read = false;
            const dao::RecordsetPtr bound = m_bound;
            // The rows painted in the command's turns wait for this read, as in readWantedKeys.
            const bool asked = std::exchange(m_readAsked, true);
            runKeyRead([&](const std::function<bool()>& stopped) {
                try {
                    read = bound->readKeys(row, stopped);
                } catch (const dao::DaoError&) {
                    read = false;
                }
            });
            m_readAsked = asked;
            if (!asked) m_wanted = -1;
            if (bound != m_bound) return;
            m_pages.clear();
            if (!read) {
                emit readStopped(knownRows());
                return;
            }
        }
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
