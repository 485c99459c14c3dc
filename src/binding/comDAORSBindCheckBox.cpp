/*
 * Loads a yes/no column into a three-state check box and writes the box's state back to the
 * column. Loading goes from columnValue through stateOf to setState, and storing turns the state
 * into true, false or Null. When a stored value cannot be read as yes or no, m_unreadKeptAt
 * remembers the state the box had at that moment; storing compares against it and leaves the
 * column alone while the two agree. Init must run before the other members, since box raises 91
 * without a check box.
 */
#include "binding/comDAORSBindCheckBox.h"

#include "common/comConvert.h"

#include <QCheckBox>

namespace kivra {

// Null has no answer here, so stateOf and getOldValue test for it first. Text is trimmed before it
// is compared: " wahr " is true, "0" is false and "2" is true, while "Ja" raises 13 although
// setFieldValueText accepts that word.
bool columnAsBool(const Variant& value) {
    if (value.isString()) {
        const QString t = value.text().trimmed();
        for (const char* yes : {"Wahr", "True"})
            if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) return true;
        for (const char* no : {"Falsch", "False"})
            if (t.compare(QLatin1String(no), Qt::CaseInsensitive) == 0) return false;
        double v = 0;
        if (!textToNumber(t, v)) throwRuntimeError(13);
        return v != 0;
    }
    if (!value.isNumeric()) throwRuntimeError(13);
    return value.number() != 0;
}

void comDAORSBindCheckBox::Init(QCheckBox* l_cb, const dao::RecordsetPtr& l_srcRS,
                                const QString& l_srcField) {
    m_box = l_cb;
    m_srcRS = l_srcRS;
    srcField = l_srcField;
}

QCheckBox* comDAORSBindCheckBox::box() const {
    if (!m_box) throwRuntimeError(91);
    return m_box;
}

void comDAORSBindCheckBox::setState(Qt::CheckState state) {
    QCheckBox* b = box();
    b->setCheckState(state);
    // Grey is the loaded Null alone; a checked or unchecked box goes on as a two-state box.
    if (state != Qt::PartiallyChecked) b->setTristate(false);
}

Qt::CheckState comDAORSBindCheckBox::stateOf(const Variant& value) {
    if (value.isNull()) return Qt::PartiallyChecked;
    return columnAsBool(value) ? Qt::Checked : Qt::Unchecked;
}

void comDAORSBindCheckBox::initFieldWithSrcRS() {
    // Cleared before the column is read, so that a mark from the row shown before cannot block
    // storing this one.
    m_unreadKeptAt.reset();
    try {
        const Variant value = columnValue();
        try {
            setState(stateOf(value));
        } catch (...) {
            // A value another tool stored that reads as no yes or no stays as stored until the
            // user checks or unchecks the box: the state the box kept is no answer for it.
            m_unreadKeptAt = box()->checkState();
            throw;
        }
    } catch (...) {
        logFailure("initFieldWithSrcRS");
    }
}

void comDAORSBindCheckBox::fillFieldToSrcRS() {
    try {
        // Without this return the state left in the box would overwrite a value that could not be
        // read.
        if (m_unreadKeptAt && box()->checkState() == *m_unreadKeptAt) return;
        switch (box()->checkState()) {
        case Qt::Unchecked:
            writeColumn(false);
            break;
        case Qt::Checked:
            writeColumn(true);
            break;
        default:
            writeColumn(Variant::null());
            break;
        }
    } catch (...) {
        logFailure("fillFieldToSrcRS");
    }
}

void comDAORSBindCheckBox::setFieldValueText(const QString& x) {
    const QString t = x.toLower();
    for (const char* yes : {"true", "wahr", "yes", "ja"})
        if (t == QLatin1String(yes)) return setFieldValueLong(1);
    for (const char* no : {"false", "falsch", "no", "nein"})
        if (t == QLatin1String(no)) return setFieldValueLong(0);
    // Other texts must be numbers. The text is not trimmed, so " ja " arrives here and raises 13
    // to the caller.
    setFieldValueLong(textToLong(x));
}

void comDAORSBindCheckBox::setFieldValueLong(qint32 x) {
    setState(x != 0 ? Qt::Checked : Qt::Unchecked);
}

void comDAORSBindCheckBox::setFieldValueDouble(double x) {
    // Rounding comes before the test for 0: 0.5 rounds to 0 and unchecks the box, 1.5 rounds to 2
    // and checks it. A stored 0.5 loaded through columnAsBool counts as true.
    setFieldValueLong(roundToLong(x));
}

bool comDAORSBindCheckBox::isCtrlChanged() {
    try {
        // reportChanged stands last, so the trace line is written just when the states differ.
        return box()->checkState() != stateOf(columnValue()) && reportChanged();
    } catch (...) {
        logFailure("isCtrlChanged");
        return false;
    }
}

QString comDAORSBindCheckBox::getOldValue() {
    const Variant value = columnValue();
    if (value.isNull()) return QString();
    return columnAsBool(value) ? QStringLiteral("Ja") : QStringLiteral("Nein");
}

QString comDAORSBindCheckBox::getNewValue() {
    switch (box()->checkState()) {
    case Qt::Unchecked:
        return QStringLiteral("Nein");
    case Qt::Checked:
        return QStringLiteral("Ja");
    default:
        return QString();
    }
}

QString comDAORSBindCheckBox::getNewValueDisplayText(const Variant& newValue) {
    return CBoolErrorless(newValue) ? QStringLiteral("Ja") : QStringLiteral("Nein");
}

} // namespace kivra
