#pragma once

#include <QUrl>
#include <functional>

namespace kivra {

// Hands a file or web address to the desktop's handler (the file's associated program or the
// browser). Never runs a command line. Tests replace the opener by a recorder. When the
// desktop finds no program only after it started, the user is told then (tellNotOpened).
bool openWithDesktop(const QUrl& url);

// The same, telling the user (naming the file or address) when the desktop could not open it.
bool openWithDesktopOrTell(const QUrl& url);
// Why the desktop could not open a file: it has no program for its kind, or the program it has
// gave up on the file.
enum class NotOpened { NoProgram, ProgramFailed };
// The box that says the desktop could not open url, and why, naming the file or address.
void tellNotOpened(const QUrl& url, NotOpened why = NotOpened::NoProgram);

using DesktopOpener = std::function<bool(const QUrl&)>;
void setDesktopOpener(DesktopOpener opener); // an empty function restores the desktop's

} // namespace kivra
