#pragma once

#include <QString>

namespace kivra {

// The folder of the program file, where the delivered files and the logs lie. Tests point it
// at a temporary folder.
QString programFolder();
void setProgramFolder(const QString& folder);

// The folder the logs go to: the program folder while it is writable, otherwise the user's
// state folder ($XDG_STATE_HOME/kivra).
QString logFolder();

} // namespace kivra
