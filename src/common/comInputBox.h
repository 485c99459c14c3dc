#pragma once

#include <QString>

namespace kivra {

// The program's input box: the prompt, one line to type in (proposing defaultValue) and OK and
// Abbrechen, shown through the modal seam. The title is productName unless one is given. Cancel
// and an empty answer both give "".
QString InputBox(const QString& prompt, const QString& title = QString(),
                 const QString& defaultValue = QString());

} // namespace kivra
