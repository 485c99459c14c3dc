/*
 * Gives the family tree tests their input and reads back their results. Pages can be set up by
 * hand from plain grids, or made from persons that FamilyDatabase writes into a fresh database
 * file. The database is reached through global handles and one fixed path, so only one
 * FamilyDatabase may be alive at a time. Grids here count from 0, the page's own grids from 1, and
 * the helpers convert between the two.
 */
#include "TreeTestSupport.h"

#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comModal.h"
#include "common/comSetting.h"
#include "familytree/prgStammbaum.h"
#include "platform/dao/Dao.h"
#include "shell_ui/comProgressLogger.h"
#include "shell_ui/comProgressLoggerForm.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace kivra::test {

TreePage pageOf(const Grid& keys, const Grid& counts, const TreeSettings& settings) {
    // Starts at 1 so that empty keys still give a grid one column wide.
    size_t columns = 1;
    for (const auto& row : keys)
        columns = std::max(columns, row.size());
    TreePage page;
    page.settings = settings;
    // The row count of keys replaces the MaxRows passed in, and must fit into 16 bits. With keys
    // {{1}, {2, 3}} the page gets 2 rows and 2 columns, and the 3 goes to row 2, column 2.
    page.settings.MaxRows = static_cast<qint16>(keys.size());
    page.columns = static_cast<qint32>(columns);
    page.keys.reset(page.settings.MaxRows, page.columns);
    // Sized from keys alone, so counts must not reach beyond the rows and columns of keys.
    page.childCounts.reset(page.settings.MaxRows, page.columns);
    page.connectors.reset(page.settings.MaxRows, page.columns);
    for (size_t r = 0; r < keys.size(); ++r)
        for (size_t c = 0; c < keys[r].size(); ++c)
            page.keys.set(static_cast<int>(r + 1), static_cast<int>(c + 1), keys[r][c]);
    for (size_t r = 0; r < counts.size(); ++r)
        for (size_t c = 0; c < counts[r].size(); ++c)
            page.childCounts.set(static_cast<int>(r + 1), static_cast<int>(c + 1), counts[r][c]);
    return page;
}

// Each row comes back at full width, so short rows given to pageOf return padded: {{1}, {2, 3}}
// reads as {{1, 0}, {2, 3}}.
Grid keysOf(const TreePage& page) {
    Grid grid;
    for (int r = 1; r <= page.settings.MaxRows; ++r) {
        std::vector<qint32> row;
        for (int c = 1; c <= page.columns; ++c)
            row.push_back(page.keys.at(r, c));
        grid.push_back(row);
    }
    return grid;
}

Grid readTreeDump(int stage) {
    // The stage is padded to two digits: stage 3 reads kivra03.htm.
    const QString path =
        treeDumpFolder() + QStringLiteral("/kivra%1.htm").arg(stage, 2, 10, QLatin1Char('0'));
    Grid grid;
    // Reads line by line, so it relies on the dump putting each row start and each cell on a line
    // of its own.
    for (const QByteArray& line : readFileBytes(path).split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.startsWith("<tr"))
            grid.emplace_back();
        else if (l.startsWith("<td>") && !grid.empty()) {
            // Drops "<td>" (4 characters) and "</td>" (5): of the 11 characters in "<td>12</td>",
            // the 2 from position 4 remain.
            const QByteArray cell = l.mid(4, l.size() - 9);
            grid.back().push_back(cell == "&nbsp;" ? 0 : cell.toInt());
        }
    }
    return grid;
}

// The former value is saved before the variable is overwritten. Whether it was set is kept
// separately, because qgetenv returns an empty array both for an unset variable and for an empty
// one.
TestTempFolder::TestTempFolder()
    : m_previous(qgetenv("TMPDIR")), m_wasSet(qEnvironmentVariableIsSet("TMPDIR")) {
    const QString folder = QDir::cleanPath(programFolder() + QStringLiteral("/../tmp"));
    QDir().mkpath(folder);
    qputenv("TMPDIR", folder.toLocal8Bit());
}

TestTempFolder::~TestTempFolder() {
    if (m_wasSet)
        qputenv("TMPDIR", m_previous);
    else
        qunsetenv("TMPDIR");
}

FamilyDatabase::FamilyDatabase(const std::vector<PersonRow>& persons, FamilyIndexes indexes) {
    baseFolder = programFolder();
    // Pages go to the desktop, where the tests see which were shown, not to the modal browser.
    setPropertyBool(QStringLiteral("InternalBrowser"), false);
    const QString path = dataFolder() + QStringLiteral("/kivra.mdb");
    QFile::remove(path); // a test may try several families one after the other
    const dao::DatabasePtr db = openFreshDatabase();
    // Primary and Plain index the same three fields and differ only in the last argument, the kind
    // of the first index. KeyOnly and None shorten the list instead.
    makeTable(db, QStringLiteral("PERSONEN"),
              {{"KEY", dao::dbLong},
               {"SUCHCODE", dao::dbText, 50},
               {"WEBNAME", dao::dbText, 50},
               {"GESCHLECHT", dao::dbText, 1},
               {"GEBURTSTAG", dao::dbDate},
               {"VKEY", dao::dbLong},
               {"MKEY", dao::dbLong},
               {"QUELLE", dao::dbText, 50},
               {"KIVRAUM", dao::dbBoolean},
               {"KIVRATIEFE", dao::dbInteger}},
              indexes == FamilyIndexes::None ? QStringList()
              : indexes == FamilyIndexes::KeyOnly
                  ? QStringList{QStringLiteral("KEY")}
                  : QStringList{QStringLiteral("KEY"), QStringLiteral("VKEY"), QStringLiteral("MKEY")},
              indexes == FamilyIndexes::Primary ? FirstIndex::Primary : FirstIndex::Plain);
    add(persons);
}

// Closes the global handles so that the next FamilyDatabase can remove the file and open its own.
FamilyDatabase::~FamilyDatabase() {
    closeHandles();
}

void FamilyDatabase::add(const PersonRow& p) {
    auto text = [](const QString& t) { return t.isEmpty() ? Variant::null() : Variant(t); };
    auto key = [](qint32 k) { return k ? Variant::fromLong(k) : Variant::null(); };
    // The values are bound by position, so their order must match the column list. A person with
    // key 7 and no search code is stored as "P7", born 1900 becomes 1 January 1900, and any
    // negative depth becomes Null.
    mandantDatabase->Execute(
        QStringLiteral(
            "INSERT INTO PERSONEN (KEY, SUCHCODE, WEBNAME, GESCHLECHT, GEBURTSTAG, VKEY, MKEY, QUELLE, "
            "KIVRAUM, KIVRATIEFE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        dao::Params{Variant::fromLong(p.key),
                    Variant(p.searchCode.isEmpty() ? QStringLiteral("P%1").arg(p.key) : p.searchCode),
                    text(p.webName), text(p.sex),
                    p.born ? Variant::fromDate(dateSerial(p.born, 1, 1)) : Variant::null(), key(p.father),
                    key(p.mother), text(p.source), Variant(p.page),
                    p.depth < 0 ? Variant::null() : Variant::fromInteger(static_cast<qint16>(p.depth))},
        dao::dbFailOnError);
}

void FamilyDatabase::add(const std::vector<PersonRow>& persons) {
    for (const PersonRow& p : persons)
        add(p);
}

Grid firstRows(const Grid& grid, size_t n) {
    // The cap lets n exceed the number of rows; the whole grid is returned then.
    return Grid(grid.begin(), grid.begin() + std::min(n, grid.size()));
}

TreeSettings treeSettingsFor(int depth) {
    TreeSettings settings = loadTreeSettings();
    applyTreeDepth(settings, depth);
    return settings;
}

TreePage madePage(qint32 subject, int depth) {
    TreePage page;
    page.settings = treeSettingsFor(depth);
    // The reader is made from the settings, so they must be complete by now. The same reader
    // serves the build and later the connectors.
    TreeReader reader(page.settings);
    buildTreeGrid(page, subject, reader);
    layoutTreeGrid(page);
    compactTreeGrid(page);
    // Comes last, so the connectors are worked out on the grid as layout and compaction have left
    // it.
    computeConnectors(page, reader);
    return page;
}

QStringList runAllTrees() {
    QStringList lines;
    // The log lines are copied inside the closer, while the log window can still be found. Without
    // such a window nothing is added.
    setWindowCloser([&](QWidget*) {
        if (comProgressLoggerForm* form = comProgressLoggerWindow())
            for (int i = 0; i < form->lineCount(); ++i)
                lines.append(form->line(i));
    });
    makeAllTrees();
    // The closer above refers to the local lines, so it has to be replaced before this function
    // returns; a later call would write to a dead object.
    setWindowCloser([](QWidget*) {});
    return lines;
}

} // namespace kivra::test
