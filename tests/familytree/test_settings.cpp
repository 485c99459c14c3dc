// The tree settings and the depth rule that fits the row limits to a person.

#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "familytree/prgStammbaumSteps.h"

#include <gtest/gtest.h>

using namespace kivra;

namespace {

// Stores both limits as text, because the table below also needs values such as "100000" that have
// to pass through the parsing in loadTreeSettings.
void rowSettings(const char* minRows, const char* maxRows) {
    setProperty(QStringLiteral("MinRows"), QString::fromLatin1(minRows));
    setProperty(QStringLiteral("MaxRows"), QString::fromLatin1(maxRows));
}

} // namespace

TEST(TreeSettings, DefaultsAreReadAndBlankNumbersWrittenBack) {
    // A key holding three blanks, not a missing one: it must count as unset, give the default 10
    // and be overwritten in the store.
    setProperty(QStringLiteral("MinCols"), QStringLiteral("   "));
    TreeSettings treeSettings = loadTreeSettings();
    EXPECT_TRUE(treeSettings.MakeHTML);
    EXPECT_FALSE(treeSettings.MakeAll);
    EXPECT_TRUE(treeSettings.ForWomen);
    EXPECT_TRUE(treeSettings.ForMen);
    EXPECT_EQ(treeSettings.MinCols, 10);
    EXPECT_EQ(treeSettings.MaxCols, 99);
    EXPECT_EQ(treeSettings.MinRows, 5);
    EXPECT_EQ(treeSettings.MaxRows, 15);
    const QString app = QStringLiteral("Kivra"), section = QStringLiteral("Eigenschaften");
    // The fallback passed here is empty, so "10" can only come from the store, where
    // loadTreeSettings has put it.
    EXPECT_EQ(GetSetting(app, section, QStringLiteral("MinCols"), QString()), QStringLiteral("10"));
    EXPECT_EQ(GetSetting(app, section, QStringLiteral("MaxRows"), QString()), QStringLiteral("15"));
    // The yes/no settings are only read.
    EXPECT_EQ(GetSetting(app, section, QStringLiteral("MakeHTML"), QStringLiteral("(none)")),
              QStringLiteral("(none)"));

    setProperty(QStringLiteral("MakeHTML"), QStringLiteral("Nein"));
    setProperty(QStringLiteral("MakeAll"), QStringLiteral("Ja"));
    setProperty(QStringLiteral("ForMen"), QStringLiteral("nein")); // only "Nein" switches off
    treeSettings = loadTreeSettings();
    EXPECT_FALSE(treeSettings.MakeHTML);
    EXPECT_TRUE(treeSettings.MakeAll);
    EXPECT_TRUE(treeSettings.ForMen);
}

// Halves go to the even neighbour (6.5 gives 6, 7.5 gives 8), results stop at the 16-bit limits
// (99999999 gives 32767), and an exponent is not read: "1e3" ends at the e and gives 1. Text
// without a leading number gives 0.
TEST(TreeSettings, NumbersAreTheLeadingNumberOfTheText) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"12", 12}, {" 7", 7},  {"12 Zeilen", 12},   {"abc", 0},         {"", 0},   {"6.5", 6},
                 {"7.5", 8}, {"-3", -3}, {"99999999", 32767}, {"-70000", -32768}, {"1e3", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(treeSettingNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

// With limits 5/15, depth 3 changes nothing while depth 7 sets both to 7. At depth 0, 2/3 is
// raised to 4/5, and 12/8 becomes 8/8 because the minimum may not exceed the maximum.
TEST(TreeSettings, DepthRuleFitsTheRowLimits) {
    const struct {
        const char* minRows;
        const char* maxRows;
        int depth;
        int wantMin;
        int wantMax;
    } cases[] = {
        {"5", "15", 3, 5, 15},      {"5", "15", 7, 7, 7},       {"2", "3", 0, 4, 5},
        {"12", "8", 0, 8, 8},       {"5", "15", 40000, 99, 99}, // a depth beyond 16 bits
        {"5", "100000", 0, 5, 99},                              // a setting beyond 16 bits
        {"500", "1000", 0, 99, 99},                             // absurdly large
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minRows << "/" << c.maxRows << " depth " << c.depth);
        rowSettings(c.minRows, c.maxRows);
        // Loaded afresh for each case, since applyTreeDepth changes the struct in place and would
        // otherwise hand one case's limits to the next.
        TreeSettings treeSettings = loadTreeSettings();
        applyTreeDepth(treeSettings, c.depth);
        EXPECT_EQ(treeSettings.MinRows, c.wantMin);
        EXPECT_EQ(treeSettings.MaxRows, c.wantMax);
    }
}
