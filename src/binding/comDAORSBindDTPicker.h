#pragma once

#include "binding/comDAORSBind.h"

#include <QPointer>

namespace kivra {

class DatePicker;

// Binds a date picker to a date column; the calendar day alone is shown and stored. A Null column
// shows today with the check box cleared and is written back as Null. A stored time of day stays
// while the picker shows that day; a day the user picks is stored without time.
class comDAORSBindDTPicker : public comDAORSBind {
    Q_OBJECT
public:
    void Init(DatePicker* l_dtp, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField);

    void initFieldWithSrcRS() override;
    void fillFieldToSrcRS() override;
    void setFieldValueText(const QString& x) override;
    void setFieldValueLong(qint32 x) override;
    void setFieldValueDouble(double x) override;
    bool isCtrlChanged() override;
    QString getOldValue() override;
    QString getNewValue() override;
    QString getNewValueDisplayText(const Variant& newValue) override;

private:
    DatePicker* picker() const;
    void showDay(double days);

    QPointer<DatePicker> m_dtp;
};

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
