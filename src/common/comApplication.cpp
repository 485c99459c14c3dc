#include "common/comApplication.h"

#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"

#include <QWidget>

namespace kivra {

namespace {

// Number and text of the exception being handled.
RuntimeError failureInFlight() {
    try {
        throw;
    } catch (const dao::DaoError& e) {
        return {e.number(), e.description()};
    } catch (const RuntimeException& e) {
        return e.error();
    } catch (const std::exception& e) {
        return {0, QString::fromUtf8(e.what())};
    } catch (...) {
        return runtimeError(0);
    }
}

// Where the failure happened, as far as the event tells: the window and the control.
QString receiverName(QObject* receiver) {
    if (!receiver) return QStringLiteral("kivra");
    QString name = receiver->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(receiver->metaObject()->className());
    if (auto* widget = qobject_cast<QWidget*>(receiver)) {
        QWidget* window = widget->window();
        if (window && window != widget && !window->objectName().isEmpty())
            name = window->objectName() + QLatin1Char('.') + name;
    }
    return name;
}

bool reporting = false;

void show(const QString& routine, const RuntimeError& error) {
    // An hourglass set by the failed action would otherwise stay.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    writeLog(errorLogLine(routine, error));
    // A failure while the box of another is up (its painting, say) is only logged: boxes must
    // not pile up on each other.
    if (reporting) return;
    reporting = true;
    try {
        showMessage(msgText(QStringLiteral("Unerwarteter Laufzeitfehler Nr. $1 in $0 - \"$2\""),
                            {routine, error.number, error.description}),
                    msgCritical);
    } catch (...) {
    }
    reporting = false;
}

} // namespace

comApplication::comApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool comApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const RuntimeError error = failureInFlight();
        try {
            show(receiverName(receiver), error);
        } catch (...) {
        }
        return false;
    }
}

void reportFailure(const QString& routine) {
    show(routine, failureInFlight());
}

bool runReported(const QString& routine, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (...) {
        reportFailure(routine);
        return false;
    }
}

} // namespace kivra
