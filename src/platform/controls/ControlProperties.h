#pragma once

#include <QObject>

class QComboBox;
class QString;
class QPlainTextEdit;
class QWidget;

namespace kivra {

// The style of a combo box, kept in its dynamic property "Style": 0 a drop-down combo (editable,
// typed text is not added to the list), 1 a simple combo (editable), 2 a drop-down list (not
// editable). A combo box without the property counts as 0 when editable and 2 otherwise.
void setComboStyle(QComboBox* combo, int style);
int comboStyle(const QComboBox* combo);

// An editable combo box whose text is what the user typed: typed text never joins the list, and
// no entry completes it while typing. A completion would offer the listed "Lehrerin" for a typed
// "Lehrer" with its tail selected, and Tab or a click elsewhere would take it unseen. The list
// still drops down; an entry is taken only when the user picks it. Every editable combo of the
// program is set up here (setComboStyle with style 0 or 1 too).
void setTypedTextCombo(QComboBox* combo);

// An editable combo box whose values are the entries of its list (a table, a printer, a font):
// its text is editable only so that a stored value the list lacks stays visible until the user
// chooses. Typing goes along the entries as in a list box: a typed beginning shows the first entry
// it begins (letter case ignored) with the rest selected, a key no entry continues with is
// refused, and leaving the box or Return makes the text that entry, chosen. An empty text means
// nothing chosen. Every box of the program whose list is fixed is set up here.
void setClosedListCombo(QComboBox* combo);
bool isClosedListCombo(const QComboBox* combo);
// Makes a closed list's typed text the entry it names (see listEntryFor) and chooses it; a text
// the user did not type (a stored value, even one an entry begins) or that names no entry is left
// as it is.
void settleClosedListText(QComboBox* combo);
// The index of the entry text names: the first equal to it, else the first it begins, letter
// case ignored; -1 for an empty text or when none fits.
int listEntryFor(const QComboBox* combo, const QString& text);

// Whether a text box carries a custom display format (its dynamic property "DataFormat" holds a
// non-empty pattern).
bool hasDataFormat(const QWidget* textBox);

// The most characters a multi-line box takes; longer input is cut, as a single-line box's
// maximum length does. 0 removes the limit. Kept in the dynamic property "MaxLength".
void setPlainTextMaxLength(QPlainTextEdit* box, int length);
int plainTextMaxLength(const QPlainTextEdit* box);

// The object as a T while it still is one: null once its destructor has passed T's. A filter
// that watches a widget of another owner meets the widget's last events (its focus leaving,
// its children going) while the widget is already only a QWidget; a call through the derived
// type then reaches an object that no longer has it.
template <class T> T* stillA(QObject* object) {
    return object ? qobject_cast<T*>(object) : nullptr;
}

} // namespace kivra
