#include "TreeTestSupport.h"

#include "support/TestEnv.h"

#include <QDir>
#include <algorithm>

namespace kivra::test {

void loadTreeState(const Grid& keys, const Grid& counts) {
    size_t columns = 1;
    for (const auto& row : keys) columns = std::max(columns, row.size());
    treeSettings.MaxRows = static_cast<qint16>(keys.size());
    treeColumns = static_cast<qint32>(columns);
    treeKeys.reset(treeSettings.MaxRows, treeColumns);
    treeChildCounts.reset(treeSettings.MaxRows, treeColumns);
    treeConnectors.reset(treeSettings.MaxRows, treeColumns);
    for (size_t r = 0; r < keys.size(); ++r)
        for (size_t c = 0; c < keys[r].size(); ++c)
            treeKeys.set(static_cast<int>(r + 1), static_cast<int>(c + 1), keys[r][c]);
    for (size_t r = 0; r < counts.size(); ++r)
        for (size_t c = 0; c < counts[r].size(); ++c)
            treeChildCounts.set(static_cast<int>(r + 1), static_cast<int>(c + 1), counts[r][c]);
}

Grid treeState() {
    Grid grid;
    for (int r = 1; r <= treeSettings.MaxRows; ++r) {
        std::vector<qint32> row;
        for (int c = 1; c <= treeColumns; ++c) row.push_back(treeKeys.at(r, c));
        grid.push_back(row);
    }
    return grid;
}

Grid readTreeDump(int stage) {
    const QString path = treeDumpFolder() + QStringLiteral("/kivra%1.htm").arg(stage, 2, 10, QLatin1Char('0'));
    Grid grid;
    for (const QByteArray& line : readFileBytes(path).split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.startsWith("<tr")) grid.emplace_back();
        else if (l.startsWith("<td>") && !grid.empty()) {
            const QByteArray cell = l.mid(4, l.size() - 9);
            grid.back().push_back(cell == "&nbsp;" ? 0 : cell.toInt());
        }
    }
    return grid;
}

void useTestTempFolder() {
    const QString folder = programFolder() + QStringLiteral("/../tmp");
    QDir().mkpath(folder);
    qputenv("TMPDIR", QDir::cleanPath(folder).toLocal8Bit());
}

} // namespace kivra::test
