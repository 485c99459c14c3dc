// Whole families from the database through build, layout, compaction and connectors: every
// child stands where its parent's line reaches it.

#include "TreeTestSupport.h"

#include "common/comDatabaseHandles.h"
#include "common/comSetting.h"
#include "platform/dao/Database.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <malloc.h>
#include <random>
#include <sstream>

using namespace kivra;
using namespace kivra::test;

namespace {

std::vector<qint32> childrenOf(const TreeSettings& settings, qint32 key) {
    TreeReader reader(settings);
    return reader.children(key);
}

// The line under each parent of rows 4 on runs right from its column and meets exactly its
// own children, in order, before the next parent's line starts; every child hangs on a piece.
std::string checkLines(const TreePage& page) {
    std::ostringstream fault;
    for (int r = 4; r <= page.settings.MaxRows - 1; ++r) {
        qint32 ordinal = 0;
        qint32 lineEnd = 0;
        std::vector<bool> reached(static_cast<size_t>(page.columns) + 1, false);
        for (qint32 k = 1; k <= page.columns; ++k) {
            const qint32 parent = page.keys.at(r, k);
            if (parent <= 0) continue;
            const qint32 n = page.childCounts.at(r, ++ordinal);
            if (n == cutFamily && page.connectors.at(r, k) % 100 != 12)
                fault << "row " << r << ": the children of " << parent << " are cut without a mark; ";
            if (n <= 0) continue;
            if (k <= lineEnd)
                fault << "row " << r << ": the line of " << parent << " starts inside another line; ";
            std::vector<qint32> met;
            qint32 m = k;
            for (; m <= page.columns && static_cast<qint32>(met.size()) < n; ++m) {
                if (page.keys.at(r + 1, m) <= 0) continue;
                met.push_back(page.keys.at(r + 1, m));
                reached[static_cast<size_t>(m)] = true;
                if (page.connectors.at(r, m) % 100 == 0)
                    fault << "row " << r << ": no piece over " << page.keys.at(r + 1, m) << "; ";
            }
            lineEnd = m - 1;
            if (met != childrenOf(page.settings, parent))
                fault << "row " << r << ": the line of " << parent << " meets other persons; ";
        }
        for (qint32 c = 1; c <= page.columns; ++c)
            if (page.keys.at(r + 1, c) > 0 && !reached[static_cast<size_t>(c)])
                fault << "row " << r + 1 << ": " << page.keys.at(r + 1, c) << " hangs on no line; ";
    }
    if (page.grandfatherColumn != page.fatherColumn || page.fatherColumn != page.subjectColumn)
        fault << "ancestors in different columns; ";
    return fault.str();
}

} // namespace

TEST(TreeFamilies, TheSplitChildrenFamily) {
    // S has P1, X and P3; P1 has A, P3 has B; A has a1 and a2, B has b1.
    FamilyDatabase db({{.key = 1},
                       {.key = 2, .father = 1, .born = 1900},
                       {.key = 3, .father = 1, .born = 1901},
                       {.key = 4, .father = 1, .born = 1902},
                       {.key = 5, .father = 2, .born = 1930},
                       {.key = 6, .father = 4, .born = 1931},
                       {.key = 7, .father = 5, .born = 1960},
                       {.key = 8, .father = 5, .born = 1961},
                       {.key = 9, .father = 6, .born = 1962}});
    const TreePage page = madePage(1);
    EXPECT_EQ(firstRows(keysOf(page), 6),
              (Grid{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 3, 4}, {5, 0, 6}, {7, 8, 9}}));
    EXPECT_EQ(checkLines(page), "");
    EXPECT_EQ(page.connectors.at(5, 3), 1); // b1 hangs under B
}

TEST(TreeFamilies, AChildIsPushedOnUnderItsParentPastEmptyCells) {
    // Row 7 starts with 6's children 13 and 15, then 11, the child of 8 far to the right: the
    // empty cells after 6's columns must push 11 on until it stands under 8.
    const std::vector<std::pair<qint32, qint32>> childOf = {{2, 1}, {4, 1},  {3, 2},  {10, 2}, {16, 2},
                                                            {6, 3}, {5, 4},  {7, 4},  {13, 6}, {15, 6},
                                                            {8, 7}, {11, 8}, {14, 13}};
    std::vector<PersonRow> persons{{.key = 1}, {.key = 9}, {.key = 12}};
    for (const auto& [child, father] : childOf)
        persons.push_back({.key = child, .father = father, .born = 1500 + child});
    FamilyDatabase db(persons);
    setProperty(QStringLiteral("MinCols"), QStringLiteral("9"));
    EXPECT_EQ(checkLines(madePage(1)), "");
}

TEST(TreeFamilies, TheColumnLimitCutsWholeFamiliesAndMarksTheCut) {
    // Fifteen sons with eight children each, and a child of each of those: the grandchildren
    // need 120 columns, more than the limit of 99. The families beyond it leave the page with
    // their descendants; their fathers carry the mark of further generations.
    std::vector<PersonRow> persons{{.key = 1}};
    for (qint32 son = 0; son < 15; ++son) {
        persons.push_back({.key = 100 + son, .father = 1, .born = 1900 + son});
        for (qint32 g = 0; g < 8; ++g) {
            const qint32 grandchild = 1000 + 10 * son + g;
            persons.push_back({.key = grandchild, .father = 100 + son, .born = 1930 + g});
            persons.push_back({.key = 10000 + grandchild, .father = grandchild, .born = 1960});
        }
    }
    FamilyDatabase db(persons);
    const TreePage page = madePage(1, 7);
    EXPECT_EQ(checkLines(page), "");
    qint32 cut = 0, grandchildren = 0, cutGrandchildren = 0, greatGrandchildren = 0;
    for (qint32 c = 1; c <= page.columns; ++c) {
        if (page.connectors.at(4, c) % 100 == 12) ++cut;
        if (page.keys.at(5, c) > 0) ++grandchildren;
        if (page.connectors.at(5, c) % 100 == 12) ++cutGrandchildren;
        if (page.keys.at(6, c) > 0) ++greatGrandchildren;
    }
    EXPECT_GT(cut, 0);
    EXPECT_EQ(grandchildren, 8 * (15 - cut));
    // The grandchildren's row meets the limit as well.
    EXPECT_EQ(greatGrandchildren, grandchildren - cutGrandchildren);
    EXPECT_LE(page.columns, 99 + 8); // the last family laid out may reach past the limit
}

TEST(TreeFamilies, GeneratedFamiliesAreDrawnRight) {
    // A seeded forest with mothers, twins, people without birthdays, and persons that are
    // children of two persons of the tree; every person in turn is the subject.
    std::mt19937 rng(4711);
    std::vector<PersonRow> persons;
    const qint32 count = 200;
    for (qint32 k = 1; k <= count; ++k) {
        PersonRow p{.key = k, .sex = rng() % 2 ? QStringLiteral("W") : QStringLiteral("M")};
        if (k > 3 && rng() % 7 != 0) p.father = 1 + static_cast<qint32>(rng() % static_cast<unsigned>(k - 1));
        if (k > 3 && rng() % 3 == 0) p.mother = 1 + static_cast<qint32>(rng() % static_cast<unsigned>(k - 1));
        if (rng() % 10 != 0) p.born = 1500 + static_cast<int>(rng() % 40);
        persons.push_back(p);
    }
    FamilyDatabase db(persons);
    for (const char* minCols : {"10", "40"}) {
        setProperty(QStringLiteral("MinCols"), QString::fromLatin1(minCols));
        int faults = 0;
        for (qint32 subject = 1; subject <= count && faults < 3; ++subject) {
            const std::string fault = checkLines(madePage(subject));
            if (!fault.empty()) {
                ++faults;
                ADD_FAILURE() << "MinCols " << minCols << ", subject " << subject << ": " << fault;
            }
        }
    }
}

TEST(TreeFamilies, ChildrenReadForAllPersonsAtOnceAreThoseReadPersonByPerson) {
    // Rows out of key order; births shared (the same year), missing and spread; a person who
    // is the father of some and the mother of others; a child with the same key as father and
    // mother; a father that does not exist. Dense keys and keys far apart (found another way).
    for (const qint32 spread : {1, 100000}) {
        SCOPED_TRACE(spread);
        std::mt19937 rng(spread);
        std::vector<PersonRow> rows;
        for (qint32 k = 1; k <= 120; ++k) {
            PersonRow p{.key = k * spread};
            if (k > 3) p.father = (1 + static_cast<qint32>(rng() % 6)) * spread;
            if (k > 3 && rng() % 2) p.mother = (1 + static_cast<qint32>(rng() % 6)) * spread;
            if (k % 11 == 0) p.mother = p.father;
            if (k % 13 == 0) p.father = 999 * spread + 7;
            if (rng() % 5) p.born = 1900 + static_cast<int>(rng() % 3);
            rows.push_back(p);
        }
        std::shuffle(rows.begin(), rows.end(), rng);
        FamilyDatabase db(rows);
        for (const auto& [men, women] :
             {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
            SCOPED_TRACE(testing::Message() << "men " << men << ", women " << women);
            TreeSettings settings;
            settings.ForMen = men;
            settings.ForWomen = women;
            const TreeFamilyIndex all = TreeReader(settings).readFamilies();
            std::vector<qint32> keys{0, 999 * spread + 7};
            for (const PersonRow& p : rows)
                keys.push_back(p.key);
            for (const qint32 key : keys) {
                TreeReader each(settings);
                EXPECT_EQ(std::vector<qint32>(all.children(key)), std::vector<qint32>(each.children(key)))
                    << "children of " << key;
                EXPECT_EQ(all.fatherKey(key), each.fatherKey(key)) << "father of " << key;
            }
        }
    }
}

TEST(TreeFamilies, TheArraysOfALargeTableStandOutsideTheHeap) {
    // Enough persons that each of the index's arrays is a large one. Held in the heap, those
    // arrays, and the read's working arrays freed beside them, would move the size from which
    // the C library gives a room of its own, and the pass's later allocations with it.
    FamilyDatabase db;
    {
        dao::WriteLock lock(mandantDatabase);
        for (qint32 k = 1; k <= 40000; ++k)
            db.add(PersonRow{.key = k, .father = k / 3, .mother = k > 1 ? k - 1 : 0, .born = 1900 + k % 50});
        lock.commit();
    }
    const TreeReader reader(TreeSettings{});
    auto heldByTheHeap = [] {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<qint64>(info.uordblks + info.hblkhd);
    };
    // Once before, so that the engine's own caches are filled.
    EXPECT_GT(reader.readFamilies().bytes(), 4 * ownRoomFrom);
    const qint64 before = heldByTheHeap();
    const TreeFamilyIndex index = reader.readFamilies();
    const qint64 grown = heldByTheHeap() - before;
    EXPECT_LT(grown, static_cast<qint64>(ownRoomFrom)) << "the index takes " << index.bytes() << " bytes";
    EXPECT_EQ(std::vector<qint32>(index.children(3)), (std::vector<qint32>{4, 9, 10, 11}));
}

// Reading the families of many persons asks for the window's turn inside its passes over them
// (the sort of the birthdays, the walks over the rows), not only between the slices it reads:
// a million persons make each pass last long enough to be felt.
TEST(TreeFamilies, ReadingTheFamiliesAsksForTurnsWithinItsPasses) {
    constexpr int persons = 20000;
    std::mt19937 rng(5);
    std::vector<PersonRow> rows;
    for (qint32 k = 1; k <= persons; ++k) {
        PersonRow p{.key = k};
        if (k > 2) p.father = 1 + static_cast<qint32>(rng() % static_cast<unsigned>(k - 1));
        p.born = 1800 + static_cast<int>(rng() % 200);
        rows.push_back(p);
    }
    FamilyDatabase db;
    {
        dao::WriteLock lock(mandantDatabase);
        db.add(rows);
        lock.commit();
    }
    TreeSettings settings;
    int asks = 0;
    const TreeFamilyIndex all = TreeReader(settings).readFamilies([&asks] { ++asks; });
    // The slices alone (8192 persons each) and the steps between the passes ask a dozen times.
    EXPECT_GE(asks, persons / 1024);
    EXPECT_EQ(all.fatherKey(persons), rows.back().father);
}
