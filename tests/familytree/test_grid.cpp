// The generation grid built from families in a real database.

#include "TreeTestSupport.h"

#include "common/comDatabaseHandles.h"
#include "common/comSetting.h"
#include "support/TestEnv.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

namespace {

struct FamilyCase {
    const char* name;
    std::vector<PersonRow> persons;
    qint32 subject;
    Grid rows; // rows 1 to 5 after the build
    qint32 fatherColumn;
    qint32 subjectColumn;
};

// The grid of the subject as the build leaves it.
TreePage built(qint32 subject, int depth = 0) {
    TreePage page;
    page.settings = treeSettingsFor(depth);
    TreeReader reader(page.settings);
    buildTreeGrid(page, subject, reader);
    return page;
}

std::vector<qint32> childrenOf(qint32 key) {
    TreeReader reader(treeSettingsFor(0));
    return reader.children(key);
}

} // namespace

TEST(TreeGrid, BuildPlacesAncestorsAndDescendants) {
    const FamilyCase cases[] = {
        {"no father",
         {{.key = 1, .webName = "Abraham"},
          {.key = 2, .father = 1, .born = 1900},
          {.key = 3, .father = 1, .born = 1890}},
         1,
         {{0, 0}, {0, 0}, {1, 0}, {3, 2}, {0, 0}},
         1,
         1},
        {"father without grandfather",
         {{.key = 10},
          {.key = 11, .father = 10, .born = 1900},
          {.key = 12, .father = 10, .born = 1905},
          {.key = 13, .father = 10, .born = 1910}},
         12,
         {{0, 0, 0}, {10, 0, 0}, {11, 12, 13}, {0, 0, 0}, {0, 0, 0}},
         1,
         2},
        {"five children by birthday, the subject third",
         {{.key = 1},
          {.key = 2, .father = 1, .born = 1870},
          {.key = 3, .father = 1, .born = 1860},
          {.key = 21, .father = 2, .born = 1905},
          {.key = 22, .father = 2, .born = 1901},
          {.key = 23, .father = 2, .born = 1903},
          {.key = 24, .father = 2, .born = 1902},
          {.key = 25, .father = 2, .born = 1904}},
         23,
         {{1, 0, 0, 0, 0}, {3, 2, 0, 0, 0}, {22, 24, 23, 25, 21}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
         2,
         3},
        {"a person in two cells; a child of the person both ways comes once",
         {{.key = 1},
          {.key = 2, .father = 1, .born = 1900},
          {.key = 3, .father = 1, .born = 1902, .sex = "W"},
          {.key = 5, .father = 1, .mother = 1, .born = 1904},
          {.key = 4, .father = 2, .mother = 3, .born = 1925}},
         1,
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 3, 5}, {4, 4, 0}},
         1,
         1},
        // The children statement joins the parent's own row: a missing father has none, and
        // the subject stands alone under his (empty) cell.
        {"a father who is no longer in the table",
         {{.key = 7, .father = 99, .born = 1900}, {.key = 8, .father = 99, .born = 1895}},
         7,
         {{0}, {99}, {7}, {0}, {0}},
         1,
         1},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyDatabase db(c.persons);
        const TreePage page = built(c.subject);
        EXPECT_EQ(firstRows(keysOf(page), 5), c.rows);
        EXPECT_EQ(page.grandfatherColumn, 1);
        EXPECT_EQ(page.fatherColumn, c.fatherColumn);
        EXPECT_EQ(page.subjectColumn, c.subjectColumn);
    }
}

TEST(TreeGrid, ChildrenComeByBirthdayWithoutBirthdayFirstAndEqualOnesInTableOrder) {
    FamilyDatabase db({{.key = 1},
                       {.key = 5, .father = 1, .born = 1900},
                       {.key = 4, .father = 1, .born = 1900},
                       {.key = 3, .father = 1},
                       {.key = 2, .father = 1, .born = 1899}});
    EXPECT_EQ(childrenOf(1), (std::vector<qint32>{3, 2, 5, 4}));
    EXPECT_EQ(childrenOf(2), std::vector<qint32>{});
}

TEST(TreeGrid, ChildrenFollowTheKeysTheSettingsName) {
    FamilyDatabase db({{.key = 1},
                       {.key = 2, .sex = "W"},
                       {.key = 3, .father = 1, .mother = 2, .born = 1900},
                       {.key = 4, .father = 1, .born = 1901},
                       {.key = 5, .mother = 2, .born = 1902}});
    const struct {
        const char* forWomen;
        const char* forMen;
        std::vector<qint32> ofFather;
        std::vector<qint32> ofMother;
    } cases[] = {
        {"Ja", "Ja", {3, 4}, {3, 5}},
        {"Ja", "Nein", {}, {3, 5}},
        {"Nein", "Ja", {3, 4}, {}},
        {"Nein", "Nein", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ForWomen " << c.forWomen << ", ForMen " << c.forMen);
        setProperty(QStringLiteral("ForWomen"), QString::fromLatin1(c.forWomen));
        setProperty(QStringLiteral("ForMen"), QString::fromLatin1(c.forMen));
        EXPECT_EQ(childrenOf(1), c.ofFather);
        EXPECT_EQ(childrenOf(2), c.ofMother);
    }
}

TEST(TreeGrid, RowLimitsAndMinColsEndTheBuild) {
    // Wide: three children with four children each make row 5 twelve columns wide.
    std::vector<PersonRow> wide{{.key = 1}};
    for (qint32 c = 0; c < 3; ++c) {
        wide.push_back({.key = 2 + c, .father = 1, .born = 1900 + c});
        for (qint32 g = 0; g < 4; ++g) {
            const qint32 grandchild = 10 + 4 * c + g;
            wide.push_back({.key = grandchild, .father = 2 + c, .born = 1930 + g});
            wide.push_back({.key = 100 + grandchild, .father = grandchild, .born = 1960});
        }
    }
    {
        FamilyDatabase db(wide);
        const TreePage page = built(1);
        EXPECT_EQ(page.columns, 12);
        EXPECT_EQ(keysOf(page)[5], std::vector<qint32>(12, 0)); // row 6 stays empty
    }
    // Narrow: a line of 20 generations fills rows 3 to 15, or as many as the depth says.
    std::vector<PersonRow> line{{.key = 1}};
    for (qint32 k = 2; k <= 20; ++k)
        line.push_back({.key = k, .father = k - 1, .born = 1800 + 20 * k});
    FamilyDatabase db(line);
    TreePage page = built(1);
    ASSERT_EQ(page.keys.rows(), 15);
    EXPECT_EQ(page.keys.at(15, 1), 13);
    EXPECT_EQ(page.childCounts.at(15, 1), 0); // the last row's children are not read
    page = built(1, 7);
    ASSERT_EQ(page.keys.rows(), 7);
    EXPECT_EQ(page.keys.at(7, 1), 5);
    // A generation without children ends the build whatever the limits say.
    page = built(16);
    EXPECT_EQ(page.keys.at(7, 1), 20);
    EXPECT_EQ(page.childCounts.at(7, 1), 0);
}

TEST(TreeGrid, WithoutTheFatherKeyTheAncestorsStillStandInColumnOne) {
    // Children are followed through the mother only: nobody is found among the grandfather's
    // or the father's children, yet all three ancestors stand in their rows.
    FamilyDatabase db({{.key = 1},
                       {.key = 2, .father = 1},
                       {.key = 3, .father = 2, .sex = "W"},
                       {.key = 4, .father = 9, .mother = 3, .born = 1950}});
    for (const char* forWomen : {"Ja", "Nein"}) {
        SCOPED_TRACE(forWomen);
        setProperty(QStringLiteral("ForWomen"), QString::fromLatin1(forWomen));
        setProperty(QStringLiteral("ForMen"), QStringLiteral("Nein"));
        const TreePage page = built(3);
        EXPECT_EQ(firstRows(keysOf(page), 4),
                  (Grid{{1}, {2}, {3}, {QLatin1String(forWomen) == QLatin1String("Ja") ? 4 : 0}}));
        EXPECT_EQ(page.fatherColumn, 1);
        EXPECT_EQ(page.subjectColumn, 1);
        // And the whole page is made.
        makeTree(3, 0, false);
        EXPECT_TRUE(QFileInfo::exists(programFolder() + QStringLiteral("/Stammbaum/kiv00003.htm")));
    }
}

TEST(TreeGrid, TreePersonRecords) {
    FamilyDatabase db({{.key = 12, .webName = "Sara", .sex = "W", .page = true, .searchCode = "Sara, Frau"},
                       {.key = 13, .sex = "W", .source = "Gen 5.3", .page = true},
                       {.key = 14, .webName = "Abraham", .source = "Gen 11.26"}});
    TreeReader reader(TreeSettings{});
    const TreePerson sara = reader.person(12);
    EXPECT_EQ(sara.key, 12);
    EXPECT_EQ(sara.searchCode, QStringLiteral("Sara, Frau"));
    EXPECT_EQ(sara.displayName, QStringLiteral("Sara (w)"));
    EXPECT_EQ(sara.sourceRef, QString());
    EXPECT_TRUE(sara.hasPage);
    // WEBNAME Null shows an empty cell, also for a woman.
    EXPECT_EQ(reader.person(13).displayName, QStringLiteral("&nbsp;"));
    const TreePerson abraham = reader.person(14);
    EXPECT_EQ(abraham.displayName, QStringLiteral("Abraham"));
    EXPECT_EQ(abraham.sourceRef, QStringLiteral("Gen 11.26"));
    EXPECT_FALSE(abraham.hasPage);
    // Key 0 and a key without a row give the empty cell.
    for (const qint32 key : {0, 77}) {
        const TreePerson none = reader.person(key);
        EXPECT_EQ(none.searchCode, QStringLiteral("&nbsp;"));
        EXPECT_EQ(none.displayName, QStringLiteral("&nbsp;"));
        EXPECT_EQ(none.sourceRef, QString());
        EXPECT_FALSE(none.hasPage);
    }
    EXPECT_EQ(reader.fatherKey(77), 0);
}

TEST(TreeGrid, AnEmptyButNotNullNameOfAWomanShowsTheMark) {
    FamilyDatabase db;
    mandantDatabase->Execute(
        QStringLiteral("INSERT INTO PERSONEN (KEY, SUCHCODE, WEBNAME, GESCHLECHT) VALUES (5, 'x', '', 'W')"));
    EXPECT_EQ(TreeReader(TreeSettings{}).person(5).displayName, QStringLiteral(" (w)"));
}
