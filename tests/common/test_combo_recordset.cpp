/*
 * Checks how a combo box is filled from the rows of a recordset and which item is selected
 * afterwards. A small table of places is built afresh, its rows go into combo boxes that may
 * already hold items, and the match is sought in the item data or, without a data field, in the
 * text.
 */
#include "common/comControls.h"
#include "platform/dao/Dao.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

// ORTE(KEY, NAME): 1 Bonn, 2 Berlin, 3 (no name).
dao::DatabasePtr placesDatabase() {
    dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(test::dataFolder() + QStringLiteral("/kivra.mdb"));
    db->Execute(QStringLiteral("CREATE TABLE ORTE ([KEY] LONG, NAME TEXT(50))"));
    db->Execute(QStringLiteral("INSERT INTO ORTE ([KEY], NAME) VALUES (1, 'Bonn')"));
    db->Execute(QStringLiteral("INSERT INTO ORTE ([KEY], NAME) VALUES (2, 'Berlin')"));
    db->Execute(QStringLiteral("INSERT INTO ORTE ([KEY], NAME) VALUES (3, NULL)"));
    return db;
}

QStringList items(const QComboBox& combo) {
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out.append(combo.itemText(i));
    return out;
}

} // namespace

TEST(ComboFromRecordset, RowsComeFirstAndTheMatchIsSelected) {
    dao::DatabasePtr db = placesDatabase();
    // This one recordset serves four fills, so a fill must start at the first row wherever the one
    // before it left the position.
    dao::RecordsetPtr rs =
        db->OpenRecordset(QStringLiteral("SELECT * FROM ORTE ORDER BY [KEY]"), dao::dbOpenSnapshot);

    QComboBox combo;
    combo.addItem(QStringLiteral("(alle)"), -1);
    combo.setCurrentIndex(0);
    // Key 2 belongs to Berlin, the second row, so index 1 is selected. The three rows go in front,
    // which moves "(alle)" from index 0 to 3 with its data intact, and the NULL name becomes an
    // empty text.
    fillComboFromRecordset(rs, &combo, QStringLiteral("NAME"), QStringLiteral("KEY"), 2);
    EXPECT_EQ(items(combo), (QStringList{"Bonn", "Berlin", "", "(alle)"}));
    EXPECT_EQ(combo.itemData(1).toInt(), 2);
    EXPECT_EQ(combo.itemData(3).toInt(), -1);
    EXPECT_EQ(combo.currentIndex(), 1);

    // Without an ItemData field the text is matched; without a match the selection stays.
    QComboBox byText;
    fillComboFromRecordset(rs, &byText, QStringLiteral("NAME"), QString(), QStringLiteral("Bonn"));
    EXPECT_EQ(byText.currentIndex(), 0);
    fillComboFromRecordset(rs, &byText, QStringLiteral("NAME"), QString(), QStringLiteral("Köln"));
    EXPECT_EQ(byText.currentIndex(), 3); // the same item, now behind the new rows
    fillComboFromRecordset(rs, &byText, QStringLiteral("NAME"), QString());
    EXPECT_EQ(byText.currentText(), QStringLiteral("Bonn"));

    // No rows: nothing added, nothing selected.
    dao::RecordsetPtr none =
        db->OpenRecordset(QStringLiteral("SELECT * FROM ORTE WHERE [KEY] > 9"), dao::dbOpenSnapshot);
    QComboBox empty;
    fillComboFromRecordset(none, &empty, QStringLiteral("NAME"), QStringLiteral("KEY"), 1);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.currentIndex(), -1);
}
