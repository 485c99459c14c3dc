#pragma once

#include <functional>

class QAbstractItemView;
class QKeyEvent;
class QObject;
class QTabBar;
class QWidget;

namespace kivra {

// The keys every window shares beyond its buttons' Enter rule (setEnterRule).
//
// Enter where a control has the focus: a multi-line field takes Enter as a new line, a list
// marked by setEnterOpensRow opens its current row; from any other control Enter goes to the
// window's buttons (the focused button, else the default one). The form kit (comDialogForm,
// keepDefaultButton) and the windows with a key rule of their own ask takesEnterItself.
bool takesEnterItself(const QWidget* control);
// Return, or Enter from the number block, with no other key held: the key that presses a window's
// default button, in the form kit as in a window with a key rule of its own.
bool isEnterKey(const QKeyEvent* key);
// A key sent to a control inside a popup (a date picker's calendar, a combo box's open list, a
// completer's list, a menu) belongs to that popup: Return picks there and Escape closes it. A
// window whose key rule watches its children leaves such a key alone, whether it watched the
// popup from its construction or the popup came later.
bool keyBelongsToPopup(const QObject* receiver);
// A list inside a sheet: Enter opens its current row as a double-click does (its doubleClicked
// signal), instead of pressing the sheet's default button; without a current row it does nothing.
void setEnterOpensRow(QAbstractItemView* list);

// A tab chosen by Alt and its letter shows its page and takes the focus into it: to the first
// control of currentPage() that takes the focus, unless the focus is in that page already.
void focusPageOnTabLetter(QTabBar* bar, std::function<QWidget*()> currentPage);
// Moves the focus to the first control of page that takes it by Tab, unless it is there already.
void focusIntoPage(QWidget* page);

} // namespace kivra
