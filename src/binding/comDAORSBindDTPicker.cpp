#include "binding/comDAORSBindDTPicker.h"

#include "common/comConvert.h"
#include "platform/controls/DatePicker.h"
#include "platform/variant/comClock.h"

#include <cmath>

namespace kivra {

QString pickerNullDate() {
    return QStringLiteral("  .  .    ");
}

QString pickerNullTime() {
    return QStringLiteral("  :  ");
}

QString pickerDateText(double days) {
    return dateToQDate(days).toString(QStringLiteral("dd.MM.yyyy"));
}

QString pickerTimeText(double days) {
    int h = 0, m = 0, s = 0;
    splitTime(days, h, m, s);
    return QTime(h, m, s).toString(QStringLiteral("HH:mm:ss"));
}

double valueAsDays(const Variant& value) {
    if (value.isNumeric()) return value.number();
    if (value.isString()) {
        double d = 0;
        if (textToDate(value.text(), d) || textToNumber(value.text(), d)) return d;
    }
    throwRuntimeError(13);
}

void comDAORSBindDTPicker::Init(DatePicker* l_dtp, const dao::RecordsetPtr& l_srcRS,
                                const QString& l_srcField) {
    m_dtp = l_dtp;
    m_srcRS = l_srcRS;
    srcField = l_srcField;
}

DatePicker* comDAORSBindDTPicker::picker() const {
    if (!m_dtp) throwRuntimeError(91);
    return m_dtp;
}

void comDAORSBindDTPicker::showDay(double days) {
    // The whole day at once: no invalid day lies on the way.
    if (!picker()->setDate(dateToQDate(days))) throwRuntimeError(380);
}

void comDAORSBindDTPicker::initFieldWithSrcRS() {
    try {
        const Variant value = columnValue();
        DatePicker* dtp = picker();
        if (value.isNull()) {
            if (dtp->hasCheckBox() || dtp->isNull()) dtp->setDate(currentDate());
            dtp->setNull(); // a picker without check box refuses Null and keeps its day
            return;
        }
        showDay(valueAsDays(value));
    } catch (...) {
        logFailure("initFieldWithSrcRS");
    }
}

void comDAORSBindDTPicker::fillFieldToSrcRS() {
    try {
        DatePicker* dtp = picker();
        if (dtp->isNull()) {
            writeColumn(Variant::null());
            return;
        }
        const Variant stored = columnValue();
        if (!stored.isNull()) {
            const double days = valueAsDays(stored);
            // The shown day of a stored date with a time of day: the time stays.
            if (dateToQDate(days) == dtp->date() && days != std::trunc(days)) return;
        }
        writeColumn(Variant::fromDate(dateFromQDate(dtp->date())));
    } catch (...) {
        logFailure("fillFieldToSrcRS");
    }
}

void comDAORSBindDTPicker::setFieldValueText(const QString& x) {
    setFieldValueDouble(CDateErrorless(x));
}

void comDAORSBindDTPicker::setFieldValueLong(qint32 x) {
    setFieldValueDouble(x);
}

void comDAORSBindDTPicker::setFieldValueDouble(double x) {
    showDay(x);
}

bool comDAORSBindDTPicker::isCtrlChanged() {
    try {
        const Variant stored = columnValue();
        DatePicker* dtp = picker();
        bool changed;
        if (stored.isNull())
            changed = !dtp->isNull();
        else
            changed = dtp->isNull() || dtp->date() != dateToQDate(valueAsDays(stored));
        return changed && reportChanged();
    } catch (...) {
        logFailure("isCtrlChanged");
        return false;
    }
}

QString comDAORSBindDTPicker::getOldValue() {
    const Variant stored = columnValue();
    return stored.isNull() ? pickerNullDate() : pickerDateText(valueAsDays(stored));
}

QString comDAORSBindDTPicker::getNewValue() {
    DatePicker* dtp = picker();
    return dtp->isNull() ? pickerNullDate() : dtp->date().toString(QStringLiteral("dd.MM.yyyy"));
}

QString comDAORSBindDTPicker::getNewValueDisplayText(const Variant& newValue) {
    double days = 0;
    if (newValue.isNumeric()) return pickerDateText(newValue.number());
    if (newValue.isString() && textToNumber(newValue.text(), days)) return pickerDateText(days);
    return CStrErrorless(newValue);
}

} // namespace kivra
