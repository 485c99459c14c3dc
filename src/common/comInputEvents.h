#pragma once

#include <QEvent>

namespace kivra {

// Whether an event is the user's input (keys, mouse, wheel, touch): what a running command holds
// back from every window but its own. One list, so the command's pump and the progress log agree.
bool isInputEvent(QEvent::Type type);

} // namespace kivra
