/*
 * Shows one part of a date column, the calendar day or the time of day, in a picker and stores the
 * picker's answer. Values travel as day numbers: the whole part is the day, the fraction the time.
 * The Init overloads fix m_part together with the picker's type, and the casts in show, shows,
 * picked and answer depend on that pairing. Storing tests in order for Null, for typing that did
 * not read, for a value the picker could not show and for a stored other part, and writes after
 * those tests. m_unshown and m_unshownAnswer describe the row loaded last and are reset by each
 * load.
 */
#include "binding/comDAORSBindDTPicker.h"

#include "common/comConvert.h"
#include "common/comMessage.h"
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

namespace {
// The result has no milliseconds, so times are compared to the second.
QTime timeOf(double days) {
    int h = 0, m = 0, s = 0;
    splitTime(days, h, m, s);
    return QTime(h, m, s);
}
} // namespace

QString pickerTimeText(double days) {
    return timeOf(days).toString(QStringLiteral("HH:mm:ss"));
}

// Text is tried as a date before it is tried as a number, so a text that both rules accept counts
// as a date. Null is no day number; the binders test for it before calling.
double valueAsDays(const Variant& value) {
    if (value.isNumeric()) return value.number();
    if (value.isString()) {
        double d = 0;
        if (textToDate(value.text(), d) || textToNumber(value.text(), d)) return d;
    }
    throwRuntimeError(13);
}

QString pickerRefusal(const TypedPicker* picker, const QString& field) {
    // A cleared picker refuses nothing, whatever was typed into it before.
    if (!picker || picker->isNull() || picker->textReads()) return QString();
    // The label the user sees, where the owner gave one, rather than the column behind it.
    const QString named = picker->caption().isEmpty() ? field : picker->caption();
    if (const auto* times = qobject_cast<const TimePicker*>(picker))
        return unreadTimeWords(picker->unreadText(), named, times->typedForm());
    return unreadDateWords(picker->unreadText(), named);
}

void sayPickerRefusals(TypedPicker* picker, const QString& field) {
    // Once per picker, however often a sheet binds it again.
    static const char* const said = "kivraSaysRefusals";
    if (!picker || picker->property(said).toBool()) return;
    picker->setProperty(said, true);
    // The picker is the context object of the connection, so the connection ends with the picker
    // and the captured pointer is not used after that. The binder may go earlier, which is why it
    // is not captured.
    QObject::connect(picker, &TypedPicker::typingRefused, picker, [picker, field] {
        const QString words = pickerRefusal(picker, field);
        if (!words.isEmpty()) showMessage(words, msgExclamation);
    });
}

bool saysPickerRefusal(TypedPicker* picker, const QString& field) {
    const QString words = pickerRefusal(picker, field);
    if (words.isEmpty()) return false;
    picker->setFocus();
    showMessage(words, msgExclamation);
    return true;
}

void comDAORSBindDTPicker::Init(DatePicker* l_dtp, const dao::RecordsetPtr& l_srcRS,
                                const QString& l_srcField) {
    bindPicker(l_dtp, Part::Day, l_srcRS, l_srcField);
    sayPickerRefusals(l_dtp, l_srcField);
}

QString comDAORSBindDTPicker::refusal() const {
    // A picker that is gone or is no TypedPicker casts to null, and pickerRefusal answers null
    // with empty words.
    return pickerRefusal(qobject_cast<const TypedPicker*>(m_dtp.data()), srcField);
}

QWidget* comDAORSBindDTPicker::control() const {
    return m_dtp;
}

void comDAORSBindDTPicker::Init(TimePicker* l_dtp, const dao::RecordsetPtr& l_srcRS,
                                const QString& l_srcField) {
    bindPicker(l_dtp, Part::TimeOfDay, l_srcRS, l_srcField);
    sayPickerRefusals(l_dtp, l_srcField);
}

void comDAORSBindDTPicker::bindPicker(DateTimePicker* l_dtp, Part part, const dao::RecordsetPtr& l_srcRS,
                                      const QString& l_srcField) {
    m_dtp = l_dtp;
    m_part = part;
    m_srcRS = l_srcRS;
    srcField = l_srcField;
}

DateTimePicker* comDAORSBindDTPicker::picker() const {
    if (!m_dtp) throwRuntimeError(91);
    return m_dtp;
}

// Raises 380 when the picker does not take the value. Loading catches this and falls back to
// today; the setters pass it on to their caller.
void comDAORSBindDTPicker::show(double days) {
    // The whole day or time at once: no invalid day lies on the way.
    const bool shown = m_part == Part::Day ? static_cast<DatePicker*>(picker())->setDate(dateToQDate(days))
                                           : static_cast<TimePicker*>(picker())->setTime(timeOf(days));
    if (!shown) throwRuntimeError(380);
}

// Just the shown part is compared: for a stored 2.75 a date picker on day 2 and a time picker at
// 18:00 both answer true.
bool comDAORSBindDTPicker::shows(double days) const {
    return m_part == Part::Day ? static_cast<DatePicker*>(picker())->date() == dateToQDate(days)
                               : static_cast<TimePicker*>(picker())->time() == timeOf(days);
}

bool comDAORSBindDTPicker::holdsOtherPart(double days) const {
    // For 2.75 both kinds of picker answer true. 2.0 has no time for a date picker to preserve,
    // and 0.75 has no day for a time picker to preserve.
    return m_part == Part::Day ? days != std::trunc(days) : std::trunc(days) != 0;
}

double comDAORSBindDTPicker::picked() const {
    // A day is a whole number and a time a fraction below 1, so the part that is not shown is 0 in
    // the result.
    if (m_part == Part::Day) return dateFromQDate(static_cast<DatePicker*>(picker())->date());
    const QTime t = static_cast<TimePicker*>(picker())->time();
    return timeSerial(t.hour(), t.minute(), t.second());
}

QString comDAORSBindDTPicker::partText(double days) const {
    return m_part == Part::Day ? pickerDateText(days) : pickerTimeText(days);
}

QString comDAORSBindDTPicker::nullText() const {
    return m_part == Part::Day ? pickerNullDate() : pickerNullTime();
}

// The picker's answer as it stands: its check box and the value it shows.
QString comDAORSBindDTPicker::answer() const {
    // A cleared picker gives a null string, which differs from the text of a shown day or time.
    DateTimePicker* dtp = picker();
    if (dtp->isNull()) return QString();
    return m_part == Part::Day ? static_cast<DatePicker*>(dtp)->date().toString(Qt::ISODate)
                               : static_cast<TimePicker*>(dtp)->time().toString(Qt::ISODate);
}

bool comDAORSBindDTPicker::keepsUnshown() const {
    // The null test covers a load that failed before an answer could be recorded; such a load
    // keeps nothing.
    return m_unshown && !m_unshownAnswer.isNull() && answer() == m_unshownAnswer;
}

void comDAORSBindDTPicker::initFieldWithSrcRS() {
    m_unshown = false;
    m_unshownAnswer.clear();
    try {
        const Variant value = columnValue();
        DateTimePicker* dtp = picker();
        if (value.isNull()) {
            if (m_part == Part::Day) {
                // The day is set before setNull, so that Null is the state the picker ends in.
                if (dtp->hasCheckBox() || dtp->isNull())
                    static_cast<DatePicker*>(dtp)->setDate(currentDate());
                dtp->setNull(); // a picker without check box refuses Null and keeps its day
            } else {
                static_cast<TimePicker*>(dtp)->setTime(currentDateTime().time());
                if (!dtp->setNull()) throwRuntimeError(380);
            }
            return;
        }
        try {
            show(valueAsDays(value));
        } catch (...) {
            // A value another tool stored that no picker shows (a text, a day beyond the
            // calendar): the picker shows today, and the value stays as stored until the user
            // answers otherwise. The day of the record shown before is no answer for this one.
            m_unshown = true;
            if (m_part == Part::Day)
                static_cast<DatePicker*>(dtp)->setDate(currentDate());
            else
                static_cast<TimePicker*>(dtp)->setTime(currentDateTime().time());
            // Taken after the fallback value is set, because this text is what later answers are
            // compared with.
            m_unshownAnswer = answer();
            // Passed on to the outer handler, which logs the failure.
            throw;
        }
    } catch (...) {
        logFailure("initFieldWithSrcRS");
    }
}

void comDAORSBindDTPicker::fillFieldToSrcRS() {
    try {
        if (picker()->isNull()) {
            writeColumn(Variant::null());
            return;
        }
        // A typed date that did not read is no answer: neither the day shown nor another.
        if (!refusal().isEmpty()) return;
        // Asked before the stored value is converted below, because a text that is no date would
        // raise 13 there.
        if (keepsUnshown()) return;
        const Variant stored = columnValue();
        if (!stored.isNull()) {
            const double days = valueAsDays(stored);
            // The shown part of a stored value that holds the other part too: that part stays.
            if (shows(days) && holdsOtherPart(days)) return;
        }
        writeColumn(Variant::fromDate(picked()));
    } catch (...) {
        logFailure("fillFieldToSrcRS");
    }
}

void comDAORSBindDTPicker::setFieldValueText(const QString& x) {
    setFieldValueDouble(CDateErrorless(x));
}

void comDAORSBindDTPicker::setFieldValueLong(qint32 x) {
    // A whole number has no time of day, so a time picker shows midnight for it.
    setFieldValueDouble(x);
}

void comDAORSBindDTPicker::setFieldValueDouble(double x) {
    show(x);
}

bool comDAORSBindDTPicker::isCtrlChanged() {
    try {
        const Variant stored = columnValue();
        DateTimePicker* dtp = picker();
        bool changed;
        // The order matters: the refusal outranks the rest, and keepsUnshown must be settled
        // before valueAsDays, which can raise 13 for such a value.
        if (!refusal().isEmpty())
            changed = true; // asked for, so that storing says the refusal
        else if (keepsUnshown())
            changed = false;
        else if (stored.isNull())
            changed = !dtp->isNull();
        else
            changed = dtp->isNull() || !shows(valueAsDays(stored));
        return changed && reportChanged();
    } catch (...) {
        logFailure("isCtrlChanged");
        return false;
    }
}

QString comDAORSBindDTPicker::getOldValue() {
    const Variant stored = columnValue();
    if (stored.isNull()) return nullText();
    // The stored value is given as plain text, since the picker's part cannot be relied on for it.
    if (m_unshown) return CStrErrorless(stored);
    return partText(valueAsDays(stored));
}

QString comDAORSBindDTPicker::getNewValue() {
    DateTimePicker* dtp = picker();
    if (dtp->isNull()) return nullText();
    return m_part == Part::Day ? static_cast<DatePicker*>(dtp)->date().toString(QStringLiteral("dd.MM.yyyy"))
                               : static_cast<TimePicker*>(dtp)->time().toString(QStringLiteral("HH:mm:ss"));
}

QString comDAORSBindDTPicker::getNewValueDisplayText(const Variant& newValue) {
    double days = 0;
    if (newValue.isNumeric()) return partText(newValue.number());
    // A text that reads as a number is taken as a day number; other text, a written date included,
    // is returned as text.
    if (newValue.isString() && textToNumber(newValue.text(), days)) return partText(days);
    return CStrErrorless(newValue);
}

} // namespace kivra
