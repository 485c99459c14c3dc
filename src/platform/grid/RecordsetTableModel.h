#pragma once

#include "platform/grid/GridTableModel.h"

#include <functional>
#include <vector>

namespace kivra {

// The rows of a recordset, for a grid over a list of any length. The model reads rows through
// its own clone, a page at a time, into a cache of a few pages, so opening, scrolling and
// counting never read every row; the bookmark of a row is the recordset's. The recordset bound
// to the grid is moved only to keep its current record on the grid's current row.
class RecordsetTableModel : public GridTableModel {
    Q_OBJECT
public:
    static constexpr int pageRows = 64;
    static constexpr int maxPages = 16;

    explicit RecordsetTableModel(QObject* parent = nullptr);

    // Shows the rows of rs (nullptr: none). The count is taken now; refresh() takes it again.
    void setRecordset(const dao::RecordsetPtr& rs);
    dao::RecordsetPtr recordset() const { return m_bound; }
    // Drops the cache and counts again, for rows changed behind the model's back.
    void refresh();

    QStringList fieldNames() const override { return m_fields; }
    Variant value(int row, int field) const override;
    dao::Bookmark bookmark(int row) const override;
    int rowOfBookmark(dao::Bookmark bookmark) const override;
    void setCurrentRow(int row) override;
    int currentRow() const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    // Rows read from the recordset since it was set, and rows held in the cache now.
    qint64 rowsRead() const { return m_rowsRead; }
    int rowsHeld() const;

    // A read of a list's keys that may take seconds (a filter whose rows lie far apart in the
    // list's order): the model never reads them while the grid paints or asks for a row's
    // bookmark. It shows such rows empty and, once the event loop runs again, reads the keys up
    // to the last row wanted through the runner, which runs read as a command of the program
    // (its word, the windows' turns, Escape): read gets the function to call between its short
    // steps, which answers true once the command was stopped. The program sets the runner at
    // start; without one the keys are read there without turns.
    using StepsRead = std::function<void(const std::function<bool()>& stopped)>;
    using KeyReadRunner = std::function<void(const StepsRead& read)>;
    static void setKeyReadRunner(KeyReadRunner runner);
    static void runKeyRead(const StepsRead& read);
    // Whether the rows wait for such a read (for tests that place a stop in it).
    bool readPending() const { return m_readAsked; }

private:
    // The keys up to row are read: true at once when they are, else notes the row for the read
    // that follows and answers false.
    bool rowKnown(int row) const;
    void readWantedKeys();
    // The rows from the first whose keys are read.
    int knownRows() const;

    struct Page {
        int first = -1;
        quint64 used = 0;
        std::vector<std::vector<Variant>> rows;
        std::vector<dao::Bookmark> bookmarks;
    };
    const Page* pageOf(int row) const;

    dao::RecordsetPtr m_bound;
    dao::RecordsetPtr m_clone;
    QStringList m_fields;
    int m_count = 0;
    mutable std::vector<Page> m_pages;
    mutable quint64 m_clock = 0;
    mutable qint64 m_rowsRead = 0;
    mutable int m_wanted = -1;
    mutable bool m_readAsked = false;
};

} // namespace kivra
