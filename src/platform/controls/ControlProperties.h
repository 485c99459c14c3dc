#pragma once

class QComboBox;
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

// Whether a text box carries a custom display format (its dynamic property "DataFormat" holds a
// non-empty pattern).
bool hasDataFormat(const QWidget* textBox);

// The most characters a multi-line box takes; longer input is cut, as a single-line box's
// maximum length does. 0 removes the limit. Kept in the dynamic property "MaxLength".
void setPlainTextMaxLength(QPlainTextEdit* box, int length);
int plainTextMaxLength(const QPlainTextEdit* box);

} // namespace kivra
