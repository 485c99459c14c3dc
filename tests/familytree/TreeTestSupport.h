#pragma once

#include "familytree/prgStammbaum.h"
#include "familytree/prgStammbaumSteps.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace kivra::test {

// A grid as rows of keys, row 1 first, 0 for an empty cell.
using Grid = std::vector<std::vector<qint32>>;

// A page holding keys and child counts as a build would leave them: counts of rows 1 to 3 in
// column 1, from row 4 on by the ordinal of the person in its row. The grid gets as many rows
// as keys has (MaxRows) and as many columns as its widest row; the other settings as given.
TreePage pageOf(const Grid& keys, const Grid& counts, const TreeSettings& settings = {});
// The key grid in use: rows 1..MaxRows, columns 1..columns.
Grid keysOf(const TreePage& page);
// The key grid of a debug dump of the stage (written into the test's own temporary folder).
Grid readTreeDump(int stage);
// While it lives, the program's temporary folder lies in the test's folders, so parallel
// tests never share dump files; the former folder is restored after.
class TestTempFolder {
public:
    TestTempFolder();
    ~TestTempFolder();
    TestTempFolder(const TestTempFolder&) = delete;
    TestTempFolder& operator=(const TestTempFolder&) = delete;

private:
    QByteArray m_previous;
    bool m_wasSet;
};

// One row of PERSONEN. Blank texts and a birth year of 0 are stored as Null.
struct PersonRow {
    qint32 key = 0;
    QString webName;   // WEBNAME; "" stores Null
    qint32 father = 0; // VKEY; 0 stores Null
    qint32 mother = 0; // MKEY
    int born = 0;      // GEBURTSTAG: 1 January of the year; 0 stores Null
    QString sex = QStringLiteral("M");
    QString source;     // QUELLE
    bool page = false;  // KIVRAUM
    int depth = -1;     // KIVRATIEFE; -1 stores Null
    QString searchCode; // SUCHCODE; "" gives "P" + key
};

// The indexes of PERSONEN: KEY as primary key, VKEY and MKEY; or as files of older versions
// and other programs have them.
enum class FamilyIndexes {
    Primary, // KEY unique
    Plain,   // KEY, VKEY and MKEY, none unique (as the program's definition makes them)
    KeyOnly, // KEY alone, not unique
    None,
};

// A real database file in the test's data folder holding PERSONEN (with the indexes given),
// opened as mandantDatabase and globalDatabase for the lifetime of the object.
class FamilyDatabase {
public:
    explicit FamilyDatabase(const std::vector<PersonRow>& persons = {},
                            FamilyIndexes indexes = FamilyIndexes::Primary);
    ~FamilyDatabase();
    FamilyDatabase(const FamilyDatabase&) = delete;
    FamilyDatabase& operator=(const FamilyDatabase&) = delete;
    void add(const PersonRow& person);
    void add(const std::vector<PersonRow>& persons);
};

// The first n rows of a grid.
Grid firstRows(const Grid& grid, size_t n);

// The settings as a page run has them: loaded from the properties, the depth applied.
TreeSettings treeSettingsFor(int depth);

// A page of the subject built, laid out, compacted and with its connectors, as the driver
// makes it before writing (settings from the properties).
TreePage madePage(qint32 subject, int depth = 0);

// Runs makeAllTrees; the user closes the log once the pass has ended. The log's lines.
QStringList runAllTrees();

} // namespace kivra::test
