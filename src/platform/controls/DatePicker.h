#pragma once

#include <QDate>
#include <QTime>
#include <QWidget>
#include <optional>

class QCalendarWidget;
class QCheckBox;
class QDateTimeEdit;
class QKeyEvent;
class QLineEdit;

namespace kivra {

// A date or time field with an optional check box beside it: while the check box is cleared the
// picker has no value (Null) and its field is greyed; a picker without check box always has one.
// A value is set whole (a date at once, never day, month and year one after the other), so no
// invalid day lies on the way. The children are named "chkValue" and "edtValue".
class DateTimePicker : public QWidget {
    Q_OBJECT
public:
    // The classic CheckBox flag; off by default. Switching it off gives the picker a value.
    bool hasCheckBox() const { return m_hasCheckBox; }
    void setCheckBox(bool on);
    bool isNull() const;
    // Clears the check box; false (nothing changes) for a picker without one.
    bool setNull();
    QCheckBox* checkBoxControl() const { return m_check; }

Q_SIGNALS:
    // Any change of the value, by the user or by code: the field, or the check box.
    void valueChanged();

protected:
    DateTimePicker(QWidget* editor, QWidget* parent);
    QWidget* field() const { return m_edit; }
    // Gives the picker a value again (the check box set) after code set the field.
    void markValue();

private:
    void updateEnabled();
    QCheckBox* m_check;
    QWidget* m_edit;
    bool m_hasCheckBox = false;
};

// The date picker: a text box showing "dd.MM.yyyy" with the calendar beside it (the arrow in the
// box, F4 or Alt+Down), from 1 January 100 to 31 December 9999, the dates the database stores.
// Whatever keys made the text in the box (typing, Backspace, Delete, the cursor keys, a paste, a
// selection typed over), the whole text the user leaves is read by the one reader of typed dates
// (dateFromTypedText): "12.3.50", "120350" and "12.03.1950" give 12.03.1950. A text that does not
// read ("31.02.2000", "12.13.1950", "12.03.195", an empty box) is never moved onto another day:
// it stays in the box as typed for correction and is held as unread (unreadText) until it reads,
// a day is picked or set, or the check box changes. An owner takes no answer from a picker while
// it holds an unread text: it says so (pickerRefusal, naming the caption) with the focus in the
// picker. The key that leaves the box or answers the window (Tab, Enter; Shift+Tab when there is
// no check box to go back to) or would step the day (Up, Down, PageUp, PageDown, the wheel) is
// taken then, and typingRefused is sent for the owner to say it; leaving by a click or a shortcut
// sends nothing: the owner says it when it is asked for the answer. A text that reads is shown in
// the picker's form when the box is left.
// A click selects the part of the date under it; digits and dots typed over a selected part are
// written from that part on, so "03.05.1920" or "3.5.1920" typed over the selected day gives
// that text. The step keys and the wheel step the part the cursor is in. A day clicked in the
// calendar is picked, also the one shown.
class DatePicker : public DateTimePicker {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);
    static QDate minimumDate() { return QDate(100, 1, 1); }
    static QDate maximumDate() { return QDate(9999, 12, 31); }
    // The text box; focus, keys and the text go there.
    QLineEdit* editor() const;
    // The calendar of the popup.
    QCalendarWidget* calendarWidget() const { return m_calendar; }
    // The day the text reads as, also while the picker is Null; while the text does not read,
    // the day the picker had before it was typed.
    QDate date() const;
    // Shows the day and sets the check box; false (nothing changes) for a day outside the range.
    bool setDate(const QDate& date);
    // Whether the text in the box reads as a day (an empty box does not).
    bool textReads() const;
    // The text as it stands while it does not read; empty while it reads.
    QString unreadText() const;
    // The label the user sees beside the picker, which its refusal names.
    void setCaption(const QString& caption) { m_caption = caption; }
    QString caption() const { return m_caption; }
    // Opens the calendar on the day the text reads as (or the day before the typing).
    void showCalendar();
    // The day a text reads as; none for a text the picker refuses (also a time of day).
    static std::optional<QDate> readDate(const QString& text);

Q_SIGNALS:
    // A key that leaves or steps was pressed while the text does not read; the picker keeps the
    // focus.
    void typingRefused(const QString& typed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPressed(QKeyEvent* key);
    bool typeOverPart(QChar key);
    void endTyping() { m_typedFrom = -1; }
    // Steps the part the cursor is in; false when the text does not read.
    bool step(int steps);
    // Shows the day in the picker's form; the text is no new value when it reads as the same day.
    void showDay(const QDate& date);
    void pick(const QDate& date);
    // The text that reads is shown in the picker's form when the box is left.
    void tidyText();
    QDate m_date;
    QString m_caption;
    QWidget* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    // A typing over a selected part: the part it began at (-1: none), the three parts shown when
    // it began, what was typed, and the text it showed last.
    int m_typedFrom = -1;
    QStringList m_typedOver;
    QString m_typed;
    QString m_typedShown;
};

// The time picker: "HH:mm:ss".
class TimePicker : public DateTimePicker {
    Q_OBJECT
public:
    explicit TimePicker(QWidget* parent = nullptr);
    QDateTimeEdit* editor() const;
    QTime time() const;
    bool setTime(const QTime& time);
};

} // namespace kivra
