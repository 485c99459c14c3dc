/*
 * Ties one list box to one column by text: loading looks for the entry that equals the column's
 * text, and storing writes the selected entry's text back. When loading finds no such entry, the
 * text is remembered, and getCurrentValue, fillFieldToSrcRS and the change check go through
 * keepsValue so that an untouched box neither alters the column nor counts as changed. Init must
 * run first, since it supplies the widget, recordset and column name the other methods use.
 */
#include "binding/comDAORSBindListBox.h"

#include "common/comConvert.h"

#include <QListWidget>

namespace kivra {

void comDAORSBindListBox::Init(QListWidget* l_lb, const dao::RecordsetPtr& l_srcRS,
                               const QString& l_srcField) {
    m_list = l_lb;
    m_srcRS = l_srcRS;
    srcField = l_srcField;
    // Only a non-empty selection ends the keeping; a signal raised by clearing the selection
    // leaves the kept text in force.
    connect(list(), &QListWidget::itemSelectionChanged, this, [this] {
        if (m_list && !m_list->selectedItems().isEmpty()) m_hasKept = false;
    });
}

QListWidget* comDAORSBindListBox::list() const {
    // The QPointer turns null when the widget is destroyed, so late use raises 91 instead of
    // following a dangling pointer.
    if (!m_list) throwRuntimeError(91);
    return m_list;
}

QString comDAORSBindListBox::selectedText() const {
    const QList<QListWidgetItem*> selected = list()->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

// Once an entry has been picked, deselecting it does not bring the kept text back: the box then
// answers with the empty text.
bool comDAORSBindListBox::keepsValue() const {
    return m_hasKept && m_list && m_list->selectedItems().isEmpty();
}

bool comDAORSBindListBox::selectText(const QString& x) {
    QListWidget* lb = list();
    int found = -1;
    // The loop runs on after a match, so with entries A, B, A the text A selects row 2, not row 0.
    for (int i = 0; i < lb->count(); ++i)
        if (lb->item(i)->text() == x) found = i;
    // Returning here leaves the selection as it was, so setting a text no entry has changes
    // nothing.
    if (found < 0) return false;
    lb->setCurrentRow(found);
    lb->item(found)->setSelected(true);
    return true;
}

void comDAORSBindListBox::initFieldWithSrcRS() {
    try {
        const Variant value = columnValue();
        // Cleared only after the column was read: if reading fails, the earlier kept text stays in
        // force.
        m_hasKept = false;
        if (selectText(CStrErrorless(value)) || value.isNull()) return;
        // A text no entry has cannot be shown; it is kept while no entry is selected.
        m_hasKept = true;
        m_kept = CStrErrorless(value);
    } catch (...) {
        logFailure("initFieldWithSrcRS");
    }
}

void comDAORSBindListBox::fillFieldToSrcRS() {
    try {
        if (keepsValue()) return; // the column still holds the kept text
        writeColumn(getCurrentValue());
    } catch (...) {
        logFailure("fillFieldToSrcRS");
    }
}

void comDAORSBindListBox::setFieldValueText(const QString& x) {
    selectText(x);
}

void comDAORSBindListBox::setFieldValueLong(qint32 x) {
    selectText(QString::number(x));
}

void comDAORSBindListBox::setFieldValueDouble(double x) {
    selectText(numberToText(x));
}

Variant comDAORSBindListBox::getCurrentValue() {
    if (keepsValue()) return m_kept;
    return selectedText();
}

bool comDAORSBindListBox::isCtrlChanged() {
    try {
        const Variant stored = columnValue();
        const QString text = CStrErrorless(getCurrentValue());
        // Null and no selection count as equal, so an empty column with nothing picked is
        // unchanged, while Null against a picked "Rot" is a change.
        const bool changed = stored.isNull() ? !text.isEmpty() : text != CStrErrorless(stored);
        return changed && reportChanged();
    } catch (...) {
        logFailure("isCtrlChanged");
        return false;
    }
}

QString comDAORSBindListBox::getOldValue() {
    return CStrErrorless(columnValue());
}

QString comDAORSBindListBox::getNewValue() {
    return CStrErrorless(getCurrentValue());
}

QString comDAORSBindListBox::getNewValueDisplayText(const Variant& newValue) {
    return CStrErrorless(newValue);
}

} // namespace kivra
