/*
 * Translates Qt keys and modifiers into classic virtual key codes and shift bits, and adds shared
 * handling for tab strips, combo boxes, text boxes and a dialog's cancel button. A key event is
 * looked up first among the keypad codes when it comes from the keypad, then among letters, digits
 * and function keys, then in the German table, and the tab strip navigation works on the resulting
 * numbers. Tab strips may be a QTabWidget or a bare QTabBar, and their picture numbers live in
 * dynamic properties of the widgets, not in C++ objects. Combo boxes are filled from a recordset
 * and searched with one shared rule for when two values are equal. Null widgets and values that
 * match nothing leave the controls unchanged.
 */
#include "common/comControls.h"

#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

namespace kivra {

// ----- keys --------------------------------------------------------------------------------------

namespace {

// The German keyboard as the classic virtual key codes see it: the key a character is typed on
// and the shift keys it takes. Characters typed with Shift or AltGr lead back to their key, so
// the list searches can read the key table of the German layout whatever the system's keymap.
struct KeyEntry {
    // The value QKeyEvent::key() reports, which names the character typed and not the physical
    // key.
    int qtKey;
    // The virtual key code of the key that carries the character, so several characters can share
    // one: 219 stands for ß, ? and backslash, told apart by their shift bits.
    int code;
    int shift; // bits the character itself implies: 1 Shift, 6 AltGr (Ctrl+Alt)
};

// Letters A to Z, the digits and F1 to F24 have no row, because vbKeyCode() computes them. A
// character added here needs its shift bits too, since vbKeyEvent() merges them into the reported
// state.
constexpr KeyEntry germanKeys[] = {
    {Qt::Key_Backspace, 8, 0},
    {Qt::Key_Tab, 9, 0},
    {Qt::Key_Backtab, 9, 1},
    {Qt::Key_Return, 13, 0},
    {Qt::Key_Enter, 13, 0},
    {Qt::Key_Shift, 16, 0},
    {Qt::Key_Control, 17, 0},
    {Qt::Key_Alt, 18, 0},
    {Qt::Key_AltGr, 18, 0},
    {Qt::Key_Pause, 19, 0},
    {Qt::Key_CapsLock, 20, 0},
    {Qt::Key_Escape, 27, 0},
    {Qt::Key_Space, 32, 0},
    {Qt::Key_PageUp, 33, 0},
    {Qt::Key_PageDown, 34, 0},
    {Qt::Key_End, 35, 0},
    {Qt::Key_Home, 36, 0},
    {Qt::Key_Left, 37, 0},
    {Qt::Key_Up, 38, 0},
    {Qt::Key_Right, 39, 0},
    {Qt::Key_Down, 40, 0},
    {Qt::Key_Print, 44, 0},
    {Qt::Key_Insert, 45, 0},
    {Qt::Key_Delete, 46, 0},
    {Qt::Key_Meta, 91, 0},
    {Qt::Key_Menu, 93, 0},
    {Qt::Key_NumLock, 144, 0},
    {Qt::Key_ScrollLock, 145, 0},
    {Qt::Key_Refresh, 168, 0},
    // The letter keys of the German layout beyond A to Z, and the punctuation keys.
    {Qt::Key_Adiaeresis, 222, 0},
    {Qt::Key_Odiaeresis, 192, 0},
    {Qt::Key_Udiaeresis, 186, 0},
    {Qt::Key_ssharp, 219, 0},
    {Qt::Key_Plus, 187, 0},
    {Qt::Key_NumberSign, 191, 0},
    {Qt::Key_Comma, 188, 0},
    {Qt::Key_Period, 190, 0},
    {Qt::Key_Minus, 189, 0},
    {Qt::Key_AsciiCircum, 220, 0},
    {Qt::Key_Dead_Circumflex, 220, 0},
    {Qt::Key_acute, 221, 0},
    {Qt::Key_Dead_Acute, 221, 0},
    {Qt::Key_Less, 226, 0},
    // With Shift.
    {Qt::Key_Equal, 48, 1},
    {Qt::Key_Exclam, 49, 1},
    {Qt::Key_QuoteDbl, 50, 1},
    {Qt::Key_section, 51, 1},
    {Qt::Key_Dollar, 52, 1},
    {Qt::Key_Percent, 53, 1},
    {Qt::Key_Ampersand, 54, 1},
    {Qt::Key_Slash, 55, 1},
    {Qt::Key_ParenLeft, 56, 1},
    {Qt::Key_ParenRight, 57, 1},
    {Qt::Key_Question, 219, 1},
    {Qt::Key_Asterisk, 187, 1},
    {Qt::Key_Apostrophe, 191, 1},
    {Qt::Key_Semicolon, 188, 1},
    {Qt::Key_Colon, 190, 1},
    {Qt::Key_Underscore, 189, 1},
    {Qt::Key_Greater, 226, 1},
    {Qt::Key_degree, 220, 1},
    {Qt::Key_QuoteLeft, 221, 1},
    {Qt::Key_Dead_Grave, 221, 1},
    // With AltGr, which the classic codes report as Ctrl+Alt.
    {Qt::Key_At, 81, 6},
    {0x20AC, 69, 6}, // the euro sign
    {Qt::Key_mu, 77, 6},
    {Qt::Key_twosuperior, 50, 6},
    {Qt::Key_threesuperior, 51, 6},
    {Qt::Key_BraceLeft, 55, 6},
    {Qt::Key_BracketLeft, 56, 6},
    {Qt::Key_BracketRight, 57, 6},
    {Qt::Key_BraceRight, 48, 6},
    {Qt::Key_Backslash, 219, 6},
    {Qt::Key_AsciiTilde, 187, 6},
    {Qt::Key_Bar, 226, 6},
};

// Linear search; nullptr means the key has no row, which is the normal case for plain letters and
// digits.
const KeyEntry* germanKey(int qtKey) {
    for (const KeyEntry& entry : germanKeys)
        if (entry.qtKey == qtKey) return &entry;
    return nullptr;
}

// The keypad's own codes: digits 96 to 105, then * + , - . /.
int keypadCode(int qtKey) {
    // Qt numbers the digit keys consecutively, so the 7 on the keypad gives 96 + 7 = 103, while
    // the 7 of the main row stays 55.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 96 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Asterisk:
        return 106;
    case Qt::Key_Plus:
        return 107;
    case Qt::Key_Comma:
        return 108;
    case Qt::Key_Minus:
        return 109;
    case Qt::Key_Period:
        return 110;
    case Qt::Key_Slash:
        return 111;
    default:
        // 0 sends the caller on to the general lookup: Enter on the keypad has no code here and
        // becomes 13 there, and an arrow key keeps its normal code.
        return 0;
    }
}

} // namespace

// Gives the code of the key alone, without the shift bits its character implies; vbKeyEvent() adds
// those. 0 means the key is unknown.
int vbKeyCode(int qtKey) {
    // For these keys Qt's value is the ASCII code of the digit or capital letter, which is also
    // the virtual key code: A is 65 in both.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    // F1 is 112 and the rest follow in order, so F5 gives 116 and F24 gives 135.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    const KeyEntry* entry = germanKey(qtKey);
    return entry ? entry->code : 0;
}

void vbKeyEvent(const QKeyEvent* event, int& keyCode, int& shift) {
    keyCode = 0;
    shift = 0;
    // Both results are already 0 here, so a null event reads as no key and no shift.
    if (!event) return;
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    shift = vbShiftState(modifiers);
    // Qt can report AltGr as a group switch instead of Ctrl and Alt; both forms end as 2 + 4 = 6.
    if (modifiers & Qt::GroupSwitchModifier) shift |= 6;
    // Keypad characters must be caught before the table. The * of the main row is the + key with
    // Shift (187, shift 1), but on the keypad it is a key of its own (106), and the early return
    // keeps the implied Shift out.
    if (modifiers & Qt::KeypadModifier) {
        if (const int code = keypadCode(key)) {
            keyCode = code;
            return;
        }
    }
    keyCode = vbKeyCode(key);
    // The character's own bits are merged in even if the modifiers lack them: a slash gives code
    // 55 with shift 1. For @ the code is 81, and a state of 7 becomes (7 & ~1) | 6 = 6.
    if (const KeyEntry* entry = germanKey(key)) {
        // A character typed with AltGr holds no Shift of its own.
        if (entry->shift == 6)
            shift = (shift & ~1) | 6;
        else
            shift |= entry->shift;
    }
}

// The bits add up: Shift 1, Ctrl 2, Alt 4, so Ctrl+Alt gives 6. Other modifiers, the keypad's
// among them, are ignored.
int vbShiftState(Qt::KeyboardModifiers modifiers) {
    int shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= 1;
    if (modifiers & Qt::ControlModifier) shift |= 2;
    if (modifiers & Qt::AltModifier) shift |= 4;
    return shift;
}

// ----- tab strips --------------------------------------------------------------------------------

namespace {

// Brings both kinds of tab strip down to their bar; nullptr for null or any other widget, which
// the callers test for.
QTabBar* tabBarOf(QWidget* tabStrip) {
    if (auto* tabs = qobject_cast<QTabWidget*>(tabStrip)) return tabs->tabBar();
    return qobject_cast<QTabBar*>(tabStrip);
}

void selectTab(QWidget* tabStrip, int index) {
    if (auto* tabs = qobject_cast<QTabWidget*>(tabStrip))
        tabs->setCurrentIndex(index);
    else if (QTabBar* bar = tabBarOf(tabStrip))
        bar->setCurrentIndex(index);
}

// 0-based index of a tab given by number (from 1) or key; -1 when there is none.
int tabIndex(QWidget* tabStrip, const Variant& tab) {
    QTabBar* bar = tabBarOf(tabStrip);
    if (!bar) return -1;
    if (tab.isNumeric()) {
        // Tab number 3 is index 2; 0, negative numbers and numbers past the last tab give -1.
        const int index = CLngErrorless(tab) - 1;
        return index >= 0 && index < bar->count() ? index : -1;
    }
    const QString key = tab.toString();
    auto* tabs = qobject_cast<QTabWidget*>(tabStrip);
    for (int i = 0; i < bar->count(); ++i) {
        // The key of a tab is the object name of its page in a QTabWidget, but the tab data in a
        // bare bar, which has no pages.
        const QString k = tabs ? tabs->widget(i)->objectName() : bar->tabData(i).toString();
        // An empty key finds nothing, otherwise it would match the first page without a name.
        if (!key.isEmpty() && k == key) return i;
    }
    return -1;
}

} // namespace

// Moves with Alt and Right (39), Left (37), Home (36) or End (35). True tells the caller that the
// key was used up. Alt must be the only shift key, so Ctrl+Alt (6) is not taken.
bool tabStripKeyDown(QWidget* tabStrip, int keyCode, int shift) {
    QTabBar* bar = tabBarOf(tabStrip);
    if (!bar || shift != 4 || bar->count() == 0) return false;
    const int last = bar->count() - 1;
    const int current = bar->currentIndex();
    switch (keyCode) {
    case 39:
        // Wraps around at the end: with three tabs, index 2 goes to 0. With no current tab (-1) it
        // also lands on 0.
        selectTab(tabStrip, current >= last ? 0 : current + 1);
        return true;
    case 37:
        selectTab(tabStrip, current <= 0 ? last : current - 1);
        return true;
    case 36:
        selectTab(tabStrip, 0);
        return true;
    case 35:
        selectTab(tabStrip, last);
        return true;
    default:
        return false;
    }
}

bool tabStripKeyDown(QWidget* tabStrip, const QKeyEvent* event) {
    if (!event) return false;
    return tabStripKeyDown(tabStrip, vbKeyCode(event->key()), vbShiftState(event->modifiers()));
}

// The picture is a number from 1 into the strip's "imageList" property; 0 stands for no picture.
void setTabImage(QWidget* tabStrip, const Variant& tab, qint16 image) {
    QTabBar* bar = tabBarOf(tabStrip);
    const int index = tabIndex(tabStrip, tab);
    if (!bar || index < 0) return;
    // Only a changed picture is set, so an unchanged tab is not redrawn.
    QVariantList images = bar->property("tabImages").toList();
    // Tabs not yet recorded count as 0, and the padding makes the access by index below valid even
    // on the first call or after tabs were added.
    while (images.size() < bar->count())
        images.append(0);
    if (images[index].toInt() == image) return;
    images[index] = static_cast<int>(image);
    bar->setProperty("tabImages", images);
    const QVariantList icons = tabStrip->property("imageList").toList();
    // A number outside the list clears the icon, yet it stays recorded, so tabImage() returns it
    // as it was set.
    bar->setTabIcon(index, image >= 1 && image <= icons.size() ? icons[image - 1].value<QIcon>() : QIcon());
}

qint16 tabImage(QWidget* tabStrip, const Variant& tab) {
    QTabBar* bar = tabBarOf(tabStrip);
    const int index = tabIndex(tabStrip, tab);
    if (!bar || index < 0) return 0;
    // value() yields an empty QVariant for a tab that has no entry yet, which reads as 0.
    return static_cast<qint16>(bar->property("tabImages").toList().value(index).toInt());
}

// ----- combo boxes -------------------------------------------------------------------------------

namespace {

// Equality of two values as the old comparison of variants had it: numbers by value, a number
// and a numeric text by value, texts exactly; Null equals nothing.
bool sameValue(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull()) return false;
    if (a.isNumeric() && b.isNumeric()) return a.number() == b.number();
    // Exactly one side is a number here. The text is read in the default locale, so under a German
    // one "2,5" equals 2.5; a text that is no number equals none.
    if (a.isNumeric() != b.isNumeric()) {
        const Variant& text = a.isNumeric() ? b : a;
        const Variant& number = a.isNumeric() ? a : b;
        bool ok = false;
        const double v = QLocale().toDouble(text.toString().trimmed(), &ok);
        return ok && v == number.number();
    }
    return a == b;
}

// Strips only the space character, unlike trimmed(), which also takes tabs and line breaks. A text
// of nothing but blanks comes back empty, since a then meets e.
QString withoutOuterBlanks(const QString& s) {
    qsizetype a = 0, e = s.size();
    while (a < e && s[a] == QLatin1Char(' '))
        ++a;
    while (e > a && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(a, e - a);
}

} // namespace

void fillComboFromRecordset(const dao::RecordsetPtr& recordset, QComboBox* combo, const QString& textField,
                            const QString& itemDataField, const Variant& preselect) {
    // The combo is not cleared: the rows go in from position 0, ahead of entries it already holds.
    if (!recordset || !combo) return;
    try {
        try {
            recordset->MoveFirst();
        } catch (const dao::DaoError&) {
            // no rows
        }
        int selected = -1;
        // A column declared for texts holds its numbers as digits; in any other a text is no
        // key (the text '3' in a column without a type is not row 3).
        bool dataAsText = false;
        if (!itemDataField.isEmpty()) {
            const int type = recordset->Fields(itemDataField).Type();
            dataAsText = type == dao::dbText || type == dao::dbMemo;
        }
        for (int n = 0; !recordset->isEOF(); ++n, recordset->MoveNext()) {
            const Variant text = recordset->value(textField);
            // A Null text still gets an empty entry, so that position n keeps belonging to row n
            // for the item data and the selection.
            combo->insertItem(n, text.isNull() ? QString() : text.toString());
            if (!itemDataField.isEmpty()) {
                const Variant data = recordset->value(itemDataField);
                // A key that names no row (2.5) gets no number: rounded, it would name another.
                if (const std::optional<qint32> key =
                        dataAsText && data.isString() ? keyFromText(data.text()) : keyFromStored(data))
                    combo->setItemData(n, *key, Qt::UserRole);
                // Compares the stored value and not the converted key, so a row whose value gave
                // no key can still be preselected. The loop runs on, so the last of several
                // matches wins.
                if (sameValue(data, preselect)) selected = n;
            } else if (sameValue(text, preselect)) {
                selected = n;
            }
        }
        // Selected only after the filling, because inserting entries can move the current index.
        // Without a match no selection is made here.
        if (selected >= 0) combo->setCurrentIndex(selected);
    } catch (const dao::DaoError& e) {
        // The error ends in the trace log and not at the caller; rows inserted before it stay in
        // the combo, without the preselection.
        writeTrace(errorLogLine(QStringLiteral("fillComboFromRecordset"), {e.number(), e.description()}));
    }
}

bool selectComboByItemData(QComboBox* combo, const Variant& value) {
    if (!combo) return false;
    for (int i = 0; i < combo->count(); ++i) {
        // Wrapping the item data as a number lets sameValue() accept a numeric text as well: "7"
        // finds the item with 7. A Null value finds nothing, and the first match wins.
        if (sameValue(Variant::fromLong(combo->itemData(i, Qt::UserRole).toInt()), value)) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// With prefixLength 3, "101 Kasse" selects an item "101 Bank", as both begin with "101"; 0 or less
// turns the prefix test off.
bool selectComboByText(QComboBox* combo, const QString& text, bool relaxed, qint16 prefixLength) {
    if (!combo) return false;
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        // Both tests on each item before the next: an earlier prefix match wins.
        if (item == text || (prefixLength > 0 && item.left(prefixLength) == text.left(prefixLength))) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    // Runs only after the first pass has failed for the whole list, so an exact match further down
    // beats an earlier one that differs in case or outer blanks.
    if (relaxed) {
        const QString wanted = withoutOuterBlanks(text).toUpper();
        for (int i = 0; i < combo->count(); ++i) {
            if (withoutOuterBlanks(combo->itemText(i)).toUpper() == wanted) {
                combo->setCurrentIndex(i);
                return true;
            }
        }
    }
    return false;
}

bool autoCompleteCombo(QComboBox* combo) {
    if (!combo) return false;
    const QString typed = combo->currentText();
    // Every item starts with the empty text, so without this an empty box would jump to the first
    // entry.
    if (typed.isEmpty()) return false;
    for (int i = 0; i < combo->count(); ++i) {
        // The first match in list order is taken: "be" picks "Berlin" if it stands before "Bern".
        if (combo->itemText(i).startsWith(typed, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// ----- text boxes --------------------------------------------------------------------------------

void toggleTextBox(QWidget* textBox) {
    if (!textBox) return;
    // The new state is worked out first, because the colour depends on it. Colours come from the
    // application's palette and not the box's own, so repeated toggling does not build on an
    // earlier change.
    const bool enable = !textBox->isEnabled();
    const QPalette system = QApplication::palette();
    const QColor colour = system.color(enable ? QPalette::Base : QPalette::Midlight);
    QPalette p = textBox->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, colour);
    textBox->setPalette(p);
    textBox->setEnabled(enable);
}

// Handles the listed kinds of control and their subclasses, such as date fields through
// QAbstractSpinBox; null or any other widget is left alone.
void selectAllText(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
    else if (auto* text = qobject_cast<QTextEdit*>(control))
        text->selectAll();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        spin->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Only an editable combo box has a line edit.
        if (combo->lineEdit()) combo->lineEdit()->selectAll();
    }
}

// The dialog owns the button and the layout, so the caller must not delete the returned pointer.
// The dialog must not have a layout yet, as Qt does not replace an existing one.
QPushButton* addCancelOnlyButton(QDialog* dialog) {
    auto* cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    QObject::connect(cmdCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* layout = new QHBoxLayout(dialog);
    // The stretch takes up the free width before the button and so pushes it to the end of the
    // row.
    layout->addStretch();
    layout->addWidget(cmdCancel);
    return cmdCancel;
}

} // namespace kivra
