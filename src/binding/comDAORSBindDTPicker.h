#pragma once

#include "binding/comDAORSBind.h"

#include <QPointer>

namespace kivra {

class DateTimePicker;
class DatePicker;
class TimePicker;
class TypedPicker;

// Binds a date or a time picker to a date column; the picker's part alone is shown and stored.
// A date picker shows the calendar day: a stored time of day stays while the picker shows that
// day, and a day the user picks is stored without time. A time picker shows the time of day: a
// stored date part stays while the picker shows that time, and a new time is stored with the date
// part 30.12.1899. A Null column shows today (the time now) with the check box cleared and is
// written back as Null. A stored value no picker shows (a text, a day beyond the calendar) shows
// today and stays as stored until the user answers otherwise. A date typed into the picker that does not read
// is said at once where a key ended the typing (sayPickerRefusals); while the picker holds it the binder
// counts as changed, writes nothing, and refusal() gives the words that its owner says before storing.
class comDAORSBindDTPicker : public comDAORSBind {
    Q_OBJECT
public:
    void Init(DatePicker* l_dtp, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField);
    void Init(TimePicker* l_dtp, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField);

    void initFieldWithSrcRS() override;
    void fillFieldToSrcRS() override;
    void setFieldValueText(const QString& x) override;
    void setFieldValueLong(qint32 x) override;
    void setFieldValueDouble(double x) override;
    bool isCtrlChanged() override;
    QString getOldValue() override;
    QString getNewValue() override;
    QString getNewValueDisplayText(const Variant& newValue) override;
    // The words that refuse the date typed into the picker, the column named; empty while the
    // picker holds what it shows (and for a time picker).
    QString refusal() const;
    QWidget* control() const;

private:
    enum class Part { Day, TimeOfDay };

    void bindPicker(DateTimePicker* l_dtp, Part part, const dao::RecordsetPtr& l_srcRS,
                    const QString& l_srcField);
    DateTimePicker* picker() const;
    // The picker's part of a value: shown, compared and written as text.
    void show(double days);
    bool shows(double days) const;
    // Whether a stored value holds the part the picker does not show.
    bool holdsOtherPart(double days) const;
    // The picker's value as it is stored.
    double picked() const;
    QString partText(double days) const;
    QString nullText() const;

    // The picker's answer as it stands (check box and value), compared with the one it gave
    // for a stored value it could not show.
    QString answer() const;
    // Whether the stored value the picker could not show stays: the user gave no other answer.
    bool keepsUnshown() const;
    QPointer<DateTimePicker> m_dtp;
    Part m_part = Part::Day;
    bool m_unshown = false;
    QString m_unshownAnswer;
};

// The words that refuse the date or time typed into a picker that does not read (unreadDateWords,
// unreadTimeWords; the field named); empty while the picker holds what it shows.
QString pickerRefusal(const TypedPicker* picker, const QString& field);
// Says the refusal of a typing that a key ended, at once, the focus kept in the picker.
void sayPickerRefusals(TypedPicker* picker, const QString& field);
// Says the refusal of a picker before its owner takes an answer: the focus goes to the picker
// and the words are shown. False (nothing said) while the picker holds what it shows.
bool saysPickerRefusal(TypedPicker* picker, const QString& field);

// The text a picker binder shows for Null, and the form of a stored value.
QString pickerNullDate();
QString pickerNullTime();
// The day of a value as "dd.mm.yyyy", its time of day as "hh:mm:ss".
QString pickerDateText(double days);
QString pickerTimeText(double days);
// A field value as a day number (a date, a number or a text the regional rules read); raises 13
// for anything else.
double valueAsDays(const Variant& value);

} // namespace kivra
