// Connector codes of laid-out grids.

#include "TreeTestSupport.h"

#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

namespace {

// The codes of a line row: columns 1..columns.
std::vector<qint32> codes(const TreePage& page, int row) {
    std::vector<qint32> out;
    for (qint32 c = 1; c <= page.columns; ++c)
        out.push_back(page.connectors.at(row, c));
    return out;
}

class TreeConnectors : public ::testing::Test {
protected:
    // The reader answers from an empty table: no further generations, no long names.
    FamilyDatabase db;
    TreeReader reader{TreeSettings{}};
};

} // namespace

TEST_F(TreeConnectors, ChildrenOfRowsFourOnAreJoinedFromTheParentRightwards) {
    TreePage page = pageOf({{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 3}, {0, 0, 21, 31}, {0}},
                           {{0}, {0}, {2}, {1, 1}});
    // Row 4's first person has one child further right: 2 in the cells between, 1 over it.
    computeConnectors(page, reader);
    EXPECT_EQ(codes(page, 4), (std::vector<qint32>{2, 2, 1, 1}));

    page = pageOf({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {21, 22, 23}, {0}}, {{0}, {0}, {1}, {3}});
    computeConnectors(page, reader);
    EXPECT_EQ(codes(page, 4), (std::vector<qint32>{3, 7, 11}));
    EXPECT_EQ(codes(page, 3), (std::vector<qint32>{1, 0, 0})); // an ancestor's only child: 1 in its column
}

TEST_F(TreeConnectors, AncestorRowsMarkWhereTheChildrenStandAgainstTheParent) {
    // A father with four children; the subject, second, stands under him.
    TreePage page = pageOf({{0, 1, 0, 0}, {0, 2, 0, 0}, {3, 4, 5, 6}, {0, 0, 0, 0}, {0}}, {{1}, {4}, {0}});
    page.grandfatherColumn = page.fatherColumn = page.subjectColumn = 2;
    computeConnectors(page, reader);
    EXPECT_EQ(codes(page, 1), (std::vector<qint32>{0, 1, 0, 0})); // grandfather with a single child
    EXPECT_EQ(codes(page, 2), (std::vector<qint32>{10, 5, 7, 11}));

    // First and last child under the parent; a parent over a gap between its children.
    page = pageOf({{0, 0, 0, 0}, {1, 0, 2, 0}, {11, 12, 0, 21}, {0, 0, 0, 0}, {0}}, {{0}, {2}, {0}});
    computeAncestorConnectors(page, 2, 1);
    EXPECT_EQ(codes(page, 2), (std::vector<qint32>{3, 11, 0, 0}));
    page.connectors.reset(5, 4);
    page.childCounts.set(2, 1, 3);
    computeAncestorConnectors(page, 2, 3);
    EXPECT_EQ(codes(page, 2), (std::vector<qint32>{10, 7, 6, 11}));
    page.connectors.reset(5, 4);
    page.childCounts.set(2, 1, 2);
    computeAncestorConnectors(page, 2, 2);
    EXPECT_EQ(codes(page, 2), (std::vector<qint32>{10, 4, 0, 0}));
}

TEST(TreeConnectorMarks, FurtherGenerationsAndLongNames) {
    // Isaak's line reaches row 5 at depth 5; Jakob there has children not shown, Esau none.
    // A name over 9 characters (" (w)" counted) widens its column in every row, once.
    FamilyDatabase db({{.key = 1, .webName = "Abraham"},
                       {.key = 2, .webName = "Isaak", .father = 1, .born = 1900},
                       {.key = 3, .webName = "Methusalem12", .father = 1, .born = 1901},
                       {.key = 4, .webName = "Noah12345", .father = 1, .born = 1902},
                       {.key = 5, .webName = "Rebekka", .father = 1, .born = 1903, .sex = "W"},
                       {.key = 6, .webName = "Sem", .father = 1, .born = 1904, .source = "Gen 10.21-22"},
                       {.key = 7, .webName = "Jakob", .father = 2, .born = 1930},
                       {.key = 8, .webName = "Esau", .father = 2, .born = 1929},
                       {.key = 9, .webName = "Ruben", .father = 7, .born = 1960}});
    const TreePage page = madePage(1, 5);
    ASSERT_EQ(page.settings.MaxRows, 5);
    // The childless siblings close up to Isaak, so Jakob's line passes under Methusalem.
    EXPECT_EQ(firstRows(keysOf(page), 5),
              (Grid{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 3, 4, 5, 6}, {8, 7, 0, 0, 0}}));
    EXPECT_EQ(codes(page, 1), (std::vector<qint32>{0, 100, 0, 100, 0}));
    EXPECT_EQ(codes(page, 3), (std::vector<qint32>{3, 107, 7, 107, 11}));
    EXPECT_EQ(codes(page, 4), (std::vector<qint32>{3, 111, 0, 100, 0}));
    EXPECT_EQ(codes(page, 5), (std::vector<qint32>{0, 112, 0, 100, 0}));
}

TEST(TreeConnectorMarks, LongNamesAreCountedInCharacters) {
    // Characters beyond the 16-bit range (rare CJK, emoji) count once, as any other.
    const struct {
        const char* name;
        const char* source;
        bool wide;
    } cases[] = {
        {"Noah12345", "", false},
        {"Methusalem", "", true},
        {"\U00020000\U00020001\U00020002\U00020003\U00020004", "", false},
        {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", "",
         false},
        {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
         "\U0001F600",
         "", true},
        {"Sem", "Gen \U0001F600\U0001F600\U0001F600\U0001F600.\U0001F600\U0001F600\U0001F600", false},
        {"Sem", "Gen 10.21-2222", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyDatabase db(
            {{.key = 1, .webName = QString::fromUtf8(c.name), .source = QString::fromUtf8(c.source)}});
        const TreePage page = madePage(1);
        EXPECT_EQ(page.connectors.at(1, 1) >= 99, c.wide);
    }
}

TEST(TreeConnectorImages, CodesNameTheirPieces) {
    const struct {
        qint32 code;
        const char* element;
    } cases[] = {{0, ""},
                 {1, "<IMG SRC='IMG/ou.gif' BORDER=0>"},
                 {2, "<IMG SRC='IMG/lr.gif' BORDER=0>"},
                 {6, "<IMG SRC='IMG/olr.gif' BORDER=0>"},
                 {8, "<IMG SRC='IMG/ore.gif' BORDER=0>"},
                 {9, "<IMG SRC='IMG/oli.gif' BORDER=0>"},
                 {12, "<IMG SRC='IMG/etc.gif' BORDER=0>"},
                 {13, ""},
                 {99, ""},
                 {100, ""},
                 {101, "<IMG SRC='IMG/ou2.gif' BORDER=0>"},
                 {105, "<IMG SRC='IMG/oulr2.gif' BORDER=0>"},
                 {112, "<IMG SRC='IMG/etc2.gif' BORDER=0>"},
                 {113, ""},
                 {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(connectorImage(c.code), QString::fromLatin1(c.element)) << c.code;
}
