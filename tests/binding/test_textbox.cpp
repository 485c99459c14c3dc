// The text box binder over a real row: loading, writing by column type, the change test.

#include "BindingFixture.h"
#include "binding/comDAORSBindTextBox.h"
#include "common/comMessage.h"
#include "support/ScriptedAnswerer.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace kivra;
using namespace kivra::test;

namespace {

// Runs one binder at a time between a widget and the fixture's open row. A test sets the stored
// value, opens the row, binds the box, and then loads, edits, tests or writes through the binder.
class TextBoxBinding : public BindingTest {
protected:
    // Replaces the previous binder, so a reference returned earlier ends with the next call.
    // openRow() has to come first, because Init() is given the recordset as it is at that moment.
    comDAORSBindTextBox& bind(QWidget* box, const QString& column) {
        binder = std::make_unique<comDAORSBindTextBox>();
        binder->Init(box, rs, column);
        return *binder;
    }
    std::unique_ptr<comDAORSBindTextBox> binder;
};

TEST_F(TextBoxBinding, WritesTheBoxByTheColumnsType) {
    struct Case {
        const char* column;
        Variant before;
        const char* text; // null: the box keeps what loading showed
        Variant expected;
        bool refused = false; // said with a word; the column keeps its value
    };
    // The comma is the decimal mark and the dot groups thousands: '1.250' is 1250, while '2.5' has
    // no full group and is refused. '12,5' therefore suits DBL but not LNG. An empty box clears a
    // column to null in every type here; a single space does so for numbers, but stays a space in
    // TXT.
    const Case cases[] = {
        // Another tool's long column values that no text rounds back: left as stored.
        {"LNG", 2.5, nullptr, 2.5},
        {"LNG", 2147483648.0, nullptr, 2147483648.0},
        {"TXT", "alt", "", Variant::null()},
        {"TXT", "alt", " ", " "},
        {"TXT", Variant::null(), "Meier", "Meier"},
        {"MEMO", "alt", "", Variant::null()},
        {"LNG", 3, "", Variant::null()},
        {"LNG", 3, " ", Variant::null()},
        // Typed numbers are read by the one reader: no fraction rounded into a whole number, no
        // "2.5" read as 25, nothing unreadable stored as 0.
        {"LNG", 3, "12,5", 3, true},
        {"LNG", 3, "13,5", 3, true},
        {"LNG", 3, "abc", 3, true},
        {"LNG", 3, "1.250", 1250},
        {"DBL", 3.0, "", Variant::null()},
        {"DBL", 3.0, " ", Variant::null()},
        {"DBL", 3.0, "12,5", 12.5},
        {"DBL", 3.0, "2.5", 3.0, true},
        {"DBL", 3.0, "abc", 3.0, true},
        {"DAT", Variant::fromDate(dateSerial(2000, 1, 1)), "", Variant::null()},
        {"DAT", Variant::null(), "05.05.1950", Variant::fromDate(dateSerial(1950, 5, 5))},
    };
    for (const Case& c : cases) {
        const QString column = QString::fromLatin1(c.column);
        SCOPED_TRACE(
            qPrintable(column + QStringLiteral(" <- '") + QString::fromUtf8(c.text) + QLatin1Char('\'')));
        // The value goes into the table before the row is opened, so that loading finds it.
        setStored(column, c.before);
        openRow();
        QLineEdit box;
        bind(&box, column).initFieldWithSrcRS();
        // Without a text the box is written back exactly as loading filled it, which is how 2.5 in
        // LNG is shown to survive.
        if (c.text) box.setText(QString::fromUtf8(c.text));
        ScriptedAnswerer answers;
        // Only a refused text may raise a message. The check for no pending answers then proves
        // that the message did appear.
        if (c.refused) answers.answer(ansOK);
        binder->fillFieldToSrcRS();
        EXPECT_EQ(answers.pending(), 0);
        const Variant got = storeAndRead(column);
        // Null is checked on its own. Other values are compared as text, so the case does not
        // depend on the numeric subtype the column returns.
        EXPECT_EQ(got.isNull(), c.expected.isNull());
        if (!c.expected.isNull()) EXPECT_EQ(CStrErrorless(got), CStrErrorless(c.expected));
    }
}

TEST_F(TextBoxBinding, LimitsATextColumnToItsSizeAndAMemoNotAtAll) {
    openRow();
    QLineEdit line, memoLine;
    bind(&line, QStringLiteral("TXT"));
    EXPECT_EQ(line.maxLength(), 30);
    bind(&memoLine, QStringLiteral("MEMO"));
    // A fresh line edit supplies the default limit, which shows that binding a memo leaves it
    // alone.
    EXPECT_EQ(memoLine.maxLength(), QLineEdit().maxLength());

    QPlainTextEdit plain;
    bind(&plain, QStringLiteral("TXT"));
    // QPlainTextEdit has no maximum length of its own, so the binder must enforce the limit
    // itself: 40 characters go in and 30 stay.
    plain.insertPlainText(QString(40, QLatin1Char('x')));
    EXPECT_EQ(plain.toPlainText().size(), 30);
}

TEST_F(TextBoxBinding, AnUntouchedBoxIsUnchangedAndTheExactTextDecides) {
    LogCapture logs;
    struct Case {
        const char* column;
        Variant stored;
        const char* shown;  // what loading shows
        const char* edited; // then typed
        bool changed;
    };
    // The comparison is made on text, not on value: '05' is the same number as '5' yet counts as a
    // change, and so does a different case in 'meier'. The date case carries a time, which has to
    // be shown in full for the untouched box to match.
    const Case cases[] = {
        {"TXT", Variant::null(), "", "", false},
        {"TXT", Variant::null(), "", "x", true},
        {"TXT", "Meier", "Meier", "meier", true},
        {"LNG", 5, "5", "05", true},
        {"LNG", 5, "5", "5", false},
        {"DBL", 12.5, "12,5", "12,5", false},
        {"DAT", Variant::fromDate(dateSerial(1950, 5, 5) + timeSerial(10, 30, 0)), "05.05.1950 10:30:00",
         "05.05.1950 10:30:00", false},
    };
    for (const Case& c : cases) {
        const QString column = QString::fromLatin1(c.column);
        SCOPED_TRACE(
            qPrintable(column + QStringLiteral(" '") + QString::fromUtf8(c.edited) + QLatin1Char('\'')));
        setStored(column, c.stored);
        openRow();
        QLineEdit box;
        bind(&box, column).initFieldWithSrcRS();
        EXPECT_EQ(box.text(), QString::fromUtf8(c.shown));
        box.setText(QString::fromUtf8(c.edited));
        // Drops what binding and loading traced, so that the next check sees only the lines of
        // isCtrlChanged().
        logs.clear();
        EXPECT_EQ(binder->isCtrlChanged(), c.changed);
        // The trace names the column exactly when the answer is true; an unchanged box must not
        // leave such a line.
        EXPECT_EQ(logs.trace().contains(QStringLiteral("isCtrlChanged() = '") + column + QLatin1Char('\'')),
                  c.changed);
    }
}

TEST_F(TextBoxBinding, ASingleLineBoxShowsLinesJoinedAndKeepsTheBreaksUntilEdited) {
    const QString twoLines = QStringLiteral("Zeile eins\r\nZeile zwei");
    setStored(QStringLiteral("MEMO"), twoLines);
    openRow();
    QLineEdit box;
    bind(&box, QStringLiteral("MEMO")).initFieldWithSrcRS();
    EXPECT_EQ(box.text(), QStringLiteral("Zeile einsZeile zwei"));
    // The box cannot show the line breaks, so its text differs from the stored one from the start.
    // The change test must go by what loading showed; otherwise merely opening and storing a
    // record would join its lines.
    EXPECT_FALSE(binder->isCtrlChanged());
    binder->fillFieldToSrcRS();
    EXPECT_EQ(storeAndRead(QStringLiteral("MEMO")), Variant(twoLines));

    openRow();
    // The row is opened anew after storing, so the same binder is initialised again with the new
    // recordset before it loads.
    binder->Init(&box, rs, QStringLiteral("MEMO"));
    binder->initFieldWithSrcRS();
    box.setText(box.text() + QStringLiteral("!"));
    EXPECT_TRUE(binder->isCtrlChanged());
    binder->fillFieldToSrcRS();
    // Once edited, the box text is written as it stands, so the breaks are lost together with the
    // edit.
    EXPECT_EQ(storeAndRead(QStringLiteral("MEMO")), Variant(QStringLiteral("Zeile einsZeile zwei!")));
}

TEST_F(TextBoxBinding, AMultiLineBoxKeepsTheLines) {
    const QString twoLines = QStringLiteral("Zeile eins\r\nZeile zwei");
    setStored(QStringLiteral("MEMO"), twoLines);
    openRow();
    QPlainTextEdit box;
    bind(&box, QStringLiteral("MEMO")).initFieldWithSrcRS();
    // toPlainText() separates lines with a bare line feed while the column holds CR LF. An
    // untouched box must still count as unchanged and write back the original pair.
    EXPECT_EQ(box.toPlainText().split(QLatin1Char('\n')).size(), 2);
    EXPECT_FALSE(binder->isCtrlChanged());
    binder->fillFieldToSrcRS();
    EXPECT_EQ(storeAndRead(QStringLiteral("MEMO")), Variant(twoLines));
}

TEST_F(TextBoxBinding, SettersShowDefaultsInTheUsersForm) {
    openRow();
    QLineEdit box;
    comDAORSBindTextBox& b = bind(&box, QStringLiteral("TXT"));
    b.setFieldValueLong(-7);
    EXPECT_EQ(box.text(), QStringLiteral("-7"));
    b.setFieldValueDouble(2.5);
    EXPECT_EQ(box.text(), QStringLiteral("2,5"));
    b.setFieldValueText(QStringLiteral("Hans"));
    EXPECT_EQ(box.text(), QStringLiteral("Hans"));
    EXPECT_EQ(b.getNewValue(), QStringLiteral("Hans"));
    // Nothing was loaded from the row here, so the old value is still empty while the new value
    // follows the box.
    EXPECT_EQ(b.getOldValue(), QString());
}

// A whole number beyond its column is refused where it was typed, naming the range, as the mass
// change names it; the column keeps its value.
TEST_F(TextBoxBinding, AWholeNumberBeyondItsColumnIsRefusedNamingTheRange) {
    // The bounds are tested close by: '-32.769' reads as -32769, one below the INT range, and
    // 2147483648 is one above the LNG range, while 32767 is just accepted. The message quotes the
    // text as typed, with its thousands mark.
    const struct {
        const char* column;
        const char* text;
        const char* refusal; // none: stored
    } cases[] = {
        {"INT", "99999",
         "Der Wert '99999' liegt außerhalb des Zahlenbereichs des Feldes 'INT': es nimmt ganze Zahlen von "
         "-32768 "
         "bis 32767 auf. Es behält seinen bisherigen Wert."},
        {"INT", "-32.769",
         "Der Wert '-32.769' liegt außerhalb des Zahlenbereichs des Feldes 'INT': es nimmt ganze Zahlen von "
         "-32768 bis 32767 auf. Es behält seinen bisherigen Wert."},
        {"INT", "32767", nullptr},
        {"LNG", "2147483648",
         "Der Wert '2147483648' liegt außerhalb des Zahlenbereichs des Feldes 'LNG': es nimmt ganze Zahlen "
         "von "
         "-2147483648 bis 2147483647 auf. Es behält seinen bisherigen Wert."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture logs(LogCapture::GeneralOnly);
        const QString column = QLatin1String(c.column);
        // 7 differs from all typed values, so reading it back proves that a refusal left the
        // column alone.
        setStored(column, 7);
        openRow();
        QLineEdit box;
        bind(&box, column).initFieldWithSrcRS();
        box.setText(QLatin1String(c.text));
        ScriptedAnswerer answers;
        if (c.refusal) answers.answer(ansOK);
        binder->fillFieldToSrcRS();
        // The whole list of messages is compared, so an accepted number must raise none and a
        // refused one exactly one.
        EXPECT_EQ(answers.texts(), c.refusal ? QStringList(QString::fromUtf8(c.refusal)) : QStringList());
        // A refusal is an answer to the user and not a failure, so it leaves no entry in the
        // general log.
        EXPECT_TRUE(logs.generalContaining(QStringLiteral("fillFieldToSrcRS()")).isEmpty());
        EXPECT_EQ(CStrErrorless(storeAndRead(column)),
                  c.refusal ? QStringLiteral("7") : QLatin1String(c.text));
    }
}

TEST_F(TextBoxBinding, AMissingColumnLogsEveryCallAndAnswersUnchanged) {
    LogCapture logs(LogCapture::GeneralOnly);
    openRow();
    QLineEdit box;
    bind(&box, QStringLiteral("FEHLT"));
    box.setText(QStringLiteral("x"));
    binder->initFieldWithSrcRS();
    binder->fillFieldToSrcRS();
    EXPECT_FALSE(binder->isCtrlChanged());
    const QStringList lines =
        logs.generalContaining(QStringLiteral("Feld 'FEHLT', Err.Number '3265', Err.Description '"));
    // One line for each of the four binder calls, in call order: a failed Init() neither throws
    // nor silences the later calls.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("init():  Feld 'FEHLT'")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("initFieldWithSrcRS():  Feld 'FEHLT'")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("fillFieldToSrcRS():  Feld 'FEHLT'")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("isCtrlChanged():  Feld 'FEHLT'")));
}

TEST_F(TextBoxBinding, AFormattedBoxComparesNumbers) {
    struct Case {
        Variant stored;
        const char* text;
        bool changed;
    };
    // Null, an empty box and unreadable text all count as 0 here. So 'abc' over null is unchanged,
    // '' over 0 is unchanged, but '' over 12.5 is a change. '12,50' equals 12.5 although the texts
    // differ, unlike in a box without a format.
    const Case cases[] = {
        {Variant::null(), "0", false},
        {Variant::null(), "abc", false},
        {Variant::null(), "3", true},
        {12.5, "12,50", false},
        {12.5, "13", true},
        {12.5, "", true},
        {0.0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(QString::fromUtf8(c.text)));
        setStored(QStringLiteral("DBL"), c.stored);
        openRow();
        QLineEdit box;
        // The format is set before binding, so it is in place whenever the binder looks for it.
        box.setProperty("DataFormat", QStringLiteral("#,##0.00"));
        bind(&box, QStringLiteral("DBL"));
        box.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(binder->isCtrlChanged(), c.changed);
    }
}

} // namespace
