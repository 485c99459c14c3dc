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
// The user's state folder ($XDG_STATE_HOME/kivra), made when missing: only the user writes there.
QString ownStateFolder();

// The user's own folder for the program's locks (in his settings folder, made 0700): only the
// user writes there, so no name another account makes can take a lock's place or hold it.
// Empty, with errno, when it cannot be made or is not the user's alone.
QString ownLockFolder();

} // namespace kivra
