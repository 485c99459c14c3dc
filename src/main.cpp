#include "common/comLocale.h"
#include "common/comModal.h"
#include "common/comProgramInfo.h"
#include "shell/comBrowser.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    kivra::prepareWebEngineProcess();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivra"));
    kivra::installGermanEnvironment();

    QMainWindow window;
    window.setWindowTitle(kivra::programTitle);
    window.resize(880, 660);
    kivra::setMainWindow(&window);
    window.show();
    return app.exec();
}
