// Layout and compaction on grids set up as a build leaves them; the stage dumps show the
// grid after each pass.

#include "TreeTestSupport.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/comLogFile.h"

#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

namespace {

class TreeLayout : public ::testing::Test {
protected:
    void SetUp() override {
        debugMode = true; // the dumps show the passes
    }
    void TearDown() override { debugMode = false; }
    TestTempFolder temp;
};

} // namespace

TEST_F(TreeLayout, ParentsSpreadApartAndChildrenGatherUnderThem) {
    // Row 4: A (2 children), B (none), C (3 children); row 5 their five children packed.
    TreePage page = pageOf({{0}, {0}, {1}, {10, 20, 30}, {11, 12, 31, 32, 33}}, {{0}, {0}, {3}, {2, 0, 3}});
    layoutTreeGrid(page);
    const Grid pass1 = readTreeDump(11);
    ASSERT_EQ(pass1.size(), 5u);
    EXPECT_EQ(pass1[3], (std::vector<qint32>{10, 0, 20, 30, 0, 0, 0}));
    EXPECT_EQ(pass1[4], (std::vector<qint32>{11, 12, 0, 31, 32, 33, 0}));
    // Pass 2 then closes B up to A: it is childless and has nobody above it.
    EXPECT_EQ(readTreeDump(12)[3], (std::vector<qint32>{10, 20, 0, 30, 0, 0, 0}));
}

TEST_F(TreeLayout, ParentsWithRoomOrWithTheirChildrenInPlaceStayAsTheyAre) {
    struct Case {
        const char* name;
        Grid keys;
        Grid counts;
    };
    const Case cases[] = {
        {"three children, two free cells right of the parent",
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {10, 0, 0, 20}, {11, 12, 13, 21}},
         {{0}, {0}, {2}, {3, 1}}},
        {"children already under and right of their parents",
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {10, 0, 20, 0}, {11, 12, 21, 22}},
         {{0}, {0}, {2}, {2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreePage page = pageOf(c.keys, c.counts);
        layoutTreeGrid(page);
        EXPECT_EQ(readTreeDump(11), c.keys);
    }
}

TEST_F(TreeLayout, MaxColsLimitsTheParentsExamined) {
    const Grid keys = {{0}, {0}, {1}, {10, 20, 30}, {11, 31}};
    const Grid counts = {{0}, {0}, {3}, {1, 0, 1}};
    TreeSettings narrow;
    narrow.MaxCols = 1;
    TreePage page = pageOf(keys, counts, narrow);
    layoutTreeGrid(page);
    // C lies beyond the limit: its child leaves the page rather than stand under B, and C is
    // marked as cut.
    EXPECT_EQ(readTreeDump(11)[4], (std::vector<qint32>{11, 0, 0}));
    EXPECT_EQ(page.childCounts.at(4, 3), cutFamily);

    page = pageOf(keys, counts);
    layoutTreeGrid(page);
    EXPECT_EQ(readTreeDump(11)[4], (std::vector<qint32>{11, 0, 31, 0}));
}

TEST_F(TreeLayout, EmptyCellsInsideAParentsColumnsNeverSplitItsChildren) {
    // S has P1, X, P3; P1 has A, P3 has B; A has a1 and a2, B has b1. The cell right of A is
    // free, and under it stands a2; b1 follows. a2 must stay with A and b1 go under B.
    const Grid keys = {{0}, {0}, {1}, {2, 3, 4}, {5, 6}, {7, 8, 9}};
    const Grid counts = {{0}, {0}, {3}, {1, 0, 1}, {2, 1}};
    TreePage page = pageOf(keys, counts);
    layoutTreeGrid(page);
    const Grid pass1 = readTreeDump(11);
    EXPECT_EQ(pass1[3], (std::vector<qint32>{2, 3, 4, 0}));
    EXPECT_EQ(pass1[4], (std::vector<qint32>{5, 0, 6, 0}));
    EXPECT_EQ(pass1[5], (std::vector<qint32>{7, 8, 9, 0}));
    EXPECT_EQ(page.columns, 4); // no run-away growth
}

TEST_F(TreeLayout, SubjectsDescendantsMoveUnderTheSubject) {
    // Subject third of its father's children, with two children of its own.
    TreePage page = pageOf({{1}, {2}, {3, 4, 5}, {6, 7}, {0}}, {{1}, {3}, {2}, {0, 0}});
    page.subjectColumn = 3;
    layoutTreeGrid(page);
    EXPECT_EQ(readTreeDump(13)[3], (std::vector<qint32>{0, 6, 7, 0}));
}

TEST_F(TreeLayout, AncestorsEndInOneColumn) {
    // Subject second child of the father, the father fourth child of the grandfather.
    TreePage page = pageOf({{1}, {2, 3, 4, 5}, {6, 7}, {0}, {0}}, {{4}, {2}, {0}});
    page.subjectColumn = 2;
    page.fatherColumn = 4;
    layoutTreeGrid(page);
    EXPECT_EQ(page.grandfatherColumn, 4);
    EXPECT_EQ(page.fatherColumn, 4);
    EXPECT_EQ(page.subjectColumn, 4);
    const Grid grid = keysOf(page);
    EXPECT_EQ(grid[0][3], 1);
    EXPECT_EQ(grid[1][3], 5);
    EXPECT_EQ(grid[2][3], 7);
    EXPECT_EQ(grid[2][2], 6);

    compactTreeGrid(page);
    EXPECT_EQ(keysOf(page), (Grid{{0, 0, 0, 1}, {2, 3, 4, 5}, {0, 0, 6, 7}, {0, 0, 0, 0}}));
}

TEST_F(TreeLayout, CompactionRemovesEmptyColumnsAndTrailingRows) {
    // A leading empty column goes from every row; an inner one only from the descendants'
    // rows; empty rows at the end down to row 5.
    TreePage page = pageOf(
        {{0, 1, 0, 0, 0}, {0, 2, 3, 0, 0}, {0, 4, 5, 0, 0}, {0, 6, 0, 0, 7}, {0, 8, 0, 0, 0}, {0}, {0}},
        {{1}, {1}, {1}, {1, 0}});
    compactTreeGrid(page);
    EXPECT_EQ(page.settings.MaxRows, 5);
    EXPECT_EQ(keysOf(page), (Grid{{1, 0, 0}, {2, 3, 0}, {4, 5, 0}, {6, 0, 7}, {8, 0, 0}}));

    // A subject without children keeps rows 1 to 4.
    page = pageOf({{0}, {0}, {1}, {0}, {0}, {0}}, {{0}, {0}, {0}});
    compactTreeGrid(page);
    EXPECT_EQ(page.settings.MaxRows, 4);
    EXPECT_EQ(page.columns, 1);
}

TEST_F(TreeLayout, DumpListsTheGridLineByLine) {
    const TreePage page = pageOf({{0, 0}, {0, 0}, {1, 0}, {2, 3}, {0, 0}}, {{0}, {0}, {2}});
    dumpTreeGrid(page, 30);
    const QString path = treeDumpFolder() + QStringLiteral("/kivra30.htm");
    const QByteArray bytes = readFileBytes(path);
    EXPECT_EQ(bytes.count("\r\n"), 23);
    EXPECT_EQ(bytes.count('\n'), 23);
    EXPECT_TRUE(bytes.startsWith(
        "Anzahl Zeilen: 5   Anzahl Spalten: 2\r\n<table border=1 cellpadding=0 cellspacing=0>\r\n"
        "<tr align=center valign=top>\r\n<td>&nbsp;</td>\r\n"));
    EXPECT_TRUE(bytes.endsWith("<td>2</td>\r\n<td>3</td>\r\n</tr>\r\n<tr align=center valign=top>\r\n"
                               "<td>&nbsp;</td>\r\n<td>&nbsp;</td>\r\n</tr>\r\n</table>\r\n"));
    ASSERT_EQ(openedUrls().size(), 1);
    EXPECT_EQ(openedUrls().front().toLocalFile(), path);
    EXPECT_FALSE(path.startsWith(programFolder())); // never the working folder

    debugMode = false;
    dumpTreeGrid(page, 10);
    EXPECT_FALSE(QFileInfo::exists(treeDumpFolder() + QStringLiteral("/kivra10.htm")));

    // A name planted in the shared temporary folder is not written through.
    debugMode = true;
    QDir(treeDumpFolder()).removeRecursively();
    const QString elsewhere = programFolder() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, treeDumpFolder()));
    openedUrls().clear();
    dumpTreeGrid(page, 11);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_TRUE(openedUrls().isEmpty());
}
