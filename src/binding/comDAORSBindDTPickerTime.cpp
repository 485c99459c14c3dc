/*
 * Binds a time picker to a date column, showing the time of day and storing it as a fraction of a
 * day. Loading and change detection turn the column into a day number with valueAsDays and compare
 * or show its time through timeOf. Storing leaves the column alone when the picker still shows the
 * time of a value that has a date part; otherwise it writes the picked time without a date, or
 * Null for a cleared picker. Init must run first, since picker raises 91 without a control.
 */
#include "binding/comDAORSBindDTPickerTime.h"

#include "binding/comDAORSBindDTPicker.h"
#include "common/comConvert.h"
#include "platform/controls/DatePicker.h"
#include "platform/variant/comClock.h"

#include <cmath>

namespace kivra {

namespace {
// The whole days are dropped: 2.75 and 0.75 both give 18:00:00. Milliseconds are left out, so
// comparisons are to the second.
QTime timeOf(double days) {
    int h = 0, m = 0, s = 0;
    splitTime(days, h, m, s);
    return QTime(h, m, s);
}
} // namespace

void comDAORSBindDTPickerTime::Init(TimePicker* l_dtp, const dao::RecordsetPtr& l_srcRS,
                                    const QString& l_srcField) {
    m_dtp = l_dtp;
    m_srcRS = l_srcRS;
    srcField = l_srcField;
}

TimePicker* comDAORSBindDTPickerTime::picker() const {
    if (!m_dtp) throwRuntimeError(91);
    return m_dtp;
}

void comDAORSBindDTPickerTime::showTime(double days) {
    // A time the picker does not take raises 380, which loading logs and the setters let through.
    if (!picker()->setTime(timeOf(days))) throwRuntimeError(380);
}

void comDAORSBindDTPickerTime::initFieldWithSrcRS() {
    try {
        const Variant value = columnValue();
        TimePicker* dtp = picker();
        if (value.isNull()) {
            // The current time is set before setNull, so that the picker ends as Null. A picker
            // that refuses Null ends in the log with 380.
            dtp->setTime(currentDateTime().time());
            if (!dtp->setNull()) throwRuntimeError(380);
            return;
        }
        showTime(valueAsDays(value));
    } catch (...) {
        logFailure("initFieldWithSrcRS");
    }
}

void comDAORSBindDTPickerTime::fillFieldToSrcRS() {
    try {
        TimePicker* dtp = picker();
        if (dtp->isNull()) {
            writeColumn(Variant::null());
            return;
        }
        const Variant stored = columnValue();
        if (!stored.isNull()) {
            const double days = valueAsDays(stored);
            // The shown time of a stored value with a date part: the date stays.
            if (timeOf(days) == dtp->time() && std::trunc(days) != 0) return;
        }
        const QTime t = dtp->time();
        writeColumn(Variant::fromDate(timeSerial(t.hour(), t.minute(), t.second())));
    } catch (...) {
        logFailure("fillFieldToSrcRS");
    }
}

void comDAORSBindDTPickerTime::setFieldValueText(const QString& x) {
    setFieldValueDouble(CDateErrorless(x));
}

void comDAORSBindDTPickerTime::setFieldValueLong(qint32 x) {
    // A whole number has no fraction, so the picker shows midnight.
    setFieldValueDouble(x);
}

void comDAORSBindDTPickerTime::setFieldValueDouble(double x) {
    showTime(x);
}

bool comDAORSBindDTPickerTime::isCtrlChanged() {
    try {
        const Variant stored = columnValue();
        TimePicker* dtp = picker();
        bool changed;
        // Null is handled first because valueAsDays cannot convert it. Over a stored time, a
        // cleared picker is a change by itself; otherwise the times decide and a date part plays
        // no role.
        if (stored.isNull())
            changed = !dtp->isNull();
        else
            changed = dtp->isNull() || dtp->time() != timeOf(valueAsDays(stored));
        return changed && reportChanged();
    } catch (...) {
        logFailure("isCtrlChanged");
        return false;
    }
}

QString comDAORSBindDTPickerTime::getOldValue() {
    const Variant stored = columnValue();
    return stored.isNull() ? pickerNullTime() : pickerTimeText(valueAsDays(stored));
}

QString comDAORSBindDTPickerTime::getNewValue() {
    TimePicker* dtp = picker();
    return dtp->isNull() ? pickerNullTime() : dtp->time().toString(QStringLiteral("HH:mm:ss"));
}

QString comDAORSBindDTPickerTime::getNewValueDisplayText(const Variant& newValue) {
    double days = 0;
    if (newValue.isNumeric()) return pickerTimeText(newValue.number());
    // Numeric text is read as a day number, so "0" gives 00:00:00; text that is no number is
    // returned as text.
    if (newValue.isString() && textToNumber(newValue.text(), days)) return pickerTimeText(days);
    return CStrErrorless(newValue);
}

} // namespace kivra
