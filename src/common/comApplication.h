#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace kivra {

// The program's application object. Its event dispatch is the last net under every window:
// a failure that leaves an event handler is logged and shown, and the program goes on.
class comApplication : public QApplication {
public:
    comApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// For a command or dialog action at its own boundary, called inside a catch block: writes the
// failure line of routine to the general log and shows the unexpected-error box with the
// error's number and text (a database error's number and description).
void reportFailure(const QString& routine);

// Runs action; a failure is reported as above. False when the action failed.
bool runReported(const QString& routine, const std::function<void()>& action);

} // namespace kivra
