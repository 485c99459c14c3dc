#pragma once

#include <QEvent>

class QObject;
class QWidget;

namespace kivra {

// Whether an event is the user's input (keys, mouse, wheel, touch): what a running command holds
// back from every window but its own. One list, so the command's pump and the progress log agree.
bool isInputEvent(QEvent::Type type);

// The top-level widget an event goes to: input and the window system's close come to the native
// window first, then to the widget.
QWidget* eventWindow(QObject* target);

} // namespace kivra
