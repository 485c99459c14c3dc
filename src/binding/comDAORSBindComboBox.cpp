/*
 * Fills a combo box from a list recordset and carries the edited column's value into the box and
 * back. Entry and row share one index, so the list has to be filled from the same rows before a
 * value is looked up by its bound column. In a drop-down list a stored value without a row is kept
 * aside in m_kept and shown as the placeholder; reading, storing and change detection honour it
 * until an entry is chosen. Lookups walk m_fillRS and move its current row, so callers cannot rely
 * on its position afterwards.
 */
#include "binding/comDAORSBindComboBox.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "platform/controls/ControlProperties.h"
#include "platform/dao/Recordset.h"

#include <QComboBox>

namespace kivra {

void comDAORSBindComboBox::Init(QComboBox* l_cb, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField,
                                const dao::RecordsetPtr& l_fillRS, const QString& l_showField,
                                const QString& l_boundField, qint16 l_maxLen) {
    m_combo = l_cb;
    m_srcRS = l_srcRS;
    srcField = l_srcField;
    m_fillRS = l_fillRS;
    m_showField = l_showField;
    m_boundField = l_boundField;
    m_maxLen = l_maxLen;
    // A drop-down list without a bound column of its own stores what it shows; getCurrentValue
    // then takes the text of the box instead of going to the recordset.
    if (isDropDownList() && m_boundField.isEmpty()) m_boundField = m_showField;
    combo()->setProperty("DataField", srcField);
    // Remembered before keepValue can replace it, so that forgetKeptValue can put the dialog's own
    // placeholder back.
    m_placeholder = combo()->placeholderText();
    connect(combo(), &QComboBox::currentIndexChanged, this, [this](int index) {
        // Choosing an entry ends the keeping. Index -1 and the index changes during filling are no
        // choice, hence the two conditions.
        if (index >= 0 && !m_filling) forgetKeptValue();
    });
}

QComboBox* comDAORSBindComboBox::combo() const {
    if (!m_combo) throwRuntimeError(91);
    return m_combo;
}

int comDAORSBindComboBox::style() const {
    return comboStyle(combo());
}

void comDAORSBindComboBox::updateRS(const dao::RecordsetPtr& l_fillRS) {
    m_fillRS = l_fillRS;
}

void comDAORSBindComboBox::refreshFillRS() {
    if (m_fillRS) m_fillRS->Requery();
}

// Callers check m_fillRS for null before they come here.
void comDAORSBindComboBox::moveFillFirst() {
    try {
        m_fillRS->MoveFirst();
    } catch (...) {
        // An empty list recordset has no first row; the walk then finds none.
    }
}

void comDAORSBindComboBox::fillComboBox() {
    if (!m_fillRS) return;
    QComboBox* cb = combo();
    // Clearing the list also empties the edit line, so the typed text is saved here and put back
    // at the end for style 0.
    const QString typed = cb->currentText();
    m_filling = true;
    try {
        cb->clear();
        moveFillFirst();
        while (!m_fillRS->isEOF()) {
            cb->addItem(CStrErrorless(m_fillRS->value(m_showField)));
            m_fillRS->MoveNext();
        }
    } catch (...) {
        // The flag must fall on the error path too, or later choices would no longer drop the kept
        // value.
        m_filling = false;
        throw;
    }
    // Qt chooses the first entry of a filled list by itself; a fresh list has nothing chosen.
    cb->setCurrentIndex(-1);
    m_filling = false;
    if (style() == 0) cb->setEditText(typed);
}

// Values are compared as text, so a Long 5 finds a bound "5". Null is matched by a Null bound
// column instead of by its text. With duplicates the first row wins, and its row number becomes
// the index of the entry.
bool comDAORSBindComboBox::selectBoundValue(const Variant& value) {
    if (!m_fillRS) return false;
    moveFillFirst();
    const QString wanted = CStrErrorless(value);
    for (int row = 0; !m_fillRS->isEOF(); ++row, m_fillRS->MoveNext()) {
        const Variant bound = m_fillRS->value(m_boundField);
        const bool match = value.isNull() ? bound.isNull() : CStrErrorless(bound) == wanted;
        if (!match) continue;
        // Dropped explicitly, because Qt signals an index only when it changes.
        forgetKeptValue();
        combo()->setCurrentIndex(row);
        return true;
    }
    return false;
}

void comDAORSBindComboBox::keepValue(const Variant& value) {
    m_hasKept = true;
    m_kept = value;
    combo()->setPlaceholderText(CStrErrorless(value));
}

void comDAORSBindComboBox::forgetKeptValue() {
    if (!m_hasKept) return;
    m_hasKept = false;
    m_kept = Variant();
    if (m_combo) m_combo->setPlaceholderText(m_placeholder);
}

bool comDAORSBindComboBox::keepsValue() const {
    // The flag alone is not enough: a chosen entry outranks the kept value, and the box may
    // already be destroyed.
    return m_hasKept && m_combo && m_combo->currentIndex() < 0;
}

QString comDAORSBindComboBox::cutText(const QString& text) const {
    // A limit of 0 or less means no limit; with 3, "Berlin" becomes "Ber".
    return m_maxLen > 0 ? text.left(m_maxLen) : text;
}

void comDAORSBindComboBox::initFieldWithSrcRS() {
    try {
        const Variant value = columnValue();
        forgetKeptValue();
        if (!isDropDownList()) {
            combo()->setEditText(CStrErrorless(value));
            return;
        }
        if (selectBoundValue(value) || value.isNull()) return;
        // A value the list lacks cannot be chosen; it is kept rather than lost on storing.
        combo()->setCurrentIndex(-1);
        keepValue(value);
    } catch (...) {
        logFailure("initFieldWithSrcRS");
    }
}

Variant comDAORSBindComboBox::getCurrentValue() {
    // This must come first, since settling the text can choose an entry and so change the index
    // that the following lines test.
    QComboBox* cb = combo();
    // A fixed list's beginning still being typed stands for its entry, as on leaving the box.
    if (isClosedListCombo(cb)) settleClosedListText(cb);
    if (!isDropDownList()) return cutText(cb->currentText());
    if (keepsValue()) return m_kept;
    if (!m_fillRS || cb->currentIndex() < 0) return Variant::null();
    if (m_showField != m_boundField) return comboRecordValue(m_fillRS, cb, m_boundField);
    return cutText(cb->currentText());
}

void comDAORSBindComboBox::fillFieldToSrcRS() {
    try {
        if (isDropDownList() && keepsValue()) return; // the column still holds the kept value
        const Variant current = getCurrentValue();
        // Read after getCurrentValue, which may have settled the text. For the two number types an
        // empty box is stored as Null, so that it does not turn into a number.
        const bool empty = combo()->currentText().isEmpty();
        switch (columnType()) {
        case dao::dbDouble:
            writeColumn(empty ? Variant::null() : Variant(CDblErrorless(current)));
            break;
        case dao::dbLong:
            writeColumn(empty ? Variant::null() : Variant::fromLong(CLngErrorless(current)));
            break;
        default:
            writeColumn(current);
            break;
        }
    } catch (...) {
        logFailure("fillFieldToSrcRS");
    }
}

void comDAORSBindComboBox::setFieldValueText(const QString& x) {
    if (style() == 0)
        combo()->setEditText(x);
    else
        selectBoundValue(x);
}

void comDAORSBindComboBox::setFieldValueLong(qint32 x) {
    if (style() == 0)
        combo()->setEditText(QString::number(x));
    else
        selectBoundValue(Variant::fromLong(x));
}

void comDAORSBindComboBox::setFieldValueDouble(double x) {
    if (style() == 0)
        combo()->setEditText(numberToText(x));
    else
        selectBoundValue(x);
}

bool comDAORSBindComboBox::isCtrlChanged() {
    try {
        const Variant stored = columnValue();
        const Variant current = getCurrentValue();
        bool changed;
        // An empty box over a Null column is no change. A kept value compares equal to the column
        // it came from, so it is no change either.
        if (stored.isNull())
            changed = !current.isNull() && !CStrErrorless(current).isEmpty();
        else
            changed = CStrErrorless(current) != CStrErrorless(stored);
        return changed && reportChanged();
    } catch (...) {
        logFailure("isCtrlChanged");
        return false;
    }
}

QString comDAORSBindComboBox::getNewValueDisplayText(const Variant& newValue) {
    const QString text = CStrErrorless(newValue);
    // Without a list recordset, for Null or when no row matches, the value's own text is the
    // answer.
    if (!m_fillRS || newValue.isNull()) return text;
    moveFillFirst();
    for (; !m_fillRS->isEOF(); m_fillRS->MoveNext())
        if (CStrErrorless(m_fillRS->value(m_boundField)) == text)
            return CStrErrorless(m_fillRS->value(m_showField));
    return text;
}

QString comDAORSBindComboBox::getOldValue() {
    const Variant stored = columnValue();
    if (isDropDownList()) return getNewValueDisplayText(stored);
    return CStrErrorless(stored);
}

QString comDAORSBindComboBox::getNewValue() {
    if (isDropDownList()) return getNewValueDisplayText(combo()->currentText());
    return CStrErrorless(getCurrentValue());
}

} // namespace kivra
