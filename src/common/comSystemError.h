#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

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
// The runtime error of a number, with its German text.
RuntimeError runtimeError(int number);

// Raised by the few routines whose failure reaches their caller (FileCopy); everything else
// catches its errors and logs them.
class RuntimeException : public std::exception {
public:
    explicit RuntimeException(RuntimeError error);
    const RuntimeError& error() const { return m_error; }
    int number() const { return m_error.number; }
    const QString& description() const { return m_error.description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    RuntimeError m_error;
    QByteArray m_what;
};

// The line a routine writes for an error it tolerates: "<routine>() Fehler <n>: '<text>'"; a
// context stands between the number and the colon ("... Fehler 3420 beim Schliessen ...: '...'").
QString errorLogLine(const QString& routine, const RuntimeError& error, const QString& context = QString());
// The same line's tail, "Fehler <n>: '<text>'", for lines that name their call themselves.
QString failureText(const RuntimeError& error);

// A caught exception as number and text: a database error gives the engine's number and
// description, a RuntimeException its error, any other exception 0 and its text.
RuntimeError failureOf(const std::exception& e);
// Inside a catch block: the failure being handled; what is no std::exception is runtime error 0.
RuntimeError currentFailure();

} // namespace kivra
