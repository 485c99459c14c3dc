#pragma once

// The family-tree generator: the HTML page of one person (grandfather, his children, the
// father's children with the person among them, and the person's descendants), or of every
// person marked for a page.
//
// A page is made in fixed steps on one TreePage value: build the generation grid from the
// database, lay it out, compact it, compute the connector pieces, write the file.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace kivra {

namespace dao {
class Recordset;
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

// Reads the eight settings; a blank numeric one is written back with its default.
TreeSettings loadTreeSettings();

// The leading number of a setting's text ("12 Zeilen" 12, "abc" 0), rounded half to even and
// held to the 16-bit range.
qint16 treeSettingNumber(const QString& text);

// Applies a person's depth to the row limits: a depth of 5 or more sets both, then MinRows is
// at least 4, MaxRows at least 5 and at most maxTreeGenerations, and MinRows at most MaxRows.
void applyTreeDepth(TreeSettings& settings, int depth);

// ---- the generation grid ----------------------------------------------------------------

// One grid of the tree: rows 1..rows(), columns 1..columns(), cells 32-bit integers. Reads
// outside the grid give 0 (an empty cell); writes outside it are dropped. Columns are stored
// one after the other, so growing the grid by columns keeps every cell in place.
class TreeGrid {
public:
    void reset(int rows, int columns);
    void growColumns(int columns);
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

// The child count of a parent whose children the column limit left off the page.
inline constexpr qint32 cutFamily = -1;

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
    std::unordered_map<qint32, TreePerson> persons;
    std::shared_ptr<const std::unordered_map<qint32, TreePerson>> shared;

    // Gives the three grids n columns, keeping their cells, and returns n.
    qint32 growColumns(qint32 n);
    // The record of the person in a cell; the empty cell for key 0 or a record not read.
    const TreePerson& person(qint32 key) const;
};

// ---- reading the persons ----------------------------------------------------------------

// A person's children as a reader holds them, by birthday.
class TreeChildren : public std::span<const qint32> {
public:
    TreeChildren() = default;
    TreeChildren(std::span<const qint32> keys) : std::span<const qint32>(keys) {}
    operator std::vector<qint32>() const { return {begin(), end()}; }
};

// The reads of the generator on mandantDatabase. Each person's record and children are read
// once for the reader's lifetime: a page's reader lives for the page, the pass's for the pass
// (the persons of one family stand on many pages).
class TreeReader {
public:
    // Children are followed through the keys the settings name.
    explicit TreeReader(const TreeSettings& settings);

    // VKEY of the person; 0 when it is Null or the person does not exist.
    qint32 fatherKey(qint32 key);
    // The children of the person (by birthday), held as long as the reader lives.
    TreeChildren children(qint32 key);
    // The cell record of the person; that of key 0 when the person does not exist.
    const TreePerson& person(qint32 key);

    // For a pass: every person's father and children, read in one statement over the whole
    // table (in slices of its rows), and held as plain numbers, so that no page asks the
    // database for them. Returns the highest row number read: rows added later are not part
    // of the pass.
    qint64 readFamilies();
    // For a pass: the records of keys, read in few statements; the records of persons not
    // among keys are forgotten, so that the reader holds those of one batch of pages. The
    // records, shared by the batch's pages.
    std::shared_ptr<const std::unordered_map<qint32, TreePerson>> readPersons(std::vector<qint32> keys);
    // The bytes that the families of readFamilies take.
    size_t familyBytes() const;

private:
    qint32 slotOf(qint32 key) const;

    TreeSettings m_settings;
    QString m_childrenSql; // empty when children are not followed at all
    std::unordered_map<qint32, qint32> m_fathers;
    std::unordered_map<qint32, std::vector<qint32>> m_children;
    std::unordered_map<qint32, TreePerson> m_persons;
    std::shared_ptr<std::unordered_map<qint32, TreePerson>> m_batch;
    std::unordered_map<qint32, TreePerson> m_recent, m_older; // records of a pass recently used
    // The families of a whole table (readFamilies), by row: the persons' keys, their fathers,
    // and their children one after the other, person by person.
    bool m_families = false;
    std::vector<qint32> m_keys;
    std::vector<qint32> m_slotOfKey; // row by key where the keys are dense enough, else empty
    std::vector<quint32> m_byKey;    // else the rows by key
    std::vector<qint32> m_familyFathers;
    std::vector<quint32> m_childBegin; // one more than persons
    std::vector<qint32> m_childKeys;
};

// The cell record of the current row of a recordset holding SUCHCODE, WEBNAME, GESCHLECHT,
// QUELLE and KIVRAUM in this order from column first.
TreePerson treePersonOf(const std::shared_ptr<dao::Recordset>& rs, qint32 key, int first);

// ---- the steps of a page ----------------------------------------------------------------

// Fills the grids for the subject from the database.
void buildTreeGrid(TreePage& page, qint32 key, TreeReader& reader);
void layoutTreeGrid(TreePage& page);
void compactTreeGrid(TreePage& page);
// The line pieces; reads whether the persons of the last row have children, and the records
// of every person on the page.
void computeConnectors(TreePage& page, TreeReader& reader);
// The two halves of computeConnectors: the pieces (reading only which persons have children),
// then the records of the persons on the page, which widen the columns of long texts.
void computeConnectorPieces(TreePage& page, TreeReader& reader);
void widenConnectors(TreePage& page, TreeReader& reader);
// The same with records read for a whole batch of pages.
void widenConnectors(TreePage& page, std::shared_ptr<const std::unordered_map<qint32, TreePerson>> records);
void computeAncestorConnectors(TreePage& page, qint32 row, qint32 column);
// The image element of a connector code ("" for none); codes from 99 on are the wide pieces.
QString connectorImage(qint32 code);

// Writes the page (or fragment) to path, replacing an existing file only once the new one is
// complete.
void writeTreePage(const TreePage& page, const QString& path);
// Replaces the file at path by one holding bytes: written under a temporary name beside it
// and renamed over it once complete. Throws TreePageError.
void replaceFile(const QString& path, const QByteArray& bytes);
// "Gen 5.3" -> "Gen.htm#5_3": the last blank separates book and chapter.
QString bibleAnchor(const QString& sourceRef);

// The path of a person's page: "%BASEDIR%/Stammbaum/kiv00042.htm" (or the fragment in htt/),
// placeholders expanded.
QString treePagePath(qint32 key, bool makeHtml);

// In debug mode: the key grid as an HTML table, "kivra" + stage + ".htm" in the program's
// temporary folder, opened with the desktop.
void dumpTreeGrid(const TreePage& page, qint16 stage);
QString treeDumpFolder();

// ---- the driver -------------------------------------------------------------------------

// A failure while writing a page file.
class TreePageError : public std::runtime_error {
public:
    explicit TreePageError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString& description() const { return m_description; }

private:
    QString m_description;
};

// Builds and writes the page of one person and, with show, opens it. depth is the person's
// KIVRATIEFE (0 when blank). Key 0 does nothing. A failure is logged and shown; nothing
// half-written replaces an existing page.
void makeTree(qint32 key, int depth, bool show);
// The pages of all marked persons (or of all persons), with the progress log; a page that
// could not be written is named again at the end.
void makeAllTrees();

// The pass of makeAllTrees without its window: each person's line and each failure go to
// report (when given; failures otherwise to the general log), the lines of many pages at once.
struct TreePass {
    bool anyPerson = false;
    QString firstPage;      // the page of the table's first row
    QStringList failed;     // the persons whose page was not written, as the log names them
    QString stoppedAt;      // the program is being ended: from this person on no page was written
    size_t familyBytes = 0; // the persons' fathers and children held for the pass
};
TreePass writeAllTreePages(const std::function<void(const QStringList&)>& report);
void showFirstTreePage();
void showBibleIndex();

// The steps of one page with the settings loaded: the depth rule on the page's copy, then
// build, layout, compaction, connectors and the file at path. Throws dao::DaoError or
// TreePageError.
void makeTreePage(qint32 key, int depth, const TreeSettings& settings, TreeReader& reader,
                  const QString& path);
// The steps before the file: the page as writeTreePage takes it. Throws dao::DaoError.
TreePage readTreePage(qint32 key, int depth, const TreeSettings& settings, TreeReader& reader);
// The steps before the records of the persons: build, layout, compaction, connector pieces.
TreePage shapeTreePage(qint32 key, int depth, const TreeSettings& settings, TreeReader& reader);

} // namespace kivra
