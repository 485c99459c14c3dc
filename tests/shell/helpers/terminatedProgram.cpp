// The program with its main window over a data folder, ended by SIGTERM while a modal dialog of
// the case named by the first argument is open. Prints what each dialog returned, innermost
// first, and exits with the program's own exit code.
//   terminatedProgram <case> <data folder>     (the working folder is the program folder)

#include "backup/comBackup.h"
#include "common/comAppFolder.h"
#include "common/comApplication.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comLocale.h"
#include "common/comMessage.h"
#include "database/comDBManagement.h"
#include "shell/TerminationHandler.h"
#include "shell/comBrowser.h"
#include "shell/kivMain.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comSelectDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace kivra;

namespace {

void report(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int visibleDialogs() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible()) ++n;
    return n;
}

// Opens the case's dialogs as a command of the main window would; returns how many are open at
// the deepest point.
int depthOf(const QString& which) {
    return which == QLatin1String("nested") ? 2 : which == QLatin1String("idle") ? 0 : 1;
}

void runCase(const QString& which) {
    if (which == QLatin1String("option") || which == QLatin1String("nested")) {
        if (which == QLatin1String("nested")) {
            // Inside the selection dialog's loop, as its own code would ask.
            QTimer::singleShot(0, [] {
                report(QStringLiteral("message %1").arg(showMessage(QStringLiteral("Weiter?"), msgOKCancel)));
            });
        }
        report(QStringLiteral("option %1")
                   .arg(comSelectOption(QStringLiteral("Allgemeine und Farb-Einstellungen"),
                                        QStringLiteral("Spalten-Definitionen"),
                                        QStringLiteral("Einstellungen"), 1)));
    } else if (which == QLatin1String("value")) {
        report(QStringLiteral("value '%1'")
                   .arg(comSelectValue(QStringLiteral("12"), QStringLiteral("Anzahl"), QStringLiteral("Wert"),
                                       true)));
    } else if (which == QLatin1String("property")) {
        comBackupEditJob(0);
        report(QStringLiteral("property"));
    } else if (which == QLatin1String("list")) {
        report(QStringLiteral("list %1").arg(comBackupSelectJob(0)));
    } else if (which == QLatin1String("question")) {
        report(QStringLiteral("question ") + (askYesNo(QStringLiteral("Alle löschen?"), ansYes)
                                                  ? QStringLiteral("Ja")
                                                  : QStringLiteral("Nein")));
    } else if (which == QLatin1String("progress")) {
        comProgressIndicatorStart(QStringLiteral("Arbeit..."), 1, true, true, mainForm(), 20);
        ProgressIndicatorGuard guard;
        int steps = 0;
        while (!comProgressIndicatorIsCanceled()) {
            comProgressIndicatorSetProgress(++steps % 100);
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        report(QStringLiteral("progress canceled"));
    }
    // A dialog asked for after the request returns at once, cancelled.
    if (which != QLatin1String("idle"))
        report(QStringLiteral("after %1").arg(showMessage(QStringLiteral("Noch etwas?"), msgYesNoCancel)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    prepareWebEngineProcess();
    comApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivra"));
    installGermanEnvironment();
    QApplication::setQuitOnLastWindowClosed(false);
    installTerminationHandler();

    const QString which = QString::fromLocal8Bit(argv[1]);
    setProgramFolder(QDir::currentPath());
    baseFolder = QDir::currentPath();
    dataFolder = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    if (comDBMOpenDatabase(globalDatabase, dataFolder + QStringLiteral("kivra.mdb"), false) !=
        QLatin1String("opened"))
        return 3;
    mandantDatabase = globalDatabase;
    auto* main = new kivMain();
    main->show();
    // Due at exit, with a job that has no sets: the exit switches it off, without a word.
    comBackupAutoActive(1);
    report(QStringLiteral("section ") + comBackupAutoSection());

    QTimer::singleShot(0, main, [which] { runCase(which); });
    auto* watch = new QTimer(&app);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, which] {
        if (visibleDialogs() < depthOf(which)) return;
        watch->stop();
        ::kill(::getpid(), SIGTERM);
    });
    watch->start(20);
    return runMainWindowLoop();
}
