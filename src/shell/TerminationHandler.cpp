#include "shell/TerminationHandler.h"

#include "common/comLogFile.h"
#include "platform/office/Office.h"
#include "shell/kivMain.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kivra {

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requested = 0;

extern "C" void onTerminationSignal(int) {
    g_requested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
}

void handleRequest() {
    char buffer[16];
    while (::read(g_pipe[1], buffer, sizeof buffer) > 0) {
    }
    writeLog(QStringLiteral("Das Programm wird auf Anforderung des Systems beendet."));
    // The office this run started goes first, whatever the windows do on closing.
    office::Office::instance().stop();
    if (kivMain* main = mainForm())
        main->closeWithoutQuestion();
    else
        QCoreApplication::exit(0);
}

} // namespace

bool terminationRequested() {
    return g_requested != 0;
}

void installTerminationHandler() {
    if (g_pipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { handleRequest(); });

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace kivra
