#include "common/comApplication.h"
#include "common/comLocale.h"
#include "shell/TerminationHandler.h"
#include "shell/comBrowser.h"
#include "shell/prgMain.h"
#include "shell_ui/kivPictures.h"

#include <QApplication>

int main(int argc, char** argv) {
    kivra::prepareWebEngineProcess();
    kivra::comApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivra"));
    // Before the first box of the start: standard buttons read "Ja", "Nein", "Abbrechen", "OK".
    kivra::installGermanEnvironment();
    QApplication::setWindowIcon(kivra::programIcon());
    // The program ends when the main window unloads, not when a splash or dialog closes.
    QApplication::setQuitOnLastWindowClosed(false);
    kivra::installTerminationHandler();

    if (!kivra::Main()) return 0;
    return kivra::runMainWindowLoop();
}
