// The check box binder: three states over a yes/no column, the setters of defaults.

#include "BindingFixture.h"
#include "binding/comDAORSBindCheckBox.h"
#include "platform/controls/CheckBox.h"

#include <QTest>

using namespace kivra;
using namespace kivra::test;

namespace {

class CheckBoxBinding : public BindingTest {
protected:
    // Call openRow() first: Init takes the current rs. Each call replaces the binder, while the
    // box and its state carry over.
    comDAORSBindCheckBox& bind(const QString& column = QStringLiteral("JN")) {
        binder = std::make_unique<comDAORSBindCheckBox>();
        binder->Init(&box, rs, column);
        return *binder;
    }
    CheckBox box;
    std::unique_ptr<comDAORSBindCheckBox> binder;
};

// Loading, comparing and writing back an untouched box, for a yes/no and a long column. A stored 5
// shows as checked and counts as unchanged, yet is written back as -1; Null stays Null.
TEST_F(CheckBoxBinding, LoadsNullGreyAndNumbersAsTrueOrFalse) {
    struct Case {
        const char* column;
        Variant stored;
        Qt::CheckState shown;
        const char* oldValue;
        Variant written; // stored after writing the untouched box
    };
    const Case cases[] = {
        {"JN", Variant::null(), Qt::PartiallyChecked, "", Variant::null()},
        {"JN", false, Qt::Unchecked, "Nein", false},
        {"JN", true, Qt::Checked, "Ja", true},
        {"LNG", 0, Qt::Unchecked, "Nein", 0},
        {"LNG", -1, Qt::Checked, "Ja", -1},
        {"LNG", 5, Qt::Checked, "Ja", -1},
    };
    for (const Case& c : cases) {
        const QString column = QString::fromLatin1(c.column);
        SCOPED_TRACE(qPrintable(column + QLatin1Char(' ') + CStrErrorless(c.stored)));
        // Stored before openRow(), so that the recordset opened for this case already reads the
        // new value.
        setStored(column, c.stored);
        openRow();
        bind(column).initFieldWithSrcRS();
        EXPECT_EQ(box.checkState(), c.shown);
        EXPECT_FALSE(binder->isCtrlChanged());
        EXPECT_EQ(binder->getOldValue(), QString::fromUtf8(c.oldValue));
        EXPECT_EQ(binder->getNewValue(), QString::fromUtf8(c.oldValue));
        binder->fillFieldToSrcRS();
        const Variant got = storeAndRead(column);
        EXPECT_EQ(got.isNull(), c.written.isNull());
        if (!c.written.isNull()) EXPECT_EQ(got.number(), c.written.number());
    }
}

// Grey is only a starting state for the user: the first click leads to checked, and further clicks
// switch between unchecked and checked without coming back to grey.
TEST_F(CheckBoxBinding, AClickOnGreyChecksAndLaterClicksToggle) {
    openRow();
    bind().initFieldWithSrcRS();
    box.show();
    ASSERT_EQ(box.checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.checkState(), Qt::Checked);
    EXPECT_TRUE(binder->isCtrlChanged());
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.checkState(), Qt::Checked);
    binder->fillFieldToSrcRS();
    EXPECT_TRUE(storeAndRead(QStringLiteral("JN")).toBool());
}

// Null and False are kept apart: clearing a grey box is a change, and the column then holds False
// instead of Null.
TEST_F(CheckBoxBinding, AnUncheckedBoxOverNullIsAChangeAndWritesFalse) {
    openRow();
    bind().initFieldWithSrcRS();
    box.setCheckState(Qt::Unchecked);
    EXPECT_TRUE(binder->isCtrlChanged());
    binder->fillFieldToSrcRS();
    const Variant got = storeAndRead(QStringLiteral("JN"));
    ASSERT_FALSE(got.isNull());
    EXPECT_FALSE(got.toBool());
}

// The setters work on the box without a prior load. Texts may be German or English words in
// differing case, or numbers: "2" checks, while "0,4", read with a decimal comma, rounds to 0 and
// clears.
TEST_F(CheckBoxBinding, SettersReadTextsAndRoundNumbers) {
    openRow();
    comDAORSBindCheckBox& b = bind();
    struct TextCase {
        const char* text;
        bool checked;
    };
    for (const TextCase& c :
         {TextCase{"JA", true}, TextCase{"NEIN", false}, TextCase{"WAHR", true}, TextCase{"falsch", false},
          TextCase{"Yes", true}, TextCase{"no", false}, TextCase{"2", true}, TextCase{"0,4", false}}) {
        SCOPED_TRACE(c.text);
        // Starts from the opposite state, so a setter that did nothing would fail the check.
        box.setCheckState(c.checked ? Qt::Unchecked : Qt::Checked);
        b.setFieldValueText(QString::fromUtf8(c.text));
        EXPECT_EQ(box.checkState(), c.checked ? Qt::Checked : Qt::Unchecked);
    }
    // Checked beforehand to show that a text raising error 13, empty or unknown, leaves the box as
    // it was.
    box.setCheckState(Qt::Checked);
    EXPECT_EQ(runtimeErrorOf([&] { b.setFieldValueText(QString()); }), 13);
    EXPECT_EQ(runtimeErrorOf([&] { b.setFieldValueText(QStringLiteral("vielleicht")); }), 13);
    EXPECT_EQ(box.checkState(), Qt::Checked);

    struct NumberCase {
        double x;
        bool checked;
    };
    // Halves round to the even neighbour before the test for zero: 0.5 becomes 0 and clears, 1.5
    // and 2.5 both become 2 and check, and -0.6 becomes -1.
    for (const NumberCase& c : {NumberCase{0.5, false}, NumberCase{1.5, true}, NumberCase{-0.6, true},
                                NumberCase{2.5, true}, NumberCase{0.0, false}}) {
        SCOPED_TRACE(c.x);
        b.setFieldValueDouble(c.x);
        EXPECT_EQ(box.checkState(), c.checked ? Qt::Checked : Qt::Unchecked);
    }
    // Too large for the whole number it is rounded to, so error 6 is raised.
    EXPECT_EQ(runtimeErrorOf([&] { b.setFieldValueDouble(1e12); }), 6);
}

// A grey box has an empty new value, but the display text for Null is "Nein". Text that cannot be
// converted also gives "Nein" here, where setFieldValueText raises error 13.
TEST_F(CheckBoxBinding, DisplayTexts) {
    openRow();
    comDAORSBindCheckBox& b = bind();
    b.initFieldWithSrcRS();
    EXPECT_EQ(b.getNewValue(), QString());
    EXPECT_EQ(b.getNewValueDisplayText(-1), QStringLiteral("Ja"));
    EXPECT_EQ(b.getNewValueDisplayText(Variant::null()), QStringLiteral("Nein"));
    EXPECT_EQ(b.getNewValueDisplayText(QStringLiteral("Unsinn")), QStringLiteral("Nein"));
}

// Loading and isCtrlChanged() log the conversion error and carry on, the latter answering false,
// whereas getOldValue() lets error 13 through to the caller.
TEST_F(CheckBoxBinding, ATextThatIsNoYesOrNoFailsToLoadAndIsLogged) {
    LogCapture logs(LogCapture::GeneralOnly);
    setStored(QStringLiteral("TXT"), QStringLiteral("vielleicht"));
    openRow();
    bind(QStringLiteral("TXT"));
    // A state other than grey or unchecked makes it visible that the failed load does not touch
    // the box.
    box.setCheckState(Qt::Checked);
    binder->initFieldWithSrcRS();
    EXPECT_EQ(box.checkState(), Qt::Checked);
    EXPECT_FALSE(binder->isCtrlChanged());
    EXPECT_EQ(
        logs.generalContaining(QStringLiteral("initFieldWithSrcRS():  Feld 'TXT', Err.Number '13'")).size(),
        1);
    EXPECT_EQ(logs.generalContaining(QStringLiteral("isCtrlChanged():  Feld 'TXT', Err.Number '13'")).size(),
              1);
    EXPECT_EQ(runtimeErrorOf([&] { binder->getOldValue(); }), 13);
    // Stored with the rest of the record, the value stays until the user changes the box.
    binder->fillFieldToSrcRS();
    EXPECT_EQ(storeAndRead(QStringLiteral("TXT")).text(), QStringLiteral("vielleicht"));
    // storeAndRead() ended the edit with Update(), so the row is opened again and the same binder
    // is tied to the new recordset.
    openRow();
    binder->Init(&box, rs, QStringLiteral("TXT"));
    binder->initFieldWithSrcRS();
    box.setCheckState(Qt::Unchecked);
    binder->fillFieldToSrcRS();
    // The column is a text column, so the stored value is converted before it is compared with
    // False.
    EXPECT_FALSE(columnAsBool(storeAndRead(QStringLiteral("TXT"))));
}

} // namespace
