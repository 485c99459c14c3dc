#include "shell/TerminationHandler.h"

#include "common/comBusyCancelScope.h"
#include "common/comLogFile.h"
#include "common/comModal.h"
#include "platform/office/Office.h"
#include "shell/kivMain.h"
#include "shell_ui/comProgressIndicator.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kivra {

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requested = 0;
// The request is acted on once: a second signal (a session manager that repeats itself, a
// hang-up after the termination) must not start the exit work again while it runs.
bool g_handled = false;

// Log-out, shutdown and kill send TERM; a closing terminal or session sends HUP, Ctrl+C INT.
// Each ends the program with its exit work.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onTerminationSignal(int) {
    g_requested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
}

void closeMainWindow() {
    // Only the work that ran when the request came is stopped: every command of it has returned
    // by now, and the exit work the request asks for (the due backup) runs whole.
    comBusyCancelScope::resumeAll();
    if (kivMain* main = mainForm()) main->closeForTermination();
}

// Runs once no modal dialog is open any more.
void endProgram() {
    // Inside an event loop code of the running command may still be on the stack: the outermost
    // loop returns once all of it has, and the main window closes there (runMainWindowLoop).
    // Without a loop nothing runs above us but the caller that lets events run.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
    else
        closeMainWindow();
}

void handleRequest() {
    char buffer[16];
    while (g_pipe[1] >= 0 && ::read(g_pipe[1], buffer, sizeof buffer) > 0) {
    }
    g_requested = 1;
    if (g_handled) return;
    g_handled = true;
    writeLog(QStringLiteral("Das Programm wird auf Anforderung des Systems beendet."));
    kivMain* main = mainForm();
    // The exit work already runs (the user closed the program): it goes on to its end, the
    // automatic backup included, and the program ends after it.
    const bool exiting = main && main->isUnloading();
    if (!exiting) {
        // The office this run started goes first, whatever the windows do on closing.
        office::Office::instance().stop();
        comProgressIndicatorCancelWithoutQuestion();
        // A statement that runs now would hold the exit work back for as long as it runs.
        comBusyCancelScope::endAll();
    }
    cancelModals(endProgram);
}

} // namespace

bool terminationRequested() {
    return g_requested != 0;
}

void resumeAfterTermination() {
    g_requested = 0;
    g_handled = false;
    resumeModals();
    comBusyCancelScope::resumeAll();
}

void requestTermination() {
    handleRequest();
}

void installTerminationHandler() {
    ::signal(SIGXFSZ, SIG_IGN);
    if (g_pipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { handleRequest(); });

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndingSignals)
        ::sigaction(signal, &action, nullptr);
}

int runMainWindowLoop() {
    kivMain* main = mainForm();
    if (!main || terminationRequested()) {
        closeMainWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return 0;
    }
    QObject::connect(main, &kivMain::unloaded, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    if (!terminationRequested()) return code;
    // Nothing of the program runs any more: the main window unloads here, with no dialog left
    // that it could take down with it.
    closeMainWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

} // namespace kivra
