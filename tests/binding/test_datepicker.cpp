// The date and time picker binders: Null as a cleared check box, whole dates, kept times of day.

#include "BindingFixture.h"
#include "binding/comDAORSBindDTPicker.h"
#include "binding/comDAORSBindDTPickerTime.h"
#include "platform/controls/DatePicker.h"
#include "platform/variant/comClock.h"
#include "support/EditingRoads.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

using namespace kivra;
using namespace kivra::test;

namespace {

// Tests the date and time pickers on two levels. The binding tests move the DAT column through a
// binder into the picker and back, under a clock fixed at 14 March 2026 so that "today" can be
// checked. The typing tests use no binder; they send keys, clicks and wheel turns to a visible
// picker and look at the day or time held, the text left and the refusals signalled. The time
// picker repeats both levels further down.
class DatePickerBinding : public BindingTest {
protected:
    comDAORSBindDTPicker& bind() {
        // Without the check box the picker cannot show Null; the tests that want it off switch it
        // off after bind.
        picker.setCheckBox(true);
        binder = std::make_unique<comDAORSBindDTPicker>();
        binder->Init(&picker, rs, QStringLiteral("DAT"));
        return *binder;
    }
    // Declared before the picker, so that the time is already fixed when the picker is built.
    FixedDateTimeSource clock{QDateTime(QDate(2026, 3, 14), QTime(9, 15, 0))};
    DatePicker picker;
    std::unique_ptr<comDAORSBindDTPicker> binder;
};

TEST_F(DatePickerBinding, ANullDateShowsTodayClearedAndStaysNull) {
    openRow();
    comDAORSBindDTPicker& b = bind();
    b.initFieldWithSrcRS();
    EXPECT_TRUE(picker.isNull());
    // The picker has a day even while it is Null: today, greyed behind the cleared box. isNull has
    // to be asked before the date is used.
    EXPECT_EQ(picker.date(), QDate(2026, 3, 14));
    EXPECT_FALSE(b.isCtrlChanged());
    // Null reads as a date with its digits blank, ten characters like "14.03.2026", and not as an
    // empty text.
    EXPECT_EQ(b.getOldValue(), QStringLiteral("  .  .    "));
    EXPECT_EQ(b.getNewValue(), QStringLiteral("  .  .    "));
    b.fillFieldToSrcRS();
    EXPECT_TRUE(storeAndRead(QStringLiteral("DAT")).isNull());

    openRow();
    binder->Init(&picker, rs, QStringLiteral("DAT"));
    binder->initFieldWithSrcRS();
    // Ticking the box is enough to answer with the day on show. It is stored as the whole day,
    // without the 09:15 of the clock.
    picker.checkBoxControl()->setChecked(true);
    EXPECT_TRUE(binder->isCtrlChanged());
    binder->fillFieldToSrcRS();
    EXPECT_EQ(storeAndRead(QStringLiteral("DAT")).number(), dateSerial(2026, 3, 14));
}

TEST_F(DatePickerBinding, StoredDatesRoundTripUntouched) {
    struct Case {
        double stored;
        QDate shown;
        const char* text;
    };
    // The cases take in a leap day, the first and last year a picker shows, 100 and 9999, a year
    // long before day number 0, and a date with a time of day. That one is shown as 05.05.1950
    // only, while 10:30 adds 0.4375 to the stored number.
    const Case cases[] = {
        {dateSerial(2000, 2, 29), QDate(2000, 2, 29), "29.02.2000"},
        {dateSerial(1500, 1, 1), QDate(1500, 1, 1), "01.01.1500"},
        {dateSerial(1950, 5, 5) + timeSerial(10, 30, 0), QDate(1950, 5, 5), "05.05.1950"},
        {dateSerial(100, 1, 1), QDate(100, 1, 1), "01.01.0100"},
        {dateSerial(9999, 12, 31), QDate(9999, 12, 31), "31.12.9999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setStored(QStringLiteral("DAT"), Variant::fromDate(c.stored));
        openRow();
        comDAORSBindDTPicker& b = bind();
        b.initFieldWithSrcRS();
        EXPECT_FALSE(picker.isNull());
        EXPECT_EQ(picker.date(), c.shown);
        EXPECT_FALSE(b.isCtrlChanged());
        EXPECT_EQ(b.getOldValue(), QString::fromLatin1(c.text));
        // The picker holds no time of day, so an unchanged field must write back the value it was
        // loaded with and not the day on show.
        b.fillFieldToSrcRS();
        EXPECT_DOUBLE_EQ(storeAndRead(QStringLiteral("DAT")).number(), c.stored);
    }
}

TEST_F(DatePickerBinding, ANewDayIsStoredWithoutTimeAndAClearedBoxAsNull) {
    setStored(QStringLiteral("DAT"), Variant::fromDate(dateSerial(1950, 5, 5) + timeSerial(10, 30, 0)));
    openRow();
    comDAORSBindDTPicker& b = bind();
    b.initFieldWithSrcRS();
    // With another day the stored 10:30 is no longer kept: the result is 06.05.1950 without a
    // fraction.
    picker.setDate(QDate(1950, 5, 6));
    EXPECT_TRUE(b.isCtrlChanged());
    EXPECT_EQ(b.getNewValue(), QStringLiteral("06.05.1950"));
    b.fillFieldToSrcRS();
    EXPECT_DOUBLE_EQ(storeAndRead(QStringLiteral("DAT")).number(), dateSerial(1950, 5, 6));

    openRow();
    binder->Init(&picker, rs, QStringLiteral("DAT"));
    binder->initFieldWithSrcRS();
    // Clearing the box stores Null although the picker had a day from the record.
    picker.setNull();
    EXPECT_TRUE(binder->isCtrlChanged());
    binder->fillFieldToSrcRS();
    EXPECT_TRUE(storeAndRead(QStringLiteral("DAT")).isNull());
}

// Another tool stored a day no picker shows: the picker shows today, not the day of the record
// shown before, and the value stays as stored while the user answers nothing else for it.
TEST_F(DatePickerBinding, ADayNoPickerShowsStaysUntilTheUserAnswers) {
    // Two numbers far outside the calendar on either side, and the day right after the last one,
    // 31.12.9999.
    for (const double beyond : {1e300, -1e300, dateSerial(9999, 12, 31) + 1}) {
        SCOPED_TRACE(beyond);
        // An ordinary record is shown first in the same picker, so that a day left over from it
        // would be noticed when the next value cannot be shown.
        setStored(QStringLiteral("DAT"), Variant::fromDate(dateSerial(1950, 5, 5)));
        openRow();
        comDAORSBindDTPicker& b = bind();
        b.initFieldWithSrcRS();
        ASSERT_EQ(picker.date(), QDate(1950, 5, 5));

        setStored(QStringLiteral("DAT"), Variant::fromDate(beyond));
        openRow();
        binder->Init(&picker, rs, QStringLiteral("DAT"));
        binder->initFieldWithSrcRS();
        EXPECT_EQ(picker.date(), QDate(2026, 3, 14));
        EXPECT_FALSE(binder->isCtrlChanged());
        binder->fillFieldToSrcRS();
        // An exact comparison is right here, because the number is written back as it was read and
        // is not calculated again.
        EXPECT_EQ(storeAndRead(QStringLiteral("DAT")).number(), beyond);

        openRow();
        binder->Init(&picker, rs, QStringLiteral("DAT"));
        binder->initFieldWithSrcRS();
        // The write before has left the odd value in the column. Now a day is picked, and that day
        // replaces it.
        picker.setDate(QDate(1950, 5, 6));
        EXPECT_TRUE(binder->isCtrlChanged());
        binder->fillFieldToSrcRS();
        EXPECT_EQ(storeAndRead(QStringLiteral("DAT")).number(), dateSerial(1950, 5, 6));
    }
}

TEST_F(DatePickerBinding, DefaultsSetTheWholeDay) {
    openRow();
    comDAORSBindDTPicker& b = bind();
    b.initFieldWithSrcRS();
    // A text that is no date counts as day number 0, which is 30.12.1899. The picker is not set to
    // Null.
    b.setFieldValueText(QStringLiteral("kein Datum"));
    EXPECT_FALSE(picker.isNull());
    EXPECT_EQ(picker.date(), QDate(1899, 12, 30));
    b.setFieldValueText(QStringLiteral("31.01.2024"));
    EXPECT_EQ(picker.date(), QDate(2024, 1, 31));
    b.setFieldValueDouble(dateSerial(2024, 2, 29));
    EXPECT_EQ(picker.date(), QDate(2024, 2, 29));
    // Whole numbers count days from 30.12.1899, so 2 gives 01.01.1900.
    b.setFieldValueLong(2);
    EXPECT_EQ(picker.date(), QDate(1900, 1, 1));
    // The day lies before 01.01.0100. It raises 380, and the picker keeps the day it had.
    EXPECT_EQ(runtimeErrorOf([&] { b.setFieldValueDouble(dateSerial(99, 12, 31)); }), 380);
    EXPECT_EQ(picker.date(), QDate(1900, 1, 1));
    // A number is shown as a date, while a text that is no date is passed on as it is.
    EXPECT_EQ(b.getNewValueDisplayText(dateSerial(2024, 2, 29)), QStringLiteral("29.02.2024"));
    EXPECT_EQ(b.getNewValueDisplayText(QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST_F(DatePickerBinding, APickerWithoutCheckBoxKeepsItsDayOverNull) {
    openRow();
    comDAORSBindDTPicker& b = bind();
    // With no check box the picker cannot follow the Null of the record and keeps 01.01.2001. That
    // differs from Null, so the field counts as changed right after loading.
    picker.setCheckBox(false);
    picker.setDate(QDate(2001, 1, 1));
    b.initFieldWithSrcRS();
    EXPECT_FALSE(picker.isNull());
    EXPECT_EQ(picker.date(), QDate(2001, 1, 1));
    EXPECT_TRUE(b.isCtrlChanged());
}

// Typing into a date picker as the user does: a click (or Ctrl+A) first, then the keys go to the
// focused control.
TEST(DatePickerTyping, AClickSelectsThePartAndAWholeTypedDateIsEntered) {
    struct Case {
        const char* name;
        int clickAt; // a position in the text; -1 for Ctrl+A instead of a click
        const char* typed;
        QDate expected;
    };
    // The text at the start is 14.05.1920, with the day at positions 0 and 1, the month at 3 and 4
    // and the year from 6. A number typed alone replaces the part clicked: 11 at position 4 gives
    // 14.11.1920. A whole date replaces everything, whichever part was clicked.
    const Case cases[] = {
        {"day, whole date", 1, "03.05.1920", QDate(1920, 5, 3)},
        {"day, short date", 0, "3.5.1920", QDate(1920, 5, 3)},
        {"day, digits only", 1, "03051920", QDate(1920, 5, 3)},
        {"day alone", 1, "7", QDate(1920, 5, 7)},
        {"month alone", 4, "11", QDate(1920, 11, 14)},
        {"year alone", 8, "1871", QDate(1871, 5, 14)},
        {"month, whole date", 4, "3.5.1920", QDate(1920, 5, 3)},
        {"year, whole date", 9, "03.05.1920", QDate(1920, 5, 3)},
        {"Ctrl+A, whole date", -1, "03.05.1920", QDate(1920, 5, 3)},
        {"Ctrl+A, short date", -1, "31.1.2024", QDate(2024, 1, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatePicker picker;
        picker.setDate(QDate(1920, 5, 14));
        picker.show();
        picker.activateWindow();
        // Keys are sent to the focused control, and a window that is not active has none.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
        QLineEdit* line = picker.editor();
        picker.editor()->setFocus();
        if (c.clickAt >= 0) {
            // The cursor is moved only to find out where this position is on the screen. It then
            // goes back to 0, so that the click alone decides which part is selected.
            line->setCursorPosition(c.clickAt);
            const QRect at = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            line->setCursorPosition(0);
            QTest::mouseClick(line, Qt::LeftButton, {}, at.center() + QPoint(2, 0));
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        }
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
        EXPECT_EQ(picker.date(), c.expected);
        // Left, the box shows the day in the picker's form.
        line->clearFocus();
        EXPECT_EQ(line->text(), c.expected.toString(QStringLiteral("dd.MM.yyyy")));
    }
}

// A typing that does not read is held, the day shown before it kept: a key or the wheel that would
// step the day is taken and says the refusal (it would step from a day the user did not type);
// a day clicked in the calendar is picked, also the one shown.
TEST(DatePickerTyping, ARefusedTypingIsNeverSteppedAndADayPickedAnswersInstead) {
    enum class Then { Key, Wheel, Calendar };
    struct Case {
        const char* name;
        Then then;
        Qt::Key key;
    };
    const Case cases[] = {
        {"Tab", Then::Key, Qt::Key_Tab},         {"Return", Then::Key, Qt::Key_Return},
        {"Up", Then::Key, Qt::Key_Up},           {"Down", Then::Key, Qt::Key_Down},
        {"PageUp", Then::Key, Qt::Key_PageUp},   {"PageDown", Then::Key, Qt::Key_PageDown},
        {"wheel", Then::Wheel, Qt::Key_unknown}, {"calendar, the day shown", Then::Calendar, Qt::Key_unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatePicker picker;
        picker.setDate(QDate(1920, 4, 3));
        QStringList refused;
        QObject::connect(&picker, &DatePicker::typingRefused, &picker,
                         [&refused](const QString& typed) { refused << typed; });
        picker.show();
        picker.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
        picker.editor()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        // April has 30 days, so this text has the form of a date but cannot be read as one.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("31.04.1920"));
        if (c.then == Then::Key) {
            QTest::keyClick(QApplication::focusWidget(), c.key);
        } else if (c.then == Then::Wheel) {
            const QPointF at(picker.editor()->rect().center());
            // An angle of 120 is one notch of a usual mouse wheel, enough to step the day if the
            // step were not held back.
            QWheelEvent wheel(at, picker.editor()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(picker.editor(), &wheel);
        } else {
            // The day clicked is the one already held, so the date does not change, yet the click
            // must still clear the unread text.
            Q_EMIT picker.calendarWidget()->clicked(QDate(1920, 4, 3));
        }
        EXPECT_EQ(picker.date(), QDate(1920, 4, 3));
        if (c.then == Then::Calendar) {
            EXPECT_EQ(picker.unreadText(), QString());
            EXPECT_EQ(refused, QStringList());
        } else {
            EXPECT_EQ(picker.unreadText(), QStringLiteral("31.04.1920"));
            // One refusal for one key or wheel turn, carrying the text as typed. The focus stays
            // in the editor, also for Tab and Return, which would normally leave or end the entry.
            EXPECT_EQ(refused, QStringList{QStringLiteral("31.04.1920")});
            EXPECT_EQ(QApplication::focusWidget(), picker.editor());
        }
    }
}

// While a text that does not read stands, Shift+Tab still goes back to the picker's check box (the
// user may clear it instead) and the text stays as typed for correction; Tab is taken.
TEST(DatePickerTyping, ARefusedTextStaysAndShiftTabReachesTheCheckBox) {
    DatePicker picker;
    picker.setCheckBox(true);
    picker.setDate(QDate(1920, 4, 3));
    QStringList refused;
    QObject::connect(&picker, &DatePicker::typingRefused, &picker,
                     [&refused](const QString& typed) { refused << typed; });
    picker.show();
    picker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    // Focus that comes by Tab selects the whole text, so the keys below replace the old date
    // without Ctrl+A.
    picker.editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("31.04.1920"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(refused, QStringList{QStringLiteral("31.04.1920")});
    EXPECT_EQ(QApplication::focusWidget(), picker.editor());
    // The step back is allowed while the text is unread, and it adds no second refusal to the
    // list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), picker.checkBoxControl());
    EXPECT_EQ(picker.editor()->text(), QStringLiteral("31.04.1920"));
    EXPECT_EQ(picker.unreadText(), QStringLiteral("31.04.1920"));
    EXPECT_EQ(refused.size(), 1);
}

// F4 and Alt+Down open the calendar on the day the text reads as, before a menu's shortcut of the
// same key; Escape closes it and leaves the text; a day clicked is picked.
TEST(DatePickerTyping, TheCalendarOpensByItsKeysBeforeAMenuShortcut) {
    QWidget window;
    auto* picker = new DatePicker(&window);
    auto* menuF4 = new QAction(&window);
    // The action belongs to the window, so F4 would run it if the picker did not take the key
    // first. For F4 the visible calendar and the count of 0 together show that it did.
    menuF4->setShortcut(QKeySequence(Qt::Key_F4));
    window.addAction(menuF4);
    int menuRuns = 0;
    QObject::connect(menuF4, &QAction::triggered, &window, [&menuRuns] { ++menuRuns; });
    picker->setDate(QDate(1920, 4, 3));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_F4), QKeyCombination(Qt::AltModifier, Qt::Key_Down)}) {
        picker->editor()->setFocus();
        QTest::keyClick(picker->editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(picker->editor(), QStringLiteral("12.3.50"));
        QTest::keyClick(picker->editor(), key.key(), key.keyboardModifiers());
        ASSERT_TRUE(picker->calendarWidget()->isVisible());
        // The calendar starts from the typed text and not from 03.04.1920, the day held: "12.3.50"
        // reads as 12.03.1950.
        EXPECT_EQ(picker->calendarWidget()->selectedDate(), QDate(1950, 3, 12));
        // Sent to the calendar's own window, as that is what has to close. The text stays in its
        // short form because nothing was picked.
        QTest::keyClick(picker->calendarWidget()->window(), Qt::Key_Escape);
        EXPECT_FALSE(picker->calendarWidget()->isVisible());
        EXPECT_EQ(picker->editor()->text(), QStringLiteral("12.3.50"));
    }
    EXPECT_EQ(menuRuns, 0);
    // Opened by a call this time. The day clicked closes the calendar and is written in the
    // picker's full form.
    picker->showCalendar();
    Q_EMIT picker->calendarWidget()->clicked(QDate(1950, 3, 13));
    EXPECT_FALSE(picker->calendarWidget()->isVisible());
    EXPECT_EQ(picker->editor()->text(), QStringLiteral("13.03.1950"));
}

// Whatever keys make the text in a time box showing 09:15, Tab takes the time the whole text reads
// as, or is refused with the text left as it stands and the focus kept; the time held stays.
TEST(TimePickerTyping, EveryEditingRoadIsReadWholeOrRefusedAsItStands) {
    FixedDateTimeSource clock{QDateTime(QDate(2026, 3, 14), QTime(9, 15, 0))};
    for (int road = 0; road < int(std::size(timeEditingRoads)); ++road) {
        const DateEditingRoad& r = timeEditingRoads[road];
        // Each road has three scripts: the one of kind 0 leaves a text that reads as a time, those
        // of 1 and 2 a text that is refused.
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(std::string(r.road) + ": " + r.script[kind]);
            // The box beside the picker has the focus first, so that the picker is entered by Tab.
            QWidget window;
            auto* after = new QLineEdit(&window);
            auto* picker = new TimePicker(&window);
            picker->setShowsSeconds(false);
            // The 40 seconds are not shown with this setting, and the time still held after a
            // refusal is 09:15:00, without them.
            picker->setTime(QTime(9, 15, 40));
            auto* layout = new QHBoxLayout(&window);
            layout->addWidget(after);
            layout->addWidget(picker);
            QStringList refused;
            QObject::connect(picker, &TypedPicker::typingRefused, picker,
                             [&refused](const QString& typed) { refused << typed; });
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            ASSERT_EQ(picker->editor()->text(), QStringLiteral("09:15"));
            picker->editor()->setFocus(Qt::TabFocusReason);
            editAlongRoad(picker->editor(), QLatin1String(r.script[kind]));
            // Checked before Tab is pressed, so that a fault in the editing is not taken for one
            // in the reading.
            EXPECT_EQ(picker->editor()->text(), QLatin1String(r.left[kind]));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (kind == 0) {
                EXPECT_EQ(refused, QStringList());
                // The expected times are minutes since midnight; 09:15 would be 555.
                EXPECT_EQ(picker->time(), QTime(0, 0).addSecs(timeEditingRoadGoodMinutes[road] * 60));
                // The window has only these two stops, so Tab goes from the picker round to the
                // box before it.
                EXPECT_EQ(QApplication::focusWidget(), after);
            } else {
                EXPECT_EQ(refused, QStringList{QLatin1String(r.left[kind])});
                EXPECT_EQ(picker->editor()->text(), QLatin1String(r.left[kind]));
                EXPECT_EQ(QApplication::focusWidget(), picker->editor());
                EXPECT_FALSE(picker->textReads());
                EXPECT_EQ(picker->time(), QTime(9, 15));
            }
        }
    }
}

// The step keys step the part the cursor is in, within the day; Shift+Tab goes back to the check
// box while a text that does not read stands, and the refusal names the form the picker shows.
TEST(TimePickerTyping, StepKeysStepThePartAndShiftTabReachesTheCheckBox) {
    TimePicker picker;
    picker.setCheckBox(true);
    picker.setTime(QTime(23, 15, 30));
    picker.setCaption(QStringLiteral("Uhrzeit"));
    picker.show();
    picker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    QLineEdit* line = picker.editor();
    line->setFocus(Qt::TabFocusReason);
    // In "23:15:30" position 4 lies in the minutes, so Up makes 15 into 16 and selects the part it
    // stepped.
    line->setCursorPosition(4);
    QTest::keyClick(line, Qt::Key_Up);
    EXPECT_EQ(line->text(), QStringLiteral("23:16:30"));
    EXPECT_EQ(line->selectedText(), QStringLiteral("16"));
    line->setCursorPosition(0);
    // The hour is at 23 and stays there. It neither starts again at 0 nor moves into another day.
    QTest::keyClick(line, Qt::Key_Up);
    EXPECT_EQ(line->text(), QStringLiteral("23:16:30"));
    // A page key steps by ten: the hour goes from 23 to 13, and the minutes stay.
    QTest::keyClick(line, Qt::Key_PageDown);
    EXPECT_EQ(picker.time(), QTime(13, 16, 30));

    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, QStringLiteral("9:30:5"));
    // The text does not read, so Up changes nothing; a step would start from 13:16:30, a time the
    // user has just typed over.
    QTest::keyClick(line, Qt::Key_Up);
    EXPECT_EQ(line->text(), QStringLiteral("9:30:5"));
    // The message names the picker by its caption and not by the "ZEIT" passed in. It asks for
    // HH:MM:SS because this picker shows seconds.
    EXPECT_EQ(
        pickerRefusal(&picker, QStringLiteral("ZEIT")),
        QStringLiteral("Der Wert '9:30:5' ist für das Zeitfeld 'Uhrzeit' nicht lesbar. Bitte eine Uhrzeit in "
                       "der Form HH:MM:SS eingeben."));
    QTest::keyClick(line, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), picker.checkBoxControl());
    EXPECT_EQ(line->text(), QStringLiteral("9:30:5"));
}

// The counterpart of DatePickerBinding for the time picker. It binds the same DAT column, so the
// stored value can have a day as well as a time, though the picker shows the time alone.
class TimePickerBinding : public BindingTest {
protected:
    comDAORSBindDTPickerTime& bind() {
        picker.setCheckBox(true);
        binder = std::make_unique<comDAORSBindDTPickerTime>();
        binder->Init(&picker, rs, QStringLiteral("DAT"));
        return *binder;
    }
    FixedDateTimeSource clock{QDateTime(QDate(2026, 3, 14), QTime(9, 15, 0))};
    TimePicker picker;
    std::unique_ptr<comDAORSBindDTPickerTime> binder;
};

TEST_F(TimePickerBinding, NullShowsNowClearedAndAStoredDatePartStaysWithItsTime) {
    openRow();
    comDAORSBindDTPickerTime& b = bind();
    b.initFieldWithSrcRS();
    EXPECT_TRUE(picker.isNull());
    // For Null the picker holds the clock's time behind the cleared box, as the date picker holds
    // today.
    EXPECT_EQ(picker.time(), QTime(9, 15, 0));
    EXPECT_FALSE(b.isCtrlChanged());
    // The blank form of Null has no seconds, although a stored time is given with them, as in
    // "10:30:15" below.
    EXPECT_EQ(b.getOldValue(), QStringLiteral("  :  "));
    EXPECT_EQ(b.getNewValue(), QStringLiteral("  :  "));

    const double stored = dateSerial(1950, 5, 5) + timeSerial(10, 30, 15);
    setStored(QStringLiteral("DAT"), Variant::fromDate(stored));
    openRow();
    binder->Init(&picker, rs, QStringLiteral("DAT"));
    binder->initFieldWithSrcRS();
    EXPECT_EQ(picker.time(), QTime(10, 30, 15));
    EXPECT_FALSE(binder->isCtrlChanged());
    EXPECT_EQ(binder->getOldValue(), QStringLiteral("10:30:15"));
    // The picker knows nothing of 05.05.1950, so the unchanged field has to write back the whole
    // value it was loaded with.
    binder->fillFieldToSrcRS();
    EXPECT_DOUBLE_EQ(storeAndRead(QStringLiteral("DAT")).number(), stored);

    openRow();
    binder->Init(&picker, rs, QStringLiteral("DAT"));
    binder->initFieldWithSrcRS();
    picker.setTime(QTime(11, 0, 0));
    EXPECT_TRUE(binder->isCtrlChanged());
    binder->fillFieldToSrcRS();
    // A new time replaces the whole value: only the fraction 11/24 is stored, and the day that was
    // with it is gone.
    EXPECT_DOUBLE_EQ(storeAndRead(QStringLiteral("DAT")).number(), timeSerial(11, 0, 0));
}

TEST_F(TimePickerBinding, NullIntoAPickerWithoutCheckBoxIsLogged) {
    LogCapture logs(LogCapture::GeneralOnly);
    openRow();
    comDAORSBindDTPickerTime& b = bind();
    // Switched off after bind, so that the Null of the record meets a picker that cannot take it.
    // The binder catches the error 380 and logs it once with the column name, and the caller sees
    // no exception.
    picker.setCheckBox(false);
    b.initFieldWithSrcRS();
    EXPECT_EQ(
        logs.generalContaining(QStringLiteral("initFieldWithSrcRS():  Feld 'DAT', Err.Number '380'")).size(),
        1);
}

} // namespace
