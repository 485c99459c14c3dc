#pragma once

// The family-tree generator: the HTML page of one person (grandfather, his children, the
// father's children with the person among them, and the person's descendants), or of every
// person marked for a page.
//
// A page is made in fixed steps on the module state below: build the generation grid from
// the database, lay it out, compact it, compute the connector pieces, write the file.

#include <QString>
#include <QtGlobal>
#include <stdexcept>
#include <vector>

namespace kivra {

// ---- settings ---------------------------------------------------------------------------

// The eight tree settings, read afresh from the program properties for every page. The run
// may lower the two row limits (depth rule, compaction).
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
extern TreeSettings treeSettings;

// No page holds more generations than this, whatever a setting or a person's depth says.
inline constexpr int maxTreeGenerations = 99;

// Reads the eight settings into treeSettings; a blank numeric one is written back with its
// default.
void loadTreeSettings();

// The leading number of a setting's text ("12 Zeilen" 12, "abc" 0), rounded half to even and
// held to the 16-bit range.
qint16 treeSettingNumber(const QString& text);

// Applies a person's depth to the row limits: a depth of 5 or more sets both, then MinRows is
// at least 4, MaxRows at least 5 and at most maxTreeGenerations, and MinRows at most MaxRows.
void applyTreeDepth(int depth);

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

// The module state, rebuilt by every page.
extern TreeGrid treeKeys;                // KEY of the person in a cell, 0 for an empty cell
extern TreeGrid treeChildCounts;         // rows 1-3: column 1 only; rows 4 on: by ordinal in the row
extern TreeGrid treeConnectors;          // code of the line piece drawn under each cell
extern std::vector<qint32> treeChildren; // keys of the last getChildren call; [0] is the first
extern qint32 treeColumns;               // columns in use
extern qint32 grandfatherColumn;         // row 1
extern qint32 fatherColumn;              // row 2
extern qint32 subjectColumn;             // row 3

// Gives the three grids n columns, keeping their cells, and returns n.
qint32 growTreeColumns(qint32 n);

// Fills the grids for the subject from the database.
void buildTreeGrid(qint32 key);

// The index (from 1) of key among treeChildren, 0 when it is not there.
qint32 childPosition(qint32 key);

// ---- reading the persons ----------------------------------------------------------------

// What one cell of the page shows.
struct TreePerson {
    qint32 key = 0;
    QString searchCode = QStringLiteral("&nbsp;");
    QString displayName = QStringLiteral("&nbsp;"); // "&nbsp;": shown as an empty cell
    QString sourceRef;
    bool hasPage = false;
};

// VKEY of the person; 0 when it is Null or the person does not exist.
qint32 getFatherKey(qint32 key);
// Number of children of the person (by birthday), their keys into treeChildren.
qint32 getChildren(qint32 key);
// The cell record of the person; that of key 0 when the person does not exist.
TreePerson getTreePerson(qint32 key);
// The same for the page being made: each person's record is read once per page, though the
// connectors and the page writer both ask for it. Emptied when a grid is built and when its
// connectors are computed, so no record outlives its page.
const TreePerson& pageTreePerson(qint32 key);
void forgetPageTreePersons();

// ---- layout, compaction, connectors -----------------------------------------------------

void layoutTreeGrid();
void compactTreeGrid();

void computeConnectors();
void computeAncestorConnectors(qint32 row, qint32 column);
// The image element of a connector code ("" for none); codes from 99 on are the wide pieces.
QString connectorImage(qint32 code);

// ---- the page ---------------------------------------------------------------------------

// Writes the page (or fragment) of the laid-out grid to path, replacing an existing file only
// once the new one is complete.
void writeTreePage(const QString& path);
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
void dumpTreeGrid(qint16 stage);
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
// The pages of all marked persons (or of all persons), with the progress log.
void makeAllTrees();
void showFirstTreePage();
void showBibleIndex();

// The steps of one page once the settings are loaded: the depth rule, then build, layout,
// compaction, connectors and the file at path. Throws dao::DaoError or TreePageError.
void makeTreePage(qint32 key, int depth, const QString& path);

} // namespace kivra
