// The combo box and list box binders: lists from a recordset, the three styles, values no entry has.

#include "BindingFixture.h"
#include "binding/comDAORSBindComboBox.h"
#include "binding/comDAORSBindListBox.h"
#include "platform/controls/ControlProperties.h"

#include <QComboBox>
#include <QListWidget>

using namespace kivra;
using namespace kivra::test;

namespace {

// Takes a combo box binder through its round trip: a value in one column of the edited row goes to
// the control and back, with LISTE as the list behind the box. A test stores a value, calls
// openRow, then bind, since bind hands rs to the binder. initFieldWithSrcRS then loads the
// control, fillFieldToSrcRS writes it back, and storeAndRead gives what the column holds
// afterwards. ListBinding below does the same for a list box, whose entries are plain texts
// without keys.
class ComboBinding : public BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        makeTable(db, QStringLiteral("LISTE"),
                  {{"KEY", dao::dbText, 10}, {"VALUE", dao::dbText, 50}, {"SORT", dao::dbLong}});
    }
    // The counter gives the rows SORT 1, 2, 3 in the order of the calls, and listRS sorts by it.
    // The first row added is therefore index 0 of the box, which the index checks rely on.
    void addRow(const Variant& key, const QString& value) {
        db->Execute(QStringLiteral("INSERT INTO LISTE (KEY, VALUE, SORT) VALUES (?, ?, ?)"),
                    {key, value, ++m_sort}, dao::dbFailOnError);
    }
    dao::RecordsetPtr listRS() {
        return db->OpenRecordset(QStringLiteral("SELECT * FROM LISTE ORDER BY SORT"), dao::dbOpenDynaset);
    }
    // Leaves the list filled but the value of the record not yet shown; that takes a call of
    // initFieldWithSrcRS. The reference returned is good only until the next bind, which replaces
    // the binder.
    comDAORSBindComboBox& bind(int style, const QString& column, const dao::RecordsetPtr& fill,
                               const QString& shown = QStringLiteral("VALUE"),
                               const QString& bound = QStringLiteral("KEY"), qint16 maxLen = 0) {
        setComboStyle(&combo, style);
        binder = std::make_unique<comDAORSBindComboBox>();
        binder->Init(&combo, rs, column, fill, shown, bound, maxLen);
        binder->fillComboBox();
        return *binder;
    }
    // Declared before the binder, so that the binder is destroyed first and the control outlives
    // it.
    QComboBox combo;
    std::unique_ptr<comDAORSBindComboBox> binder;
    int m_sort = 0;
};

TEST_F(ComboBinding, ADropDownListShowsTheRowOfTheStoredValueAndStoresTheChosenRow) {
    addRow("M", QStringLiteral("männlich"));
    addRow("W", QStringLiteral("weiblich"));
    setStored(QStringLiteral("TXT"), "W");
    openRow();
    comDAORSBindComboBox& b = bind(2, QStringLiteral("TXT"), listRS());
    EXPECT_EQ(combo.count(), 2);
    // Qt usually selects the first entry added to an empty combo box, so -1 shows that filling
    // leaves a style 2 list without a choice.
    EXPECT_EQ(combo.currentIndex(), -1);
    b.initFieldWithSrcRS();
    EXPECT_EQ(combo.currentText(), QStringLiteral("weiblich"));
    EXPECT_EQ(b.getCurrentValue(), Variant("W"));
    EXPECT_FALSE(b.isCtrlChanged());
    // The old value is the text shown to the user, while getCurrentValue gives the key: "weiblich"
    // against "W" for the same row.
    EXPECT_EQ(b.getOldValue(), QStringLiteral("weiblich"));
    combo.setCurrentIndex(0);
    EXPECT_TRUE(b.isCtrlChanged());
    b.fillFieldToSrcRS();
    EXPECT_EQ(storeAndRead(QStringLiteral("TXT")), Variant("M"));
}

TEST_F(ComboBinding, AValueNoRowHasIsShownAndKeptUntilARowIsChosen) {
    addRow("1", QStringLiteral("eins"));
    addRow("2", QStringLiteral("zwei"));
    for (const QString column : {QStringLiteral("TXT"), QStringLiteral("LNG")}) {
        SCOPED_TRACE(qPrintable(column));
        // The keys are 1 and 2, so 7 has no row. The long column holds it as a number, which is
        // why the checks below compare it as text.
        setStored(column, column == QStringLiteral("TXT") ? Variant("7") : Variant(7));
        // The pass without a choice comes first and must write 7 back, because the second pass
        // starts from what the first one stored.
        for (const bool choose : {false, true}) {
            openRow();
            QComboBox box;
            setComboStyle(&box, 2);
            comDAORSBindComboBox b;
            b.Init(&box, rs, column, listRS(), QStringLiteral("VALUE"), QStringLiteral("KEY"), 0);
            b.fillComboBox();
            b.initFieldWithSrcRS();
            EXPECT_EQ(box.currentIndex(), -1);
            // Index -1 alone would look like nothing stored, so the value without a row stands in
            // the placeholder.
            EXPECT_EQ(box.placeholderText(), QStringLiteral("7"));
            EXPECT_EQ(CStrErrorless(b.getCurrentValue()), QStringLiteral("7"));
            EXPECT_FALSE(b.isCtrlChanged());
            EXPECT_EQ(b.getOldValue(), QStringLiteral("7"));
            if (choose) {
                // Index 1 is the row with key 2. Choosing it drops the 7 from the placeholder, and
                // from then on the row's key is the value.
                box.setCurrentIndex(1);
                EXPECT_EQ(box.placeholderText(), QString());
                EXPECT_TRUE(b.isCtrlChanged());
            }
            b.fillFieldToSrcRS();
            EXPECT_EQ(CStrErrorless(storeAndRead(column)),
                      choose ? QStringLiteral("2") : QStringLiteral("7"));
        }
        setStored(column, column == QStringLiteral("TXT") ? Variant("7") : Variant(7));
    }
}

TEST_F(ComboBinding, NullMatchesANullRowAndDuplicatesFindTheFirst) {
    addRow("A", QStringLiteral("erstes A"));
    addRow(Variant::null(), QStringLiteral("ohne"));
    addRow("A", QStringLiteral("zweites A"));
    // No value was stored in TXT, so the column is Null. Null is looked up like any other key and
    // finds index 1, instead of leaving the box at -1.
    openRow();
    comDAORSBindComboBox& b = bind(2, QStringLiteral("TXT"), listRS());
    b.initFieldWithSrcRS();
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_TRUE(b.getCurrentValue().isNull());
    EXPECT_FALSE(b.isCtrlChanged());
    // The text is looked up among the keys, not the shown texts. Rows 0 and 2 both have the key A,
    // and the first one wins.
    b.setFieldValueText(QStringLiteral("A"));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(b.getNewValueDisplayText("A"), QStringLiteral("erstes A"));
    // The later duplicate can still be chosen by hand; its key is read from the chosen row.
    combo.setCurrentIndex(2);
    EXPECT_EQ(b.getCurrentValue(), Variant("A"));
}

TEST_F(ComboBinding, AnEmptyBoundColumnBindsTheShownOne) {
    addRow("1", QStringLiteral("Schreiner"));
    addRow("2", QStringLiteral("Maurer"));
    openRow();
    // With an empty bound column the text shown is also what is stored, so row 1 writes "Maurer"
    // and not its key 2.
    comDAORSBindComboBox& b = bind(2, QStringLiteral("TXT"), listRS(), QStringLiteral("VALUE"), QString());
    combo.setCurrentIndex(1);
    b.fillFieldToSrcRS();
    EXPECT_EQ(storeAndRead(QStringLiteral("TXT")), Variant("Maurer"));
}

TEST_F(ComboBinding, AFreeTextComboCutsToItsLengthAndWritesEmptyByType) {
    struct Case {
        int maxLen;
        const char* column;
        QString typed;
        Variant expected;
    };
    const QString long25 = QStringLiteral("abcdefghijklmnopqrstuvwxy");
    // A length of 0 sets no limit: all 25 letters stay, while 20 cuts them after the t. An empty
    // text is written as '' into a text column but as Null into the number columns. Text that is
    // no number becomes 0 in DBL, and "12,5" arrives in LNG as 12.
    const Case cases[] = {
        {20, "TXT", long25, long25.left(20)},
        {0, "TXT", long25, long25},
        {0, "TXT", QString(), ""},
        {0, "LNG", QString(), Variant::null()},
        {0, "DBL", QString(), Variant::null()},
        {0, "LNG", QStringLiteral("12,5"), 12},
        {0, "DBL", QStringLiteral("x"), 0.0},
    };
    for (const Case& c : cases) {
        const QString column = QString::fromLatin1(c.column);
        SCOPED_TRACE(qPrintable(column + QLatin1Char(' ') + c.typed));
        // The starting values "alt" and 3 are no case's expected result, so a write that did
        // nothing cannot pass.
        setStored(column, column == QStringLiteral("TXT") ? Variant("alt") : Variant(3));
        openRow();
        bind(0, column, dao::RecordsetPtr(), QStringLiteral("VALUE"), QStringLiteral("KEY"),
             static_cast<qint16>(c.maxLen));
        // The record's value is not loaded first; what is written comes from the text in the box
        // alone.
        combo.setEditText(c.typed);
        binder->fillFieldToSrcRS();
        const Variant got = storeAndRead(column);
        // Null is compared apart from the text, so that Null and an empty text cannot pass for
        // each other.
        EXPECT_EQ(got.isNull(), c.expected.isNull());
        EXPECT_EQ(CStrErrorless(got), CStrErrorless(c.expected));
    }
}

TEST_F(ComboBinding, ADropDownListWithNothingChosenWritesNull) {
    addRow("M", QStringLiteral("männlich"));
    setStored(QStringLiteral("TXT"), "M");
    openRow();
    comDAORSBindComboBox& b = bind(2, QStringLiteral("TXT"), listRS());
    b.initFieldWithSrcRS();
    // Index -1 means Null here because the stored M had a row and was selected. In the test of the
    // value 7 the same index keeps the stored value, since that value never had a row.
    combo.setCurrentIndex(-1);
    EXPECT_TRUE(b.isCtrlChanged());
    b.fillFieldToSrcRS();
    EXPECT_TRUE(storeAndRead(QStringLiteral("TXT")).isNull());
}

TEST_F(ComboBinding, ARefillKeepsTypedTextOfStyleZeroAndLeavesStyleTwoUnselected) {
    addRow("1", QStringLiteral("Schreiner"));
    openRow();
    comDAORSBindComboBox& free = bind(0, QStringLiteral("TXT"), listRS());
    combo.setEditText(QStringLiteral("Bäcker"));
    // The second fill replaces the entries instead of adding to them, so one row stays one entry.
    // The typed text survives although the list does not contain it.
    free.fillComboBox();
    EXPECT_EQ(combo.currentText(), QStringLiteral("Bäcker"));
    EXPECT_EQ(combo.count(), 1);

    QComboBox list;
    setComboStyle(&list, 2);
    comDAORSBindComboBox choice;
    choice.Init(&list, rs, QStringLiteral("TXT"), listRS(), QStringLiteral("VALUE"), QStringLiteral("KEY"),
                0);
    choice.fillComboBox();
    list.setCurrentIndex(0);
    // The chosen row is still in the list, yet the refill drops the choice and the value becomes
    // Null. Code that refills a style 2 list has to set the value again if it is to be kept.
    choice.fillComboBox();
    EXPECT_EQ(list.currentIndex(), -1);
    EXPECT_TRUE(choice.getCurrentValue().isNull());
}

TEST_F(ComboBinding, WithoutListRecordsetTheDialogsEntriesStay) {
    openRow();
    // The entries are added before bind, because bind calls fillComboBox, and the count of 2 shows
    // that filling without a recordset does not clear them.
    combo.addItems({QStringLiteral("Drucker A"), QStringLiteral("Drucker B")});
    comDAORSBindComboBox& b = bind(0, QStringLiteral("TXT"), dao::RecordsetPtr());
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.property("DataField").toString(), QStringLiteral("TXT"));
    // With no list to search, the text itself is the value, although KEY was passed as the bound
    // column.
    b.setFieldValueText(QStringLiteral("Drucker B"));
    EXPECT_EQ(b.getCurrentValue(), Variant("Drucker B"));
}

TEST_F(ComboBinding, NullColumnAndEmptyTextAreUnchanged) {
    LogCapture logs;
    openRow();
    comDAORSBindComboBox& b = bind(0, QStringLiteral("TXT"), dao::RecordsetPtr());
    b.initFieldWithSrcRS();
    // The column is Null and the box empty; the comparison takes the two as equal, so opening a
    // record does not mark it as changed.
    EXPECT_FALSE(b.isCtrlChanged());
    combo.setEditText(QStringLiteral("x"));
    EXPECT_TRUE(b.isCtrlChanged());
    EXPECT_TRUE(logs.trace().contains(QStringLiteral("isCtrlChanged() = 'TXT'")));
}

class ListBinding : public BindingTest {
protected:
    // The entries are put in before Init, and the binder has no fill step of its own.
    comDAORSBindListBox& bind(const QStringList& entries) {
        list.clear();
        list.addItems(entries);
        binder = std::make_unique<comDAORSBindListBox>();
        binder->Init(&list, rs, QStringLiteral("TXT"));
        return *binder;
    }
    QListWidget list;
    std::unique_ptr<comDAORSBindListBox> binder;
};

TEST_F(ListBinding, FindsTheExactTextAndTheLastOfEqualEntries) {
    setStored(QStringLiteral("TXT"), "b");
    openRow();
    // The stored "b" matches rows 1 and 3, and the last one is taken, the opposite of the combo
    // box, which takes the first. "B" in row 2 is no match, and choosing it counts as a change.
    comDAORSBindListBox& b = bind({"a", "b", "B", "b"});
    b.initFieldWithSrcRS();
    EXPECT_EQ(list.currentRow(), 3);
    EXPECT_FALSE(b.isCtrlChanged());
    list.setCurrentRow(2);
    EXPECT_TRUE(b.isCtrlChanged());
    b.fillFieldToSrcRS();
    EXPECT_EQ(storeAndRead(QStringLiteral("TXT")), Variant("B"));
}

TEST_F(ListBinding, NoSelectionWritesTheEmptyText) {
    setStored(QStringLiteral("TXT"), "a");
    openRow();
    comDAORSBindListBox& b = bind({"a", "b"});
    b.initFieldWithSrcRS();
    // clearSelection leaves Qt's current row where it was, so the empty result shows that the
    // binder goes by the selection. The value is the empty text, not Null as for a style 2 combo
    // box.
    list.clearSelection();
    EXPECT_EQ(b.getCurrentValue(), Variant(QString()));
    b.fillFieldToSrcRS();
    EXPECT_EQ(storeAndRead(QStringLiteral("TXT")), Variant(QString()));
}

TEST_F(ListBinding, NullWithNothingSelectedIsUnchanged) {
    openRow();
    comDAORSBindListBox& b = bind({"a", "b"});
    b.initFieldWithSrcRS();
    EXPECT_TRUE(list.selectedItems().isEmpty());
    EXPECT_FALSE(b.isCtrlChanged());
}

TEST_F(ListBinding, ATextNoEntryHasIsKeptWhileNothingIsSelected) {
    setStored(QStringLiteral("TXT"), "z");
    openRow();
    comDAORSBindListBox& b = bind({"a", "b"});
    b.initFieldWithSrcRS();
    EXPECT_TRUE(list.selectedItems().isEmpty());
    // No entry is selected, as after clearSelection above, but "z" never had an entry and is
    // therefore kept instead of becoming the empty text.
    EXPECT_EQ(b.getCurrentValue(), Variant("z"));
    EXPECT_FALSE(b.isCtrlChanged());
    b.fillFieldToSrcRS();
    EXPECT_EQ(storeAndRead(QStringLiteral("TXT")), Variant("z"));

    // The row is opened again after the write, so the binder needs a new Init with the current rs.
    // "z" is still stored, and now a chosen entry replaces it.
    openRow();
    binder->Init(&list, rs, QStringLiteral("TXT"));
    binder->initFieldWithSrcRS();
    list.setCurrentRow(0);
    EXPECT_TRUE(binder->isCtrlChanged());
    binder->fillFieldToSrcRS();
    EXPECT_EQ(storeAndRead(QStringLiteral("TXT")), Variant("a"));
}

} // namespace
