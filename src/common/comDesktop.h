#pragma once

#include <QUrl>
#include <functional>

namespace kivra {

// Hands a file or web address to the desktop's handler (the file's associated program or the
// browser). Never runs a command line. Tests replace the opener by a recorder.
bool openWithDesktop(const QUrl& url);

using DesktopOpener = std::function<bool(const QUrl&)>;
void setDesktopOpener(DesktopOpener opener); // an empty function restores the desktop's

} // namespace kivra
