#pragma once

#include <QDate>
#include <QList>
#include <QStringList>
#include <QTime>
#include <QWidget>
#include <optional>

class QCalendarWidget;
class QCheckBox;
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

// A picker whose value is typed into a text box of parts ("dd.MM.yyyy", "HH:mm:ss"), read whole.
// Whatever keys made the text in the box (typing, Backspace, Delete, the cursor keys, a paste, a
// selection typed over), the whole text the user leaves is read by the one reader of its kind. A
// text that does not read is never moved onto another value: it stays in the box as typed for
// correction and is held as unread (unreadText) until it reads, a value is set, or the check box
// changes. An owner takes no answer from a picker while it holds an unread text: it says so
// (pickerRefusal, naming the caption) with the focus in the picker. The key that leaves the box or
// answers the window (Tab, Enter; Shift+Tab when there is no check box to go back to) or would step
// the value (Up, Down, PageUp, PageDown, the wheel) is taken then, and typingRefused is sent for
// the owner to say it; leaving by a click or a shortcut sends nothing: the owner says it when it is
// asked for the answer. A text that reads is shown in the picker's form when the box is left.
// A click selects the part under it; digits and separators typed over a selected part are written
// from that part on, so a whole value typed over the selected first part gives that text. The step
// keys and the wheel step the part the cursor is in.
class TypedPicker : public DateTimePicker {
    Q_OBJECT
public:
    // The text box; focus, keys and the text go there.
    QLineEdit* editor() const;
    // Whether the text in the box reads as a value (an empty box does not).
    bool textReads() const;
    // The text as it stands while it does not read; empty while it reads.
    QString unreadText() const;
    // The label the user sees beside the picker, which its refusal names.
    void setCaption(const QString& caption) { m_caption = caption; }
    QString caption() const { return m_caption; }

Q_SIGNALS:
    // A key that leaves or steps was pressed while the text does not read; the picker keeps the
    // focus.
    void typingRefused(const QString& typed);

protected:
    // The parts of the form: the separator between them and the digits each is shown with.
    TypedPicker(QChar separator, QList<int> partDigits, int extraWidth, QWidget* parent);
    void setPartDigits(QList<int> partDigits);
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual bool readsText(const QString& text) const = 0;
    // Steps the part of the value the text reads as and shows the result (the value read where
    // the step leaves the range); false when the text does not read.
    virtual bool stepRead(int part, int steps) = 0;
    // Shows the value the text reads as in the picker's form; nothing for a text that does not read.
    virtual void tidyText() = 0;
    // Shows the value held before the typing again.
    virtual void showHeld() = 0;
    // A key of the picker's own, taken before the box sees it.
    virtual bool ownKey(const QKeyEvent*) const { return false; }
    virtual void pressOwnKey(const QKeyEvent*) {}
    void endTyping() { m_typedFrom = -1; }
    void selectPart(int part);
    // Shows a text as the picker's own (no typing over a part continues).
    void showText(const QString& text);

private:
    bool keyPressed(QKeyEvent* key);
    bool typeOverPart(QChar key);
    bool step(int steps);
    std::optional<QList<int>> partStarts(const QString& text) const;
    int partAt(const QString& text, int position) const;
    QChar m_separator;
    QList<int> m_digits;
    QString m_caption;
    // A typing over a selected part: the part it began at (-1: none), the parts shown when it
    // began, what was typed, and the text it showed last.
    int m_typedFrom = -1;
    QStringList m_typedOver;
    QString m_typed;
    QString m_typedShown;
};

// The date picker: "dd.MM.yyyy" with the calendar beside it (the arrow in the box, F4 or
// Alt+Down), from 1 January 100 to 31 December 9999, the dates the database stores. The text is
// read by the one reader of typed dates (dateFromTypedText): "12.3.50", "120350" and "12.03.1950"
// give 12.03.1950; "31.02.2000", "12.13.1950", "12.03.195" and an empty box do not read. A day
// clicked in the calendar is picked, also the one shown.
class DatePicker : public TypedPicker {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);
    static QDate minimumDate() { return QDate(100, 1, 1); }
    static QDate maximumDate() { return QDate(9999, 12, 31); }
    // The calendar of the popup.
    QCalendarWidget* calendarWidget() const { return m_calendar; }
    // The day the text reads as, also while the picker is Null; while the text does not read,
    // the day the picker had before it was typed.
    QDate date() const;
    // Shows the day and sets the check box; false (nothing changes) for a day outside the range.
    bool setDate(const QDate& date);
    // Opens the calendar on the day the text reads as (or the day before the typing).
    void showCalendar();
    // The day a text reads as; none for a text the picker refuses (also a time of day).
    static std::optional<QDate> readDate(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool readsText(const QString& text) const override { return readDate(text).has_value(); }
    bool stepRead(int part, int steps) override;
    void tidyText() override;
    void showHeld() override { showDay(m_date); }
    bool ownKey(const QKeyEvent* key) const override;
    void pressOwnKey(const QKeyEvent*) override { showCalendar(); }

private:
    // Shows the day in the picker's form; the text is no new value when it reads as the same day.
    void showDay(const QDate& date);
    void pick(const QDate& date);
    QDate m_date;
    QWidget* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
};

// The time picker: "HH:mm:ss", or "HH:mm" where seconds are not shown. The text is read by the one
// reader of typed times (timeFromTypedText): "9:30" and "09:30" give 09:30, "9:30:15" 09:30:15
// where seconds are shown; "25:30", "9:3", "09:60" and an empty box do not read, nor a text with
// seconds where none are shown.
class TimePicker : public TypedPicker {
    Q_OBJECT
public:
    explicit TimePicker(QWidget* parent = nullptr);
    // Whether the seconds are shown and typed; on by default. The time held loses its seconds
    // when they are switched off.
    void setShowsSeconds(bool on);
    bool showsSeconds() const { return m_seconds; }
    // The form to type, as the refusal names it: "HH:MM:SS" or "HH:MM".
    QString typedForm() const;
    // The time the text reads as, also while the picker is Null; while the text does not read,
    // the time the picker had before it was typed.
    QTime time() const;
    bool setTime(const QTime& time);
    // The time a text reads as in a picker with or without seconds; none for a text it refuses.
    static std::optional<QTime> readTime(const QString& text, bool seconds);

protected:
    bool readsText(const QString& text) const override { return readTime(text, m_seconds).has_value(); }
    bool stepRead(int part, int steps) override;
    void tidyText() override;
    void showHeld() override { showTime(m_time); }

private:
    void showTime(const QTime& time);
    QTime m_time;
    bool m_seconds = true;
};

} // namespace kivra
