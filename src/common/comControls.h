#pragma once

#include "platform/dao/DaoTypes.h"
#include "platform/variant/Variant.h"

#include <QString>
#include <Qt>

class QComboBox;
class QKeyEvent;
class QWidget;

class QDialog;
class QPushButton;

namespace kivra {

// Helpers for the controls every window uses: tab strips, combo boxes and text boxes.
//
// A tab strip is a QTabWidget or a QTabBar; tabs count from 1. A tab's key is the objectName
// of its QTabWidget page (of a bare QTabBar: its tab data as text). A tab's picture is an index
// into the strip's image list, the dynamic property "imageList" (a QVariantList of QIcon,
// image 1 first). A combo item's ItemData is its Qt::UserRole data, a 32-bit number.

// The classic key code of a Qt key (37 Left, 38 Up, 39 Right, 40 Down, 36 Home, 35 End, letters
// and digits as their capital ASCII code ...) and shift state (1 Shift, 2 Ctrl, 4 Alt).
int vbKeyCode(int qtKey);
int vbShiftState(Qt::KeyboardModifiers modifiers);
// The one table of the German layout from a key event to the classic key code and shift bits:
// Ä 222, Ö 192, Ü 186, ß 219, "+" 187, "#" 191, "," 188, "." 190, "-" 189; a shifted symbol
// gives its key with Shift ("!" Shift+49, "?" Shift+219); AltGr characters give their key with
// Ctrl+Alt ("@" Ctrl+Alt+81); the keypad's digits 96 to 105.
void vbKeyEvent(const QKeyEvent* event, int& keyCode, int& shift);

// With Alt alone (shift 4): Right selects the next tab (after the last the first), Left the one
// before (before the first the last), Home the first, End the last. True when the key was used.
bool tabStripKeyDown(QWidget* tabStrip, int keyCode, int shift);
bool tabStripKeyDown(QWidget* tabStrip, const QKeyEvent* event);

// Inserts one item per row before the combo's items: the text of textField (Null as ""), the
// ItemData of itemDataField when given. The last row whose itemDataField (or, without one,
// textField) equals preselect is selected; otherwise the selection stays.
void fillComboFromRecordset(const dao::RecordsetPtr& recordset, QComboBox* combo, const QString& textField,
                            const QString& itemDataField, const Variant& preselect = Variant::null());
// Selects the first item whose ItemData equals value; false (nothing changed) without one.
bool selectComboByItemData(QComboBox* combo, const Variant& value);
// Selects the first item equal to text or, with prefixLength > 0, sharing its first
// prefixLength characters; then, with relaxed, the first equal without outer blanks in
// capitals. False (nothing changed) when none.
bool selectComboByText(QComboBox* combo, const QString& text, bool relaxed, qint16 prefixLength);
// Selects the first item beginning with the typed text, case ignored.
bool autoCompleteCombo(QComboBox* combo);

// Switches a text box off (background of three-dimensional surfaces) or on (window background).
void toggleTextBox(QWidget* textBox);
// Selects the whole text of any control with a text selection.
void selectAllText(QWidget* control);
// Sets a tab's picture (tab: number from 1 or key) only when it differs.
void setTabImage(QWidget* tabStrip, const Variant& tab, qint16 image);
// The tab's picture index, 0 when none was set.
qint16 tabImage(QWidget* tabStrip, const Variant& tab);

// Gives a dialog a single "Abbrechen" button (`cmdCancel`) at its right edge that rejects it;
// the dialogs whose full form comes later are offered this way meanwhile.
QPushButton* addCancelOnlyButton(QDialog* dialog);

} // namespace kivra
