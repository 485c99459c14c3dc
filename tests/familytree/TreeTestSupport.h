#pragma once

#include "familytree/prgStammbaum.h"

#include <QString>
#include <vector>

namespace kivra::test {

// A grid as rows of keys, row 1 first, 0 for an empty cell.
using Grid = std::vector<std::vector<qint32>>;

// Puts keys and child counts into the module state as a build would leave them: counts of
// rows 1 to 3 in column 1, from row 4 on by the ordinal of the person in its row. The grid
// gets as many rows as keys has (MaxRows) and as many columns as its widest row.
void loadTreeState(const Grid& keys, const Grid& counts);
// The key grid in use: rows 1..MaxRows, columns 1..treeColumns.
Grid treeState();
// The key grid of a debug dump of the stage (written into the test's own temporary folder).
Grid readTreeDump(int stage);
// Points the program's temporary folder into the test's folders, so parallel tests never
// share dump files.
void useTestTempFolder();

} // namespace kivra::test
