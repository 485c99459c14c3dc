#pragma once

#include <QDate>
#include <QTime>
#include <QWidget>

class QCheckBox;
class QDateTimeEdit;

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
    QDateTimeEdit* editor() const { return m_edit; }

Q_SIGNALS:
    // Any change of the value, by the user or by code: the field, or the check box.
    void valueChanged();

protected:
    DateTimePicker(QDateTimeEdit* editor, QWidget* parent);
    // Gives the picker a value again (the check box set) after code set the field.
    void markValue();

private:
    void updateEnabled();
    QCheckBox* m_check;
    QDateTimeEdit* m_edit;
    bool m_hasCheckBox = false;
};

// The date picker: "dd.MM.yyyy" with a calendar popup, from 1 January 100 to 31 December 9999,
// the dates the database stores. A click selects the part of the date under it; digits and dots
// typed over a selected part (or the whole selected text) are read as one date from that part
// on, so "03.05.1920" or "3.5.1920" typed in one go enters that day. What is typed is read by
// the one reader of typed dates (dateFromTypedParts): "12.3.50" and "120350" give 12.03.1950.
// A typing that does not read whole ("31.02.2000", "12.13.1950", "12.03.195") is refused, never
// moved onto another day: the picker shows the day it had before the typing and holds the typed
// text as unread (unreadText) until a day is typed, picked or set, or the check box changes. An
// owner takes no answer from a picker while it holds an unread text: it says so (the refusal of
// the date field, unreadDateWords) with the focus in the picker. The key that ends such a typing
// (Tab, Enter) or would step the day shown (Up, Down, PageUp, PageDown, the wheel) is taken by
// the picker, so the focus stays where the user typed and no day is stepped from one the user
// did not type, and typingRefused is sent for the owner to say it; leaving by a click or a
// shortcut sends nothing: the owner says it when it is asked for the answer. A day clicked in the
// calendar is picked, also the one shown.
class DatePicker : public DateTimePicker {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);
    static QDate minimumDate() { return QDate(100, 1, 1); }
    static QDate maximumDate() { return QDate(9999, 12, 31); }
    // The shown day, also while the picker is Null. A typing still going on (the picker not left,
    // a shortcut pressed) is read whole first, so no half-typed day is ever an answer.
    QDate date() const;
    // Shows the day and sets the check box; false (nothing changes) for a day outside the range.
    bool setDate(const QDate& date);
    // The date as typed ("31.06.1950": the typed parts over those shown) while the last typing
    // did not read; empty while the picker holds what it shows.
    // A typing still going on is read whole first, as for date().
    QString unreadText() const;

Q_SIGNALS:
    // A typing ended by a key did not read; the picker keeps the focus.
    void typingRefused(const QString& typed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool typeKey(QChar key);
    // Shows what was typed so far; at the typing's end (the year full, or finished) notes
    // whether it read.
    void showTyped();
    // Reads the typing whole; false when it did not read.
    bool finishTyping();
    void showDay(const QDate& date);
    // What the user typed since the typing began, and the part (0 day, 1 month, 2 year) where
    // it began and the day shown then.
    QString m_typed;
    int m_typedFrom = 0;
    QDate m_typedOver;
    QString m_unread;
    // While the picker itself shows a day, the change is no day picked by the user.
    bool m_showing = false;
};

// The time picker: "HH:mm:ss".
class TimePicker : public DateTimePicker {
    Q_OBJECT
public:
    explicit TimePicker(QWidget* parent = nullptr);
    QTime time() const;
    bool setTime(const QTime& time);
};

} // namespace kivra
