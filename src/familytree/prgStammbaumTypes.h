#pragma once

// The values of the family-tree generator: its settings, the page that its steps hand on from
// one to the next, and the families a pass reads once for all its pages.

#include "familytree/prgStammbaumRoom.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace kivra {

namespace dao {
class RowView;
}

// ---- settings ---------------------------------------------------------------------------

// The eight tree settings, read from the program properties. A page may lower the two row
// limits of its own copy (depth rule, compaction).
struct TreeSettings {
    bool MakeHTML = true; // whole pages ".htm"; off: head-less fragments ".htt"
    bool MakeAll = false; // with MakeHTML: a page for every person, not only the marked ones
    bool ForWomen = true; // children are found through MKEY
    bool ForMen = true;   // children are found through VKEY
    qint16 MinCols = 10;  // after MinRows rows, further generations only while narrower
    qint16 MaxCols = 99;  // the layout examines parents only up to this column
    qint16 MinRows = 5;   // generations built at least (counting the three ancestor rows)
    qint16 MaxRows = 15;  // generations built at most; the row count of the grids
};

// No page holds more generations than this, whatever a setting or a person's depth says.
inline constexpr int maxTreeGenerations = 99;

// ---- the generation grid ----------------------------------------------------------------

// One grid of the tree: rows 1..rows(), columns 1..columns(), cells 32-bit integers. Reads
// outside the grid give 0 (an empty cell); writes outside it are dropped. Columns are stored
// one after the other, so growing the grid by columns keeps every cell in place.
class TreeGrid {
public:
    void reset(int rows, int columns);
    void growColumns(int columns);
    // Drops the columns beyond columns and gives their memory back.
    void keepColumns(int columns);
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    qint32 at(int row, int column) const {
        if (row < 1 || row > m_rows || column < 1 || column > m_columns) return 0;
        return m_cells[index(row, column)];
    }
    void set(int row, int column, qint32 value) {
        if (row < 1 || row > m_rows || column < 1 || column > m_columns) return;
        m_cells[index(row, column)] = value;
    }

private:
    static constexpr int kUsualColumns = 16;
    size_t index(int row, int column) const {
        return static_cast<size_t>(column - 1) * static_cast<size_t>(m_rows) + static_cast<size_t>(row - 1);
    }
    int m_rows = 0;
    int m_columns = 0;
    std::vector<qint32> m_cells;
};

// What one cell of the page shows.
struct TreePerson {
    qint32 key = 0;
    QString searchCode = QStringLiteral("&nbsp;");
    QString displayName = QStringLiteral("&nbsp;"); // "&nbsp;": shown as an empty cell
    QString sourceRef;
    bool hasPage = false;
};

// What a cell of the page shows, as the page's text reads it: views of the texts of a record held
// elsewhere (a TreePerson, or the records a pass holds), never a copy of them.
struct TreeCell {
    qint32 key = 0;
    QStringView searchCode = u"&nbsp;";
    QStringView displayName = u"&nbsp;"; // "&nbsp;": shown as an empty cell
    QStringView sourceRef;
    bool hasPage = false;
    // Whether its name or source reference is long enough to widen its column (see
    // treeCellWidens); -1 when not known yet.
    qint8 wide = -1;
};
// Whether a cell of these texts widens its column: a source reference of more than 12
// characters or a name of more than 9, as a reader counts characters.
bool treeCellWidens(QStringView displayName, QStringView sourceRef);
// The same for texts whose characters are counted already.
bool treeCellWidensBy(qsizetype nameCharacters, qsizetype sourceCharacters);
// The cell of a record; it shows the record's texts as long as the record lives unchanged.
inline TreeCell treeCellOf(const TreePerson& person) {
    return {person.key, person.searchCode, person.displayName, person.sourceRef, person.hasPage};
}

// The child count of a parent whose children the column limit left off the page.
inline constexpr qint32 cutFamily = -1;

// The cell records of persons by key.
using TreeRecords = std::unordered_map<qint32, TreePerson>;

class TreeRecordBatch;

// One page of the tree: the settings it was made with, its grids and the columns of the three
// ancestors. Made by makeTreePage and handed from step to step.
struct TreePage {
    TreeSettings settings;
    TreeGrid keys;                // KEY of the person in a cell, 0 for an empty cell
    TreeGrid childCounts;         // rows 1-3: column 1 only; rows 4 on: by ordinal in the row
    TreeGrid connectors;          // code of the line piece drawn under each cell
    qint32 columns = 0;           // columns in use
    qint32 grandfatherColumn = 1; // row 1
    qint32 fatherColumn = 1;      // row 2
    qint32 subjectColumn = 1;     // row 3
    // The cell records of the persons on the page, read with the connectors, so that the page
    // is written without going back to the database. A pass shares one set of records among the
    // pages of a batch instead (shared).
    TreeRecords persons;
    std::shared_ptr<const TreeRecordBatch> shared;

    // Gives the three grids n columns, keeping their cells, and returns n.
    qint32 growColumns(qint32 n);
    // The record of the person in a cell; the empty cell for key 0 or a record not read.
    TreeCell person(qint32 key) const;
};

// ---- the families ---------------------------------------------------------------------

// A person's children as a reader holds them, by birthday.
class TreeChildren : public std::span<const qint32> {
public:
    TreeChildren() = default;
    TreeChildren(std::span<const qint32> keys) : std::span<const qint32>(keys) {}
    operator std::vector<qint32>() const { return {begin(), end()}; }
};

class TreeReader;

// Every person's father and children over a whole table, held as plain numbers. Made once by
// TreeReader::readFamilies and only read after: it holds no database handle and changes no
// more, so the threads of a pass read it side by side.
class TreeFamilyIndex {
public:
    // VKEY of the person; 0 when it is Null or the person does not exist.
    qint32 fatherKey(qint32 key) const;
    // The children of the person (by birthday), as long as the index lives.
    TreeChildren children(qint32 key) const;
    // The highest row number read: rows added later are not part of the pass.
    qint64 lastRow() const { return m_lastRow; }
    // False when a stop ended the read before it was whole: then the index knows nobody, and
    // lastRow is the last row read before the stop.
    bool whole() const { return m_whole; }
    // The bytes the index takes.
    size_t bytes() const;
    // The persons' places in the index (0 .. persons() - 1); -1 for a key it does not hold.
    qint32 slotOf(qint32 key) const;
    size_t persons() const { return m_keys.size(); }

private:
    friend class TreeReader;

    qint64 m_lastRow = 0;
    bool m_whole = true;
    // By row: the persons' keys, their fathers, and their children one after the other, person
    // by person.
    RoomVector<qint32> m_keys;
    RoomVector<qint32> m_slotOfKey; // row by key where the keys are dense enough, else empty
    RoomVector<quint32> m_byKey;    // else the rows by key
    RoomVector<qint32> m_fathers;
    RoomVector<quint32> m_childBegin; // one more than persons
    RoomVector<qint32> m_childKeys;
};

// ---- the records a pass holds -------------------------------------------------------------

// The cell records of the persons of a pass, each read once and held for the pass by his place in
// the families: per place where his texts stand, in chunks of their own that never move. A record
// once held never changes, so the threads that write the pages read it in place, beside the
// pass's thread holding further ones (a record's place is written before the batch that asks
// for it is handed over, and only read after).
class TreeHeldRecords {
public:
    TreeHeldRecords() = default;
    TreeHeldRecords(const TreeHeldRecords&) = delete;
    TreeHeldRecords& operator=(const TreeHeldRecords&) = delete;

    // Room for the persons of families, none held yet.
    void reset(const TreeFamilyIndex& families);
    const TreeFamilyIndex* families() const { return m_families; }
    bool holds(qint32 slot) const { return m_records && record(slot).flags & kHeld; }
    // The person at slot: exists says whether the database had him (else an empty cell).
    void hold(qint32 slot, const TreePerson& person, bool exists);
    // The same straight from a row holding SUCHCODE, WEBNAME, GESCHLECHT, QUELLE and KIVRAUM from
    // column first on, when its texts are ASCII (nearly always): false, nothing held, otherwise.
    bool holdAscii(qint32 slot, const dao::RowView& row, int first);
    // The cell of key, held at slot.
    TreeCell cell(qint32 slot, qint32 key) const;
    size_t bytes() const;

private:
    enum : quint8 { kHeld = 1, kExists = 2, kNameBlank = 4, kHasPage = 8, kWide = 16 };
    struct Record {
        const char16_t* text; // search code, name and source one after the other
        quint32 searchLength;
        quint32 nameLength;
        quint32 sourceLength;
        quint8 flags; // 0: not held
    };
    Record& record(qint32 slot) const { return static_cast<Record*>(m_records->data())[slot]; }
    // Where a person's texts of length characters go, at the end of the last chunk; the caller
    // appends them there.
    char16_t* textRoom(size_t length);
    // Appends a text of length units (UTF-16, or ASCII bytes) after textRoom; its length.
    template <class Unit> quint32 appendText(const Unit* text, size_t length) {
        std::copy_n(text, length, static_cast<char16_t*>(m_text.back().data()) + m_textUsed);
        m_textUsed += length;
        return static_cast<quint32>(length);
    }
    // Texts in chunks of a fixed size (a person's texts stand in one); each a room of its own
    // from the system: between the short-lived allocations of the reads, chunks that stay for
    // the pass would leave holes behind them that the heap never gives back.
    static constexpr size_t kTextChunk = 65536; // characters
    const TreeFamilyIndex* m_families = nullptr;
    std::unique_ptr<OwnRoom> m_records; // by place, zero-filled: nobody held
    std::vector<OwnRoom> m_text;
    size_t m_textUsed = 0; // characters of the last chunk
    size_t m_textBytes = 0;
};

// The cell records of the pages of a batch: those held for the pass, read in place, and the few
// of persons the families do not know (a key pointing to nobody), copied for the batch.
class TreeRecordBatch {
public:
    TreeRecordBatch(const TreeHeldRecords* held, std::vector<TreePerson> others)
        : m_held(held), m_others(std::move(others)) {}
    // The cell of key; the empty cell when the batch does not hold it.
    TreeCell find(qint32 key) const;

private:
    const TreeHeldRecords* m_held;
    std::vector<TreePerson> m_others; // by key
};

// ---- failures ---------------------------------------------------------------------------

// A failure while writing a page file.
class TreePageError : public std::runtime_error {
public:
    explicit TreePageError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString& description() const { return m_description; }

private:
    QString m_description;
};

} // namespace kivra
