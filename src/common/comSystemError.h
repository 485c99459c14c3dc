#pragma once

#include <QString>

namespace kivra {

// A failure of the system, told as the classic runtime numbers and German texts that the
// program's messages and logs use (53 "Datei nicht gefunden", 70 "Zugriff verweigert" ...).
struct RuntimeError {
    int number = 0;
    QString description;
};

RuntimeError runtimeErrorFromErrno(int errnum);
// The German text of a runtime error number; "Anwendungs- oder objektdefinierter Fehler" when unknown.
QString runtimeErrorText(int number);

} // namespace kivra
